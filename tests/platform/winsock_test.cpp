// Windows Sockets 2.2 over BSD sockets: start-up and its version rules, the
// WSAE* codes of failed calls, select() with socket arrays and time-outs,
// SO_LINGER, and inet_addr's reading of dotted addresses. The peers on
// loopback are plain BSD sockets.
#include <gtest/gtest.h>
#include <winsock2.h>

#include <cstring>
#include <functional>
#include <string>

#include "peers.h"

namespace {

// Port and address go in network byte order, as the Windows structures require.
SOCKADDR_IN Loopback(uint16_t port) {
  SOCKADDR_IN at = {};
  at.sin_family = AF_INET;
  at.sin_port = htons(port);
  at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return at;
}

SOCKET NewSocket() { return socket(AF_INET, SOCK_STREAM, IPPROTO_TCP); }

// Uses EXPECT rather than ASSERT because gtest's ASSERT macros cannot be used in a function that
// returns a value. A failed connect still returns the socket.
SOCKET ConnectedTo(uint16_t port) {
  SOCKET s = NewSocket();
  SOCKADDR_IN at = Loopback(port);
  EXPECT_EQ(connect(s, reinterpret_cast<sockaddr*>(&at), sizeof at), 0) << WSAGetLastError();
  return s;
}

// Closes the socket a call was made on; returns the call's result with its
// socket error kept.
int Closing(SOCKET s, int result) {
  // closesocket may overwrite the socket error, so it is saved first and put back after the close.
  int error = WSAGetLastError();
  closesocket(s);
  WSASetLastError(error);
  return result;
}

TEST(WinsockStartup, VersionRulesAndCounting) {
  struct Case {
    WORD requested;
    int result;
    WORD version;  // wVersion when started
  };
  const Case cases[] = {
      {MAKEWORD(2, 2), 0, MAKEWORD(2, 2)},
      {MAKEWORD(1, 1), 0, MAKEWORD(1, 1)},
      {MAKEWORD(2, 0), 0, MAKEWORD(2, 0)},
      {MAKEWORD(3, 0), 0, MAKEWORD(2, 2)},  // above what is there: the highest
      {MAKEWORD(2, 9), 0, MAKEWORD(2, 2)},
      {MAKEWORD(0, 9), WSAVERNOTSUPPORTED, 0},
  };
  int started = 0;
  for (const auto& c : cases) {
    WSADATA data;
    // Fills the structure with a non-zero pattern so that a field the call leaves unset cannot
    // pass by being zero.
    std::memset(&data, 0xCC, sizeof data);
    EXPECT_EQ(WSAStartup(c.requested, &data), c.result) << std::hex << c.requested;
    // Checked before the failure skip: wHighVersion is filled even when the version is refused.
    EXPECT_EQ(data.wHighVersion, MAKEWORD(2, 2));
    if (c.result != 0) continue;
    ++started;
    EXPECT_EQ(data.wVersion, c.version) << std::hex << c.requested;
    EXPECT_STREQ(data.szDescription, "WinSock 2.0");
    EXPECT_STREQ(data.szSystemStatus, "Running");
  }
  // A null WSADATA fails and is not counted as a start-up.
  EXPECT_EQ(WSAStartup(MAKEWORD(2, 2), nullptr), WSAEFAULT);
  // Every successful start-up is released by its own clean-up.
  for (int i = 0; i < started; ++i) EXPECT_EQ(WSACleanup(), 0);
  WSASetLastError(0);
  EXPECT_EQ(WSACleanup(), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSANOTINITIALISED);
  WSASetLastError(0);
  EXPECT_EQ(socket(AF_INET, SOCK_STREAM, IPPROTO_TCP), INVALID_SOCKET);
  EXPECT_EQ(WSAGetLastError(), WSANOTINITIALISED);
}

// Each test starts Winsock 2.2 and releases it, so the start-up count is back where it was
// afterwards.
class Winsock : public ::testing::Test {
 protected:
  void SetUp() override {
    WSADATA data;
    ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &data), 0);
  }
  void TearDown() override { WSACleanup(); }
};

// Each case makes one call fail; the socket error tells why, as Windows
// names it.
TEST_F(Winsock, FailedCallsReportTheirWindowsCodes) {
  peers::RawSink stalling(peers::SinkMode::Stall);
  peers::RawSink resetting(peers::SinkMode::Reset, 0);
  uint16_t held = peers::ClosedPort();
  // Listening on the port makes the later bind to it fail with WSAEADDRINUSE.
  int holder = peers::Listen("127.0.0.1", held);
  ASSERT_GE(holder, 0);

  struct Case {
    const char* what;
    int expected;
    std::function<int()> call;  // returns what the Windows call returned
  };
  const Case cases[] = {
      {"connect to a closed port", WSAECONNREFUSED,
       [] {
         SOCKET s = NewSocket();
         SOCKADDR_IN at = Loopback(peers::ClosedPort());
         return Closing(s, connect(s, reinterpret_cast<sockaddr*>(&at), sizeof at));
       }},
      {"receive beyond SO_RCVTIMEO", WSAETIMEDOUT,
       [&] {
         SOCKET s = ConnectedTo(stalling.Port());
         int limit = 100;
         // A 100 millisecond receive limit on a peer that never sends makes recv fail with
         // WSAETIMEDOUT.
         setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&limit), sizeof limit);
         char byte;
         return Closing(s, recv(s, &byte, 1, 0));
       }},
      {"receive on a connection the peer reset", WSAECONNRESET,
       [&] {
         SOCKET s = ConnectedTo(resetting.Port());
         fd_set readable;
         FD_ZERO(&readable);
         FD_SET(s, &readable);
         TIMEVAL wait = {10, 0};
         // Waits up to 10 seconds for the reset to show as readable, so the recv that follows
         // meets it rather than blocking.
         EXPECT_EQ(select(0, &readable, nullptr, nullptr, &wait), 1);
         char byte;
         return Closing(s, recv(s, &byte, 1, 0));
       }},
      {"bind to a port a listener holds", WSAEADDRINUSE,
       [&] {
         SOCKET s = NewSocket();
         SOCKADDR_IN at = Loopback(held);
         return Closing(s, bind(s, reinterpret_cast<sockaddr*>(&at), sizeof at));
       }},
      {"send on no socket", WSAENOTSOCK, [] { return send(INVALID_SOCKET, "x", 1, 0); }},
      {"connect with a short address", WSAEFAULT,
       [] {
         SOCKET s = NewSocket();
         SOCKADDR_IN at = Loopback(1);
         // 15 bytes is one short of SOCKADDR_IN, which gives WSAEFAULT.
         return Closing(s, connect(s, reinterpret_cast<sockaddr*>(&at), sizeof at - 1));
       }},
  };
  for (const auto& c : cases) {
    WSASetLastError(0);
    EXPECT_EQ(c.call(), SOCKET_ERROR) << c.what;
    EXPECT_EQ(WSAGetLastError(), c.expected) << c.what;
  }
  peers::CloseSocket(holder);
}

TEST_F(Winsock, SelectKeepsReadySocketsAndEndsAtItsTimeOut) {
  peers::RawSink sink(peers::SinkMode::Stall);
  SOCKET s = ConnectedTo(sink.Port());
  fd_set readable, writable;
  FD_ZERO(&readable);
  FD_ZERO(&writable);
  FD_SET(s, &readable);
  FD_SET(s, &writable);
  // Adding the same socket again leaves fd_count at 1.
  FD_SET(s, &writable);  // a socket is in a set once
  EXPECT_EQ(writable.fd_count, 1u);
  // Zero seconds and 100000 microseconds: each select below waits at most 0.1 s.
  TIMEVAL wait = {0, 100000};
  // Writable at once; nothing to read: the read set comes back empty.
  EXPECT_EQ(select(0, &readable, &writable, nullptr, &wait), 1);
  EXPECT_EQ(readable.fd_count, 0u);
  EXPECT_TRUE(FD_ISSET(s, &writable));
  FD_SET(s, &readable);
  // With nothing to read, select returns 0 when the 0.1 s is up and clears the set.
  EXPECT_EQ(select(0, &readable, nullptr, nullptr, &wait), 0);
  EXPECT_FALSE(FD_ISSET(s, &readable));
  FD_CLR(s, &writable);
  EXPECT_EQ(writable.fd_count, 0u);

  struct Case {
    const char* what;
    int expected;
    fd_set set;
    TIMEVAL wait;
  };
  fd_set none = {};
  fd_set bad = {};
  FD_SET(INVALID_SOCKET, &bad);
  fd_set overfull = {};
  // An fd_count above FD_SETSIZE is rejected before any socket is looked at.
  overfull.fd_count = FD_SETSIZE + 1;
  fd_set good = {};
  FD_SET(s, &good);
  // The sets are copied into each case, and the loop takes them by non-const reference, because
  // select writes into them.
  Case cases[] = {
      {"no sockets", WSAEINVAL, none, {0, 0}},
      {"no socket handle", WSAENOTSOCK, bad, {0, 0}},
      {"more than FD_SETSIZE", WSAEINVAL, overfull, {0, 0}},
      {"negative time-out", WSAEINVAL, good, {-1, 0}},
  };
  for (auto& c : cases) {
    WSASetLastError(0);
    EXPECT_EQ(select(0, &c.set, nullptr, nullptr, &c.wait), SOCKET_ERROR) << c.what;
    EXPECT_EQ(WSAGetLastError(), c.expected) << c.what;
  }
  EXPECT_EQ(closesocket(s), 0);
}

TEST_F(Winsock, LingerReachesTheSocket) {
  SOCKET s = NewSocket();
  ASSERT_NE(s, INVALID_SOCKET);
  // Linger on, for 60 seconds.
  LINGER linger = {1, 60};
  EXPECT_EQ(setsockopt(s, SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&linger), sizeof linger), 0);
  bool on = false;
  int seconds = 0;
  // The helper reads the option from the descriptor beneath the socket, which shows that the
  // Windows option reached it.
  ASSERT_TRUE(peers::LingerOf(static_cast<int>(s), on, seconds));
  EXPECT_TRUE(on);
  EXPECT_EQ(seconds, 60);
  int dontLinger = 1;
  // A non-zero SO_DONTLINGER turns linger off.
  EXPECT_EQ(setsockopt(s, SOL_SOCKET, SO_DONTLINGER, reinterpret_cast<const char*>(&dontLinger), sizeof dontLinger), 0);
  ASSERT_TRUE(peers::LingerOf(static_cast<int>(s), on, seconds));
  EXPECT_FALSE(on);

  struct Case {
    const char* what;
    int level, name;
    const char* value;
    int length, expected;
  };
  const Case cases[] = {
      {"short LINGER", SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&linger), sizeof linger - 1, WSAEFAULT},
      {"no value", SOL_SOCKET, SO_LINGER, nullptr, sizeof linger, WSAEFAULT},
      {"unknown option", SOL_SOCKET, 0x7777, reinterpret_cast<const char*>(&dontLinger), sizeof dontLinger,
       WSAENOPROTOOPT},
  };
  for (const auto& c : cases) {
    WSASetLastError(0);
    EXPECT_EQ(setsockopt(s, c.level, c.name, c.value, c.length), SOCKET_ERROR) << c.what;
    EXPECT_EQ(WSAGetLastError(), c.expected) << c.what;
  }
  EXPECT_EQ(closesocket(s), 0);
  WSASetLastError(0);
  // A second close of the same socket fails with WSAENOTSOCK.
  EXPECT_EQ(closesocket(s), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAENOTSOCK);
}

TEST(WinsockAddresses, InetAddrReadsDottedText) {
  struct Case {
    const char* text;
    ULONG hostOrder;  // INADDR_NONE for text that is no address
  };
  // Shorter forms put the last part in the low bits. "127.1" is 127 << 24 | 1, "10.65536" fills
  // the low 24 bits, and a single number is the whole address. A leading 0x means hex and a
  // leading 0 means octal, so "010" is 8 and "08" is invalid. 4294967296 is 2^32, one past 32
  // bits.
  const Case cases[] = {
      {"127.0.0.1", 0x7F000001},
      {"255.255.255.255", 0xFFFFFFFF},  // a real address that reads as INADDR_NONE
      {"0.0.0.0", 0},
      {"10.1.2.3 trailing words", 0x0A010203},
      {"127.1", 0x7F000001},
      {"10.65536", 0x0A010000},
      {"3232235777", 0xC0A80101},
      {"0x7f.0.0.1", 0x7F000001},
      {"010.0.0.1", 0x08000001},
      {"", INADDR_NONE},
      {"printer", INADDR_NONE},
      {"1.2.3.4x", INADDR_NONE},
      {"256.1.1.1", INADDR_NONE},
      {"1.2.3.256", INADDR_NONE},
      {"1.2.3.4.5", INADDR_NONE},
      {"1..2.3", INADDR_NONE},
      {"08.1.1.1", INADDR_NONE},
      {"4294967296", INADDR_NONE},
  };
  for (const auto& c : cases) EXPECT_EQ(ntohl(inet_addr(c.text)), c.hostOrder) << '"' << c.text << '"';
  // Null text also reads as INADDR_NONE. The htons check expects a little-endian host.
  EXPECT_EQ(inet_addr(nullptr), INADDR_NONE);
  EXPECT_EQ(htons(0x1234), 0x3412);
}

TEST_F(Winsock, GethostbynameGivesIpv4Addresses) {
  hostent* local = gethostbyname("localhost");
  ASSERT_NE(local, nullptr);
  EXPECT_EQ(local->h_addrtype, AF_INET);
  EXPECT_EQ(local->h_length, 4);
  ASSERT_NE(local->h_addr_list[0], nullptr);
  ULONG first;
  std::memcpy(&first, local->h_addr_list[0], sizeof first);
  // The top byte of the first address must be 127.
  EXPECT_EQ(ntohl(first) >> 24, 127u);
  WSASetLastError(0);
  // Names under .invalid are reserved and never resolve. A resolver may also answer with a
  // temporary failure, so either code passes.
  EXPECT_EQ(gethostbyname("no-such-printer.invalid"), nullptr);
  int error = WSAGetLastError();
  EXPECT_TRUE(error == WSAHOST_NOT_FOUND || error == WSATRY_AGAIN) << error;
}

}  // namespace
