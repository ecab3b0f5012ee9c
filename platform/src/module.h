// What the loader tells the rest of the platform about modules.
#pragma once
#include <string>

#include "windows.h"

namespace platform {

// The dynamic linker's record of a module (null for the program), or null.
void* ModuleLinkMap(HMODULE module);
// The record of the module whose code or data holds an address.
void* LinkMapOfAddress(const void* address);
// The folder of the platform library; the platform's programs are in
// "../bin" beside it.
std::string PlatformFolder();

}  // namespace platform
