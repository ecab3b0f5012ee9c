// QDLBSUP7 and QDLBRMV7: asking the configuration library for the platform
// and starting the installer that platform calls for.
#include "launcher.h"
#include "resource.h"

namespace {

// What the platform code (bits 8-15 of the configuration library's answer)
// calls for.
enum class Installer { LibraryForCode1To3, LibraryForOthers, Program, Unsupported };

// Pairs one platform code with the kind of installer it calls for.
struct PlatformEntry {
  BYTE code;
  Installer installer;
};

// Lists codes 1 through 16, each exactly once, so the order of the entries does not matter. Code 0
// and any code above 16 fall through to Unsupported.
constexpr PlatformEntry kPlatforms[] = {
    {1, Installer::LibraryForCode1To3}, {2, Installer::LibraryForCode1To3}, {3, Installer::LibraryForCode1To3},
    {4, Installer::LibraryForOthers},   {5, Installer::LibraryForOthers},   {6, Installer::LibraryForOthers},
    {7, Installer::LibraryForOthers},   {10, Installer::LibraryForOthers},  {12, Installer::LibraryForOthers},
    {14, Installer::LibraryForOthers},  {8, Installer::Program},            {9, Installer::Program},
    {11, Installer::Program},           {13, Installer::Program},           {15, Installer::Program},
    {16, Installer::Program},
};

// Searches the table in order and returns the installer of the matching code. A code not in the
// table gives Unsupported.
Installer InstallerFor(BYTE code) {
  for (const auto& entry : kPlatforms)
    if (entry.code == code) return entry.installer;
  return Installer::Unsupported;
}

// The configuration library's export number 1 takes no arguments. Only the high byte of the WORD
// it returns is used, as the platform code.
typedef WORD(WINAPI* PLATFORMCODEPROC)();

// Paths are built in buffers larger than any the file system takes, so a
// path that is too long fails where it is used, not here.
constexpr int kPathBuffer = 1024;

// Loads the installer library, calls its SetupWizardProc, and unloads the library only after that
// call returns. Returns false if the library will not load or lacks the export. The entry's own
// result is not looked at.
bool RunInstallerLibrary(HWND window, const WCHAR* path, LPSTR commandLine, INT mode) {
  HMODULE library = LoadLibraryW(path);
  if (!library) return false;
  // The FARPROC goes through void* so that it can be cast to the entry point's type.
  auto entry = reinterpret_cast<SETUPWIZARDPROC>(reinterpret_cast<void*>(GetProcAddress(library, "SetupWizardProc")));
  if (entry) entry(window, mode, commandLine);
  FreeLibrary(library);
  return entry != nullptr;
}

// The installer program gets two lines: the file it works with, then the mode.
bool StartInstallerProgram(HINSTANCE instance, const WCHAR* folder, INT mode) {
  // name is reused: it first holds the program's name, then the data file's name.
  WCHAR name[MAX_PATH], program[kPathBuffer], file[kPathBuffer], commandLine[kPathBuffer];
  if (LoadStringW(instance, IDS_INSTALLER_PROGRAM, name, MAX_PATH) <= 0) return false;
  wsprintfW(program, u"%s\\%s", folder, name);
  if (LoadStringW(instance, IDS_INSTALLER_PROGRAM_FILE, name, MAX_PATH) <= 0) return false;
  wsprintfW(file, u"%s\\%s", folder, name);
  // The file and the mode are split by a newline, e.g. folder "C:\S" and file "F" with mode 1 give
  // "C:\S\F", a newline, then "1".
  wsprintfW(commandLine, u"%s\n%d", file, mode);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  // The installer program is asked to start hidden.
  startup.dwFlags = STARTF_USESHOWWINDOW;
  startup.wShowWindow = SW_HIDE;
  PROCESS_INFORMATION process{};
  // The program is named separately, so the command line is passed as it is and not searched for a
  // program name.
  if (!CreateProcessW(program, commandLine, nullptr, nullptr, FALSE, NORMAL_PRIORITY_CLASS, nullptr, nullptr, &startup,
                      &process))
    return false;
  // The launcher does not wait for the program to finish. Both handles are closed at once and the
  // program keeps running.
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return true;
}

}  // namespace

// Ends by posting a quit with -1 on every path, whether or not an installer was started.
void RunInstaller(HWND window, HINSTANCE instance, LPSTR commandLine, INT mode) {
  WCHAR folder[MAX_PATH];
  // A result of MAX_PATH means the name was cut short. It is then treated as empty, so the folder
  // is empty too.
  DWORD length = GetModuleFileNameW(nullptr, folder, MAX_PATH);
  if (length >= MAX_PATH) length = 0;
  folder[length] = 0;
  // Scans back from the terminator and cuts at the last backslash, leaving the launcher's folder,
  // e.g. "C:\A\X.EXE" becomes "C:\A". With no backslash, the whole name stays.
  for (int i = static_cast<int>(length); i >= 0; --i) {
    if (folder[i] == '\\') {
      folder[i] = 0;
      break;
    }
  }

  WCHAR subfolder[MAX_PATH], path[kPathBuffer];
  // If the string table names a subfolder, the configuration library is looked for there.
  // Otherwise it is looked for beside the launcher.
  if (LoadStringW(instance, IDS_CONFIG_FOLDER, subfolder, MAX_PATH) > 0)
    wsprintfW(path, u"%s\\%s\\%s", folder, subfolder, u"QDLBCONF.DLL");
  else
    wsprintfW(path, u"%s\\%s", folder, u"QDLBCONF.DLL");
  HMODULE configuration = LoadLibraryW(path);
  if (!configuration) {
    ShowLauncherMessage(instance, IDS_ERROR_LOAD);
    PostQuitMessage(-1);
    return;
  }

  // The export is looked up by its number, 1, not by a name.
  auto platformCode = reinterpret_cast<PLATFORMCODEPROC>(reinterpret_cast<void*>(GetProcAddress(configuration, MAKEINTRESOURCEA(1))));
  if (!platformCode) {
    ShowLauncherMessage(instance, IDS_ERROR_LOAD);
  } else {
    // The low byte is ignored, e.g. 0x075A gives code 7, which is LibraryForOthers.
    BYTE code = static_cast<BYTE>((platformCode() >> 8) & 0xFF);
    Installer installer = InstallerFor(code);
    WCHAR name[MAX_PATH];
    // started stays true for Unsupported, so that case shows only the platform message and not the
    // load error as well.
    bool started = true;
    switch (installer) {
      case Installer::LibraryForCode1To3:
      case Installer::LibraryForOthers: {
        UINT id = installer == Installer::LibraryForCode1To3 ? IDS_INSTALLER_LIBRARY_1 : IDS_INSTALLER_LIBRARY_2;
        started = LoadStringW(instance, id, name, MAX_PATH) > 0;
        if (started) {
          wsprintfW(path, u"%s\\%s", folder, name);
          started = RunInstallerLibrary(window, path, commandLine, mode);
        }
        break;
      }
      case Installer::Program: started = StartInstallerProgram(instance, folder, mode); break;
      case Installer::Unsupported: ShowLauncherMessage(instance, IDS_ERROR_PLATFORM); break;
    }
    if (!started) ShowLauncherMessage(instance, IDS_ERROR_LOAD);
  }
  // The configuration library is unloaded only after the installer call has returned.
  FreeLibrary(configuration);
  PostQuitMessage(-1);
}
