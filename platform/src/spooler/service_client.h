// The client's side of the spooler service: connections to the service of
// the current store, started on demand.
#pragma once
#include <vector>

#include "service_protocol.h"

namespace platform::spooler::service {

// A connected socket; with `start`, a service is started when none answers.
// ERROR_SERVICE_NOT_ACTIVE when none can be reached.
DWORD Connect(int& socket, bool start);
// One request and its reply on a connection; ERROR_SERVICE_NOT_ACTIVE when
// the service went away or answered out of turn.
DWORD Exchange(int socket, Request request, const MessageWriter& payload, std::vector<BYTE>& reply);
// Connects (starting the service), exchanges, and disconnects.
DWORD Call(Request request, const MessageWriter& payload, std::vector<BYTE>& reply);

}  // namespace platform::spooler::service
