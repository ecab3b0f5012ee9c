// WaitForSingleObject and WaitForMultipleObjects over processes, threads,
// mutexes and events.
#include <algorithm>
#include <chrono>
#include <vector>

#include "kernel_objects.h"
#include "windows.h"

namespace {

DWORD WaitOn(platform::KernelObject* object, DWORD milliseconds) {
  switch (object->kind) {
    case platform::ObjectKind::Process: return platform::WaitProcess(object, milliseconds);
    case platform::ObjectKind::Mutex: return platform::WaitMutex(object, milliseconds);
    case platform::ObjectKind::Event: return platform::WaitEvent(object, milliseconds);
    case platform::ObjectKind::Thread: return platform::WaitThread(object, milliseconds);
    default: SetLastError(ERROR_INVALID_HANDLE); return WAIT_FAILED;
  }
}

// How long a wait for any of several objects sleeps on one of them before it
// looks at the others again.
constexpr DWORD kSliceMilliseconds = 5;

}  // namespace

extern "C" {

DWORD WINAPI WaitForSingleObject(HANDLE hHandle, DWORD dwMilliseconds) {
  auto* object = platform::AnyObjectOf(hHandle);
  return object ? WaitOn(object, dwMilliseconds) : WAIT_FAILED;
}

// Waiting for any one object takes the first that is signalled, in the
// order given: every round tries each without waiting, then sleeps a short
// slice on one of them in turn. Waiting for all of several is not offered.
DWORD WINAPI WaitForMultipleObjects(DWORD nCount, const HANDLE* lpHandles, BOOL bWaitAll, DWORD dwMilliseconds) {
  if (!lpHandles || nCount == 0 || nCount > MAXIMUM_WAIT_OBJECTS) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return WAIT_FAILED;
  }
  if (bWaitAll && nCount > 1) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return WAIT_FAILED;
  }
  std::vector<platform::KernelObject*> objects;
  for (DWORD i = 0; i < nCount; ++i) {
    auto* object = platform::AnyObjectOf(lpHandles[i]);
    if (!object) return WAIT_FAILED;
    objects.push_back(object);
  }
  if (nCount == 1) return WaitOn(objects[0], dwMilliseconds);
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(dwMilliseconds);
  auto answer = [](DWORD result, DWORD index) {
    return result == WAIT_ABANDONED ? WAIT_ABANDONED_0 + index : WAIT_OBJECT_0 + index;
  };
  for (DWORD round = 0;; ++round) {
    for (DWORD i = 0; i < nCount; ++i) {
      DWORD result = WaitOn(objects[i], 0);
      if (result == WAIT_FAILED) return result;
      if (result != WAIT_TIMEOUT) return answer(result, i);
    }
    DWORD slice = kSliceMilliseconds;
    if (dwMilliseconds != INFINITE) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return WAIT_TIMEOUT;
      slice = std::min<DWORD>(slice, static_cast<DWORD>(left.count()));
    }
    DWORD index = round % nCount;
    DWORD result = WaitOn(objects[index], slice);
    if (result == WAIT_FAILED) return result;
    if (result != WAIT_TIMEOUT) return answer(result, index);
  }
}

}  // extern "C"
