// The default window procedure and the text helpers of the window system.
#include <algorithm>
#include <cstring>

#include "platform/text.h"
#include "window.h"

namespace platform::user {

std::u16string Wide(LPCSTR text) {
  if (!text) return {};
  // Passing −1 makes the measured length include the terminator, so "abc" measures 4 and is then
  // resized to 3.
  int length = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
  if (length <= 0) return {};
  std::u16string out(static_cast<size_t>(length), u'\0');
  MultiByteToWideChar(CP_ACP, 0, text, -1, out.data(), length);
  out.resize(static_cast<size_t>(length - 1));
  return out;
}

std::string Narrow(const std::u16string& text) {
  // The length is measured the same way as in Wide, terminator included, and the terminator is
  // dropped after converting.
  int length = WideCharToMultiByte(CP_ACP, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
  if (length <= 0) return {};
  std::string out(static_cast<size_t>(length), '\0');
  WideCharToMultiByte(CP_ACP, 0, text.c_str(), -1, out.data(), length, nullptr, nullptr);
  out.resize(static_cast<size_t>(length - 1));
  return out;
}

// One slot is kept for the terminator. With size 4 and text "hello", the buffer gets "hel" and 3
// is returned. A null buffer or a size ≤ 0 writes nothing.
int CopyText(const std::u16string& text, LPWSTR buffer, int size) {
  if (!buffer || size <= 0) return 0;
  size_t copied = std::min(text.size(), static_cast<size_t>(size - 1));
  std::copy_n(text.begin(), copied, buffer);
  buffer[copied] = 0;
  return static_cast<int>(copied);
}

}  // namespace platform::user

using namespace platform::user;

extern "C" {

LRESULT WINAPI DefWindowProcW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
  WindowPtr window = Find(hWnd);
  if (!window) return 0;
  switch (Msg) {
    case WM_NCCREATE: {
      auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
      if (create && create->lpszName) {
        std::lock_guard guard(ModelLock());
        // An ANSI window's creation name is a narrow string, so it is converted first.
        window->text = window->ansi ? Wide(reinterpret_cast<LPCSTR>(create->lpszName)) : std::u16string(create->lpszName);
      }
      return TRUE;
    }
    case WM_SETTEXT: {
      {
        std::lock_guard guard(ModelLock());
        // A null lParam clears the text. A top-level window's title change is reported through
        // NotifyTopLevelChanged.
        window->text = lParam ? std::u16string(reinterpret_cast<LPCWSTR>(lParam)) : std::u16string();
      }
      if (!window->parent) NotifyTopLevelChanged();
      return TRUE;
    }
    case WM_GETTEXT: {
      std::lock_guard guard(ModelLock());
      // wParam is the buffer size in UTF-16 units, including the terminator.
      return CopyText(window->text, reinterpret_cast<LPWSTR>(lParam), static_cast<int>(wParam));
    }
    case WM_GETTEXTLENGTH: {
      std::lock_guard guard(ModelLock());
      return static_cast<LRESULT>(window->text.size());
    }
    case WM_SETFONT: {
      std::lock_guard guard(ModelLock());
      window->font = reinterpret_cast<HFONT>(wParam);
      return 0;
    }
    case WM_GETFONT: {
      std::lock_guard guard(ModelLock());
      return reinterpret_cast<LRESULT>(window->font);
    }
    case WM_SETICON: {
      std::lock_guard guard(ModelLock());
      HICON old = window->icon;
      window->icon = reinterpret_cast<HICON>(lParam);
      return reinterpret_cast<LRESULT>(old);
    }
    case WM_GETICON: {
      std::lock_guard guard(ModelLock());
      return reinterpret_cast<LRESULT>(window->icon);
    }
    case WM_CLOSE: DestroyWindow(hWnd); return 0;
    case WM_PAINT: {
      PAINTSTRUCT paint;
      // EndPaint runs only when BeginPaint returns a device context.
      if (BeginPaint(hWnd, &paint)) EndPaint(hWnd, &paint);
      return 0;
    }
    case WM_SYSCOMMAND:
      // The low four bits of a system command are masked off before matching. Commands other than
      // close, minimize and restore are ignored.
      switch (wParam & 0xFFF0) {
        case SC_CLOSE: SendMessageW(hWnd, WM_CLOSE, 0, 0); break;
        case SC_MINIMIZE: ShowWindow(hWnd, SW_MINIMIZE); break;
        case SC_RESTORE: ShowWindow(hWnd, SW_RESTORE); break;
      }
      return 0;
    case WM_ACTIVATE:
      // On activation of a window that is not minimized, focus moves to it unless the focus is
      // already on it or one of its descendants.
      if (LOWORD(wParam) != WA_INACTIVE && !window->minimized) {
        HWND focus = GetFocus();
        if (focus != hWnd && !IsChild(hWnd, focus)) SetFocus(hWnd);
      }
      return 0;
    case WM_KEYDOWN:
      if (wParam == VK_F1) {
        // Help for the window that has the focus, as the system sends it.
        RECT r = ScreenRect(hWnd);
        // The help request names the window's id and handle and points at the centre of its screen
        // rectangle.
        HELPINFO help{sizeof(HELPINFO), HELPINFO_WINDOW, static_cast<int>(window->id), hWnd,
                      0, {(r.left + r.right) / 2, (r.top + r.bottom) / 2}};
        SendMessageW(hWnd, WM_HELP, 0, reinterpret_cast<LPARAM>(&help));
      }
      // The menu key asks for a context menu with lParam −1, meaning no mouse point.
      if (wParam == VK_APPS) SendMessageW(hWnd, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(hWnd), -1);
      return 0;
    // F10 opens the menu bar, Shift+F10 asks for the context menu of the
    // focus (at no point: lParam -1), Alt+F4 closes.
    case WM_SYSKEYDOWN:
      if (wParam == VK_F10 && (GetKeyState(VK_SHIFT) & 0x8000)) {
        SendMessageW(hWnd, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(hWnd), -1);
      } else if (wParam == VK_F10) {
        OpenBarMenu(Root(hWnd), 0);
      } else if (wParam == VK_F4 && (lParam & (1 << 29))) {
        PostMessageW(Root(hWnd), WM_SYSCOMMAND, SC_CLOSE, 0);
      }
      return 0;
    case WM_SYSCHAR:
      // Alt plus a character opens the bar menu with that mnemonic, and beeps when none matches.
      if (!OpenBarMenu(Root(hWnd), static_cast<char16_t>(wParam))) MessageBeep(0);
      return 0;
    case WM_RBUTTONUP: {
      // The coordinates are read as signed 16-bit values so negative client positions survive,
      // then converted to screen coordinates.
      POINT at{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
      ClientToScreen(hWnd, &at);
      SendMessageW(hWnd, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(hWnd), MAKELPARAM(at.x, at.y));
      return 0;
    }
    case WM_HELP:
    case WM_CONTEXTMENU:
      // Children pass help requests up to the dialog or window that handles them.
      if (window->parent) return SendMessageW(window->parent, Msg, wParam, lParam);
      return 0;
    case WM_MOUSEACTIVATE: return 1;  // MA_ACTIVATE
    case WM_QUERYENDSESSION: return TRUE;
    case WM_SETCURSOR: return TRUE;
    case WM_ERASEBKGND: return 0;  // BeginPaint erases
    case WM_NOTIFYFORMAT: return 2;  // NFR_UNICODE
  }
  // Messages not listed here return 0.
  return 0;
}

LRESULT WINAPI DefWindowProcA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
  if (Msg == WM_SETTEXT && lParam) {
    // The converted text lives until the wide procedure returns, which is long enough for
    // WM_SETTEXT to copy it.
    std::u16string text = Wide(reinterpret_cast<LPCSTR>(lParam));
    return DefWindowProcW(hWnd, Msg, wParam, reinterpret_cast<LPARAM>(text.c_str()));
  }
  // wParam is the buffer size in bytes. One byte is kept for the terminator, and the copied byte
  // count is returned.
  if (Msg == WM_GETTEXT && lParam && wParam) {
    WindowPtr window = Find(hWnd);
    if (!window) return 0;
    std::string narrow = Narrow(window->text);
    size_t copied = std::min(narrow.size(), static_cast<size_t>(wParam - 1));
    std::memcpy(reinterpret_cast<LPSTR>(lParam), narrow.data(), copied);
    reinterpret_cast<LPSTR>(lParam)[copied] = 0;
    return static_cast<LRESULT>(copied);
  }
  return DefWindowProcW(hWnd, Msg, wParam, lParam);
}

LRESULT WINAPI CallWindowProcW(WNDPROC lpPrevWndFunc, HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
  // A null previous procedure yields 0 without a call.
  return lpPrevWndFunc ? lpPrevWndFunc(hWnd, Msg, wParam, lParam) : 0;
}

}  // extern "C"
