// Kernel objects behind HANDLEs (files, tokens, ...): each kind embeds a
// KernelObject first. Handles are checked against the live objects before
// use, so a closed or made-up handle gives ERROR_INVALID_HANDLE instead of a
// crash.
#pragma once
#include "windows.h"

namespace platform {

enum class ObjectKind : DWORD { File = 1, Token = 2, Mutex = 3, Process = 4, Event = 5, FileMapping = 6, Thread = 7 };

struct KernelObject {
  ObjectKind kind;
  void (*destroy)(KernelObject* object);  // releases the object on CloseHandle
};

HANDLE RegisterObject(KernelObject* object);
// The object of a live handle of that kind; null with ERROR_INVALID_HANDLE.
KernelObject* ObjectOf(HANDLE handle, ObjectKind kind);

}  // namespace platform

namespace platform {

// The object of a live handle of any kind; null with ERROR_INVALID_HANDLE.
KernelObject* AnyObjectOf(HANDLE handle);

}  // namespace platform
