// The language monitor's side of a port's status channel: the shared
// block, its mutex and the two events, and the status monitor QDLBUIM7 it
// starts for the port. Requests are written under the mutex and announced
// with the request event; replies are taken under the mutex after the
// reply event, each once (by its sequence number).
#pragma once
#include <windows.h>

#include <functional>
#include <string>
#include <string_view>

#include "status_block.h"

namespace langmon {

struct StatusChannel {
  std::u16string port;
  std::u16string printer;
  HANDLE mapping = nullptr;
  StatusBlock* block = nullptr;
  HANDLE mutex = nullptr;
  HANDLE requestEvent = nullptr;
  HANDLE replyEvent = nullptr;
  HANDLE process = nullptr;  // the status monitor we started, while it runs
  DWORD seenSequence = 0;    // the reply sequence last taken
  DWORD lastRequestTick = 0; // when the last request was written
  bool requested = false;    // a request was written since the channel opened
};

struct StatusReply {
  DWORD code = 0;
  DWORD param1 = 0;
  DWORD param2 = 0;
  AddressRecord newAddress{};  // as the block held it with the reply
};

// Fills the request fields beyond kind, state and parameters (texts,
// addresses, sizes); called under the mutex.
using RequestFill = std::function<void(StatusBlock&)>;

// Creates or opens the channel of the port and, on a desktop somebody
// watches (kvdesk serves it), starts the status monitor with the printer
// name when none runs for the port; true when the channel is open and a
// status monitor is there to read it. A channel already open is kept.
bool OpenStatusChannel(StatusChannel& channel);

// Writes one request once the status monitor has taken the one before
// (waiting at most a few seconds for it) on a channel opened before. With `skipWhenBusy` a request
// finding the one before still untaken is dropped instead (progress). False
// when the channel is not open or the request could not be written.
bool SendStatusRequest(StatusChannel& channel, DWORD kind, DWORD state, DWORD param1 = 0, DWORD param2 = 0,
                       const RequestFill& fill = {}, bool skipWhenBusy = false);

enum class WaitResult { Reply, TimedOut, Stopped, Gone };

// Waits up to `limitMs` (INFINITE: without limit) for a reply with one of
// `codes`; other replies are dropped. `stop` is asked every step (200 ms):
// true ends the wait with Stopped. Gone when the status monitor ended
// (reply 11 or its process ended) or the channel is not open.
WaitResult WaitStatusReply(StatusChannel& channel, std::initializer_list<DWORD> codes, DWORD limitMs,
                           const std::function<bool()>& stop, StatusReply& reply);

// A text of the block, cut to fit with its terminator.
void CopyText(WCHAR (&to)[STATUS_TEXT_UNITS], std::u16string_view text);

// Asks the status monitor to end (request 11), waits a little for its
// reply 11 and closes the channel's handles.
void CloseStatusChannel(StatusChannel& channel);

}  // namespace langmon
