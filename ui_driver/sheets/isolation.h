// The isolation-aware forms of the calls that load libraries, run dialogs,
// create pages and initialise the common controls: each runs inside the
// activation context of this module's manifest (resource 2), so what they
// create gets version 6 of the common controls.
#pragma once
#include <commctrl.h>
#include <prsht.h>
#include <windows.h>

namespace kv::ui {

HMODULE IsolationAwareLoadLibraryW(LPCWSTR name);
INT_PTR IsolationAwareDialogBoxParamW(HINSTANCE instance, LPCWSTR templateName, HWND owner, DLGPROC procedure,
                                      LPARAM parameter);
HPROPSHEETPAGE IsolationAwareCreatePropertySheetPageW(LPCPROPSHEETPAGEW page);
BOOL IsolationAwareInitCommonControlsEx(const INITCOMMONCONTROLSEX* controls);
// Releases the activation context when the module goes.
void IsolationAwareCleanup();

}  // namespace kv::ui
