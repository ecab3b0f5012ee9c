// Mutexes. A mutex is a robust, recursive, process-shared pthread mutex in
// the header of a shared segment (shared_object.h): named ones are shared by
// every process of the session, and a thread that ends while owning one,
// or whose process dies, leaves it abandoned: the next waiter gets it with
// WAIT_ABANDONED instead of waiting for ever.
#include <atomic>
#include <cerrno>

#include "kernel_objects.h"
#include "shared_object.h"
#include "windows.h"

namespace {

struct MutexObject {
  platform::KernelObject header;
  std::shared_ptr<platform::SharedSegment> segment;
};

void DestroyMutex(platform::KernelObject* object) { delete reinterpret_cast<MutexObject*>(object); }

void InitialiseMutex(platform::SharedHeader& header) {
  pthread_mutexattr_t attributes;
  pthread_mutexattr_init(&attributes);
  pthread_mutexattr_setpshared(&attributes, PTHREAD_PROCESS_SHARED);
  pthread_mutexattr_setrobust(&attributes, PTHREAD_MUTEX_ROBUST);
  pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
  pthread_mutex_init(&header.lock, &attributes);
  pthread_mutexattr_destroy(&attributes);
}

std::atomic_ref<uint32_t> Owner(platform::SharedHeader& header) { return std::atomic_ref<uint32_t>(header.ownerThread); }

// The owner is kept beside the pthread mutex so that a release by another
// thread is refused before it reaches the mutex.
DWORD Acquire(platform::SharedSegment& segment, DWORD milliseconds) {
  platform::SharedHeader& header = *segment.header;
  DWORD result = platform::LockRobust(header.lock, milliseconds);
  if (result != WAIT_OBJECT_0 && result != WAIT_ABANDONED) return result;
  if (result == WAIT_ABANDONED) header.ownerRecursion = 0;
  Owner(header).store(GetCurrentThreadId(), std::memory_order_relaxed);
  ++header.ownerRecursion;
  ++segment.ownedHere;
  return result;
}

HANDLE Create(LPSECURITY_ATTRIBUTES attributes, BOOL initialOwner, const char16_t* name) {
  if (!platform::CheckSecurityAttributes(attributes)) return nullptr;
  bool existed = false;
  auto segment = platform::OpenSegment(platform::SharedKind::Mutex, name, true, 0, InitialiseMutex, existed);
  if (!segment) return nullptr;
  if (initialOwner && !existed) Acquire(*segment, INFINITE);
  auto* object = new MutexObject{{platform::ObjectKind::Mutex, DestroyMutex}, std::move(segment)};
  HANDLE handle = platform::RegisterObject(&object->header);
  SetLastError(existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
  return handle;
}

}  // namespace

namespace platform {

DWORD WaitMutex(KernelObject* object, DWORD milliseconds) {
  return Acquire(*reinterpret_cast<MutexObject*>(object)->segment, milliseconds);
}

}  // namespace platform

extern "C" {

HANDLE WINAPI CreateMutexW(LPSECURITY_ATTRIBUTES lpMutexAttributes, BOOL bInitialOwner, LPCWSTR lpName) {
  if (!lpName || !*lpName) return Create(lpMutexAttributes, bInitialOwner, nullptr);
  if (!platform::CheckObjectName(lpName)) return nullptr;
  return Create(lpMutexAttributes, bInitialOwner, lpName);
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
  if (!platform::CheckObjectName(lpName)) return nullptr;
  bool existed = false;
  auto segment = platform::OpenSegment(platform::SharedKind::Mutex, lpName, false, 0, InitialiseMutex, existed);
  if (!segment) return nullptr;
  auto* object = new MutexObject{{platform::ObjectKind::Mutex, DestroyMutex}, std::move(segment)};
  return platform::RegisterObject(&object->header);
}

BOOL WINAPI ReleaseMutex(HANDLE hMutex) {
  auto* object = reinterpret_cast<MutexObject*>(platform::ObjectOf(hMutex, platform::ObjectKind::Mutex));
  if (!object) return FALSE;
  platform::SharedHeader& header = *object->segment->header;
  if (Owner(header).load(std::memory_order_relaxed) != GetCurrentThreadId()) {
    SetLastError(ERROR_NOT_OWNER);
    return FALSE;
  }
  if (--header.ownerRecursion == 0) Owner(header).store(0, std::memory_order_relaxed);
  pthread_mutex_unlock(&header.lock);
  --object->segment->ownedHere;
  return TRUE;
}

}  // extern "C"
