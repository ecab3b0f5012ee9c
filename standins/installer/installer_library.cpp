// Stand-in of an installer library (PLSETUP, QDLBSUP7, QDLBSETUP): records
// how SetupWizardProc was called, with what it can see of its owner window.
// With KV_STANDIN_HOLD naming a file, it shows its own dialog window, owned
// by the launcher's window, until that file is gone, as a real installer
// keeps its wizard open.
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>

#include "platform/text.h"
#include "record.h"
#include "windows.h"

#ifndef STANDIN_NAME
#error "STANDIN_NAME names the library the stand-in plays"
#endif

namespace {

bool Exists(const char* path) {
  struct stat info{};
  return stat(path, &info) == 0;
}

// The wizard is modal over the launcher's window, as an installer's is.
void HoldWhileFileExists(HWND owner, const char* path) {
  EnableWindow(owner, FALSE);
  HWND wizard = CreateWindowExW(0, u"#32770", u"Installer Wizard", WS_POPUP | WS_CAPTION | WS_VISIBLE, 200, 200, 300,
                                200, owner, nullptr, nullptr, nullptr);
  standins::Record("{\"library\":" + platform::JsonQuote(STANDIN_NAME) + ",\"event\":\"holding\"}");
  while (Exists(path)) {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    Sleep(5);
  }
  EnableWindow(owner, TRUE);
  DestroyWindow(wizard);
}

}  // namespace

extern "C" __attribute__((visibility("default"))) DWORD WINAPI SetupWizardProc(HWND owner, INT mode, LPSTR commandLine) {
  WCHAR ownerClass[64] = {}, ownerTitle[64] = {};
  GetClassNameW(owner, ownerClass, 64);
  GetWindowTextW(owner, ownerTitle, 64);
  char handle[24];
  std::snprintf(handle, sizeof handle, "%llx", static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(owner)));
  WCHAR wide[512] = {};
  MultiByteToWideChar(CP_ACP, 0, commandLine ? commandLine : "", -1, wide, 512);
  standins::Record("{\"library\":" + platform::JsonQuote(STANDIN_NAME) + ",\"owner\":\"" + handle +
                   "\",\"ownerClass\":" + platform::JsonQuote(platform::Utf16ToUtf8(ownerClass)) +
                   ",\"ownerTitle\":" + platform::JsonQuote(platform::Utf16ToUtf8(ownerTitle)) +
                   ",\"ownerVisible\":" + (IsWindowVisible(owner) ? "true" : "false") +
                   ",\"mode\":" + std::to_string(mode) +
                   ",\"commandLine\":" + platform::JsonQuote(platform::Utf16ToUtf8(wide)) + "}");
  if (const char* hold = std::getenv("KV_STANDIN_HOLD"); hold && *hold) HoldWhileFileExists(owner, hold);
  return 0;
}
