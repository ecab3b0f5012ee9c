// Focus, activation, the foreground window and showing windows. Focus and
// the active window belong to a thread, as on Windows; the foreground window
// belongs to the session's desktop.
#include <algorithm>
#include <array>
#include <atomic>

#include "window.h"

namespace platform::user {
namespace {

// Keeps each thread's focus and active window in that thread's queue and the foreground window on
// the desktop, and shows and hides windows. SetFocus and SetActiveWindow refuse windows of other
// threads with ERROR_ACCESS_DENIED, activate the top-level root, and then move focus through
// ChangeFocus, which sends WM_KILLFOCUS and WM_SETFOCUS around the queue update. Activate sends
// WM_ACTIVATE the same way and records the last active popup up the owner chain.
// SetForegroundWindow and ShowWindow act directly on the calling thread's windows and post or send
// an internal message for those of other threads or processes. keysDown holds one down flag per
// virtual key, indexed by its low eight bits.
std::array<std::atomic<bool>, 256> keysDown{};

// Writes the focus under the queue's lock and sends no messages, so ChangeFocus sends them around
// this call.
void SetQueueFocus(const std::shared_ptr<ThreadQueue>& queue, HWND hwnd) {
  std::lock_guard guard(queue->lock);
  queue->focus = hwnd;
}

// The window that becomes active when an active one goes away: its owner if
// it can take it, else the frontmost visible window of the thread.
HWND Successor(HWND leaving) {
  // Returns null when neither the owner nor any other window qualifies; Activate(nullptr) then
  // leaves the thread with no active window and no focus.
  WindowPtr window = Find(leaving);
  if (window && window->owner && IsWindowVisible(window->owner) && IsWindowEnabled(window->owner)) return window->owner;
  for (HWND hwnd : TopLevelWindows()) {
    WindowPtr other = Find(hwnd);
    // Minimized windows are passed over, so minimizing the active window hands activation to a
    // window that is still on screen.
    if (hwnd != leaving && other && other->thread == GetCurrentThreadId() && IsWindowVisible(hwnd) &&
        IsWindowEnabled(hwnd) && !other->minimized)
      return hwnd;
  }
  return nullptr;
}

}  // namespace

void SetKeyDown(int key, bool down) { keysDown[static_cast<size_t>(key) & 0xFF] = down; }

// Returns the previous focus; setting the focus a window already has sends nothing.
HWND ChangeFocus(HWND hwnd) {
  auto queue = CurrentQueue();
  HWND old = queue->focus;
  if (old == hwnd) return old;
  // WM_KILLFOCUS goes out first, naming the window about to get focus, and its handler runs before
  // the queue changes.
  if (old && Find(old)) SendMessageW(old, WM_KILLFOCUS, reinterpret_cast<WPARAM>(hwnd), 0);
  // Looked up again after WM_KILLFOCUS; a handle that no longer names a window leaves the thread
  // with no focus.
  if (hwnd && !Find(hwnd)) hwnd = nullptr;
  SetQueueFocus(queue, hwnd);
  // WM_SETFOCUS carries the window that lost focus, which may be null.
  if (hwnd) SendMessageW(hwnd, WM_SETFOCUS, reinterpret_cast<WPARAM>(old), 0);
  return old;
}

// Makes hwnd the thread's active window and returns the previous one; null deactivates and clears
// focus, and activating the window already active sends nothing.
HWND Activate(HWND hwnd) {
  // A disabled window (the owner of a modal dialog) passes the activation
  // on to the popup that was last active over it.
  if (WindowPtr window = Find(hwnd); window && (window->style & WS_DISABLED)) {
    HWND popup = window->lastActivePopup;
    if (popup && popup != hwnd && Find(popup) && IsWindowVisible(popup) && IsWindowEnabled(popup)) hwnd = popup;
  }
  auto queue = CurrentQueue();
  HWND old = queue->active;
  if (old == hwnd) return old;
  // The old window is told it is inactive before the queue changes, with the new window in lParam.
  if (old && Find(old)) SendMessageW(old, WM_ACTIVATE, WA_INACTIVE, reinterpret_cast<LPARAM>(hwnd));
  {
    std::lock_guard guard(queue->lock);
    queue->active = hwnd;
  }
  if (!hwnd) {
    ChangeFocus(nullptr);
    return old;
  }
  {
    std::lock_guard guard(ModelLock());
    WindowPtr window = Find(hwnd);
    // Marks hwnd as the last active popup of itself and of every owner up the chain: activating A,
    // owned by B, owned by C, sets it on A, B and C, which is what lets a later activation of a
    // disabled B or C pass on to A.
    for (WindowPtr owner = window; owner; owner = Find(owner->owner)) owner->lastActivePopup = hwnd;
  }
  // SWP_NOACTIVATE keeps this raise from activating the window a second time.
  SetWindowPos(hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  SendMessageW(hwnd, WM_ACTIVATE, WA_ACTIVE, reinterpret_cast<LPARAM>(old));
  NotifyTopLevelChanged();
  return old;
}

}  // namespace platform::user

using namespace platform::user;

extern "C" {

HWND WINAPI SetFocus(HWND hWnd) {
  // A null handle only clears focus and leaves the active window as it is.
  if (!hWnd) return ChangeFocus(nullptr);
  WindowPtr window = FindOrFail(hWnd);
  if (!window) return nullptr;
  if (window->thread != GetCurrentThreadId()) {
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  // Read before Activate, because WM_ACTIVATE handlers may move focus themselves.
  HWND previous = CurrentQueue()->focus;
  HWND root = Root(hWnd);
  // Focus stays inside the active window: focusing a child of an inactive top-level window
  // activates that root first.
  if (CurrentQueue()->active != root) Activate(root);
  ChangeFocus(hWnd);
  return previous;
}

HWND WINAPI GetFocus(void) { return CurrentQueue()->focus; }

HWND WINAPI SetActiveWindow(HWND hWnd) {
  WindowPtr window = FindOrFail(hWnd);
  if (!window) return nullptr;
  if (window->thread != GetCurrentThreadId()) {
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  // Always activates the root, so asking for a child activates its top-level window, and a
  // disabled root may pass activation on to its last active popup.
  return Activate(Root(hWnd));
}

HWND WINAPI GetActiveWindow(void) { return CurrentQueue()->active; }

BOOL WINAPI SetForegroundWindow(HWND hWnd) {
  if (WindowPtr window = Find(hWnd)) {
    HWND root = Root(hWnd);
    if (window->thread == GetCurrentThreadId()) {
      Activate(root);
      root = CurrentQueue()->active;  // the window that took the activation
    } else {
      // A window of another thread in this process is activated by its own thread, which gets the
      // request as a posted message; the foreground is set here without waiting.
      PostMessageW(root, kInternalForeground, 0, 0);
    }
    SetDesktopForeground(root);
    return TRUE;
  }
  // Outside this process, any valid handle becomes the desktop foreground first and is then handed
  // to the owning process.
  if (!IsWindow(hWnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  SetDesktopForeground(hWnd);
  return SendToProcess(ProcessOfHandle(hWnd), kInternalForeground, hWnd, 0, 0);
}

HWND WINAPI GetForegroundWindow(void) { return DesktopForeground(); }

BOOL WINAPI BringWindowToTop(HWND hWnd) {
  // Unlike the raise in Activate, no SWP_NOACTIVATE is passed.
  return SetWindowPos(hWnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}

HWND WINAPI GetLastActivePopup(HWND hWnd) {
  if (WindowPtr window = Find(hWnd)) {
    HWND popup = window->lastActivePopup;
    // A popup that has since been hidden or disabled no longer counts, and the window itself is
    // returned.
    return popup && IsWindowVisible(popup) && IsWindowEnabled(popup) ? popup : hWnd;
  }
  ForeignWindow foreign;
  // For another process's window the recorded popup is returned without checking whether it is
  // still visible or enabled.
  if (FindForeign(hWnd, foreign)) return foreign.lastActivePopup ? foreign.lastActivePopup : hWnd;
  SetLastError(ERROR_INVALID_WINDOW_HANDLE);
  return nullptr;
}

BOOL WINAPI ShowWindow(HWND hWnd, int nCmdShow) {
  // Returns whether the window was visible before the call.
  WindowPtr window = Find(hWnd);
  if (!window) {
    ForeignWindow foreign;
    if (!FindForeign(hWnd, foreign)) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return FALSE;
    }
    // Windows of other processes and threads are shown by their owners; the answer is their
    // visibility now, before that happens.
    SendToProcess(foreign.process, kInternalShowWindow, hWnd, static_cast<WPARAM>(nCmdShow), 0);
    return (foreign.style & WS_VISIBLE) ? TRUE : FALSE;
  }
  if (window->thread != GetCurrentThreadId()) {
    PostMessageW(hWnd, kInternalShowWindow, static_cast<WPARAM>(nCmdShow), 0);
    return (window->style & WS_VISIBLE) ? TRUE : FALSE;
  }
  bool wasVisible = (window->style & WS_VISIBLE) != 0;
  bool show = nCmdShow != SW_HIDE;
  bool minimize = nCmdShow == SW_MINIMIZE || nCmdShow == SW_SHOWMINIMIZED || nCmdShow == SW_SHOWMINNOACTIVE;
  bool activate = !window->parent && (nCmdShow == SW_SHOW || nCmdShow == SW_SHOWNORMAL || nCmdShow == SW_RESTORE ||
                                      nCmdShow == SW_SHOWDEFAULT || nCmdShow == SW_MAXIMIZE);
  // WM_SHOWWINDOW is sent only on a real change and before the style bit flips, so the handler
  // still sees the old state.
  if (wasVisible != show) SendMessageW(hWnd, WM_SHOWWINDOW, show, 0);
  {
    std::lock_guard guard(ModelLock());
    if (show) window->style |= WS_VISIBLE;
    else window->style &= ~WS_VISIBLE;
    // Only the minimizing commands set minimized, and only SW_RESTORE and SW_SHOWNORMAL clear it.
    if (minimize) window->minimized = true;
    else if (nCmdShow == SW_RESTORE || nCmdShow == SW_SHOWNORMAL) window->minimized = false;
  }
  // A window that becomes visible has its whole subtree repainted.
  if (show && !wasVisible) InvalidateTree(hWnd);
  // Child windows never take activation; hiding one that holds focus, or that contains the window
  // holding it, leaves the thread with no focus.
  if (window->parent) {
    HWND focus = GetFocus();
    if (!show && (focus == hWnd || IsChild(hWnd, focus))) ChangeFocus(nullptr);
    return wasVisible;
  }
  auto queue = CurrentQueue();
  // Hiding or minimizing the active window first passes activation to Successor: SW_MINIMIZE on
  // the active window activates its visible, enabled owner if it has one.
  if ((!show || minimize) && queue->active == hWnd) Activate(Successor(hWnd));
  // Only SW_SHOW, SW_SHOWNORMAL, SW_RESTORE, SW_SHOWDEFAULT and SW_MAXIMIZE activate; SW_SHOWNA,
  // SW_SHOWNOACTIVATE and the minimizing commands leave activation alone.
  if (activate) Activate(hWnd);
  NotifyTopLevelChanged();
  return wasVisible;
}

SHORT WINAPI GetKeyState(int nVirtKey) {
  // Reports only the down bit 0x8000 from the table SetKeyDown fills, and the toggle bit is never
  // set; keys that share their low eight bits share one entry.
  return keysDown[static_cast<size_t>(nVirtKey) & 0xFF] ? static_cast<SHORT>(0x8000) : 0;
}

// Reads the same table, so it reports the last state SetKeyDown recorded.
SHORT WINAPI GetAsyncKeyState(int vKey) { return GetKeyState(vKey); }

}  // extern "C"
