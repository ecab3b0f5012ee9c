// Settings of the platform stand-in itself: which Windows it plays, who the
// user is, where the spooler keeps its store. Each setting starts from an
// environment variable (so child processes inherit it) and can be changed by
// tests and tools; setters update the environment too.
#pragma once
#include <string>

namespace platform {

struct WindowsVersion {
  unsigned major;
  unsigned minor;
  unsigned build;
  unsigned platformId;   // VER_PLATFORM_*
  unsigned productType;  // VER_NT_*
};

// Names: "nt3", "95", "nt4", "2000", "xp", "xp64", "2003", "vista", "2008",
// "7" (the default), "2008r2", "8"; or "major.minor[-server|-dc]".
bool SetWindowsVersion(const std::string& name);
WindowsVersion CurrentWindowsVersion();

// KV_USER / KV_ADMIN: the calling user and whether that user may administer
// printers (change printer data, add ports).
void SetCurrentUser(const std::string& name, bool isAdministrator);
std::string CurrentUser();
bool CurrentUserIsAdministrator();

// KV_COMPUTER_NAME, default the host name.
std::string ComputerName();

// KV_ACP: the system's ANSI code page (932 on the systems the package targets).
void SetAnsiCodePage(unsigned codePage);
unsigned AnsiCodePage();

// KV_SPOOL_STORE: path of the spooler's store, default
// $XDG_DATA_HOME/kv-spooler/spooler.db (~/.local/share/...).
void SetSpoolerStorePath(const std::string& path);
std::string SpoolerStorePath();

// KV_MODULE_PATH: colon-separated folders searched for modules before the
// platform library's own folder.
std::string ModuleSearchPath();

// KV_TICK_OFFSET: added to the tick count, so a test can place the 32-bit
// wrap of GetTickCount where it wants.
void SetTickOffset(unsigned offset);

// KV_DEBUG_LOG: file that receives OutputDebugString text, default
// debug.log beside the spooler store.
std::string DebugLogPath();

// KV_WINDOWS_FOLDER: the Windows directory (GetWindowsDirectoryW), default
// windows/ beside the spooler store.
std::string WindowsFolder();

// KV_SESSION: folder shared by the processes of one log-on session: named
// kernel objects (objects/) and the desktop's top-level windows (desktop/).
// Default: session/ beside the spooler store.
void SetSessionFolder(const std::string& path);
std::string SessionFolder();

}  // namespace platform
