// List boxes and combo boxes: items with texts and data, sorting, the
// current selection, finding, and the notifications of a user's choice.
#include <algorithm>

#include "platform/text.h"
#include "render.h"
#include "window.h"

namespace platform::user {
namespace {

// The answers the two controls give for the same item operations.
struct Codes {
  // Implements list box and combo box behavior on one vector of items per window, with a current
  // index and a top row, plus the field text and dropped state for combos. ItemMessage answers the
  // item messages both controls share, picking error codes and sort style by which Codes constant
  // it is given; each procedure handles the rest and falls back to DefWindowProcW. Clicks, keys,
  // typed letters and the wheel end in SetCurrent or Scroll, and the procedures then tell the
  // parent through NotifyParent. Changes to items, selection and scroll position are made under
  // ModelLock, and ScrollTo clamps the top row against the visible rows.
  LRESULT error, errorSpace;
};
// ItemMessage tells the controls apart by the address of these constants, so callers must pass
// kList or kCombo itself, never a copy.
constexpr Codes kList{LB_ERR, LB_ERRSPACE};
constexpr Codes kCombo{CB_ERR, CB_ERRSPACE};

bool LessIgnoringCase(const std::u16string& a, const std::u16string& b) {
  return platform::WideToLower(a) < platform::WideToLower(b);
}

LRESULT Insert(const WindowPtr& window, long index, LPCWSTR text, bool sorted, const Codes& codes) {
  std::lock_guard guard(ModelLock());
  std::u16string item = text ? std::u16string(text) : std::u16string();
  auto& items = window->items;
  if (sorted) {
    // upper_bound puts a new item after any equal ones: adding "b" to a, B, c lands at index 2.
    auto at = std::upper_bound(items.begin(), items.end(), item,
                               [](const std::u16string& value, const ListItem& it) { return LessIgnoringCase(value, it.text); });
    index = static_cast<long>(at - items.begin());
  } else if (index < 0) {
    index = static_cast<long>(items.size());
  } else if (static_cast<size_t>(index) > items.size()) {
    return codes.error;
  }
  items.insert(items.begin() + index, ListItem{item, 0, false});
  // Keeps current on the same item: with current at 2, inserting at 1 moves it to 3, while a
  // current of -1 is left alone.
  if (window->current >= index) ++window->current;
  return index;
}

LRESULT Delete(const WindowPtr& window, WPARAM index, const Codes& codes) {
  std::lock_guard guard(ModelLock());
  if (index >= window->items.size()) return codes.error;
  window->items.erase(window->items.begin() + static_cast<long>(index));
  // Deleting the current item clears the selection, a later current shifts down by one, and the
  // call returns the number of items left.
  if (window->current == static_cast<int>(index)) window->current = -1;
  else if (window->current > static_cast<int>(index)) --window->current;
  return static_cast<LRESULT>(window->items.size());
}

// Searches from the item after start, all the way round; a prefix match
// unless exact, without regard to case.
LRESULT FindItem(const WindowPtr& window, WPARAM start, LPCWSTR text, bool exact, const Codes& codes) {
  std::lock_guard guard(ModelLock());
  if (!text) return codes.error;
  std::u16string wanted = platform::WideToLower(text);
  size_t count = window->items.size();
  // A start of -1, or any start past the end, searches from item 0; otherwise from start + 1,
  // wrapping round, so with 5 items and start 3 the order is 4, 0, 1, 2, 3.
  size_t first = static_cast<int>(start) < 0 || start >= count ? 0 : start + 1;
  // An empty list runs no steps, which also keeps the modulo from dividing by zero, and an empty
  // text matches the first item checked as a prefix.
  for (size_t step = 0; step < count; ++step) {
    size_t index = (first + step) % count;
    std::u16string item = platform::WideToLower(window->items[index].text);
    if (exact ? item == wanted : item.compare(0, wanted.size(), wanted) == 0) return static_cast<LRESULT>(index);
  }
  return codes.error;
}

LRESULT CopyItem(const WindowPtr& window, WPARAM index, LPARAM buffer, const Codes& codes) {
  std::lock_guard guard(ModelLock());
  // The buffer must hold the text plus a terminator; the returned length leaves the terminator
  // out.
  if (index >= window->items.size() || !buffer) return codes.error;
  const auto& text = window->items[index].text;
  std::copy(text.begin(), text.end(), reinterpret_cast<LPWSTR>(buffer));
  reinterpret_cast<LPWSTR>(buffer)[text.size()] = 0;
  return static_cast<LRESULT>(text.size());
}

// Messages both controls answer the same way; handled is false for others.
LRESULT ItemMessage(const WindowPtr& window, UINT message, WPARAM wParam, LPARAM lParam, const Codes& codes,
                    bool& handled) {
  handled = true;
  bool list = &codes == &kList;
  // Sorting applies only to the ADDSTRING messages; INSERTSTRING always places the item where it
  // is asked.
  bool sorted = (window->style & (list ? LBS_SORT : CBS_SORT)) != 0;
  auto text = reinterpret_cast<LPCWSTR>(lParam);
  switch (message) {
    case LB_ADDSTRING:
    case CB_ADDSTRING: return Insert(window, -1, text, sorted, codes);
    case LB_INSERTSTRING:
    // wParam goes through int so that a WPARAM of -1 becomes -1 and appends.
    case CB_INSERTSTRING: return Insert(window, static_cast<long>(static_cast<int>(wParam)), text, false, codes);
    case LB_DELETESTRING:
    case CB_DELETESTRING: return Delete(window, wParam, codes);
    case LB_RESETCONTENT:
    case CB_RESETCONTENT: {
      std::lock_guard guard(ModelLock());
      window->items.clear();
      window->current = -1;
      // Resetting a combo box also empties its field text.
      if (!list) window->text.clear();
      return 0;
    }
    case LB_GETCOUNT:
    case CB_GETCOUNT: return static_cast<LRESULT>(window->items.size());
    case LB_GETCURSEL:
    case CB_GETCURSEL: return window->current >= 0 ? window->current : codes.error;
    case LB_GETTEXT:
    case CB_GETLBTEXT: return CopyItem(window, wParam, lParam, codes);
    case LB_GETTEXTLEN:
    case CB_GETLBTEXTLEN:
      return wParam < window->items.size() ? static_cast<LRESULT>(window->items[wParam].text.size()) : codes.error;
    case LB_GETITEMDATA:
    case CB_GETITEMDATA: return wParam < window->items.size() ? window->items[wParam].data : codes.error;
    case LB_SETITEMDATA:
    case CB_SETITEMDATA:
    {
      std::lock_guard guard(ModelLock());
      if (wParam >= window->items.size()) return codes.error;
      window->items[wParam].data = lParam;
      return TRUE;
    }
    case LB_FINDSTRING:
    case CB_FINDSTRING: return FindItem(window, wParam, text, false, codes);
    case LB_FINDSTRINGEXACT:
    case CB_FINDSTRINGEXACT: return FindItem(window, wParam, text, true, codes);
  }
  handled = false;
  return 0;
}

int LastTop(const WindowPtr& window) {
  // Gives the largest top row that still fills the view: 10 items in 4 rows gives 6, and fewer
  // items than rows gives 0.
  return std::max(0, static_cast<int>(window->items.size()) - VisibleRows(window));
}

void ScrollTo(const WindowPtr& window, int top) {
  std::lock_guard guard(ModelLock());
  window->topIndex = std::clamp(top, 0, LastTop(window));
}

// Scrolls as little as needed to bring an item into sight.
void EnsureVisible(const WindowPtr& window, int index) {
  if (index < 0) return;
  int rows = VisibleRows(window), top = window->topIndex;
  // An item above the view becomes the first row and one below becomes the last: with top 0, 4
  // rows and index 6, top becomes 3.
  if (index < top) top = index;
  else if (index >= top + rows) top = index - rows + 1;
  ScrollTo(window, top);
}

// The scroll-bar requests of WM_VSCROLL, also made by clicks and the wheel.
void Scroll(const WindowPtr& window, int request, int thumb = 0) {
  int rows = VisibleRows(window), top = window->topIndex;
  switch (request) {
    case SB_LINEUP: --top; break;
    case SB_LINEDOWN: ++top; break;
    // A page moves one row fewer than is visible, so one row overlaps, and always moves at least
    // one row.
    case SB_PAGEUP: top -= std::max(1, rows - 1); break;
    case SB_PAGEDOWN: top += std::max(1, rows - 1); break;
    case SB_TOP: top = 0; break;
    case SB_BOTTOM: top = LastTop(window); break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK: top = thumb; break;
    // Other requests, such as SB_ENDSCROLL, leave the position alone.
    default: return;
  }
  // Positions past either end, thumb positions included, are clamped by ScrollTo.
  ScrollTo(window, top);
}

void Wheel(const WindowPtr& window, WPARAM wParam) {
  // Scrolls three lines per notch, and positive deltas scroll up: a delta of -240 makes 6
  // SB_LINEDOWN steps, while any delta smaller than WHEEL_DELTA truncates to no scroll.
  int notches = static_cast<short>(HIWORD(wParam)) / WHEEL_DELTA;
  for (int i = 0; i < std::abs(notches) * 3; ++i) Scroll(window, notches > 0 ? SB_LINEUP : SB_LINEDOWN);
}

// A list's current item; out of range clears the selection and answers an error.
LRESULT SetCurrent(const WindowPtr& window, int index, const Codes& codes) {
  bool valid;
  {
    std::lock_guard guard(ModelLock());
    valid = index >= 0 && static_cast<size_t>(index) < window->items.size();
    window->current = valid ? index : -1;
    // Rewrites every selected flag so that at most the current item is selected, which drops any
    // multiple selection.
    for (size_t i = 0; i < window->items.size(); ++i) window->items[i].selected = static_cast<int>(i) == window->current;
    // A combo's field shows the chosen item's text, or nothing when the index is invalid.
    if (window->cls->builtin == Builtin::ComboBox) window->text = valid ? window->items[static_cast<size_t>(index)].text : u"";
  }
  // EnsureVisible ignores -1, so clearing the selection does not scroll.
  EnsureVisible(window, window->current);
  return valid ? index : codes.error;
}

// The item a key moves the selection to: arrows, page keys, Home and End.
int KeyTarget(const WindowPtr& window, WPARAM key) {
  int count = static_cast<int>(window->items.size()), rows = VisibleRows(window), current = window->current;
  switch (key) {
    // Results are not clamped here; callers clamp them to the items, so VK_UP on item 0 gives -1
    // and then stays at 0, and with no current item VK_UP, VK_DOWN and VK_NEXT all lead to item 0.
    case VK_UP: return current < 0 ? 0 : current - 1;
    case VK_DOWN: return current + 1;
    case VK_PRIOR: return current - std::max(1, rows - 1);
    case VK_NEXT: return current < 0 ? 0 : current + std::max(1, rows - 1);
    case VK_HOME: return 0;
    case VK_END: return count - 1;
  }
  // -2 marks keys that do not move the selection, since -1 is a real result before clamping.
  return -2;
}

// A typed letter picks the next item that starts with it.
int LetterTarget(const WindowPtr& window, WPARAM character) {
  // Control characters such as Enter and Backspace pick nothing.
  if (character < 0x20) return -1;
  std::u16string letter(1, static_cast<char16_t>(character));
  // Searching on from the current item makes repeated presses of one letter cycle through the
  // items that start with it.
  LRESULT found = FindItem(window, static_cast<WPARAM>(window->current), letter.c_str(), false, kList);
  return found == LB_ERR ? -1 : static_cast<int>(found);
}

// The row at a point of a list's client area (rows start below the border),
// or -1 below the last item.
int RowAt(const WindowPtr& window, int y, int top) {
  // max(1, ...) guards against a zero row height; with row height 16, top 1 and topIndex 2, a y of
  // 35 gives row 2 + 34 / 16 = 4.
  int row = window->topIndex + (y - top) / std::max(1, RowHeight(window));
  return y >= top && row < static_cast<int>(window->items.size()) ? row : -1;
}

bool HasScrollBar(const WindowPtr& window) {
  // A combo's list shows a bar whenever its items overflow, while a list box needs WS_VSCROLL and
  // either overflow or LBS_DISABLENOSCROLL.
  if (window->cls->builtin == Builtin::ComboBox) return static_cast<int>(window->items.size()) > VisibleRows(window);
  return (window->style & WS_VSCROLL) &&
         (static_cast<int>(window->items.size()) > VisibleRows(window) || (window->style & LBS_DISABLENOSCROLL));
}

// Opens a closed list; closes an open one, telling the parent how it ended.
void CloseOrOpen(HWND hwnd, const WindowPtr& window, WORD ending) {
  // The ending goes to the parent before CB_SHOWDROPDOWN closes the list and sends CBN_CLOSEUP, so
  // the parent sees CBN_SELENDOK or CBN_SELENDCANCEL first.
  if (window->dropped) NotifyParent(hwnd, ending);
  SendMessageW(hwnd, CB_SHOWDROPDOWN, !window->dropped, 0);
}

}  // namespace

LRESULT CALLBACK ListBoxProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  WindowPtr window = Find(hwnd);
  if (!window) return 0;
  bool handled = false;
  // The shared item messages are answered first, and only the rest reach the switch.
  LRESULT result = ItemMessage(window, message, wParam, lParam, kList, handled);
  if (handled) return result;
  // Without LBS_NOTIFY the parent hears nothing from this control.
  bool notify = (window->style & LBS_NOTIFY) != 0;
  switch (message) {
    case WM_GETDLGCODE: return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case LB_SETCURSEL: return SetCurrent(window, static_cast<int>(wParam), kList);
    case LB_SELECTSTRING: {
      LRESULT found = FindItem(window, wParam, reinterpret_cast<LPCWSTR>(lParam), false, kList);
      // Searches for a prefix from wParam, then selects the match; with no match the selection
      // stays as it was.
      return found == LB_ERR ? LB_ERR : SetCurrent(window, static_cast<int>(found), kList);
    }
    case LB_GETSEL:
      return wParam < window->items.size() ? (window->items[wParam].selected ? 1 : 0) : LB_ERR;
    case LB_SETSEL: {
      std::lock_guard guard(ModelLock());
      // An lParam of -1 applies the state to every item; this changes neither the current index
      // nor sends a notification.
      for (size_t i = 0; i < window->items.size(); ++i)
        if (static_cast<int>(lParam) == -1 || i == static_cast<size_t>(lParam)) window->items[i].selected = wParam != 0;
      return 0;
    }
    case LB_GETSELCOUNT:
      return std::count_if(window->items.begin(), window->items.end(), [](const ListItem& item) { return item.selected; });
    case LB_GETSELITEMS: {
      int stored = 0;
      // Copies at most wParam indices, in ascending order, into the int array lParam points to,
      // and returns how many were written.
      for (size_t i = 0; i < window->items.size() && stored < static_cast<int>(wParam); ++i)
        if (window->items[i].selected) reinterpret_cast<int*>(lParam)[stored++] = static_cast<int>(i);
      return stored;
    }
    case LB_GETTOPINDEX: return window->topIndex;
    case LB_SETTOPINDEX:
      // An index past the end fails unless the list is empty; valid ones are still clamped to
      // LastTop, so the item may not end up on the top row.
      if (wParam >= window->items.size() && !window->items.empty()) return LB_ERR;
      ScrollTo(window, static_cast<int>(wParam));
      return 0;
    case LB_GETITEMHEIGHT: return RowHeight(window);
    case LB_SETITEMHEIGHT: return 0;
    case LB_GETITEMRECT: {
      if (wParam >= window->items.size() || !lParam) return LB_ERR;
      // Rows start one pixel below the border and are placed relative to the top row, so items
      // scrolled above it get a negative y.
      int height = RowHeight(window), y = 1 + (static_cast<int>(wParam) - window->topIndex) * height;
      *reinterpret_cast<RECT*>(lParam) = {1, y, window->rect.right - window->rect.left - 1, y + height};
      return 0;
    }
    case WM_VSCROLL: Scroll(window, LOWORD(wParam), static_cast<short>(HIWORD(wParam))); return 0;
    case WM_MOUSEWHEEL: Wheel(window, wParam); return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      SetFocus(hwnd);
      int x = static_cast<short>(LOWORD(lParam)), y = static_cast<short>(HIWORD(lParam));
      int width = window->rect.right - window->rect.left, height = window->rect.bottom - window->rect.top;
      // A click in the scroll-bar strip at the right edge becomes a scroll request through
      // ScrollBarHit and never selects.
      if (HasScrollBar(window) && x >= width - 1 - kScrollBarWidth) {
        Scroll(window, ScrollBarHit(RECT{0, 1, kScrollBarWidth, height - 1}, y, window->topIndex, VisibleRows(window),
                                    static_cast<int>(window->items.size())));
        return 0;
      }
      int row = RowAt(window, y, 1);
      if (row < 0) return 0;
      // A press selects through kInternalSelectItem, while a double-click only notifies, since the
      // press that began it has already selected.
      if (message == WM_LBUTTONDOWN) {
        SendMessageW(hwnd, kInternalSelectItem, static_cast<WPARAM>(row), 0);
      } else if (notify) {
        NotifyParent(hwnd, LBN_DBLCLK);
      }
      return 0;
    }
    case WM_CHAR:
      if (int target = LetterTarget(window, wParam); target >= 0 && target != window->current) {
        SetCurrent(window, target, kList);
        if (notify) NotifyParent(hwnd, LBN_SELCHANGE);
      }
      return 0;
    case kInternalSelectItem:
      SetFocus(hwnd);
      // Multiple and extended selection toggle the clicked item and move the current index without
      // clearing the others; single selection goes through SetCurrent.
      if (window->style & (LBS_MULTIPLESEL | LBS_EXTENDEDSEL)) {
        std::lock_guard guard(ModelLock());
        if (wParam < window->items.size()) window->items[wParam].selected = !window->items[wParam].selected;
        window->current = static_cast<int>(wParam);
      } else {
        SetCurrent(window, static_cast<int>(wParam), kList);
      }
      EnsureVisible(window, static_cast<int>(wParam));
      // LBN_SELCHANGE is sent even when the same item is clicked again.
      if (notify) NotifyParent(hwnd, LBN_SELCHANGE);
      return 0;
    case WM_KEYDOWN: {
      int target = KeyTarget(window, wParam);
      // Non-navigation keys, and any key in an empty list, go on to DefWindowProcW.
      if (target == -2 || window->items.empty()) break;
      // The target is clamped into the items, so End on 10 items gives 9 and Page Up near the top
      // gives 0.
      int next = std::clamp(target, 0, static_cast<int>(window->items.size()) - 1);
      if (next != window->current) {
        SetCurrent(window, next, kList);
        if (notify) NotifyParent(hwnd, LBN_SELCHANGE);
      }
      return 0;
    }
    case WM_SETFOCUS:
      if (notify) NotifyParent(hwnd, LBN_SETFOCUS);
      return 0;
    case WM_KILLFOCUS:
      if (notify) NotifyParent(hwnd, LBN_KILLFOCUS);
      return 0;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

LRESULT CALLBACK ComboBoxProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  WindowPtr window = Find(hwnd);
  if (!window) return 0;
  bool handled = false;
  LRESULT result = ItemMessage(window, message, wParam, lParam, kCombo, handled);
  if (handled) return result;
  // The low two style bits hold the kind of combo; every kind except CBS_DROPDOWNLIST has an
  // editable field.
  bool editable = (window->style & 0x3) != CBS_DROPDOWNLIST;
  switch (message) {
    // While its list is down, Enter and Escape are the list's.
    case WM_GETDLGCODE:
      return DLGC_WANTARROWS | DLGC_WANTCHARS | (editable ? DLGC_HASSETSEL : 0) | (window->dropped ? DLGC_WANTALLKEYS : 0);
    case CB_SETCURSEL: return SetCurrent(window, static_cast<int>(wParam), kCombo);
    case CB_SELECTSTRING: {
      LRESULT found = FindItem(window, wParam, reinterpret_cast<LPCWSTR>(lParam), false, kCombo);
      return found == CB_ERR ? CB_ERR : SetCurrent(window, static_cast<int>(found), kCombo);
    }
    case CB_SHOWDROPDOWN:
      // Acts only on a real change: CBN_DROPDOWN goes out before opening and CBN_CLOSEUP after
      // closing.
      if ((wParam != 0) != window->dropped) {
        if (wParam) NotifyParent(hwnd, CBN_DROPDOWN);
        {
          std::lock_guard guard(ModelLock());
          window->dropped = wParam != 0;
          // The selection is recorded at each change so that Escape can restore the one the list
          // opened with.
          window->selectionWhenDropped = window->current;
        }
        EnsureVisible(window, window->current);
        if (!wParam) NotifyParent(hwnd, CBN_CLOSEUP);
      }
      return TRUE;
    case CB_GETDROPPEDSTATE: return window->dropped;
    case CB_LIMITTEXT: {
      std::lock_guard guard(ModelLock());
      // Zero means no limit, stored as 0x7FFFFFFE.
      window->limit = wParam ? static_cast<UINT>(wParam) : 0x7FFFFFFE;
      return TRUE;
    }
    case CB_SETITEMHEIGHT: return 0;
    // An index of -1 asks for the field's height, taken as the bottom of the field rectangle.
    case CB_GETITEMHEIGHT: return static_cast<int>(wParam) == -1 ? ComboFieldRect(window).bottom : RowHeight(window);
    case EM_SETSEL: return 0;
    // The user opens the list and picks an item.
    case kInternalSelectItem:
      SetFocus(hwnd);
      // Opening first gives the parent the full sequence CBN_DROPDOWN, CBN_SELCHANGE,
      // CBN_SELENDOK, then CBN_CLOSEUP.
      SendMessageW(hwnd, CB_SHOWDROPDOWN, TRUE, 0);
      SetCurrent(window, static_cast<int>(wParam), kCombo);
      NotifyParent(hwnd, CBN_SELCHANGE);
      NotifyParent(hwnd, CBN_SELENDOK);
      SendMessageW(hwnd, CB_SHOWDROPDOWN, FALSE, 0);
      return 0;
    case WM_KEYDOWN: {
      if (wParam == VK_F4) {
        CloseOrOpen(hwnd, window, CBN_SELENDOK);
        return 0;
      }
      if (window->dropped && (wParam == VK_RETURN || wParam == VK_ESCAPE)) {
        // Escape restores the selection the list opened with and reports that change before
        // closing with CBN_SELENDCANCEL.
        if (wParam == VK_ESCAPE && window->selectionWhenDropped != window->current) {
          SetCurrent(window, window->selectionWhenDropped, kCombo);
          NotifyParent(hwnd, CBN_SELCHANGE);
        }
        CloseOrOpen(hwnd, window, wParam == VK_RETURN ? CBN_SELENDOK : CBN_SELENDCANCEL);
        return 0;
      }
      // Arrow, page, Home and End keys work as in the list box, but the combo always notifies.
      int target = KeyTarget(window, wParam);
      if (target == -2 || window->items.empty()) break;
      int next = std::clamp(target, 0, static_cast<int>(window->items.size()) - 1);
      if (next != window->current) {
        SetCurrent(window, next, kCombo);
        NotifyParent(hwnd, CBN_SELCHANGE);
      }
      return 0;
    }
    case WM_SYSKEYDOWN:
      if (wParam == VK_DOWN || wParam == VK_UP) {  // Alt+arrow opens and closes the list
        CloseOrOpen(hwnd, window, CBN_SELENDOK);
        return 0;
      }
      break;
    case WM_VSCROLL: Scroll(window, LOWORD(wParam), static_cast<short>(HIWORD(wParam))); return 0;
    case WM_MOUSEWHEEL:
      if (window->dropped) {
        Wheel(window, wParam);
      } else if (!window->items.empty()) {
        // A closed combo steps one item per wheel message whatever the delta: up selects the
        // previous item and down the next.
        int next = std::clamp(window->current + (static_cast<short>(HIWORD(wParam)) > 0 ? -1 : 1), 0,
                              static_cast<int>(window->items.size()) - 1);
        if (next != window->current) {
          SetCurrent(window, next, kCombo);
          NotifyParent(hwnd, CBN_SELCHANGE);
        }
      }
      return 0;
    // A click on the field opens or closes the list; one on a row of the
    // open list picks it.
    case WM_LBUTTONDOWN: {
      SetFocus(hwnd);
      int x = static_cast<short>(LOWORD(lParam)), y = static_cast<short>(HIWORD(lParam));
      RECT field = ComboFieldRect(window), list = ComboListRect(window);
      // Any click while the list is closed, or on the field while it is open, toggles the list.
      if (!window->dropped || y < field.bottom) {
        CloseOrOpen(hwnd, window, CBN_SELENDOK);
        return 0;
      }
      if (HasScrollBar(window) && x >= list.right - 1 - kScrollBarWidth) {
        Scroll(window, ScrollBarHit(RECT{0, list.top + 1, kScrollBarWidth, list.bottom - 1}, y, window->topIndex,
                                    VisibleRows(window), static_cast<int>(window->items.size())));
        return 0;
      }
      int row = RowAt(window, y, list.top + 1);
      // A click below the last item leaves the list open.
      if (row < 0) return 0;
      if (row != window->current) {
        SetCurrent(window, row, kCombo);
        NotifyParent(hwnd, CBN_SELCHANGE);
      }
      // Picking a row closes the list with CBN_SELENDOK even when that row was already selected.
      CloseOrOpen(hwnd, window, CBN_SELENDOK);
      return 0;
    }
    case WM_CHAR:
      // A drop-down list has no field, so typing picks items by their first letter instead.
      if (!editable) {
        if (int target = LetterTarget(window, wParam); target >= 0 && target != window->current) {
          SetCurrent(window, target, kCombo);
          NotifyParent(hwnd, CBN_SELCHANGE);
        }
        return 0;
      }
      {
        std::lock_guard guard(ModelLock());
        // Backspace removes the last character and printable characters are appended up to the
        // limit; anything else returns without notifying.
        if (wParam == VK_BACK) {
          if (!window->text.empty()) window->text.pop_back();
        } else if (wParam >= 0x20 && window->text.size() < window->limit) {
          window->text += static_cast<char16_t>(wParam);
        } else {
          return 0;
        }
        // Edited text no longer names an item, so the selection is cleared without CBN_SELCHANGE.
        window->current = -1;
      }
      NotifyParent(hwnd, CBN_EDITUPDATE);
      NotifyParent(hwnd, CBN_EDITCHANGE);
      return 0;
    case WM_SETFOCUS: NotifyParent(hwnd, CBN_SETFOCUS); return 0;
    case WM_KILLFOCUS:
      // Losing focus closes an open list as a cancellation before CBN_KILLFOCUS.
      if (window->dropped) CloseOrOpen(hwnd, window, CBN_SELENDCANCEL);
      NotifyParent(hwnd, CBN_KILLFOCUS);
      return 0;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

}  // namespace platform::user
