// Module loaded by the loader tests.
#include <cstdlib>

#include "windows.h"

#define EXPORT extern "C" __attribute__((visibility("default")))

static int attachCount = 0;
static void (*detachHook)() = nullptr;

EXPORT BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) {
    ++attachCount;
    // The loader tests ask the module to refuse its initialisation.
    const char* refuse = std::getenv("KV_PROBE_REFUSE_ATTACH");
    return !(refuse && *refuse == '1');
  }
  if (reason == DLL_PROCESS_DETACH && detachHook) detachHook();
  return TRUE;
}

// Lets a test run its own code, with its own locks, in the module's detach.
EXPORT void WINAPI ProbeSetDetachHook(void (*hook)()) { detachHook = hook; }

EXPORT int WINAPI ProbeAttachCount() { return attachCount; }

EXPORT int WINAPI __ordinal_7() { return 7; }
