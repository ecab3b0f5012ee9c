// CWnd: window objects by handle, message maps and their dispatch, the
// window operations programs call on objects.
#include <mutex>
#include <unordered_map>

#include "internal.h"

namespace {

// Function-local statics are built on first use, so they exist even when called from another
// file's static initialiser.
std::mutex& MapLock() {
  static std::mutex lock;
  return lock;
}

// The windows made by the library and their objects; read by any thread.
std::unordered_map<HWND, CWnd*>& Permanent() {
  // Guarded by MapLock on every access; holds the objects attached through Attach.
  static std::unordered_map<HWND, CWnd*> map;
  return map;
}

// Set by Default() while a handler runs: the message goes on to the
// window's default processing. Per thread, as handlers may delete their object.
thread_local bool callDefault = false;

// Only the terminator: every map walk stops at the first entry with a null pfn.
const AFX_MSGMAP_ENTRY kNoEntries[] = {{0, 0, 0, 0, nullptr}};

// Runs one handler; false when it asked for the default processing.
bool RunHandler(const AFX_MSGMAP_ENTRY& entry, CWnd* window, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  // The outer value is saved because a handler may send a message whose own handler runs here
  // again; restoring it keeps a nested Default from leaking into this one.
  bool outer = callDefault;
  callDefault = false;
  LRESULT value = entry.pfn(window, wParam, lParam);
  bool wantsDefault = callDefault;
  callDefault = outer;
  // When the handler called Default, its return value is dropped and false makes AfxDlgProc return
  // FALSE, so the system's default dialog processing runs.
  if (wantsDefault) return false;
  if (result) *result = value;
  return true;
}

}  // namespace

// Wrap the special insert-after handles so callers can pass &wndTopMost to SetWindowPos.
const CWnd CWnd::wndTopMost(HWND_TOPMOST);
const CWnd CWnd::wndNoTopMost(HWND_NOTOPMOST);

// Only attached objects are unregistered; wrappers never attached leave the map alone.
CWnd::~CWnd() {
  if (m_permanent) Detach();
}

CWnd* CWnd::FromHandlePermanent(HWND hwnd) {
  std::lock_guard guard(MapLock());
  auto found = Permanent().find(hwnd);
  return found == Permanent().end() ? nullptr : found->second;
}

// A later object attached to the same handle replaces the earlier one in the map.
void CWnd::Attach(HWND hwnd) {
  m_hWnd = hwnd;
  m_permanent = true;
  std::lock_guard guard(MapLock());
  Permanent()[hwnd] = this;
}

void CWnd::Detach() {
  {
    std::lock_guard guard(MapLock());
    Permanent().erase(m_hWnd);
  }
  // The cached control wrappers from GetDlgItem are dropped with the handle they belong to.
  m_controls.clear();
  m_hWnd = nullptr;
  m_permanent = false;
}

const AFX_MSGMAP* CWnd::GetThisMessageMap() {
  // The base of every chain: no entries and no base map, so the walks in OnWndMsg and OnCommand
  // stop here.
  static const AFX_MSGMAP map = {nullptr, kNoEntries};
  return &map;
}

const AFX_MSGMAP* CWnd::GetMessageMap() const { return GetThisMessageMap(); }

BOOL CWnd::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
  if (message == WM_COMMAND) {
    // WM_COMMAND is matched by notification code and id in OnCommand; an unmatched command returns
    // FALSE and gets default processing.
    if (!OnCommand(wParam, lParam)) return FALSE;
    if (pResult) *pResult = 0;
    return TRUE;
  }
  for (const AFX_MSGMAP* map = GetMessageMap(); map; map = map->pfnGetBaseMap ? map->pfnGetBaseMap() : nullptr) {
    for (const AFX_MSGMAP_ENTRY* entry = map->lpEntries; entry->pfn; ++entry) {
      // The first entry for the message wins, searching the most derived map before its bases.
      if (entry->nMessage == message) return RunHandler(*entry, this, wParam, lParam, pResult);
    }
  }
  return FALSE;
}

BOOL CWnd::OnCommand(WPARAM wParam, LPARAM lParam) {
  UINT id = LOWORD(wParam), code = HIWORD(wParam);
  for (const AFX_MSGMAP* map = GetMessageMap(); map; map = map->pfnGetBaseMap ? map->pfnGetBaseMap() : nullptr) {
    for (const AFX_MSGMAP_ENTRY* entry = map->lpEntries; entry->pfn; ++entry) {
      // An entry covers the inclusive id range nID to nLastID, and its code must equal the
      // notification code exactly.
      if (entry->nMessage == WM_COMMAND && entry->nCode == code && entry->nID <= id && id <= entry->nLastID)
        return RunHandler(*entry, this, wParam, lParam, nullptr);
    }
  }
  return FALSE;
}

LRESULT CWnd::Default() {
  // Only marks the request; the default processing itself runs after the handler returns, when
  // AfxDlgProc answers FALSE.
  callDefault = true;
  return 0;
}

// The base handlers ask for default processing, so a class that does not override them behaves
// like a plain dialog.
void CWnd::OnClose() { Default(); }
void CWnd::OnDestroy() { Default(); }
BOOL CWnd::OnQueryEndSession() {
  Default();
  return TRUE;
}
void CWnd::OnEndSession(BOOL) { Default(); }

BOOL CWnd::ShowWindow(int nCmdShow) { return ::ShowWindow(m_hWnd, nCmdShow); }
BOOL CWnd::IsWindowVisible() const { return ::IsWindowVisible(m_hWnd); }
BOOL CWnd::EnableWindow(BOOL bEnable) { return ::EnableWindow(m_hWnd, bEnable); }
BOOL CWnd::IsWindowEnabled() const { return ::IsWindowEnabled(m_hWnd); }
BOOL CWnd::SetWindowPos(const CWnd* pWndInsertAfter, int x, int y, int cx, int cy, UINT nFlags) {
  return ::SetWindowPos(m_hWnd, pWndInsertAfter ? pWndInsertAfter->m_hWnd : nullptr, x, y, cx, cy, nFlags);
}

// Centred on the owner, or on the screen when there is none or it is hidden.
void CWnd::CenterWindow(CWnd* pAlternateOwner) {
  HWND owner = pAlternateOwner ? pAlternateOwner->m_hWnd : ::GetWindow(m_hWnd, GW_OWNER);
  RECT area{0, 0, ::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN)};
  if (owner && ::IsWindowVisible(owner)) ::GetWindowRect(owner, &area);
  RECT own{};
  ::GetWindowRect(m_hWnd, &own);
  // With a 1920-pixel-wide screen and a 400-pixel-wide window, the left edge goes to (1920 - 400)
  // / 2 = 760.
  int width = own.right - own.left, height = own.bottom - own.top;
  ::SetWindowPos(m_hWnd, nullptr, area.left + (area.right - area.left - width) / 2,
                 area.top + (area.bottom - area.top - height) / 2, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void CWnd::SetWindowText(LPCWSTR lpszString) { ::SetWindowTextW(m_hWnd, lpszString); }
int CWnd::GetWindowText(LPWSTR lpszStringBuf, int nMaxCount) const {
  return ::GetWindowTextW(m_hWnd, lpszStringBuf, nMaxCount);
}
HICON CWnd::SetIcon(HICON hIcon, BOOL bBigIcon) {
  return reinterpret_cast<HICON>(
      ::SendMessageW(m_hWnd, WM_SETICON, bBigIcon ? ICON_BIG : ICON_SMALL, reinterpret_cast<LPARAM>(hIcon)));
}
DWORD CWnd::GetStyle() const { return static_cast<DWORD>(::GetWindowLongW(m_hWnd, GWL_STYLE)); }
CWnd* CWnd::SetFocus() {
  HWND previous = ::SetFocus(m_hWnd);
  // A window that was never attached gives null, like no previous focus.
  return previous ? FromHandlePermanent(previous) : nullptr;
}

// Keeps one wrapper per control id, owned by m_controls; a new wrapper replaces it when the id now
// has another handle. Wrappers are not attached, so FromHandlePermanent does not find them.
CWnd* CWnd::GetDlgItem(int nID) {
  HWND control = ::GetDlgItem(m_hWnd, nID);
  if (!control) return nullptr;
  auto& object = m_controls[nID];
  if (!object || object->m_hWnd != control) object.reset(new CWnd(control));
  return object.get();
}

void CWnd::SetDlgItemText(int nID, LPCWSTR lpszString) { ::SetDlgItemTextW(m_hWnd, nID, lpszString); }
int CWnd::GetDlgItemText(int nID, LPWSTR lpStr, int nMaxCount) const {
  return static_cast<int>(::GetDlgItemTextW(m_hWnd, nID, lpStr, nMaxCount));
}
void CWnd::CheckDlgButton(int nIDButton, UINT nCheck) { ::CheckDlgButton(m_hWnd, nIDButton, nCheck); }
void CWnd::CheckRadioButton(int nIDFirstButton, int nIDLastButton, int nIDCheckButton) {
  ::CheckRadioButton(m_hWnd, nIDFirstButton, nIDLastButton, nIDCheckButton);
}
LRESULT CWnd::SendDlgItemMessage(int nID, UINT message, WPARAM wParam, LPARAM lParam) {
  return ::SendDlgItemMessageW(m_hWnd, nID, message, wParam, lParam);
}
LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  return ::SendMessageW(m_hWnd, message, wParam, lParam);
}
BOOL CWnd::PostMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  return ::PostMessageW(m_hWnd, message, wParam, lParam);
}
int CWnd::MessageBox(LPCWSTR lpszText, LPCWSTR lpszCaption, UINT nType) {
  return ::MessageBoxW(m_hWnd, lpszText, lpszCaption, nType);
}
BOOL CWnd::DestroyWindow() { return m_hWnd ? ::DestroyWindow(m_hWnd) : FALSE; }

INT_PTR CALLBACK AfxDlgProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  CWnd* window = CWnd::FromHandlePermanent(hwnd);
  // Messages that come before WM_INITDIALOG find no object and get default processing; at
  // WM_INITDIALOG the object passed in lParam is attached.
  if (!window && message == WM_INITDIALOG) {
    window = reinterpret_cast<CWnd*>(lParam);
    AfxWindowAccess::Attach(window, hwnd);
  }
  if (!window) return FALSE;
  LRESULT result = 0;
  BOOL handled = window->OnWndMsg(message, wParam, lParam, &result);
  // The handler sees WM_NCDESTROY first; the object is then detached and PostNcDestroy runs last,
  // and the object is not touched after it.
  if (message == WM_NCDESTROY) {
    AfxWindowAccess::Detach(window);
    AfxWindowAccess::PostNcDestroy(window);
    return FALSE;
  }
  if (!handled) return FALSE;
  // WM_INITDIALOG's result is returned directly; other results go through DWLP_MSGRESULT, the way
  // a dialog procedure returns a value.
  if (message == WM_INITDIALOG) return result;
  ::SetWindowLongPtrW(hwnd, DWLP_MSGRESULT, result);
  return TRUE;
}

bool AfxPreTranslateMessage(MSG* msg) {
  // Only key and character messages, WM_KEYDOWN through WM_SYSCHAR, are considered.
  if (msg->message < WM_KEYDOWN || msg->message > WM_SYSCHAR || !msg->hwnd) return false;
  // The top-level ancestor decides: keys typed in a control go to the dialog containing it, and
  // only if that dialog is a library CDialog.
  CDialog* dialog = AfxWindowAccess::AsDialog(CWnd::FromHandlePermanent(::GetAncestor(msg->hwnd, GA_ROOT)));
  return dialog && AfxWindowAccess::PreTranslateInput(dialog, msg);
}
