// Windows Sockets 2.2 over the BSD socket layer: start-up accounting, the
// Windows structures and option values, select() with socket arrays, and the
// name and address helpers. A SOCKET is the descriptor of the BSD socket.
#include <algorithm>
#include <atomic>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "bsd_socket.h"
#include "winsock2.h"

namespace {

namespace net = platform::net;

// Counts WSAStartup calls that succeeded and are not yet matched by a WSACleanup; every other
// entry point below goes through Started() before touching a socket.
std::atomic<int> startups{0};

// Callers write "Started() ? Descriptor(s) : -1", so when this fails its WSANOTINITIALISED stays
// the last error and the handle is never looked at.
bool Started() {
  if (startups.load() > 0) return true;
  WSASetLastError(WSANOTINITIALISED);
  return false;
}

// The descriptor of a socket handle, or -1 with WSAENOTSOCK.
int Descriptor(SOCKET s) {
  // Any handle above INT_MAX cannot be a descriptor and would turn negative in the cast, so it is
  // refused here with WSAENOTSOCK.
  if (s == INVALID_SOCKET || s > static_cast<SOCKET>(INT_MAX)) {
    WSASetLastError(WSAENOTSOCK);
    return -1;
  }
  return static_cast<int>(s);
}

// A usable socket handle and an IPv4 address of the right length.
bool ReadAddress(const sockaddr* name, int namelen, SOCKADDR_IN& out) {
  // A buffer shorter than a SOCKADDR_IN fails with WSAEFAULT before anything is copied; a longer
  // one is accepted and only its first sizeof(SOCKADDR_IN) bytes are read.
  if (!name || namelen < static_cast<int>(sizeof(SOCKADDR_IN))) {
    WSASetLastError(WSAEFAULT);
    return false;
  }
  std::memcpy(&out, name, sizeof out);
  if (out.sin_family != AF_INET) {
    WSASetLastError(WSAEAFNOSUPPORT);
    return false;
  }
  return true;
}

// The BSD layer's -1 becomes SOCKET_ERROR and keeps the last error it set; byte counts pass
// through, and they fit in int because send and recv never offer more than an int length.
int Result(long value) { return value < 0 ? SOCKET_ERROR : static_cast<int>(value); }

// One part of a dotted address: decimal, octal (leading 0) or hexadecimal
// (leading 0x), as the classic parser reads it.
bool ReadNumber(const char*& at, unsigned long long& value) {
  // Picks the base from the prefix: "0x1F" reads as 31; "017" reads as octal 15; "08" fails
  // because 8 is not an octal digit; a lone "0" stays decimal.
  int base = 10;
  if (at[0] == '0' && (at[1] == 'x' || at[1] == 'X')) {
    base = 16;
    at += 2;
  } else if (at[0] == '0' && at[1] >= '0' && at[1] <= '9') {
    base = 8;
  }
  const char* start = at;
  value = 0;
  for (;; ++at) {
    int digit;
    char c = *at;
    if (c >= '0' && c <= '9') digit = c - '0';
    else if (base == 16 && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    else if (base == 16 && c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    else break;
    if (digit >= base) return false;
    value = value * base + digit;
    // Stopping as soon as the value passes 32 bits keeps value * base from ever overflowing the
    // 64-bit accumulator.
    if (value > 0xffffffffull) return false;
  }
  // A part with no digits, such as an empty part between two dots or "0x" followed by a dot, makes
  // the whole address fail.
  return at != start || base == 8;
}

// Owns everything the returned HOSTENT points into: addressList holds pointers into addresses, so
// it has to be rebuilt every time addresses is reassigned. aliases is an empty, null-ended alias
// list.
struct HostEntryStorage {
  std::string name;
  std::vector<ULONG> addresses;
  std::vector<char*> addressList;
  char* aliases[1] = {nullptr};
  HOSTENT entry{};
};

}  // namespace

// Reports errors through its return value, not the last error. The low byte is the major version:
// MAKEWORD(2,0) is granted as 2.0, MAKEWORD(3,0) as 2.2, and MAKEWORD(1,0) fails.
int WSAAPI WSAStartup(WORD wVersionRequested, LPWSADATA lpWSAData) {
  if (!lpWSAData) return WSAEFAULT;
  BYTE major = LOBYTE(wVersionRequested), minor = HIBYTE(wVersionRequested);
  std::memset(lpWSAData, 0, sizeof *lpWSAData);
  lpWSAData->wHighVersion = MAKEWORD(2, 2);
  lpWSAData->wVersion = (major > 2 || (major == 2 && minor >= 2)) ? MAKEWORD(2, 2) : wVersionRequested;
  std::strcpy(lpWSAData->szDescription, "WinSock 2.0");
  std::strcpy(lpWSAData->szSystemStatus, "Running");
  // A refused version still leaves lpWSAData filled in, but the start-up is not counted, so later
  // calls keep failing with WSANOTINITIALISED.
  if (major < 1 || (major == 1 && minor < 1)) return WSAVERNOTSUPPORTED;
  ++startups;
  return 0;
}

int WSAAPI WSACleanup(void) {
  int count = startups.load();
  // Decrements only while the count is positive, so concurrent cleanups cannot push it below zero;
  // count keeps the value seen before the decrement, and 0 means nothing was started.
  while (count > 0 && !startups.compare_exchange_weak(count, count - 1)) {
  }
  if (count > 0) return 0;
  WSASetLastError(WSANOTINITIALISED);
  return SOCKET_ERROR;
}

// Windows keeps the socket error in the thread's last error.
int WSAAPI WSAGetLastError(void) { return static_cast<int>(GetLastError()); }
void WSAAPI WSASetLastError(int iError) { SetLastError(static_cast<DWORD>(iError)); }

SOCKET WSAAPI socket(int af, int type, int protocol) {
  if (!Started()) return INVALID_SOCKET;
  // Only IPv4 is offered; OpenSocket then maps type 1 to a stream and 2 to a datagram socket and
  // refuses any other type.
  if (af != AF_INET) {
    WSASetLastError(WSAEAFNOSUPPORT);
    return INVALID_SOCKET;
  }
  int fd = net::OpenSocket(type, protocol);
  return fd < 0 ? INVALID_SOCKET : static_cast<SOCKET>(fd);
}

int WSAAPI bind(SOCKET s, const struct sockaddr* name, int namelen) {
  SOCKADDR_IN at{};
  int fd = Started() ? Descriptor(s) : -1;
  if (fd < 0 || !ReadAddress(name, namelen, at)) return SOCKET_ERROR;
  return Result(net::Bind(fd, at.sin_addr.s_addr, at.sin_port));
}

int WSAAPI connect(SOCKET s, const struct sockaddr* name, int namelen) {
  SOCKADDR_IN at{};
  int fd = Started() ? Descriptor(s) : -1;
  if (fd < 0 || !ReadAddress(name, namelen, at)) return SOCKET_ERROR;
  return Result(net::Connect(fd, at.sin_addr.s_addr, at.sin_port));
}

int WSAAPI __WSAFDIsSet(SOCKET fd, fd_set* set) {
  if (!set) return 0;
  // Stops at FD_SETSIZE even when fd_count claims more entries, so an oversized fd_count never
  // reads past fd_array.
  for (u_int i = 0; i < set->fd_count && i < FD_SETSIZE; ++i)
    if (set->fd_array[i] == fd) return 1;
  return 0;
}

// The first argument is ignored. Builds one Readiness per distinct descriptor, so a socket listed
// in several sets is waited on once with all its wants merged.
int WSAAPI select(int, fd_set* readfds, fd_set* writefds, fd_set* exceptfds, const TIMEVAL* timeout) {
  if (!Started()) return SOCKET_ERROR;
  std::vector<net::Readiness> sockets;
  auto add = [&](fd_set* set, int which) {
    if (!set) return true;
    if (set->fd_count > FD_SETSIZE) {
      WSASetLastError(WSAEINVAL);
      return false;
    }
    for (u_int i = 0; i < set->fd_count; ++i) {
      int fd = Descriptor(set->fd_array[i]);
      if (fd < 0) return false;
      auto found = std::find_if(sockets.begin(), sockets.end(), [fd](const auto& s) { return s.fd == fd; });
      if (found == sockets.end()) found = sockets.insert(sockets.end(), net::Readiness{fd});
      (which == 0 ? found->wantRead : which == 1 ? found->wantWrite : found->wantExcept) = true;
    }
    return true;
  };
  if (!add(readfds, 0) || !add(writefds, 1) || !add(exceptfds, 2)) return SOCKET_ERROR;
  // With every set null or empty there is nothing to wait for, and the call fails with WSAEINVAL
  // instead of sleeping.
  if (sockets.empty()) {
    WSASetLastError(WSAEINVAL);
    return SOCKET_ERROR;
  }
  long long limit = -1;
  if (timeout) {
    if (timeout->tv_sec < 0 || timeout->tv_usec < 0) {
      WSASetLastError(WSAEINVAL);
      return SOCKET_ERROR;
    }
    // For example, tv_sec 2 with tv_usec 500000 gives 2500000 microseconds; a null timeout leaves
    // -1, which waits without limit.
    limit = static_cast<long long>(timeout->tv_sec) * 1000000 + timeout->tv_usec;
  }
  // ready counts conditions, not sockets: one socket ready for both reading and writing adds 2.
  int ready = net::Wait(sockets, limit);
  if (ready < 0) return SOCKET_ERROR;
  // Each set keeps only its ready sockets, in their order.
  auto keep = [&](fd_set* set, int which) {
    if (!set) return;
    u_int kept = 0;
    for (u_int i = 0; i < set->fd_count; ++i) {
      // Compacts the set in place; kept never passes i, so an entry is moved only after it has
      // been read.
      int fd = static_cast<int>(set->fd_array[i]);
      for (const auto& s : sockets) {
        if (s.fd == fd && (which == 0 ? s.read : which == 1 ? s.write : s.except)) {
          set->fd_array[kept++] = set->fd_array[i];
          break;
        }
      }
    }
    set->fd_count = kept;
  };
  keep(readfds, 0);
  keep(writefds, 1);
  keep(exceptfds, 2);
  return ready;
}

int WSAAPI send(SOCKET s, const char* buf, int len, int flags) {
  int fd = Started() ? Descriptor(s) : -1;
  if (fd < 0) return SOCKET_ERROR;
  // A null buffer is allowed only with a zero length; MSG_OOB is the only flag forwarded to the
  // socket.
  if (len < 0 || (!buf && len > 0)) {
    WSASetLastError(WSAEFAULT);
    return SOCKET_ERROR;
  }
  return Result(net::Send(fd, buf, static_cast<size_t>(len), (flags & MSG_OOB) != 0));
}

int WSAAPI recv(SOCKET s, char* buf, int len, int flags) {
  int fd = Started() ? Descriptor(s) : -1;
  if (fd < 0) return SOCKET_ERROR;
  if (len < 0 || (!buf && len > 0)) {
    WSASetLastError(WSAEFAULT);
    return SOCKET_ERROR;
  }
  // MSG_PEEK and MSG_OOB are forwarded; every other flag is ignored.
  return Result(net::Receive(fd, buf, static_cast<size_t>(len), (flags & MSG_PEEK) != 0, (flags & MSG_OOB) != 0));
}

int WSAAPI shutdown(SOCKET s, int how) {
  int fd = Started() ? Descriptor(s) : -1;
  return fd < 0 ? SOCKET_ERROR : Result(net::Shutdown(fd, how));
}

int WSAAPI closesocket(SOCKET s) {
  int fd = Started() ? Descriptor(s) : -1;
  return fd < 0 ? SOCKET_ERROR : Result(net::Close(fd));
}

int WSAAPI setsockopt(SOCKET s, int level, int optname, const char* optval, int optlen) {
  int fd = Started() ? Descriptor(s) : -1;
  if (fd < 0) return SOCKET_ERROR;
  if (!optval) {
    WSASetLastError(WSAEFAULT);
    return SOCKET_ERROR;
  }
  auto number = [&](int& out) {
    if (optlen < static_cast<int>(sizeof(int))) {
      WSASetLastError(WSAEFAULT);
      return false;
    }
    std::memcpy(&out, optval, sizeof out);
    return true;
  };
  int value = 0;
  // l_onoff and l_linger go to SetOption as value and seconds, so the linger time is in seconds,
  // while the time-outs below are in milliseconds.
  if (level == SOL_SOCKET && optname == SO_LINGER) {
    if (optlen < static_cast<int>(sizeof(LINGER))) {
      WSASetLastError(WSAEFAULT);
      return SOCKET_ERROR;
    }
    LINGER setting;
    std::memcpy(&setting, optval, sizeof setting);
    return Result(net::SetOption(fd, net::Option::Linger, setting.l_onoff, setting.l_linger));
  }
  if (level == SOL_SOCKET && optname == SO_DONTLINGER) {
    if (!number(value)) return SOCKET_ERROR;
    // SO_DONTLINGER is the inverse of l_onoff: a nonzero value turns lingering off.
    return Result(net::SetOption(fd, net::Option::Linger, value == 0, 0));
  }
  struct Known {
    int level, name;
    net::Option option;
  };
  static constexpr Known kKnown[] = {
      {SOL_SOCKET, SO_REUSEADDR, net::Option::ReuseAddress}, {SOL_SOCKET, SO_KEEPALIVE, net::Option::KeepAlive},
      {SOL_SOCKET, SO_SNDBUF, net::Option::SendBuffer},      {SOL_SOCKET, SO_RCVBUF, net::Option::ReceiveBuffer},
      {SOL_SOCKET, SO_SNDTIMEO, net::Option::SendTimeout},   {SOL_SOCKET, SO_RCVTIMEO, net::Option::ReceiveTimeout},
      {IPPROTO_TCP, TCP_NODELAY, net::Option::NoDelay},
  };
  for (const auto& known : kKnown) {
    if (known.level == level && known.name == optname) {
      if (!number(value)) return SOCKET_ERROR;
      return Result(net::SetOption(fd, known.option, value, 0));
    }
  }
  // Options missing from the table fail with WSAENOPROTOOPT rather than being ignored.
  WSASetLastError(WSAENOPROTOOPT);
  return SOCKET_ERROR;
}

int WSAAPI ioctlsocket(SOCKET s, long cmd, u_long* argp) {
  int fd = Started() ? Descriptor(s) : -1;
  if (fd < 0) return SOCKET_ERROR;
  if (!argp) {
    WSASetLastError(WSAEFAULT);
    return SOCKET_ERROR;
  }
  // Only FIONBIO is supported; its argument switches the socket between blocking and non-blocking.
  if (cmd != FIONBIO) {
    WSASetLastError(WSAEINVAL);
    return SOCKET_ERROR;
  }
  return Result(net::SetNonBlocking(fd, *argp != 0));
}

ULONG WSAAPI inet_addr(const char* cp) {
  if (!cp) return INADDR_NONE;
  const char* at = cp;
  unsigned long long parts[4] = {};
  int count = 0;
  // Reads at most four parts; an empty string fails at the first part, because ReadNumber wants at
  // least one digit.
  while (count < 4) {
    if (!ReadNumber(at, parts[count])) return INADDR_NONE;
    ++count;
    if (*at != '.') break;
    ++at;
  }
  if (*at != '\0' && *at != ' ') return INADDR_NONE;
  // The last part fills the bytes the earlier ones left.
  static constexpr unsigned long long kLastMax[] = {0xffffffffull, 0xffffffull, 0xffffull, 0xffull};
  // With two parts, "10.1" gives count 2, so the last part may be up to 0xffffff; the value is
  // then 1 | 10 << 24 = 0x0A000001, returned in network order.
  unsigned long long value = parts[count - 1];
  if (value > kLastMax[count - 1]) return INADDR_NONE;
  for (int i = 0; i < count - 1; ++i) {
    if (parts[i] > 0xff) return INADDR_NONE;
    value |= parts[i] << (24 - 8 * i);
  }
  return htonl(static_cast<ULONG>(value));
}

struct hostent* WSAAPI gethostbyname(const char* name) {
  if (!Started()) return nullptr;
  if (!name) {
    WSASetLastError(WSAEFAULT);
    return nullptr;
  }
  // One result per thread, valid until the thread's next call, as on Windows.
  thread_local HostEntryStorage storage;
  std::vector<uint32_t> addresses;
  std::string canonical;
  if (!net::LookUpHost(name, canonical, addresses)) return nullptr;
  storage.name = canonical;
  storage.addresses.assign(addresses.begin(), addresses.end());
  storage.addressList.clear();
  // These pointers point into storage.addresses, which is not touched again before the call
  // returns, so they stay valid until this thread's next call.
  for (auto& address : storage.addresses) storage.addressList.push_back(reinterpret_cast<char*>(&address));
  storage.addressList.push_back(nullptr);
  storage.entry.h_name = storage.name.data();
  storage.entry.h_aliases = storage.aliases;
  storage.entry.h_addrtype = AF_INET;
  storage.entry.h_length = sizeof(ULONG);
  storage.entry.h_addr_list = storage.addressList.data();
  return &storage.entry;
}

// Network order is big-endian, so on this little-endian host each conversion is a byte swap and is
// its own inverse.
u_short WSAAPI htons(u_short hostshort) { return static_cast<u_short>((hostshort >> 8) | (hostshort << 8)); }
u_short WSAAPI ntohs(u_short netshort) { return htons(netshort); }
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "network order is the reverse of the host order here");
ULONG WSAAPI htonl(ULONG hostlong) { return __builtin_bswap32(hostlong); }
ULONG WSAAPI ntohl(ULONG netlong) { return htonl(netlong); }
