// Windows Sockets 2.2: the calls, structures and constants the system uses,
// with their Windows names, values and layouts.
//
// The BSD-named calls (socket, connect, send, select, ...) are declared with
// C++ linkage, so that in one process they never take the place of the C
// library's functions of the same names. The C library's <sys/select.h>
// (which the C++ standard headers pull in on Linux) is included first and
// its select() family renamed out of the way, so the Windows fd_set and
// FD_* macros below are the only ones a module sees.
#pragma once
#include <sys/select.h>

#include "windows.h"

#define WSAAPI
#define WINSOCK_API_LINKAGE __attribute__((visibility("default")))

typedef unsigned char u_char;
typedef unsigned short u_short;
typedef unsigned int u_int;
typedef unsigned long u_long;
typedef UINT_PTR SOCKET;
typedef USHORT ADDRESS_FAMILY;

#define INVALID_SOCKET (static_cast<SOCKET>(~0))
#define SOCKET_ERROR (-1)

// Versions and start-up data.
#define WSADESCRIPTION_LEN 256
#define WSASYS_STATUS_LEN 128
typedef struct WSAData {
  WORD wVersion;
  WORD wHighVersion;
  char szDescription[WSADESCRIPTION_LEN + 1];
  char szSystemStatus[WSASYS_STATUS_LEN + 1];
  unsigned short iMaxSockets;
  unsigned short iMaxUdpDg;
  char* lpVendorInfo;
} WSADATA, *LPWSADATA;
// The first 396 bytes are the 32-bit Windows layout; the vendor pointer
// follows at the pointer alignment of the platform.
static_assert(offsetof(WSADATA, szSystemStatus) == 261 && offsetof(WSADATA, iMaxSockets) == 390 &&
              offsetof(WSADATA, iMaxUdpDg) == 392);

// Address families, socket types, protocols.
#define AF_UNSPEC 0
#define AF_INET 2
#define PF_INET AF_INET
#define SOCK_STREAM 1
#define SOCK_DGRAM 2
#define IPPROTO_TCP 6
#define IPPROTO_UDP 17

// Socket options.
#define SOL_SOCKET 0xffff
#define SO_DEBUG 0x0001
#define SO_REUSEADDR 0x0004
#define SO_KEEPALIVE 0x0008
#define SO_DONTLINGER (static_cast<int>(~SO_LINGER))
#define SO_LINGER 0x0080
#define SO_SNDBUF 0x1001
#define SO_RCVBUF 0x1002
#define SO_SNDTIMEO 0x1005
#define SO_RCVTIMEO 0x1006
#define SO_ERROR 0x1007
#define SO_TYPE 0x1008
#define TCP_NODELAY 0x0001

// shutdown() directions.
#define SD_RECEIVE 0
#define SD_SEND 1
#define SD_BOTH 2

// ioctlsocket() commands.
#define FIONBIO static_cast<long>(0x8004667EUL)

// send()/recv() flags.
#define MSG_OOB 0x1
#define MSG_PEEK 0x2

#define INADDR_ANY static_cast<ULONG>(0x00000000)
#define INADDR_LOOPBACK 0x7f000001
#define INADDR_NONE 0xffffffff

typedef struct in_addr {
  union {
    struct { UCHAR s_b1, s_b2, s_b3, s_b4; } S_un_b;
    struct { USHORT s_w1, s_w2; } S_un_w;
    ULONG S_addr;
  } S_un;
} IN_ADDR, *PIN_ADDR, *LPIN_ADDR;
#define s_addr S_un.S_addr

typedef struct sockaddr {
  ADDRESS_FAMILY sa_family;
  CHAR sa_data[14];
} SOCKADDR, *PSOCKADDR, *LPSOCKADDR;

typedef struct sockaddr_in {
  short sin_family;
  USHORT sin_port;
  IN_ADDR sin_addr;
  CHAR sin_zero[8];
} SOCKADDR_IN, *PSOCKADDR_IN, *LPSOCKADDR_IN;
static_assert(sizeof(IN_ADDR) == 4 && sizeof(SOCKADDR) == 16 && sizeof(SOCKADDR_IN) == 16);

typedef struct hostent {
  char* h_name;
  char** h_aliases;
  short h_addrtype;
  short h_length;
  char** h_addr_list;
} HOSTENT, *PHOSTENT, *LPHOSTENT;
#define h_addr h_addr_list[0]

typedef struct linger {
  u_short l_onoff;
  u_short l_linger;
} LINGER, *PLINGER, *LPLINGER;

// Socket sets of select(): a count and an array of sockets, as Windows keeps
// them (not bit masks).
#undef FD_SETSIZE
#undef FD_SET
#undef FD_CLR
#undef FD_ZERO
#undef FD_ISSET
#define FD_SETSIZE 64
#define fd_set WSA_fd_set
typedef struct WSA_fd_set {
  u_int fd_count;
  SOCKET fd_array[FD_SETSIZE];
} *PFD_SET, *LPFD_SET;
typedef struct timeval TIMEVAL, *PTIMEVAL, *LPTIMEVAL;

WINSOCK_API_LINKAGE int WSAAPI __WSAFDIsSet(SOCKET fd, fd_set* set);
#define FD_ZERO(set) (((fd_set*)(set))->fd_count = 0)
#define FD_ISSET(fd, set) __WSAFDIsSet(static_cast<SOCKET>(fd), (fd_set*)(set))
#define FD_SET(fd, set)                                                                  \
  do {                                                                                   \
    fd_set* fdSet_ = (set);                                                              \
    u_int fdAt_ = 0;                                                                     \
    while (fdAt_ < fdSet_->fd_count && fdSet_->fd_array[fdAt_] != (SOCKET)(fd)) ++fdAt_; \
    if (fdAt_ == fdSet_->fd_count && fdSet_->fd_count < FD_SETSIZE)                      \
      fdSet_->fd_array[fdSet_->fd_count++] = (SOCKET)(fd);                               \
  } while (0)
#define FD_CLR(fd, set)                                                        \
  do {                                                                         \
    fd_set* fdSet_ = (set);                                                    \
    for (u_int fdAt_ = 0; fdAt_ < fdSet_->fd_count; ++fdAt_) {                 \
      if (fdSet_->fd_array[fdAt_] == (SOCKET)(fd)) {                           \
        fdSet_->fd_array[fdAt_] = fdSet_->fd_array[--fdSet_->fd_count];        \
        break;                                                                 \
      }                                                                        \
    }                                                                          \
  } while (0)

// Start-up, errors.
WINSOCK_API_LINKAGE int WSAAPI WSAStartup(WORD wVersionRequested, LPWSADATA lpWSAData);
WINSOCK_API_LINKAGE int WSAAPI WSACleanup(void);
WINSOCK_API_LINKAGE int WSAAPI WSAGetLastError(void);
WINSOCK_API_LINKAGE void WSAAPI WSASetLastError(int iError);

// Sockets.
WINSOCK_API_LINKAGE SOCKET WSAAPI socket(int af, int type, int protocol);
WINSOCK_API_LINKAGE int WSAAPI bind(SOCKET s, const struct sockaddr* name, int namelen);
WINSOCK_API_LINKAGE int WSAAPI connect(SOCKET s, const struct sockaddr* name, int namelen);
WINSOCK_API_LINKAGE int WSAAPI select(int nfds, fd_set* readfds, fd_set* writefds, fd_set* exceptfds,
                                      const TIMEVAL* timeout);
WINSOCK_API_LINKAGE int WSAAPI send(SOCKET s, const char* buf, int len, int flags);
WINSOCK_API_LINKAGE int WSAAPI recv(SOCKET s, char* buf, int len, int flags);
WINSOCK_API_LINKAGE int WSAAPI shutdown(SOCKET s, int how);
WINSOCK_API_LINKAGE int WSAAPI closesocket(SOCKET s);
WINSOCK_API_LINKAGE int WSAAPI setsockopt(SOCKET s, int level, int optname, const char* optval, int optlen);
WINSOCK_API_LINKAGE int WSAAPI ioctlsocket(SOCKET s, long cmd, u_long* argp);

// Addresses and names.
WINSOCK_API_LINKAGE ULONG WSAAPI inet_addr(const char* cp);
WINSOCK_API_LINKAGE struct hostent* WSAAPI gethostbyname(const char* name);
WINSOCK_API_LINKAGE u_short WSAAPI htons(u_short hostshort);
WINSOCK_API_LINKAGE u_short WSAAPI ntohs(u_short netshort);
WINSOCK_API_LINKAGE ULONG WSAAPI htonl(ULONG hostlong);
WINSOCK_API_LINKAGE ULONG WSAAPI ntohl(ULONG netlong);
