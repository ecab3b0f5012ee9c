// One LPR delivery: the port monitor's preamble, socket waits and closing.
#include "lpr_send.h"

#include <unistd.h>
#include <windows.h>
#include <winsock2.h>

#include <algorithm>
#include <vector>

#include "platform/text.h"
#include "port_address.h"
#include "port_monitor.h"

namespace kv::app {
namespace {

// The same limit also bounds the connect wait and the transport's read and write totals in
// SendLprJob, and each single answer byte.
constexpr DWORD kWaitLimit = 10000;  // ms a socket may stay not ready, for each answer and each chunk
// Each pread asks for at most this many bytes, so one SendAll call never carries more than a
// chunk; the buffer is allocated once per delivery.
constexpr size_t kChunkBytes = 65536;

// WSAStartup runs once, on the first call, through a function-local static; a failed start is
// remembered, and every later call returns false without trying again.
bool SocketsStarted() {
  static const bool started = [] {
    WSADATA data;
    return WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }();
  return started;
}

// A connection from a reserved source port (RFC 1179); a process that may
// not take one connects from any.
SOCKET Connect(JobTransport& transport) {
  SOCKET s = ConnectFromReservedPort(&transport);
  // Only a denied reserved port (WSAEACCES) leads to the fallback; any other failure returns
  // INVALID_SOCKET at once.
  if (s != INVALID_SOCKET || WSAGetLastError() != WSAEACCES) return s;
  s = NewSocket();
  // A socket that does not connect is closed here, so the caller only ever holds a connected
  // socket or INVALID_SOCKET.
  if (s != INVALID_SOCKET && ConnectWithRetry(s, &transport.mainAddress, transport.waitLimit) != 0) {
    closesocket(s);
    s = INVALID_SOCKET;
  }
  return s;
}

// The file's first `size` bytes over the connection, a chunk at a time.
bool SendFile(JobTransport& transport, SOCKET s, int fd, uint64_t size) {
  std::vector<BYTE> chunk(kChunkBytes);
  DWORD sent = 0;
  // The offset advances by what SendAll reports as sent. Example: size 150000 reads 65536 at 0,
  // 65536 at 65536, then min(65536, 18928) at 131072, ending at 150000.
  for (uint64_t at = 0; at < size; at += sent) {
    const ssize_t n = ::pread(fd, chunk.data(), static_cast<size_t>(std::min<uint64_t>(kChunkBytes, size - at)),
                              static_cast<off_t>(at));
    // A read error or a file shorter than `size` (pread returning 0) stops the delivery, so the
    // terminating zero byte never follows fewer bytes than the preamble announced.
    if (n <= 0 || !SendAll(&transport, s, chunk.data(), static_cast<DWORD>(n), kWaitLimit, kWaitLimit, &sent))
      return false;
  }
  return true;
}

}  // namespace

LprAttempt SendLprJob(const std::string& host, int port, const std::string& queue, unsigned jobNumber, int fd,
                      uint64_t size, std::string& why) {
  JobTransport transport = {};
  transport.waitLimit = transport.readTotalConstant = transport.writeTotalConstant = kWaitLimit;
  if (!SocketsStarted()) {
    why = "the socket library did not start";
    return LprAttempt::TryAgain;
  }
  if (!ResolvePortAddress(platform::Utf8ToUtf16(host).c_str(), platform::Utf8ToUtf16(std::to_string(port)).c_str(), &transport.mainAddress)) {
    why = "cannot find the host";
    return LprAttempt::TryAgain;
  }
  const SOCKET s = Connect(transport);
  if (s == INVALID_SOCKET) {
    why = "cannot connect (socket error " + std::to_string(WSAGetLastError()) + ")";
    return LprAttempt::TryAgain;
  }
  // A failed preamble is a socket error when lastSocketError was set, otherwise a negative answer
  // from the LPD.
  if (!SendLprPreamble(&transport, s, platform::Utf8ToUtf16(queue).c_str(), jobNumber, static_cast<LONGLONG>(size))) {
    why = transport.lastSocketError ? "the connection broke" : "the LPD does not take the job for this queue";
    AbortConnection(s);
    return LprAttempt::TryAgain;
  }
  const BYTE zero = 0;
  // Starts non-zero so that only a received zero byte counts as acceptance.
  BYTE answer = 0xFF;
  DWORD count = 0;
  if (!SendFile(transport, s, fd, size) ||
      !SendAll(&transport, s, &zero, 1, kWaitLimit, kWaitLimit, &count) ||
      !ReceiveExact(&transport, s, &answer, 1, kWaitLimit, kWaitLimit, &count)) {
    why = "the data file did not get through";
    AbortConnection(s);
    return LprAttempt::TryAgain;
  }
  // The connection is closed in order whatever the answer; only the zero acknowledgement means
  // Delivered.
  GracefulClose(&transport, s);
  if (answer == 0) return LprAttempt::Delivered;
  why = "the LPD did not accept the data";
  return LprAttempt::Refused;
}

}  // namespace kv::app
