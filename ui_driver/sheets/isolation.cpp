// The module's activation context, made from its manifest resource on first
// use and active only for the length of each call.
#include "sheets/isolation.h"

#include "ui_driver.h"

namespace kv::ui {
namespace {

HANDLE activationContext = INVALID_HANDLE_VALUE;
bool contextTried = false;

// Runs the call with the module's context active; without a context the
// call still runs, as on a system without side-by-side assemblies.
template <typename Call>
auto InModuleContext(Call call) {
  if (!contextTried) {
    contextTried = true;
    ACTCTXW request = {};
    request.cbSize = sizeof request;
    request.dwFlags = ACTCTX_FLAG_HMODULE_VALID | ACTCTX_FLAG_RESOURCE_NAME_VALID;
    request.hModule = driverInstance;
    request.lpResourceName = MAKEINTRESOURCEW(ISOLATIONAWARE_MANIFEST_RESOURCE_ID);
    activationContext = CreateActCtxW(&request);
  }
  ULONG_PTR cookie = 0;
  const bool active = activationContext != INVALID_HANDLE_VALUE && ActivateActCtx(activationContext, &cookie);
  auto result = call();
  if (active) {
    const DWORD error = GetLastError();
    DeactivateActCtx(0, cookie);
    SetLastError(error);
  }
  return result;
}

}  // namespace

HMODULE IsolationAwareLoadLibraryW(LPCWSTR name) {
  return InModuleContext([&] { return LoadLibraryW(name); });
}

INT_PTR IsolationAwareDialogBoxParamW(HINSTANCE instance, LPCWSTR templateName, HWND owner, DLGPROC procedure,
                                      LPARAM parameter) {
  return InModuleContext([&] { return DialogBoxParamW(instance, templateName, owner, procedure, parameter); });
}

HPROPSHEETPAGE IsolationAwareCreatePropertySheetPageW(LPCPROPSHEETPAGEW page) {
  return InModuleContext([&] { return CreatePropertySheetPageW(page); });
}

BOOL IsolationAwareInitCommonControlsEx(const INITCOMMONCONTROLSEX* controls) {
  return InModuleContext([&] { return InitCommonControlsEx(controls); });
}

void IsolationAwareCleanup() {
  if (activationContext != INVALID_HANDLE_VALUE) ReleaseActCtx(activationContext);
  activationContext = INVALID_HANDLE_VALUE;
  contextTried = false;
}

}  // namespace kv::ui
