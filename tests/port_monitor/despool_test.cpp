// Jobs printed through the spooler to a printer whose port belongs to
// QDLBPMS7: despooled to the port after EndDocPrinter, with the job's status
// telling what happened.
#include "despool_fixture.h"

namespace {

using namespace platform::spooler;
using fixture::DespoolTest;

TEST_F(DespoolTest, JobLeavesThroughTheMonitorAndIsRemoved) {
  peers::RawSink sink(peers::SinkMode::Hash);
  fixture::WritePort(u"IP_127.0.0.1", fixture::TcpConfig(u"127.0.0.1", sink.Port()));
  AddPrinter(u"Labels", u"IP_127.0.0.1");
  peers::StreamHash sent;
  DWORD id = Print(u"Labels", 3 * 1024 * 1024 + 17, &sent);
  ASSERT_TRUE(sink.WaitForConnections(1));
  EXPECT_EQ(sink.Hash().bytes, sent.bytes);
  EXPECT_EQ(sink.Hash().value, sent.value);
  JobRecord job;
  EXPECT_FALSE(JobExists(id, job)) << "a delivered job leaves the queue";

  // The spooler's port list reaches the monitor.
  DWORD needed = 0, count = 0;
  EnumPortsW(nullptr, 2, nullptr, 0, &needed, &count);
  std::vector<BYTE> buffer(needed);
  ASSERT_TRUE(EnumPortsW(nullptr, 2, buffer.data(), needed, &needed, &count));
  ASSERT_EQ(count, 1u);
  auto* port = reinterpret_cast<PORT_INFO_2W*>(buffer.data());
  EXPECT_EQ(std::u16string(port->pPortName), u"IP_127.0.0.1");
  EXPECT_EQ(std::u16string(port->pMonitorName), u"HALBERN KV Port");
}

TEST_F(DespoolTest, FilePortKeepsTheJob) {
  AddPrinter(u"Kept", u"FILE:");
  DWORD id = Print(u"Kept", 1000);
  JobRecord job;
  ASSERT_TRUE(JobExists(id, job));
  EXPECT_EQ(job.size, 1000u);
  EXPECT_EQ(job.status & (JOB_STATUS_ERROR | JOB_STATUS_PRINTING | JOB_STATUS_SPOOLING), 0u);
}

// A job in error goes again when the user retries it (kvspool's road) or
// restarts it (SetJobW, as a queue window would).
TEST_F(DespoolTest, UndeliveredJobStaysInErrorUntilRetriedOrRestarted) {
  struct Case {
    const char* how;
    bool restart;
  };
  for (const Case& c : {Case{"retried", false}, Case{"restarted", true}}) {
    SCOPED_TRACE(c.how);
    uint16_t printerPort = peers::ClosedPort();
    std::u16string name = platform::Utf8ToUtf16(std::string("Offline ") + c.how);
    fixture::WritePort(name, fixture::TcpConfig(u"127.0.0.1", printerPort));
    AddPrinter(name, name);
    ASSERT_EQ(StopSpoolerService(), 0u);  // its monitor loads the new port when it starts again
    DWORD id = Print(name, 5000);
    JobRecord job;
    ASSERT_TRUE(JobExists(id, job));
    EXPECT_NE(job.status & JOB_STATUS_ERROR, 0u);
    EXPECT_EQ(job.status & (JOB_STATUS_PRINTING | JOB_STATUS_COMPLETE), 0u);

    peers::RawSink sink(peers::SinkMode::Record, 0, printerPort);
    if (c.restart) {
      HANDLE printer = nullptr;
      ASSERT_TRUE(OpenPrinterW(name.data(), &printer, nullptr));
      EXPECT_TRUE(SetJobW(printer, id, 0, nullptr, JOB_CONTROL_RESTART));
      ClosePrinter(printer);
    } else {
      EXPECT_EQ(RetryJob(id), 0u);
    }
    EXPECT_EQ(Await(id), JobFate::Printed);
    ASSERT_TRUE(sink.WaitForConnections(1));
    EXPECT_EQ(sink.Received().size(), 5000u);
    EXPECT_FALSE(JobExists(id, job));
  }
}

// Several hundred MiB pass through the spool file and the port in chunks;
// both ends only hash them.
TEST_F(DespoolTest, LargeJobArrivesByteForByte) {
  peers::RawSink sink(peers::SinkMode::Hash);
  fixture::WritePort(u"Big", fixture::TcpConfig(u"127.0.0.1", sink.Port()));
  AddPrinter(u"Big labels", u"Big");
  peers::StreamHash sent;
  DWORD id = Print(u"Big labels", 256ull << 20, &sent);
  ASSERT_TRUE(sink.WaitForConnections(1, 120000));
  EXPECT_EQ(sink.Hash().bytes, sent.bytes);
  EXPECT_EQ(sink.Hash().value, sent.value);
  JobRecord job;
  EXPECT_FALSE(JobExists(id, job));
}

}  // namespace
