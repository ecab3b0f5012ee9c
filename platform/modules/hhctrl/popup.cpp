// The topic popup: a box under the control, in the help colour, holding the
// topic's text wrapped to a readable width. A click on it or a key closes it
// and gives the focus back to the control; so does a click elsewhere, which
// takes the focus away. One popup a thread.
#include <algorithm>
#include <memory>
#include <mutex>
#include <vector>

#include "hhctrl.h"

namespace help {
namespace {

constexpr WCHAR kPopupClass[] = u"KvHelpPopup";
constexpr int kMargin = 8, kMaxTextWidth = 320;
constexpr COLORREF kBackground = RGB(255, 255, 225);

struct Popup {
  std::vector<std::u16string> lines;
  HFONT font;
  int lineHeight;
  HWND control;  // gets the focus back
};

thread_local HWND currentPopup = nullptr;

HFONT PopupFont() {
  return CreateFontW(-12, 0, 0, 0, FW_NORMAL, 0, 0, 0, SHIFTJIS_CHARSET, 0, 0, 0, 0, u"ＭＳ Ｐゴシック");
}

int WidthOf(HDC dc, std::u16string_view text) {
  SIZE size{};
  GetTextExtentPoint32W(dc, text.data(), static_cast<int>(text.size()), &size);
  return size.cx;
}

// Lines of at most the width: paragraphs at line feeds, then breaks after a
// space or between any two characters of Japanese text.
std::vector<std::u16string> Wrap(HDC dc, const std::u16string& text) {
  std::vector<std::u16string> lines;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = std::min(text.find(u'\n', start), text.size());
    std::u16string paragraph = text.substr(start, end - start);
    start = end + 1;
    do {
      size_t fit = paragraph.size();
      while (fit > 1 && WidthOf(dc, std::u16string_view(paragraph).substr(0, fit)) > kMaxTextWidth) --fit;
      if (fit < paragraph.size()) {
        size_t space = paragraph.rfind(u' ', fit);
        if (space != std::u16string::npos && space > 0 && paragraph[fit - 1] < 0x80 && paragraph[fit] < 0x80)
          fit = space + 1;
      }
      lines.push_back(paragraph.substr(0, fit));
      paragraph.erase(0, fit);
    } while (!paragraph.empty());
  }
  return lines;
}

void Paint(HWND window, const Popup& popup) {
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(window, &paint);
  RECT client;
  GetClientRect(window, &client);
  HBRUSH brush = CreateSolidBrush(kBackground);
  FillRect(dc, &client, brush);
  DeleteObject(brush);
  HGDIOBJ old = SelectObject(dc, popup.font);
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, RGB(0, 0, 0));
  int y = kMargin;
  for (const auto& line : popup.lines) {
    TextOutW(dc, kMargin, y, line.c_str(), static_cast<int>(line.size()));
    y += popup.lineHeight;
  }
  SelectObject(dc, old);
  EndPaint(window, &paint);
}

LRESULT CALLBACK PopupProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* popup = reinterpret_cast<Popup*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  switch (message) {
    case WM_NCCREATE:
      SetWindowLongPtrW(window, GWLP_USERDATA,
                        reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams));
      break;
    case WM_PAINT:
      if (popup) {
        Paint(window, *popup);
        return 0;
      }
      break;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
      if (popup && IsWindow(popup->control)) SetFocus(popup->control);
      DestroyWindow(window);
      return 0;
    case WM_KILLFOCUS:
      // A click elsewhere took the focus: the popup goes once that is done.
      PostMessageW(window, WM_CLOSE, 0, 0);
      return 0;
    case WM_CLOSE:
      DestroyWindow(window);
      return 0;
    case WM_DESTROY:
      if (currentPopup == window) currentPopup = nullptr;
      break;
    case WM_NCDESTROY:
      if (popup) {
        DeleteObject(popup->font);
        delete popup;
        SetWindowLongPtrW(window, GWLP_USERDATA, 0);
      }
      break;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

bool RegisterPopupClass() {
  static std::once_flag registered;
  static bool ok = false;
  std::call_once(registered, [] {
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = PopupProc;
    windowClass.hInstance = instance;
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClass.lpszClassName = kPopupClass;
    ok = RegisterClassExW(&windowClass) != 0;
  });
  return ok;
}

}  // namespace

HWND ShowPopup(HWND control, const std::u16string& text) {
  ClosePopup();
  if (!RegisterPopupClass()) return nullptr;
  auto popup = std::make_unique<Popup>();
  popup->font = PopupFont();
  popup->control = control;
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, popup->font);
  TEXTMETRICW metrics{};
  GetTextMetricsW(dc, &metrics);
  popup->lineHeight = metrics.tmHeight + metrics.tmExternalLeading;
  popup->lines = Wrap(dc, text);
  int width = 0;
  for (const auto& line : popup->lines) width = std::max(width, WidthOf(dc, line));
  SelectObject(dc, old);
  DeleteDC(dc);

  // Under the control, kept on the screen; the frame is a one-pixel border.
  int boxWidth = width + 2 * kMargin + 2;
  int boxHeight = static_cast<int>(popup->lines.size()) * popup->lineHeight + 2 * kMargin + 2;
  RECT anchor{};
  GetWindowRect(control, &anchor);
  int x = std::clamp<int>(anchor.left + 8, 0, std::max(0, GetSystemMetrics(SM_CXSCREEN) - boxWidth));
  int y = std::clamp<int>(anchor.bottom + 2, 0, std::max(0, GetSystemMetrics(SM_CYSCREEN) - boxHeight));
  Popup* owned = popup.release();
  HWND window = CreateWindowExW(0, kPopupClass, u"", WS_POPUP | WS_BORDER, x, y, boxWidth, boxHeight,
                                GetAncestor(control, GA_ROOT), nullptr, instance, owned);
  if (!window) {
    DeleteObject(owned->font);
    delete owned;
    return nullptr;
  }
  currentPopup = window;
  ShowWindow(window, SW_SHOW);
  SetFocus(window);
  return window;
}

void ClosePopup() {
  if (currentPopup) DestroyWindow(currentPopup);
}

}  // namespace help
