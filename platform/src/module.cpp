// Module loading: a Windows module name maps to the shared library built for
// it ("QDLBPDG7.dll" -> QDLBPDG7.so, "hhctrl.ocx" -> hhctrl.so), searched in KV_MODULE_PATH and then in
// the folder of the platform library. A name with a folder that exists here
// is looked for in that folder only, as Windows loads by full path. DllMain
// runs on the first load and the last free, as the Windows loader runs it.
// The program itself is a module too (GetModuleHandleW(nullptr)); file names
// are reported in the Windows form, with backslashes.
#include <dlfcn.h>
#include <dirent.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <list>
#include <mutex>
#include <string>

#include "module.h"
#include "platform/loader.h"
#include "platform/settings.h"
#include "platform/text.h"
#include "windows.h"

namespace {

struct Module {
  std::string name;  // lower-case base name without extension
  std::string path;
  void* library;
  link_map* linkMap;  // read at load, so look-ups need no call into the dynamic linker
  int references;     // under loaderLock
};

// Two locks, taken in this order. loaderLock serialises loading and freeing
// and is held while DllMain runs, which may take the module's own locks.
// listLock guards the list alone and is held only briefly, calling out to no
// module nor to the dynamic linker (whose own lock dlclose holds while a
// module's destructors run), so that look-ups (handles, exports, resources)
// made while a module holds its own locks cannot deadlock against a DllMain
// waiting for them.
// The list changes under both locks and is read under either.
std::recursive_mutex loaderLock;
std::mutex listLock;
std::list<Module> modules;

link_map* LinkMapOf(void* library) {
  link_map* map = nullptr;
  return dlinfo(library, RTLD_DI_LINKMAP, &map) == 0 ? map : nullptr;
}

// The program's own module, never unloaded.
Module& ProgramModule() {
  static Module program = [] {
    char path[4096] = {};
    ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    std::string file = length > 0 ? std::string(path, static_cast<size_t>(length)) : std::string("program");
    size_t slash = file.rfind('/');
    std::string base = slash == std::string::npos ? file : file.substr(slash + 1);
    void* library = dlopen(nullptr, RTLD_NOW);
    return Module{base, file, library, LinkMapOf(library), 1};
  }();
  return program;
}

std::string WindowsPath(std::string path) {
  for (char& c : path)
    if (c == '/') c = '\\';
  return path;
}

typedef BOOL(WINAPI* DllMainProc)(HINSTANCE, DWORD, LPVOID);

std::string BaseName(const std::string& requested) {
  std::string name = requested;
  size_t slash = name.find_last_of("/\\");
  if (slash != std::string::npos) name = name.substr(slash + 1);
  std::string lower = name;
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  for (const char* extension : {".dll", ".exe", ".drv", ".ocx"}) {
    size_t length = std::char_traits<char>::length(extension);
    if (lower.size() > length && lower.compare(lower.size() - length, length, extension) == 0) {
      name.resize(name.size() - length);
      break;
    }
  }
  return name;
}

}  // namespace

namespace platform {

std::string PlatformFolder() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&BaseName), &info) && info.dli_fname) {
    std::string path = info.dli_fname;
    size_t slash = path.rfind('/');
    if (slash != std::string::npos) return path.substr(0, slash);
  }
  return ".";
}

}  // namespace platform

namespace {

std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

// A file of one folder, matched without regard to case as the Windows file
// system does.
std::string FindInFolder(const std::string& folder, const std::string& file) {
  std::string wanted = Lower(file);
  DIR* directory = opendir(folder.c_str());
  if (!directory) return {};
  std::string found;
  while (dirent* entry = readdir(directory)) {
    if (Lower(entry->d_name) == wanted) {
      found = folder + "/" + entry->d_name;
      break;
    }
  }
  closedir(directory);
  return found;
}

// Finds a file in the module search path.
std::string FindInSearchPath(const std::string& file) {
  std::string folders = platform::ModuleSearchPath();
  folders += folders.empty() ? platform::PlatformFolder() : ":" + platform::PlatformFolder();
  size_t start = 0;
  while (start <= folders.size()) {
    size_t end = folders.find(':', start);
    if (end == std::string::npos) end = folders.size();
    std::string folder = folders.substr(start, end - start);
    start = end + 1;
    if (folder.empty()) continue;
    std::string found = FindInFolder(folder, file);
    if (!found.empty()) return found;
  }
  return {};
}

// The folder part of a requested name in the platform's form, when that
// folder exists here; names under Windows' own folders (C:\Windows\...)
// are searched for as bare names.
std::string ExistingFolderOf(const std::string& requested) {
  size_t slash = requested.find_last_of("/\\");
  if (slash == std::string::npos) return {};
  std::string folder = requested.substr(0, slash == 0 ? 1 : slash);
  for (char& c : folder)
    if (c == '\\') c = '/';
  struct stat info{};
  return stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode) ? folder : std::string();
}


Module* Find(HMODULE handle) {
  if (handle == reinterpret_cast<HMODULE>(&ProgramModule())) return &ProgramModule();
  for (auto& module : modules)
    if (reinterpret_cast<HMODULE>(&module) == handle) return &module;
  return nullptr;
}

}  // namespace

namespace platform {

void* ModuleLinkMap(HMODULE module) {
  std::lock_guard guard(listLock);
  Module* found = Find(module ? module : reinterpret_cast<HMODULE>(&ProgramModule()));
  return found ? found->linkMap : nullptr;
}

std::string LocateInstalledFile(const std::u16string& name) {
  std::string requested = platform::Utf16ToUtf8(name);
  std::string folder = ExistingFolderOf(requested);
  size_t slash = requested.find_last_of("/\\");
  std::string file = slash == std::string::npos ? requested : requested.substr(slash + 1);
  if (file.empty()) return {};
  return folder.empty() ? FindInSearchPath(file) : FindInFolder(folder, file);
}

void* LinkMapOfAddress(const void* address) {
  Dl_info info{};
  link_map* map = nullptr;
  if (!dladdr1(address, &info, reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP)) return nullptr;
  return map;
}

}  // namespace platform

namespace {

void Unlist(HMODULE handle) {
  std::lock_guard listing(listLock);
  modules.remove_if([&](Module& module) { return reinterpret_cast<HMODULE>(&module) == handle; });
}

}  // namespace

extern "C" {

HMODULE WINAPI LoadLibraryA(LPCSTR lpLibFileName) {
  if (!lpLibFileName || !*lpLibFileName) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  std::string base = BaseName(lpLibFileName);
  std::string folder = ExistingFolderOf(lpLibFileName);
  std::lock_guard loading(loaderLock);
  std::string path = folder.empty() ? std::string() : FindInFolder(folder, base + ".so");
  for (auto& module : modules) {
    if (folder.empty() ? module.name == Lower(base) : module.path == path) {
      ++module.references;
      return reinterpret_cast<HMODULE>(&module);
    }
  }
  if (folder.empty()) path = FindInSearchPath(base + ".so");
  if (path.empty()) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!library) {
    std::fprintf(stderr, "LoadLibrary %s: %s\n", path.c_str(), dlerror());
    SetLastError(ERROR_BAD_FORMAT);
    return nullptr;
  }
  HMODULE handle;
  {
    std::lock_guard listing(listLock);
    Module& module = modules.emplace_back(Module{Lower(base), path, library, LinkMapOf(library), 1});
    handle = reinterpret_cast<HMODULE>(&module);
  }
  if (auto dllMain = reinterpret_cast<DllMainProc>(dlsym(library, "DllMain"))) {
    if (!dllMain(handle, DLL_PROCESS_ATTACH, nullptr)) {
      Unlist(handle);
      dlclose(library);
      SetLastError(ERROR_DLL_INIT_FAILED);
      return nullptr;
    }
  }
  return handle;
}

HMODULE WINAPI LoadLibraryW(LPCWSTR lpLibFileName) {
  if (!lpLibFileName || !*lpLibFileName) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return LoadLibraryA(platform::Utf16ToUtf8(lpLibFileName).c_str());
}

BOOL WINAPI FreeLibrary(HMODULE hLibModule) {
  std::lock_guard loading(loaderLock);
  Module* module = Find(hLibModule);
  if (!module) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (module == &ProgramModule() || --module->references > 0) return TRUE;
  if (auto dllMain = reinterpret_cast<DllMainProc>(dlsym(module->library, "DllMain")))
    dllMain(hLibModule, DLL_PROCESS_DETACH, nullptr);
  // Off the list before the library goes, so no look-up reaches a closed one.
  void* library = module->library;
  Unlist(hLibModule);
  dlclose(library);
  return TRUE;
}

// The loader sends no thread notifications; the call only checks the module.
BOOL WINAPI DisableThreadLibraryCalls(HMODULE hLibModule) {
  std::lock_guard guard(listLock);
  if (!Find(hLibModule)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return TRUE;
}

// Exports by ordinal are the symbols "__ordinal_<n>" of the module.
// The handle is the caller's to keep loaded while it asks, as on Windows.
FARPROC WINAPI GetProcAddress(HMODULE hModule, LPCSTR lpProcName) {
  void* library = nullptr;
  {
    std::lock_guard guard(listLock);
    if (Module* module = Find(hModule)) library = module->library;
  }
  if (!library || !lpProcName) {
    SetLastError(library ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
    return nullptr;
  }
  std::string symbol = IS_INTRESOURCE(lpProcName)
                           ? "__ordinal_" + std::to_string(reinterpret_cast<ULONG_PTR>(lpProcName))
                           : std::string(lpProcName);
  void* address = dlsym(library, symbol.c_str());
  if (!address) {
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
  }
  return reinterpret_cast<FARPROC>(address);
}

HMODULE WINAPI GetModuleHandleW(LPCWSTR lpModuleName) {
  if (!lpModuleName) return reinterpret_cast<HMODULE>(&ProgramModule());
  std::string base = Lower(BaseName(platform::Utf16ToUtf8(lpModuleName)));
  std::lock_guard guard(listLock);
  for (auto& module : modules)
    if (module.name == base) return reinterpret_cast<HMODULE>(&module);
  SetLastError(ERROR_MOD_NOT_FOUND);
  return nullptr;
}

HMODULE WINAPI GetModuleHandleA(LPCSTR lpModuleName) {
  if (!lpModuleName) return GetModuleHandleW(nullptr);
  return GetModuleHandleW(platform::Utf8ToUtf16(lpModuleName).c_str());
}

DWORD WINAPI GetModuleFileNameW(HMODULE hModule, LPWSTR lpFilename, DWORD nSize) {
  std::lock_guard guard(listLock);
  Module* module = Find(hModule ? hModule : reinterpret_cast<HMODULE>(&ProgramModule()));
  if (!module) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return 0;
  }
  std::u16string path = platform::Utf8ToUtf16(WindowsPath(module->path));
  if (nSize == 0 || !lpFilename) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  DWORD copied = std::min<DWORD>(static_cast<DWORD>(path.size()), nSize - 1);
  std::copy_n(path.begin(), copied, lpFilename);
  lpFilename[copied] = 0;
  if (copied < path.size()) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return nSize;
  }
  return copied;
}

// The name in the ANSI code page; the same truncation rules as the wide form.
DWORD WINAPI GetModuleFileNameA(HMODULE hModule, LPSTR lpFilename, DWORD nSize) {
  WCHAR wide[4096];
  DWORD length = GetModuleFileNameW(hModule, wide, 4096);
  if (length == 0) return 0;
  if (nSize == 0 || !lpFilename) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  char narrow[3 * 4096];
  int bytes = WideCharToMultiByte(CP_ACP, 0, wide, static_cast<int>(length), narrow, sizeof narrow, nullptr, nullptr);
  DWORD copied = std::min<DWORD>(static_cast<DWORD>(bytes), nSize - 1);
  std::copy_n(narrow, copied, lpFilename);
  lpFilename[copied] = 0;
  if (copied < static_cast<DWORD>(bytes)) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return nSize;
  }
  return copied;
}

}  // extern "C"
