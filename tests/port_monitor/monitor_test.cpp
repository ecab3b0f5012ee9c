// QDLBPMS7 loaded as the spooler loads it: its MONITOR2 table, the port list
// from the registry, enumeration, opening ports, and raw jobs to loopback
// printers.
#include <unistd.h>

#include "monitor_fixture.h"
#include "peers.h"

namespace {

using fixture::InitializeProc;
using fixture::MonitorTest;

// The third field is the read total constant (3000 ms) and the fifth is the write total constant
// (30000 ms). The stall test shows the write constant acting as the budget of one WritePort call.
constexpr COMMTIMEOUTS kTimeouts = {0, 0, 3000, 0, 30000};

// The table size is fixed when the library loads, so each version gets a fresh Load: 76 bytes
// under 2000 and 80 under 7. The bidi entry is present even though the optional ones are null, and
// it answers ERROR_NOT_SUPPORTED even with every argument null.
TEST_F(MonitorTest, TableSizeFollowsTheWindowsVersion) {
  struct Case {
    const char* version;
    DWORD size;
  };
  for (Case c : {Case{"2000", 76u}, Case{"7", 80u}}) {
    platform::SetWindowsVersion(c.version);
    ASSERT_NE(Load(), nullptr) << c.version;
    EXPECT_EQ(table_->cbSize, c.size) << c.version;
    EXPECT_EQ(table_->pfnOpenPortEx, nullptr);
    EXPECT_EQ(table_->pfnAddPort, nullptr);
    EXPECT_EQ(table_->pfnConfigurePort, nullptr);
    EXPECT_EQ(table_->pfnDeletePort, nullptr);
    EXPECT_EQ(table_->pfnSendRecvBidiDataFromPort(nullptr, 0, nullptr, nullptr, nullptr),
              static_cast<DWORD>(ERROR_NOT_SUPPORTED));
    // Unload closes the registry root and frees the library, so the next case's Load starts from
    // nothing.
    Unload();
  }
}

TEST_F(MonitorTest, KindDescriptionsAreTheLibrarysStrings) {
  ASSERT_NE(Load(), nullptr);
  struct Case {
    UINT id;
    const char16_t* text;
  };
  // Resource ids 1, 2 and 10 hold the same texts that the EnumPorts tests below expect as port
  // descriptions.
  for (Case c : {Case{1, u"NULL Port"}, Case{2, u"FILE Port"}, Case{10, u"TCP/IP Port"}}) {
    WCHAR text[64] = {};
    EXPECT_GT(LoadStringW(module_, c.id, text, 64), 0) << c.id;
    EXPECT_EQ(std::u16string(text), c.text) << c.id;
  }
}

TEST_F(MonitorTest, RefusingEntriesAndArguments) {
  ASSERT_NE(Load(), nullptr);
  struct Case {
    DWORD level, error;
  };
  // Levels 1 and 2 are known, so their null data fails with ERROR_INVALID_PARAMETER. Levels 0 and
  // 3 fail on the level itself, even though their data is null too.
  for (Case c : {Case{1, ERROR_INVALID_PARAMETER}, Case{2, ERROR_INVALID_PARAMETER}, Case{3, ERROR_INVALID_LEVEL},
                 Case{0, ERROR_INVALID_LEVEL}}) {
    SetLastError(0);
    EXPECT_FALSE(table_->pfnAddPortEx(monitor_, nullptr, c.level, nullptr, nullptr));
    EXPECT_EQ(GetLastError(), c.error) << c.level;
  }
  // This is the loaded module's own entry point, called again with a null MONITORINIT, and it must
  // refuse.
  HMODULE loaderArgs = module_;
  auto initialize = reinterpret_cast<InitializeProc>(reinterpret_cast<void*>(GetProcAddress(loaderArgs, "InitializePrintMonitor2")));
  SetLastError(0);
  EXPECT_EQ(initialize(nullptr, &monitor_), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  int notAPort = 0x8940;  // the signature alone does not make a port
  SetLastError(0);
  // A pointer that OpenPort never returned is refused with ERROR_INVALID_PARAMETER instead of
  // being closed.
  EXPECT_FALSE(table_->pfnClosePort(&notAPort));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  SetLastError(0);
  // Level 3 is refused even with no buffer and no output pointers.
  EXPECT_FALSE(table_->pfnEnumPorts(monitor_, nullptr, 3, nullptr, 0, nullptr, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_LEVEL));
}

// With no ports key at all, level 2 with no buffer succeeds and sets both outputs from 99 down to
// 0.
TEST_F(MonitorTest, NoPortsKeyLoadsAnEmptyList) {
  ASSERT_NE(Load(), nullptr);
  DWORD needed = 99, count = 99;
  EXPECT_TRUE(table_->pfnEnumPorts(monitor_, nullptr, 2, nullptr, 0, &needed, &count));
  EXPECT_EQ(needed, 0u);
  EXPECT_EQ(count, 0u);
}

TEST_F(MonitorTest, PropertyValueDecidesWhetherTheMonitorLoads) {
  // Longer than a PortConfig, or missing: the monitor does not load.
  std::vector<BYTE> tooLong(sizeof(PortConfig) + 1, 0);
  fixture::WritePortValue(u"Too long", tooLong.data(), tooLong.size());
  SetLastError(0);
  EXPECT_EQ(Load(), nullptr);
  // A value longer than the fixed-size PortConfig fails the read with ERROR_MORE_DATA, and one
  // such entry keeps the whole monitor from loading.
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MORE_DATA));
  Unload();

  // The bad key must go before the next case, or it would fail that Load too.
  platform::spooler::RegistryKey ports;
  ASSERT_EQ(platform::spooler::OpenRegistryKey(platform::spooler::RegistryRoot(), fixture::kPortsKey, ports), 0u);
  ASSERT_EQ(platform::spooler::DeleteRegistryKey(ports, u"Too long"), 0u);
  platform::spooler::RegistryKey bare;
  // A port key that has no property value fails the load with ERROR_FILE_NOT_FOUND.
  ASSERT_EQ(platform::spooler::CreateRegistryKey(ports, u"No value", bare), 0u);
  SetLastError(0);
  EXPECT_EQ(Load(), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  Unload();

  // A shorter value reads as zero beyond its end: here a port of kind 0.
  ASSERT_EQ(platform::spooler::DeleteRegistryKey(ports, u"No value"), 0u);
  // Keys enumerate in name order, so info[0] is the zero-length "Empty" and info[1] is the
  // two-byte "Short", whose first byte yields the TCP/IP description.
  BYTE twoBytes[2] = {4, 0};
  fixture::WritePortValue(u"Short", twoBytes, sizeof twoBytes);
  fixture::WritePortValue(u"Empty", twoBytes, 0);
  ASSERT_NE(Load(), nullptr);
  std::vector<BYTE> buffer(4096);
  DWORD needed = 0, count = 0;
  ASSERT_TRUE(table_->pfnEnumPorts(monitor_, nullptr, 2, buffer.data(), buffer.size(), &needed, &count));
  ASSERT_EQ(count, 2u);
  auto* info = reinterpret_cast<PORT_INFO_2W*>(buffer.data());
  EXPECT_EQ(std::u16string(info[0].pPortName), u"Empty");
  EXPECT_EQ(std::u16string(info[0].pDescription), u"NULL Port");
  EXPECT_EQ(std::u16string(info[1].pDescription), u"TCP/IP Port");
}

TEST_F(MonitorTest, EnumPortsCountsAndPacksExactly) {
  fixture::WritePort(u"IP_10.0.0.1", fixture::TcpConfig(u"10.0.0.1", 9100));
  fixture::WritePort(u"LPR queue", fixture::LprConfig(u"10.0.0.2", u"lp", false));
  PortConfig file = {};
  file.kind = PORT_KIND_FILE;
  fixture::WritePort(u"F", file);
  PortConfig other = {};
  // The monitor has no description for kind 7. That port lists with an empty description and
  // write-only type, but it still loads.
  other.kind = 7;
  fixture::WritePort(u"Odd", other);
  ASSERT_NE(Load(), nullptr);

  struct Expected {
    const char16_t *name, *description;
    DWORD type;
  };
  // Keys enumerate in name order.
  const Expected expected[] = {{u"F", u"FILE Port", PORT_TYPE_WRITE},
                               {u"IP_10.0.0.1", u"TCP/IP Port", PORT_TYPE_WRITE | PORT_TYPE_READ},
                               {u"LPR queue", u"TCP/IP Port", PORT_TYPE_WRITE},
                               {u"Odd", u"", PORT_TYPE_WRITE}};
  DWORD need1 = 0, need2 = 0;
  for (const auto& e : expected) {
    size_t name = std::char_traits<char16_t>::length(e.name), text = std::char_traits<char16_t>::length(e.description);
    // Level 1 needs the struct plus the name and its terminator, at 2 bytes per unit.
    need1 += sizeof(PORT_INFO_1W) + 2 * (name + 1);
    // Level 2 adds three strings: the name, the monitor name of 15 units, and the description,
    // plus three terminators. For "F" that is the struct plus 2 × (1 + 15 + 9 + 3) = 56 bytes.
    need2 += sizeof(PORT_INFO_2W) + 2 * (name + 15 + text + 3);
  }
  for (DWORD level : {1u, 2u}) {
    DWORD exact = level == 1 ? need1 : need2;
    std::vector<BYTE> buffer(exact);
    DWORD needed = 0, count = 77;
    SetLastError(0);
    // With one byte less than needed, the call fails with ERROR_INSUFFICIENT_BUFFER, still reports
    // the exact size, and sets count from 77 to 0.
    EXPECT_FALSE(table_->pfnEnumPorts(monitor_, nullptr, level, buffer.data(), exact - 1, &needed, &count));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(needed, exact);
    EXPECT_EQ(count, 0u);
    // The exact size is enough, so the packing leaves no padding beyond the sum computed above.
    ASSERT_TRUE(table_->pfnEnumPorts(monitor_, nullptr, level, buffer.data(), exact, &needed, &count));
    ASSERT_EQ(count, 4u);
    for (DWORD i = 0; i < count; ++i) {
      if (level == 1) {
        EXPECT_EQ(std::u16string(reinterpret_cast<PORT_INFO_1W*>(buffer.data())[i].pName), expected[i].name);
        continue;
      }
      const auto& info = reinterpret_cast<PORT_INFO_2W*>(buffer.data())[i];
      EXPECT_EQ(std::u16string(info.pPortName), expected[i].name);
      EXPECT_EQ(std::u16string(info.pMonitorName), u"HALBERN KV Port");
      EXPECT_EQ(std::u16string(info.pDescription), expected[i].description);
      EXPECT_EQ(info.fPortType, expected[i].type) << i;
      EXPECT_EQ(info.Reserved, 0u);
    }
    // The strings fill the buffer from its end: the first port's name ends it.
    auto* first = level == 1 ? reinterpret_cast<PORT_INFO_1W*>(buffer.data())[0].pName
                             : reinterpret_cast<PORT_INFO_2W*>(buffer.data())[0].pPortName;
    // The name "F" is one unit plus its terminator, 4 bytes, and it ends at the buffer's last
    // byte.
    EXPECT_EQ(reinterpret_cast<BYTE*>(first) + 2 * (1 + 1), buffer.data() + exact);
  }
}

TEST_F(MonitorTest, OpenPortIgnoresCaseAndRefusesUnknownNames) {
  fixture::WritePort(u"Halbern Port 10.0.0.1", fixture::TcpConfig(u"10.0.0.1", 9100));
  ASSERT_NE(Load(), nullptr);
  HANDLE port = Open(u"HALBERN PORT 10.0.0.1");
  ASSERT_NE(port, nullptr);
  DWORD returned = 5;
  SetLastError(0);
  // A TCP/IP port does not support GetPrinterDataFromPort, and it sets returned from 5 to 0.
  EXPECT_FALSE(table_->pfnGetPrinterDataFromPort(port, 0, nullptr, nullptr, 0, nullptr, 0, &returned));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_SUPPORTED));
  EXPECT_EQ(returned, 0u);
  EXPECT_TRUE(table_->pfnClosePort(port));

  // A prefix of a known name and the empty name are both unknown ports.
  for (const char16_t* name : {u"Halbern Port", u""}) {
    std::u16string text(name);
    HANDLE none = nullptr;
    SetLastError(0);
    EXPECT_FALSE(table_->pfnOpenPort(monitor_, text.data(), &none));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_UNKNOWN_PORT));
  }
}

TEST_F(MonitorTest, NullPortTakesAndDiscardsDocuments) {
  PortConfig null = {};
  fixture::WritePort(u"NUL", null);
  ASSERT_NE(Load(), nullptr);
  HANDLE port = Open(u"NUL");
  DWORD returned = 5;
  // The null port accepts GetPrinterDataFromPort, which the TCP/IP port refuses.
  EXPECT_TRUE(table_->pfnGetPrinterDataFromPort(port, 0, nullptr, nullptr, 0, nullptr, 0, &returned));
  BYTE data[100] = {};
  DWORD written = 0;
  SetLastError(0);
  // Writing without a document, starting a second document and ending an ended one all fail with
  // ERROR_INVALID_PARAMETER. Inside a document, every byte counts as written.
  EXPECT_FALSE(table_->pfnWritePort(port, data, sizeof data, &written));  // no document yet
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  ASSERT_TRUE(StartDoc(port));
  SetLastError(0);
  EXPECT_FALSE(StartDoc(port));  // one document at a time
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_TRUE(table_->pfnWritePort(port, data, sizeof data, &written));
  EXPECT_EQ(written, sizeof data);
  EXPECT_TRUE(table_->pfnEndDocPort(port));
  SetLastError(0);
  EXPECT_FALSE(table_->pfnEndDocPort(port));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_TRUE(table_->pfnClosePort(port));
}

// Writes a job in chunks as the spooler does, taking partial writes.
bool WriteAll(LPMONITOR2 table, HANDLE port, const std::string& data, size_t chunk) {
  // Advances by what each call reports, so a call that returns TRUE after writing 0 bytes sends
  // the same chunk again. A FALSE return ends the loop without saying how much went out.
  for (size_t at = 0; at < data.size();) {
    DWORD written = 0;
    DWORD size = static_cast<DWORD>(std::min(chunk, data.size() - at));
    if (!table->pfnWritePort(port, reinterpret_cast<LPBYTE>(const_cast<char*>(data.data() + at)), size, &written))
      return false;
    at += written;
  }
  return true;
}

TEST_F(MonitorTest, RawJobsArriveByteForByte) {
  peers::RawSink sink(peers::SinkMode::Record);
  fixture::WritePort(u"Raw", fixture::TcpConfig(u"127.0.0.1", sink.Port()));
  ASSERT_NE(Load(), nullptr);
  HANDLE port = Open(u"Raw");
  COMMTIMEOUTS timeouts = kTimeouts;
  std::string expected;
  // Each of the three documents is its own connection on one open port. The sink must see three
  // connections, with the jobs joined in order.
  for (size_t size : {1u, 5000u, 300000u}) {
    std::string job(size, '\0');
    // The byte at i is (i × 131 + size) & 0xFF, which differs between jobs: the 1-byte job is just
    // the byte 1. A reordered or repeated chunk therefore changes what is received.
    for (size_t i = 0; i < size; ++i) job[i] = static_cast<char>((i * 131 + size) & 0xFF);
    ASSERT_TRUE(table_->pfnSetPortTimeOuts(port, &timeouts, 0));
    ASSERT_TRUE(StartDoc(port)) << GetLastError();
    ASSERT_TRUE(WriteAll(table_, port, job, 4096));
    ASSERT_TRUE(table_->pfnEndDocPort(port));
    expected += job;
  }
  EXPECT_TRUE(table_->pfnClosePort(port));
  ASSERT_TRUE(sink.WaitForConnections(3));
  EXPECT_TRUE(sink.Received() == expected) << sink.Received().size() << " bytes instead of " << expected.size();
}

TEST_F(MonitorTest, RefusingPrinterIsTriedTwiceThenNotReady) {
  // Nothing listens on ClosedPort, so every connect is refused.
  fixture::WritePort(u"Nobody", fixture::TcpConfig(u"127.0.0.1", peers::ClosedPort()));
  ASSERT_NE(Load(), nullptr);
  HANDLE port = Open(u"Nobody");
  DWORD start = GetTickCount();
  SetLastError(0);
  EXPECT_FALSE(StartDoc(port));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_READY));
  // The 1000 ms lower bound shows that a second connect followed a pause.
  EXPECT_GE(GetTickCount() - start, 1000u) << "the second connect comes after a pause of 1000 ms";
  // Nothing is left in progress: the spooler may start the document again.
  SetLastError(0);
  EXPECT_FALSE(StartDoc(port));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_READY));
  EXPECT_TRUE(table_->pfnClosePort(port));
}

TEST_F(MonitorTest, UnresolvableHostFailsTheDocument) {
  // Names under .invalid never resolve, and the failed lookup is reported as
  // ERROR_INVALID_PARAMETER rather than the ERROR_NOT_READY of a refused connect.
  fixture::WritePort(u"Nowhere", fixture::TcpConfig(u"no-such-printer.invalid", 9100));
  ASSERT_NE(Load(), nullptr);
  HANDLE port = Open(u"Nowhere");
  SetLastError(0);
  EXPECT_FALSE(StartDoc(port));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_TRUE(table_->pfnClosePort(port));
}

TEST_F(MonitorTest, StalledPrinterTimesOutWithinTheWaitLimit) {
  peers::RawSink sink(peers::SinkMode::Stall);
  PortConfig config = fixture::TcpConfig(u"127.0.0.1", sink.Port());
  config.waitTimeout = 300;  // each wait
  fixture::WritePort(u"Stall", config);
  ASSERT_NE(Load(), nullptr);
  HANDLE port = Open(u"Stall");
  COMMTIMEOUTS timeouts = {0, 0, 300, 0, 30000};  // a write call may take 30 s
  ASSERT_TRUE(table_->pfnSetPortTimeOuts(port, &timeouts, 0));
  ASSERT_TRUE(StartDoc(port));
  // 64 MiB is far more than the socket buffers take, so the write must stop short.
  std::string job(64 << 20, 'x');
  DWORD written = 0;
  SetLastError(0);
  // The socket buffers take part of the job; then the wait for more ends
  // after the wait limit, long before the write's budget.
  DWORD start = GetTickCount();
  BOOL ok = table_->pfnWritePort(port, reinterpret_cast<LPBYTE>(job.data()), static_cast<DWORD>(job.size()), &written);
  DWORD elapsed = GetTickCount() - start;
  EXPECT_LT(written, job.size());
  // The call counts as a success exactly when some bytes went out. With nothing written it fails.
  EXPECT_EQ(ok, written > 0 ? TRUE : FALSE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_READY));
  EXPECT_GE(elapsed, 300u);
  EXPECT_LT(elapsed, 30000u) << "ended by the write's budget, not by the wait limit";
  // The close waits for the printer at most its limit (here 5 s, the
  // shortest), not the 60 s linger time of the socket.
  SetLastError(0);
  start = GetTickCount();
  EXPECT_FALSE(table_->pfnEndDocPort(port)) << "the printer read nothing";
  elapsed = GetTickCount() - start;
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_TIMEOUT));
  EXPECT_GE(elapsed, 5000u);
  EXPECT_LT(elapsed, 60000u);
  EXPECT_TRUE(table_->pfnClosePort(port));
}

TEST_F(MonitorTest, ResetMidJobClosesTheConnectionAndFailsTheJob) {
  constexpr uint64_t kReadBeforeReset = 100000;
  // The sink reads exactly 100000 bytes and then resets the connection.
  peers::RawSink sink(peers::SinkMode::Reset, kReadBeforeReset);
  fixture::WritePort(u"Reset", fixture::TcpConfig(u"127.0.0.1", sink.Port()));
  ASSERT_NE(Load(), nullptr);
  HANDLE port = Open(u"Reset");
  COMMTIMEOUTS timeouts = kTimeouts;
  ASSERT_TRUE(table_->pfnSetPortTimeOuts(port, &timeouts, 0));
  DWORD jobId = QueueJob(u"Reset");
  ASSERT_TRUE(StartDoc(port, jobId));
  std::string chunk(16384, 'r');
  DWORD failedWith = 0;
  uint64_t sent = 0;
  // At most 4096 chunks of 16384 bytes (64 MiB) are offered, and the loop stops at the first
  // failure, keeping its error.
  for (int i = 0; i < 4096 && !failedWith; ++i) {
    DWORD written = 0;
    SetLastError(0);
    if (!table_->pfnWritePort(port, reinterpret_cast<LPBYTE>(chunk.data()), chunk.size(), &written))
      failedWith = GetLastError();
    sent += written;
  }
  // After the reset the connection is gone for good: no reopening after the
  // first byte, so the job cannot be reported as delivered.
  EXPECT_TRUE(failedWith == ERROR_INVALID_PARAMETER || failedWith == ERROR_NOT_READY) << failedWith;
  DWORD written = 0;
  SetLastError(0);
  // After the failure the port refuses every further write with ERROR_INVALID_PARAMETER.
  EXPECT_FALSE(table_->pfnWritePort(port, reinterpret_cast<LPBYTE>(chunk.data()), chunk.size(), &written));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  SetLastError(0);
  EXPECT_FALSE(table_->pfnEndDocPort(port));
  // EndDocPort reports the reset itself.
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(WSAECONNRESET));
  EXPECT_TRUE(table_->pfnClosePort(port));
  EXPECT_EQ(sink.Hash().bytes, kReadBeforeReset);
  EXPECT_GT(sent, kReadBeforeReset) << "the socket took more than the printer read";
  platform::spooler::JobRecord job;
  ASSERT_EQ(platform::spooler::ReadJobRecord(jobId, job), 0u);
  EXPECT_NE(job.status & JOB_STATUS_ERROR, 0u);
  EXPECT_EQ(job.status & JOB_STATUS_COMPLETE, 0u) << "not marked sent to the printer";
}

// A raw job is delivered only when the printer read all of it and ended the
// connection; the job record says which.
TEST_F(MonitorTest, HowTheConnectionEndsDecidesTheJob) {
  struct Case {
    const char* what;
    peers::SinkMode mode;
    uint64_t cut;
    size_t size;
    DWORD error;  // 0: delivered
  };
  // Only "read and closed" delivers. Every case in which the printer did not read the whole job
  // ends in an error, and the error tells how the connection ended.
  const Case cases[] = {
      {"read and closed", peers::SinkMode::Record, 0, 5000, 0},
      {"reset after 1000 bytes", peers::SinkMode::Reset, 1000, 5000, WSAECONNRESET},
      {"closed without reading", peers::SinkMode::Close, 0, 100, WSAECONNRESET},
      {"closed after 1000 bytes", peers::SinkMode::Close, 1000, 300000, WSAECONNRESET},
      {"never read a small job", peers::SinkMode::Stall, 0, 100, ERROR_TIMEOUT},
  };
  ASSERT_NE(Load(), nullptr);
  for (const Case& c : cases) {
    peers::RawSink sink(c.mode, c.cut);
    fixture::WritePort(u"Ending", fixture::TcpConfig(u"127.0.0.1", sink.Port()));
    // The monitor reads its ports when it loads, so each new sink port needs a fresh Load.
    Unload();
    ASSERT_NE(Load(), nullptr);
    HANDLE port = Open(u"Ending");
    COMMTIMEOUTS timeouts = kTimeouts;
    ASSERT_TRUE(table_->pfnSetPortTimeOuts(port, &timeouts, 0));
    DWORD jobId = QueueJob(u"Ending");
    ASSERT_TRUE(StartDoc(port, jobId)) << c.what;
    // In the close-without-reading case, the writes start only after the sink has taken the
    // connection.
    if (c.mode == peers::SinkMode::Close && c.cut == 0) ASSERT_TRUE(sink.WaitForConnections(1)) << c.what;
    std::string job(c.size, 'j');
    // The result is ignored because a failing connection shows in EndDocPort's answer and error.
    WriteAll(table_, port, job, 4096);
    SetLastError(0);
    EXPECT_EQ(table_->pfnEndDocPort(port), c.error ? FALSE : TRUE) << c.what;
    EXPECT_EQ(GetLastError(), c.error) << c.what;
    EXPECT_TRUE(table_->pfnClosePort(port));
    platform::spooler::JobRecord record;
    ASSERT_EQ(platform::spooler::ReadJobRecord(jobId, record), 0u);
    // Exactly one of ERROR and COMPLETE must be set: COMPLETE for the delivered case and ERROR for
    // every other.
    EXPECT_EQ(record.status & (JOB_STATUS_ERROR | JOB_STATUS_COMPLETE),
              static_cast<DWORD>(c.error ? JOB_STATUS_ERROR : JOB_STATUS_COMPLETE))
        << c.what;
  }
}

TEST_F(MonitorTest, WithoutTimeOutsOnlyASingleSendSucceeds) {
  peers::RawSink sink(peers::SinkMode::Stall);
  PortConfig config = fixture::TcpConfig(u"127.0.0.1", sink.Port());
  config.waitTimeout = 300;
  fixture::WritePort(u"Budget", config);
  ASSERT_NE(Load(), nullptr);
  HANDLE port = Open(u"Budget");
  // SetPortTimeOuts is never called here, so every write has a budget of 0.
  ASSERT_TRUE(StartDoc(port));
  // One send call takes a small write whole.
  std::string small(100, 's');
  DWORD written = 0;
  EXPECT_TRUE(table_->pfnWritePort(port, reinterpret_cast<LPBYTE>(small.data()), small.size(), &written));
  EXPECT_EQ(written, small.size());
  // A write larger than the socket can take at once needs more time than a
  // budget of 0: it stops with ERROR_TIMEOUT or, once nothing more fits,
  // ERROR_NOT_READY.
  std::string large(64 << 20, 'l');
  SetLastError(0);
  // Only the shortfall and the error are checked, since either error may end this write.
  table_->pfnWritePort(port, reinterpret_cast<LPBYTE>(large.data()), large.size(), &written);
  EXPECT_LT(written, large.size());
  DWORD error = GetLastError();
  EXPECT_TRUE(error == ERROR_TIMEOUT || error == ERROR_NOT_READY) << error;
  SetLastError(0);
  // The 100 bytes the socket took are never read by the stalled printer, so the document cannot
  // end well.
  EXPECT_FALSE(table_->pfnEndDocPort(port)) << "the printer read nothing";
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_TIMEOUT));
  EXPECT_TRUE(table_->pfnClosePort(port));
}

}  // namespace

namespace {

// LPR needs the reserved ports 515 and 721-731.
bool CanUseReservedPorts() { return geteuid() == 0; }

class LprTest : public MonitorTest {
 protected:
  // Skips after the fixture's own SetUp, so TearDown still runs for a skipped test.
  void SetUp() override {
    MonitorTest::SetUp();
    if (!CanUseReservedPorts()) GTEST_SKIP() << "LPR needs root for ports 515 and 721-731";
  }
};

std::string Preamble(const std::string& queue, const std::string& job, const std::string& size) {
  // Control file lines: host PC1, user ab, print the data file as is, then unlink it. For job
  // "1234" the control text is 5 + 4 + 12 + 12 = 33 bytes.
  std::string control = "HPC1\nPab\nldfA" + job + "PC1\nUdfA" + job + "PC1\n";
  // Receive-job command, then the control file subcommand with its length, the control text and a
  // NUL, then the data file subcommand. With job 1234 the second line is "\x0233 cfA1234PC1\n".
  return "\x02" + queue + "\n" + "\x02" + std::to_string(control.size()) + " cfA" + job + "PC1\n" + control +
         std::string(1, '\0') + "\x03" + size + " dfA" + job + "PC1\n";
}

TEST_F(LprTest, PreambleBytesWithAndWithoutByteCount) {
  struct Case {
    const char16_t* port;
    const char* address;
    bool byteCount;
    DWORD jobId;
    std::string expected;
  };
  // The data carries the bytes 0x02 and 0x03, which must pass as plain data.
  std::string data = "label data\x02\x03";
  // Each port has its own loopback address, so each case gets its own peer. Without a byte count
  // the job number is used as given, even though the store has no such job.
  Case cases[] = {
      {u"Unknown size", "127.0.0.2", false, 1234, Preamble("lp", "1234", "125899906843000")},
      {u"Exact size", "127.0.0.3", true, 0, ""},
  };
  for (const auto& c : cases) {
    fixture::WritePort(c.port, fixture::LprConfig(platform::Utf8ToUtf16(c.address), u"lp", c.byteCount));
  }
  ASSERT_NE(Load(), nullptr);
  // The job sent from its file is one of the store, whose status is read
  // while it goes out.
  Case& exact = cases[1];
  exact.jobId = QueueJob(exact.port);
  char job[8];
  // The expected name follows the monitor's three-digit job numbers: job 5 gives "005".
  std::snprintf(job, sizeof job, "%03lu", static_cast<unsigned long>(exact.jobId));
  // The data is compared only by hash. With a byte count, the conversation ends with one NUL after
  // the data.
  exact.expected = Preamble("lp", job, std::to_string(data.size())) + '\0';
  for (const auto& c : cases) {
    peers::LpdPeer lpd(c.address);
    ASSERT_TRUE(lpd.Listening());
    HANDLE port = Open(c.port);
    COMMTIMEOUTS timeouts = kTimeouts;
    ASSERT_TRUE(table_->pfnSetPortTimeOuts(port, &timeouts, 0));
    ASSERT_TRUE(StartDoc(port, c.jobId)) << GetLastError();
    // Chunks of 5 bytes split the 12 bytes of data into writes of 5, 5 and 2.
    ASSERT_TRUE(WriteAll(table_, port, data, 5));
    ASSERT_TRUE(table_->pfnEndDocPort(port)) << GetLastError();
    ASSERT_TRUE(lpd.WaitForConnections(1));
    EXPECT_EQ(lpd.Conversation(), c.expected);
    peers::StreamHash expectedData;
    expectedData.Add(data.data(), data.size());
    EXPECT_EQ(lpd.DataHash().value, expectedData.value);
    EXPECT_GE(lpd.LastSourcePort(), 721);
    EXPECT_LE(lpd.LastSourcePort(), 731);
    EXPECT_TRUE(table_->pfnClosePort(port));
  }
}

TEST_F(LprTest, QueueNameFillsItsFieldAndLosesWhatWouldBreakTheCommand) {
  struct Case {
    std::u16string queue;  // the field's units; 32 of them leave no terminator
    std::string sent;
  };
  const std::u16string full = u"abcdefghijklmnopqrstuvwxyz012345";
  const Case cases[] = {
      {full, "abcdefghijklmnopqrstuvwxyz012345"},
      {u"label queue", "labelqueue"},
      {u"lp\n2\tx\x7f", "lp2x"},
      {u"\u00e9tiquettes", "\xe9tiquettes"},
  };
  ASSERT_EQ(full.size(), 32u);
  for (size_t i = 0; i < std::size(cases); ++i) {
    // The queue starts empty, and memcpy then puts raw units into the field. The 32-unit case
    // therefore fills it with no terminator.
    PortConfig config = fixture::LprConfig(u"127.0.0.6", u"", false);
    std::memcpy(config.queueName, cases[i].queue.data(), cases[i].queue.size() * sizeof(WCHAR));
    fixture::WritePort(u"Queue " + std::u16string(1, char16_t(u'0' + i)), config);
  }
  ASSERT_NE(Load(), nullptr);
  for (size_t i = 0; i < std::size(cases); ++i) {
    peers::LpdPeer lpd("127.0.0.6");
    ASSERT_TRUE(lpd.Listening());
    std::u16string name = u"Queue " + std::u16string(1, char16_t(u'0' + i));
    HANDLE port = Open(name.c_str());
    COMMTIMEOUTS timeouts = kTimeouts;
    ASSERT_TRUE(table_->pfnSetPortTimeOuts(port, &timeouts, 0));
    // Job 5 is not in the store, so the data file sizes play no part here.
    ASSERT_TRUE(StartDoc(port, 5)) << i << ": " << GetLastError();
    std::string data = "x";
    ASSERT_TRUE(WriteAll(table_, port, data, 1));
    EXPECT_TRUE(table_->pfnEndDocPort(port)) << GetLastError();
    ASSERT_TRUE(lpd.WaitForConnections(1));
    std::string conversation = lpd.Conversation();
    // Only the receive-job line is checked. Spaces, newline, tab and DEL are dropped, and é
    // arrives as the single byte 0xE9.
    EXPECT_EQ(conversation.substr(0, conversation.find('\n') + 1), "\x02" + cases[i].sent + "\n") << i;
    EXPECT_TRUE(table_->pfnClosePort(port));
  }
}

// Host and user names go in the system's code page: a Japanese name of six
// characters takes 12 bytes and fits the 15 the control file allows.
TEST_F(LprTest, UserNameGoesInTheSystemsCodePage) {
  // The code page and the user must be set before Load and StartDoc, which build the control file.
  platform::SetAnsiCodePage(932);
  platform::SetCurrentUser("山田太郎花子", true);
  fixture::WritePort(u"Named", fixture::LprConfig(u"127.0.0.11", u"lp", false));
  ASSERT_NE(Load(), nullptr);
  peers::LpdPeer lpd("127.0.0.11");
  ASSERT_TRUE(lpd.Listening());
  HANDLE port = Open(u"Named");
  COMMTIMEOUTS timeouts = kTimeouts;
  ASSERT_TRUE(table_->pfnSetPortTimeOuts(port, &timeouts, 0));
  // No data is written, yet the control file, with its user line, still goes out during the
  // document.
  ASSERT_TRUE(StartDoc(port, 12)) << GetLastError();
  EXPECT_TRUE(table_->pfnEndDocPort(port)) << GetLastError();
  ASSERT_TRUE(lpd.WaitForConnections(1));
  // All 12 bytes must be present, with the newline right after them, so nothing was cut or added.
  EXPECT_NE(lpd.Conversation().find("\nP\x8e\x52\x93\x63\x91\xbe\x98\x59\x89\xd4\x8e\x71\n"), std::string::npos)
      << lpd.Conversation();
  EXPECT_TRUE(table_->pfnClosePort(port));
}

TEST_F(LprTest, PrinterThatAnswersNonZeroOrResetsFailsTheDocument) {
  struct Case {
    peers::LpdAnswer answer;
    int step;
  };
  fixture::WritePort(u"Refusing", fixture::LprConfig(u"127.0.0.4", u"lp", false));
  PortConfig stalling = fixture::LprConfig(u"127.0.0.4", u"lp", false);
  // Only the stalling case uses a 300 ms wait, so its StartDoc fails quickly.
  stalling.waitTimeout = 300;
  fixture::WritePort(u"Stalling", stalling);
  ASSERT_NE(Load(), nullptr);
  // The step is the point in the exchange where the peer misbehaves. Every case fails inside
  // StartDoc with ERROR_NOT_READY, so the preamble exchange happens while the document starts.
  for (Case c : {Case{peers::LpdAnswer::NonZeroAtStep, 0}, Case{peers::LpdAnswer::NonZeroAtStep, 3},
                 Case{peers::LpdAnswer::ResetAtStep, 2}, Case{peers::LpdAnswer::StallAtStep, 1}}) {
    peers::LpdPeer lpd("127.0.0.4", c.answer, c.step);
    ASSERT_TRUE(lpd.Listening());
    HANDLE port = Open(c.answer == peers::LpdAnswer::StallAtStep ? u"Stalling" : u"Refusing");
    COMMTIMEOUTS timeouts = kTimeouts;
    ASSERT_TRUE(table_->pfnSetPortTimeOuts(port, &timeouts, 0));
    SetLastError(0);
    EXPECT_FALSE(StartDoc(port, 8));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_READY)) << c.step;
    // The peer stops before the port closes.
    lpd.Stop();
    EXPECT_TRUE(table_->pfnClosePort(port));
  }
}

TEST_F(LprTest, AllSourcePortsBusyFailsAfterTheEleventh) {
  std::vector<int> busy;
  // All eleven source ports 721 to 731 are held on every address, so no LPR connection can be
  // bound.
  for (uint16_t source = 721; source <= 731; ++source) busy.push_back(peers::Listen("0.0.0.0", source));
  peers::LpdPeer lpd("127.0.0.5");
  fixture::WritePort(u"Busy", fixture::LprConfig(u"127.0.0.5", u"lp", false));
  ASSERT_NE(Load(), nullptr);
  HANDLE port = Open(u"Busy");
  DWORD start = GetTickCount();
  SetLastError(0);
  EXPECT_FALSE(StartDoc(port, 9));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_READY));
  EXPECT_GE(GetTickCount() - start, 1000u) << "100 ms before each of the next ten ports";
  // The peer received nothing at all.
  EXPECT_EQ(lpd.Conversation(), "");
  for (int fd : busy) peers::CloseSocket(fd);
  EXPECT_TRUE(table_->pfnClosePort(port));
}

}  // namespace
