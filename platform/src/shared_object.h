// Named kernel objects shared between processes (mutexes, events, file
// mappings). Each object is one POSIX shared-memory segment: a header page
// with the object's process-shared state, then, for a file mapping, its data.
// Every process with a handle or view holds a shared flock on the segment,
// so "already exists" means a live holder, a holder that died leaves nothing
// behind, and the last process to let go unlinks the segment.
#pragma once
#include <pthread.h>

#include <atomic>
#include <functional>
#include <cstdint>
#include <memory>
#include <string>

#include "handles.h"

namespace platform {

enum class SharedKind : uint32_t { Mutex = 1, Event = 2, Mapping = 3 };

struct SharedHeader {
  uint32_t magic;
  SharedKind kind;
  pthread_mutex_t lock;    // a mutex object: the mutex itself (recursive, robust); an event: guards its state
  pthread_cond_t changed;  // an event: broadcast when it becomes signalled
  uint32_t signalled;
  uint32_t manualReset;
  uint32_t ownerThread;     // a mutex object: the owning thread, 0 when free (read by others: atomic)
  uint32_t ownerRecursion;  // a mutex object: the owner's acquisitions not yet released
};
constexpr size_t kSharedHeaderBytes = 4096;  // a mapping's data starts on the next page
static_assert(sizeof(SharedHeader) <= kSharedHeaderBytes);

struct SharedSegment {
  std::string name;  // the shared-memory name; empty for an unnamed object
  int fd = -1;       // holds this process's presence lock
  SharedHeader* header = nullptr;
  uint64_t dataBytes = 0;
  std::atomic<int> ownedHere{0};  // a mutex object: acquisitions by this process not yet released
  ~SharedSegment();               // unmaps, lets go of the presence lock, unlinks after the last holder
};

// Creates (create true) or opens the object of that kind and name (null:
// a new unnamed object). A new or stale segment gets dataBytes of zeros
// after its header and is set up by initialise. existed tells whether a live
// holder had it. Null with the last error set on failure.
std::shared_ptr<SharedSegment> OpenSegment(SharedKind kind, const char16_t* name, bool create, uint64_t dataBytes,
                                           const std::function<void(SharedHeader&)>& initialise, bool& existed);

// The POSIX shared-memory name of a named object: the object name without
// its "Global\" or "Local\" prefix, escaped to letters, digits and %XX,
// bounded in length, under the session's own prefix.
std::string SharedObjectName(const std::u16string& name, SharedKind kind);

// Names longer than MAX_PATH are refused (ERROR_FILENAME_EXCED_RANGE).
bool CheckObjectName(const char16_t* name);

// Checks the security attributes given to a Create call (ERROR_INVALID_SECURITY_DESCR).
bool CheckSecurityAttributes(const SECURITY_ATTRIBUTES* attributes);
bool IsSecurityDescriptor(const void* descriptor);

// Locks a robust process-shared mutex within the time-out: WAIT_OBJECT_0,
// WAIT_ABANDONED (its owner died holding it; now made consistent and owned
// by the caller), WAIT_TIMEOUT or WAIT_FAILED.
DWORD LockRobust(pthread_mutex_t& mutex, DWORD milliseconds);
// The CLOCK_MONOTONIC time that many milliseconds from now.
timespec DeadlineAfter(DWORD milliseconds);

}  // namespace platform
