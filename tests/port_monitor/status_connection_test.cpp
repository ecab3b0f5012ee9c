// Requests and replies through a port, as the component above the port
// makes them: packets routed by their command code between the main and the
// status connection, ReadPort's source, a printer's address change learned
// from an "ADS" exchange, and the throughput message to the users.
#include <wtsapi32.h>

#include <filesystem>
#include <fstream>
#include <regex>

#include "forms.h"
#include "monitor_fixture.h"
#include "platform/automation.h"
#include "platform/sessions.h"
#include "peers.h"
#include "reply_peer.h"

namespace {

using fixture::Text;

// Total read and write timeouts of 5000 ms each (the third and fifth COMMTIMEOUTS fields), with no
// interval or per-byte part, so a read that gets no reply fails after five seconds instead of
// holding the test.
constexpr COMMTIMEOUTS kTimeouts = {0, 0, 5000, 0, 5000};

// A packet with its command code at offset 10.
std::string Packet(const char* code, size_t size = 24) {
  // The start byte and "PKTHEAD00" make exactly 10 bytes, which puts the code at offsets 10 to 12;
  // resize then pads with 'p' or cuts, so Packet("GMS") is 24 bytes: 10 header, 3 code, 11
  // padding.
  std::string packet = "\x02" "PKTHEAD00" + std::string(code);
  packet.resize(size, 'p');
  return packet;
}

// The address-set packet that moves the printer to 192.168.1.20.
std::string AddressSet(char changeFlag) {
  // 64 bytes, laid out so the last field ends exactly at the packet's end: flag at 13, three
  // 12-digit groups from 26 to 61, two digits at 62 and 63.
  std::string packet = Packet("ADS", 64);
  // With '1' the cases below expect the store to be rewritten after the exchange, with '0' they
  // expect it left alone.
  packet[13] = changeFlag;
  packet.replace(26, 36, "192168001020255255255000192168001001");
  // The two digits that the confirmed case expects as machine number 7.
  packet.replace(62, 2, "07");
  return packet;
}

// Bytes 13 to 15 carry the check, which "000" confirms; byte 66 is set only when the reply reaches
// past it, and the 66-byte case expects no change to be learned.
std::string Reply(const char* check, size_t size = 70) {
  std::string reply(size, 'r');
  reply.replace(13, 3, check);
  if (size > 66) reply[66] = '0';
  return reply;
}

class StatusConnectionTest : public fixture::MonitorTest {
 protected:
  // WritePort takes a non-const byte pointer, so the string's data is cast; written reports how
  // many bytes the monitor took.
  BOOL Write(HANDLE port, const std::string& data, DWORD* written) {
    return table_->pfnWritePort(port, reinterpret_cast<LPBYTE>(const_cast<char*>(data.data())),
                                static_cast<DWORD>(data.size()), written);
  }

  // The port's config in memory, through the configuration interface.
  PortConfig Current(const char16_t* port) {
    // A configuration context named after the port is opened, asked "GetConfigInfo" with a whole
    // envelope as output, and closed again; a failing call only marks the test and returns the
    // zeroed envelope's config.
    HANDLE xcv = nullptr;
    EXPECT_TRUE(table_->pfnXcvOpenPort(monitor_, port, 0, &xcv));
    PortConfigEnvelope envelope = {};
    EXPECT_EQ(table_->pfnXcvDataPort(xcv, u"GetConfigInfo", nullptr, 0, reinterpret_cast<PBYTE>(&envelope),
                                     sizeof envelope, nullptr),
              0u);
    table_->pfnXcvClosePort(xcv);
    return envelope.config;
  }

  // The bytes the store holds for the port, read directly rather than through the monitor; min
  // keeps memcpy inside both buffers when the sizes differ, while the EXPECT records the mismatch.
  PortConfig Stored(const std::u16string& port) {
    PortConfig config = {};
    std::vector<BYTE> value = fixture::StoredProperty(port);
    EXPECT_EQ(value.size(), sizeof config);
    std::memcpy(&config, value.data(), std::min(value.size(), sizeof config));
    return config;
  }
};

TEST_F(StatusConnectionTest, PacketsTravelByTheirCodeAndReadsFollowTheLastWrite) {
  peers::ReplyPeer main, status;
  ASSERT_TRUE(main.Listening() && status.Listening());
  // Main connection on one peer, status connection on the other, so every byte and every reply can
  // be traced to the connection it used.
  PortConfig config = fixture::TcpConfig(u"127.0.0.1", main.Port());
  config.statusPort = status.Port();
  fixture::WritePort(u"Two connections", config);
  ASSERT_NE(Load(), nullptr);
  HANDLE port = Open(u"Two connections");
  // SetPortTimeOuts takes a non-const pointer, hence the local copy.
  COMMTIMEOUTS timeouts = kTimeouts;
  ASSERT_TRUE(table_->pfnSetPortTimeOuts(port, &timeouts, 0));

  // Writes, and reads with the connection each must come from ('M' main,
  // 'S' status). Before a read both printers have a reply waiting.
  struct Step {
    std::string write;
    char readFrom;  // 0 for a write
  };
  struct Case {
    const char* what;
    std::vector<Step> steps;
  };
  // Each case is its own document. The table holds the rule under test: a read comes from the
  // status connection after a GMS write or when nothing was written, from the main one after any
  // other write, and after a read from the main connection the next one goes to the status
  // connection.
  const Case cases[] = {
      {"after GMS", {{Packet("GMS"), 0}, {"", 'S'}}},
      {"after another code", {{Packet("PRS"), 0}, {"", 'M'}}},
      {"after ADS", {{Packet("ADS"), 0}, {"", 'M'}}},
      {"after a write without a code", {{"short", 0}, {"", 'M'}}},
      {"without a write", {{"", 'S'}}},
      {"after a read", {{Packet("PRS"), 0}, {"", 'M'}, {"", 'S'}}},
      {"GMS, another code, GMS", {{Packet("GMS"), 0}, {Packet("EOP"), 0}, {"", 'M'}, {Packet("GMS"), 0}, {"", 'S'}}},
  };
  // Every write appended where it must arrive; the peers are compared against these totals only
  // after all documents have ended.
  std::string toMain, toStatus;
  int documents = 0;
  for (const Case& c : cases) {
    // Each document opens new connections, so after the n-th StartDoc each peer must have accepted
    // n connections.
    ASSERT_TRUE(StartDoc(port)) << c.what << ": " << GetLastError();
    ++documents;
    ASSERT_TRUE(main.WaitAccepted(documents) && status.WaitAccepted(documents)) << c.what;
    for (const Step& step : c.steps) {
      // Writes are routed by bytes 10 to 12: "GMS" in a write of at least 13 bytes goes to the
      // status connection, anything else, including the 5-byte "short", goes to the main one.
      if (!step.readFrom) {
        DWORD written = 0;
        ASSERT_TRUE(Write(port, step.write, &written)) << c.what;
        EXPECT_EQ(written, step.write.size()) << c.what;
        (step.write.size() >= 13 && step.write.compare(10, 3, "GMS") == 0 ? toStatus : toMain) += step.write;
        continue;
      }
      // Both printers have a reply waiting, so either connection could serve the read; the first
      // byte, 'M' or 'S', tells which one ReadPort used.
      ASSERT_TRUE(main.Send("MMMM") && status.Send("SSSS")) << c.what;
      BYTE reply[4] = {};
      DWORD read = 0;
      ASSERT_TRUE(table_->pfnReadPort(port, reply, sizeof reply, &read)) << c.what << ": " << GetLastError();
      EXPECT_EQ(read, 4u) << c.what;
      EXPECT_EQ(reply[0], static_cast<BYTE>(step.readFrom)) << c.what;
    }
    ASSERT_TRUE(table_->pfnEndDocPort(port));
  }
  // Waiting for the full totals first keeps the comparison from racing the peers' receiving.
  EXPECT_TRUE(main.WaitReceived(toMain.size()) && status.WaitReceived(toStatus.size()));
  EXPECT_EQ(main.Received(), toMain);
  EXPECT_EQ(status.Received(), toStatus);
  EXPECT_TRUE(table_->pfnClosePort(port));
}

// A main connection reset before the first byte is opened again at the
// next write, and the status connection with it: the earlier status
// connection is closed first, not left open.
TEST_F(StatusConnectionTest, ReopeningBeforeTheFirstByteClosesTheEarlierStatusConnection) {
  // A sink that resets the connection before sending anything, which makes the first write fail.
  peers::RawSink main(peers::SinkMode::Reset, 0);
  peers::ReplyPeer status;  // serves one connection at a time, until its end
  ASSERT_TRUE(status.Listening());
  PortConfig config = fixture::TcpConfig(u"127.0.0.1", main.Port());
  config.statusPort = status.Port();
  fixture::WritePort(u"Reopened", config);
  ASSERT_NE(Load(), nullptr);
  HANDLE port = Open(u"Reopened");
  COMMTIMEOUTS timeouts = kTimeouts;
  ASSERT_TRUE(table_->pfnSetPortTimeOuts(port, &timeouts, 0));
  ASSERT_TRUE(StartDoc(port));
  // The monitor connects at StartDoc; this waits until the sink has taken and reset that
  // connection.
  ASSERT_TRUE(main.WaitForConnections(1));  // reset before anything was sent
  std::string packet = Packet("PRS");
  DWORD written = 0;
  // Cleared so the failed write below is what sets the last error.
  SetLastError(0);
  EXPECT_FALSE(Write(port, packet, &written));
  EXPECT_EQ(written, 0u);
  // The result is not checked: this write only has to make the monitor open both connections
  // again.
  Write(port, packet, &written);  // opens both connections again
  // The status peer accepts a second connection only after the first one has ended, so this holds
  // only if the earlier status connection was closed before the new one was opened.
  EXPECT_TRUE(status.WaitAccepted(2)) << "the first status connection is still open";
  table_->pfnEndDocPort(port);
  EXPECT_TRUE(table_->pfnClosePort(port));
}

TEST_F(StatusConnectionTest, ReadPortRefusesWithoutADocumentOrConnection) {
  peers::ReplyPeer main;
  fixture::WritePort(u"Raw", fixture::TcpConfig(u"127.0.0.1", main.Port()));
  // An all-zero config is not a TCP/IP port; the test below expects ReadPort on it to succeed with
  // nothing read.
  PortConfig null = {};
  fixture::WritePort(u"Null", null);
  ASSERT_NE(Load(), nullptr);
  HANDLE raw = Open(u"Raw"), nul = Open(u"Null");
  // Only the null port gets a document, so the raw port's case fails for want of one.
  ASSERT_TRUE(StartDoc(nul));
  BYTE buffer[8];
  // Starts at 5 so that the zero checks below prove ReadPort set it; its address also serves as a
  // handle that is no port.
  DWORD read = 5;
  struct Case {
    const char* what;
    HANDLE port;
    BYTE* buffer;
    DWORD size;
  };
  // Each case breaks one precondition: no open document, a null buffer, a zero size, a handle that
  // is not a port.
  for (Case c : {Case{"no document", raw, buffer, 8}, Case{"no buffer", nul, nullptr, 8}, Case{"no size", nul, buffer, 0},
                 Case{"not a port", &read, buffer, 8}}) {
    SetLastError(0);
    EXPECT_FALSE(table_->pfnReadPort(c.port, c.buffer, c.size, &read)) << c.what;
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER)) << c.what;
  }
  // A port of another kind reads nothing and succeeds.
  EXPECT_TRUE(table_->pfnReadPort(nul, buffer, sizeof buffer, &read));
  // Zero bytes read, and the call still succeeds.
  EXPECT_EQ(read, 0u);
  EXPECT_TRUE(table_->pfnEndDocPort(nul));

  // Nothing written and no status connection: there is nothing to read from.
  COMMTIMEOUTS timeouts = kTimeouts;
  ASSERT_TRUE(table_->pfnSetPortTimeOuts(raw, &timeouts, 0));
  ASSERT_TRUE(StartDoc(raw));
  SetLastError(0);
  // Nothing has been written, so no connection was chosen to read from, and no status port is
  // configured to fall back on.
  EXPECT_FALSE(table_->pfnReadPort(raw, buffer, sizeof buffer, &read));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(read, 0u);
  EXPECT_TRUE(table_->pfnEndDocPort(raw));
  EXPECT_TRUE(table_->pfnClosePort(raw));
  EXPECT_TRUE(table_->pfnClosePort(nul));
}

TEST_F(StatusConnectionTest, StatusPacketWithoutStatusConnectionFailsAndTheMainOneStays) {
  peers::ReplyPeer main;
  fixture::WritePort(u"One connection", fixture::TcpConfig(u"127.0.0.1", main.Port()));
  ASSERT_NE(Load(), nullptr);
  HANDLE port = Open(u"One connection");
  COMMTIMEOUTS timeouts = kTimeouts;
  ASSERT_TRUE(table_->pfnSetPortTimeOuts(port, &timeouts, 0));
  ASSERT_TRUE(StartDoc(port));
  // Starts at 9 so the check below proves the failing write sets it to 0.
  DWORD written = 9;
  SetLastError(0);
  // A GMS packet needs the status connection, which this config lacks.
  EXPECT_FALSE(Write(port, Packet("GMS"), &written));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(written, 0u);
  // The same document goes on writing through the main connection.
  EXPECT_TRUE(Write(port, Packet("PRS"), &written));
  ASSERT_TRUE(table_->pfnEndDocPort(port));
  EXPECT_TRUE(main.WaitReceived(24));
  EXPECT_EQ(main.Received(), Packet("PRS"));
  // One connection accepted: the refused GMS write neither dropped nor reopened the main
  // connection.
  EXPECT_EQ(main.Accepted(), 1);
  EXPECT_TRUE(table_->pfnClosePort(port));
}

TEST_F(StatusConnectionTest, AddressChangeIsLearnedFromAConfirmingReply) {
  struct Case {
    const char* what;
    char changeFlag;
    std::string reply;
    // learned: the address, mask, gateway and machine number came from the packet; rewritten: the
    // store was overwritten with the monitor's config in memory.
    bool learned, rewritten;
  };
  // Only a 70-byte reply with check "000" to a packet that asks for a change is learned; a refused
  // check still rewrites the store, and flag '0' touches nothing.
  const Case cases[] = {
      {"confirmed", '1', Reply("000"), true, true},
      {"not confirmed", '1', Reply("001"), false, true},
      {"reply of 66 bytes", '1', Reply("000", 66), false, true},
      {"no change asked", '0', Reply("000"), false, false},
  };
  for (const Case& c : cases) {
    peers::ReplyPeer printer;
    PortConfig config = fixture::TcpConfig(u"127.0.0.1", printer.Port());
    // Nonzero values that the packet does not carry, so the check below shows the rewrite keeps
    // them.
    config.throughputReport = 1;
    config.machineNumber = 3;
    fixture::WritePort(u"Moving", config);
    ASSERT_NE(Load(), nullptr);
    // Changed behind the monitor's back: a rewrite puts its own config back.
    PortConfig tampered = config;
    // The store changes after the load; the monitor keeps its own copy, so only a rewrite puts the
    // loaded config back over "tampered".
    fixture::CopyText(tampered.snmpCommunity, 33, u"tampered");
    fixture::WritePort(u"Moving", tampered);

    HANDLE port = Open(u"Moving");
    COMMTIMEOUTS timeouts = kTimeouts;
    ASSERT_TRUE(table_->pfnSetPortTimeOuts(port, &timeouts, 0));
    ASSERT_TRUE(StartDoc(port));
    DWORD written = 0;
    ASSERT_TRUE(Write(port, AddressSet(c.changeFlag), &written));
    // The reply is sent only after the whole 64-byte packet has arrived, so it answers that
    // packet.
    ASSERT_TRUE(printer.WaitReceived(64));
    ASSERT_TRUE(printer.Send(c.reply));
    std::string reply(c.reply.size(), '\0');
    DWORD read = 0;
    // The caller gets the reply unchanged, whether or not the monitor learned from it.
    ASSERT_TRUE(table_->pfnReadPort(port, reinterpret_cast<LPBYTE>(reply.data()), reply.size(), &read)) << c.what;
    EXPECT_EQ(reply, c.reply) << c.what;
    ASSERT_TRUE(table_->pfnEndDocPort(port));
    EXPECT_TRUE(table_->pfnClosePort(port));

    // Read through the configuration interface after the port is closed, that is, from the
    // monitor's memory.
    PortConfig now = Current(u"Moving");
    EXPECT_EQ(Text(now.hostAddress, 49), c.learned ? u"192.168.1.20" : u"127.0.0.1") << c.what;
    EXPECT_EQ(Text(now.subnetMask, 127), c.learned ? u"255.255.255.0" : u"255.255.0.0") << c.what;
    EXPECT_EQ(Text(now.gateway, 127), c.learned ? u"192.168.1.1" : u"") << c.what;
    EXPECT_EQ(now.machineNumber, c.learned ? 7u : 3u) << c.what;
    EXPECT_EQ(now.throughputReport, 1u) << c.what << ": the rewrite keeps the throughput report";
    PortConfig stored = Stored(u"Moving");
    // A rewrite stores exactly what is in memory, byte for byte.
    if (c.rewritten) {
      EXPECT_EQ(std::memcmp(&stored, &now, sizeof now), 0) << c.what;
    } else {
      EXPECT_EQ(Text(stored.snmpCommunity, 33), u"tampered") << c.what;
    }
    // Unloading lets the next case load its store anew.
    Unload();
  }
}

class UserMessageTest : public StatusConnectionTest {
 protected:
  void TearDown() override {
    // Back to the real tick count and without KV_SESSIONS, so no later test inherits them.
    platform::SetTickOffset(0);
    unsetenv("KV_SESSIONS");
    StatusConnectionTest::TearDown();
  }

  // One document of 100 bytes on a port that reports its throughput; the
  // tick count jumps by `elapsed` ms between its start and its end.
  void PrintTimed(DWORD elapsed) {
    // An all-zero config with only the throughput report on: no printer connection is needed to
    // print.
    PortConfig null = {};
    null.throughputReport = 1;
    fixture::WritePort(u"Timed", null);
    ASSERT_NE(Load(), nullptr);
    HANDLE port = Open(u"Timed");
    // The offset is zeroed before StartDoc and raised before EndDocPort, so the time measured over
    // the document is elapsed plus the job's own duration.
    platform::SetTickOffset(0);
    ASSERT_TRUE(StartDoc(port));
    DWORD written = 0;
    ASSERT_TRUE(Write(port, std::string(100, 'd'), &written));
    platform::SetTickOffset(elapsed);
    ASSERT_TRUE(table_->pfnEndDocPort(port));
    EXPECT_TRUE(table_->pfnClosePort(port));
    // Each call loads and unloads, so repeated calls in one test start alike.
    Unload();
  }

  // The whole file as text; a missing file gives an empty string, which fails the regex.
  std::string DebugOutput() {
    std::ifstream log(folder_ + "/debug.log");
    return std::string(std::istreambuf_iterator<char>(log), {});
  }
};

TEST_F(UserMessageTest, ThroughputGoesToTheDebuggerAndTheActiveSessions) {
  // Entries of id:state:name; only sessions 1 and 2 are Active, and only they are expected to get
  // the message.
  ASSERT_TRUE(platform::SetSessions("0:Disconnected:Services,1:Active:Console,2:Active:RDP-Tcp#0,3:Idle:RDP-Tcp#1"));
  // 3723456 = 3600000 + 120000 + 3000 + 456.
  PrintTimed(3723456);  // 1 h 2 min 3 s 456 ms, and the little the job itself took
  std::string text = DebugOutput();
  std::smatch match;
  // The log must hold exactly one report and nothing else.
  ASSERT_TRUE(std::regex_match(text, match,
                               std::regex("PrinterName : Label printer\nDocumentName : label\nJobSize : 100\n"
                                          "Time : ([0-9]+) milliseconds\\(([0-9]{2}):([0-9]{2}):([0-9]{2}):([0-9]{3})\\)\n")))
      << text;
  unsigned long elapsed = std::stoul(match[1]);
  EXPECT_GE(elapsed, 3723456ul);
  // Traced for 3723456: 3723456 / 3600000 = 1 hour, 3723456 / 60000 = 62 % 60 = 2 minutes, 3723 %
  // 60 = 3 seconds, 456 ms, written "01:02:03:456"; the fields are checked against the measured
  // time, which may be a little longer.
  EXPECT_EQ(std::stoul(match[2]), elapsed / 3600000);
  EXPECT_EQ(std::stoul(match[3]), elapsed / 60000 % 60);
  EXPECT_EQ(std::stoul(match[4]), elapsed / 1000 % 60);
  EXPECT_EQ(std::stoul(match[5]), elapsed % 1000);

  auto messages = platform::SessionMessages();
  ASSERT_EQ(messages.size(), 2u);
  for (size_t i = 0; i < messages.size(); ++i) {
    // In session order, one message to each Active session.
    EXPECT_EQ(messages[i].session, i + 1);
    EXPECT_EQ(messages[i].title, u"PL-PMK Print Throuput");
    // The message carries the same text that went to the debug log.
    EXPECT_EQ(platform::Utf16ToUtf8(messages[i].text), text);
    // 0x1000 is MB_SYSTEMMODAL, the style the message-box cases below expect as well.
    EXPECT_EQ(messages[i].style, 0x1000u);
    EXPECT_EQ(messages[i].timeout, 0xFFFFFFFFu);
    EXPECT_FALSE(messages[i].wait);
  }
}

TEST_F(UserMessageTest, TheVersionDecidesHowTheUsersAreTold) {
  struct Case {
    const char* what;
    const char* version;
    const char* sessions;
    std::vector<unsigned> toSessions;
    bool messageBox;
  };
  // The sessions told depend on the version: XP and Vista with nobody active fall back to session
  // 0, 7 tells the active user, and 2000 or an unknown version gets one message box and no session
  // message.
  const Case cases[] = {
      {"XP with nobody logged on", "xp", "0:Connected:Console", {0}, false},
      {"Vista with no sessions at all", "vista", "", {0}, false},
      {"7 with one user", "7", "0:Disconnected:Services,1:Active:Console", {1}, false},
      {"Windows 2000", "2000", "0:Active:Console", {}, true},
      {"a version the monitor does not know", "8", "0:Disconnected:Services,1:Active:Console", {}, true},
  };
  for (const Case& c : cases) {
    platform::SetWindowsVersion(c.version);
    ASSERT_TRUE(platform::SetSessions(c.sessions));
    platform::SetCurrentSession(0);
    // Removing the log leaves SessionMessages with only this case's messages.
    std::filesystem::remove(platform::SessionMessageLogPath());
    // Boxes from earlier cases are counted so only this case's new box is checked.
    size_t boxes = platform::automation::MessageBoxes().size();
    PrintTimed(1);
    std::vector<unsigned> sessions;
    for (const auto& message : platform::SessionMessages()) sessions.push_back(message.session);
    EXPECT_EQ(sessions, c.toSessions) << c.what;
    auto shown = platform::automation::MessageBoxes();
    ASSERT_EQ(shown.size(), boxes + (c.messageBox ? 1 : 0)) << c.what;
    if (c.messageBox) {
      EXPECT_EQ(shown.back().caption, u"PL-PMK Print Throuput");
      EXPECT_EQ(shown.back().style, static_cast<UINT>(MB_SYSTEMMODAL));
      EXPECT_EQ(shown.back().owner, nullptr);
    }
  }
}

}  // namespace
