// Static controls and buttons: push, default push, check boxes, radio
// buttons with their groups, group boxes.
#include <algorithm>
#include <utility>

#include "window.h"

namespace platform::user {
namespace {

// IsRadio counts both the manual and the automatic radio type. It decides the dialog code a button
// reports and whether its check state also toggles WS_TABSTOP.
bool IsRadio(DWORD type) { return type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON; }
// These are the only types that keep a check state. Any other type ignores SetButtonCheck and
// reads back BST_UNCHECKED through BM_GETCHECK.
bool IsCheckable(DWORD type) {
  return type == BS_CHECKBOX || type == BS_AUTOCHECKBOX || type == BS_3STATE || type == BS_AUTO3STATE || IsRadio(type);
}

// An automatic radio button clears the others of its group (the controls
// from one with WS_GROUP up to the next with WS_GROUP).
void UncheckGroup(HWND button) {
  // Only automatic radios in the group are cleared. Manual radio buttons keep their state, and the
  // button itself is skipped so it stays checked.
  for (HWND member : GroupOf(button))
    if (member != button && ButtonType(member) == BS_AUTORADIOBUTTON) SetButtonCheck(member, BST_UNCHECKED);
}

// The pushed flag is shared under ModelLock. BM_GETSTATE reads it, and WM_LBUTTONUP tests it to
// decide whether a press ends in a click.
void SetPushed(const WindowPtr& window, bool pushed) {
  std::lock_guard guard(ModelLock());
  window->pushed = pushed;
}

void Click(HWND hwnd) {
  WindowPtr window = Find(hwnd);
  // A disabled button neither changes state nor sends BN_CLICKED. Push buttons and manual check
  // types skip the switch and only notify.
  if (!window || (window->style & WS_DISABLED)) return;
  switch (ButtonType(hwnd)) {
    case BS_AUTOCHECKBOX: SetButtonCheck(hwnd, window->check == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED); break;
    // This cycles 0 → 1 → 2 → 0, that is unchecked, checked, indeterminate, then unchecked again.
    case BS_AUTO3STATE: SetButtonCheck(hwnd, (window->check + 1) % 3); break;
    case BS_AUTORADIOBUTTON:
      // The button is checked before its group is cleared, because UncheckGroup skips the caller
      // and leaves its new state in place.
      SetButtonCheck(hwnd, BST_CHECKED);
      UncheckGroup(hwnd);
      break;
  }
  NotifyParent(hwnd, BN_CLICKED);
}

}  // namespace

DWORD ButtonType(HWND button) {
  WindowPtr window = Find(button);
  // A missing window or a non-button window gets all bits set. That value matches none of the BS_
  // types, so IsCheckable, IsRadio and the Click switch all reject it.
  if (!window || window->cls->builtin != Builtin::Button) return static_cast<DWORD>(-1);
  return window->style & BS_TYPEMASK;
}

// Radio buttons are tab stops while checked, so Tab enters a group at its
// checked member.
void SetButtonCheck(HWND button, UINT check) {
  WindowPtr window = Find(button);
  if (!window) return;
  std::lock_guard guard(ModelLock());
  DWORD type = window->style & BS_TYPEMASK;
  if (!IsCheckable(type)) return;
  // Three-state types keep the value modulo 3, so 4 becomes 1 (checked). The other types collapse
  // any nonzero value to checked, so 2 becomes BST_CHECKED.
  window->check = (type == BS_3STATE || type == BS_AUTO3STATE) ? check % 3 : (check ? BST_CHECKED : BST_UNCHECKED);
  if (IsRadio(type)) {
    if (window->check) window->style |= WS_TABSTOP;
    else window->style &= ~WS_TABSTOP;
  }
}

LRESULT CALLBACK ButtonProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  WindowPtr window = Find(hwnd);
  if (!window) return 0;
  DWORD type = window->style & BS_TYPEMASK;
  switch (message) {
    case WM_GETDLGCODE:
      // Push buttons tell the dialog whether they are the default. Radios say so that arrow keys
      // can move within the group, and group boxes report as static so they take no focus.
      if (type == BS_DEFPUSHBUTTON) return DLGC_BUTTON | DLGC_DEFPUSHBUTTON;
      if (type == BS_PUSHBUTTON) return DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON;
      if (IsRadio(type)) return DLGC_BUTTON | DLGC_RADIOBUTTON;
      if (type == BS_GROUPBOX) return DLGC_STATIC;
      return DLGC_BUTTON;
    case BM_GETCHECK: return IsCheckable(type) ? window->check : BST_UNCHECKED;
    case BM_SETCHECK: SetButtonCheck(hwnd, static_cast<UINT>(wParam)); return 0;
    case BM_GETSTATE:
      // The check value sits in the low bits, with the pushed and focus bits added on top.
      return window->check | (window->pushed ? BST_PUSHED : 0) | (GetFocus() == hwnd ? BST_FOCUS : 0);
    case BM_SETSTATE: SetPushed(window, wParam != 0); return 0;
    case BM_SETSTYLE: {
      std::lock_guard guard(ModelLock());
      // Only the low word, the button style, is replaced. Window style bits such as WS_DISABLED
      // and WS_TABSTOP in the high word survive.
      window->style = (window->style & 0xFFFF0000) | (static_cast<DWORD>(wParam) & 0xFFFF);
      return 0;
    }
    case BM_CLICK:
      // Sending a down followed by an up runs the same path as the mouse. A disabled button or a
      // group box never becomes pushed, so the up produces no click.
      SendMessageW(hwnd, WM_LBUTTONDOWN, 0, 0);
      SendMessageW(hwnd, WM_LBUTTONUP, 0, 0);
      return 0;
    case WM_LBUTTONDOWN:
      if (type == BS_GROUPBOX || (window->style & WS_DISABLED)) return 0;
      SetFocus(hwnd);
      SetPushed(window, true);
      return 0;
    case WM_LBUTTONUP:
      // The up only clicks a button that saw the matching down. Pushed is cleared before Click, so
      // a re-entrant up does nothing.
      if (!window->pushed) return 0;
      SetPushed(window, false);
      Click(hwnd);
      return 0;
    case WM_CHAR:
      // The space key clicks directly, without the pushed state.
      if (wParam == u' ' && type != BS_GROUPBOX) Click(hwnd);
      return 0;
    case WM_SETFOCUS:
      if (window->style & BS_NOTIFY) NotifyParent(hwnd, BN_SETFOCUS);
      return 0;
    case WM_KILLFOCUS:
      // Losing focus releases a press, so a button-up that arrives later does not click.
      SetPushed(window, false);
      if (window->style & BS_NOTIFY) NotifyParent(hwnd, BN_KILLFOCUS);
      return 0;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

LRESULT CALLBACK StaticProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  WindowPtr window = Find(hwnd);
  if (!window) return 0;
  switch (message) {
    case WM_GETDLGCODE: return DLGC_STATIC;
    case STM_SETIMAGE:
      // The bitmap is swapped under the lock and the previous one returned. Any other image type
      // falls through to the icon case.
      if (wParam == IMAGE_BITMAP) {
        std::lock_guard guard(ModelLock());
        return reinterpret_cast<LRESULT>(std::exchange(window->bitmap, reinterpret_cast<HBITMAP>(lParam)));
      }
      [[fallthrough]];
    case STM_SETICON: {
      // Through STM_SETIMAGE only IMAGE_ICON changes the icon; other image types return 0 and
      // change nothing.
      if (message == STM_SETIMAGE && wParam != IMAGE_ICON) return 0;
      std::lock_guard guard(ModelLock());
      HICON old = window->icon;
      // STM_SETICON carries the icon in wParam, STM_SETIMAGE carries it in lParam.
      window->icon = reinterpret_cast<HICON>(message == STM_SETICON ? wParam : static_cast<WPARAM>(lParam));
      return reinterpret_cast<LRESULT>(old);
    }
    case STM_GETIMAGE:
      if (wParam == IMAGE_BITMAP) return reinterpret_cast<LRESULT>(window->bitmap);
      if (wParam != IMAGE_ICON) return 0;
      return reinterpret_cast<LRESULT>(window->icon);
    case STM_GETICON: return reinterpret_cast<LRESULT>(window->icon);
    case WM_LBUTTONUP:
      // A click is reported only when the static has SS_NOTIFY.
      if (window->style & SS_NOTIFY) NotifyParent(hwnd, STN_CLICKED);
      return 0;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

}  // namespace platform::user
