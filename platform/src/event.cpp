// Events with manual and automatic reset. The state lives in the header of a
// shared segment (shared_object.h), guarded by a robust process-shared mutex;
// waiters sleep on a process-shared condition variable on CLOCK_MONOTONIC.
// Setting always broadcasts: an automatic-reset event is taken by the first
// waiter that re-checks it, and a waiter that died cannot swallow a wake-up.
#include <cerrno>

#include "kernel_objects.h"
#include "shared_object.h"
#include "windows.h"

namespace {

struct EventObject {
  platform::KernelObject header;
  std::shared_ptr<platform::SharedSegment> segment;
};

void DestroyEvent(platform::KernelObject* object) { delete reinterpret_cast<EventObject*>(object); }

void InitialiseEvent(platform::SharedHeader& header) {
  pthread_mutexattr_t mutexAttributes;
  pthread_mutexattr_init(&mutexAttributes);
  pthread_mutexattr_setpshared(&mutexAttributes, PTHREAD_PROCESS_SHARED);
  pthread_mutexattr_setrobust(&mutexAttributes, PTHREAD_MUTEX_ROBUST);
  pthread_mutex_init(&header.lock, &mutexAttributes);
  pthread_mutexattr_destroy(&mutexAttributes);
  pthread_condattr_t conditionAttributes;
  pthread_condattr_init(&conditionAttributes);
  pthread_condattr_setpshared(&conditionAttributes, PTHREAD_PROCESS_SHARED);
  pthread_condattr_setclock(&conditionAttributes, CLOCK_MONOTONIC);
  pthread_cond_init(&header.changed, &conditionAttributes);
  pthread_condattr_destroy(&conditionAttributes);
}

// The event's state is two flags, consistent at every step, so a lock left
// by a process that died inside it is simply taken over.
bool LockState(platform::SharedHeader& header) {
  DWORD result = platform::LockRobust(header.lock, INFINITE);
  return result == WAIT_OBJECT_0 || result == WAIT_ABANDONED;
}

HANDLE NewHandle(std::shared_ptr<platform::SharedSegment> segment) {
  auto* object = new EventObject{{platform::ObjectKind::Event, DestroyEvent}, std::move(segment)};
  return platform::RegisterObject(&object->header);
}

// Sets or resets the event; setting wakes every waiter to look again.
BOOL ChangeEvent(HANDLE handle, bool signalled) {
  auto* object = reinterpret_cast<EventObject*>(platform::ObjectOf(handle, platform::ObjectKind::Event));
  if (!object) return FALSE;
  platform::SharedHeader& header = *object->segment->header;
  if (!LockState(header)) {
    SetLastError(ERROR_GEN_FAILURE);
    return FALSE;
  }
  header.signalled = signalled;
  if (signalled) pthread_cond_broadcast(&header.changed);
  pthread_mutex_unlock(&header.lock);
  return TRUE;
}

}  // namespace

namespace platform {

DWORD WaitEvent(KernelObject* object, DWORD milliseconds) {
  SharedHeader& header = *reinterpret_cast<EventObject*>(object)->segment->header;
  if (!LockState(header)) {
    SetLastError(ERROR_GEN_FAILURE);
    return WAIT_FAILED;
  }
  timespec deadline = DeadlineAfter(milliseconds == INFINITE ? 0 : milliseconds);
  DWORD result = WAIT_OBJECT_0;
  while (!header.signalled) {
    int waited = milliseconds == INFINITE ? pthread_cond_wait(&header.changed, &header.lock)
                                          : pthread_cond_timedwait(&header.changed, &header.lock, &deadline);
    if (waited == EOWNERDEAD) pthread_mutex_consistent(&header.lock);
    if (waited == ETIMEDOUT && !header.signalled) {
      result = WAIT_TIMEOUT;
      break;
    }
  }
  if (result == WAIT_OBJECT_0 && !header.manualReset) header.signalled = 0;
  pthread_mutex_unlock(&header.lock);
  return result;
}

}  // namespace platform

extern "C" {

HANDLE WINAPI CreateEventW(LPSECURITY_ATTRIBUTES lpEventAttributes, BOOL bManualReset, BOOL bInitialState,
                           LPCWSTR lpName) {
  if (!platform::CheckSecurityAttributes(lpEventAttributes)) return nullptr;
  if (lpName && !*lpName) lpName = nullptr;
  if (lpName && !platform::CheckObjectName(lpName)) return nullptr;
  auto initialise = [&](platform::SharedHeader& header) {
    InitialiseEvent(header);
    header.manualReset = bManualReset != FALSE;
    header.signalled = bInitialState != FALSE;
  };
  bool existed = false;
  auto segment = platform::OpenSegment(platform::SharedKind::Event, lpName, true, 0, initialise, existed);
  if (!segment) return nullptr;
  HANDLE handle = NewHandle(std::move(segment));
  SetLastError(existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
  return handle;
}

HANDLE WINAPI OpenEventW(DWORD, BOOL, LPCWSTR lpName) {
  if (!lpName || !*lpName) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if (!platform::CheckObjectName(lpName)) return nullptr;
  bool existed = false;
  auto segment = platform::OpenSegment(platform::SharedKind::Event, lpName, false, 0, nullptr, existed);
  return segment ? NewHandle(std::move(segment)) : nullptr;
}

BOOL WINAPI SetEvent(HANDLE hEvent) { return ChangeEvent(hEvent, true); }

BOOL WINAPI ResetEvent(HANDLE hEvent) { return ChangeEvent(hEvent, false); }

}  // extern "C"
