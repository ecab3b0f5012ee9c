// Waits on the kernel objects that WaitForSingleObject accepts.
#pragma once
#include <string>

#include "handles.h"

namespace platform {

DWORD WaitProcess(KernelObject* object, DWORD milliseconds);
DWORD WaitMutex(KernelObject* object, DWORD milliseconds);

// The file that stands for a named kernel object of the session: the name
// without its "Global\" or "Local\" prefix, made safe for a file name.
std::string SessionObjectPath(const std::u16string& name, const char* kind);

}  // namespace platform
