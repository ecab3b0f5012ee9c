// QDLBSUP7 and QDLBRMV7: start-up, the single-instance rule, the invisible
// owner window and its procedure.
#include <commctrl.h>

#include "launcher.h"
#include "resource.h"

#ifndef LAUNCHER_MODE
#error "LAUNCHER_MODE names the installer mode: 1 set up, 0 remove"
#endif

// The name is registered as the window class, and the window is created with it.
const WCHAR kLauncherClass[] = u"PlumeSetupClass";

namespace {

// Set by WinMain before the window exists, because the window procedure reads these and gets no
// other way to receive them.
HINSTANCE programInstance;
LPSTR programCommandLine;
// Serves both as the mutex name and as the property name that marks this copy's window.
WCHAR instanceName[MAX_PATH];

LRESULT CALLBACK LauncherWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CREATE: {
      // The common controls are set up before the installer runs, so its dialogs can use them.
      InitCommonControls();
      INITCOMMONCONTROLSEX controls{sizeof(INITCOMMONCONTROLSEX), ICC_STANDARD_CLASSES};
      InitCommonControlsEx(&controls);
      // Posted rather than run here, so the installer starts only once CreateWindowExW has
      // returned, the property is set and the message loop is running.
      PostMessageW(hwnd, WM_RUN_INSTALLER, 0, 0);
      return 0;
    }
    case WM_DESTROY: PostQuitMessage(0); return 0;
    // LAUNCHER_MODE is fixed at build time: 1 to set up, 0 to remove.
    case WM_RUN_INSTALLER: RunInstaller(hwnd, programInstance, programCommandLine, LAUNCHER_MODE); return 0;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

}  // namespace

void ShowLauncherMessage(HINSTANCE instance, UINT textId) {
  WCHAR text[512];
  WCHAR caption[128];
  // A missing string shows as empty text rather than failing.
  if (LoadStringW(instance, textId, text, 512) <= 0) text[0] = 0;
  if (LoadStringW(instance, IDS_APL_TITLE, caption, 128) <= 0) caption[0] = 0;
  MessageBoxW(nullptr, text, caption, MB_SETFOREGROUND | MB_ICONERROR);
}

int WINAPI WinMain(HINSTANCE hInstance, HINSTANCE, LPSTR lpCmdLine, int) {
  programInstance = hInstance;
  programCommandLine = lpCmdLine;
  WCHAR fileName[MAX_PATH];
  if (!GetModuleFileNameW(nullptr, fileName, MAX_PATH)) fileName[0] = 0;
  MakeInstanceName(instanceName, fileName, MAX_PATH);

  // The mutex stays owned until the process ends.
  HANDLE mutex = CreateMutexW(nullptr, TRUE, instanceName);
  // The mutex already existing means another copy is running. This copy only brings that one
  // forward and exits.
  if (mutex && GetLastError() == ERROR_ALREADY_EXISTS) {
    BringFirstInstanceForward([](HWND hwnd) { return GetPropW(hwnd, instanceName) != nullptr; });
    return -1;
  }

  WNDCLASSW windowClass{CS_HREDRAW | CS_VREDRAW,
                        LauncherWindowProc,
                        0,
                        0,
                        hInstance,
                        LoadIconW(hInstance, MAKEINTRESOURCEW(IDI_SETUP)),
                        LoadCursorW(nullptr, IDC_ARROW),
                        static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)),
                        nullptr,
                        kLauncherClass};
  if (!RegisterClassW(&windowClass)) {
    ShowLauncherMessage(hInstance, IDS_ERROR_PREPARE);
    return -1;
  }
  WCHAR title[128];
  if (LoadStringW(hInstance, IDS_APL_TITLE, title, 128) <= 0) title[0] = 0;
  // A zero-sized visible popup at the screen's centre. It exists as the owner window for the
  // installer's dialogs.
  HWND window = CreateWindowExW(0, kLauncherClass, title, WS_POPUP | WS_VISIBLE, GetSystemMetrics(SM_CXSCREEN) / 2,
                                GetSystemMetrics(SM_CYSCREEN) / 2, 0, 0, nullptr, nullptr, hInstance, lpCmdLine);
  if (!window) {
    ShowLauncherMessage(hInstance, IDS_ERROR_PREPARE);
    return -1;
  }
  SetPropW(window, instanceName, reinterpret_cast<HANDLE>(static_cast<INT_PTR>(-1)));

  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0)) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  return 0;
}
