// Window classes and windows: creation and destruction, window longs and
// properties, texts, visibility, enabling, rectangles and enumeration.
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>

#include "platform/text.h"
#include "render.h"
#include "window.h"

namespace platform::user {
namespace {

// The process's registry: windows by handle, the z-ordered top-level list and the classes, all
// guarded by `lock`. That is the recursive mutex ModelLock returns, so helpers like Find can lock
// it again while a caller already holds it.
struct Model {
  std::recursive_mutex lock;
  std::unordered_map<HWND, WindowPtr> windows;
  std::vector<HWND> topLevel;  // front first
  std::vector<std::shared_ptr<WindowClass>> classes;
  // Atoms of classes that are not the dialog class come from this counter, one per successful
  // registration, and are not given back by UnregisterClass.
  ATOM nextAtom = 0xC000;
};

Model& State() {
  static Model* model = new Model;  // outlives every static destructor that may touch windows
  return *model;
}

std::atomic<uint32_t> nextWindowNumber{0x10};

HWND NewHandle() {
  // The process id sits above a 24-bit counter, so the handle itself names the process
  // (IsOwnedByProcess compares it with getpid). For example, process 0x1234 and counter 0x10 give
  // 0x1234000010.
  uintptr_t value = (static_cast<uintptr_t>(getpid()) << 24) | (nextWindowNumber++ & 0xFFFFFF);
  return reinterpret_cast<HWND>(value);
}

bool SameName(const std::u16string& a, LPCWSTR b) {
  return platform::WideEqualsIgnoreCase(a, std::u16string_view(b));
}

// An integer name (IS_INTRESOURCE) is matched against atoms, a string case-insensitively against
// names. A class counts if it is a system or CS_GLOBALCLASS class, if no instance was given, or if
// its instance equals the one asked for. The first such class in registration order wins.
std::shared_ptr<WindowClass> FindClass(LPCWSTR name, HINSTANCE instance) {
  auto& model = State();
  std::lock_guard guard(model.lock);
  for (auto& cls : model.classes) {
    bool match = IS_INTRESOURCE(name) ? cls->atom == static_cast<ATOM>(reinterpret_cast<ULONG_PTR>(name))
                                      : SameName(cls->name, name);
    if (match && (cls->system || (cls->style & CS_GLOBALCLASS) || !instance || cls->instance == instance))
      return cls;
  }
  return nullptr;
}

// A name counts as taken if a system class has it, or a class of the same instance does. An
// application therefore cannot register "Button" again, but two modules may each register the same
// private name.
ATOM AddClass(std::shared_ptr<WindowClass> cls) {
  auto& model = State();
  std::lock_guard guard(model.lock);
  for (auto& existing : model.classes) {
    if (SameName(existing->name, cls->name.c_str()) && (existing->system || existing->instance == cls->instance)) {
      SetLastError(ERROR_CLASS_ALREADY_EXISTS);
      return 0;
    }
  }
  // The dialog class has the atom Windows gives it (WC_DIALOG).
  cls->atom = cls->system && cls->name == u"#32770" ? static_cast<ATOM>(0x8002) : model.nextAtom++;
  model.classes.push_back(cls);
  return cls->atom;
}

// Index is a byte offset into the extra bytes, and the whole LONG_PTR must fit. For example, with
// 8 extra bytes and an 8-byte LONG_PTR, index 0 works and index 4 returns null, which callers turn
// into ERROR_INVALID_INDEX.
LONG_PTR* ExtraSlot(Window& window, int index) {
  if (index < 0 || static_cast<size_t>(index) + sizeof(LONG_PTR) > window.extra.size()) return nullptr;
  return reinterpret_cast<LONG_PTR*>(window.extra.data() + index);
}

void DestroyTree(HWND hwnd);

}  // namespace

std::recursive_mutex& ModelLock() { return State().lock; }

// The shared pointer keeps the Window object alive after the lock is released, even if the window
// is destroyed meanwhile; only the map lookup fails afterwards.
WindowPtr Find(HWND hwnd) {
  auto& model = State();
  std::lock_guard guard(model.lock);
  auto found = model.windows.find(hwnd);
  return found == model.windows.end() ? nullptr : found->second;
}

WindowPtr FindOrFail(HWND hwnd) {
  WindowPtr window = Find(hwnd);
  if (!window) SetLastError(ERROR_INVALID_WINDOW_HANDLE);
  return window;
}

bool IsOwnedByProcess(HWND hwnd) { return ProcessOfHandle(hwnd) == static_cast<DWORD>(getpid()); }

// A copy, so callers can iterate without the lock; entries may have been destroyed since, which is
// why callers check each one with Find again.
std::vector<HWND> TopLevelWindows() {
  std::lock_guard guard(State().lock);
  return State().topLevel;
}

std::vector<HWND> Children(HWND hwnd) {
  std::lock_guard guard(State().lock);
  WindowPtr window = Find(hwnd);
  return window ? window->children : std::vector<HWND>{};
}

// Follows parent links only, never owners. A top-level window is its own root, and an unknown
// handle gives null.
HWND Root(HWND hwnd) {
  std::lock_guard guard(State().lock);
  WindowPtr window = Find(hwnd);
  while (window && window->parent) window = Find(window->parent);
  return window ? window->handle : nullptr;
}

// System classes are global and have no instance, so FindClass matches them for any module.
void RegisterSystemClass(const char16_t* name, WNDPROC proc, Builtin builtin, int windowExtra) {
  auto cls = std::make_shared<WindowClass>();
  cls->name = name;
  cls->proc = proc;
  cls->builtin = builtin;
  cls->windowExtra = windowExtra;
  cls->system = true;
  cls->style = CS_GLOBALCLASS;
  AddClass(cls);
}

// Every path that looks classes up calls this first; call_once makes the registration happen once
// even when threads race. The dialog class takes the fixed atom from AddClass, the others take
// counter atoms.
void EnsureSystemClasses() {
  static std::once_flag once;
  std::call_once(once, [] {
    RegisterSystemClass(u"#32770", DialogProcedure, Builtin::Dialog, DLGWINDOWEXTRA);
    RegisterSystemClass(u"Static", StaticProcedure, Builtin::Static);
    RegisterSystemClass(u"Edit", EditProcedure, Builtin::Edit);
    RegisterSystemClass(u"Button", ButtonProcedure, Builtin::Button);
    RegisterSystemClass(u"ListBox", ListBoxProcedure, Builtin::ListBox);
    RegisterSystemClass(u"ComboBox", ComboBoxProcedure, Builtin::ComboBox);
    RegisterSystemClass(UPDOWN_CLASSW, UpDownProcedure, Builtin::UpDown);
    RegisterSystemClass(PROGRESS_CLASSW, ProgressProcedure, Builtin::Progress);
    RegisterSystemClass(WC_TABCONTROLW, TabProcedure, Builtin::Tab);
    RegisterSystemClass(kPlaceholderClass, DefWindowProcW, Builtin::Placeholder);
  });
}

// Windows do not outlive their thread: when it ends they go, without
// messages, as there is no thread left to receive them.
void RemoveThreadWindows(DWORD thread) {
  // Set when any removed window was top-level, so the desktop is told only when its list changed.
  bool topLevel = false;
  {
    auto& model = State();
    std::lock_guard guard(model.lock);
    for (auto it = model.windows.begin(); it != model.windows.end();) {
      if (it->second->thread != thread) {
        ++it;
        continue;
      }
      HWND hwnd = it->first;
      // Unlinked from a parent of any thread, with no WM_DESTROY and no procedure call at all,
      // since the owning thread is gone.
      if (WindowPtr parent = Find(it->second->parent)) std::erase(parent->children, hwnd);
      topLevel |= std::erase(model.topLevel, hwnd) > 0;
      it = model.windows.erase(it);
    }
  }
  // Called after the model lock is released, and only if the top-level list changed.
  if (topLevel) NotifyTopLevelChanged();
}

// Changes only the WS_VISIBLE bit: no WM_SHOWWINDOW and no activation. Painting is requested only
// on a change from hidden to shown, and outside the model lock.
void SetVisible(HWND hwnd, bool visible) {
  bool shown = false;
  {
    std::lock_guard guard(State().lock);
    if (WindowPtr window = Find(hwnd)) {
      shown = visible && !(window->style & WS_VISIBLE);
      if (visible) window->style |= WS_VISIBLE;
      else window->style &= ~WS_VISIBLE;
    }
  }
  if (shown) InvalidateTree(hwnd);
}

// A child's rectangle is relative to its parent's client area, which here is the parent's own
// rectangle, so each ancestor's left and top are added. For example, a child at (10,20) in a
// parent at screen (100,50) gives (110,70). An unknown handle gives an all-zero rectangle.
RECT ScreenRect(HWND hwnd) {
  std::lock_guard guard(State().lock);
  WindowPtr window = Find(hwnd);
  if (!window) return {};
  RECT rect = window->rect;
  for (WindowPtr parent = Find(window->parent); parent; parent = Find(parent->parent)) {
    rect.left += parent->rect.left, rect.right += parent->rect.left;
    rect.top += parent->rect.top, rect.bottom += parent->rect.top;
  }
  return rect;
}

namespace {

// Order matters: the destroying flag stops a procedure that calls DestroyWindow again from
// re-entering. WM_DESTROY goes to the window before its children, children are destroyed
// depth-first, and WM_NCDESTROY comes last. Only then are its links removed under the lock and the
// map entry erased, so Find works on the window throughout its own messages.
void DestroyTree(HWND hwnd) {
  WindowPtr window = Find(hwnd);
  if (!window || window->destroying) return;
  window->destroying = true;
  CallProcedure(window, WM_DESTROY, 0, 0);
  // The child list is read after WM_DESTROY, so children created while handling it are destroyed
  // too.
  for (HWND child : Children(hwnd)) DestroyTree(child);
  DropTimers(hwnd);
  CallProcedure(window, WM_NCDESTROY, 0, 0);
  auto& model = State();
  std::lock_guard guard(model.lock);
  if (WindowPtr parent = Find(window->parent)) std::erase(parent->children, hwnd);
  std::erase(model.topLevel, hwnd);
  // Clears owner and last-active-popup references on every other window, so none keeps pointing at
  // the vanished handle.
  for (auto& [handle, other] : model.windows) {
    if (other->lastActivePopup == hwnd) other->lastActivePopup = nullptr;
    if (other->owner == hwnd) other->owner = nullptr;
  }
  ReleaseSurface(*window);
  model.windows.erase(hwnd);
}

}  // namespace

}  // namespace platform::user

using namespace platform::user;

extern "C" {

// An integer class name is stored under its NameOf text ("#104" style). cbClsExtra and the menu
// name are not kept, and a negative cbWndExtra is treated as 0.
ATOM WINAPI RegisterClassExW(const WNDCLASSEXW* wc) {
  if (!wc || wc->cbSize != sizeof(WNDCLASSEXW) || !wc->lpszClassName || !wc->lpfnWndProc) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  EnsureSystemClasses();
  auto cls = std::make_shared<WindowClass>();
  cls->name = IS_INTRESOURCE(wc->lpszClassName) ? NameOf(wc->lpszClassName) : std::u16string(wc->lpszClassName);
  cls->style = wc->style;
  cls->proc = wc->lpfnWndProc;
  cls->windowExtra = std::max(0, wc->cbWndExtra);
  cls->instance = wc->hInstance;
  cls->icon = wc->hIcon;
  cls->cursor = wc->hCursor;
  cls->background = wc->hbrBackground;
  return AddClass(cls);
}

ATOM WINAPI RegisterClassW(const WNDCLASSW* wc) {
  if (!wc) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // The fields map one to one onto WNDCLASSEXW, with no small icon, and then take the same path.
  WNDCLASSEXW ex{sizeof(WNDCLASSEXW), wc->style, wc->lpfnWndProc, wc->cbClsExtra, wc->cbWndExtra, wc->hInstance,
                 wc->hIcon, wc->hCursor, wc->hbrBackground, wc->lpszMenuName, wc->lpszClassName, nullptr};
  return RegisterClassExW(&ex);
}

ATOM WINAPI RegisterClassA(const WNDCLASSA* wc) {
  if (!wc || !wc->lpszClassName) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // Must outlive the RegisterClassExW call, since the extended structure points into it.
  std::u16string name = Wide(wc->lpszClassName);
  WNDCLASSEXW ex{sizeof(WNDCLASSEXW), wc->style, wc->lpfnWndProc, wc->cbClsExtra, wc->cbWndExtra, wc->hInstance,
                 wc->hIcon, wc->hCursor, wc->hbrBackground, nullptr, name.c_str(), nullptr};
  ATOM atom = RegisterClassExW(&ex);
  if (atom) {
    std::lock_guard guard(ModelLock());
    // Marks the class just registered as ANSI; CreateWindowExW copies that flag onto each window
    // of the class.
    for (auto& cls : State().classes)
      if (cls->atom == atom) cls->ansi = true;
  }
  return atom;
}

// System classes cannot be removed. A class is also refused while any window, of any thread, still
// uses it.
BOOL WINAPI UnregisterClassW(LPCWSTR lpClassName, HINSTANCE hInstance) {
  auto cls = lpClassName ? FindClass(lpClassName, hInstance) : nullptr;
  if (!cls || cls->system) {
    SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
    return FALSE;
  }
  std::lock_guard guard(ModelLock());
  for (auto& [handle, window] : State().windows) {
    if (window->cls == cls) {
      SetLastError(ERROR_CLASS_HAS_WINDOWS);
      return FALSE;
    }
  }
  std::erase(State().classes, cls);
  return TRUE;
}

BOOL WINAPI GetClassInfoW(HINSTANCE hInstance, LPCWSTR lpClassName, LPWNDCLASSW lpWndClass) {
  EnsureSystemClasses();
  auto cls = lpClassName ? FindClass(lpClassName, hInstance) : nullptr;
  if (!cls || !lpWndClass) {
    SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
    return FALSE;
  }
  *lpWndClass = WNDCLASSW{cls->style, cls->proc, 0, cls->windowExtra, cls->instance, cls->icon, cls->cursor,
                          cls->background, nullptr, lpClassName};
  return TRUE;
}

// Windows of this process first, then the record other processes publish to the desktop.
int WINAPI GetClassNameW(HWND hWnd, LPWSTR lpClassName, int nMaxCount) {
  if (WindowPtr window = Find(hWnd)) return CopyText(window->cls->name, lpClassName, nMaxCount);
  ForeignWindow foreign;
  if (FindForeign(hWnd, foreign)) return CopyText(foreign.className, lpClassName, nMaxCount);
  SetLastError(ERROR_INVALID_WINDOW_HANDLE);
  return 0;
}

HWND WINAPI CreateWindowExW(DWORD dwExStyle, LPCWSTR lpClassName, LPCWSTR lpWindowName, DWORD dwStyle, int X,
                            int Y, int nWidth, int nHeight, HWND hWndParent, HMENU hMenu, HINSTANCE hInstance,
                            LPVOID lpParam) {
  EnsureSystemClasses();
  auto cls = lpClassName ? FindClass(lpClassName, hInstance) : nullptr;
  if (!cls) {
    SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
    return nullptr;
  }
  // A message-only window (HWND_MESSAGE) has no parent and enters no top-level list, so
  // enumeration and hit testing never see it. With WS_CHILD it fails like any child without a
  // parent.
  bool child = (dwStyle & WS_CHILD) != 0;
  bool messageOnly = hWndParent == HWND_MESSAGE;
  WindowPtr parent = messageOnly ? nullptr : Find(hWndParent);
  if (hWndParent && !messageOnly && !parent) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  if (child && !parent) {
    SetLastError(ERROR_TLW_WITH_WSCHILD);
    return nullptr;
  }
  auto window = std::make_shared<Window>();
  window->handle = NewHandle();
  window->thread = GetCurrentThreadId();
  window->cls = cls;
  window->proc = cls->proc;
  window->ansi = cls->ansi;
  // WS_VISIBLE is held back until WM_CREATE has succeeded, then applied at the end through
  // SetVisible or ShowWindow, which also starts painting.
  window->style = dwStyle & ~WS_VISIBLE;
  window->exStyle = dwExStyle;
  window->instance = hInstance;
  window->extra.assign(static_cast<size_t>(cls->windowExtra), 0);
  window->icon = cls->icon;
  if (child) {
    window->parent = parent->handle;
    // For a child, the menu argument carries the control id.
    window->id = reinterpret_cast<LONG_PTR>(hMenu);
  } else {
    // A top-level window given a child as parent is owned by that child's top-level window, so
    // owners are always roots.
    window->owner = parent ? Root(parent->handle) : nullptr;
    window->menu = hMenu;
    // Defaults apply to top-level windows only: CW_USEDEFAULT in X sets both X and Y to 100, and
    // in nWidth sets a 400 by 300 size.
    if (X == CW_USEDEFAULT) X = 100, Y = 100;
    if (nWidth == CW_USEDEFAULT) nWidth = 400, nHeight = 300;
  }
  // Negative sizes are clamped to an empty rectangle.
  window->rect = {X, Y, X + std::max(0, nWidth), Y + std::max(0, nHeight)};
  {
    // The window enters the map before WM_NCCREATE, so Find and every API on the handle already
    // work inside the procedure during creation.
    std::lock_guard guard(ModelLock());
    State().windows[window->handle] = window;
    if (child) parent->children.push_back(window->handle);
    else if (!messageOnly) {
      // In front of the others, behind the topmost ones unless it is one.
      auto& list = State().topLevel;
      // A new non-topmost window goes before the first window that is not topmost. For example, in
      // [T1, T2, A] with T1 and T2 topmost, it lands between T2 and A.
      auto at = (dwExStyle & WS_EX_TOPMOST) ? list.begin() : std::find_if_not(list.begin(), list.end(), [](HWND hwnd) {
        WindowPtr other = Find(hwnd);
        return other && (other->exStyle & WS_EX_TOPMOST);
      });
      list.insert(at, window->handle);
    }
  }
  CurrentQueue();
  HWND hwnd = window->handle;
  // The structure carries the style as passed, WS_VISIBLE included, and the coordinates after
  // defaulting.
  CREATESTRUCTW create{lpParam, hInstance, hMenu, hWndParent, nHeight, nWidth, Y, X,
                       static_cast<LONG>(dwStyle), lpWindowName, lpClassName, dwExStyle};
  // Failing WM_NCCREATE (0) or WM_CREATE (-1) destroys the half-made window. The last error the
  // procedure set is saved and restored around DestroyWindow, so the caller sees it.
  if (!CallProcedure(window, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&create)) ||
      CallProcedure(window, WM_CREATE, 0, reinterpret_cast<LPARAM>(&create)) == -1) {
    DWORD error = GetLastError();
    DestroyWindow(hwnd);
    SetLastError(error);
    return nullptr;
  }
  if (!Find(hwnd)) return nullptr;  // destroyed while being created
  // Only the low 16 bits of the id fit into WM_PARENTNOTIFY.
  if (child && !(dwExStyle & WS_EX_NOPARENTNOTIFY))
    SendMessageW(window->parent, WM_PARENTNOTIFY, MAKEWPARAM(WM_CREATE, static_cast<WORD>(window->id)),
                 reinterpret_cast<LPARAM>(hwnd));
  if (dwStyle & WS_VISIBLE) {
    if (child) SetVisible(hwnd, true);
    else ShowWindow(hwnd, SW_SHOW);
  }
  if (!child) NotifyTopLevelChanged();
  return hwnd;
}

HWND WINAPI CreateWindowExA(DWORD dwExStyle, LPCSTR lpClassName, LPCSTR lpWindowName, DWORD dwStyle, int X, int Y,
                            int nWidth, int nHeight, HWND hWndParent, HMENU hMenu, HINSTANCE hInstance,
                            LPVOID lpParam) {
  // Integer class names pass through unchanged. The widened strings are locals that live until
  // CreateWindowExW returns.
  std::u16string cls = IS_INTRESOURCE(lpClassName) ? std::u16string() : Wide(lpClassName);
  std::u16string name = lpWindowName ? Wide(lpWindowName) : std::u16string();
  return CreateWindowExW(dwExStyle,
                         IS_INTRESOURCE(lpClassName) ? reinterpret_cast<LPCWSTR>(lpClassName) : cls.c_str(),
                         lpWindowName ? name.c_str() : nullptr, dwStyle, X, Y, nWidth, nHeight, hWndParent, hMenu,
                         hInstance, lpParam);
}

BOOL WINAPI DestroyWindow(HWND hWnd) {
  WindowPtr window = FindOrFail(hWnd);
  if (!window) return FALSE;
  // Only the window's own thread may destroy it.
  if (window->thread != GetCurrentThreadId()) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  bool topLevel = !window->parent;
  if (topLevel) {
    // Owned windows are collected under the model lock but destroyed after it is released, since
    // destroying sends messages. Each call destroys that window's own owned windows first.
    std::vector<HWND> owned;
    {
      std::lock_guard guard(ModelLock());
      for (auto& [handle, other] : State().windows)
        if (other->owner == hWnd) owned.push_back(handle);
    }
    for (HWND popup : owned) DestroyWindow(popup);
  }
  if (IsWindowVisible(hWnd)) ShowWindow(hWnd, SW_HIDE);
  auto queue = CurrentQueue();
  // Focus inside the dying tree is dropped before any destruction message, so nothing keeps focus
  // on a window being torn down.
  if (queue->focus && (queue->focus == hWnd || IsChild(hWnd, queue->focus))) ChangeFocus(nullptr);
  {
    // The queue's lock is taken alone, never together with the model lock, as the lock order
    // requires.
    std::lock_guard guard(queue->lock);
    if (queue->active == hWnd) queue->active = nullptr;
  }
  // The parent is told before destruction, while the child can still be queried.
  if (!topLevel && !(window->exStyle & WS_EX_NOPARENTNOTIFY))
    SendMessageW(window->parent, WM_PARENTNOTIFY, MAKEWPARAM(WM_DESTROY, static_cast<WORD>(window->id)),
                 reinterpret_cast<LPARAM>(hWnd));
  DestroyTree(hWnd);
  if (topLevel) {
    if (DesktopForeground() == hWnd) SetDesktopForeground(nullptr);
    NotifyTopLevelChanged();
  }
  return TRUE;
}

BOOL WINAPI IsWindow(HWND hWnd) {
  if (Find(hWnd)) return TRUE;
  ForeignWindow foreign;
  // Handles that carry this process's id are never looked up remotely, so a destroyed local window
  // does not count as a foreign one.
  return !IsOwnedByProcess(hWnd) && FindForeign(hWnd, foreign);
}

BOOL WINAPI IsWindowUnicode(HWND hWnd) {
  WindowPtr window = Find(hWnd);
  return window && !window->ansi;
}

// Negative indexes name fields; any other value is a byte offset into the class's extra bytes.
// GWLP_HWNDPARENT gives the parent of a child and the owner of a top-level window.
LONG_PTR WINAPI GetWindowLongPtrW(HWND hWnd, int nIndex) {
  WindowPtr window = FindOrFail(hWnd);
  if (!window) return 0;
  std::lock_guard guard(ModelLock());
  switch (nIndex) {
    case GWLP_WNDPROC: return reinterpret_cast<LONG_PTR>(window->proc);
    case GWLP_HINSTANCE: return reinterpret_cast<LONG_PTR>(window->instance);
    case GWLP_HWNDPARENT: return reinterpret_cast<LONG_PTR>(window->parent ? window->parent : window->owner);
    case GWLP_ID: return window->id;
    case GWL_STYLE: return static_cast<LONG_PTR>(window->style);
    case GWL_EXSTYLE: return static_cast<LONG_PTR>(window->exStyle);
    case GWLP_USERDATA: return window->userData;
  }
  if (LONG_PTR* slot = ExtraSlot(*window, nIndex)) return *slot;
  SetLastError(ERROR_INVALID_INDEX);
  return 0;
}

// Only style changes fall through to tell the desktop about a top-level window; every other index
// returns at once. No WM_STYLECHANGING or WM_STYLECHANGED is sent.
LONG_PTR WINAPI SetWindowLongPtrW(HWND hWnd, int nIndex, LONG_PTR dwNewLong) {
  WindowPtr window = FindOrFail(hWnd);
  if (!window) return 0;
  LONG_PTR old = 0;
  {
    std::lock_guard guard(ModelLock());
    switch (nIndex) {
      case GWLP_WNDPROC:
        old = reinterpret_cast<LONG_PTR>(window->proc);
        window->proc = reinterpret_cast<WNDPROC>(dwNewLong);
        return old;
      case GWLP_HINSTANCE:
        old = reinterpret_cast<LONG_PTR>(window->instance);
        window->instance = reinterpret_cast<HINSTANCE>(dwNewLong);
        return old;
      case GWLP_ID: old = window->id, window->id = dwNewLong; return old;
      case GWL_STYLE:
        old = static_cast<LONG_PTR>(window->style);
        window->style = static_cast<DWORD>(dwNewLong);
        break;
      case GWL_EXSTYLE:
        old = static_cast<LONG_PTR>(window->exStyle);
        window->exStyle = static_cast<DWORD>(dwNewLong);
        break;
      case GWLP_USERDATA: old = window->userData, window->userData = dwNewLong; return old;
      // Reports the owner even for a child, but changes it only for a top-level window.
      case GWLP_HWNDPARENT:
        old = reinterpret_cast<LONG_PTR>(window->owner);
        if (!window->parent) window->owner = reinterpret_cast<HWND>(dwNewLong);
        return old;
      default: {
        LONG_PTR* slot = ExtraSlot(*window, nIndex);
        if (!slot) {
          SetLastError(ERROR_INVALID_INDEX);
          return 0;
        }
        old = *slot;
        *slot = dwNewLong;
        return old;
      }
    }
  }
  if (!window->parent) NotifyTopLevelChanged();
  return old;
}

// The 32-bit forms truncate the pointer-sized value.
LONG WINAPI GetWindowLongW(HWND hWnd, int nIndex) { return static_cast<LONG>(GetWindowLongPtrW(hWnd, nIndex)); }
LONG WINAPI SetWindowLongW(HWND hWnd, int nIndex, LONG dwNewLong) {
  return static_cast<LONG>(SetWindowLongPtrW(hWnd, nIndex, dwNewLong));
}

BOOL WINAPI SetPropW(HWND hWnd, LPCWSTR lpString, HANDLE hData) {
  WindowPtr window = FindOrFail(hWnd);
  if (!window || !lpString) return FALSE;
  // NameOf turns an atom into its "#n" text, so an atom and the matching "#n" string name the same
  // property. Names are compared case-insensitively, and setting an existing one replaces its
  // value.
  std::u16string name = NameOf(lpString);
  {
    std::lock_guard guard(ModelLock());
    auto found = std::find_if(window->props.begin(), window->props.end(),
                              [&](auto& prop) { return platform::WideEqualsIgnoreCase(prop.first, name); });
    if (found != window->props.end()) found->second = hData;
    else window->props.emplace_back(name, hData);
  }
  // Properties of top-level windows are part of what the desktop publishes.
  if (!window->parent) NotifyTopLevelChanged();
  return TRUE;
}

BOOL WINAPI SetPropA(HWND hWnd, LPCSTR lpString, HANDLE hData) {
  if (!lpString) return SetPropW(hWnd, nullptr, hData);
  if (IS_INTRESOURCE(lpString)) return SetPropW(hWnd, reinterpret_cast<LPCWSTR>(lpString), hData);
  return SetPropW(hWnd, Wide(lpString).c_str(), hData);
}

HANDLE WINAPI GetPropW(HWND hWnd, LPCWSTR lpString) {
  if (!lpString) return nullptr;
  std::u16string name = NameOf(lpString);
  // Copied under the lock and searched afterwards. A missing property on a known window returns
  // null without setting an error.
  std::vector<std::pair<std::u16string, HANDLE>> props;
  if (WindowPtr window = Find(hWnd)) {
    std::lock_guard guard(ModelLock());
    props = window->props;
  } else {
    ForeignWindow foreign;
    if (!FindForeign(hWnd, foreign)) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return nullptr;
    }
    props = foreign.props;
  }
  for (auto& [key, value] : props)
    if (platform::WideEqualsIgnoreCase(key, name)) return value;
  return nullptr;
}

HANDLE WINAPI GetPropA(HWND hWnd, LPCSTR lpString) {
  if (!lpString) return nullptr;
  if (IS_INTRESOURCE(lpString)) return GetPropW(hWnd, reinterpret_cast<LPCWSTR>(lpString));
  return GetPropW(hWnd, Wide(lpString).c_str());
}

HANDLE WINAPI RemovePropW(HWND hWnd, LPCWSTR lpString) {
  WindowPtr window = FindOrFail(hWnd);
  if (!window || !lpString) return nullptr;
  std::u16string name = NameOf(lpString);
  HANDLE value = nullptr;
  {
    std::lock_guard guard(ModelLock());
    auto found = std::find_if(window->props.begin(), window->props.end(),
                              [&](auto& prop) { return platform::WideEqualsIgnoreCase(prop.first, name); });
    if (found == window->props.end()) return nullptr;
    value = found->second;
    window->props.erase(found);
  }
  if (!window->parent) NotifyTopLevelChanged();
  return value;
}

// Top-level windows of this process first (front to back), then those the
// other processes of the session have published.
BOOL WINAPI EnumWindows(WNDENUMPROC lpEnumFunc, LPARAM lParam) {
  if (!lpEnumFunc) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Each snapshot entry is checked again, since the callback may destroy windows. Foreign windows
  // come from the published list and are not checked again.
  for (HWND hwnd : TopLevelWindows())
    if (Find(hwnd) && !lpEnumFunc(hwnd, lParam)) return FALSE;
  for (const auto& foreign : ForeignTopLevelWindows())
    if (!lpEnumFunc(foreign.handle, lParam)) return FALSE;
  return TRUE;
}

// Depth-first, each window before its own children. A FALSE from the callback at any depth stops
// the whole walk, and an unknown parent enumerates nothing yet returns TRUE.
BOOL WINAPI EnumChildWindows(HWND hWndParent, WNDENUMPROC lpEnumFunc, LPARAM lParam) {
  if (!lpEnumFunc) return FALSE;
  for (HWND child : Children(hWndParent)) {
    if (!Find(child)) continue;
    if (!lpEnumFunc(child, lParam)) return FALSE;
    if (!EnumChildWindows(child, lpEnumFunc, lParam)) return FALSE;
  }
  return TRUE;
}

// Only top-level windows of this process are visited, in z order.
BOOL WINAPI EnumThreadWindows(DWORD dwThreadId, WNDENUMPROC lpfn, LPARAM lParam) {
  if (!lpfn) return FALSE;
  for (HWND hwnd : TopLevelWindows()) {
    WindowPtr window = Find(hwnd);
    if (window && window->thread == dwThreadId && !lpfn(hwnd, lParam)) return FALSE;
  }
  return TRUE;
}

HWND WINAPI FindWindowW(LPCWSTR lpClassName, LPCWSTR lpWindowName) {
  std::u16string cls = lpClassName ? NameOf(lpClassName) : std::u16string();
  auto matches = [&](const std::u16string& className, const std::u16string& text) {
    // A null argument matches anything. Class names compare without case, titles exactly.
    return (!lpClassName || platform::WideEqualsIgnoreCase(className, cls)) && (!lpWindowName || text == lpWindowName);
  };
  for (HWND hwnd : TopLevelWindows()) {
    WindowPtr window = Find(hwnd);
    if (window && matches(window->cls->name, window->text)) return hwnd;
  }
  for (const auto& foreign : ForeignTopLevelWindows())
    if (matches(foreign.className, foreign.text)) return foreign.handle;
  SetLastError(ERROR_FILE_NOT_FOUND);
  return nullptr;
}

HWND WINAPI FindWindowA(LPCSTR lpClassName, LPCSTR lpWindowName) {
  std::u16string cls = lpClassName ? Wide(lpClassName) : std::u16string();
  std::u16string name = lpWindowName ? Wide(lpWindowName) : std::u16string();
  return FindWindowW(lpClassName ? cls.c_str() : nullptr, lpWindowName ? name.c_str() : nullptr);
}

// A top-level window reports its owner only if it has WS_POPUP.
HWND WINAPI GetParent(HWND hWnd) {
  WindowPtr window = FindOrFail(hWnd);
  if (!window) return nullptr;
  if (window->parent) return window->parent;
  return (window->style & WS_POPUP) ? window->owner : nullptr;
}

// Only an existing child can move, and only to another window of this process. It is appended at
// the bottom of the new parent's z order. No messages are sent and its rectangle keeps its
// numbers, now relative to the new parent.
HWND WINAPI SetParent(HWND hWndChild, HWND hWndNewParent) {
  WindowPtr window = FindOrFail(hWndChild);
  WindowPtr parent = Find(hWndNewParent);
  if (!window || !parent || !window->parent) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  std::lock_guard guard(ModelLock());
  HWND old = window->parent;
  if (WindowPtr previous = Find(old)) std::erase(previous->children, hWndChild);
  parent->children.push_back(hWndChild);
  window->parent = hWndNewParent;
  return old;
}

HWND WINAPI GetAncestor(HWND hwnd, UINT gaFlags) {
  WindowPtr window = FindOrFail(hwnd);
  if (!window) return nullptr;
  switch (gaFlags) {
    case GA_PARENT: return window->parent;
    case GA_ROOT: return Root(hwnd);
    // Climbs to the top-level window, then along owner links to the last owner.
    case GA_ROOTOWNER: {
      HWND root = Root(hwnd);
      for (WindowPtr owner = Find(Find(root)->owner); owner; owner = Find(owner->owner)) root = owner->handle;
      return root;
    }
  }
  SetLastError(ERROR_INVALID_PARAMETER);
  return nullptr;
}

HWND WINAPI GetWindow(HWND hWnd, UINT uCmd) {
  WindowPtr window = FindOrFail(hWnd);
  if (!window) return nullptr;
  // An unknown sibling position (for example, a message-only window is in no list) gives null for
  // next and previous.
  std::vector<HWND> siblings = window->parent ? Children(window->parent) : TopLevelWindows();
  auto at = std::find(siblings.begin(), siblings.end(), hWnd);
  switch (uCmd) {
    case GW_HWNDFIRST: return siblings.empty() ? nullptr : siblings.front();
    case GW_HWNDLAST: return siblings.empty() ? nullptr : siblings.back();
    case GW_HWNDNEXT: return at == siblings.end() || at + 1 == siblings.end() ? nullptr : *(at + 1);
    case GW_HWNDPREV: return at == siblings.begin() || at == siblings.end() ? nullptr : *(at - 1);
    case GW_OWNER: return window->owner;
    case GW_CHILD: {
      auto children = Children(hWnd);
      return children.empty() ? nullptr : children.front();
    }
    // Null when the window itself is its last active pop-up.
    case GW_ENABLEDPOPUP: return GetLastActivePopup(hWnd) == hWnd ? nullptr : GetLastActivePopup(hWnd);
  }
  SetLastError(ERROR_INVALID_PARAMETER);
  return nullptr;
}

// A fixed handle that is never entered in the model's map, so Find does not resolve it.
HWND WINAPI GetDesktopWindow(void) { return reinterpret_cast<HWND>(static_cast<uintptr_t>(0x10010)); }

// Only parent links count, owners do not, and a window is not its own child.
BOOL WINAPI IsChild(HWND hWndParent, HWND hWnd) {
  std::lock_guard guard(ModelLock());
  for (WindowPtr window = Find(hWnd); window && window->parent; window = Find(window->parent))
    if (window->parent == hWndParent) return TRUE;
  return FALSE;
}

DWORD WINAPI GetWindowThreadProcessId(HWND hWnd, LPDWORD lpdwProcessId) {
  if (WindowPtr window = Find(hWnd)) {
    if (lpdwProcessId) *lpdwProcessId = static_cast<DWORD>(getpid());
    return window->thread;
  }
  ForeignWindow foreign;
  if (FindForeign(hWnd, foreign)) {
    if (lpdwProcessId) *lpdwProcessId = foreign.process;
    return foreign.thread;
  }
  SetLastError(ERROR_INVALID_WINDOW_HANDLE);
  return 0;
}

BOOL WINAPI IsWindowVisible(HWND hWnd) {
  if (WindowPtr window = Find(hWnd)) {
    std::lock_guard guard(ModelLock());
    // Visible only if the window and every ancestor have WS_VISIBLE.
    for (; window; window = Find(window->parent))
      if (!(window->style & WS_VISIBLE)) return FALSE;
    return TRUE;
  }
  ForeignWindow foreign;
  return FindForeign(hWnd, foreign) && (foreign.style & WS_VISIBLE);
}

BOOL WINAPI IsIconic(HWND hWnd) {
  if (WindowPtr window = Find(hWnd)) return window->minimized;
  ForeignWindow foreign;
  return FindForeign(hWnd, foreign) && foreign.minimized;
}

BOOL WINAPI IsZoomed(HWND hWnd) {
  WindowPtr window = Find(hWnd);
  return window && (window->style & WS_MAXIMIZE);
}

BOOL WINAPI EnableWindow(HWND hWnd, BOOL bEnable) {
  WindowPtr window = FindOrFail(hWnd);
  if (!window) return FALSE;
  BOOL wasDisabled;
  {
    std::lock_guard guard(ModelLock());
    wasDisabled = (window->style & WS_DISABLED) != 0;
    if (bEnable) window->style &= ~WS_DISABLED;
    else window->style |= WS_DISABLED;
  }
  // If the window is already in the requested state, nothing is sent. For example, enabling an
  // enabled window gives wasDisabled false and !bEnable false, so the call returns FALSE with no
  // WM_ENABLE. When disabling, focus leaves the window's tree before WM_ENABLE.
  if (wasDisabled == !bEnable) return wasDisabled;
  if (!bEnable) {
    HWND focus = GetFocus();
    if (focus == hWnd || IsChild(hWnd, focus)) ChangeFocus(nullptr);
  }
  SendMessageW(hWnd, WM_ENABLE, bEnable ? TRUE : FALSE, 0);
  if (!window->parent) NotifyTopLevelChanged();
  return wasDisabled;
}

BOOL WINAPI IsWindowEnabled(HWND hWnd) {
  if (WindowPtr window = Find(hWnd)) return !(window->style & WS_DISABLED);
  ForeignWindow foreign;
  return FindForeign(hWnd, foreign) && !(foreign.style & WS_DISABLED);
}

BOOL WINAPI SetWindowTextW(HWND hWnd, LPCWSTR lpString) {
  if (!FindOrFail(hWnd)) return FALSE;
  // Goes through WM_SETTEXT, so the procedure (default or control) decides what is stored. A null
  // string becomes empty.
  return static_cast<BOOL>(SendMessageW(hWnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(lpString ? lpString : u"")));
}

BOOL WINAPI SetWindowTextA(HWND hWnd, LPCSTR lpString) {
  return SetWindowTextW(hWnd, lpString ? Wide(lpString).c_str() : u"");
}

int WINAPI GetWindowTextW(HWND hWnd, LPWSTR lpString, int nMaxCount) {
  if (Find(hWnd)) {
    if (!lpString || nMaxCount <= 0) return 0;
    return static_cast<int>(SendMessageW(hWnd, WM_GETTEXT, static_cast<WPARAM>(nMaxCount),
                                         reinterpret_cast<LPARAM>(lpString)));
  }
  ForeignWindow foreign;
  if (FindForeign(hWnd, foreign)) return CopyText(foreign.text, lpString, nMaxCount);
  SetLastError(ERROR_INVALID_WINDOW_HANDLE);
  return 0;
}

int WINAPI GetWindowTextA(HWND hWnd, LPSTR lpString, int nMaxCount) {
  if (!lpString || nMaxCount <= 0) return 0;
  // Reads the whole text as UTF-16, then converts and truncates in bytes, returning the byte
  // count. For example, nMaxCount 5 and "Hello!" copy "Hell" plus a terminator and return 4.
  int length = GetWindowTextLengthW(hWnd);
  std::u16string text(static_cast<size_t>(length) + 1, u'\0');
  GetWindowTextW(hWnd, text.data(), length + 1);
  text.resize(static_cast<size_t>(length));
  std::string narrow = Narrow(text);
  size_t copied = std::min(narrow.size(), static_cast<size_t>(nMaxCount - 1));
  std::memcpy(lpString, narrow.data(), copied);
  lpString[copied] = 0;
  return static_cast<int>(copied);
}

int WINAPI GetWindowTextLengthW(HWND hWnd) {
  if (!FindOrFail(hWnd)) return 0;
  return static_cast<int>(SendMessageW(hWnd, WM_GETTEXTLENGTH, 0, 0));
}

BOOL WINAPI GetWindowRect(HWND hWnd, LPRECT lpRect) {
  if (!FindOrFail(hWnd) || !lpRect) return FALSE;
  *lpRect = ScreenRect(hWnd);
  return TRUE;
}

// Windows here have no non-client area apart from what the renderer draws
// around top-level frames, so the client area is the window's rectangle.
BOOL WINAPI GetClientRect(HWND hWnd, LPRECT lpRect) {
  WindowPtr window = FindOrFail(hWnd);
  if (!window || !lpRect) return FALSE;
  std::lock_guard guard(ModelLock());
  *lpRect = {0, 0, window->rect.right - window->rect.left, window->rect.bottom - window->rect.top};
  return TRUE;
}

BOOL WINAPI SetWindowPos(HWND hWnd, HWND hWndInsertAfter, int X, int Y, int cx, int cy, UINT uFlags) {
  WindowPtr window = FindOrFail(hWnd);
  if (!window) return FALSE;
  bool moved = false, sized = false, topmostChanged = false;
  {
    std::lock_guard guard(ModelLock());
    RECT& rect = window->rect;
    // Moving keeps the size and sizing keeps the top-left corner. A value equal to the current one
    // counts as no change, so no WM_MOVE or WM_SIZE is sent for it.
    if (!(uFlags & SWP_NOMOVE) && (rect.left != X || rect.top != Y)) {
      int width = rect.right - rect.left, height = rect.bottom - rect.top;
      rect = {X, Y, X + width, Y + height};
      moved = true;
    }
    if (!(uFlags & SWP_NOSIZE) && (rect.right - rect.left != cx || rect.bottom - rect.top != cy)) {
      rect.right = rect.left + std::max(0, cx);
      rect.bottom = rect.top + std::max(0, cy);
      sized = true;
    }
    if (!(uFlags & SWP_NOZORDER)) {
      // Both lists run from the top of the z order (for children, also the
      // tab order) to the bottom. Topmost top-level windows (WS_EX_TOPMOST)
      // stay in front of all others.
      if (!window->parent && hWndInsertAfter == HWND_TOPMOST) {
        window->exStyle |= WS_EX_TOPMOST;
        topmostChanged = true;
      } else if (!window->parent && hWndInsertAfter == HWND_NOTOPMOST && (window->exStyle & WS_EX_TOPMOST)) {
        window->exStyle &= ~WS_EX_TOPMOST;
        topmostChanged = true;
      }
      auto& list = window->parent ? Find(window->parent)->children : State().topLevel;
      auto topmost = [&](HWND hwnd) {
        WindowPtr other = Find(hwnd);
        return other && (other->exStyle & WS_EX_TOPMOST);
      };
      bool front = hWndInsertAfter == HWND_TOP || hWndInsertAfter == HWND_TOPMOST || hWndInsertAfter == HWND_NOTOPMOST;
      // Only the front and back markers reorder; a specific window passed as hWndInsertAfter
      // leaves the order alone. std::max on iterators keeps a non-topmost top-level window behind
      // the topmost ones. For example, moving B to the front of [T1, A, B] gives [T1, B, A].
      if (front || hWndInsertAfter == HWND_BOTTOM) {
        std::erase(list, hWnd);
        auto at = front ? list.begin() : list.end();
        if (!window->parent && !(window->exStyle & WS_EX_TOPMOST))
          at = std::max(at, std::find_if_not(list.begin(), list.end(), topmost));
        list.insert(at, hWnd);
      }
    }
  }
  if (topmostChanged) NotifyTopLevelChanged();
  // Messages go out after the lock is released. WM_SIZE carries the requested size before
  // clamping.
  if (moved) SendMessageW(hWnd, WM_MOVE, 0, MAKELPARAM(X, Y));
  if (sized) SendMessageW(hWnd, WM_SIZE, 0, MAKELPARAM(cx, cy));
  if (uFlags & SWP_SHOWWINDOW) ShowWindow(hWnd, (uFlags & SWP_NOACTIVATE) ? SW_SHOWNA : SW_SHOW);
  if (uFlags & SWP_HIDEWINDOW) ShowWindow(hWnd, SW_HIDE);
  return TRUE;
}

BOOL WINAPI MoveWindow(HWND hWnd, int X, int Y, int nWidth, int nHeight, BOOL) {
  // The repaint flag is ignored.
  return SetWindowPos(hWnd, nullptr, X, Y, nWidth, nHeight, SWP_NOZORDER | SWP_NOACTIVATE);
}

BOOL WINAPI ScreenToClient(HWND hWnd, LPPOINT lpPoint) {
  if (!FindOrFail(hWnd) || !lpPoint) return FALSE;
  RECT rect = ScreenRect(hWnd);
  lpPoint->x -= rect.left, lpPoint->y -= rect.top;
  return TRUE;
}

BOOL WINAPI ClientToScreen(HWND hWnd, LPPOINT lpPoint) {
  if (!FindOrFail(hWnd) || !lpPoint) return FALSE;
  RECT rect = ScreenRect(hWnd);
  lpPoint->x += rect.left, lpPoint->y += rect.top;
  return TRUE;
}

int WINAPI MapWindowPoints(HWND hWndFrom, HWND hWndTo, LPPOINT lpPoints, UINT cPoints) {
  // A null handle stands for the screen, with origin 0. The return value packs dx in the low word
  // and dy in the high word. For example, from (110,70) to (100,50) gives dx 10, dy 20.
  RECT from = hWndFrom ? ScreenRect(hWndFrom) : RECT{};
  RECT to = hWndTo ? ScreenRect(hWndTo) : RECT{};
  int dx = from.left - to.left, dy = from.top - to.top;
  for (UINT i = 0; lpPoints && i < cPoints; ++i) lpPoints[i].x += dx, lpPoints[i].y += dy;
  return MAKELONG(dx, dy);
}

// The first child in z order whose rectangle holds the point (the parent's
// client coordinates), hidden and disabled ones included; the parent when
// none does, null when the point is outside the parent.
HWND WINAPI ChildWindowFromPoint(HWND hWndParent, POINT Point) {
  WindowPtr parent = FindOrFail(hWndParent);
  if (!parent) return nullptr;
  RECT client;
  GetClientRect(hWndParent, &client);
  if (Point.x < 0 || Point.y < 0 || Point.x >= client.right || Point.y >= client.bottom) return nullptr;
  for (HWND child : Children(hWndParent)) {
    WindowPtr window = Find(child);
    if (!window) continue;
    // Each child is tested against the rectangle ClickableRect gives for it.
    RECT r = ClickableRect(window);
    if (Point.x >= r.left && Point.x < r.right && Point.y >= r.top && Point.y < r.bottom) return child;
  }
  return hWndParent;
}

// The deepest visible window of this process at a point of the screen.
HWND WINAPI WindowFromPoint(POINT Point) {
  // Front to back, so the frontmost window containing the point wins. The walk descends while the
  // child found is visible. Other processes' windows are not considered.
  for (HWND top : TopLevelWindows()) {
    if (!IsWindowVisible(top)) continue;
    RECT r = ScreenRect(top);
    if (Point.x < r.left || Point.y < r.top || Point.x >= r.right || Point.y >= r.bottom) continue;
    HWND at = top;
    while (true) {
      POINT client = Point;
      ScreenToClient(at, &client);
      HWND child = ChildWindowFromPoint(at, client);
      if (!child || child == at || !IsWindowVisible(child)) return at;
      at = child;
    }
  }
  return nullptr;
}


// Fixed metrics of a 1024 by 768 screen; any other index gives 0.
int WINAPI GetSystemMetrics(int nIndex) {
  switch (nIndex) {
    case SM_CXSCREEN: return 1024;
    case SM_CYSCREEN: return 768;
    case SM_CXVSCROLL: return 17;
    case SM_CYCAPTION: return 22;
    case SM_CXBORDER:
    case SM_CYBORDER: return 1;
    case SM_CXDLGFRAME:
    case SM_CYDLGFRAME: return 3;
    case SM_CXICON:
    case SM_CYICON: return 32;
    case SM_CXSMICON:
    case SM_CYSMICON: return 16;
  }
  return 0;
}

DWORD WINAPI GetSysColor(int nIndex) {
  switch (nIndex) {
    case COLOR_WINDOW: return RGB(255, 255, 255);
    case COLOR_WINDOWTEXT:
    case COLOR_BTNTEXT: return RGB(0, 0, 0);
    case COLOR_BTNFACE: return RGB(240, 240, 240);
    case COLOR_GRAYTEXT: return RGB(109, 109, 109);
  }
  // Any color index not listed is black.
  return RGB(0, 0, 0);
}

}  // extern "C"
