// Windows that draw themselves: WM_PAINT when a window is shown or
// invalidated, BeginPaint/EndPaint, GetDC/ReleaseDC. A window's device
// context is a memory context of GDI over a 32-bit surface of its client
// size; when the context is released, what was drawn is copied under the
// model lock into the window, where its picture shows it.
#include <algorithm>
#include <cstring>
#include <mutex>
#include <unordered_map>

#include "window.h"

namespace platform::user {
namespace {

std::mutex contextsLock;  // leaf: the contexts handed out and their windows
std::unordered_map<HDC, HWND> contexts;

bool PaintsItself(const Window& window) {
  return window.cls->builtin == Builtin::None || window.cls->builtin == Builtin::Dialog;
}

COLORREF BackgroundOf(const Window& window) {
  return window.cls->builtin == Builtin::Dialog || window.dialog.isDialog ? GetSysColor(COLOR_BTNFACE)
                                                                          : GetSysColor(COLOR_WINDOW);
}

// The surface matches the client size; a new one starts in the background colour.
bool PrepareSurface(const WindowPtr& window) {
  int width = std::max<int>(1, window->rect.right - window->rect.left);
  int height = std::max<int>(1, window->rect.bottom - window->rect.top);
  if (window->surface && window->surfaceWidth == width && window->surfaceHeight == height) return true;
  ReleaseSurface(*window);
  BITMAPINFO info{};
  info.bmiHeader = {sizeof(BITMAPINFOHEADER), width, -height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  void* bits = nullptr;
  HBITMAP surface = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!surface || !bits) return false;
  COLORREF background = BackgroundOf(*window);
  uint32_t pixel = (GetRValue(background) << 16) | (GetGValue(background) << 8) | GetBValue(background);
  std::fill_n(static_cast<uint32_t*>(bits), static_cast<size_t>(width) * height, pixel);
  window->surface = surface;
  window->surfaceBits = bits;
  window->surfaceWidth = width;
  window->surfaceHeight = height;
  return true;
}

void Publish(const WindowPtr& window) {
  if (!window->surfaceBits) return;
  const auto* bits = static_cast<const uint32_t*>(window->surfaceBits);
  std::vector<uint32_t> copy(bits, bits + static_cast<size_t>(window->surfaceWidth) * window->surfaceHeight);
  for (auto& pixel : copy) pixel &= 0xFFFFFF;
  std::lock_guard guard(ModelLock());
  window->painted = std::move(copy);
  window->paintedWidth = window->surfaceWidth;
}

void Mark(const WindowPtr& window, bool due) {
  {
    std::lock_guard guard(ModelLock());
    window->needsPaint = due && PaintsItself(*window);
  }
  // The owning thread is no longer idle: it has painting to do.
  if (due) {
    if (auto queue = QueueOf(window->thread, false)) {
      std::lock_guard guard(queue->lock);
      queue->waiting = false;
      queue->wake.notify_all();
    }
  }
}

}  // namespace

void InvalidateTree(HWND hwnd) {
  if (WindowPtr window = Find(hwnd)) Mark(window, true);
  for (HWND child : Children(hwnd)) InvalidateTree(child);
}

HWND WindowNeedingPaint(DWORD thread) {
  std::lock_guard guard(ModelLock());
  for (HWND top : TopLevelWindows()) {
    std::vector<HWND> pending{top};
    while (!pending.empty()) {
      HWND hwnd = pending.back();
      pending.pop_back();
      WindowPtr window = Find(hwnd);
      if (!window || window->thread != thread || !(window->style & WS_VISIBLE)) continue;
      if (window->needsPaint) return hwnd;
      pending.insert(pending.end(), window->children.begin(), window->children.end());
    }
  }
  return nullptr;
}

void ReleaseSurface(Window& window) {
  if (window.surface) DeleteObject(window.surface);
  window.surface = nullptr;
  window.surfaceBits = nullptr;
  window.surfaceWidth = window.surfaceHeight = 0;
}

}  // namespace platform::user

using namespace platform::user;

extern "C" {

HDC WINAPI GetDC(HWND hWnd) {
  WindowPtr window = FindOrFail(hWnd);
  if (!window) return nullptr;
  if (window->thread != GetCurrentThreadId() || !PrepareSurface(window)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  HDC dc = CreateCompatibleDC(nullptr);
  if (!dc) return nullptr;
  SelectObject(dc, window->surface);
  if (window->font) SelectObject(dc, window->font);
  std::lock_guard guard(contextsLock);
  contexts[dc] = hWnd;
  return dc;
}

int WINAPI ReleaseDC(HWND hWnd, HDC hDC) {
  {
    std::lock_guard guard(contextsLock);
    auto found = contexts.find(hDC);
    if (found == contexts.end() || found->second != hWnd) return 0;
    contexts.erase(found);
  }
  if (WindowPtr window = Find(hWnd)) Publish(window);
  DeleteDC(hDC);
  return 1;
}

// The whole client area is painted each time; the background is erased
// unless WM_ERASEBKGND says it was.
HDC WINAPI BeginPaint(HWND hWnd, LPPAINTSTRUCT lpPaint) {
  WindowPtr window = FindOrFail(hWnd);
  if (!window || !lpPaint) return nullptr;
  Mark(window, false);
  HDC dc = GetDC(hWnd);
  if (!dc) return nullptr;
  *lpPaint = PAINTSTRUCT{};
  lpPaint->hdc = dc;
  GetClientRect(hWnd, &lpPaint->rcPaint);
  if (!SendMessageW(hWnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0)) {
    HBRUSH brush = CreateSolidBrush(BackgroundOf(*window));
    FillRect(dc, &lpPaint->rcPaint, brush);
    DeleteObject(brush);
  }
  return dc;
}

BOOL WINAPI EndPaint(HWND hWnd, const PAINTSTRUCT* lpPaint) {
  return lpPaint && ReleaseDC(hWnd, lpPaint->hdc) ? TRUE : FALSE;
}

BOOL WINAPI InvalidateRect(HWND hWnd, const RECT*, BOOL) {
  if (!hWnd) return TRUE;
  WindowPtr window = FindOrFail(hWnd);
  if (!window) return FALSE;
  Mark(window, true);
  return TRUE;
}

BOOL WINAPI ValidateRect(HWND hWnd, const RECT*) {
  WindowPtr window = FindOrFail(hWnd);
  if (!window) return FALSE;
  Mark(window, false);
  return TRUE;
}

BOOL WINAPI UpdateWindow(HWND hWnd) {
  WindowPtr window = FindOrFail(hWnd);
  if (!window) return FALSE;
  bool due;
  {
    std::lock_guard guard(ModelLock());  // InvalidateRect may come from another thread
    due = window->needsPaint;
  }
  if (due && window->thread == GetCurrentThreadId()) SendMessageW(hWnd, WM_PAINT, 0, 0);
  return TRUE;
}

}  // extern "C"
