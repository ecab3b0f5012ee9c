// The automation interface: a person's actions as input for the owning
// thread, and what the window model shows.
#include "platform/automation.h"

#include <chrono>
#include <cstdlib>
#include <set>
#include <thread>

#include "platform/text.h"
#include "render.h"

namespace platform::automation {
namespace {

using namespace platform::user;

// A window takes input only if it exists and is visible, and only if it and every ancestor up to
// the top are enabled.
bool Reachable(HWND hwnd) {
  if (!Find(hwnd) || !IsWindowVisible(hwnd)) return false;
  for (HWND at = hwnd; at; at = GetAncestor(at, GA_PARENT))
    if (!IsWindowEnabled(at)) return false;
  return true;
}

DWORD ThreadOf(HWND hwnd) {
  WindowPtr window = Find(hwnd);
  return window ? window->thread : 0;
}

// Collects the threads that own a top-level window, leaving out the calling thread, so WaitIdle
// never waits on the thread running it.
std::set<DWORD> WindowThreads() {
  std::set<DWORD> threads;
  std::lock_guard guard(ModelLock());
  for (HWND hwnd : user::TopLevelWindows())
    if (WindowPtr window = Find(hwnd)) threads.insert(window->thread);
  threads.erase(GetCurrentThreadId());
  return threads;
}

// Collects hwnd and all its descendants depth first, parents before children. FindControl
// therefore returns the first match in that order.
void AllWindows(HWND hwnd, std::vector<HWND>& out) {
  out.push_back(hwnd);
  for (HWND child : Children(hwnd)) AllWindows(child, out);
}

bool IsTopLevelOfProcess(HWND hwnd) {
  WindowPtr window = Find(hwnd);
  if (!window) return false;
  std::lock_guard guard(ModelLock());
  return !window->parent;
}

// Statics and group boxes let clicks through to what lies beneath, as their
// HTTRANSPARENT hit test does on Windows.
bool LetsClicksThrough(const Window& window) {
  switch (window.cls->builtin) {
    case Builtin::Static: return !(window.style & SS_NOTIFY);
    case Builtin::Button: return (window.style & BS_TYPEMASK) == BS_GROUPBOX;
    default: return false;
  }
}

bool PassesClicks(HWND hwnd) {
  WindowPtr window = Find(hwnd);
  if (!window) return true;
  std::lock_guard guard(ModelLock());
  return LetsClicksThrough(*window);
}

bool Contains(RECT r, POINT p) { return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom; }

// The open list of a combo box inside a window, lying over the rest.
HWND DroppedListAt(HWND window, POINT screen) {
  std::vector<HWND> all;
  AllWindows(window, all);
  // Every descendant is checked before any ordinary hit test, so an open list wins over the
  // controls it covers.
  for (HWND hwnd : all) {
    WindowPtr w = Find(hwnd);
    if (!w || w->cls->builtin != Builtin::ComboBox || !w->dropped || !IsWindowVisible(hwnd)) continue;
    RECT list = ComboListRect(w), at = ScreenRect(hwnd);
    // The list rect is taken relative to the combo's screen rect. A combo at (100, 50) with list
    // rect {0, 24, 120, 124} covers screen {100, 74, 220, 174}.
    if (Contains(RECT{at.left, at.top + list.top, at.left + list.right, at.top + list.bottom}, screen)) return hwnd;
  }
  return nullptr;
}

// The part of a child that clicks reach, on the screen.
RECT ClickableScreenRect(HWND child) {
  RECT screen = ScreenRect(child);
  WindowPtr window = Find(child);
  if (!window) return screen;
  RECT clickable = ClickableRect(window);
  // Keeps the child's screen top, left and width but only the clickable height. For example, top
  // 50 with a clickable rect from 0 to 24 ends at 74.
  screen.bottom = screen.top + (clickable.bottom - clickable.top);
  return screen;
}

// The frontmost visible window at a point, as deep as it goes.
HWND DeepestAt(HWND window, POINT screen) {
  // Descends into the first child, in Children's order, that is visible, holds the point and does
  // not pass clicks. When no child qualifies, the window itself is the target.
  for (HWND child : Children(window))
    if (IsWindowVisible(child) && Contains(ClickableScreenRect(child), screen) && !PassesClicks(child))
      return DeepestAt(child, screen);
  return window;
}

// Converts pixels to dialog units, rounding to nearest. For example, 15 pixels with base 6 and
// divisor 4 give (60 + 3) / 6 = 10. A zero base divides by 1.
int ToUnits(int pixels, int base, int divisor) { return (pixels * divisor + base / 2) / std::max(base, 1); }

}  // namespace

// Puts the process under automation: message boxes become dialogs that can be answered here, and
// time switches to the manual clock that AdvanceClock moves.
void Attach() {
  AnswerMessageBoxesByAutomation(true);
  UseManualClock(true);
}

void AnswerMessageBoxesByAutomation(bool on) { SetMessageBoxesAreDialogs(on); }
void UseManualClock(bool on) { SetManualClock(on); }
bool IsLive() { return !DesktopServer().empty(); }

bool WaitIdle(DWORD thread, unsigned timeoutMilliseconds) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMilliseconds);
  auto remaining = [&] {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    return static_cast<uint32_t>(std::max<long long>(left, 0));
  };
  // With a thread named, only that thread is waited for, for up to the whole timeout.
  if (thread) return user::WaitIdle(thread, remaining());
  // Idle together: one thread's work can wake another, so repeat until a
  // round finds them all waiting.
  while (true) {
    bool allIdle = true;
    for (DWORD each : WindowThreads()) {
      // A thread whose queue is gone has ended. A zero-time wait tests whether it is already idle
      // without blocking.
      if (!QueueOf(each, false) || user::WaitIdle(each, 0)) continue;  // ended, or waiting
      allIdle = false;
      // Each wait on a busy thread is bounded by what remains of the one shared deadline, and
      // remaining clamps at 0.
      if (!user::WaitIdle(each, remaining())) return false;
    }
    // The set of threads is read afresh each round, so windows created meanwhile are included.
    if (allIdle) return true;
  }
}

HWND WaitForWindow(const std::u16string& caption, unsigned timeoutMilliseconds) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMilliseconds);
  while (true) {
    HWND found = nullptr;
    // An empty caption waits for whichever message box is current.
    if (caption.empty()) {
      if (auto box = CurrentMessageBox()) found = box->window;
    } else {
      found = FindWindowByCaption(caption);
    }
    // The search runs at least once, so a timeout of 0 still finds a window that is already there.
    // Otherwise it polls every 2 ms.
    if (found || std::chrono::steady_clock::now() >= deadline) return found;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

void AdvanceClock(unsigned milliseconds) { user::AdvanceClock(milliseconds); }

std::vector<HWND> TopLevelWindows() { return user::TopLevelWindows(); }

HWND FindWindowByCaption(const std::u16string& caption) {
  for (HWND hwnd : user::TopLevelWindows()) {
    WindowPtr window = Find(hwnd);
    if (window && IsWindowVisible(hwnd)) {
      std::lock_guard guard(ModelLock());
      if (window->text == caption) return hwnd;
    }
  }
  return nullptr;
}

HWND FindDialogByTemplate(HMODULE module, int templateId) {
  std::u16string name = NameOf(MAKEINTRESOURCEW(templateId));
  std::vector<HWND> all;
  for (HWND hwnd : user::TopLevelWindows()) AllWindows(hwnd, all);
  std::lock_guard guard(ModelLock());
  for (HWND hwnd : all) {
    WindowPtr window = Find(hwnd);
    // Dialogs are matched by the module and resource name of the template they were made from,
    // with the name formed from the numeric id the same way.
    if (window && window->dialog.isDialog && window->dialog.templateModule == module && window->dialog.templateName == name)
      return hwnd;
  }
  return nullptr;
}

HWND FindControl(HWND window, int id) {
  std::vector<HWND> all;
  AllWindows(window, all);
  for (HWND hwnd : all) {
    WindowPtr found = Find(hwnd);
    // The window passed in matches only if it is itself a child, since ids count only for windows
    // with a parent.
    if (found && found->parent && static_cast<int>(found->id) == id) return hwnd;
  }
  return nullptr;
}

std::optional<WindowInfo> Inspect(HWND hwnd) {
  WindowPtr window = Find(hwnd);
  if (!window) return std::nullopt;
  WindowInfo info;
  info.rect = ScreenRect(hwnd);
  info.visible = IsWindowVisible(hwnd);
  info.enabled = IsWindowEnabled(hwnd);
  // The focused window is the one recorded in the owning thread's queue.
  info.focused = Focus(window->thread) == hwnd;
  std::lock_guard guard(ModelLock());
  info.className = window->cls->name;
  info.text = window->text;
  info.id = window->parent ? static_cast<int>(window->id) : 0;
  info.style = window->style;
  info.exStyle = window->exStyle;
  info.check = window->check;
  for (const auto& item : window->items) info.items.push_back(item.text);
  info.selection = window->current;
  info.low = window->low, info.high = window->high, info.position = window->position;
  info.selStart = window->selStart, info.selEnd = window->selEnd;
  info.limit = window->limit;
  info.buddy = window->buddy;
  // Children of a dialog also get their rect in dialog units, from the dialog's base units: 4
  // horizontal and 8 vertical units per base unit.
  if (WindowPtr parent = Find(window->parent); parent && parent->dialog.isDialog) {
    int bx = parent->dialog.baseX, by = parent->dialog.baseY;
    RECT r = window->rect;
    info.dialogRect = {ToUnits(r.left, bx, 4), ToUnits(r.top, by, 8), ToUnits(r.right, bx, 4), ToUnits(r.bottom, by, 8)};
  }
  return info;
}

std::u16string Text(HWND hwnd) {
  WindowPtr window = Find(hwnd);
  if (!window) return {};
  std::lock_guard guard(ModelLock());
  return window->text;
}

HWND Focus(DWORD thread) {
  if (!thread) {
    auto windows = user::TopLevelWindows();
    for (HWND hwnd : windows)
      if (IsWindowVisible(hwnd)) {
        thread = ThreadOf(hwnd);
        break;
      }
  }
  auto queue = QueueOf(thread, false);
  if (!queue) return nullptr;
  std::lock_guard guard(queue->lock);
  return queue->focus;
}

HWND Foreground() { return DesktopForeground(); }

bool Click(HWND control) {
  if (!Reachable(control)) return false;
  DWORD thread = ThreadOf(control);
  // A plain click is a button-down with MK_LBUTTON in wParam followed by a button-up, both queued
  // on the control's own thread.
  PostInput(thread, InputEvent{control, WM_LBUTTONDOWN, 1, 0});
  PostInput(thread, InputEvent{control, WM_LBUTTONUP, 0, 0});
  return true;
}

bool MouseAt(HWND window, POINT picturePoint, UINT message, int wheelDelta) {
  WindowPtr top = Find(window);
  if (!top || !IsWindowVisible(window)) return false;
  POINT origin = PictureClientOrigin(window);
  RECT client = ScreenRect(window);
  // Picture coordinates become screen coordinates through the client origin. A window at (200,
  // 100) with origin (8, 30) and point (50, 60) gives screen (242, 130).
  POINT screen{client.left + picturePoint.x - origin.x, client.top + picturePoint.y - origin.y};
  HWND target = DroppedListAt(window, screen);
  if (!target) target = DeepestAt(window, screen);
  if (!Reachable(target)) return false;
  RECT at = ScreenRect(target);
  // Wheel messages carry screen coordinates and the delta in wParam's high word. Other mouse
  // messages carry the point relative to the target's screen rect.
  LPARAM where = message == WM_MOUSEWHEEL ? MAKELPARAM(screen.x, screen.y) : MAKELPARAM(screen.x - at.left, screen.y - at.top);
  WPARAM keys = message == WM_MOUSEWHEEL ? MAKEWPARAM(0, static_cast<WORD>(wheelDelta)) : 0;
  if (message == WM_LBUTTONDOWN || message == WM_LBUTTONDBLCLK) keys |= MK_LBUTTON;
  if (message == WM_RBUTTONDOWN || message == WM_RBUTTONDBLCLK) keys |= MK_RBUTTON;
  PostInput(ThreadOf(target), InputEvent{target, message, keys, where});
  return true;
}

bool ClickAt(HWND window, POINT picturePoint) {
  return MouseAt(window, picturePoint, WM_LBUTTONDOWN) && MouseAt(window, picturePoint, WM_LBUTTONUP);
}

bool DoubleClickAt(HWND window, POINT picturePoint) {
  // A double click is sent as down, up, double-click, up, the order in which Windows delivers one.
  return ClickAt(window, picturePoint) && MouseAt(window, picturePoint, WM_LBUTTONDBLCLK) &&
         MouseAt(window, picturePoint, WM_LBUTTONUP);
}

bool RightClickAt(HWND window, POINT picturePoint) {
  return MouseAt(window, picturePoint, WM_RBUTTONDOWN) && MouseAt(window, picturePoint, WM_RBUTTONUP);
}

bool RequestLogOff() {
  std::vector<HWND> asked;
  bool agreed = true;
  for (HWND hwnd : user::TopLevelWindows()) {
    if (!Find(hwnd)) continue;
    asked.push_back(hwnd);
    // Windows are asked in turn, and the first refusal ends the round. Every window asked,
    // including one that refused, is then told the outcome.
    if (!SendMessageW(hwnd, WM_QUERYENDSESSION, 0, static_cast<LPARAM>(ENDSESSION_LOGOFF))) {
      agreed = false;
      break;
    }
  }
  // Windows destroyed while answering are skipped.
  for (HWND hwnd : asked)
    if (Find(hwnd)) SendMessageW(hwnd, WM_ENDSESSION, agreed, static_cast<LPARAM>(ENDSESSION_LOGOFF));
  return agreed;
}

bool SetFocusTo(HWND control) {
  if (!Reachable(control)) return false;
  PostInput(ThreadOf(control), InputEvent{control, kInternalSetFocus, 0, 0});
  return true;
}

bool Type(HWND edit, const std::u16string& text) {
  if (!Reachable(edit)) return false;
  DWORD thread = ThreadOf(edit);
  // Focus is moved first when needed, so that the characters, which are posted with no target
  // window, reach this edit.
  if (Focus(thread) != edit) PostInput(thread, InputEvent{edit, kInternalSetFocus, 0, 0});
  // Each UTF-16 unit is one WM_CHAR with repeat count 1, so a surrogate pair arrives as two
  // messages.
  for (char16_t c : text) PostInput(thread, InputEvent{nullptr, WM_CHAR, c, 1});
  return true;
}

bool PressKey(HWND window, WORD virtualKey) {
  DWORD thread = ThreadOf(window);
  if (!thread) return false;
  // With Alt held, and for F10, the keys are system keys (menus, mnemonics).
  bool alt = (GetKeyState(VK_MENU) & 0x8000) != 0;
  bool system = alt || virtualKey == VK_F10;
  // Bit 29 of lParam is the context code, set while Alt is down. The key-up value 0xC0000001 sets
  // the previous-state and transition bits, with repeat count 1.
  LPARAM context = alt ? (1 << 29) : 0;
  PostInput(thread, InputEvent{nullptr, system ? WM_SYSKEYDOWN : WM_KEYDOWN, virtualKey, 1 | context});
  PostInput(thread, InputEvent{nullptr, system ? WM_SYSKEYUP : WM_KEYUP, virtualKey,
                               static_cast<LPARAM>(0xC0000001) | context});
  return true;
}

bool SelectItem(HWND control, int index) {
  WindowPtr window = Find(control);
  if (!window || !Reachable(control) || index < 0 || static_cast<size_t>(index) >= window->items.size()) return false;
  PostInput(window->thread, InputEvent{control, kInternalSelectItem, static_cast<WPARAM>(index), 0});
  return true;
}

bool PressArrow(HWND updown, bool up) {
  WindowPtr window = Find(updown);
  if (!window || window->cls->builtin != Builtin::UpDown || !Reachable(updown)) return false;
  PostInput(window->thread, InputEvent{updown, kInternalArrow, up ? 1u : 0u, 0});
  return true;
}

bool ChooseMenuItem(HWND window, UINT id) {
  DWORD tracker = 0;
  // While a menu is tracked, the choice goes to the tracking thread, and the window's own menu is
  // not checked.
  if (TrackedMenu(tracker)) return PostThreadMessageW(tracker, kInternalMenuChoice, id, 0) != FALSE;
  HMENU menu = GetMenu(window);
  UINT state = menu ? GetMenuState(menu, id, MF_BYCOMMAND) : static_cast<UINT>(-1);
  // A result of -1 from GetMenuState means the id is not on the menu. Grayed or disabled items are
  // refused.
  if (state == static_cast<UINT>(-1) || (state & (MF_GRAYED | MF_DISABLED)) || !Reachable(window)) return false;
  return PostMessageW(window, WM_COMMAND, MAKEWPARAM(id, 0), 0) != FALSE;
}

void HoldKey(WORD virtualKey, bool down) { SetKeyDown(virtualKey, down); }

bool AnswerMessageBox(int buttonId) {
  auto box = CurrentMessageBox();
  if (!box) return false;
  HWND button = GetDlgItem(box->window, buttonId);
  return button && Click(button);
}

bool DrawToPng(HWND hwnd, const std::string& path) {
  if (!Find(hwnd)) return false;
  return WritePng(DrawWindow(hwnd), path);
}

std::vector<unsigned char> DrawPng(HWND hwnd) {
  if (!Find(hwnd)) return {};
  return EncodePng(DrawWindow(hwnd));
}

// ---- The desktop across processes ---------------------------------------------------------

std::vector<DesktopWindow> DesktopWindows() {
  // Windows of this process come first, then those reported for other processes.
  std::vector<DesktopWindow> all;
  for (HWND hwnd : user::TopLevelWindows()) {
    WindowPtr window = Find(hwnd);
    if (!window) continue;
    std::lock_guard guard(ModelLock());
    all.push_back({hwnd, GetCurrentProcessId(), window->owner, window->cls->name, window->text, window->style,
                   (window->style & WS_VISIBLE) != 0});
  }
  for (const auto& foreign : ForeignTopLevelWindows())
    all.push_back({foreign.handle, foreign.process, foreign.owner, foreign.className, foreign.text, foreign.style,
                   (foreign.style & WS_VISIBLE) != 0});
  return all;
}

bool MouseAt(HWND topLevel, int x, int y, MouseAction action) {
  // A window this process does not own is passed on as a desktop request. The checks below apply
  // only to this process's own windows.
  if (!IsOwnedByProcess(topLevel))
    return DesktopRequest(topLevel, DeskRequestKind::Mouse, {x, y, static_cast<int>(action), 0, {}}, nullptr);
  if (!IsTopLevelOfProcess(topLevel) || !Reachable(topLevel)) return false;
  POINT point{x, y};
  LRESULT hit = HitPicture(topLevel, point);
  // A click on the close box closes the window through SC_CLOSE. Any other hit outside the client
  // area is refused.
  if (hit == HTCLOSE && action == MouseAction::Click)
    return PostMessageW(topLevel, WM_SYSCOMMAND, SC_CLOSE, 0) != FALSE;
  if (hit != HTCLIENT) return false;
  // A click brings its window forward first, so that keys follow it there.
  HWND active = nullptr;
  if (auto queue = QueueOf(ThreadOf(topLevel), false)) {
    std::lock_guard guard(queue->lock);
    active = queue->active;
  }
  // Posted before the click, so that it is queued ahead of it.
  if (active != topLevel) PostMessageW(topLevel, kInternalForeground, 0, 0);
  POINT at{x, y};
  switch (action) {
    case MouseAction::Click: return ClickAt(topLevel, at);
    case MouseAction::DoubleClick: return DoubleClickAt(topLevel, at);
    case MouseAction::RightClick: return RightClickAt(topLevel, at);
    default: return false;
  }
}

bool WheelAt(HWND topLevel, int x, int y, int delta) {
  if (!IsOwnedByProcess(topLevel)) return DesktopRequest(topLevel, DeskRequestKind::Wheel, {x, y, delta, 0, {}}, nullptr);
  POINT point{x, y};
  // Deltas are limited to 32 notches either way, which is 3840 with WHEEL_DELTA at 120.
  if (!IsTopLevelOfProcess(topLevel) || delta == 0 || std::abs(delta) > 32 * WHEEL_DELTA ||
      HitPicture(topLevel, point) != HTCLIENT)
    return false;
  return MouseAt(topLevel, POINT{x, y}, WM_MOUSEWHEEL, delta);
}

bool KeyFor(HWND topLevel, WORD virtualKey, bool down, unsigned modifiers) {
  // The request packs the key state into one value: bit 0 is down, and the modifiers sit above it.
  // For example, down with modifiers 5 gives 11.
  if (!IsOwnedByProcess(topLevel))
    return DesktopRequest(topLevel, DeskRequestKind::Key, {0, 0, virtualKey, (down ? 1u : 0u) | modifiers << 1, {}},
                          nullptr);
  // Accepts keys 1 to 0xFE and only the three modifier bits, so modifiers must be at most 7.
  if (!IsTopLevelOfProcess(topLevel) || virtualKey == 0 || virtualKey > 0xFE || modifiers > 7) return false;
  // Modifier keys are held or released first, so a window reading key state while handling the
  // message sees them.
  SetKeyDown(VK_SHIFT, modifiers & kShift);
  SetKeyDown(VK_CONTROL, modifiers & kControl);
  SetKeyDown(VK_MENU, modifiers & kAlt);
  // Alt without Ctrl makes system keys, as on Windows.
  bool system = (modifiers & kAlt) && !(modifiers & kControl);
  UINT message = system ? (down ? WM_SYSKEYDOWN : WM_SYSKEYUP) : (down ? WM_KEYDOWN : WM_KEYUP);
  // A key-up sets bits 30 and 31 with repeat count 1, and system keys also set bit 29.
  LPARAM flags = (down ? 1 : static_cast<LPARAM>(0xC0000001)) | (system ? (1 << 29) : 0);
  PostInput(ThreadOf(topLevel), InputEvent{nullptr, message, virtualKey, flags});
  return true;
}

bool TextFor(HWND topLevel, const std::u16string& text) {
  if (!IsOwnedByProcess(topLevel)) return DesktopRequest(topLevel, DeskRequestKind::Text, {0, 0, 0, 0, text}, nullptr);
  // Rejects empty text, text over kMaxDeskText units, and text with embedded NULs.
  if (!IsTopLevelOfProcess(topLevel) || text.empty() || text.size() > kMaxDeskText ||
      text.find(u'\0') != std::u16string::npos)
    return false;
  DWORD thread = ThreadOf(topLevel);
  for (char16_t c : text) PostInput(thread, InputEvent{nullptr, WM_CHAR, c, 1});
  return true;
}

std::string DescribeDesktopWindow(HWND topLevel) {
  if (!IsOwnedByProcess(topLevel)) {
    std::vector<unsigned char> json;
    if (!DesktopRequest(topLevel, DeskRequestKind::Describe, {}, &json)) return {};
    return std::string(json.begin(), json.end());
  }
  if (!IsTopLevelOfProcess(topLevel)) return {};
  // The client area's origin in the picture.
  POINT origin{0, 0};
  HitPicture(topLevel, origin);
  RECT client = ScreenRect(topLevel);
  std::vector<HWND> all;
  AllWindows(topLevel, all);
  std::string json = "[";
  // The top-level window itself is left out. Each visible descendant becomes one object with id,
  // class, text and rect, in the coordinates that x and y compute.
  for (HWND hwnd : all) {
    WindowPtr window = Find(hwnd);
    if (hwnd == topLevel || !window || !IsWindowVisible(hwnd)) continue;
    RECT r = ScreenRect(hwnd);
    auto x = [&](LONG at) { return std::to_string(at - client.left - origin.x); };
    auto y = [&](LONG at) { return std::to_string(at - client.top - origin.y); };
    // The model lock is taken per window, after the geometry calls above.
    std::lock_guard guard(ModelLock());
    if (json.size() > 1) json += ',';
    // A password edit describes itself as it shows itself: masked.
    const std::u16string text =
        window->passwordChar ? std::u16string(window->text.size(), window->passwordChar) : window->text;
    json += "{\"id\":" + std::to_string(window->id) + ",\"class\":" + JsonQuote(Utf16ToUtf8(window->cls->name)) +
            ",\"text\":" + JsonQuote(Utf16ToUtf8(text)) + ",\"rect\":[" + x(r.left) + ',' + y(r.top) + ',' +
            x(r.right) + ',' + y(r.bottom) + ']';
    // A list shows its items; a tab control names its tabs, where a person
    // would click them.
    const Builtin kind = window->cls->builtin;
    if (kind == Builtin::ListBox || kind == Builtin::ComboBox) {
      json += ",\"items\":[";
      for (size_t i = 0; i < window->items.size(); ++i)
        json += std::string(i ? "," : "") + JsonQuote(Utf16ToUtf8(window->items[i].text));
      json += ']';
    }
    if (kind == Builtin::Tab) {
      std::vector<RECT> tabs = TabItemRects(window);
      json += ",\"tabs\":[";
      for (size_t i = 0; i < tabs.size(); ++i) {
        RECT t = tabs[i];
        // Tab rects are relative to the tab control, so its screen rect is added before
        // converting. Each tab's text is the item at the same index.
        json += std::string(i ? "," : "") + "{\"text\":" + JsonQuote(Utf16ToUtf8(window->items[i].text)) + ",\"rect\":[" +
                x(r.left + t.left) + ',' + y(r.top + t.top) + ',' + x(r.left + t.right) + ',' + y(r.top + t.bottom) + "]}";
      }
      json += ']';
    }
    json += '}';
  }
  return json + "]";
}

std::vector<unsigned char> DrawDesktopWindow(HWND topLevel) {
  // This process's own windows are drawn here, and only top-level ones. Other windows come from
  // their process as PNG bytes, which are empty on failure.
  if (IsOwnedByProcess(topLevel)) return IsTopLevelOfProcess(topLevel) ? DrawPng(topLevel) : std::vector<unsigned char>{};
  std::vector<unsigned char> png;
  if (!DesktopRequest(topLevel, DeskRequestKind::Draw, {}, &png)) return {};
  return png;
}

}  // namespace platform::automation
