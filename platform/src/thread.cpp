// CreateThread, GetExitCodeThread: a thread's handle is waited for by
// WaitForSingleObject and signalled when its procedure returns.
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "kernel_objects.h"
#include "windows.h"

namespace {

// Shared by the thread itself and every handle to it.
struct ThreadState {
  // Guards done, exitCode and id. The ended variable is notified both when the new thread has
  // stored its id and when its procedure returns.
  std::mutex lock;
  std::condition_variable ended;
  bool done = false;
  // Stays STILL_ACTIVE until the procedure returns, so GetExitCodeThread reports that value
  // meanwhile.
  DWORD exitCode = STILL_ACTIVE;
  DWORD id = 0;
};

struct ThreadObject {
  // Must stay the first member, because kernel-object pointers are cast straight to ThreadObject.
  platform::KernelObject header;
  // The running thread holds its own reference, so the state outlives this object if the last
  // handle goes before the thread ends.
  std::shared_ptr<ThreadState> state;
};

void DestroyThread(platform::KernelObject* object) { delete reinterpret_cast<ThreadObject*>(object); }

}  // namespace

namespace platform {

DWORD WaitThread(KernelObject* object, DWORD milliseconds) {
  auto& state = *reinterpret_cast<ThreadObject*>(object)->state;
  std::unique_lock guard(state.lock);
  if (milliseconds == INFINITE) {
    state.ended.wait(guard, [&] { return state.done; });
    return WAIT_OBJECT_0;
  }
  // The predicate makes wait_for report whether the thread had ended by the deadline. With 0 ms it
  // only tests done.
  return state.ended.wait_for(guard, std::chrono::milliseconds(milliseconds), [&] { return state.done; })
             ? WAIT_OBJECT_0
             : WAIT_TIMEOUT;
}

}  // namespace platform

extern "C" {

// Security attributes and stack size are accepted and not used; a suspended
// start is not offered.
HANDLE WINAPI CreateThread(LPSECURITY_ATTRIBUTES, SIZE_T, LPTHREAD_START_ROUTINE lpStartAddress, LPVOID lpParameter,
                           DWORD dwCreationFlags, LPDWORD lpThreadId) {
  if (!lpStartAddress || (dwCreationFlags & CREATE_SUSPENDED)) {
    SetLastError(lpStartAddress ? ERROR_NOT_SUPPORTED : ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto state = std::make_shared<ThreadState>();
  auto* object = new ThreadObject{{platform::ObjectKind::Thread, DestroyThread}, state};
  HANDLE handle = platform::RegisterObject(&object->header);
  try {
    std::thread([state, lpStartAddress, lpParameter] {
      {
        std::lock_guard guard(state->lock);
        state->id = GetCurrentThreadId();
      }
      // Wakes a CreateThread that is waiting below to report the id.
      state->ended.notify_all();
      DWORD code = lpStartAddress(lpParameter);
      std::lock_guard guard(state->lock);
      state->exitCode = code;
      state->done = true;
      state->ended.notify_all();
    }).detach();
  } catch (const std::system_error&) {
    // The thread never started, so the handle registered for it is closed again before failing.
    CloseHandle(handle);
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  if (lpThreadId) {
    std::unique_lock guard(state->lock);
    // The id is stored by the new thread itself, so the caller waits for it, and only when asked
    // to report it.
    state->ended.wait(guard, [&] { return state->id != 0; });
    *lpThreadId = state->id;
  }
  return handle;
}

BOOL WINAPI GetExitCodeThread(HANDLE hThread, LPDWORD lpExitCode) {
  auto* object = reinterpret_cast<ThreadObject*>(platform::ObjectOf(hThread, platform::ObjectKind::Thread));
  if (!object) return FALSE;
  if (!lpExitCode) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::lock_guard guard(object->state->lock);
  *lpExitCode = object->state->exitCode;
  return TRUE;
}

}  // extern "C"
