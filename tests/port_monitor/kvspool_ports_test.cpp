// kvspool's port and job commands run as a user runs them, on the test's
// store: the ports it adds are what the monitor loads, and a job kept in
// error can be looked at and sent again.
#include <stdio.h>
#include <sys/wait.h>

#include "despool_fixture.h"

namespace {

using namespace platform::spooler;

using Outcome = fixture::ToolRun;

// Runs the kvspool tool against the test's store through RunKvspool, which merges standard error
// into the output.
class KvspoolPortsTest : public fixture::DespoolTest {
 protected:
  static Outcome Run(const std::vector<std::string>& arguments) { return fixture::RunKvspool(arguments); }

  // Reads a port's "Property" value back as a PortConfig. A value of another type or size shows up
  // as a failed EXPECT. Copying only the smaller of the two sizes keeps a short value from
  // overrunning, and the rest stays zero.
  PortConfig StoredConfig(const std::u16string& port) {
    RegistryKey key;
    RegistryValue value;
    PortConfig config = {};
    EXPECT_EQ(OpenRegistryKey(RegistryRoot(), fixture::kPortsKey + u"\\" + port, key), 0u);
    EXPECT_EQ(QueryRegistryValue(key, u"Property", value), 0u);
    EXPECT_EQ(value.type, static_cast<DWORD>(REG_BINARY));
    EXPECT_EQ(value.data.size(), sizeof config);
    std::memcpy(&config, value.data.data(), std::min(value.data.size(), sizeof config));
    return config;
  }
};

TEST_F(KvspoolPortsTest, AddedPortsAreWhatTheMonitorLoads) {
  // The monitor must be registered first; without it, add-port refuses, as the end of the next
  // test shows.
  EXPECT_EQ(Run({"register-monitor"}).exitCode, 0);
  Outcome raw = Run({"add-port", "IP_10.1.2.3", "--host", "10.1.2.3"});
  EXPECT_EQ(raw.exitCode, 0) << raw.output;
  Outcome lpr = Run({"add-port", "Queue", "--host", "printer.example", "--lpr", "labels", "--byte-count"});
  EXPECT_EQ(lpr.exitCode, 0) << lpr.output;

  // Given only a host, a port takes the raw protocol, TCP port 10000, a 10000 ms wait, the same
  // five timeouts TcpConfig writes, and no status port.
  PortConfig config = StoredConfig(u"IP_10.1.2.3");
  EXPECT_EQ(config.kind, static_cast<DWORD>(PORT_KIND_TCPIP));
  EXPECT_EQ(config.protocol, static_cast<DWORD>(PORT_PROTOCOL_RAW));
  EXPECT_EQ(config.portNumber, 10000u);
  EXPECT_EQ(config.waitTimeout, 10000u);
  const DWORD dialogTimeouts[5] = {0, 0, 5000, 0, 5000};
  EXPECT_EQ(std::memcmp(config.timeoutSet, dialogTimeouts, sizeof dialogTimeouts), 0);
  EXPECT_EQ(config.statusPort, 0u);
  EXPECT_EQ(std::u16string(config.hostAddress), u"10.1.2.3");
  EXPECT_EQ(std::u16string(config.ipAddressText), u"10.1.2.3");
  config = StoredConfig(u"Queue");
  EXPECT_EQ(config.protocol, static_cast<DWORD>(PORT_PROTOCOL_LPR));
  EXPECT_EQ(config.lprByteCount, 1u);
  EXPECT_EQ(std::u16string(config.queueName), u"labels");
  EXPECT_EQ(std::u16string(config.hostAddress), u"printer.example");
  // The numeric host is also copied into ipAddressText, while the host name leaves it empty.
  EXPECT_EQ(config.ipAddressText[0], 0);

  // Another process loads the monitor with both ports.
  Outcome listed = Run({"list-ports"});
  EXPECT_EQ(listed.exitCode, 0);
  // The listing is matched as whole lines, column padding included, so a change in the tool's
  // column widths fails these checks.
  EXPECT_NE(listed.output.find("IP_10.1.2.3              HALBERN KV Port    TCP/IP Port  write,read  raw 10.1.2.3:10000"),
            std::string::npos)
      << listed.output;
  EXPECT_NE(listed.output.find("Queue                    HALBERN KV Port    TCP/IP Port  write       lpr "
                               "printer.example queue \"labels\", byte count"),
            std::string::npos)
      << listed.output;

  // "queue" deletes the port named "Queue", so names match without regard to case; the refusal of
  // "used" next to "Used" below shows the same rule.
  EXPECT_EQ(Run({"delete-port", "queue"}).exitCode, 0);
  RegistryKey gone;
  EXPECT_EQ(OpenRegistryKey(RegistryRoot(), fixture::kPortsKey + u"\\Queue", gone),
            static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

TEST_F(KvspoolPortsTest, RefusesBadPortsAndPortsInUse) {
  ASSERT_EQ(Run({"add-port", "Used", "--host", "127.0.0.1"}).exitCode, 0);
  AddPrinter(u"Labels", u"Used");
  struct Case {
    std::vector<std::string> arguments;
    const char* message;
  };
  // The length cases sit one past what the fields hold: a 49-character host against a 49-unit
  // field that needs its terminator, and a 32-character queue against 32 units.
  const Case cases[] = {
      {{"add-port", "a:b", "--host", "h"}, "\"a:b\" is not a port name"},
      {{"add-port", std::string(64, 'p'), "--host", "h"}, "is not a port name"},
      {{"add-port", "P"}, "--host is missing"},
      {{"add-port", "P", "--host", std::string(49, 'h')}, "--host takes a host name"},
      {{"add-port", "P", "--host", "h", "--port", "0"}, "a TCP port number is 1 to 65535"},
      {{"add-port", "P", "--host", "h", "--port", "65536"}, "a TCP port number is 1 to 65535"},
      {{"add-port", "P", "--host", "h", "--byte-count"}, "--byte-count needs --lpr"},
      {{"add-port", "P", "--host", "h", "--lpr", std::string(32, 'q')}, "--lpr takes a queue name"},
      {{"add-port", "used", "--host", "h"}, "a port named \"used\" exists"},
      {{"delete-port", "Nothing"}, "no port named \"Nothing\""},
      {{"delete-port", "Used"}, "printer \"Labels\" uses the port"},
  };
  for (const auto& c : cases) {
    Outcome outcome = Run(c.arguments);
    // Each refusal must exit with 1 and print its case's message somewhere in the output.
    EXPECT_EQ(outcome.exitCode, 1) << c.arguments[1];
    EXPECT_NE(outcome.output.find(c.message), std::string::npos) << outcome.output;
  }
  // Nothing of the refused ports reached the registry: the monitor still loads.
  DWORD needed = 0, count = 0;
  // The first call passes no buffer and only learns the size needed. A count of one, "Used", means
  // none of the refused ports was written.
  EnumPortsW(nullptr, 1, nullptr, 0, &needed, &count);
  std::vector<BYTE> buffer(needed);
  ASSERT_TRUE(EnumPortsW(nullptr, 1, buffer.data(), needed, &needed, &count));
  EXPECT_EQ(count, 1u);

  // Without the monitor there is nowhere to add a port.
  RegistryKey monitors;
  ASSERT_EQ(OpenRegistryKey(RegistryRoot(), u"SYSTEM\\CurrentControlSet\\Control\\Print\\Monitors", monitors), 0u);
  // Keys are deleted child first: the port, then Ports, then the monitor's own key.
  ASSERT_EQ(DeleteRegistryKey(monitors, u"HALBERN KV Port\\Ports\\Used"), 0u);
  ASSERT_EQ(DeleteRegistryKey(monitors, u"HALBERN KV Port\\Ports"), 0u);
  ASSERT_EQ(DeleteRegistryKey(monitors, u"HALBERN KV Port"), 0u);
  Outcome unregistered = Run({"add-port", "P", "--host", "h"});
  EXPECT_EQ(unregistered.exitCode, 1);
  EXPECT_NE(unregistered.output.find("\"HALBERN KV Port\" is not registered"), std::string::npos);
}

TEST_F(KvspoolPortsTest, JobInErrorIsShownAndSentAgain) {
  uint16_t printerPort = peers::ClosedPort();
  ASSERT_EQ(Run({"add-port", "Later", "--host", "127.0.0.1", "--port", std::to_string(printerPort)}).exitCode, 0);
  AddPrinter(u"Offline", u"Later");
  // Print waits for the spooler's verdict, so the job is already in error when show-job runs.
  DWORD id = Print(u"Offline", 4321);
  std::string number = std::to_string(id);

  Outcome shown = Run({"show-job", number});
  EXPECT_EQ(shown.exitCode, 0);
  EXPECT_NE(shown.output.find("status:    error (not delivered (error 21, 0 of 4321 bytes sent))"), std::string::npos) << shown.output;
  EXPECT_NE(shown.output.find("size:      4321 bytes"), std::string::npos) << shown.output;

  // While the port is still closed, retry-job fails with exit code 1 and the same reason.
  Outcome failed = Run({"retry-job", number});
  EXPECT_EQ(failed.exitCode, 1);
  EXPECT_NE(failed.output.find("was not printed: not delivered (error 21, 0 of 4321 bytes sent)"), std::string::npos) << failed.output;

  // A sink now listening on the printer's port lets the retry deliver all 4321 bytes, after which
  // the job leaves the queue.
  peers::RawSink sink(peers::SinkMode::Record, 0, printerPort);
  Outcome retried = Run({"retry-job", number});
  EXPECT_EQ(retried.exitCode, 0) << retried.output;
  EXPECT_NE(retried.output.find("job " + number + ": 4321 bytes printed"), std::string::npos) << retried.output;
  ASSERT_TRUE(sink.WaitForConnections(1));
  EXPECT_EQ(sink.Received().size(), 4321u);
  JobRecord job;
  EXPECT_FALSE(JobExists(id, job));

  // Once the job is gone, both commands fail and report that there is no job with that number.
  for (const char* command : {"show-job", "retry-job"}) {
    Outcome missing = Run({command, number});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_NE(missing.output.find("no job " + number), std::string::npos) << missing.output;
  }
}

}  // namespace
