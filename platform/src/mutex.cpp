// Mutexes. A named mutex is one file of the session's object folder, shared
// by every process that opens it: each process with a handle holds a shared
// lock on the file (so "already exists" means another holder is alive), and
// the owning process holds an exclusive record lock on it. Within a process
// one record per name keeps the owning thread and its recursion count.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "kernel_objects.h"
#include "platform/settings.h"
#include "platform/text.h"
#include "windows.h"

namespace {

struct MutexState {
  std::string path;  // empty for an unnamed mutex
  int fd = -1;
  std::mutex lock;
  std::condition_variable released;
  DWORD owner = 0;
  unsigned recursion = 0;
  ~MutexState() {
    if (fd >= 0) close(fd);  // drops the presence lock and any ownership
  }
};

struct MutexObject {
  platform::KernelObject header;
  std::shared_ptr<MutexState> state;
};

std::mutex namesLock;
std::map<std::string, std::weak_ptr<MutexState>> names;

// The last handle of a process closes the file, which gives up the
// ownership and the presence together.
void DestroyMutex(platform::KernelObject* object) { delete reinterpret_cast<MutexObject*>(object); }

HANDLE NewHandle(std::shared_ptr<MutexState> state) {
  auto* object = new MutexObject{{platform::ObjectKind::Mutex, DestroyMutex}, std::move(state)};
  return platform::RegisterObject(&object->header);
}

std::string Escape(const std::string& utf8) {
  std::string out;
  for (unsigned char c : utf8) {
    if (isalnum(c) || c == '.' || c == '_' || c == '-' || c == '$') {
      out += static_cast<char>(c);
    } else {
      char hex[4];
      std::snprintf(hex, sizeof hex, "%%%02X", c);
      out += hex;
    }
  }
  return out;
}

bool EnsureFolder(const std::string& path) {
  for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1))
    mkdir(path.substr(0, slash).c_str(), 0777);
  return mkdir(path.c_str(), 0777) == 0 || errno == EEXIST;
}

// Creation and opening are serialised across the session, so that the test
// "does anyone else hold it" and the taking of the shared lock are one step.
struct CreationLock {
  int fd;
  explicit CreationLock(const std::string& folder) {
    fd = open((folder + "/.creation").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd >= 0) flock(fd, LOCK_EX);
  }
  ~CreationLock() {
    if (fd >= 0) close(fd);
  }
};

// Opens the named object's file. Sets existed to whether another holder
// already had it; with create false a name nobody holds is not found.
std::shared_ptr<MutexState> OpenNamed(const std::u16string& name, bool create, bool& existed) {
  std::string path = platform::SessionObjectPath(name, "mutex");
  std::lock_guard guard(namesLock);
  if (auto found = names[path].lock()) {
    existed = true;
    return found;
  }
  std::string folder = path.substr(0, path.rfind('/'));
  if (!EnsureFolder(folder)) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return nullptr;
  }
  CreationLock creation(folder);
  int fd = open(path.c_str(), O_RDWR | O_CLOEXEC | (create ? O_CREAT : 0), 0666);
  if (fd < 0) {
    SetLastError(errno == ENOENT ? ERROR_FILE_NOT_FOUND : ERROR_ACCESS_DENIED);
    return nullptr;
  }
  existed = flock(fd, LOCK_EX | LOCK_NB) != 0;
  if (!existed && !create) {
    close(fd);
    SetLastError(ERROR_FILE_NOT_FOUND);
    return nullptr;
  }
  flock(fd, LOCK_SH);
  auto state = std::make_shared<MutexState>();
  state->path = path;
  state->fd = fd;
  names[path] = state;
  return state;
}

// Ownership across processes: an exclusive record lock on the first byte.
bool TryLockRecord(int fd) {
  struct flock record{};
  record.l_type = F_WRLCK;
  record.l_whence = SEEK_SET;
  record.l_len = 1;
  return fcntl(fd, F_OFD_SETLK, &record) == 0;
}

void UnlockRecord(int fd) {
  struct flock record{};
  record.l_type = F_UNLCK;
  record.l_whence = SEEK_SET;
  record.l_len = 1;
  fcntl(fd, F_OFD_SETLK, &record);
}

DWORD Acquire(MutexState& state, DWORD milliseconds) {
  DWORD self = GetCurrentThreadId();
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  std::unique_lock guard(state.lock);
  if (state.owner == self) {
    ++state.recursion;
    return WAIT_OBJECT_0;
  }
  auto free = [&] { return state.owner == 0; };
  if (milliseconds == INFINITE) state.released.wait(guard, free);
  else if (!state.released.wait_until(guard, deadline, free)) return WAIT_TIMEOUT;
  state.owner = self;  // this process's claim while the other processes are asked
  guard.unlock();
  while (state.fd >= 0 && !TryLockRecord(state.fd)) {
    if (milliseconds != INFINITE && std::chrono::steady_clock::now() >= deadline) {
      guard.lock();
      state.owner = 0;
      state.released.notify_one();
      return WAIT_TIMEOUT;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  guard.lock();
  state.recursion = 1;
  return WAIT_OBJECT_0;
}

HANDLE Create(BOOL initialOwner, const std::u16string* name) {
  std::shared_ptr<MutexState> state;
  bool existed = false;
  if (name) {
    state = OpenNamed(*name, true, existed);
    if (!state) return nullptr;
  } else {
    state = std::make_shared<MutexState>();
  }
  if (initialOwner && !existed) Acquire(*state, INFINITE);
  HANDLE handle = NewHandle(state);
  SetLastError(existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
  return handle;
}

}  // namespace

namespace platform {

std::string SessionObjectPath(const std::u16string& name, const char* kind) {
  std::u16string bare = name;
  for (const char16_t* prefix : {u"Global\\", u"Local\\"}) {
    std::u16string p(prefix);
    if (bare.compare(0, p.size(), p) == 0) {
      bare = bare.substr(p.size());
      break;
    }
  }
  std::string file = Escape(Utf16ToUtf8(bare));
  if (file.size() > 200) {  // keep within the file system's name length
    uint64_t hash = 1469598103934665603ull;
    for (unsigned char c : file) hash = (hash ^ c) * 1099511628211ull;
    char tail[24];
    std::snprintf(tail, sizeof tail, "~%016llx", static_cast<unsigned long long>(hash));
    file = file.substr(0, 180) + tail;
  }
  return SessionFolder() + "/objects/" + file + "." + kind;
}

DWORD WaitMutex(KernelObject* object, DWORD milliseconds) {
  return Acquire(*reinterpret_cast<MutexObject*>(object)->state, milliseconds);
}

}  // namespace platform

extern "C" {

HANDLE WINAPI CreateMutexW(LPSECURITY_ATTRIBUTES, BOOL bInitialOwner, LPCWSTR lpName) {
  if (!lpName || !*lpName) return Create(bInitialOwner, nullptr);
  if (platform::WideLength(lpName) > MAX_PATH) {
    SetLastError(ERROR_FILENAME_EXCED_RANGE);
    return nullptr;
  }
  std::u16string name(lpName);
  return Create(bInitialOwner, &name);
}

HANDLE WINAPI CreateMutexA(LPSECURITY_ATTRIBUTES attributes, BOOL bInitialOwner, LPCSTR lpName) {
  if (!lpName) return CreateMutexW(attributes, bInitialOwner, nullptr);
  WCHAR wide[MAX_PATH + 2];
  if (!MultiByteToWideChar(CP_ACP, 0, lpName, -1, wide, MAX_PATH + 2)) {
    SetLastError(ERROR_FILENAME_EXCED_RANGE);
    return nullptr;
  }
  return CreateMutexW(attributes, bInitialOwner, wide);
}

HANDLE WINAPI OpenMutexW(DWORD, BOOL, LPCWSTR lpName) {
  if (!lpName || !*lpName) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  bool existed = false;
  auto state = OpenNamed(lpName, false, existed);
  return state ? NewHandle(state) : nullptr;
}

BOOL WINAPI ReleaseMutex(HANDLE hMutex) {
  auto* object = reinterpret_cast<MutexObject*>(platform::ObjectOf(hMutex, platform::ObjectKind::Mutex));
  if (!object) return FALSE;
  MutexState& state = *object->state;
  std::lock_guard guard(state.lock);
  if (state.owner != GetCurrentThreadId()) {
    SetLastError(ERROR_NOT_OWNER);
    return FALSE;
  }
  if (--state.recursion == 0) {
    if (state.fd >= 0) UnlockRecord(state.fd);
    state.owner = 0;
    state.released.notify_one();
  }
  return TRUE;
}

}  // extern "C"
