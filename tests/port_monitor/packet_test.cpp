// The monitor's packet and text procedures on their own: the route of a
// written packet, what an address-set packet leaves behind, the dotted-text
// conversion, address tracking, and the throughput text.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "forms.h"
#include "port_monitor.h"

namespace {

using fixture::Text;

// Two distinct descriptor values, so each check can tell which socket RouteWrite chose.
constexpr SOCKET kMain = 11, kStatus = 12;

// Ten filler digits, then the code from offset 10, padded with 'p' or cut to size: Packet("GM",
// 12) is "0123456789GM", and Packet("ADS", 13) ends just before offset 13, where the change flag
// would sit.
std::string Packet(const char* code, size_t size) {
  std::string packet = "0123456789" + std::string(code);
  packet.resize(size, 'p');
  return packet;
}

const BYTE* Bytes(const std::string& text) { return reinterpret_cast<const BYTE*>(text.data()); }

JobTransport Transport() {
  JobTransport transport = {};
  transport.mainSocket = kMain;
  transport.statusSocket = kStatus;
  return transport;
}

TEST(PacketTest, RouteByCommandCode) {
  struct Case {
    std::string packet;
    SOCKET target;
    DWORD pending;
  };
  // Only an exact uppercase "GMS" at offsets 10 to 12 goes to the status socket. An "ADS" packet
  // sets the pending change only when offset 13 holds '1'.
  const Case cases[] = {
      {Packet("GMS", 13), kStatus, 0},
      {Packet("GMS", 400), kStatus, 0},
      {Packet("GM", 12), kMain, 0},  // too short to carry a code
      {Packet("gms", 20), kMain, 0},
      {Packet("PRS", 20), kMain, 0},
      {Packet("ADS", 13), kMain, 0},  // the change flag lies beyond the end
      {Packet("ADS1", 14), kMain, 1},
      {Packet("ADS0", 64), kMain, 0},
  };
  for (const Case& c : cases) {
    // A fresh transport per case, so a change left pending by one case cannot leak into the next.
    JobTransport transport = Transport();
    EXPECT_EQ(RouteWrite(&transport, Bytes(c.packet), c.packet.size()), c.target) << c.packet;
    EXPECT_EQ(transport.addressChangePending, c.pending) << c.packet;
  }
  JobTransport noStatus = Transport();
  // Without a status socket a "GMS" packet yields INVALID_SOCKET; it does not fall back to the
  // main socket.
  noStatus.statusSocket = INVALID_SOCKET;
  EXPECT_EQ(RouteWrite(&noStatus, Bytes(Packet("GMS", 20)), 20), INVALID_SOCKET);
}

TEST(PacketTest, AddressSetKeepsBytes13To63) {
  JobTransport transport = Transport();
  std::string full = Packet("ADS1", 80);
  // Distinct letters from offset 14 onward, so a payload copied from the wrong offset or with the
  // wrong length would not match.
  for (size_t i = 14; i < full.size(); ++i) full[i] = static_cast<char>('A' + i % 26);
  RouteWrite(&transport, Bytes(full), full.size());
  // Fifty-one bytes from offset 13, the flag byte included; bytes 64 to 79 of the 80-byte packet
  // are not kept.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(transport.addressChangePayload), 51), full.substr(13, 51));

  // A shorter packet leaves zeros after its end; a later packet without the
  // flag replaces the payload but leaves the pending change.
  std::string shorter = Packet("ADS0", 20);
  RouteWrite(&transport, Bytes(shorter), shorter.size());
  // A 20-byte packet carries 20 - 13 = 7 payload bytes.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(transport.addressChangePayload), 7), shorter.substr(13));
  EXPECT_TRUE(std::all_of(transport.addressChangePayload + 7, transport.addressChangePayload + 51,
                          [](BYTE b) { return b == 0; }));
  // The "ADS0" packet replaced the payload but did not clear the pending flag set by the "ADS1"
  // packet.
  EXPECT_EQ(transport.addressChangePending, 1u);
}

TEST(PacketTest, DottedAddressText) {
  struct Case {
    const char* digits;
    const char16_t* text;  // null: refused
  };
  // Twelve digits, three per octet, with leading zeros dropped ("010" becomes "10"). A group above
  // 255, or any non-digit such as a space, 'x' or '-', is refused.
  const Case cases[] = {
      {"192168001020", u"192.168.1.20"}, {"000000000000", u"0.0.0.0"}, {"255255255255", u"255.255.255.255"},
      {"010001100007", u"10.1.100.7"},   {"256000000000", nullptr},   {"19216800102 ", nullptr},
      {"19x168001020", nullptr},         {"-92168001020", nullptr},
  };
  for (const Case& c : cases) {
    WCHAR text[16] = {};
    BOOL converted = DottedAddressText(reinterpret_cast<const BYTE*>(c.digits), text, 16);
    EXPECT_EQ(converted, c.text ? TRUE : FALSE) << c.digits;
    if (c.text) {
      EXPECT_EQ(Text(text, 16), c.text) << c.digits;
    }
  }
  WCHAR small[15];
  EXPECT_FALSE(DottedAddressText(reinterpret_cast<const BYTE*>("255255255255"), small, 15));
}

TEST(PacketTest, AddressTrackingLearnsOnlyAConfirmedWellFormedChange) {
  std::string change = Packet("ADS1", 64);
  // From offset 26: address "192168001020" (26-37), mask "255255255000" (38-49), gateway
  // "192168001001" (50-61), machine number "07" (62-63).
  change.replace(26, 38, "19216800102025525525500019216800100107");
  std::string garbled = change;
  // Breaks only the two-digit machine number at offsets 62 to 63.
  garbled.replace(62, 2, "7 ");
  std::string confirming(70, 'r');
  // A 70-byte reply whose bytes 13 to 15 sum to 48 * 3 = 144 and whose byte 66, the result, is
  // '0'.
  confirming.replace(13, 3, "000");
  confirming[66] = '0';
  std::string otherSum = confirming, failed = confirming;
  otherSum.replace(13, 3, "/01");  // 47 + 48 + 49 = 144 as well
  failed[66] = '1';
  struct Case {
    const char* what;
    std::string packet, reply;
    DWORD received;
    bool learned;
  };
  const Case cases[] = {
      {"confirmed", change, confirming, 70, true},
      {"another sum of 144", change, otherSum, 70, true},
      {"66 bytes received", change, confirming, 66, false},
      {"result not '0'", change, failed, 70, false},
      {"sum 145", change, "xxxxxxxxxxxxx001" + confirming.substr(16), 70, false},
      {"machine number not two digits", garbled, confirming, 70, false},
  };
  for (const Case& c : cases) {
    JobTransport transport = Transport();
    RouteWrite(&transport, Bytes(c.packet), c.packet.size());
    // Each case starts with a change pending; without it TrackAddressChange would have nothing to
    // confirm.
    ASSERT_EQ(transport.addressChangePending, 1u) << c.what;
    PortConfig config = {};
    std::u16string host = u"printer.example";
    std::copy(host.begin(), host.end(), config.hostAddress);
    config.machineNumber = 5;
    TrackAddressChange(&config, &transport, Bytes(c.reply), c.received);
    // Whether learned or not, the pending change is cleared and a config save is requested.
    EXPECT_EQ(transport.addressChangePending, 0u) << c.what;
    EXPECT_EQ(transport.configSavePending, 1u) << c.what;
    // When not learned, the host, the empty mask and gateway, and machine number 5 all stay as
    // set.
    EXPECT_EQ(Text(config.hostAddress, 49), c.learned ? u"192.168.1.20" : u"printer.example") << c.what;
    EXPECT_EQ(Text(config.subnetMask, 127), c.learned ? u"255.255.255.0" : u"") << c.what;
    EXPECT_EQ(Text(config.gateway, 127), c.learned ? u"192.168.1.1" : u"") << c.what;
    EXPECT_EQ(config.machineNumber, c.learned ? 7u : 5u) << c.what;
  }
}

TEST(PacketTest, ThroughputText) {
  WCHAR text[1024];
  // 1 h 2 min 3 s 456 ms = 3723456 ms, shown below as 01:02:03:456.
  const DWORD elapsed = ((1 * 60 + 2) * 60 + 3) * 1000 + 456;
  int length = FormatThroughput(u"KV-730Ne (ラベル)", u"出荷ラベル", 123456, elapsed, text, 1024);
  const std::u16string expected =
      u"PrinterName : KV-730Ne (ラベル)\nDocumentName : 出荷ラベル\nJobSize : 123456\n"
      u"Time : 3723456 milliseconds(01:02:03:456)\n";
  EXPECT_EQ(std::u16string(text), expected);
  EXPECT_EQ(length, static_cast<int>(expected.size()));

  // The text is cut to the buffer, never beyond it.
  WCHAR small[20];
  std::fill(std::begin(small), std::end(small), u'#');
  // A 12-WCHAR limit holds 11 characters plus the terminator, so "PrinterName" fills it and 11
  // comes back; small[12] must stay '#'.
  EXPECT_EQ(FormatThroughput(u"Printer", u"Doc", 0, 0, small, 12), 11);
  EXPECT_EQ(std::u16string(small), u"PrinterName");
  EXPECT_EQ(small[12], u'#');
}

}  // namespace
