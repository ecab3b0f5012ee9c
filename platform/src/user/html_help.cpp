// HtmlHelpW as applications link it: the help viewer library is loaded by
// name once and kept; without it every call shows nothing.
#include <htmlhelp.h>

#include <mutex>

namespace {

using HtmlHelpEntry = HWND(WINAPI*)(HWND, LPCWSTR, UINT, DWORD_PTR);

HtmlHelpEntry LoadViewer() {
  HMODULE viewer = LoadLibraryW(u"hhctrl.ocx");
  if (!viewer) return nullptr;
  auto entry = reinterpret_cast<HtmlHelpEntry>(reinterpret_cast<void*>(GetProcAddress(viewer, "HtmlHelpW")));
  if (!entry) FreeLibrary(viewer);
  return entry;
}

}  // namespace

HWND WINAPI HtmlHelpW(HWND hwndCaller, LPCWSTR pszFile, UINT uCommand, DWORD_PTR dwData) {
  static std::once_flag loaded;
  static HtmlHelpEntry entry = nullptr;
  std::call_once(loaded, [] { entry = LoadViewer(); });
  return entry ? entry(hwndCaller, pszFile, uCommand, dwData) : nullptr;
}
