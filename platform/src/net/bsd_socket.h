// The BSD socket layer under the Windows Sockets stand-in. Kept apart from
// winsock.cpp because the C library's socket headers and <winsock2.h>
// declare the same names with different types. Every call reports failure by
// -1 (or false) with the Windows Sockets error code as the thread's last
// error; addresses and ports travel in network byte order.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace platform::net {

int OpenSocket(int type, int protocol);  // AF_INET only; type 1 stream, 2 datagram
int Bind(int fd, uint32_t address, uint16_t port);
int Connect(int fd, uint32_t address, uint16_t port);
int Shutdown(int fd, int how);  // 0 receive, 1 send, 2 both
int Close(int fd);
// A non-blocking socket answers WSAEWOULDBLOCK where a blocking one would wait.
int SetNonBlocking(int fd, bool on);
long Send(int fd, const void* data, size_t size, bool outOfBand);
long Receive(int fd, void* data, size_t size, bool peek, bool outOfBand);

enum class Option { Linger, ReuseAddress, KeepAlive, SendBuffer, ReceiveBuffer, SendTimeout, ReceiveTimeout, NoDelay };
// Linger: value = on, seconds = linger time; time-outs in milliseconds.
int SetOption(int fd, Option option, int value, int seconds);

// One socket of a select() call: what is asked and, on return, what is ready.
struct Readiness {
  int fd = -1;
  bool wantRead = false, wantWrite = false, wantExcept = false;
  bool read = false, write = false, except = false;
};
// timeoutMicroseconds < 0 waits without limit. Returns the number of ready
// conditions, 0 on time-out.
int Wait(std::span<Readiness> sockets, long long timeoutMicroseconds);

// IPv4 addresses of a host name (or dotted text).
bool LookUpHost(const char* name, std::string& canonicalName, std::vector<uint32_t>& addresses);

}  // namespace platform::net
