// Files installed beside the modules: a file named by a Windows path under
// one of Windows' own folders (the printer-driver directory, the system
// folder) lies where the loader finds modules, as the drivers' libraries do.
#pragma once
#include <string>

namespace platform {

// The local path of such a file: looked for in the folder of the name when
// that folder exists here, else by its file name in the module search path
// (KV_MODULE_PATH, then the platform library's folder), without regard to
// case. Empty when it is not there.
std::string LocateInstalledFile(const std::u16string& name);

}  // namespace platform
