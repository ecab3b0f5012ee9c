// Processes: identities, the command line, CreateProcessW over posix_spawn
// (no shell: the command line reaches the new program exactly as given),
// process handles, exit codes and waits.
#include <dirent.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "handles.h"
#include "kernel_objects.h"
#include "platform/program.h"
#include "platform/text.h"
#include "windows.h"

// CreateProcessW copies this process's environment from here into each child, leaving out the two
// variables below.
extern char** environ;

namespace {

// The command line travels to a child in this variable; the child takes it
// out of its environment at start so that its own children do not see it.
constexpr const char* kCommandLineVariable = "KV_COMMAND_LINE";
// Carries STARTUPINFO's wShowWindow as a decimal number; RunProgram reads it with atoi and removes
// it, as it does the command line.
constexpr const char* kShowWindowVariable = "KV_SHOW_WINDOW";

// Guards the three values below. commandLineWide is built first and commandLineAnsi is derived
// from it; the pointers that GetCommandLineW and GetCommandLineA hand out point into these strings
// until the next SetCommandLine.
std::mutex commandLineLock;
std::u16string commandLineWide;
std::string commandLineAnsi;
bool commandLineSet = false;

// Quotes one argument as Windows programs split them back.
std::string Quote(const std::string& argument) {
  // A non-empty argument without space, tab, newline or quote goes out unquoted; an empty one
  // becomes "" so it still counts as an argument.
  if (!argument.empty() && argument.find_first_of(" \t\n\"") == std::string::npos) return argument;
  std::string out = "\"";
  size_t backslashes = 0;
  for (char c : argument) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    // For a\"b (a backslash, then a quote) this writes three backslashes before the quote, giving
    // "a\\\"b".
    out.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
    backslashes = 0;
    out += c;
  }
  out.append(backslashes * 2, '\\');
  return out + "\"";
}

// The first WideCharToMultiByte call sizes the ANSI text and the second fills it; a length of -1
// makes the count include the terminating NUL.
void SetCommandLine(const std::string& utf8) {
  std::lock_guard guard(commandLineLock);
  commandLineWide = platform::Utf8ToUtf16(utf8);
  int bytes = WideCharToMultiByte(CP_ACP, 0, commandLineWide.c_str(), -1, nullptr, 0, nullptr, nullptr);
  // If the conversion fails, the ANSI copy is a single NUL, so GetCommandLineA still returns an
  // empty string.
  commandLineAnsi.assign(bytes > 0 ? static_cast<size_t>(bytes) : 1, '\0');
  if (bytes > 0)
    WideCharToMultiByte(CP_ACP, 0, commandLineWide.c_str(), -1, commandLineAnsi.data(), bytes, nullptr, nullptr);
  // Drops the terminator counted by the -1 length, so size() is the length of the text.
  commandLineAnsi.resize(std::strlen(commandLineAnsi.c_str()));
  // From here on, EnsureCommandLine leaves the line alone.
  commandLineSet = true;
}

// A process that was not started by a program of the system (a test, a
// shell) has its arguments joined.
void EnsureCommandLine() {
  {
    // The lock is released before the /proc read; SetCommandLine takes it again to store the
    // result.
    std::lock_guard guard(commandLineLock);
    if (commandLineSet) return;
  }
  // /proc/self/cmdline holds every argument followed by a NUL. Each argument goes through Quote
  // and they are joined by single spaces, so the arguments prog and a b give prog "a b".
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  std::string raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::string line;
  size_t start = 0;
  while (start < raw.size()) {
    size_t end = raw.find('\0', start);
    // A last argument with no trailing NUL runs to the end of the data.
    if (end == std::string::npos) end = raw.size();
    line += (line.empty() ? "" : " ") + Quote(raw.substr(start, end - start));
    start = end + 1;
  }
  SetCommandLine(line);
}

// The part of a command line after the program's name, as WinMain gets it.
std::string ArgumentsAfterProgram(const std::string& line) {
  // A quoted program name ends at the next quote, with no escapes inside; an unquoted one ends at
  // the first space, tab or newline. So "C:\a b\p.exe"  -x gives -x, and an unclosed quote gives
  // an empty string.
  size_t i = 0;
  if (i < line.size() && line[i] == '"') {
    size_t close = line.find('"', 1);
    i = close == std::string::npos ? line.size() : close + 1;
  } else {
    while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\n') ++i;
  }
  while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\n')) ++i;
  return line.substr(i);
}

std::string Lower(std::string text) {
  // Goes through unsigned char so that bytes above 127 never reach tolower as negative values.
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

bool IsFile(const std::string& path) {
  struct stat info{};
  // Only an existing regular file counts; stat follows symbolic links, so a link to a file counts
  // too.
  return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// The program file for a Windows-form path: as given, else matched without
// regard to case in its folder, else without its ".exe" (the platform's
// programs carry no extension).
std::string ProgramFile(const std::string& windowsPath) {
  std::string path = windowsPath;
  // Backslashes become slashes before the exact path is tried.
  std::replace(path.begin(), path.end(), '\\', '/');
  if (IsFile(path)) return path;
  size_t slash = path.rfind('/');
  // A path without a slash looks in the working folder; a slash at position 0 keeps the root, so
  // /prog looks in /.
  std::string folder = slash == std::string::npos ? "." : path.substr(0, slash == 0 ? 1 : slash);
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  std::string bare = name;
  // The .exe suffix is stripped case-insensitively only when something comes before it, so a name
  // that is just .exe is kept.
  if (bare.size() > 4 && Lower(bare.substr(bare.size() - 4)) == ".exe") bare.resize(bare.size() - 4);
  DIR* directory = opendir(folder.c_str());
  if (!directory) return {};
  std::string found, fallback;
  while (dirent* entry = readdir(directory)) {
    std::string candidate = folder + "/" + entry->d_name;
    // A match on the full name beats a match on the stripped name, and among several matches the
    // last one readdir returns wins. For example, bin\Viewer.exe finds bin/viewer.EXE, or else
    // bin/viewer.
    if (Lower(entry->d_name) == Lower(name) && IsFile(candidate)) found = candidate;
    else if (Lower(entry->d_name) == Lower(bare) && IsFile(candidate)) fallback = candidate;
  }
  closedir(directory);
  // Empty when the folder cannot be opened or nothing matches; CreateProcessW reports that as
  // ERROR_FILE_NOT_FOUND.
  return !found.empty() ? found : fallback;
}

// One started process, shared by its process and thread handles.
struct ProcessState {
  pid_t pid;
  // Guards exited and exitCode. Reap holds it across waitpid, so a blocking wait also holds up
  // other readers of this record until the child ends.
  std::mutex lock;
  bool exited = false;
  // Stays STILL_ACTIVE until Reap records how the child ended.
  DWORD exitCode = STILL_ACTIVE;
};

struct ProcessObject {
  // Must stay the first member: DestroyProcess, WaitProcess and GetExitCodeProcess cast the
  // header's address back to ProcessObject.
  platform::KernelObject header;
  // The process handle and the thread handle hold the same record, which lives until both handles
  // are destroyed.
  std::shared_ptr<ProcessState> state;
};

void DestroyProcess(platform::KernelObject* object) { delete reinterpret_cast<ProcessObject*>(object); }

HANDLE NewProcessHandle(const std::shared_ptr<ProcessState>& state) {
  auto* object = new ProcessObject{{platform::ObjectKind::Process, DestroyProcess}, state};
  return platform::RegisterObject(&object->header);
}

// Collects the exit status once; later calls answer from the record.
bool Reap(ProcessState& state, bool block) {
  std::lock_guard guard(state.lock);
  if (state.exited) return true;
  int status = 0;
  // With WNOHANG, waitpid returns 0 while the child runs and -1 on error; both leave the record
  // unchanged and answer false. A reaped pid can't be waited on again, which is why the result is
  // kept.
  pid_t done = waitpid(state.pid, &status, block ? 0 : WNOHANG);
  if (done != state.pid) return false;
  state.exited = true;
  // A normal exit gives its status (0 to 255); a death by signal gives 128 plus the signal, so
  // SIGKILL (9) gives 137.
  state.exitCode = WIFEXITED(status) ? static_cast<DWORD>(WEXITSTATUS(status))
                                     : static_cast<DWORD>(128 + WTERMSIG(status));
  return true;
}

}  // namespace

namespace platform {

int RunProgram(int argc, char** argv, WinMainProc winMain) {
  // A child started by CreateProcessW finds its command line here. SetCommandLine copies the value
  // before unsetenv removes it, so grandchildren don't inherit it.
  if (const char* given = std::getenv(kCommandLineVariable)) {
    SetCommandLine(given);
    unsetenv(kCommandLineVariable);
  } else {
    EnsureCommandLine();
  }
  int show = SW_SHOWDEFAULT;
  if (const char* value = std::getenv(kShowWindowVariable)) {
    // A value that atoi cannot read becomes 0.
    show = std::atoi(value);
    unsetenv(kShowWindowVariable);
  }
  (void)argc, (void)argv;
  // This copy lives until winMain returns, so the pointer passed as lpCmdLine stays valid for the
  // whole program.
  std::string arguments = ArgumentsAfterProgram(GetCommandLineA());
  return winMain(GetModuleHandleW(nullptr), nullptr, arguments.data(), show);
}

DWORD WaitProcess(KernelObject* object, DWORD milliseconds) {
  auto& state = *reinterpret_cast<ProcessObject*>(object)->state;
  // An infinite wait blocks in waitpid and reports the object as signalled.
  if (milliseconds == INFINITE) {
    Reap(state, true);
    return WAIT_OBJECT_0;
  }
  // A finite wait polls without blocking every 5 ms, so it can return up to about 5 ms after the
  // child ends; a timeout of 0 checks once and then times out.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  while (!Reap(state, false)) {
    if (std::chrono::steady_clock::now() >= deadline) return WAIT_TIMEOUT;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return WAIT_OBJECT_0;
}

}  // namespace platform

extern "C" {

DWORD WINAPI GetCurrentProcessId(void) { return static_cast<DWORD>(getpid()); }
// The kernel thread id. For a main thread it equals the process id, which matches the dwThreadId
// that CreateProcessW reports for a child.
DWORD WINAPI GetCurrentThreadId(void) { return static_cast<DWORD>(syscall(SYS_gettid)); }

LPWSTR WINAPI GetCommandLineW(void) {
  // The returned buffer is writable and stays valid until the command line is set again.
  EnsureCommandLine();
  return commandLineWide.data();
}

LPSTR WINAPI GetCommandLineA(void) {
  EnsureCommandLine();
  return commandLineAnsi.data();
}

BOOL WINAPI CreateProcessW(LPCWSTR lpApplicationName, LPWSTR lpCommandLine, LPSECURITY_ATTRIBUTES,
                           LPSECURITY_ATTRIBUTES, BOOL bInheritHandles, DWORD dwCreationFlags,
                           LPVOID lpEnvironment, LPCWSTR lpCurrentDirectory, LPSTARTUPINFOW lpStartupInfo,
                           LPPROCESS_INFORMATION lpProcessInformation) {
  // Needs an application name or a command line, plus both structures.
  if ((!lpApplicationName && !lpCommandLine) || !lpStartupInfo || !lpProcessInformation) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (lpEnvironment) {  // programs here take the platform's settings from the environment they inherit
    SetLastError(ERROR_NOT_SUPPORTED);
    return FALSE;
  }
  (void)bInheritHandles, (void)dwCreationFlags;
  std::string commandLine = lpCommandLine ? platform::Utf16ToUtf8(lpCommandLine) : std::string();
  std::string application;
  if (lpApplicationName) {
    application = platform::Utf16ToUtf8(lpApplicationName);
  } else {
    // Without an application name, the program is the command line's first token: the text before
    // the arguments, with trailing whitespace and surrounding quotes removed. So "C:\a b\p.exe" -x
    // gives C:\a b\p.exe.
    std::string rest = ArgumentsAfterProgram(commandLine);
    application = commandLine.substr(0, commandLine.size() - rest.size());
    while (!application.empty() && isspace(static_cast<unsigned char>(application.back()))) application.pop_back();
    if (application.size() >= 2 && application.front() == '"') application = application.substr(1, application.size() - 2);
  }
  // An empty command line becomes the quoted application name, so the child still sees its program
  // as the first token.
  if (commandLine.empty()) commandLine = Quote(application);
  std::string file = ProgramFile(application);
  if (file.empty()) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return FALSE;
  }
  // Execute permission is checked before spawning, so a file that can't be run reports
  // ERROR_ACCESS_DENIED.
  if (access(file.c_str(), X_OK) != 0) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }

  std::vector<std::string> environment;
  for (char** variable = environ; *variable; ++variable) {
    // The prefixes include the '=' (16 and 15 characters), so only these exact variables are
    // dropped and no inherited value of them reaches the child.
    if (std::strncmp(*variable, "KV_COMMAND_LINE=", 16) != 0 && std::strncmp(*variable, "KV_SHOW_WINDOW=", 15) != 0)
      environment.emplace_back(*variable);
  }
  // The whole command line goes to the child unsplit; RunProgram in the child recovers it.
  environment.push_back(std::string(kCommandLineVariable) + "=" + commandLine);
  // Without STARTF_USESHOWWINDOW no value is passed, and the child uses SW_SHOWDEFAULT.
  if (lpStartupInfo->dwFlags & STARTF_USESHOWWINDOW)
    environment.push_back(std::string(kShowWindowVariable) + "=" + std::to_string(lpStartupInfo->wShowWindow));
  std::vector<char*> envp;
  // envp points into the strings held by environment, which outlive posix_spawn.
  for (auto& variable : environment) envp.push_back(variable.data());
  envp.push_back(nullptr);
  // argv holds only the program path; the arguments travel in the variable.
  std::vector<char*> args = {file.data(), nullptr};

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Declared outside the branch so the path stays alive until posix_spawn runs the chdir action.
  std::string directory;
  if (lpCurrentDirectory) {
    directory = platform::Utf16ToUtf8(lpCurrentDirectory);
    std::replace(directory.begin(), directory.end(), '\\', '/');
    posix_spawn_file_actions_addchdir_np(&actions, directory.c_str());
  }
  pid_t pid = 0;
  int error = posix_spawn(&pid, file.c_str(), &actions, nullptr, args.data(), envp.data());
  // The actions are released before the error check, so both paths free them.
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0) {
    // ENOENT and EACCES map to their Windows errors; any other failure becomes ERROR_BAD_FORMAT.
    SetLastError(error == ENOENT ? ERROR_FILE_NOT_FOUND : error == EACCES ? ERROR_ACCESS_DENIED : ERROR_BAD_FORMAT);
    return FALSE;
  }
  auto state = std::make_shared<ProcessState>();
  state->pid = pid;
  // The main thread's handle stands for the process: waiting on it waits
  // for the process to end.
  lpProcessInformation->hProcess = NewProcessHandle(state);
  lpProcessInformation->hThread = NewProcessHandle(state);
  lpProcessInformation->dwProcessId = static_cast<DWORD>(pid);
  lpProcessInformation->dwThreadId = static_cast<DWORD>(pid);
  return TRUE;
}

BOOL WINAPI GetExitCodeProcess(HANDLE hProcess, LPDWORD lpExitCode) {
  // ObjectOf gives null for a handle that isn't a process, and the call then fails.
  auto* object = reinterpret_cast<ProcessObject*>(platform::ObjectOf(hProcess, platform::ObjectKind::Process));
  if (!object) return FALSE;
  if (!lpExitCode) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // A non-blocking check, so a running child reports STILL_ACTIVE. The lock is taken again
  // afterwards to read the recorded code.
  Reap(*object->state, false);
  std::lock_guard guard(object->state->lock);
  *lpExitCode = object->state->exitCode;
  return TRUE;
}

}  // extern "C"
