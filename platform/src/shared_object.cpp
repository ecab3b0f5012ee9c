// The shared segments behind named kernel objects (shared_object.h).
#include "shared_object.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>

#include "platform/settings.h"
#include "platform/text.h"
#include "windows.h"

#if defined(__SANITIZE_THREAD__)
#include <sanitizer/tsan_interface.h>
#endif

namespace platform {
namespace {

constexpr uint32_t kMagic = 0x4A424F4B;  // "KOBJ"

uint64_t Hash(const std::string& text) {
  uint64_t hash = 1469598103934665603ull;  // FNV-1a
  for (unsigned char c : text) hash = (hash ^ c) * 1099511628211ull;
  return hash;
}

std::string Hex(uint64_t value) {
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
  return text;
}

// Only letters and digits pass; everything else ('/', '.', '\', non-ASCII
// bytes of the UTF-8 form) becomes %XX, so no name can climb out of its place.
std::string Escape(const std::string& utf8) {
  std::string out;
  for (unsigned char c : utf8) {
    if (isalnum(c) || c == '_' || c == '-' || c == '$') {
      out += static_cast<char>(c);
    } else {
      char hex[4];
      std::snprintf(hex, sizeof hex, "%%%02X", c);
      out += hex;
    }
  }
  return out;
}

std::string ObjectsFolder() {
  std::string folder = SessionFolder() + "/objects";
  for (size_t slash = folder.find('/', 1); slash != std::string::npos; slash = folder.find('/', slash + 1))
    mkdir(folder.substr(0, slash).c_str(), 0700);
  mkdir(folder.c_str(), 0700);
  return folder;
}

// Creation, opening and the last close are serialised across the session, so
// that "does anyone else hold it" and taking or dropping the presence lock
// are one step.
struct CreationLock {
  int fd;
  CreationLock() {
    fd = open((ObjectsFolder() + "/.creation").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd >= 0) flock(fd, LOCK_EX);
  }
  ~CreationLock() {
    if (fd >= 0) close(fd);
  }
  CreationLock(const CreationLock&) = delete;
  CreationLock& operator=(const CreationLock&) = delete;
};

// One segment per name and process, shared by the process's handles and views.
std::mutex namesLock;
std::map<std::string, std::weak_ptr<SharedSegment>>& names = *new std::map<std::string, std::weak_ptr<SharedSegment>>;

DWORD ErrorOf(int error) {
  switch (error) {
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    case EACCES: case EPERM: return ERROR_ACCESS_DENIED;
    case ENOMEM: case ENOSPC: case EFBIG: return ERROR_NOT_ENOUGH_MEMORY;
    case ENAMETOOLONG: return ERROR_FILENAME_EXCED_RANGE;
    default: return ERROR_GEN_FAILURE;
  }
}

// Sizes a new or stale segment to zeros and maps its header; the header is
// set up only after the size is right, so a failure leaves nothing half made.
bool MapHeader(SharedSegment& segment, bool fresh, uint64_t dataBytes, SharedKind kind,
               const std::function<void(SharedHeader&)>& initialise) {
  if (fresh && (ftruncate(segment.fd, 0) != 0 || ftruncate(segment.fd, kSharedHeaderBytes + dataBytes) != 0)) {
    SetLastError(ErrorOf(errno));
    return false;
  }
  struct stat status{};
  if (fstat(segment.fd, &status) != 0 || static_cast<uint64_t>(status.st_size) < kSharedHeaderBytes) {
    SetLastError(ERROR_INVALID_HANDLE);
    return false;
  }
  void* base = mmap(nullptr, kSharedHeaderBytes, PROT_READ | PROT_WRITE, MAP_SHARED, segment.fd, 0);
  if (base == MAP_FAILED) {
    SetLastError(ErrorOf(errno));
    return false;
  }
  segment.header = static_cast<SharedHeader*>(base);
  segment.dataBytes = status.st_size - kSharedHeaderBytes;
  if (fresh) {
    segment.header->kind = kind;
    if (initialise) initialise(*segment.header);
    segment.header->magic = kMagic;
  } else if (segment.header->magic != kMagic || segment.header->kind != kind) {
    SetLastError(ERROR_INVALID_HANDLE);
    return false;
  }
  return true;
}

std::shared_ptr<SharedSegment> OpenUnnamed(SharedKind kind, uint64_t dataBytes, const std::function<void(SharedHeader&)>& initialise) {
  auto segment = std::make_shared<SharedSegment>();
  segment->fd = memfd_create("kv-object", MFD_CLOEXEC);
  if (segment->fd < 0) {
    SetLastError(ErrorOf(errno));
    return nullptr;
  }
  if (!MapHeader(*segment, true, dataBytes, kind, initialise)) return nullptr;
  return segment;
}

}  // namespace

SharedSegment::~SharedSegment() {
  // A mutex still owned here stays mapped, so that the owner's death can
  // still mark it abandoned for the other processes.
  if (header && ownedHere.load() == 0) munmap(header, kSharedHeaderBytes);
  if (fd < 0) return;
  if (name.empty()) {
    close(fd);
    return;
  }
  CreationLock creation;
  if (flock(fd, LOCK_EX | LOCK_NB) == 0) shm_unlink(name.c_str());
  close(fd);
}

std::string SharedObjectName(const std::u16string& name, SharedKind kind) {
  std::u16string bare = name;
  for (std::u16string prefix : {u"Global\\", u"Local\\"}) {
    if (bare.compare(0, prefix.size(), prefix) == 0) {
      bare = bare.substr(prefix.size());
      break;
    }
  }
  std::string escaped = Escape(Utf16ToUtf8(bare));
  if (escaped.size() > 160) escaped = escaped.substr(0, 140) + "~" + Hex(Hash(escaped));
  static constexpr const char* kKindNames[] = {"", "mutex", "event", "mapping"};
  char session[PATH_MAX];
  std::string folder = ObjectsFolder();
  if (!realpath(folder.c_str(), session)) std::snprintf(session, sizeof session, "%s", folder.c_str());
  return "/kv." + Hex(Hash(session)) + "." + kKindNames[static_cast<uint32_t>(kind)] + "." + escaped;
}

std::shared_ptr<SharedSegment> OpenSegment(SharedKind kind, const char16_t* name, bool create, uint64_t dataBytes,
                                           const std::function<void(SharedHeader&)>& initialise, bool& existed) {
  existed = false;
  if (!name) return OpenUnnamed(kind, dataBytes, initialise);
  std::string shmName = SharedObjectName(name, kind);
  std::lock_guard guard(namesLock);
  if (auto found = names[shmName].lock()) {
    existed = true;
    return found;
  }
  CreationLock creation;
  auto segment = std::make_shared<SharedSegment>();
  // Owner-only access, whatever the security attributes grant: on this
  // platform no other local user may open, forge or read a session's objects.
  segment->fd = shm_open(shmName.c_str(), O_RDWR | O_CLOEXEC | (create ? O_CREAT : 0), 0600);
  if (segment->fd < 0) {
    SetLastError(ErrorOf(errno));
    return nullptr;
  }
  existed = flock(segment->fd, LOCK_EX | LOCK_NB) != 0;
  if (!existed && !create) {  // left behind by a holder that died
    shm_unlink(shmName.c_str());
    SetLastError(ERROR_FILE_NOT_FOUND);
    return nullptr;
  }
  flock(segment->fd, LOCK_SH);
  if (!MapHeader(*segment, !existed, dataBytes, kind, initialise)) return nullptr;
  segment->name = shmName;  // from here on the segment counts as held
  names[shmName] = segment;
  return segment;
}

bool CheckObjectName(const char16_t* name) {
  if (WideLength(name) > MAX_PATH) {
    SetLastError(ERROR_FILENAME_EXCED_RANGE);
    return false;
  }
  return true;
}

bool CheckSecurityAttributes(const SECURITY_ATTRIBUTES* attributes) {
  if (attributes && attributes->lpSecurityDescriptor && !IsSecurityDescriptor(attributes->lpSecurityDescriptor)) {
    SetLastError(ERROR_INVALID_SECURITY_DESCR);
    return false;
  }
  return true;
}

timespec DeadlineAfter(DWORD milliseconds) {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  long long nanoseconds = now.tv_nsec + static_cast<long long>(milliseconds % 1000) * 1000000;
  now.tv_sec += milliseconds / 1000 + nanoseconds / 1000000000;
  now.tv_nsec = nanoseconds % 1000000000;
  return now;
}

DWORD LockRobust(pthread_mutex_t& mutex, DWORD milliseconds) {
  int result;
  if (milliseconds == INFINITE) {
    result = pthread_mutex_lock(&mutex);
  } else if (milliseconds == 0) {
    result = pthread_mutex_trylock(&mutex);
  } else {
    timespec deadline = DeadlineAfter(milliseconds);
#if defined(__SANITIZE_THREAD__)
    // ThreadSanitizer does not see this call by itself: tell it, so that the
    // unlock that follows is paired with a lock.
    __tsan_mutex_pre_lock(&mutex, __tsan_mutex_try_lock);
    result = pthread_mutex_clocklock(&mutex, CLOCK_MONOTONIC, &deadline);
    bool locked = result == 0 || result == EOWNERDEAD;
    __tsan_mutex_post_lock(&mutex, __tsan_mutex_try_lock | (locked ? 0 : __tsan_mutex_try_lock_failed), 0);
#else
    result = pthread_mutex_clocklock(&mutex, CLOCK_MONOTONIC, &deadline);
#endif
  }
  switch (result) {
    case 0: return WAIT_OBJECT_0;
    case EOWNERDEAD: pthread_mutex_consistent(&mutex); return WAIT_ABANDONED;
    case EBUSY: case ETIMEDOUT: return WAIT_TIMEOUT;
    default: SetLastError(ERROR_GEN_FAILURE); return WAIT_FAILED;
  }
}

}  // namespace platform
