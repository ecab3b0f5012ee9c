// Isolation-aware calls, as a module that defines ISOLATION_AWARE_ENABLED
// before including <windows.h> and <commctrl.h> gets them: each call runs
// inside the activation context made once from the calling module's own
// manifest (resource ISOLATIONAWARE_MANIFEST_RESOURCE_ID), so the module's
// dialogs, pages and the libraries it loads get the common controls its
// manifest names. A module without a manifest calls without a context.
// Included by <commctrl.h>; the plain names are mapped to these only with
// ISOLATION_AWARE_ENABLED.
#pragma once
#include "commctrl.h"
#include "windows.h"
#include "winresrc.h"

namespace isolation_aware {

// The calling module's context; the static is the module's own, since
// modules keep their inline functions to themselves.
inline HANDLE ModuleContext() {
  static const HANDLE context = [] {
    HMODULE module = nullptr;
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            reinterpret_cast<LPCWSTR>(reinterpret_cast<void*>(&ModuleContext)), &module))
      return INVALID_HANDLE_VALUE;
    ACTCTXW request{};
    request.cbSize = sizeof request;
    request.dwFlags = ACTCTX_FLAG_RESOURCE_NAME_VALID | ACTCTX_FLAG_HMODULE_VALID;
    request.lpResourceName = MAKEINTRESOURCEW(ISOLATIONAWARE_MANIFEST_RESOURCE_ID);
    request.hModule = module;
    return CreateActCtxW(&request);
  }();
  return context;
}

// The module's context active for one call; the caller's last error is
// what the call left.
class Activation {
 public:
  Activation() {
    HANDLE context = ModuleContext();
    active_ = context != INVALID_HANDLE_VALUE && ActivateActCtx(context, &cookie_);
  }
  ~Activation() {
    if (!active_) return;
    DWORD error = GetLastError();
    DeactivateActCtx(0, cookie_);
    SetLastError(error);
  }
  Activation(const Activation&) = delete;
  Activation& operator=(const Activation&) = delete;

 private:
  ULONG_PTR cookie_ = 0;
  bool active_ = false;
};

}  // namespace isolation_aware

inline HMODULE IsolationAwareLoadLibraryW(LPCWSTR lpLibFileName) {
  isolation_aware::Activation activation;
  return LoadLibraryW(lpLibFileName);
}
inline INT_PTR IsolationAwareDialogBoxParamW(HINSTANCE hInstance, LPCWSTR lpTemplateName, HWND hWndParent,
                                             DLGPROC lpDialogFunc, LPARAM dwInitParam) {
  isolation_aware::Activation activation;
  return DialogBoxParamW(hInstance, lpTemplateName, hWndParent, lpDialogFunc, dwInitParam);
}
inline HWND IsolationAwareCreateDialogParamW(HINSTANCE hInstance, LPCWSTR lpTemplateName, HWND hWndParent,
                                             DLGPROC lpDialogFunc, LPARAM dwInitParam) {
  isolation_aware::Activation activation;
  return CreateDialogParamW(hInstance, lpTemplateName, hWndParent, lpDialogFunc, dwInitParam);
}
inline HPROPSHEETPAGE IsolationAwareCreatePropertySheetPageW(LPCPROPSHEETPAGEW page) {
  isolation_aware::Activation activation;
  return CreatePropertySheetPageW(page);
}
inline INT_PTR IsolationAwarePropertySheetW(LPCPROPSHEETHEADERW header) {
  isolation_aware::Activation activation;
  return PropertySheetW(header);
}
inline BOOL IsolationAwareInitCommonControlsEx(const INITCOMMONCONTROLSEX* picce) {
  isolation_aware::Activation activation;
  return InitCommonControlsEx(picce);
}

#if defined(ISOLATION_AWARE_ENABLED) && ISOLATION_AWARE_ENABLED
#define LoadLibraryW IsolationAwareLoadLibraryW
#define DialogBoxParamW IsolationAwareDialogBoxParamW
#define CreateDialogParamW IsolationAwareCreateDialogParamW
#define CreatePropertySheetPageW IsolationAwareCreatePropertySheetPageW
#define PropertySheetW IsolationAwarePropertySheetW
#define InitCommonControlsEx IsolationAwareInitCommonControlsEx
#endif
