// Arbitrary requests and replies through a port: written packets of any
// size and content (often with the codes the monitor acts on) are routed,
// and replies of any size follow them into address tracking. The route must
// match the packet's code, and a learned address must be dotted text within
// its field; the rest of the config never changes.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <vector>

#include "config_forms.h"
#include "port_monitor.h"

namespace {

constexpr SOCKET kMain = 5, kStatus = 6;
constexpr const char* kCodes[] = {"GMS", "ADS", "PRS"};

void Abort(const char* what) {
  std::fprintf(stderr, "%s\n", what);
  std::abort();
}

// Digits and dots only, terminated inside the field.
template <size_t N>
void CheckDotted(const WCHAR (&field)[N], const char* what) {
  size_t length = 0;
  while (length < N && field[length]) {
    if (field[length] != u'.' && (field[length] < u'0' || field[length] > u'9')) Abort(what);
    ++length;
  }
  if (length == N || length > 15) Abort(what);
}

std::vector<BYTE> Packet(FuzzedDataProvider& data) {
  std::vector<BYTE> packet = data.ConsumeBytes<BYTE>(data.ConsumeIntegralInRange<size_t>(0, 96));
  if (packet.size() >= 13 && data.ConsumeBool())
    std::memcpy(packet.data() + 10, kCodes[data.ConsumeIntegralInRange<size_t>(0, std::size(kCodes) - 1)], 3);
  if (packet.size() >= 14 && data.ConsumeBool()) packet[13] = '1';
  return packet;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  FuzzedDataProvider data(bytes, size);
  JobTransport transport = {};
  transport.mainSocket = kMain;
  transport.statusSocket = data.ConsumeBool() ? kStatus : INVALID_SOCKET;
  PortConfig config = {};
  std::memset(&config, 0x7F, sizeof config);  // unterminated texts everywhere
  config.throughputReport = 1;
  const PortConfig before = config;

  while (data.remaining_bytes()) {
    int operation = data.ConsumeIntegralInRange<int>(0, 2);
    if (operation == 2) {
      WCHAR text[16];
      std::vector<BYTE> digits = data.ConsumeBytes<BYTE>(12);
      digits.resize(12, '0');
      if (DottedAddressText(digits.data(), text, data.ConsumeIntegralInRange<int>(1, 16))) CheckDotted(text, "text");
      continue;
    }
    if (operation == 0) {
      // Exactly as large as written: any read beyond is caught.
      std::vector<BYTE> packet = Packet(data);
      SOCKET target = RouteWrite(&transport, packet.empty() ? nullptr : packet.data(), packet.size());
      bool status = packet.size() >= 13 && std::memcmp(packet.data() + 10, "GMS", 3) == 0;
      if (target != (status ? transport.statusSocket : transport.mainSocket)) Abort("wrong route");
      continue;
    }
    std::vector<BYTE> reply = data.ConsumeBytes<BYTE>(data.ConsumeIntegralInRange<size_t>(0, 96));
    if (reply.size() >= 67 && data.ConsumeBool()) {
      std::memcpy(reply.data() + 13, "000", 3);
      reply[66] = '0';
    }
    DWORD received = data.ConsumeIntegralInRange<DWORD>(0, reply.size());
    if (!transport.addressChangePending) continue;
    TrackAddressChange(&config, &transport, reply.empty() ? nullptr : reply.data(), received);
    if (transport.addressChangePending || !transport.configSavePending) Abort("tracking state");
    transport.configSavePending = 0;
    if (config.machineNumber != before.machineNumber) {
      if (config.machineNumber > 99) Abort("machine number");
      CheckDotted(config.hostAddress, "host address");
      CheckDotted(config.subnetMask, "subnet mask");
      CheckDotted(config.gateway, "gateway");
    }
    if (std::memcmp(&config, &before, offsetof(PortConfig, hostAddress)) != 0 ||
        std::memcmp(&config.extraValue1, &before.extraValue1, 3 * sizeof(DWORD)) != 0 ||
        config.throughputReport != before.throughputReport)
      Abort("a field that is not learned changed");
  }
  return 0;
}
