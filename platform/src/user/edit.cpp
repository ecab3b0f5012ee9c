// The edit control: text with a selection, a length limit, read-only and
// password styles, typing one character at a time, and EN_UPDATE/EN_CHANGE
// after every change of its text.
#include <algorithm>

#include "window.h"

namespace platform::user {
namespace {

constexpr UINT kDefaultLimit = 32767;

void Changed(HWND hwnd) {
  NotifyParent(hwnd, EN_UPDATE);
  NotifyParent(hwnd, EN_CHANGE);
}

// Replaces the selection; false when the limit leaves no room.
bool ReplaceSelection(const WindowPtr& window, std::u16string insert) {
  {
    std::lock_guard guard(ModelLock());
    DWORD start = std::min(window->selStart, window->selEnd), end = std::max(window->selStart, window->selEnd);
    start = std::min<DWORD>(start, static_cast<DWORD>(window->text.size()));
    end = std::min<DWORD>(end, static_cast<DWORD>(window->text.size()));
    size_t remaining = window->text.size() - (end - start);
    if (remaining + insert.size() > window->limit) {
      if (remaining >= window->limit) return false;
      insert.resize(window->limit - remaining);
    }
    if (window->style & ES_UPPERCASE)
      for (auto& c : insert) c = (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - 32) : c;
    if (window->style & ES_LOWERCASE)
      for (auto& c : insert) c = (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c;
    window->text.replace(start, end - start, insert);
    window->selStart = window->selEnd = start + static_cast<DWORD>(insert.size());
    window->modified = true;
  }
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
  if (end < 0 || end > length) end = length;
  start = std::clamp(start, 0L, length);
  window->selStart = static_cast<DWORD>(std::min(start, end));
  window->selEnd = static_cast<DWORD>(std::max(start, end));
}

// The up-down control whose buddy this edit is and that takes its arrows.
HWND ArrowKeysOwner(const WindowPtr& window) {
  WindowPtr updown = Find(window->buddy);
  return updown && updown->cls->builtin == Builtin::UpDown && (updown->style & UDS_ARROWKEYS) ? updown->handle : nullptr;
}

}  // namespace

LRESULT CALLBACK EditProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  WindowPtr window = Find(hwnd);
  if (!window) return 0;
  bool readOnly = (window->style & ES_READONLY) != 0;
  switch (message) {
    case WM_CREATE: {
      std::lock_guard guard(ModelLock());
      window->limit = kDefaultLimit;
      if (window->style & ES_PASSWORD) window->passwordChar = u'\x25CF';
      return 0;
    }
    case WM_GETDLGCODE: {
      LRESULT code = DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS;
      if ((window->style & ES_MULTILINE) && (window->style & ES_WANTRETURN)) code |= DLGC_WANTALLKEYS;
      return code;
    }
    case WM_SETTEXT: {
      {
        std::lock_guard guard(ModelLock());
        window->text = lParam ? std::u16string(reinterpret_cast<LPCWSTR>(lParam)) : std::u16string();
        window->selStart = window->selEnd = 0;
        window->modified = false;
      }
      if (!(window->style & ES_MULTILINE)) Changed(hwnd);
      return TRUE;
    }
    case WM_CHAR: {
      WCHAR c = static_cast<WCHAR>(wParam);
      if (c == VK_BACK) {
        if (readOnly) return 0;
        if (window->selStart == window->selEnd) {
          if (window->selStart == 0) return 0;
          std::lock_guard guard(ModelLock());
          window->selStart -= 1;
        }
        ReplaceSelection(window, u"");
        return 0;
      }
      bool newline = c == u'\r' && (window->style & ES_MULTILINE);
      if (c < 0x20 && !newline) return 0;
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
      DWORD caret = window->selEnd;
      switch (wParam) {
        case VK_LEFT: caret = caret ? caret - 1 : 0; break;
        case VK_RIGHT: caret = std::min(caret + 1, length); break;
        case VK_HOME: caret = 0; break;
        case VK_END: caret = length; break;
        case VK_UP:
        case VK_DOWN:
          if (HWND updown = ArrowKeysOwner(window)) SendMessageW(updown, kInternalArrow, wParam == VK_UP, 0);
          return 0;
        case VK_DELETE:
          if (readOnly) return 0;
          if (window->selStart == window->selEnd) {
            if (window->selEnd >= length) return 0;
            std::lock_guard guard(ModelLock());
            window->selEnd += 1;
          }
          ReplaceSelection(window, u"");
          return 0;
        default: return DefWindowProcW(hwnd, message, wParam, lParam);
      }
      std::lock_guard guard(ModelLock());
      window->selStart = window->selEnd = caret;
      return 0;
    }
    case WM_LBUTTONDOWN: {
      SetFocus(hwnd);
      std::lock_guard guard(ModelLock());
      window->selStart = window->selEnd = static_cast<DWORD>(window->text.size());
      return 0;
    }
    case WM_SETFOCUS: NotifyParent(hwnd, EN_SETFOCUS); return 0;
    case WM_KILLFOCUS: NotifyParent(hwnd, EN_KILLFOCUS); return 0;
    case EM_GETSEL: {
      if (wParam) *reinterpret_cast<DWORD*>(wParam) = std::min(window->selStart, window->selEnd);
      if (lParam) *reinterpret_cast<DWORD*>(lParam) = std::max(window->selStart, window->selEnd);
      return MAKELRESULT(std::min<DWORD>(std::min(window->selStart, window->selEnd), 0xFFFF),
                         std::min<DWORD>(std::max(window->selStart, window->selEnd), 0xFFFF));
    }
    case EM_SETSEL: Select(window, static_cast<long>(static_cast<int>(wParam)), static_cast<long>(static_cast<int>(lParam))); return 0;
    case EM_REPLACESEL:
      ReplaceSelection(window, lParam ? std::u16string(reinterpret_cast<LPCWSTR>(lParam)) : std::u16string());
      return 0;
    case EM_LIMITTEXT: {
      std::lock_guard guard(ModelLock());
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
    case EM_GETLINECOUNT: return 1 + std::count(window->text.begin(), window->text.end(), u'\n');
    case EM_CANUNDO:
    case EM_UNDO: return FALSE;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

}  // namespace platform::user
