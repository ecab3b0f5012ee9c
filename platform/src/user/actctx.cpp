// Common-controls initialisation and activation contexts. The platform has
// one set of common controls (those of version 6); an activation context is
// made from a manifest (a module's RT_MANIFEST resource or a file), checked,
// and activated per thread as the calls expect.
#include <fstream>
#include <mutex>

#include "platform/text.h"
#include "window.h"

namespace platform::user {
namespace {

struct ActivationContext {
  // Starts at 1 for the handle CreateActCtxW returns. Each activation and each GetCurrentActCtx
  // adds one, and ReleaseActCtx drops one, deleting the context at zero.
  int references = 1;
  bool commonControls6 = false;
};

// Guards the reference counts, which threads with separate activation stacks can change at the
// same time.
std::mutex contextsLock;
// A per-thread stack of activations. A null entry records activation of the null context.
thread_local std::vector<ActivationContext*> activeContexts;

bool ReadManifest(const ACTCTXW& request, std::string& manifest) {
  if ((request.dwFlags & ACTCTX_FLAG_HMODULE_VALID) || (request.dwFlags & ACTCTX_FLAG_RESOURCE_NAME_VALID)) {
    // A resource request without a module reads the process's own module. One without a name uses
    // the process manifest's resource id.
    HMODULE module = (request.dwFlags & ACTCTX_FLAG_HMODULE_VALID) ? request.hModule : GetModuleHandleW(nullptr);
    LPCWSTR name = (request.dwFlags & ACTCTX_FLAG_RESOURCE_NAME_VALID) ? request.lpResourceName
                                                                         : MAKEINTRESOURCEW(CREATEPROCESS_MANIFEST_RESOURCE_ID);
    ResourceData resource;
    if (!FindModuleResource(module, RT_MANIFEST, name, resource)) return false;
    manifest.assign(reinterpret_cast<const char*>(resource.data), resource.size);
    return true;
  }
  if (!request.lpSource) return false;
  std::string path = platform::Utf16ToUtf8(request.lpSource);
  // lpSource is taken as a path that may use backslashes, which become forward slashes before
  // opening.
  for (char& c : path)
    if (c == '\\') c = '/';
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  manifest.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

}  // namespace
}  // namespace platform::user

using namespace platform::user;

extern "C" {

void WINAPI InitCommonControls(void) { EnsureSystemClasses(); }

BOOL WINAPI InitCommonControlsEx(const INITCOMMONCONTROLSEX* picce) {
  if (!picce || picce->dwSize != sizeof(INITCOMMONCONTROLSEX)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // The class flags in the structure are not read; every system class is ensured either way.
  EnsureSystemClasses();
  return TRUE;
}

HANDLE WINAPI CreateActCtxW(PCACTCTXW pActCtx) {
  if (!pActCtx || pActCtx->cbSize < sizeof(ACTCTXW)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  std::string manifest;
  if (!ReadManifest(*pActCtx, manifest)) {
    SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  // The manifest is only checked for an opening and a closing assembly element, not parsed.
  if (manifest.find("<assembly") == std::string::npos || manifest.find("</assembly>") == std::string::npos) {
    SetLastError(ERROR_SXS_CANT_GEN_ACTCTX);
    return INVALID_HANDLE_VALUE;
  }
  auto* context = new ActivationContext;
  size_t controls = manifest.find("Microsoft.Windows.Common-Controls");
  context->commonControls6 = controls != std::string::npos && manifest.find("6.0.0.0", controls) != std::string::npos;
  return context;
}

void WINAPI ReleaseActCtx(HANDLE hActCtx) {
  if (!hActCtx || hActCtx == INVALID_HANDLE_VALUE) return;
  auto* context = static_cast<ActivationContext*>(hActCtx);
  std::lock_guard guard(contextsLock);
  if (--context->references == 0) delete context;
}

BOOL WINAPI ActivateActCtx(HANDLE hActCtx, ULONG_PTR* lpCookie) {
  if (!lpCookie || hActCtx == INVALID_HANDLE_VALUE) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  auto* context = static_cast<ActivationContext*>(hActCtx);
  if (context) {
    std::lock_guard guard(contextsLock);
    ++context->references;
  }
  // The cookie is the stack depth after the push, such as 1 for a thread's first activation.
  // DeactivateActCtx accepts only the current depth, so contexts leave in reverse order.
  activeContexts.push_back(context);
  *lpCookie = activeContexts.size();
  return TRUE;
}

// Contexts are deactivated in the reverse order of their activation.
BOOL WINAPI DeactivateActCtx(DWORD, ULONG_PTR ulCookie) {
  if (ulCookie == 0 || ulCookie != activeContexts.size()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  ActivationContext* context = activeContexts.back();
  activeContexts.pop_back();
  // Drops the reference the activation took. ReleaseActCtx ignores a null context.
  ReleaseActCtx(context);
  return TRUE;
}

BOOL WINAPI GetCurrentActCtx(HANDLE* lphActCtx) {
  if (!lphActCtx) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *lphActCtx = activeContexts.empty() ? nullptr : activeContexts.back();
  if (*lphActCtx) {
    std::lock_guard guard(contextsLock);
    // The returned handle carries its own reference, which the caller gives back with
    // ReleaseActCtx.
    ++static_cast<ActivationContext*>(*lphActCtx)->references;
  }
  return TRUE;
}

}  // extern "C"
