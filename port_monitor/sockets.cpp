// Socket procedures of the job transport: bounded waits, sending and
// receiving within a time budget, connecting with one retry, closing
// gracefully, and the reserved LPR source ports.
#include <climits>
#include <cstdio>

#include "port_address.h"
#include "port_monitor.h"

namespace {

constexpr DWORD kRetryPause = 1000;         // ms before the second connect
constexpr DWORD kShortestClose = 5000;      // ms: GracefulClose's limit when waitLimit is shorter
constexpr DWORD kCloseRetryPause = 500;     // ms between closesocket attempts
constexpr USHORT kFirstSourcePort = 721;    // RFC 1179 reserved source ports
constexpr USHORT kLastSourcePort = 731;
constexpr DWORD kSourcePortPause = 100;     // ms before the next source port
constexpr u_short kLingerSeconds = 60;

// The whole of GracefulClose, from the shutdown to the last closesocket
// attempt: waitLimit, but never below kShortestClose.
DWORD CloseLimit(const JobTransport* transport) {
  return transport->waitLimit > kShortestClose ? transport->waitLimit : kShortestClose;
}

DWORD TimeLeft(DWORD start, DWORD limit) {
  DWORD elapsed = ElapsedSince(start);
  return elapsed < limit ? limit - elapsed : 0;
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
  transport->lastSocketError = 0;
  while (done < size) {
    // Connected sockets do not block: the wait comes only when the socket
    // cannot take anything, so a transfer that keeps up costs one call a send.
    DWORD left = size - done;
    int count = send(s, reinterpret_cast<const char*>(buffer + done), left > INT_MAX ? INT_MAX : static_cast<int>(left), 0);
    if (count == SOCKET_ERROR && WSAGetLastError() == WSAEWOULDBLOCK) {
      if (!WaitReady(transport, s, TRUE, waitLimit)) {
        SetLastError(ERROR_NOT_READY);
        break;
      }
      count = 0;
    } else if (count == SOCKET_ERROR) {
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
    if (count == SOCKET_ERROR && WSAGetLastError() == WSAEWOULDBLOCK) {
      count = 0;  // readiness that went away again: the budget decides
    } else if (count == SOCKET_ERROR) {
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

namespace {

// A connected socket does not block (SendAll and ReceiveExact wait for it).
int Connected(SOCKET s) {
  u_long on = 1;
  return ioctlsocket(s, FIONBIO, &on) == SOCKET_ERROR ? WSAGetLastError() : 0;
}

}  // namespace

int ConnectWithRetry(SOCKET s, const SOCKADDR_IN* address, DWORD window) {
  DWORD start = GetTickCount();
  for (int attempt = 0;; ++attempt) {
    if (connect(s, reinterpret_cast<const sockaddr*>(address), sizeof *address) == 0) return Connected(s);
    int error = WSAGetLastError();
    if (error == WSAEWOULDBLOCK || error == WSAEALREADY || error == WSAEISCONN) return Connected(s);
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

DWORD GracefulClose(JobTransport* transport, SOCKET s, int* firstByte) {
  DWORD start = GetTickCount(), limit = CloseLimit(transport), cause = 0;
  if (firstByte) *firstByte = -1;
  // Our end of the stream follows the data; the peer ends its side once it
  // has read everything. What it sends meanwhile is read and dropped.
  // A connection that is no longer there was reset by the peer.
  if (shutdown(s, SD_SEND) == SOCKET_ERROR)
    cause = WSAGetLastError() == WSAENOTCONN ? WSAECONNRESET : WSAGetLastError();
  while (!cause) {
    DWORD left = TimeLeft(start, limit);
    if (!left || !WaitReady(transport, s, FALSE, left)) {
      cause = transport->lastSocketError ? transport->lastSocketError : ERROR_TIMEOUT;
      break;
    }
    BYTE drained[16];
    int count = recv(s, reinterpret_cast<char*>(drained), sizeof drained, 0);
    if (count == 0) break;  // the peer's end of stream: a clean ending
    if (count == SOCKET_ERROR && WSAGetLastError() != WSAEWOULDBLOCK) cause = WSAGetLastError();
    if (count > 0 && firstByte && *firstByte < 0) *firstByte = drained[0];
  }
  // A connection that did not end cleanly is reset: nothing is left waiting
  // in the linger time for a printer that does not read.
  if (cause) AbortConnection(s);
  else
    for (; closesocket(s) == SOCKET_ERROR && WSAGetLastError() == WSAEINPROGRESS &&
           TimeLeft(start, limit) > kCloseRetryPause;)
      Sleep(kCloseRetryPause);
  transport->lastSocketError = 0;
  return cause;
}

void AbortConnection(SOCKET s) {
  LINGER reset = {1, 0};
  setsockopt(s, SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&reset), sizeof reset);
  closesocket(s);
}

void HandleTransferError(JobTransport* transport) {
  DWORD error = GetLastError();
  int socketError = transport->lastSocketError;
  bool harmless = socketError == 0 || socketError == WSAEINTR || socketError == WSAEINPROGRESS ||
                  socketError == WSAEMSGSIZE;
  bool broken = (error == ERROR_NOT_READY && !harmless) || (error == ERROR_TIMEOUT && socketError != 0);
  if (broken && transport->mainSocket != INVALID_SOCKET) {
    AbortConnection(transport->mainSocket);
    transport->mainSocket = INVALID_SOCKET;
    // After the first byte the connection is not opened again: the job
    // cannot be delivered whole any more.
    if (!transport->firstWritePending && !transport->deliveryError) transport->deliveryError = socketError;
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
