#include "status_channel.h"

#include <algorithm>
#include <cstring>

#include "platform/automation.h"

namespace langmon {
namespace {

constexpr WCHAR kStatusMonitor[] = u"QDLBUIM7.exe";
// The status monitor looks for requests every 200 ms; one still untaken
// after this long is not going to be taken.
constexpr DWORD kTakeLimitMs = 5000;
constexpr DWORD kTakeStepMs = 10;
constexpr DWORD kMutexLimitMs = 3000;
constexpr DWORD kReplyStepMs = 200;
constexpr DWORD kQuitLimitMs = 3000;
// The status monitor resets the request event before it takes the mutex to
// read the request: a request written right after the reset would replace
// the one not yet read. A request close behind the one before gives the
// reader this long to take the mutex first.
constexpr DWORD kSettleMs = 30;
constexpr DWORD kCloseBehindMs = 1000;

void Log(const StatusChannel& channel, const std::string& text) {
  std::string line = "language monitor: status channel of ";
  for (char16_t c : channel.port) line += c < 0x80 ? static_cast<char>(c) : '?';
  line += ": " + text + "\n";
  OutputDebugStringA(line.c_str());
}

void CloseHandleOf(HANDLE& handle) {
  if (handle) CloseHandle(handle);
  handle = nullptr;
}

std::u16string ObjectName(LPCWSTR prefix, const std::u16string& port) {
  WCHAR name[STATUS_OBJECT_NAME_UNITS];
  FormatStatusObjectName(name, prefix, port.c_str());
  return name;
}

bool Running(const StatusChannel& channel) {
  return channel.process && WaitForSingleObject(channel.process, 0) == WAIT_TIMEOUT;
}

// The status monitor lies beside the program the language monitor runs in
// (the spooler's); the printer name is its whole command line.
void StartStatusMonitor(StatusChannel& channel) {
  CloseHandleOf(channel.process);
  WCHAR host[MAX_PATH];
  const DWORD length = GetModuleFileNameW(nullptr, host, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) {
    Log(channel, "the folder of the status monitor is not known");
    return;
  }
  std::u16string program(host, length);
  program.resize(program.find_last_of(u'\\') + 1);
  program += kStatusMonitor;
  std::u16string commandLine = std::u16string(kStatusMonitor) + u" " + channel.printer;
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION started{};
  if (!CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                      &started)) {
    Log(channel, "the status monitor could not be started (error " + std::to_string(GetLastError()) + ")");
    return;
  }
  CloseHandle(started.hThread);
  channel.process = started.hProcess;
}

// A status monitor holds the port's single-instance mutex while it runs.
bool MonitorPresent(const StatusChannel& channel) {
  if (Running(channel)) return true;
  HANDLE instance = OpenMutexW(SYNCHRONIZE, FALSE, ObjectName(STATUS_INSTANCE_MUTEX_NAME, channel.port).c_str());
  if (instance) CloseHandle(instance);
  return instance != nullptr;
}

// The mutex, waited for a bounded time; an abandoned one is ours all the same.
bool Lock(const StatusChannel& channel) {
  const DWORD result = WaitForSingleObject(channel.mutex, kMutexLimitMs);
  return result == WAIT_OBJECT_0 || result == WAIT_ABANDONED;
}

bool RequestPending(const StatusChannel& channel) {
  return WaitForSingleObject(channel.requestEvent, 0) == WAIT_OBJECT_0;
}

}  // namespace

void CopyText(WCHAR (&to)[STATUS_TEXT_UNITS], std::u16string_view text) {
  const size_t units = std::min<size_t>(text.size(), STATUS_TEXT_UNITS - 1);
  std::memcpy(to, text.data(), units * sizeof(WCHAR));
  to[units] = 0;
}

bool OpenStatusChannel(StatusChannel& channel) {
  // A status monitor is started where somebody can answer it: on a desktop
  // that is served (as Windows starts it in the interactive session only).
  const bool present = MonitorPresent(channel);
  if (!present && !platform::automation::IsLive()) return false;
  if (!channel.block) {
    // Default security keeps the objects to this user: nobody else may
    // forge requests or replies.
    const std::u16string memory = ObjectName(STATUS_MEMORY_NAME, channel.port);
    channel.mapping = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, sizeof(StatusBlock),
                                         memory.c_str());
    if (channel.mapping)
      channel.block = static_cast<StatusBlock*>(MapViewOfFile(channel.mapping, FILE_MAP_ALL_ACCESS, 0, 0, 0));
    channel.mutex = CreateMutexW(nullptr, FALSE, ObjectName(STATUS_MUTEX_NAME, channel.port).c_str());
    channel.requestEvent = CreateEventW(nullptr, TRUE, FALSE, ObjectName(STATUS_REQUEST_EVENT_NAME, channel.port).c_str());
    channel.replyEvent = CreateEventW(nullptr, TRUE, FALSE, ObjectName(STATUS_REPLY_EVENT_NAME, channel.port).c_str());
    if (!channel.block || !channel.mutex || !channel.requestEvent || !channel.replyEvent || !Lock(channel)) {
      Log(channel, "cannot be opened (error " + std::to_string(GetLastError()) + ")");
      CloseStatusChannel(channel);
      return false;
    }
    channel.seenSequence = channel.block->replySequence;
    ReleaseMutex(channel.mutex);
  }
  if (!present) StartStatusMonitor(channel);
  return MonitorPresent(channel);
}

bool SendStatusRequest(StatusChannel& channel, DWORD kind, DWORD state, DWORD param1, DWORD param2,
                       const RequestFill& fill, bool skipWhenBusy) {
  if (!channel.block) return false;
  for (DWORD waited = 0; RequestPending(channel); waited += kTakeStepMs) {
    if (skipWhenBusy) return false;
    if (waited >= kTakeLimitMs) {
      Log(channel, "the status monitor does not take its requests");
      return false;
    }
    Sleep(kTakeStepMs);
  }
  if (channel.requested && GetTickCount() - channel.lastRequestTick < kCloseBehindMs) Sleep(kSettleMs);
  if (!Lock(channel)) {
    Log(channel, "its mutex stays taken");
    return false;
  }
  StatusBlock& block = *channel.block;
  block.requestKind = kind;
  block.requestState = state;
  block.requestParam1 = param1;
  block.requestParam2 = param2;
  // An opening request carries the printer name.
  if (state == STATUS_STATE_OPEN || kind == STATUS_REQUEST_INSTALL_START) CopyText(block.text1, channel.printer);
  if (fill) fill(block);
  SetEvent(channel.requestEvent);
  ReleaseMutex(channel.mutex);
  channel.requested = true;
  channel.lastRequestTick = GetTickCount();
  return true;
}

WaitResult WaitStatusReply(StatusChannel& channel, std::initializer_list<DWORD> codes, DWORD limitMs,
                           const std::function<bool()>& stop, StatusReply& reply) {
  if (!channel.block) return WaitResult::Gone;
  for (DWORD waited = 0; limitMs == INFINITE || waited < limitMs; waited += kReplyStepMs) {
    if (stop && stop()) return WaitResult::Stopped;
    if (WaitForSingleObject(channel.replyEvent, kReplyStepMs) != WAIT_OBJECT_0) {
      // A status monitor that ended without its last words (killed,
      // crashed) answers nothing any more.
      if (!MonitorPresent(channel)) return WaitResult::Gone;
      continue;
    }
    if (!Lock(channel)) continue;
    const bool fresh = channel.block->replySequence != channel.seenSequence;
    const StatusReply taken{channel.block->replyCode, channel.block->replyParam1, channel.block->replyParam2,
                            channel.block->newAddress};
    channel.seenSequence = channel.block->replySequence;
    ResetEvent(channel.replyEvent);
    ReleaseMutex(channel.mutex);
    if (!fresh) continue;
    if (taken.code == STATUS_REPLY_QUIT) return WaitResult::Gone;
    for (DWORD code : codes) {
      if (code != taken.code) continue;
      reply = taken;
      return WaitResult::Reply;
    }
  }
  return WaitResult::TimedOut;
}

void CloseStatusChannel(StatusChannel& channel) {
  // A request still untaken shows that nobody reads the channel.
  if (channel.block && MonitorPresent(channel) && !RequestPending(channel) &&
      SendStatusRequest(channel, STATUS_REQUEST_QUIT, 0)) {
    StatusReply ignored;
    WaitStatusReply(channel, {}, kQuitLimitMs, {}, ignored);
  }
  // The status monitor we started has its last words; the port is closed
  // once it is gone.
  if (channel.process) WaitForSingleObject(channel.process, kQuitLimitMs);
  if (channel.block) UnmapViewOfFile(channel.block);
  channel.block = nullptr;
  CloseHandleOf(channel.mapping);
  CloseHandleOf(channel.mutex);
  CloseHandleOf(channel.requestEvent);
  CloseHandleOf(channel.replyEvent);
  CloseHandleOf(channel.process);
}

}  // namespace langmon
