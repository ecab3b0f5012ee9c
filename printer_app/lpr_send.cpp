// One LPR delivery: the port monitor's preamble, socket waits and closing.
#include "lpr_send.h"

#include <windows.h>
#include <winsock2.h>

#include "port_address.h"
#include "port_monitor.h"

namespace kv::app {
namespace {

constexpr DWORD kWaitLimit = 10000;   // ms a socket may stay not ready, and for each answer
constexpr DWORD kDataBudget = 60000;  // ms for the data file, and 1 ms more per kilobyte

bool SocketsStarted() {
  static const bool started = [] {
    WSADATA data;
    return WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }();
  return started;
}

std::u16string Wide(const std::string& text) {
  std::u16string wide(text.size() + 1, u'\0');
  const int length = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, wide.data(), static_cast<int>(wide.size()));
  wide.resize(length > 0 ? static_cast<size_t>(length) - 1 : 0);
  return wide;
}

// A connection from a reserved source port (RFC 1179); a process that may
// not take one connects from any.
SOCKET Connect(JobTransport& transport) {
  SOCKET s = ConnectFromReservedPort(&transport);
  if (s != INVALID_SOCKET || WSAGetLastError() != WSAEACCES) return s;
  s = NewSocket();
  if (s != INVALID_SOCKET && ConnectWithRetry(s, &transport.mainAddress, transport.waitLimit) != 0) {
    closesocket(s);
    s = INVALID_SOCKET;
  }
  return s;
}

}  // namespace

LprAttempt SendLprJob(const std::string& host, int port, const std::string& queue, unsigned jobNumber,
                      std::span<const unsigned char> data, std::string& why) {
  if (data.size() >= 0xFFFFFFFF) {
    why = "the job is too large for an LPD data file";
    return LprAttempt::Refused;
  }
  JobTransport transport = {};
  transport.waitLimit = transport.readTotalConstant = transport.writeTotalConstant = kWaitLimit;
  if (!SocketsStarted()) {
    why = "the socket library did not start";
    return LprAttempt::TryAgain;
  }
  if (!ResolvePortAddress(Wide(host).c_str(), Wide(std::to_string(port)).c_str(), &transport.mainAddress)) {
    why = "cannot find the host";
    return LprAttempt::TryAgain;
  }
  const SOCKET s = Connect(transport);
  if (s == INVALID_SOCKET) {
    why = "cannot connect (socket error " + std::to_string(WSAGetLastError()) + ")";
    return LprAttempt::TryAgain;
  }
  const auto size = static_cast<DWORD>(data.size());
  if (!SendLprPreamble(&transport, s, Wide(queue).c_str(), jobNumber, size)) {
    why = transport.lastSocketError ? "the connection broke" : "the LPD does not take the job for this queue";
    AbortConnection(s);
    return LprAttempt::TryAgain;
  }
  const BYTE zero = 0;
  BYTE answer = 0xFF;
  DWORD count = 0;
  if (!SendAll(&transport, s, data.data(), size, kWaitLimit, kDataBudget + size / 1024, &count) ||
      !SendAll(&transport, s, &zero, 1, kWaitLimit, kWaitLimit, &count) ||
      !ReceiveExact(&transport, s, &answer, 1, kWaitLimit, kWaitLimit, &count)) {
    why = "the data file did not get through";
    AbortConnection(s);
    return LprAttempt::TryAgain;
  }
  GracefulClose(&transport, s);
  if (answer == 0) return LprAttempt::Delivered;
  why = "the LPD did not accept the data";
  return LprAttempt::Refused;
}

}  // namespace kv::app
