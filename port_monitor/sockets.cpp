// Socket procedures of the job transport: bounded waits, sending and
// receiving within a time budget, connecting with one retry, closing
// gracefully, and the reserved LPR source ports.
#include <climits>
#include <cstdio>

#include "port_address.h"
#include "port_monitor.h"

namespace {

constexpr DWORD kRetryPause = 1000;         // ms before the second connect
constexpr DWORD kCloseWaitStep = 5000;      // ms per wait for a writable socket when closing
constexpr DWORD kDrainWaitLimit = 0;        // ms: drain only what is already there
constexpr DWORD kDrainBudget = 20;          // ms per drain round
constexpr DWORD kCloseRetryPause = 500;     // ms between closesocket attempts
constexpr DWORD kCloseRetries = 20;
constexpr USHORT kFirstSourcePort = 721;    // RFC 1179 reserved source ports
constexpr USHORT kLastSourcePort = 731;
constexpr DWORD kSourcePortPause = 100;     // ms before the next source port
constexpr u_short kLingerSeconds = 60;

// The longest GracefulClose waits for a socket to become writable, and then
// drains what the peer still sends: waitLimit, but never below one step.
DWORD CloseWaitBound(const JobTransport* transport) {
  return transport->waitLimit > kCloseWaitStep ? transport->waitLimit : kCloseWaitStep;
}

}  // namespace

DWORD ElapsedSince(DWORD start) {
  DWORD now = GetTickCount();
  return now >= start ? now - start : (0xFFFFFFFF - start) + now;
}

BOOL WaitReady(JobTransport* transport, SOCKET s, BOOL forWriting, DWORD limit) {
  transport->lastSocketError = 0;
  fd_set set;
  FD_ZERO(&set);
  FD_SET(s, &set);
  TIMEVAL wait = {static_cast<long>(limit / 1000), static_cast<long>(limit % 1000) * 1000};
  int ready = select(0, forWriting ? nullptr : &set, forWriting ? &set : nullptr, nullptr, &wait);
  if (ready == SOCKET_ERROR) {
    transport->lastSocketError = WSAGetLastError();
    return transport->lastSocketError == WSAEINTR;
  }
  return ready > 0;
}

BOOL SendAll(JobTransport* transport, SOCKET s, const BYTE* buffer, DWORD size, DWORD waitLimit, DWORD budget,
             DWORD* sent) {
  DWORD start = GetTickCount();
  *sent = 0;
  if (s == INVALID_SOCKET || !buffer) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  DWORD done = 0;
  while (done < size) {
    if (!WaitReady(transport, s, TRUE, waitLimit)) {
      SetLastError(ERROR_NOT_READY);
      break;
    }
    DWORD left = size - done;
    int count = send(s, reinterpret_cast<const char*>(buffer + done), left > INT_MAX ? INT_MAX : static_cast<int>(left), 0);
    if (count == SOCKET_ERROR) {
      transport->lastSocketError = WSAGetLastError();
      SetLastError(ERROR_NOT_READY);
      break;
    }
    done += static_cast<DWORD>(count);
    if (done < size && ElapsedSince(start) > budget) {
      transport->lastSocketError = 0;
      SetLastError(ERROR_TIMEOUT);
      break;
    }
  }
  *sent = done;
  if (done < size) return FALSE;
  transport->lastSocketError = 0;
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

BOOL ReceiveExact(JobTransport* transport, SOCKET s, BYTE* buffer, DWORD size, DWORD waitLimit, DWORD budget,
                  DWORD* received) {
  DWORD start = GetTickCount();
  *received = 0;
  if (s == INVALID_SOCKET || !buffer) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  DWORD done = 0;
  while (done < size) {
    if (!WaitReady(transport, s, FALSE, waitLimit)) {
      SetLastError(ERROR_TIMEOUT);
      return FALSE;
    }
    DWORD left = size - done;
    int count = recv(s, reinterpret_cast<char*>(buffer + done), left > INT_MAX ? INT_MAX : static_cast<int>(left), 0);
    if (count == SOCKET_ERROR) {
      int error = WSAGetLastError();
      if (error == WSAEMSGSIZE) {
        done = size;  // a datagram larger than the buffer filled it
        break;
      }
      transport->lastSocketError = error;
      SetLastError(ERROR_NOT_READY);
      return FALSE;
    }
    // A peer that closed reads 0 bytes; the budget ends the wait for more.
    done += static_cast<DWORD>(count);
    if (done < size && ElapsedSince(start) > budget) {
      transport->lastSocketError = 0;
      SetLastError(ERROR_TIMEOUT);
      break;
    }
  }
  *received = done;
  if (done < size) return FALSE;
  transport->lastSocketError = 0;
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

int ConnectWithRetry(SOCKET s, const SOCKADDR_IN* address, DWORD window) {
  DWORD start = GetTickCount();
  for (int attempt = 0;; ++attempt) {
    if (connect(s, reinterpret_cast<const sockaddr*>(address), sizeof *address) == 0) return 0;
    int error = WSAGetLastError();
    if (error == WSAEWOULDBLOCK || error == WSAEALREADY || error == WSAEISCONN) return 0;
    bool retry = error == WSAENETUNREACH || error == WSAETIMEDOUT || error == WSAECONNREFUSED;
    if (attempt > 0 || !retry || ElapsedSince(start) >= window) return error;
    Sleep(kRetryPause);
  }
}

SOCKET NewSocket() {
  SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (s == INVALID_SOCKET) return s;
  LINGER linger = {1, kLingerSeconds};
  setsockopt(s, SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&linger), sizeof linger);
  return s;
}

BOOL ResolveHostAddress(const PortConfig* config, DWORD port, SOCKADDR_IN* address) {
  char digits[16];
  std::snprintf(digits, sizeof digits, "%lu", static_cast<unsigned long>(port));
  WCHAR portText[16] = {};
  for (int i = 0; digits[i]; ++i) portText[i] = static_cast<WCHAR>(digits[i]);
  WCHAR host[49];
  lstrcpynW(host, config->hostAddress, 49);  // the stored text may lack its terminator
  return ResolvePortAddress(host, portText, address);
}

void GracefulClose(JobTransport* transport, SOCKET s) {
  DWORD bound = CloseWaitBound(transport);
  for (DWORD waited = 0; waited < bound && !WaitReady(transport, s, TRUE, kCloseWaitStep);)
    waited += kCloseWaitStep;
  shutdown(s, SD_SEND);
  DWORD drainStart = GetTickCount();
  for (;;) {
    BYTE drained[16];
    DWORD count = 0;
    ReceiveExact(transport, s, drained, sizeof drained, kDrainWaitLimit, kDrainBudget, &count);
    if (count == 0 || ElapsedSince(drainStart) > bound) break;
  }
  shutdown(s, SD_BOTH);
  for (DWORD attempt = 0; closesocket(s) == SOCKET_ERROR && WSAGetLastError() == WSAEINPROGRESS &&
                          attempt < kCloseRetries;
       ++attempt)
    Sleep(kCloseRetryPause);
}

void HandleTransferError(JobTransport* transport) {
  DWORD error = GetLastError();
  int socketError = transport->lastSocketError;
  bool harmless = socketError == 0 || socketError == WSAEINTR || socketError == WSAEINPROGRESS ||
                  socketError == WSAEMSGSIZE;
  bool broken = (error == ERROR_NOT_READY && !harmless) || (error == ERROR_TIMEOUT && socketError != 0);
  if (broken && transport->mainSocket != INVALID_SOCKET) {
    GracefulClose(transport, transport->mainSocket);
    transport->mainSocket = INVALID_SOCKET;
  }
  SetLastError(error);
}

SOCKET ConnectFromReservedPort(JobTransport* transport) {
  for (USHORT port = kFirstSourcePort; port <= kLastSourcePort; ++port) {
    SOCKET s = NewSocket();
    if (s == INVALID_SOCKET) return INVALID_SOCKET;
    SOCKADDR_IN local = {};
    local.sin_family = AF_INET;
    local.sin_port = htons(port);
    local.sin_addr.s_addr = htonl(INADDR_ANY);
    if (bind(s, reinterpret_cast<const sockaddr*>(&local), sizeof local) == SOCKET_ERROR) {
      int error = WSAGetLastError();
      closesocket(s);
      if (error != WSAEADDRINUSE) {
        WSASetLastError(error);
        return INVALID_SOCKET;
      }
      Sleep(kSourcePortPause);
      continue;
    }
    int error = ConnectWithRetry(s, &transport->mainAddress, transport->waitLimit);
    if (error == 0) return s;
    closesocket(s);
    if (error != WSAEADDRINUSE) {
      WSASetLastError(error);
      return INVALID_SOCKET;
    }
  }
  WSASetLastError(WSAEADDRINUSE);
  return INVALID_SOCKET;
}
