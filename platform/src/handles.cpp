// The table of live kernel objects and CloseHandle.
#include "handles.h"

#include <mutex>
#include <unordered_set>

namespace platform {
namespace {

std::mutex objectsLock;
// Handles left open live until the process ends, as on Windows: the table
// is never destroyed, so they stay reachable to the end.
std::unordered_set<KernelObject*>& liveObjects = *new std::unordered_set<KernelObject*>;

}  // namespace

HANDLE RegisterObject(KernelObject* object) {
  std::lock_guard guard(objectsLock);
  liveObjects.insert(object);
  return object;
}

KernelObject* ObjectOf(HANDLE handle, ObjectKind kind) {
  auto* object = static_cast<KernelObject*>(handle);
  std::lock_guard guard(objectsLock);
  if (!liveObjects.count(object) || object->kind != kind) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return object;
}

KernelObject* AnyObjectOf(HANDLE handle) {
  auto* object = static_cast<KernelObject*>(handle);
  std::lock_guard guard(objectsLock);
  if (!liveObjects.count(object)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return object;
}

}  // namespace platform

extern "C" BOOL WINAPI CloseHandle(HANDLE hObject) {
  auto* object = static_cast<platform::KernelObject*>(hObject);
  {
    std::lock_guard guard(platform::objectsLock);
    if (!platform::liveObjects.erase(object)) {
      SetLastError(ERROR_INVALID_HANDLE);
      return FALSE;
    }
  }
  object->destroy(object);
  return TRUE;
}
