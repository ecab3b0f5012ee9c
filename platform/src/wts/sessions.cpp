// Terminal-services sessions: WTSEnumerateSessionsW over the sessions the
// platform settings describe, and WTSSendMessageW, which delivers a message
// to a session's desktop: here the session-message log, one line per
// message, that the user reads (and tests read through SessionMessages).
#include "platform/sessions.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <new>
#include <sstream>

#include "platform/settings.h"
#include "platform/text.h"
#include "wtsapi32.h"

namespace platform {
namespace {

// A state's index in this array is the number stored as its state and later cast to
// WTS_CONNECTSTATE_CLASS, so the order matters: "Active" is 0, "Init" is 9.
constexpr const char* kStateNames[] = {"Active", "Connected", "ConnectQuery", "Shadow", "Disconnected",
                                       "Idle",   "Listen",    "Reset",        "Down",   "Init"};

// Serialises appends to and reads of the message log among threads of this process.
std::mutex logLock;

// An unset variable reads as an empty string.
std::string Env(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

// Matching is exact and case-sensitive; an unknown name gives -1.
int StateOf(const std::string& name) {
  for (int i = 0; i < static_cast<int>(std::size(kStateNames)); ++i)
    if (name == kStateNames[i]) return i;
  return -1;
}

// The spec is a comma-separated list of id:state:name entries, so "1:Active:Console" gives id 1,
// state 0 and name u"Console"; the name is everything after the second colon. One bad entry fails
// the whole spec and may leave sessions partly filled; an empty spec succeeds with no sessions.
bool ParseSessions(const std::string& spec, std::vector<Session>& sessions) {
  sessions.clear();
  std::stringstream entries(spec);
  std::string entry;
  while (std::getline(entries, entry, ',')) {
    size_t first = entry.find(':'), second = first == std::string::npos ? first : entry.find(':', first + 1);
    if (second == std::string::npos || first == 0) return false;
    char* end = nullptr;
    unsigned long id = std::strtoul(entry.c_str(), &end, 10);
    int state = StateOf(entry.substr(first + 1, second - first - 1));
    // The number must end exactly at the first colon. Ids at or above WTS_CURRENT_SESSION are
    // refused because WTSSendMessageW reads that value as the caller's own session.
    if (end != entry.c_str() + first || id >= WTS_CURRENT_SESSION || state < 0) return false;
    sessions.push_back({static_cast<unsigned>(id), state, Utf8ToUtf16(entry.substr(second + 1))});
  }
  return true;
}

// Used when KV_SESSIONS is unset or fails to parse: from major version 6 on, session 0 holds
// services and the console is session 1; before that the console is session 0.
std::string DefaultSessions() {
  return CurrentWindowsVersion().major >= 6 ? "0:Disconnected:Services,1:Active:Console" : "0:Active:Console";
}

// Fields of a log line are separated by tabs; tabs, line ends and
// backslashes inside them are escaped.
std::string Escape(std::u16string_view text) {
  std::string out;
  // Escaping works on UTF-8 bytes; these ASCII bytes never occur inside a multibyte sequence, so
  // other characters pass through unchanged.
  for (char c : Utf16ToUtf8(text)) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      default: out += c;
    }
  }
  return out;
}

// Reverses Escape: "\t" becomes a tab and a doubled backslash becomes one backslash; any other
// escaped character stands for itself, and a lone trailing backslash is kept.
std::u16string Unescape(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\\' && i + 1 < text.size()) {
      c = text[++i];
      c = c == 't' ? '\t' : c == 'n' ? '\n' : c == 'r' ? '\r' : c;
    }
    out += c;
  }
  return Utf8ToUtf16(out);
}

// A text given with its length in bytes, up to its terminator.
std::u16string TextOf(LPCWSTR text, DWORD bytes) {
  // An odd byte count rounds down. The text ends at the first NUL within the given length, or at
  // the length itself.
  std::u16string_view view(text, bytes / sizeof(WCHAR));
  return std::u16string(view.substr(0, view.find(u'\0')));
}

bool AppendMessage(const SessionMessage& message) {
  std::lock_guard guard(logLock);
  std::ofstream log(SessionMessageLogPath(), std::ios::app);
  // The field order (session, style, timeout, wait, title, text) must match the order
  // SessionMessages reads back.
  log << message.session << '\t' << message.style << '\t' << message.timeout << '\t' << (message.wait ? 1 : 0)
      << '\t' << Escape(message.title) << '\t' << Escape(message.text) << '\n';
  log.flush();
  // False if the log could not be opened or written.
  return static_cast<bool>(log);
}

}  // namespace

bool SetSessions(const std::string& spec) {
  std::vector<Session> parsed;
  // The spec is checked before it is stored, so KV_SESSIONS only ever receives a spec that parses.
  if (!ParseSessions(spec, parsed)) return false;
  setenv("KV_SESSIONS", spec.c_str(), 1);
  return true;
}

std::vector<Session> Sessions() {
  std::vector<Session> sessions;
  const char* spec = std::getenv("KV_SESSIONS");
  // The environment is parsed again on every call; a missing or bad spec falls back to the
  // defaults.
  if (!spec || !ParseSessions(spec, sessions)) ParseSessions(DefaultSessions(), sessions);
  return sessions;
}

void SetCurrentSession(unsigned id) { setenv("KV_CURRENT_SESSION", std::to_string(id).c_str(), 1); }

// An unset or non-numeric KV_CURRENT_SESSION gives session 0.
unsigned CurrentSession() { return static_cast<unsigned>(std::strtoul(Env("KV_CURRENT_SESSION").c_str(), nullptr, 10)); }

std::string SessionMessageLogPath() {
  std::string path = Env("KV_SESSION_MESSAGES");
  if (!path.empty()) return path;
  // Without KV_SESSION_MESSAGES, the log lies in the parent directory of the spooler store path.
  return (std::filesystem::path(SpoolerStorePath()).parent_path() / "session-messages.log").string();
}

std::vector<SessionMessage> SessionMessages() {
  std::lock_guard guard(logLock);
  std::vector<SessionMessage> messages;
  std::ifstream log(SessionMessageLogPath());
  std::string line;
  while (std::getline(log, line)) {
    std::vector<std::string_view> fields;
    std::string_view rest(line);
    for (size_t tab; (tab = rest.find('\t')) != std::string_view::npos; rest.remove_prefix(tab + 1))
      fields.push_back(rest.substr(0, tab));
    fields.push_back(rest);
    // Every tab splits, so a line without exactly six fields is skipped; a missing log file gives
    // an empty list.
    if (fields.size() != 6) continue;
    auto number = [](std::string_view field) { return static_cast<unsigned>(std::strtoul(std::string(field).c_str(), nullptr, 10)); };
    messages.push_back({number(fields[0]), Unescape(fields[4]), Unescape(fields[5]), number(fields[1]),
                        number(fields[2]), fields[3] == "1"});
  }
  return messages;
}

}  // namespace platform

using namespace platform;

extern "C" {

// Only the current-server handle, Reserved 0 and Version 1 are accepted. All sessions come back in
// one calloc block that the caller releases with WTSFreeMemory.
BOOL WINAPI WTSEnumerateSessionsW(HANDLE hServer, DWORD Reserved, DWORD Version, PWTS_SESSION_INFOW* ppSessionInfo,
                                  DWORD* pCount) {
  if (hServer != WTS_CURRENT_SERVER_HANDLE) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (Reserved != 0 || Version != 1 || !ppSessionInfo || !pCount) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *ppSessionInfo = nullptr;
  *pCount = 0;
  std::vector<Session> sessions = Sessions();
  // One block: the array, then the station names.
  size_t bytes = sessions.size() * sizeof(WTS_SESSION_INFOW);
  for (const Session& session : sessions) bytes += (session.winStationName.size() + 1) * sizeof(WCHAR);
  // At least one byte is allocated, so an empty list still yields a pointer that WTSFreeMemory can
  // free.
  auto* block = static_cast<BYTE*>(std::calloc(1, bytes ? bytes : 1));
  if (!block) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return FALSE;
  }
  auto* info = reinterpret_cast<WTS_SESSION_INFOW*>(block);
  auto* names = reinterpret_cast<WCHAR*>(block + sessions.size() * sizeof(WTS_SESSION_INFOW));
  for (size_t i = 0; i < sessions.size(); ++i) {
    info[i].SessionId = sessions[i].id;
    info[i].State = static_cast<WTS_CONNECTSTATE_CLASS>(sessions[i].state);
    info[i].pWinStationName = names;
    std::memcpy(names, sessions[i].winStationName.c_str(), (sessions[i].winStationName.size() + 1) * sizeof(WCHAR));
    names += sessions[i].winStationName.size() + 1;
  }
  *ppSessionInfo = info;
  *pCount = static_cast<DWORD>(sessions.size());
  return TRUE;
}

void WINAPI WTSFreeMemory(PVOID pMemory) { std::free(pMemory); }

BOOL WINAPI WTSSendMessageW(HANDLE hServer, DWORD SessionId, LPWSTR pTitle, DWORD TitleLength, LPWSTR pMessage,
                            DWORD MessageLength, DWORD Style, DWORD Timeout, DWORD* pResponse, BOOL bWait) {
  if (hServer != WTS_CURRENT_SERVER_HANDLE) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // A null title or message is allowed only with a length of zero, and it yields an empty text.
  if (!pResponse || (!pTitle && TitleLength) || (!pMessage && MessageLength)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  DWORD session = SessionId == WTS_CURRENT_SESSION ? CurrentSession() : SessionId;
  // WTS_CURRENT_SESSION resolves to CurrentSession(), and the current session counts as known even
  // when the session list does not contain it.
  bool known = session == CurrentSession();
  for (const Session& listed : Sessions()) known = known || listed.id == session;
  if (!known) {
    SetLastError(ERROR_CTX_WINSTATION_NOT_FOUND);
    return FALSE;
  }
  // Building the texts or writing the line can throw bad_alloc, which becomes
  // ERROR_NOT_ENOUGH_MEMORY.
  try {
    SessionMessage message{session,
                           pTitle ? TextOf(pTitle, TitleLength) : u"",
                           pMessage ? TextOf(pMessage, MessageLength) : u"",
                           Style,
                           Timeout,
                           bWait != FALSE};
    if (!AppendMessage(message)) {
      SetLastError(ERROR_WRITE_FAULT);
      return FALSE;
    }
  } catch (const std::bad_alloc&) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return FALSE;
  }
  // Nobody sits at a session of this machine to press a button: a sender
  // that waits is told the time ran out (without being kept waiting).
  *pResponse = bWait ? IDTIMEOUT : IDASYNC;
  return TRUE;
}

}  // extern "C"
