// Message queues, one per thread that makes windows or asks for messages:
// sent messages (direct on the owning thread, queued and waited for from
// another), posted messages, input, timers on the platform's clock, the quit
// message, and the broadcast to all top-level windows.
#include <algorithm>
#include <chrono>
#include <map>

#include "platform/text.h"
#include "window.h"

namespace platform::user {
namespace {

// Queues by thread id; a thread is in the map only once CurrentQueue has made its queue, and
// leaves it when the thread ends.
std::mutex queuesLock;
std::map<DWORD, std::shared_ptr<ThreadQueue>> queues;

// While manualClock is set, ClockNow reports manualNow, which moves only through AdvanceClock, so
// timers come due only when time is advanced.
std::mutex clockLock;
bool manualClock = false;
uint64_t manualNow = 0;

// Depth of sent messages being run on this thread, for InSendMessage; nested ones count up and
// back down.
thread_local int processingSent = 0;

// Drops this thread's queue when the thread ends; whoever still waits for
// an answer from it gets 0.
struct QueueHolder {
  // Filled by CurrentQueue; being thread_local, its destructor runs when the thread ends.
  std::shared_ptr<ThreadQueue> queue;
  ~QueueHolder() {
    if (!queue) return;
    {
      // The queue leaves the map first, so no new sender or poster can find it.
      std::lock_guard guard(queuesLock);
      queues.erase(queue->thread);
    }
    RemoveThreadWindows(queue->thread);
    // Pending sent messages are taken out under this queue's lock and answered afterwards, each
    // under its sender's lock, so two queue locks are never held at once. ended lets WaitIdle
    // return for this thread.
    std::deque<std::shared_ptr<SentMessage>> pending;
    {
      std::lock_guard guard(queue->lock);
      pending.swap(queue->sent);
      queue->ended = true;  // nothing will wait here again: as good as idle
      queue->wake.notify_all();
    }
    for (auto& message : pending) {
      if (auto sender = message->sender.lock()) {
        std::lock_guard guard(sender->lock);
        message->done = true;
        sender->wake.notify_all();
      }
    }
  }
};
thread_local QueueHolder holder;

// Milliseconds of the steady clock, so changes to the wall clock do not move timers.
uint64_t RealNow() {
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                   std::chrono::steady_clock::now().time_since_epoch())
                                   .count());
}

// A filter of 0 and 0 takes every message; otherwise both ends are included.
bool InRange(UINT message, UINT first, UINT last) {
  return (first == 0 && last == 0) || (message >= first && message <= last);
}

// A null filter takes every message, thread messages with a null window included; a window filter
// also takes its descendants' messages.
bool MatchesWindow(HWND filter, HWND hwnd) { return !filter || filter == hwnd || IsChild(filter, hwnd); }

void ProcessSent(const std::shared_ptr<SentMessage>& message) {
  // A window destroyed while the message waited answers 0 without any procedure running.
  LRESULT result = 0;
  if (WindowPtr window = Find(message->hwnd)) {
    ++processingSent;
    result = CallProcedure(window, message->message, message->wParam, message->lParam);
    --processingSent;
  }
  // The answer is stored under the sender's lock, which the sender holds while checking done, so
  // the wake-up cannot be missed. A sender whose queue is gone is not told.
  if (auto sender = message->sender.lock()) {
    std::lock_guard guard(sender->lock);
    message->result = result;
    message->done = true;
    sender->wake.notify_all();
  }
}

// Sends to a window of another thread of this process and waits, serving
// the messages other threads send to this one meanwhile.
bool SendToThread(const WindowPtr& window, UINT message, WPARAM wParam, LPARAM lParam, DWORD timeout,
                  LRESULT& result) {
  // A thread without a queue cannot take sent messages; false is returned and result is left as it
  // was.
  auto target = QueueOf(window->thread, false);
  if (!target) return false;
  // The wait is on this thread's own queue, as ProcessSent wakes the sender's queue when it
  // answers.
  auto self = CurrentQueue();
  auto sent = std::make_shared<SentMessage>();
  sent->hwnd = window->handle;
  sent->message = message;
  sent->wParam = wParam;
  sent->lParam = lParam;
  sent->sender = self;
  {
    std::lock_guard guard(target->lock);
    target->sent.push_back(sent);
    target->wake.notify_all();
  }
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout);
  std::unique_lock guard(self->lock);
  self->inSend = true;
  // While waiting, messages sent to this thread are run here; otherwise two threads sending to
  // each other would wait for ever. The lock is dropped while a procedure runs so others can keep
  // queueing.
  while (!sent->done) {
    if (!self->sent.empty()) {
      auto incoming = self->sent.front();
      self->sent.pop_front();
      guard.unlock();
      ProcessSent(incoming);
      guard.lock();
      continue;
    }
    if (timeout == INFINITE) {
      self->wake.wait(guard);
    } else if (self->wake.wait_until(guard, deadline) == std::cv_status::timeout && !sent->done) {
      self->inSend = false;
      guard.unlock();
      std::lock_guard targetGuard(target->lock);
      std::erase(target->sent, sent);
      return false;
    }
  }
  self->inSend = false;
  result = sent->result;
  return true;
}

// Mouse messages are taken as the one range from WM_MOUSEMOVE to WM_MOUSEWHEEL.
bool IsMouseMessage(UINT message) { return message >= WM_MOUSEMOVE && message <= WM_MOUSEWHEEL; }

// The characters of the Japanese keyboard (106/109 keys), the keyboard of
// the system's users, unshifted and with Shift.
struct KeyCharacters {
  // Per virtual key, the character without and with Shift; an entry of 0 means no character, so
  // KeyCharacter returns 0 and TranslateMessage posts nothing.
  WPARAM key;
  char16_t plain, shifted;
};
constexpr KeyCharacters kKeyboard[] = {
    {'1', u'1', u'!'},          {'2', u'2', u'"'},          {'3', u'3', u'#'},          {'4', u'4', u'$'},
    {'5', u'5', u'%'},          {'6', u'6', u'&'},          {'7', u'7', u'\''},        {'8', u'8', u'('},
    {'9', u'9', u')'},          {'0', u'0', 0},             {VK_OEM_MINUS, u'-', u'='}, {VK_OEM_7, u'^', u'~'},
    {VK_OEM_5, u'\\', u'|'},  {VK_OEM_3, u'@', u'`'},     {VK_OEM_4, u'[', u'{'},     {VK_OEM_PLUS, u';', u'+'},
    {VK_OEM_1, u':', u'*'},     {VK_OEM_6, u']', u'}'},     {VK_OEM_COMMA, u',', u'<'}, {VK_OEM_PERIOD, u'.', u'>'},
    {VK_OEM_2, u'/', u'?'},     {VK_OEM_102, u'\\', u'_'}, {VK_SPACE, u' ', u' '},     {VK_MULTIPLY, u'*', u'*'},
    {VK_ADD, u'+', u'+'},       {VK_SUBTRACT, u'-', u'-'},  {VK_DECIMAL, u'.', u'.'},   {VK_DIVIDE, u'/', u'/'},
    {VK_BACK, 0x08, 0x08},      {VK_TAB, 0x09, 0x09},       {VK_RETURN, 0x0D, 0x0D},    {VK_ESCAPE, 0x1B, 0x1B},
};

}  // namespace

WCHAR KeyCharacter(WPARAM key, LPARAM lParam, bool shift, bool control) {
  // VK_PACKET carries its character in the high word of lParam.
  if (key == VK_PACKET) return static_cast<WCHAR>(HIWORD(lParam));
  // Letters give control codes with Control (Ctrl+C gives 3), otherwise lower case unless Shift is
  // held: 'A' is 65, plus 32 gives 'a'.
  if (key >= 'A' && key <= 'Z') {
    if (control) return static_cast<WCHAR>(key - 'A' + 1);
    return static_cast<WCHAR>(shift ? key : key + 32);
  }
  // Keypad digits give their digit whatever Shift and Control say.
  if (key >= VK_NUMPAD0 && key <= VK_NUMPAD9) return static_cast<WCHAR>(u'0' + (key - VK_NUMPAD0));
  // With Control held no other key has a character.
  if (control) return 0;
  for (const auto& entry : kKeyboard)
    if (entry.key == key) return shift ? entry.shifted : entry.plain;
  return 0;
}

namespace {

// Mouse input reaches only a window that is enabled, visible and whose
// top-level window is enabled (a modal dialog's owner is disabled).
bool AcceptsMouse(HWND hwnd) {
  // Every ancestor must be enabled, but visibility is checked only on the window itself.
  for (HWND at = hwnd; at; at = GetAncestor(at, GA_PARENT))
    if (!IsWindowEnabled(at)) return false;
  return IsWindowVisible(hwnd);
}

// Messages from other processes and the platform's own input actions.
bool HandleInternal(const MSG& msg) {
  // These run on the queue's own thread inside NextMessage and are never returned to the caller;
  // false means the message is not one of them.
  switch (msg.message) {
    case kInternalShowWindow: ShowWindow(msg.hwnd, static_cast<int>(msg.wParam)); return true;
    case kInternalForeground: SetForegroundWindow(msg.hwnd); return true;
    case kInternalSetFocus: SetFocus(msg.hwnd); return true;
    case kInternalMenuChoice: ChooseTrackedItem(static_cast<UINT>(msg.wParam)); return true;
  }
  return false;
}

bool NextMessage(MSG* out, HWND filter, UINT first, UINT last, UINT remove, bool wait) {
  // Each pass looks, in order, at sent messages, posted messages, input, WM_PAINT, WM_QUIT and
  // timers, and starts over after running anything here.
  auto queue = CurrentQueue();
  std::unique_lock guard(queue->lock);
  while (true) {
    if (!queue->sent.empty()) {
      auto incoming = queue->sent.front();
      queue->sent.pop_front();
      guard.unlock();
      ProcessSent(incoming);
      guard.lock();
      continue;
    }
    // Internal messages match whatever the filter, so a filtered GetMessage or PeekMessage still
    // runs them.
    auto posted = std::find_if(queue->posted.begin(), queue->posted.end(), [&](const MSG& msg) {
      return (msg.message >= kInternalFirst && msg.message <= kInternalLast) ||
             (MatchesWindow(filter, msg.hwnd) && InRange(msg.message, first, last));
    });
    if (posted != queue->posted.end()) {
      MSG msg = *posted;
      bool internal = msg.message >= kInternalFirst && msg.message <= kInternalLast;
      // Internal messages are always removed and run, even by a peek without PM_REMOVE.
      if (remove & PM_REMOVE || internal) queue->posted.erase(posted);
      if (internal) {
        guard.unlock();
        HandleInternal(msg);
        guard.lock();
        continue;
      }
      *out = msg;
      return true;
    }
    // Only the front event is looked at, so input keeps its order: an event outside the filter
    // stays and holds back those behind it for this call.
    if (!queue->input.empty()) {
      InputEvent event = queue->input.front();
      // An event without a target goes to the focus window, or else to the active window.
      HWND target = event.target ? event.target : (queue->focus ? queue->focus : queue->active);
      // A queued focus change runs here in input order, whatever the filter.
      bool internal = event.message == kInternalSetFocus;
      // Events without a live target, and mouse events for a window that does not take mouse
      // input, are dropped.
      if (!target || !Find(target) || (IsMouseMessage(event.message) && !AcceptsMouse(target))) {
        queue->input.pop_front();
        continue;
      }
      if (internal || (MatchesWindow(filter, target) && InRange(event.message, first, last))) {
        if (remove & PM_REMOVE || internal) queue->input.pop_front();
        // Input is stamped with the platform clock when it is taken from the queue.
        MSG msg{target, event.message, event.wParam, event.lParam, static_cast<DWORD>(ClockNow()), {}};
        if (internal) {
          guard.unlock();
          HandleInternal(msg);
          guard.lock();
          continue;
        }
        *out = msg;
        return true;
      }
    }
    // WM_PAINT after input, when nothing else is queued.
    if (HWND paint = WindowNeedingPaint(queue->thread); paint && MatchesWindow(filter, paint) && InRange(WM_PAINT, first, last)) {
      *out = MSG{paint, WM_PAINT, 0, 0, static_cast<DWORD>(ClockNow()), {}};
      return true;
    }
    // WM_QUIT is a flag rather than a queued message, so it comes only when no posted message,
    // input or paint is pending; a peek without PM_REMOVE leaves it set.
    if (queue->quit && InRange(WM_QUIT, first, last)) {
      *out = MSG{nullptr, WM_QUIT, static_cast<WPARAM>(queue->quitCode), 0, 0, {}};
      if (remove & PM_REMOVE) queue->quit = false;
      return true;
    }
    // Timers are checked in list order, and the first due one that matches the filter is returned.
    uint64_t now = ClockNow();
    uint64_t nextDue = UINT64_MAX;
    for (auto& timer : queue->timers) {
      if (timer.due <= now && MatchesWindow(filter, timer.hwnd) && InRange(WM_TIMER, first, last)) {
        *out = MSG{timer.hwnd, WM_TIMER, timer.id, reinterpret_cast<LPARAM>(timer.proc), static_cast<DWORD>(now), {}};
        // The next due time counts from now, not from the old due time, so a late timer fires once
        // instead of catching up: interval 100, due at 1000, taken at 1250, next due at 1350.
        // Without PM_REMOVE it stays due. lParam carries the callback for DispatchMessageW.
        if (remove & PM_REMOVE) timer.due = now + timer.interval;
        return true;
      }
      nextDue = std::min(nextDue, timer.due);
    }
    // A peek returns here with nothing found.
    if (!wait) return false;
    // waiting marks the thread idle for WaitIdle while it sleeps.
    queue->waiting = true;
    queue->wake.notify_all();  // wakes those who wait for this thread to be idle
    bool manual;
    {
      std::lock_guard clock(clockLock);
      manual = manualClock;
    }
    // Under the manual clock real time brings no timer due, so the thread sleeps until woken, as
    // AdvanceClock does; otherwise it sleeps until the earliest timer is due or something arrives.
    if (manual || nextDue == UINT64_MAX) queue->wake.wait(guard);
    else queue->wake.wait_for(guard, std::chrono::milliseconds(nextDue - now));
    queue->waiting = false;
  }
}

// Wakes the owning thread if it sleeps in NextMessage or WaitMessage.
void PostTo(const std::shared_ptr<ThreadQueue>& queue, const MSG& msg) {
  std::lock_guard guard(queue->lock);
  queue->posted.push_back(msg);
  queue->wake.notify_all();
}

// Messages whose parameters are plain values can go to another process.
bool PostToProcess(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  // A failure is reported as an invalid window.
  if (!SendToProcess(ProcessOfHandle(hwnd), message, hwnd, wParam, lParam)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return false;
  }
  return true;
}

}  // namespace

std::shared_ptr<ThreadQueue> QueueOf(DWORD thread, bool create) {
  // Only the calling thread can get a queue made for it; another thread's queue is returned only
  // if that thread already has one.
  if (thread == GetCurrentThreadId() && create) return CurrentQueue();
  std::lock_guard guard(queuesLock);
  auto found = queues.find(thread);
  return found == queues.end() ? nullptr : found->second;
}

std::shared_ptr<ThreadQueue> CurrentQueue() {
  // Made on first use and registered under the thread id; holder's destructor undoes this when the
  // thread ends.
  if (!holder.queue) {
    holder.queue = std::make_shared<ThreadQueue>();
    holder.queue->thread = GetCurrentThreadId();
    std::lock_guard guard(queuesLock);
    queues[holder.queue->thread] = holder.queue;
  }
  return holder.queue;
}

LRESULT CallProcedure(const WindowPtr& window, UINT message, WPARAM wParam, LPARAM lParam) {
  WNDPROC proc;
  bool ansi;
  {
    // The procedure and its ANSI flag are read under the model lock, and the call happens after
    // the lock is released, so the procedure may call back into the window model.
    std::lock_guard guard(ModelLock());
    proc = window->proc;
    ansi = window->ansi;
  }
  if (!proc) return 0;
  // An ANSI procedure gets the creation record rebuilt with 8-bit copies of the name and class,
  // which live only for this call; a class given as an atom passes through as it is.
  if (ansi && (message == WM_NCCREATE || message == WM_CREATE) && lParam) {
    // An ANSI procedure gets its creation record with 8-bit texts.
    const auto& wide = *reinterpret_cast<const CREATESTRUCTW*>(lParam);
    std::string name = wide.lpszName ? Narrow(wide.lpszName) : std::string();
    std::string cls = IS_INTRESOURCE(wide.lpszClass) ? std::string() : Narrow(wide.lpszClass);
    CREATESTRUCTA narrow{wide.lpCreateParams, wide.hInstance, wide.hMenu, wide.hwndParent, wide.cy, wide.cx,
                         wide.y, wide.x, wide.style, wide.lpszName ? name.c_str() : nullptr,
                         IS_INTRESOURCE(wide.lpszClass) ? reinterpret_cast<LPCSTR>(wide.lpszClass) : cls.c_str(),
                         wide.dwExStyle};
    return proc(window->handle, message, wParam, reinterpret_cast<LPARAM>(&narrow));
  }
  if (ansi && message == WM_SETTEXT && lParam) {
    std::string narrow = Narrow(reinterpret_cast<LPCWSTR>(lParam));
    return proc(window->handle, message, wParam, reinterpret_cast<LPARAM>(narrow.c_str()));
  }
  if (ansi && message == WM_GETTEXT && lParam && wParam) {
    // The ANSI procedure fills an 8-bit buffer; the caller gets it in UTF-16.
    std::string narrow(wParam * 2 + 1, '\0');
    // The 8-bit buffer allows two bytes per character the caller asked for plus a terminator:
    // wParam 10 gives 21 bytes. The result is the count CopyText reports, not the procedure's own.
    proc(window->handle, message, narrow.size(), reinterpret_cast<LPARAM>(narrow.data()));
    return CopyText(Wide(narrow.c_str()), reinterpret_cast<LPWSTR>(lParam), static_cast<int>(wParam));
  }
  return proc(window->handle, message, wParam, lParam);
}

// Sent, not posted, so the parent handles it before this returns; the low word is the control's id
// and the high word the code. A top-level window notifies nobody.
void NotifyParent(HWND control, WORD code) {
  WindowPtr window = Find(control);
  if (!window || !window->parent) return;
  SendMessageW(window->parent, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(window->id), code),
               reinterpret_cast<LPARAM>(control));
}

// The sender fields of the header are filled here, so callers set only the code; the parent's
// answer is returned, or 0 when there is no parent.
LRESULT SendNotify(HWND control, NMHDR& header) {
  WindowPtr window = Find(control);
  if (!window || !window->parent) return 0;
  header.hwndFrom = control;
  header.idFrom = static_cast<UINT_PTR>(window->id);
  return SendMessageW(window->parent, WM_NOTIFY, static_cast<WPARAM>(window->id), reinterpret_cast<LPARAM>(&header));
}

// An event for a thread without a queue is dropped.
void PostInput(DWORD thread, const InputEvent& event) {
  auto queue = QueueOf(thread, false);
  if (!queue) return;
  std::lock_guard guard(queue->lock);
  queue->input.push_back(event);
  queue->wake.notify_all();
}

uint64_t ClockNow() {
  std::lock_guard guard(clockLock);
  return manualClock ? manualNow : RealNow();
}

// Switching on starts manual time at the real time, so time does not jump; switching on again
// keeps the manual time, and switching off returns to real time.
void SetManualClock(bool manual) {
  std::lock_guard guard(clockLock);
  if (manual && !manualClock) manualNow = RealNow();
  manualClock = manual;
}

void AdvanceClock(uint32_t milliseconds) {
  {
    std::lock_guard guard(clockLock);
    manualNow += milliseconds;
  }
  // The queues are copied out first, so queuesLock is not held while each queue's lock is taken.
  std::vector<std::shared_ptr<ThreadQueue>> all;
  {
    std::lock_guard guard(queuesLock);
    for (auto& [thread, queue] : queues) all.push_back(queue);
  }
  uint64_t now = ClockNow();
  for (auto& queue : all) {
    std::lock_guard guard(queue->lock);
    // A thread with a timer now due is no longer idle, even before it wakes.
    if (std::any_of(queue->timers.begin(), queue->timers.end(), [&](const Timer& timer) { return timer.due <= now; }))
      queue->waiting = false;
    // Every queue is woken so its thread works out again what is due.
    queue->wake.notify_all();
  }
}

// Idle means the thread sleeps for messages with nothing posted, sent or input pending, or has
// ended; timers not yet due do not count. False for an unknown thread or when the time runs out.
bool WaitIdle(DWORD thread, uint32_t timeoutMilliseconds) {
  auto queue = QueueOf(thread, false);
  if (!queue) return false;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMilliseconds);
  std::unique_lock guard(queue->lock);
  bool idle = queue->wake.wait_until(guard, deadline, [&] {
    return queue->ended || (queue->waiting && queue->posted.empty() && queue->input.empty() && queue->sent.empty());
  });
  return idle;
}

// Timers live on the queue of the window's own thread, so they are removed there rather than from
// the caller's queue.
void DropTimers(HWND hwnd) {
  WindowPtr window = Find(hwnd);
  if (!window) return;
  if (auto queue = QueueOf(window->thread, false)) {
    std::lock_guard guard(queue->lock);
    std::erase_if(queue->timers, [&](const Timer& timer) { return timer.hwnd == hwnd; });
  }
}

}  // namespace platform::user

using namespace platform::user;

extern "C" {

LRESULT WINAPI SendMessageW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
  // A broadcast always answers 0.
  if (hWnd == HWND_BROADCAST) {
    DWORD_PTR ignored;
    SendMessageTimeoutW(hWnd, Msg, wParam, lParam, SMTO_NORMAL, INFINITE, &ignored);
    return 0;
  }
  WindowPtr window = Find(hWnd);
  if (!window) {
    // A live window of another process is handed to SendMessageTimeoutW, which reaches it through
    // SendToProcess.
    if (!IsOwnedByProcess(hWnd) && IsWindow(hWnd)) {
      DWORD_PTR result = 0;
      SendMessageTimeoutW(hWnd, Msg, wParam, lParam, SMTO_NORMAL, INFINITE, &result);
      return static_cast<LRESULT>(result);
    }
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  // On the owning thread the procedure runs as a plain call; otherwise the message is queued on
  // that thread and this one blocks until it answers, getting 0 if that thread has no queue.
  if (window->thread == GetCurrentThreadId()) return CallProcedure(window, Msg, wParam, lParam);
  LRESULT result = 0;
  SendToThread(window, Msg, wParam, lParam, INFINITE, result);
  return result;
}

LRESULT WINAPI SendMessageA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
  // Only WM_SETTEXT's text is converted; every other message goes on unchanged.
  if (Msg == WM_SETTEXT && lParam) {
    std::u16string text = Wide(reinterpret_cast<LPCSTR>(lParam));
    return SendMessageW(hWnd, Msg, wParam, reinterpret_cast<LPARAM>(text.c_str()));
  }
  return SendMessageW(hWnd, Msg, wParam, lParam);
}

// Windows of another process get messages whose parameters are values, and
// the broadcast texts (WM_DEVMODECHANGE, WM_SETTINGCHANGE) carried along;
// their answer does not come back.
LRESULT WINAPI SendMessageTimeoutW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam, UINT fuFlags, UINT uTimeout,
                                   PDWORD_PTR lpdwResult) {
  // The result starts at 0, so every failing or foreign path leaves 0.
  if (lpdwResult) *lpdwResult = 0;
  if (hWnd == HWND_BROADCAST) {
    // Each top-level window of this process is sent the message with the same timeout, then each
    // window of another process gets it; the broadcast always reports success.
    for (HWND hwnd : TopLevelWindows()) {
      DWORD_PTR ignored;
      if (Find(hwnd)) SendMessageTimeoutW(hwnd, Msg, wParam, lParam, fuFlags, uTimeout, &ignored);
    }
    for (const auto& foreign : ForeignTopLevelWindows())
      SendToProcess(foreign.process, Msg, foreign.handle, wParam, lParam);
    return TRUE;
  }
  WindowPtr window = Find(hWnd);
  if (!window) {
    if (!IsOwnedByProcess(hWnd) && IsWindow(hWnd)) return SendToProcess(ProcessOfHandle(hWnd), Msg, hWnd, wParam, lParam);
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  LRESULT result = 0;
  // On the same thread it runs at once without any timeout; for another thread it waits up to
  // uTimeout and fails with ERROR_TIMEOUT.
  if (window->thread == GetCurrentThreadId()) {
    result = CallProcedure(window, Msg, wParam, lParam);
  } else if (!SendToThread(window, Msg, wParam, lParam, uTimeout, result)) {
    SetLastError(ERROR_TIMEOUT);
    return FALSE;
  }
  if (lpdwResult) *lpdwResult = static_cast<DWORD_PTR>(result);
  return TRUE;
}

BOOL WINAPI PostMessageW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
  // A null window posts to the current thread as a thread message.
  if (!hWnd) return PostThreadMessageW(GetCurrentThreadId(), Msg, wParam, lParam);
  if (hWnd == HWND_BROADCAST) {
    for (HWND hwnd : TopLevelWindows()) PostMessageW(hwnd, Msg, wParam, lParam);
    for (const auto& foreign : ForeignTopLevelWindows()) PostToProcess(foreign.handle, Msg, wParam, lParam);
    return TRUE;
  }
  WindowPtr window = Find(hWnd);
  if (!window) {
    if (!IsOwnedByProcess(hWnd) && IsWindow(hWnd)) return PostToProcess(hWnd, Msg, wParam, lParam);
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  // A window whose thread has no queue cannot be posted to.
  auto queue = QueueOf(window->thread, false);
  if (!queue) {
    SetLastError(ERROR_INVALID_THREAD_ID);
    return FALSE;
  }
  PostTo(queue, MSG{hWnd, Msg, wParam, lParam, static_cast<DWORD>(ClockNow()), {}});
  return TRUE;
}

BOOL WINAPI PostMessageA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
  // Parameters pass unchanged; no text is converted.
  return PostMessageW(hWnd, Msg, wParam, lParam);
}

BOOL WINAPI PostThreadMessageW(DWORD idThread, UINT Msg, WPARAM wParam, LPARAM lParam) {
  // Posting to the current thread makes its queue if needed; another thread must already have one.
  auto queue = QueueOf(idThread, idThread == GetCurrentThreadId());
  if (!queue) {
    SetLastError(ERROR_INVALID_THREAD_ID);
    return FALSE;
  }
  PostTo(queue, MSG{nullptr, Msg, wParam, lParam, static_cast<DWORD>(ClockNow()), {}});
  return TRUE;
}

void WINAPI PostQuitMessage(int nExitCode) {
  auto queue = CurrentQueue();
  std::lock_guard guard(queue->lock);
  // A flag rather than a queued message, so NextMessage reports WM_QUIT only when nothing else is
  // waiting; a second call before it is taken replaces the exit code.
  queue->quit = true;
  queue->quitCode = nExitCode;
  queue->wake.notify_all();
}

BOOL WINAPI GetMessageW(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax) {
  // A filter window must belong to this process; either bad argument returns -1.
  if (!lpMsg || (hWnd && !Find(hWnd))) {
    SetLastError(lpMsg ? ERROR_INVALID_WINDOW_HANDLE : ERROR_INVALID_PARAMETER);
    return -1;
  }
  // With waiting allowed, NextMessage returns only with a message, so the only false result is
  // WM_QUIT.
  NextMessage(lpMsg, hWnd, wMsgFilterMin, wMsgFilterMax, PM_REMOVE, true);
  return lpMsg->message != WM_QUIT;
}

BOOL WINAPI GetMessageA(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax) {
  return GetMessageW(lpMsg, hWnd, wMsgFilterMin, wMsgFilterMax);
}

BOOL WINAPI PeekMessageW(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax, UINT wRemoveMsg) {
  if (!lpMsg) return FALSE;
  // Never waits, but sent and internal messages are still run during the peek.
  return NextMessage(lpMsg, hWnd, wMsgFilterMin, wMsgFilterMax, wRemoveMsg, false);
}

BOOL WINAPI WaitMessage(void) {
  auto queue = CurrentQueue();
  std::unique_lock guard(queue->lock);
  // waiting marks the thread idle for WaitIdle. Only posted, input, sent or quit end the wait;
  // timers and paint do not.
  queue->waiting = true;
  queue->wake.notify_all();
  queue->wake.wait(guard, [&] { return !queue->posted.empty() || !queue->input.empty() || !queue->sent.empty() || queue->quit; });
  queue->waiting = false;
  return TRUE;
}

// Keys that stand for characters post the character, as the keyboard
// layout would; with Alt held (WM_SYSKEYDOWN) the character comes as
// WM_SYSCHAR, which dialogs take as a mnemonic.
BOOL WINAPI TranslateMessage(const MSG* lpMsg) {
  // Control is taken into account here, so Ctrl with a letter posts a control code.
  if (!lpMsg || (lpMsg->message != WM_KEYDOWN && lpMsg->message != WM_SYSKEYDOWN)) return FALSE;
  WCHAR character = KeyCharacter(lpMsg->wParam, lpMsg->lParam, (GetKeyState(VK_SHIFT) & 0x8000) != 0,
                                 (GetKeyState(VK_CONTROL) & 0x8000) != 0);
  if (!character) return FALSE;
  UINT message = lpMsg->message == WM_SYSKEYDOWN ? WM_SYSCHAR : WM_CHAR;
  auto queue = CurrentQueue();
  std::lock_guard guard(queue->lock);
  // The character goes to the front of the posted queue so it is the next message retrieved, ahead
  // of anything posted earlier; it keeps the key's lParam and time.
  queue->posted.push_front(MSG{lpMsg->hwnd, message, character, lpMsg->lParam, lpMsg->time, {}});
  return TRUE;
}

LRESULT WINAPI DispatchMessageW(const MSG* lpMsg) {
  // Thread messages, having no window, are not dispatched.
  if (!lpMsg || !lpMsg->hwnd) return 0;
  WindowPtr window = Find(lpMsg->hwnd);
  if (!window) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  // Another thread's window cannot be dispatched to from here.
  if (window->thread != GetCurrentThreadId()) {
    SetLastError(ERROR_MESSAGE_SYNC_ONLY);
    return 0;
  }
  // A timer with a callback calls it, with the message time, instead of the window procedure.
  if (lpMsg->message == WM_TIMER && lpMsg->lParam) {
    reinterpret_cast<TIMERPROC>(lpMsg->lParam)(lpMsg->hwnd, WM_TIMER, lpMsg->wParam, lpMsg->time);
    return 0;
  }
  return CallProcedure(window, lpMsg->message, lpMsg->wParam, lpMsg->lParam);
}

LRESULT WINAPI DispatchMessageA(const MSG* lpMsg) { return DispatchMessageW(lpMsg); }

// True only while ProcessSent runs a procedure for a message from another thread; a same-thread
// SendMessage is a plain call and does not count.
BOOL WINAPI InSendMessage(void) { return processingSent > 0; }

// An early reply is not offered: the sender gets the procedure's result.
BOOL WINAPI ReplyMessage(LRESULT) { return FALSE; }

// Numbers are made from the name, so every process of the session agrees on
// them without asking one another.
UINT WINAPI RegisterWindowMessageW(LPCWSTR lpString) {
  // Lower-casing first gives names that differ only in case the same number. The hash is reduced
  // into 0xC000 to 0xFFFE, so different names can still share a number.
  if (!lpString || !*lpString) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  uint32_t hash = 2166136261u;
  for (char16_t c : platform::WideToLower(lpString)) hash = (hash ^ c) * 16777619u;
  return 0xC000 + hash % 0x3FFF;
}

UINT_PTR WINAPI SetTimer(HWND hWnd, UINT_PTR nIDEvent, UINT uElapse, TIMERPROC lpTimerFunc) {
  if (hWnd) {
    WindowPtr window = FindOrFail(hWnd);
    if (!window) return 0;
    // Window timers can be set only from the window's own thread, since timers live on the calling
    // thread's queue.
    if (window->thread != GetCurrentThreadId()) {
      SetLastError(ERROR_ACCESS_DENIED);
      return 0;
    }
  }
  auto queue = CurrentQueue();
  // Intervals below 10 ms become 10, so 0 does not make a timer due on every pass.
  UINT interval = std::max<UINT>(uElapse, 10);
  std::lock_guard guard(queue->lock);
  if (!hWnd) {
    // Timers without a window get a fresh id from 0x7000 up, whatever nIDEvent says.
    UINT_PTR id = 0x7000;
    while (std::any_of(queue->timers.begin(), queue->timers.end(), [&](auto& t) { return !t.hwnd && t.id == id; })) ++id;
    nIDEvent = id;
  }
  // Setting an existing timer again replaces it and restarts its interval.
  std::erase_if(queue->timers, [&](const Timer& timer) { return timer.hwnd == hWnd && timer.id == nIDEvent; });
  queue->timers.push_back(Timer{hWnd, nIDEvent, interval, ClockNow() + interval, lpTimerFunc});
  queue->wake.notify_all();
  // A window timer with id 0 reports 1, so success is never returned as 0.
  return hWnd ? (nIDEvent ? nIDEvent : 1) : nIDEvent;
}

BOOL WINAPI KillTimer(HWND hWnd, UINT_PTR uIDEvent) {
  auto queue = CurrentQueue();
  std::lock_guard guard(queue->lock);
  // Only the calling thread's timers are searched, so a window timer set on another thread is not
  // found.
  size_t removed = std::erase_if(queue->timers, [&](const Timer& timer) { return timer.hwnd == hWnd && timer.id == uIDEvent; });
  if (!removed) SetLastError(ERROR_INVALID_PARAMETER);
  return removed ? TRUE : FALSE;
}

}  // extern "C"
