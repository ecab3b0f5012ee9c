// Waits on the kernel objects that WaitForSingleObject accepts.
#pragma once
#include "handles.h"

namespace platform {

DWORD WaitProcess(KernelObject* object, DWORD milliseconds);
DWORD WaitMutex(KernelObject* object, DWORD milliseconds);
DWORD WaitEvent(KernelObject* object, DWORD milliseconds);
DWORD WaitThread(KernelObject* object, DWORD milliseconds);

}  // namespace platform
