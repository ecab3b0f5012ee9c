// The module's entry point and what every export uses: its settings image
// and the announcement of stored settings.
#include <commctrl.h>
#include <winuser.h>

#include "sheets/isolation.h"
#include "ui_driver.h"

HINSTANCE driverInstance = nullptr;

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
  if (reason == DLL_PROCESS_ATTACH) {
    driverInstance = instance;
    INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_STANDARD_CLASSES};
    kv::ui::IsolationAwareInitCommonControlsEx(&controls);
  } else if (reason == DLL_PROCESS_DETACH) {
    kv::ui::IsolationAwareCleanup();
  }
  return TRUE;
}

ImagePtr AllocateImage() {
  ImagePtr image(static_cast<kv::SettingsImage*>(GlobalAlloc(GPTR, sizeof(kv::SettingsImage))));
  if (!image) SetLastError(ERROR_NOT_ENOUGH_MEMORY);
  return image;
}

void AnnounceDevmodeChange(LPCWSTR printerName) {
  // A window that does not answer holds nobody up for long.
  constexpr UINT kWaitPerWindowMs = 300;
  DWORD_PTR answer = 0;
  SendMessageTimeoutW(HWND_BROADCAST, WM_DEVMODECHANGE, 0, reinterpret_cast<LPARAM>(printerName), SMTO_ABORTIFHUNG,
                      kWaitPerWindowMs, &answer);
}

LONG ResolveForCaller(const kv::ResolveRequest& request) {
  LONG result = kv::ResolveSettings(request);
  if (result == 1 && (request.mode & kv::kResolveStore)) AnnounceDevmodeChange(request.printerName);
  return result;
}
