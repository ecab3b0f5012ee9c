// Platform settings, kept in the environment so child processes inherit them.
#include "platform/settings.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <mutex>

#include "winbase.h"

namespace platform {
namespace {

// Serialises setenv calls; readers call getenv without it.
std::mutex settingsLock;

// An unset or empty variable yields the fallback, so setting one to an empty string restores its
// default.
std::string EnvOr(const char* name, const std::string& fallback) {
  const char* value = std::getenv(name);
  return value && *value ? std::string(value) : fallback;
}

void SetEnv(const char* name, const std::string& value) {
  std::lock_guard guard(settingsLock);
  setenv(name, value.c_str(), 1);
}

struct NamedVersion {
  const char* name;
  WindowsVersion version;
};

// Names match exactly, case included, and each carries its own build number.
constexpr NamedVersion kNamedVersions[] = {
    {"nt3", {3, 51, 1057, VER_PLATFORM_WIN32_NT, VER_NT_WORKSTATION}},
    {"95", {4, 0, 950, VER_PLATFORM_WIN32_WINDOWS, 0}},
    {"nt4", {4, 0, 1381, VER_PLATFORM_WIN32_NT, VER_NT_WORKSTATION}},
    {"2000", {5, 0, 2195, VER_PLATFORM_WIN32_NT, VER_NT_WORKSTATION}},
    {"xp", {5, 1, 2600, VER_PLATFORM_WIN32_NT, VER_NT_WORKSTATION}},
    {"xp64", {5, 2, 3790, VER_PLATFORM_WIN32_NT, VER_NT_WORKSTATION}},
    {"2003", {5, 2, 3790, VER_PLATFORM_WIN32_NT, VER_NT_SERVER}},
    {"vista", {6, 0, 6002, VER_PLATFORM_WIN32_NT, VER_NT_WORKSTATION}},
    {"2008", {6, 0, 6002, VER_PLATFORM_WIN32_NT, VER_NT_SERVER}},
    {"7", {6, 1, 7601, VER_PLATFORM_WIN32_NT, VER_NT_WORKSTATION}},
    {"2008r2", {6, 1, 7601, VER_PLATFORM_WIN32_NT, VER_NT_SERVER}},
    {"8", {6, 2, 9200, VER_PLATFORM_WIN32_NT, VER_NT_WORKSTATION}},
};

bool ParseVersion(const std::string& name, WindowsVersion& out) {
  for (const auto& named : kNamedVersions) {
    if (name == named.name) {
      out = named.version;
      return true;
    }
  }
  // Otherwise the name is read as major.minor with an optional -server or -dc suffix and build 0.
  // So 6.3-server gives 6.3 server, 10.0 gives 10.0 workstation, and both 6 alone and 6.3-home
  // fail. %15s keeps the suffix within its 16 bytes.
  unsigned major = 0, minor = 0;
  char suffix[16] = {};
  int fields = std::sscanf(name.c_str(), "%u.%u-%15s", &major, &minor, suffix);
  if (fields < 2) return false;
  unsigned product = VER_NT_WORKSTATION;
  if (fields == 3) {
    if (std::strcmp(suffix, "server") == 0) product = VER_NT_SERVER;
    else if (std::strcmp(suffix, "dc") == 0) product = VER_NT_DOMAIN_CONTROLLER;
    else return false;
  }
  out = {major, minor, 0, VER_PLATFORM_WIN32_NT, product};
  return true;
}

}  // namespace

bool SetWindowsVersion(const std::string& name) {
  WindowsVersion parsed{};
  if (!ParseVersion(name, parsed)) return false;
  // Stores the name as given rather than the parsed numbers, and only if it parses; children that
  // inherit the environment parse it again.
  SetEnv("KV_WINDOWS_VERSION", name);
  return true;
}

WindowsVersion CurrentWindowsVersion() {
  WindowsVersion version{};
  // Defaults to 7 (6.1, build 7601); a stored value that doesn't parse falls back to it as well.
  if (!ParseVersion(EnvOr("KV_WINDOWS_VERSION", "7"), version)) ParseVersion("7", version);
  return version;
}

void SetCurrentUser(const std::string& name, bool isAdministrator) {
  SetEnv("KV_USER", name);
  SetEnv("KV_ADMIN", isAdministrator ? "1" : "0");
}

std::string CurrentUser() {
  const char* login = std::getenv("USER");
  // KV_USER, else the login name in USER, else user.
  return EnvOr("KV_USER", login && *login ? login : "user");
}

// Administrator unless KV_ADMIN is exactly 0.
bool CurrentUserIsAdministrator() { return EnvOr("KV_ADMIN", "1") != "0"; }

std::string ComputerName() {
  char host[256] = {};
  // The zeroed buffer and the size less one keep the name terminated. A failure or an empty name
  // gives localhost, and KV_COMPUTER_NAME overrides either.
  if (gethostname(host, sizeof host - 1) != 0 || !*host) std::strcpy(host, "localhost");
  return EnvOr("KV_COMPUTER_NAME", host);
}

void SetAnsiCodePage(unsigned codePage) { SetEnv("KV_ACP", std::to_string(codePage)); }

unsigned AnsiCodePage() {
  unsigned long value = std::strtoul(EnvOr("KV_ACP", "932").c_str(), nullptr, 10);
  // Non-numeric text or 0 gives 932, the default.
  return value ? static_cast<unsigned>(value) : 932;
}

void SetSpoolerStorePath(const std::string& path) { SetEnv("KV_SPOOL_STORE", path); }

std::string SpoolerStorePath() {
  // With HOME=/home/a and no XDG_DATA_HOME, this yields
  // /home/a/.local/share/kv-spooler/spooler.db.
  std::string dataHome = EnvOr("XDG_DATA_HOME", EnvOr("HOME", "/tmp") + "/.local/share");
  return EnvOr("KV_SPOOL_STORE", dataHome + "/kv-spooler/spooler.db");
}

// Empty when KV_MODULE_PATH is unset or empty.
std::string ModuleSearchPath() { return EnvOr("KV_MODULE_PATH", ""); }

void SetTickOffset(unsigned offset) { SetEnv("KV_TICK_OFFSET", std::to_string(offset)); }

void SetSessionFolder(const std::string& path) { SetEnv("KV_SESSION", path); }

namespace {

// The folder the spooler store lies in: the session's other files go beside it.
std::string StoreFolder() {
  std::string store = SpoolerStorePath();
  size_t slash = store.rfind('/');
  // A store path without a slash puts the folder at the working folder.
  return slash == std::string::npos ? "." : store.substr(0, slash);
}

}  // namespace

// These defaults follow KV_SPOOL_STORE, so moving the store also moves the session folder, the
// windows folder and the debug log unless each is set on its own.
std::string SessionFolder() { return EnvOr("KV_SESSION", StoreFolder() + "/session"); }

std::string WindowsFolder() { return EnvOr("KV_WINDOWS_FOLDER", StoreFolder() + "/windows"); }

std::string DebugLogPath() { return EnvOr("KV_DEBUG_LOG", StoreFolder() + "/debug.log"); }

}  // namespace platform
