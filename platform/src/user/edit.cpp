// The edit control: text with a selection, a length limit, read-only and
// password styles, typing one character at a time, and EN_UPDATE/EN_CHANGE
// after every change of its text.
#include <algorithm>

#include "render.h"
#include "window.h"

namespace platform::user {
namespace {

// Every edit starts with this limit at WM_CREATE. EM_LIMITTEXT replaces it, and ReplaceSelection
// enforces it counted in UTF-16 code units.
constexpr UINT kDefaultLimit = 32767;

// Runs after each change of the text and tells the parent in a fixed order: EN_UPDATE first, then
// EN_CHANGE.
void Changed(HWND hwnd) {
  NotifyParent(hwnd, EN_UPDATE);
  NotifyParent(hwnd, EN_CHANGE);
}

bool Multiline(const WindowPtr& window) { return (window->style & ES_MULTILINE) != 0; }

// A single-line edit counts as one line spanning the whole text, so LineOf and the line messages
// work the same for both kinds. Multi-line edits take their lines from EditLines.
std::vector<EditLine> Lines(const WindowPtr& window) {
  if (Multiline(window)) return EditLines(window);
  return {{0, window->text.size()}};
}

// The line a character position is on (the caret after the end of a
// line is on that line).
size_t LineOf(const std::vector<EditLine>& lines, size_t position) {
  size_t line = 0;
  while (line + 1 < lines.size() && lines[line + 1].start <= position) ++line;
  return line;
}

// This is the largest top line that still fills the view. With 10 lines and 4 visible rows it is
// 6; with fewer lines than rows it is 0.
int LastTop(const WindowPtr& window, const std::vector<EditLine>& lines) {
  return std::max(0, static_cast<int>(lines.size()) - VisibleRows(window));
}

// Scrolls by lines (multi-line edits only); answers how far it went.
int ScrollLines(const WindowPtr& window, int lines) {
  if (!Multiline(window)) return 0;
  std::lock_guard guard(ModelLock());
  // The new top is clamped to 0..LastTop, so the returned count is the movement actually made. For
  // example, top 2 asked to move -5 ends at 0 and returns -2.
  int top = std::clamp(window->topIndex + lines, 0, LastTop(window, Lines(window)));
  int moved = top - window->topIndex;
  window->topIndex = top;
  return moved;
}

void ScrollCaretIntoView(const WindowPtr& window) {
  if (!Multiline(window)) return;
  std::lock_guard guard(ModelLock());
  auto lines = Lines(window);
  int line = static_cast<int>(LineOf(lines, window->selEnd)), rows = VisibleRows(window);
  int top = window->topIndex;
  if (line < top) top = line;
  else if (line >= top + rows) top = line - rows + 1;
  window->topIndex = std::clamp(top, 0, LastTop(window, lines));
}

int ScrollRequest(const WindowPtr& window, int request, int thumb) {
  // A page is one row less than the visible rows, so one line stays in view, and it is never less
  // than 1.
  int rows = std::max(1, VisibleRows(window) - 1);
  switch (request) {
    case SB_LINEUP: return ScrollLines(window, -1);
    case SB_LINEDOWN: return ScrollLines(window, 1);
    case SB_PAGEUP: return ScrollLines(window, -rows);
    case SB_PAGEDOWN: return ScrollLines(window, rows);
    case SB_TOP: return ScrollLines(window, -window->topIndex);
    // This delta is far beyond any text; the clamp in ScrollLines cuts it down to LastTop.
    case SB_BOTTOM: return ScrollLines(window, 1 << 20);
    case SB_THUMBPOSITION:
    // thumb is an absolute line number, turned here into a delta from the current top.
    case SB_THUMBTRACK: return ScrollLines(window, thumb - window->topIndex);
  }
  return 0;
}

// The caret moved by lines (arrows, page keys) keeps its column as far as
// the target line allows.
DWORD MoveByLines(const WindowPtr& window, int delta) {
  auto lines = Lines(window);
  size_t line = LineOf(lines, window->selEnd);
  // Column is the caret's offset in its line: caret 7 on a line starting at 5 is column 2. If the
  // target line is shorter, the caret stops at that line's end.
  size_t column = window->selEnd - lines[line].start;
  // Clamped to the first and last line, so Up on the first line or Down on the last keeps the
  // caret on its line.
  size_t target = static_cast<size_t>(std::clamp(static_cast<int>(line) + delta, 0, static_cast<int>(lines.size()) - 1));
  return static_cast<DWORD>(std::min(lines[target].start + column, lines[target].end));
}

// Replaces the selection; false when the limit leaves no room.
bool ReplaceSelection(const WindowPtr& window, std::u16string insert) {
  {
    std::lock_guard guard(ModelLock());
    // The selection may be stored backwards (selStart after selEnd). Here it is ordered and then
    // cut to the text length.
    DWORD start = std::min(window->selStart, window->selEnd), end = std::max(window->selStart, window->selEnd);
    start = std::min<DWORD>(start, static_cast<DWORD>(window->text.size()));
    end = std::min<DWORD>(end, static_cast<DWORD>(window->text.size()));
    // remaining is the length once the selection is removed. With limit 10, text 8 and one
    // character selected, remaining is 7, so a 5-character insert is cut to 3. If remaining
    // already reaches the limit, nothing changes and false comes back, which WM_CHAR reports as
    // EN_MAXTEXT.
    size_t remaining = window->text.size() - (end - start);
    if (remaining + insert.size() > window->limit) {
      if (remaining >= window->limit) return false;
      insert.resize(window->limit - remaining);
    }
    // Case folding touches only ASCII letters. It runs after the cut, so the limit counts the same
    // characters that are stored.
    if (window->style & ES_UPPERCASE)
      for (auto& c : insert) c = (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - 32) : c;
    if (window->style & ES_LOWERCASE)
      for (auto& c : insert) c = (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c;
    window->text.replace(start, end - start, insert);
    // The caret collapses right after the inserted text.
    window->selStart = window->selEnd = start + static_cast<DWORD>(insert.size());
    window->modified = true;
  }
  // ScrollCaretIntoView takes ModelLock itself, so it and the notifications run only after the
  // scoped lock above has ended.
  ScrollCaretIntoView(window);
  Changed(window->handle);
  return true;
}

void Select(const WindowPtr& window, long start, long end) {
  std::lock_guard guard(ModelLock());
  long length = static_cast<long>(window->text.size());
  if (start == -1) {  // keep the caret, drop the selection
    window->selStart = window->selEnd;
    return;
  }
  // A negative end, or one past the text, means the end of the text: (2, -1) on 10 characters
  // selects 2..10. The pair is then stored in order, so (8, 3) selects 3..8.
  if (end < 0 || end > length) end = length;
  start = std::clamp(start, 0L, length);
  window->selStart = static_cast<DWORD>(std::min(start, end));
  window->selEnd = static_cast<DWORD>(std::max(start, end));
}

// The up-down control whose buddy this edit is and that takes its arrows.
HWND ArrowKeysOwner(const WindowPtr& window) {
  // Only a buddy that is an up-down control with UDS_ARROWKEYS qualifies. Otherwise the result is
  // null and the arrow key is dropped.
  WindowPtr updown = Find(window->buddy);
  return updown && updown->cls->builtin == Builtin::UpDown && (updown->style & UDS_ARROWKEYS) ? updown->handle : nullptr;
}

}  // namespace

LRESULT CALLBACK EditProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  WindowPtr window = Find(hwnd);
  if (!window) return 0;
  // Read once per message; EM_SETREADONLY changes the style for later messages.
  bool readOnly = (window->style & ES_READONLY) != 0;
  switch (message) {
    case WM_CREATE: {
      std::lock_guard guard(ModelLock());
      window->limit = kDefaultLimit;
      // ES_PASSWORD at creation sets a default mask character; EM_SETPASSWORDCHAR can replace or
      // clear it later.
      if (window->style & ES_PASSWORD) window->passwordChar = u'\x25CF';
      return 0;
    }
    case WM_GETDLGCODE: {
      LRESULT code = DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS;
      // Only a multi-line edit with ES_WANTRETURN asks for all keys, so that Enter reaches it
      // rather than the dialog.
      if ((window->style & ES_MULTILINE) && (window->style & ES_WANTRETURN)) code |= DLGC_WANTALLKEYS;
      return code;
    }
    case WM_SETTEXT: {
      {
        std::lock_guard guard(ModelLock());
        // A null lParam clears the text. The caret and the view both return to the start, and the
        // modified flag is cleared.
        window->text = lParam ? std::u16string(reinterpret_cast<LPCWSTR>(lParam)) : std::u16string();
        window->selStart = window->selEnd = 0;
        window->topIndex = 0;
        window->modified = false;
      }
      // Only single-line edits send EN_UPDATE/EN_CHANGE for WM_SETTEXT; a multi-line edit stays
      // silent here.
      if (!(window->style & ES_MULTILINE)) Changed(hwnd);
      return TRUE;
    }
    case WM_CHAR: {
      WCHAR c = static_cast<WCHAR>(wParam);
      if (c == VK_BACK) {
        if (readOnly) return 0;
        // With no selection, Backspace widens the selection one character to the left and removes
        // it through ReplaceSelection. At position 0 it does nothing.
        if (window->selStart == window->selEnd) {
          if (window->selStart == 0) return 0;
          std::lock_guard guard(ModelLock());
          window->selStart -= 1;
        }
        ReplaceSelection(window, u"");
        return 0;
      }
      // Enter counts as text only in a multi-line edit, where it inserts the two characters CR LF.
      // Every other character below 0x20 is ignored without a beep.
      bool newline = c == u'\r' && (window->style & ES_MULTILINE);
      if (c < 0x20 && !newline) return 0;
      // In a read-only edit, or for a non-digit in an ES_NUMBER edit, the key beeps and the text
      // stays unchanged.
      if (readOnly || ((window->style & ES_NUMBER) && (c < u'0' || c > u'9'))) {
        MessageBeep(0);
        return 0;
      }
      if (!ReplaceSelection(window, newline ? std::u16string(u"\r\n") : std::u16string(1, c)))
        NotifyParent(hwnd, EN_MAXTEXT);
      return 0;
    }
    case WM_KEYDOWN: {
      DWORD length = static_cast<DWORD>(window->text.size());
      // Movement keys work from selEnd. At the end of this case the selection collapses onto the
      // new caret, so these keys never extend a selection.
      DWORD caret = window->selEnd;
      switch (wParam) {
        case VK_LEFT: caret = caret ? caret - 1 : 0; break;
        case VK_RIGHT: caret = std::min(caret + 1, length); break;
        case VK_HOME: caret = 0; break;
        case VK_END: caret = length; break;
        case VK_UP:
        case VK_DOWN:
          if (Multiline(window)) {
            caret = MoveByLines(window, wParam == VK_UP ? -1 : 1);
            break;
          }
          // In a single-line edit, Up and Down go to the buddy up-down control, if any, through
          // kInternalArrow with wParam 1 for Up; the caret stays put.
          if (HWND updown = ArrowKeysOwner(window)) SendMessageW(updown, kInternalArrow, wParam == VK_UP, 0);
          return 0;
        case VK_PRIOR:
        case VK_NEXT: {
          if (!Multiline(window)) return 0;
          // Page keys move both the caret and the view by visible rows minus one. With 10 rows
          // they move 9 lines.
          int page = std::max(1, VisibleRows(window) - 1) * (wParam == VK_PRIOR ? -1 : 1);
          caret = MoveByLines(window, page);
          ScrollLines(window, page);
          break;
        }
        case VK_DELETE:
          if (readOnly) return 0;
          // With no selection, Delete selects the next character and removes it. At the end of the
          // text it does nothing.
          if (window->selStart == window->selEnd) {
            if (window->selEnd >= length) return 0;
            std::lock_guard guard(ModelLock());
            window->selEnd += 1;
          }
          ReplaceSelection(window, u"");
          return 0;
        // Any other key goes to DefWindowProcW without moving the caret.
        default: return DefWindowProcW(hwnd, message, wParam, lParam);
      }
      {
        std::lock_guard guard(ModelLock());
        window->selStart = window->selEnd = caret;
      }
      ScrollCaretIntoView(window);
      return 0;
    }
    // A click puts the caret at the end of the line clicked (of the text,
    // in a single-line edit); on the scroll bar it scrolls.
    case WM_LBUTTONDOWN: {
      SetFocus(hwnd);
      int x = static_cast<short>(LOWORD(lParam)), y = static_cast<short>(HIWORD(lParam));
      int width = window->rect.right - window->rect.left, height = window->rect.bottom - window->rect.top;
      auto lines = Lines(window);
      // A click in the rightmost strip of a multi-line edit with WS_VSCROLL goes to the scroll
      // bar. ScrollBarHit turns its y into a scroll request from the top line, the visible rows
      // and the line count.
      if (Multiline(window) && (window->style & WS_VSCROLL) && x >= width - 1 - kScrollBarWidth) {
        ScrollRequest(window, ScrollBarHit(RECT{0, 1, kScrollBarWidth, height - 1}, y, window->topIndex,
                                           VisibleRows(window), static_cast<int>(lines.size())), 0);
        return 0;
      }
      size_t line = Multiline(window) ? static_cast<size_t>(std::clamp(
                                            window->topIndex + (y - 2) / std::max(1, RowHeight(window)), 0,
                                            static_cast<int>(lines.size()) - 1))
                                      : 0;
      std::lock_guard guard(ModelLock());
      // x plays no part: the selection collapses at the end of the chosen line.
      window->selStart = window->selEnd = static_cast<DWORD>(lines[line].end);
      return 0;
    }
    case WM_VSCROLL: ScrollRequest(window, LOWORD(wParam), static_cast<short>(HIWORD(wParam))); return 0;
    // One notch of WHEEL_DELTA forward gives -3 and scrolls three lines up; a notch back scrolls
    // three lines down.
    case WM_MOUSEWHEEL: ScrollLines(window, -3 * static_cast<short>(HIWORD(wParam)) / WHEEL_DELTA); return 0;
    case EM_SCROLL: {
      int moved = ScrollRequest(window, static_cast<int>(wParam), 0);
      // A multi-line edit returns the lines moved in the low word and TRUE in the high word; a
      // single-line edit returns FALSE.
      return Multiline(window) ? MAKELRESULT(static_cast<WORD>(moved), TRUE) : FALSE;
    }
    case EM_LINESCROLL: ScrollLines(window, static_cast<int>(lParam)); return Multiline(window);
    case EM_SCROLLCARET: ScrollCaretIntoView(window); return TRUE;
    case EM_GETFIRSTVISIBLELINE: return Multiline(window) ? window->topIndex : 0;
    case EM_GETLINECOUNT: return static_cast<LRESULT>(Lines(window).size());
    case EM_LINEFROMCHAR: {
      // wParam -1 stands for the caret's position.
      DWORD position = static_cast<int>(wParam) == -1 ? window->selEnd : static_cast<DWORD>(wParam);
      return static_cast<LRESULT>(LineOf(Lines(window), position));
    }
    case EM_LINEINDEX: {
      auto lines = Lines(window);
      size_t line = static_cast<int>(wParam) == -1 ? LineOf(lines, window->selEnd) : wParam;
      // A line number past the last line returns -1; wParam -1 means the caret's line.
      return line < lines.size() ? static_cast<LRESULT>(lines[line].start) : -1;
    }
    case EM_LINELENGTH: {
      auto lines = Lines(window);
      if (static_cast<int>(wParam) == -1) return 0;
      // wParam is a character position here, and the length of the line holding it is returned.
      // With wParam -1 the result is 0.
      const EditLine& line = lines[LineOf(lines, static_cast<size_t>(wParam))];
      return static_cast<LRESULT>(line.end - line.start);
    }
    // The buffer's first WORD gives its size in characters; no terminator.
    case EM_GETLINE: {
      auto lines = Lines(window);
      size_t line = Multiline(window) ? wParam : 0;
      if (!lParam || line >= lines.size()) return 0;
      auto* buffer = reinterpret_cast<LPWSTR>(lParam);
      // The capacity is read from the buffer's first WORD before the copy overwrites it.
      size_t size = *reinterpret_cast<const WORD*>(buffer);
      // At most the capacity is copied. With capacity 4 and a 10-character line, 4 characters are
      // copied and 4 is returned.
      size_t length = std::min(lines[line].end - lines[line].start, size);
      std::copy_n(window->text.begin() + static_cast<long>(lines[line].start), length, buffer);
      return static_cast<LRESULT>(length);
    }
    case WM_SETFOCUS: NotifyParent(hwnd, EN_SETFOCUS); return 0;
    case WM_KILLFOCUS: NotifyParent(hwnd, EN_KILLFOCUS); return 0;
    case EM_GETSEL: {
      if (wParam) *reinterpret_cast<DWORD*>(wParam) = std::min(window->selStart, window->selEnd);
      if (lParam) *reinterpret_cast<DWORD*>(lParam) = std::max(window->selStart, window->selEnd);
      // Each end is packed into 16 bits and saturates at 0xFFFF, so longer texts need the out
      // pointers, either of which may be null.
      return MAKELRESULT(std::min<DWORD>(std::min(window->selStart, window->selEnd), 0xFFFF),
                         std::min<DWORD>(std::max(window->selStart, window->selEnd), 0xFFFF));
    }
    // Both values pass through int first, so a -1 packed in a WPARAM reaches Select as -1.
    case EM_SETSEL: Select(window, static_cast<long>(static_cast<int>(wParam)), static_cast<long>(static_cast<int>(lParam))); return 0;
    case EM_REPLACESEL:
      ReplaceSelection(window, lParam ? std::u16string(reinterpret_cast<LPCWSTR>(lParam)) : std::u16string());
      return 0;
    case EM_LIMITTEXT: {
      std::lock_guard guard(ModelLock());
      // Zero asks for no practical limit and stores the fixed maximum instead.
      window->limit = wParam ? static_cast<UINT>(wParam) : 0x7FFFFFFE;
      return 0;
    }
    case EM_GETLIMITTEXT: return window->limit;
    case EM_SETREADONLY: {
      std::lock_guard guard(ModelLock());
      if (wParam) window->style |= ES_READONLY;
      else window->style &= ~ES_READONLY;
      return TRUE;
    }
    case EM_SETPASSWORDCHAR: {
      std::lock_guard guard(ModelLock());
      window->passwordChar = static_cast<WCHAR>(wParam);
      // A zero character also clears ES_PASSWORD; any other character sets it.
      if (wParam) window->style |= ES_PASSWORD;
      else window->style &= ~ES_PASSWORD;
      return 0;
    }
    case EM_GETPASSWORDCHAR: return window->passwordChar;
    case EM_GETMODIFY: return window->modified;
    case EM_SETMODIFY: {
      std::lock_guard guard(ModelLock());
      window->modified = wParam != 0;
      return 0;
    }
    case EM_CANUNDO:
    // No undo history is kept, so both answer FALSE.
    case EM_UNDO: return FALSE;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

}  // namespace platform::user
