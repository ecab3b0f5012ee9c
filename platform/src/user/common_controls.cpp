// Common controls: the up-down control with its buddy, the progress bar and
// the tab control that carries a property sheet's pages.
#include <algorithm>
#include <climits>
#include <string>

#include "render.h"
#include "window.h"

namespace platform::user {
namespace {

// Up-down controls keep their range as Windows does: low is the value at
// the bottom (down arrow), high the value at the top; the default range
// runs from 100 down to 0.
constexpr int kDefaultBottom = 100, kDefaultTop = 0;

// Hex formats the value as unsigned with no separators, so -1 shows as 0xFFFFFFFF. Decimal formats
// the magnitude as long long so that INT_MIN does not overflow.
std::u16string FormatBuddy(int value, int base, bool thousands) {
  std::string text;
  if (base == 16) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "0x%X", static_cast<unsigned>(value));
    text = buffer;
  } else {
    text = std::to_string(value < 0 ? -static_cast<long long>(value) : value);
    // Commas go in every three digits counting from the right, so 1234567 becomes "1,234,567". The
    // sign is added afterwards so it is never counted as a digit.
    if (thousands)
      for (int at = static_cast<int>(text.size()) - 3; at > 0; at -= 3) text.insert(static_cast<size_t>(at), ",");
    if (value < 0) text = "-" + text;
  }
  // Each byte is widened to one UTF-16 unit; the formatted text is only digits, letters, commas
  // and signs.
  return std::u16string(text.begin(), text.end());
}

// The buddy's text as a number; false when it is none.
bool ParseBuddy(HWND buddy, int base, int& value) {
  WCHAR text[64];
  // Text longer than the 64-unit buffer arrives truncated.
  GetWindowTextW(buddy, text, 64);
  std::string digits;
  // Commas and spaces are dropped, so a buddy showing "1,234" parses as 1234.
  for (const WCHAR* c = text; *c; ++c)
    if (*c != u',' && *c != u' ') digits += static_cast<char>(*c);
  if (digits.empty()) return false;
  char* end = nullptr;
  // Base 16 lets strtoll accept the optional "0x" prefix, so FormatBuddy's hex output reads back.
  long long parsed = std::strtoll(digits.c_str(), &end, base == 16 ? 16 : 10);
  // Trailing characters or a value outside int fail the parse. In base 10, "12a" leaves the
  // position as it was.
  if (*end || parsed < INT_MIN || parsed > INT_MAX) return false;
  value = static_cast<int>(parsed);
  return true;
}

int Clamp(const WindowPtr& window, int value) {
  // The bounds are ordered first because low may exceed high. With the default 100..0 range, 150
  // clamps to 100.
  return std::clamp(value, std::min(window->low, window->high), std::max(window->low, window->high));
}

void ShowInBuddy(const WindowPtr& window) {
  // The buddy's text is written only under UDS_SETBUDDYINT, and only while the buddy still exists.
  if (!(window->style & UDS_SETBUDDYINT) || !Find(window->buddy)) return;
  SetWindowTextW(window->buddy, FormatBuddy(window->position, window->base, !(window->style & UDS_NOTHOUSANDS)).c_str());
}

// The position, taken from the buddy when it shows the number.
int CurrentPosition(const WindowPtr& window, bool* error) {
  if (error) *error = false;
  // When the buddy shows the number, its text wins over the stored position. For range 0..100 and
  // buddy text "250", the position becomes 100 and error is true.
  if ((window->style & UDS_SETBUDDYINT) && Find(window->buddy)) {
    int value = 0;
    if (ParseBuddy(window->buddy, window->base, value)) {
      std::lock_guard guard(ModelLock());
      window->position = Clamp(window, value);
      if (error) *error = value != window->position;
    } else if (error) {
      *error = true;
    }
  }
  return window->position;
}

void AttachBuddy(const WindowPtr& window, HWND buddy) {
  WindowPtr edit;
  {
    std::lock_guard guard(ModelLock());
    // The previous buddy loses its back link before the new one is stored.
    if (WindowPtr old = Find(window->buddy)) old->buddy = nullptr;
    window->buddy = buddy;
    edit = Find(buddy);
    // An unknown handle is still stored as the buddy, but nothing is aligned or written into it.
    if (!edit) return;
    edit->buddy = window->handle;
  }
  if (window->style & (UDS_ALIGNRIGHT | UDS_ALIGNLEFT)) {
    // Sits inside the buddy's edge; the buddy gives up that width.
    RECT b = edit->rect;
    // For a buddy spanning 10..110 with width 16, aligned right: the buddy becomes 10..96, the
    // control 94..110, overlapping by 2. Aligned left: the buddy becomes 24..110, the control
    // 10..26.
    int width = std::max<int>(window->rect.right - window->rect.left, 16);
    if (window->style & UDS_ALIGNRIGHT) {
      SetWindowPos(buddy, nullptr, b.left, b.top, b.right - b.left - width + 2, b.bottom - b.top, SWP_NOZORDER);
      SetWindowPos(window->handle, nullptr, b.right - width, b.top, width, b.bottom - b.top, SWP_NOZORDER);
    } else {
      SetWindowPos(buddy, nullptr, b.left + width - 2, b.top, b.right - b.left - width + 2, b.bottom - b.top, SWP_NOZORDER);
      SetWindowPos(window->handle, nullptr, b.left, b.top, width, b.bottom - b.top, SWP_NOZORDER);
    }
  }
  ShowInBuddy(window);
}

// An arrow pressed by the user: the parent may refuse the change through
// UDN_DELTAPOS, then hears of the new position through a scroll message.
void Arrow(const WindowPtr& window, bool up) {
  if (window->style & WS_DISABLED) return;
  int position = CurrentPosition(window, nullptr);
  // The step points toward high. With the default low 100 and high 0, the up arrow gives −1, so 50
  // becomes 49.
  int delta = (up ? 1 : -1) * (window->high >= window->low ? 1 : -1);
  NMUPDOWN change{{}, position, delta};
  change.hdr.code = UDN_DELTAPOS;
  // A nonzero reply to UDN_DELTAPOS cancels the move. Otherwise the step is read back from
  // change.iDelta after the notification.
  if (SendNotify(window->handle, change.hdr)) return;
  int next = position + change.iDelta;
  int bottom = std::min(window->low, window->high), top = std::max(window->low, window->high);
  if (next < bottom || next > top) {
    // Without UDS_WRAP the value is clamped. With it, overshooting the top lands on the bottom and
    // the reverse: for range 0..10, position 10 plus 1 gives 0.
    if (!(window->style & UDS_WRAP)) next = Clamp(window, next);
    else next = next > top ? bottom : top;
  }
  {
    std::lock_guard guard(ModelLock());
    window->position = next;
  }
  ShowInBuddy(window);
  HWND parent = GetAncestor(window->handle, GA_PARENT);
  UINT scroll = (window->style & UDS_HORZ) ? WM_HSCROLL : WM_VSCROLL;
  // The scroll messages carry the position truncated to 16 bits: first SB_THUMBPOSITION, then
  // SB_ENDSCROLL.
  SendMessageW(parent, scroll, MAKEWPARAM(SB_THUMBPOSITION, static_cast<WORD>(next)), reinterpret_cast<LPARAM>(window->handle));
  SendMessageW(parent, scroll, MAKEWPARAM(SB_ENDSCROLL, static_cast<WORD>(next)), reinterpret_cast<LPARAM>(window->handle));
}

}  // namespace

LRESULT CALLBACK UpDownProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  WindowPtr window = Find(hwnd);
  if (!window) return 0;
  switch (message) {
    case WM_CREATE:
      {
        std::lock_guard guard(ModelLock());
        // A new control starts at position 0 with the default 100..0 range.
        window->low = kDefaultBottom, window->high = kDefaultTop, window->position = 0;
      }
      if (window->style & UDS_AUTOBUDDY) {
        // The control made just before it in the parent.
        std::vector<HWND> siblings = Children(window->parent);
        auto at = std::find(siblings.begin(), siblings.end(), hwnd);
        // The first child has no earlier sibling, so it gets no buddy.
        if (at != siblings.begin() && at != siblings.end()) AttachBuddy(window, *(at - 1));
      }
      return 0;
    case UDM_SETRANGE: {
      std::lock_guard guard(ModelLock());
      // LOWORD is the top value and HIWORD the bottom, both sign-extended from 16 bits. The
      // position is not re-clamped here.
      window->high = static_cast<short>(LOWORD(lParam)), window->low = static_cast<short>(HIWORD(lParam));
      return 0;
    }
    // This packs the range in the same layout UDM_SETRANGE takes, with each bound truncated to 16
    // bits.
    case UDM_GETRANGE: return MAKELONG(static_cast<WORD>(window->high), static_cast<WORD>(window->low));
    case UDM_SETRANGE32: {
      std::lock_guard guard(ModelLock());
      window->low = static_cast<int>(wParam), window->high = static_cast<int>(lParam);
      return 0;
    }
    case UDM_GETRANGE32:
      if (wParam) *reinterpret_cast<int*>(wParam) = window->low;
      if (lParam) *reinterpret_cast<int*>(lParam) = window->high;
      return 0;
    case UDM_SETPOS:
    case UDM_SETPOS32: {
      // The old position is read through CurrentPosition, so the buddy's current text is synced
      // first. UDM_SETPOS takes a signed 16-bit value.
      int old = CurrentPosition(window, nullptr);
      {
        std::lock_guard guard(ModelLock());
        window->position = Clamp(window, message == UDM_SETPOS ? static_cast<short>(LOWORD(lParam)) : static_cast<int>(lParam));
      }
      ShowInBuddy(window);
      return old;
    }
    case UDM_GETPOS: {
      bool error = false;
      int position = CurrentPosition(window, &error);
      // The high word is nonzero when the buddy text was unreadable or out of range.
      return MAKELONG(static_cast<WORD>(position), error ? 1 : 0);
    }
    case UDM_GETPOS32: {
      bool error = false;
      int position = CurrentPosition(window, &error);
      if (lParam) *reinterpret_cast<BOOL*>(lParam) = error;
      return position;
    }
    case UDM_SETBUDDY: {
      // The previous buddy is returned, even when the new handle is not a known window.
      HWND old = window->buddy;
      AttachBuddy(window, reinterpret_cast<HWND>(wParam));
      return reinterpret_cast<LRESULT>(old);
    }
    case UDM_GETBUDDY: return reinterpret_cast<LRESULT>(window->buddy);
    case UDM_SETBASE: {
      // Only bases 10 and 16 are accepted; any other returns 0 and changes nothing.
      if (wParam != 10 && wParam != 16) return 0;
      int old = window->base;
      {
        std::lock_guard guard(ModelLock());
        window->base = static_cast<int>(wParam);
      }
      ShowInBuddy(window);
      return old;
    }
    case UDM_GETBASE: return window->base;
    case UDM_SETACCEL: return TRUE;
    case UDM_GETACCEL: return 0;
    // A nonzero wParam means the up arrow.
    case kInternalArrow: Arrow(window, wParam != 0); return 0;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

LRESULT CALLBACK ProgressProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  WindowPtr window = Find(hwnd);
  if (!window) return 0;
  // The upper bound is max(low, high), so an inverted range pins every value to low. With low 50
  // and high 10, the position is always 50.
  auto clamp = [&](int value) { return std::clamp(value, window->low, std::max(window->low, window->high)); };
  // The lock is held for every handled case and released before DefWindowProcW, which takes
  // ModelLock itself for several messages.
  std::unique_lock guard(ModelLock());  // its messages only change its state
  switch (message) {
    case WM_CREATE: window->low = 0, window->high = 100, window->position = 0, window->step = 10; return 0;
    case PBM_SETRANGE: {
      // The previous range is returned with low in the low word and high in the high word, each
      // truncated to 16 bits.
      LRESULT old = MAKELONG(static_cast<WORD>(window->low), static_cast<WORD>(window->high));
      // PBM_SETRANGE's words are not sign-extended, so each bound lies in 0..65535. The position
      // is re-clamped to the new range.
      window->low = LOWORD(lParam), window->high = HIWORD(lParam);
      window->position = clamp(window->position);
      return old;
    }
    case PBM_SETRANGE32: {
      LRESULT old = MAKELONG(static_cast<WORD>(window->low), static_cast<WORD>(window->high));
      window->low = static_cast<int>(wParam), window->high = static_cast<int>(lParam);
      window->position = clamp(window->position);
      return old;
    }
    case PBM_GETRANGE:
      // The PBRANGE structure is filled when given. wParam nonzero selects low as the return
      // value, otherwise high.
      if (lParam) *reinterpret_cast<PBRANGE*>(lParam) = {window->low, window->high};
      return wParam ? window->low : window->high;
    case PBM_SETPOS: {
      int old = window->position;
      window->position = clamp(static_cast<int>(wParam));
      return old;
    }
    case PBM_DELTAPOS: {
      int old = window->position;
      window->position = clamp(old + static_cast<int>(wParam));
      return old;
    }
    case PBM_SETSTEP: {
      int old = window->step;
      window->step = static_cast<int>(wParam);
      return old;
    }
    case PBM_STEPIT: {
      // Past the end the bar starts again from the beginning.
      int old = window->position;
      int next = old + window->step;
      // For range 0..100, step 30 and position 90, next is 120, which wraps to 0 + 20 % 100 = 20.
      // max(1, ...) avoids division by zero when low equals high.
      window->position = next > window->high ? window->low + (next - window->high) % std::max(1, window->high - window->low)
                                             : clamp(next);
      return old;
    }
    case PBM_GETPOS: return window->position;
  }
  guard.unlock();
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

LRESULT CALLBACK TabProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  WindowPtr window = Find(hwnd);
  if (!window) return 0;
  switch (message) {
    case TCM_INSERTITEMW: {
      std::lock_guard guard(ModelLock());
      auto* item = reinterpret_cast<const TCITEMW*>(lParam);
      // A null item fails with -1. An index past the end appends.
      if (!item) return -1;
      size_t at = std::min<size_t>(wParam, window->items.size());
      window->items.insert(window->items.begin() + static_cast<long>(at),
                           ListItem{(item->mask & TCIF_TEXT) && item->pszText ? item->pszText : u"", item->lParam, false});
      // The first tab becomes current. Inserting at or before the current index shifts it, so the
      // same tab stays selected: current 2 with an insert at 1 becomes 3.
      if (window->current < 0) window->current = 0;
      else if (window->current >= static_cast<int>(at) && window->items.size() > 1) ++window->current;
      return static_cast<LRESULT>(at);
    }
    case TCM_DELETEITEM: {
      std::lock_guard guard(ModelLock());
      if (wParam >= window->items.size()) return FALSE;
      window->items.erase(window->items.begin() + static_cast<long>(wParam));
      // When the current index falls off the end it moves to the last tab, which is −1 once the
      // list is empty.
      if (window->current >= static_cast<int>(window->items.size())) window->current = static_cast<int>(window->items.size()) - 1;
      return TRUE;
    }
    case TCM_GETITEMCOUNT: return static_cast<LRESULT>(window->items.size());
    case TCM_GETCURSEL: return window->current;
    case TCM_SETCURSEL: {
      std::lock_guard guard(ModelLock());
      // An out-of-range index returns −1 and keeps the selection. This path sends no TCN_
      // notifications.
      if (wParam >= window->items.size()) return -1;
      int old = window->current;
      window->current = static_cast<int>(wParam);
      return old;
    }
    case WM_LBUTTONDOWN: {
      POINT at{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      std::vector<RECT> tabs;
      {
        std::lock_guard guard(ModelLock());
        // The tab rectangles are computed under the lock, then hit-tested outside it with right
        // and bottom exclusive.
        tabs = TabItemRects(window);
      }
      for (size_t i = 0; i < tabs.size(); ++i)
        if (at.x >= tabs[i].left && at.x < tabs[i].right && at.y >= tabs[i].top && at.y < tabs[i].bottom)
          return SendMessageW(hwnd, kInternalSelectItem, i, 0);
      return 0;
    }
    // A click on a tab: the parent may keep the current one.
    case kInternalSelectItem: {
      // An out-of-range index, or the tab already current, changes nothing and sends nothing.
      if (wParam >= window->items.size() || static_cast<int>(wParam) == window->current) return 0;
      NMHDR changing{nullptr, 0, TCN_SELCHANGING};
      // A nonzero reply to TCN_SELCHANGING keeps the current tab. TCN_SELCHANGE goes out only
      // after the index has changed.
      if (SendNotify(hwnd, changing)) return 0;
      {
        std::lock_guard guard(ModelLock());
        window->current = static_cast<int>(wParam);
      }
      NMHDR changed{nullptr, 0, TCN_SELCHANGE};
      SendNotify(hwnd, changed);
      return 0;
    }
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

}  // namespace platform::user
