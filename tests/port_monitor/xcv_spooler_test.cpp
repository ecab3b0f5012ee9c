// Ports of QDLBPMS7 added, configured, queried and deleted the way the port
// dialogs do it: through the spooler, with OpenPrinterW on an Xcv name,
// XcvDataW and ClosePrinter; and what the spooler itself checks on that road.
#include <windows.h>
#include <winspool.h>

#include "forms.h"

namespace {

using Bytes = std::vector<BYTE>;
using fixture::Envelope;

// Runs against the spooler's own entry points with the monitor registered, instead of calling the
// monitor's table directly.
class XcvSpoolerTest : public fixture::StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    // Zero means the registration succeeded; every test needs the monitor known to the spooler.
    ASSERT_EQ(platform::spooler::RegisterPortMonitor(fixture::kMonitorName, u"QDLBPMS7.dll"), 0u);
  }

  // OpenPrinterW on a name; null with the last error kept.
  HANDLE OpenName(const std::u16string& name, ACCESS_MASK access = SERVER_ACCESS_ADMINISTER) {
    // OpenPrinterW takes a non-const name, hence the copy.
    std::u16string text = name;
    PRINTER_DEFAULTSW defaults = {nullptr, nullptr, access};
    HANDLE handle = nullptr;
    return OpenPrinterW(text.data(), &handle, &defaults) ? handle : nullptr;
  }

  // XcvDataW, expecting the call itself to succeed; returns the status.
  DWORD Data(HANDLE xcv, const char16_t* command, const void* input, DWORD inputSize, void* output,
             DWORD outputSize, DWORD* needed = nullptr) {
    // The status starts at 0xFFFFFFFF so a status never written stands out; needed falls back to a
    // local when the caller does not ask for it.
    DWORD status = 0xFFFFFFFF, ignored = 0;
    EXPECT_TRUE(XcvDataW(xcv, command, static_cast<PBYTE>(const_cast<void*>(input)), inputSize,
                         static_cast<PBYTE>(output), outputSize, needed ? needed : &ignored, &status))
        << GetLastError();
    return status;
  }

  std::vector<std::u16string> Ports(const char16_t* server = nullptr) {
    std::u16string name = server ? server : u"";
    DWORD needed = 0, count = 0;
    // The first call only learns the size; its failure is expected and ignored.
    EnumPortsW(server ? name.data() : nullptr, 1, nullptr, 0, &needed, &count);
    Bytes buffer(needed);
    EXPECT_TRUE(EnumPortsW(server ? name.data() : nullptr, 1, buffer.data(), needed, &needed, &count))
        << GetLastError();
    std::vector<std::u16string> names;
    // Level 1 entries form a PORT_INFO_1W array at the buffer's start, with names pointing into
    // the same buffer.
    for (DWORD i = 0; i < count; ++i) names.emplace_back(reinterpret_cast<PORT_INFO_1W*>(buffer.data())[i].pName);
    return names;
  }

  // "GetConfigInfo" as the configure dialog asks it.
  PortConfigEnvelope Query(const std::u16string& port) {
    PortConfigEnvelope envelope = {};
    // The ",XcvPort " form routes the handle to the port's configuration context.
    HANDLE xcv = OpenName(u",XcvPort " + port);
    EXPECT_NE(xcv, nullptr) << GetLastError();
    ConfigInfoRequest request = {};
    request.version = 1;
    EXPECT_EQ(Data(xcv, u"GetConfigInfo", &request, sizeof request, &envelope, sizeof envelope), 0u);
    EXPECT_TRUE(ClosePrinter(xcv));
    return envelope;
  }
};

TEST_F(XcvSpoolerTest, PortLifeThroughTheSpoolerSurvivesAReload) {
  PortConfig config = fixture::TcpConfig(u"10.20.30.40", 10000);
  config.statusPort = 10001;
  PortConfigEnvelope added = Envelope(u"IP_10.20.30.40", config);

  // A server prefix naming the local machine as PC1, which the spooler routes like no prefix at
  // all.
  HANDLE monitor = OpenName(u"\\\\PC1\\,XcvMonitor HALBERN KV Port");
  ASSERT_NE(monitor, nullptr) << GetLastError();
  DWORD needed = 0;
  // needed comes back as 1384, the size of the whole envelope.
  EXPECT_EQ(Data(monitor, u"AddPort", &added, sizeof added, nullptr, 0, &needed), 0u);
  EXPECT_EQ(needed, 1384u);
  Bytes ui(28);
  EXPECT_EQ(Data(monitor, u"MonitorUI", nullptr, 0, ui.data(), ui.size(), &needed), 0u);
  // The answer is the name of the monitor's UI DLL, terminated.
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(ui.data())), u"QDLBPMU7.dll");
  EXPECT_TRUE(ClosePrinter(monitor));
  EXPECT_EQ(Ports(), std::vector<std::u16string>{u"IP_10.20.30.40"});
  EXPECT_EQ(Ports(u"\\\\PC1"), std::vector<std::u16string>{u"IP_10.20.30.40"});

  // A lowercase name still finds the port, and the config comes back byte for byte as added.
  PortConfigEnvelope queried = Query(u"ip_10.20.30.40");
  EXPECT_EQ(std::memcmp(&queried.config, &config, sizeof config), 0);
  EXPECT_EQ(queried.signature, 0x8940u);

  // Configured as the dialog does: the queried envelope with the changes.
  queried.config.portNumber = 9100;
  queried.config.throughputReport = 1;
  HANDLE port = OpenName(u",XcvPort IP_10.20.30.40");
  ASSERT_NE(port, nullptr);
  // ConfigPort takes the whole envelope, as the dialog sends back what it queried.
  EXPECT_EQ(Data(port, u"ConfigPort", &queried, sizeof queried, nullptr, 0), 0u);
  EXPECT_TRUE(ClosePrinter(port));

  // Stopping the service ends the loaded monitor, so the query below reads the port back from the
  // store.
  ASSERT_EQ(platform::spooler::StopSpoolerService(), 0u);
  PortConfigEnvelope reloaded = Query(u"IP_10.20.30.40");
  EXPECT_EQ(reloaded.config.portNumber, 9100u);
  EXPECT_EQ(reloaded.config.throughputReport, 1u);
  EXPECT_EQ(std::memcmp(&reloaded.config, &queried.config, sizeof config), 0);

  DeletePortData deletion = fixture::Deletion(u"IP_10.20.30.40");
  port = OpenName(u",XcvPort IP_10.20.30.40");
  ASSERT_NE(port, nullptr);
  // DeletePort goes through the port's own context, not the monitor's.
  EXPECT_EQ(Data(port, u"DeletePort", &deletion, sizeof deletion, nullptr, 0), 0u);
  EXPECT_TRUE(ClosePrinter(port));
  EXPECT_TRUE(Ports().empty());
  ASSERT_EQ(platform::spooler::StopSpoolerService(), 0u);
  // After another stop, the deletion has reached the store too.
  EXPECT_TRUE(Ports().empty());
}

TEST_F(XcvSpoolerTest, NamesTheSpoolerCannotRoute) {
  fixture::WritePort(u"Existing", fixture::TcpConfig(u"10.0.0.1", 9100));
  // Each name fails one way: an unknown monitor, a missing port, an empty monitor name, a
  // lowercase keyword, no space after the keyword, an unknown keyword, another server.
  const char16_t* names[] = {
      u",XcvMonitor Nobody",       u",XcvPort Missing", u",XcvMonitor ",       u",xcvmonitor HALBERN KV Port",
      u",XcvMonitorHALBERN KV Port", u",Bogus",          u"\\\\OTHER\\,XcvPort Existing",
  };
  for (const char16_t* name : names) {
    SetLastError(0);
    EXPECT_EQ(OpenName(name), nullptr) << platform::Utf16ToUtf8(name);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PRINTER_NAME)) << platform::Utf16ToUtf8(name);
  }
  // Keywords must match exactly, but port names are found ignoring case.
  HANDLE port = OpenName(u",XcvPort EXISTING");
  ASSERT_NE(port, nullptr) << "port names are found ignoring case";
  EXPECT_TRUE(ClosePrinter(port));
}

TEST_F(XcvSpoolerTest, OnlyAdministratorsAreGrantedAdministerAccess) {
  PortConfigEnvelope added = Envelope(u"Refused", fixture::TcpConfig(u"10.0.0.1", 9100));
  struct Case {
    const char* what;
    bool administrator;
    ACCESS_MASK desired;
    DWORD status;
  };
  // Opening succeeds in every case; the refusal shows only in the status AddPort returns, and only
  // an administrator asking to write gets through.
  const Case cases[] = {
      {"user asking to administer", false, SERVER_ACCESS_ADMINISTER, ERROR_ACCESS_DENIED},
      {"user asking for everything", false, GENERIC_ALL, ERROR_ACCESS_DENIED},
      {"administrator asking to enumerate", true, SERVER_ACCESS_ENUMERATE, ERROR_ACCESS_DENIED},
      {"administrator asking for nothing", true, 0, ERROR_ACCESS_DENIED},
      {"administrator asking to write", true, GENERIC_WRITE, ERROR_SUCCESS},
  };
  for (const Case& c : cases) {
    platform::SetCurrentUser("ab", c.administrator);
    HANDLE monitor = OpenName(u",XcvMonitor HALBERN KV Port", c.desired);
    ASSERT_NE(monitor, nullptr) << c.what;
    EXPECT_EQ(Data(monitor, u"AddPort", &added, sizeof added, nullptr, 0), c.status) << c.what;
    EXPECT_TRUE(ClosePrinter(monitor));
  }
  // Only the last case added the port.
  EXPECT_EQ(Ports(), std::vector<std::u16string>{u"Refused"});
}

TEST_F(XcvSpoolerTest, XcvDataWChecksItsHandleAndArguments) {
  HANDLE monitor = OpenName(u",XcvMonitor HALBERN KV Port");
  ASSERT_NE(monitor, nullptr);
  // An empty name opens the server itself, not an Xcv object.
  HANDLE server = OpenName(u"", SERVER_ACCESS_ENUMERATE);
  ASSERT_NE(server, nullptr);
  // 77 stays in status as long as no call reaches the monitor.
  DWORD needed = 0, status = 77;
  Bytes output(28);
  struct Case {
    const char* what;
    HANDLE handle;
    const char16_t* command;
    PBYTE input;
    DWORD inputSize;
    PDWORD status;
    DWORD error;
  };
  // A real pointer to pass as input with size 0.
  BYTE byte = 0;
  // Each case breaks one check the spooler makes before the monitor is called, with the last error
  // it is expected to set.
  const Case cases[] = {
      {"a server handle", server, u"MonitorUI", nullptr, 0, &status, ERROR_INVALID_HANDLE},
      {"no handle", nullptr, u"MonitorUI", nullptr, 0, &status, ERROR_INVALID_HANDLE},
      {"no command", monitor, nullptr, nullptr, 0, &status, ERROR_INVALID_PARAMETER},
      {"no status", monitor, u"MonitorUI", nullptr, 0, nullptr, ERROR_INVALID_PARAMETER},
      {"a size without input", monitor, u"MonitorUI", nullptr, 4, &status, ERROR_INVALID_USER_BUFFER},
  };
  for (const Case& c : cases) {
    SetLastError(0);
    EXPECT_FALSE(XcvDataW(c.handle, c.command, c.input, c.inputSize, output.data(), output.size(), &needed, c.status))
        << c.what;
    EXPECT_EQ(GetLastError(), c.error) << c.what;
  }
  EXPECT_EQ(status, 77u) << "no status without reaching the monitor";
  // A non-null input with size 0 is accepted, unlike a size without input.
  EXPECT_TRUE(XcvDataW(monitor, u"MonitorUI", &byte, 0, output.data(), output.size(), &needed, &status));
  EXPECT_EQ(status, 0u);
  EXPECT_TRUE(ClosePrinter(server));

  // Once the service that held the monitor ended the handle reaches nothing,
  // and still closes.
  ASSERT_EQ(platform::spooler::StopSpoolerService(), 0u);
  // Cleared so the failure below is what sets the last error.
  SetLastError(0);
  EXPECT_FALSE(XcvDataW(monitor, u"MonitorUI", nullptr, 0, output.data(), output.size(), &needed, &status));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  EXPECT_TRUE(ClosePrinter(monitor));
}

}  // namespace
