// Log-on sessions of the simulated machine and the messages sent to their
// desktops (WTSEnumerateSessionsW, WTSSendMessageW). Like the other platform
// settings they live in the environment, so child processes inherit them.
#pragma once
#include <string>
#include <vector>

namespace platform {

struct Session {
  unsigned id;
  int state;  // WTS_CONNECTSTATE_CLASS
  std::u16string winStationName;
};

// KV_SESSIONS: "id:State:name" entries separated by commas, State one of
// Active, Connected, ConnectQuery, Shadow, Disconnected, Idle, Listen, Reset,
// Down, Init; e.g. "0:Connected:Console" for a machine nobody is logged on
// to. "" is a machine without sessions. Default: one user at the console
// ("0:Active:Console" before Windows Vista, "0:Disconnected:Services,
// 1:Active:Console" from Vista on). False for a text that does not parse.
bool SetSessions(const std::string& spec);
std::vector<Session> Sessions();

// KV_CURRENT_SESSION: the session of this process (WTS_CURRENT_SESSION);
// default 0, where services run.
void SetCurrentSession(unsigned id);
unsigned CurrentSession();

// A message sent to a session's desktop, as the session's user sees it.
struct SessionMessage {
  unsigned session;
  std::u16string title;
  std::u16string text;
  unsigned style;    // MB_* of the message box
  unsigned timeout;  // seconds; 0 = none
  bool wait;         // the sender waited for an answer
};

// KV_SESSION_MESSAGES: the file that receives every message sent, one line
// each; default session-messages.log beside the spooler store.
std::string SessionMessageLogPath();
// The messages in that file, oldest first.
std::vector<SessionMessage> SessionMessages();

}  // namespace platform
