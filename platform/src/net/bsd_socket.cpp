// BSD sockets behind the Windows Sockets stand-in, with the errno codes
// turned into the WSAE* codes Windows reports for the same conditions.
#include "bsd_socket.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <set>

#include "windows.h"

namespace platform::net {
namespace {

// A blocking connect() on Windows gives up after its SYN retransmissions
// (about 21 seconds); Linux would try for two minutes.
constexpr int kConnectLimitMs = 21000;

// Connections the peer reset between the handshake and connect() looking
// at the socket. Linux hands the reset to whoever reads the socket's error
// first, which is connect() here; on Windows the connect succeeded and the
// next receive or send reports the reset, so it is kept for them.
std::mutex resetsLock;
std::set<int> resetBeforeUse;

void KeepReset(int fd) {
  std::lock_guard lock(resetsLock);
  resetBeforeUse.insert(fd);
}

// True, once, for a socket whose reset was kept.
bool TakeKeptReset(int fd) {
  std::lock_guard lock(resetsLock);
  return resetBeforeUse.erase(fd) != 0;
}

struct ErrnoCode {
  int error;
  DWORD code;
};

constexpr ErrnoCode kErrnoCodes[] = {
    {EINTR, WSAEINTR},
    {EBADF, WSAENOTSOCK},
    {EACCES, WSAEACCES},
    {EPERM, WSAEACCES},
    {EFAULT, WSAEFAULT},
    {EINVAL, WSAEINVAL},
    {EMFILE, WSAEMFILE},
    {ENFILE, WSAEMFILE},
    {EWOULDBLOCK, WSAEWOULDBLOCK},
    {EINPROGRESS, WSAEWOULDBLOCK},
    {EALREADY, WSAEALREADY},
    {ENOTSOCK, WSAENOTSOCK},
    {EDESTADDRREQ, WSAEDESTADDRREQ},
    {EMSGSIZE, WSAEMSGSIZE},
    {EPROTOTYPE, WSAEPROTOTYPE},
    {ENOPROTOOPT, WSAENOPROTOOPT},
    {EPROTONOSUPPORT, WSAEPROTONOSUPPORT},
    {ESOCKTNOSUPPORT, WSAESOCKTNOSUPPORT},
    {EOPNOTSUPP, WSAEOPNOTSUPP},
    {EPFNOSUPPORT, WSAEPFNOSUPPORT},
    {EAFNOSUPPORT, WSAEAFNOSUPPORT},
    {EADDRINUSE, WSAEADDRINUSE},
    {EADDRNOTAVAIL, WSAEADDRNOTAVAIL},
    {ENETDOWN, WSAENETDOWN},
    {ENETUNREACH, WSAENETUNREACH},
    {ENETRESET, WSAENETRESET},
    {ECONNABORTED, WSAECONNABORTED},
    {ECONNRESET, WSAECONNRESET},
    {EPIPE, WSAECONNRESET},
    {ENOBUFS, WSAENOBUFS},
    {ENOMEM, WSAENOBUFS},
    {EISCONN, WSAEISCONN},
    {ENOTCONN, WSAENOTCONN},
    {ESHUTDOWN, WSAESHUTDOWN},
    {ETIMEDOUT, WSAETIMEDOUT},
    {ECONNREFUSED, WSAECONNREFUSED},
    {EHOSTDOWN, WSAEHOSTDOWN},
    {EHOSTUNREACH, WSAEHOSTUNREACH},
};

int Fail(int error) {
  DWORD code = WSAEINVAL;
  for (const auto& entry : kErrnoCodes) {
    if (entry.error == error) {
      code = entry.code;
      break;
    }
  }
  SetLastError(code);
  return -1;
}

int FailWith(DWORD code) {
  SetLastError(code);
  return -1;
}

sockaddr_in MakeAddress(uint32_t address, uint16_t port) {
  sockaddr_in at{};
  at.sin_family = AF_INET;
  at.sin_port = port;
  at.sin_addr.s_addr = address;
  return at;
}

int BoundPort(int fd) {
  sockaddr_in at{};
  socklen_t length = sizeof at;
  if (getsockname(fd, reinterpret_cast<sockaddr*>(&at), &length) != 0) return 0;
  return at.sin_port;
}

long long MonotonicMs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// Waits for one socket with poll(); the time-out in ms, -1 without limit.
// Returns the poll result, with EINTR retried for the time that is left.
int PollOne(int fd, short events, int timeoutMs) {
  long long deadline = timeoutMs < 0 ? 0 : MonotonicMs() + timeoutMs;
  for (;;) {
    pollfd item{fd, events, 0};
    int left = timeoutMs < 0 ? -1 : static_cast<int>(std::max<long long>(0, deadline - MonotonicMs()));
    int result = poll(&item, 1, left);
    if (result >= 0 || errno != EINTR) return result;
  }
}

// Asked only once a call would block, so that a transfer that never waits
// costs no extra system call.
bool IsNonBlocking(int fd) {
  int flags = fcntl(fd, F_GETFL);
  return flags >= 0 && (flags & O_NONBLOCK);
}

// The time-out set by SO_SNDTIMEO or SO_RCVTIMEO, -1 for none.
int SocketTimeoutMs(int fd, int option) {
  timeval limit{};
  socklen_t length = sizeof limit;
  if (getsockopt(fd, SOL_SOCKET, option, &limit, &length) != 0) return -1;
  if (limit.tv_sec == 0 && limit.tv_usec == 0) return -1;
  return static_cast<int>(limit.tv_sec * 1000 + limit.tv_usec / 1000);
}

}  // namespace

int OpenSocket(int type, int protocol) {
  int linuxType = type == 1 ? SOCK_STREAM : type == 2 ? SOCK_DGRAM : -1;
  if (linuxType < 0) return FailWith(WSAESOCKTNOSUPPORT);
  int fd = socket(AF_INET, linuxType | SOCK_CLOEXEC, protocol);
  return fd < 0 ? Fail(errno) : fd;
}

int Bind(int fd, uint32_t address, uint16_t port) {
  // Windows lets a port that only a closed connection still holds (TIME_WAIT)
  // be bound again; a clash with that connection shows at connect().
  if (port != 0) {
    int on = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  }
  sockaddr_in at = MakeAddress(address, port);
  return bind(fd, reinterpret_cast<sockaddr*>(&at), sizeof at) == 0 ? 0 : Fail(errno);
}

int Connect(int fd, uint32_t address, uint16_t port) {
  bool boundToPort = BoundPort(fd) != 0;
  int flags = fcntl(fd, F_GETFL);
  if (flags < 0) return Fail(errno);
  fcntl(fd, F_SETFL, flags | O_NONBLOCK);
  sockaddr_in at = MakeAddress(address, port);
  int error = 0;
  if (connect(fd, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0) {
    error = errno;
    if (error == EINPROGRESS) {
      int ready = PollOne(fd, POLLOUT, kConnectLimitMs);
      if (ready == 0) {
        sockaddr none{};
        none.sa_family = AF_UNSPEC;
        connect(fd, &none, sizeof none);  // abandons the attempt
        error = ETIMEDOUT;
      } else if (ready < 0) {
        error = errno;
      } else {
        socklen_t length = sizeof error;
        getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length);
        // A refused attempt is ECONNREFUSED: a reset means the connection
        // was made.
        if (error == ECONNRESET) {
          KeepReset(fd);
          error = 0;
        }
      }
    }
  }
  fcntl(fd, F_SETFL, flags);
  if (error == 0) return 0;
  // The same source port towards the same printer still in TIME_WAIT.
  if (error == EADDRNOTAVAIL && boundToPort) return FailWith(WSAEADDRINUSE);
  return Fail(error);
}

int Shutdown(int fd, int how) {
  int linuxHow = how == 0 ? SHUT_RD : how == 1 ? SHUT_WR : how == 2 ? SHUT_RDWR : -1;
  if (linuxHow < 0) return FailWith(WSAEINVAL);
  return shutdown(fd, linuxHow) == 0 ? 0 : Fail(errno);
}

int Close(int fd) {
  TakeKeptReset(fd);
  // close() releases the descriptor even when it reports an error.
  return close(fd) == 0 || errno == EINTR ? 0 : Fail(errno);
}

int SetNonBlocking(int fd, bool on) {
  int flags = fcntl(fd, F_GETFL);
  if (flags < 0 || fcntl(fd, F_SETFL, on ? flags | O_NONBLOCK : flags & ~O_NONBLOCK) < 0) return Fail(errno);
  return 0;
}

// A blocking send on Windows may take fewer bytes than offered; this one
// takes what fits once the socket can take anything, so a caller that waited
// for writability is never held by a peer that stopped reading.
long Send(int fd, const void* data, size_t size, bool outOfBand) {
  if (TakeKeptReset(fd)) return FailWith(WSAECONNRESET);
  int flags = MSG_NOSIGNAL | MSG_DONTWAIT | (outOfBand ? MSG_OOB : 0);
  for (;;) {
    ssize_t sent = send(fd, data, size, flags);
    if (sent >= 0) return static_cast<long>(sent);
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return Fail(errno);
    if (IsNonBlocking(fd)) return FailWith(WSAEWOULDBLOCK);
    int ready = PollOne(fd, POLLOUT, SocketTimeoutMs(fd, SO_SNDTIMEO));
    if (ready == 0) return FailWith(WSAETIMEDOUT);
    if (ready < 0) return Fail(errno);
  }
}

long Receive(int fd, void* data, size_t size, bool peek, bool outOfBand) {
  if (TakeKeptReset(fd)) return FailWith(WSAECONNRESET);
  int flags = (peek ? MSG_PEEK : 0) | (outOfBand ? MSG_OOB : 0);
  for (;;) {
    ssize_t received = recv(fd, data, size, flags);
    if (received >= 0) return static_cast<long>(received);
    if (errno == EINTR) continue;
    // Only a receive time-out makes a blocking socket answer EAGAIN.
    if (errno == EAGAIN || errno == EWOULDBLOCK) return FailWith(IsNonBlocking(fd) ? WSAEWOULDBLOCK : WSAETIMEDOUT);
    return Fail(errno);
  }
}

int SetOption(int fd, Option option, int value, int seconds) {
  int result = -1;
  switch (option) {
    case Option::Linger: {
      ::linger setting{value != 0, seconds};
      result = setsockopt(fd, SOL_SOCKET, SO_LINGER, &setting, sizeof setting);
      break;
    }
    case Option::SendTimeout:
    case Option::ReceiveTimeout: {
      timeval limit{value / 1000, (value % 1000) * 1000};
      result = setsockopt(fd, SOL_SOCKET, option == Option::SendTimeout ? SO_SNDTIMEO : SO_RCVTIMEO, &limit,
                          sizeof limit);
      break;
    }
    case Option::ReuseAddress: result = setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &value, sizeof value); break;
    case Option::KeepAlive: result = setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &value, sizeof value); break;
    case Option::SendBuffer: result = setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &value, sizeof value); break;
    case Option::ReceiveBuffer: result = setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &value, sizeof value); break;
    case Option::NoDelay: result = setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &value, sizeof value); break;
  }
  return result == 0 ? 0 : Fail(errno);
}

int Wait(std::span<Readiness> sockets, long long timeoutMicroseconds) {
  std::vector<pollfd> items;
  items.reserve(sockets.size());
  for (const auto& socket : sockets) {
    short events = static_cast<short>((socket.wantRead ? POLLIN : 0) | (socket.wantWrite ? POLLOUT : 0) |
                                      (socket.wantExcept ? POLLPRI : 0));
    items.push_back({socket.fd, events, 0});
  }
  timespec limit{};
  if (timeoutMicroseconds >= 0) {
    limit.tv_sec = static_cast<time_t>(timeoutMicroseconds / 1000000);
    limit.tv_nsec = static_cast<long>(timeoutMicroseconds % 1000000) * 1000;
  }
  int result = ppoll(items.data(), items.size(), timeoutMicroseconds >= 0 ? &limit : nullptr, nullptr);
  if (result < 0) return Fail(errno);
  int ready = 0;
  for (size_t i = 0; i < items.size(); ++i) {
    short got = items[i].revents;
    if (got & POLLNVAL) return FailWith(WSAENOTSOCK);
    // A failed or closed connection is reported where the caller looks, so
    // that the next send or receive tells what happened.
    bool broken = (got & (POLLERR | POLLHUP)) != 0;
    auto& socket = sockets[i];
    socket.read = socket.wantRead && ((got & POLLIN) || broken);
    socket.write = socket.wantWrite && ((got & POLLOUT) || broken);
    socket.except = socket.wantExcept && (got & POLLPRI);
    ready += socket.read + socket.write + socket.except;
  }
  return ready;
}

bool LookUpHost(const char* name, std::string& canonicalName, std::vector<uint32_t>& addresses) {
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_CANONNAME;
  addrinfo* found = nullptr;
  int result = getaddrinfo(name, nullptr, &hints, &found);
  if (result != 0) {
    SetLastError(result == EAI_AGAIN ? WSATRY_AGAIN
                 : result == EAI_NONAME || result == EAI_NODATA ? WSAHOST_NOT_FOUND
                                                                : WSANO_RECOVERY);
    return false;
  }
  canonicalName = found->ai_canonname ? found->ai_canonname : name;
  addresses.clear();
  for (addrinfo* at = found; at; at = at->ai_next) {
    uint32_t address = reinterpret_cast<sockaddr_in*>(at->ai_addr)->sin_addr.s_addr;
    if (std::find(addresses.begin(), addresses.end(), address) == addresses.end()) addresses.push_back(address);
  }
  freeaddrinfo(found);
  return true;
}

}  // namespace platform::net
