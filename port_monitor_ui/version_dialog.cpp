// The version dialog: the library's version word after "Version", and the
// internal build text for whoever holds Shift and Ctrl while it opens.
#include "port_ui.h"
#include "resource.h"

namespace {

constexpr WORD kVersionWord = 0x0311;
constexpr WCHAR kBuildText[] = u"Ver7.01";

INT_PTR CALLBACK VersionDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG: {
      WCHAR label[64];
      WCHAR text[96];
      if (!GetDlgItemTextW(dialog, IDC_VERSION_TEXT, label, 64)) label[0] = 0;
      wsprintfW(text, u"%s %x.%02x", label, HIBYTE(kVersionWord), LOBYTE(kVersionWord));
      SetDlgItemTextW(dialog, IDC_VERSION_TEXT, text);
      if (GetKeyState(VK_SHIFT) < 0 && GetKeyState(VK_CONTROL) < 0) SetDlgItemTextW(dialog, IDC_BUILD_TEXT, kBuildText);
      return TRUE;
    }
    case WM_COMMAND:
      if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) {
        EndDialog(dialog, LOWORD(wParam));
        return TRUE;
      }
      break;
  }
  return FALSE;
}

}  // namespace

INT_PTR ShowVersionDialog(HWND owner) {
  return DialogBoxParamW(portUiInstance, MAKEINTRESOURCEW(IDD_VERSION), owner, VersionDialogProc, 0);
}
