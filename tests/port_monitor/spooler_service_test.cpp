// The spooler service as its clients meet it: started on demand and only
// once for a store, however many clients come at the same time; a client
// talking garbage disconnected without harm to the others; another user's
// connection refused; ended by the stop command and by the loss of its
// store.
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include "despool_fixture.h"

namespace {

using namespace platform::spooler;
using Clock = std::chrono::steady_clock;
using fixture::ToolRun;

// Polls until `done` (a safety net against a hang, not a measure).
template <typename Done>
bool Eventually(const Done& done, int limitMs = 30000) {
  for (auto start = Clock::now(); Clock::now() - start < std::chrono::milliseconds(limitMs);
       std::this_thread::sleep_for(std::chrono::milliseconds(5)))
    if (done()) return true;
  return done();
}

bool Running() {
  SpoolerServiceState state;
  return QuerySpoolerService(state) == ERROR_SUCCESS;
}

class SpoolerServiceTest : public fixture::DespoolTest {
 protected:
  std::string SocketPath() const { return folder_ + "/spooler.db-service"; }

  // A raw connection to the service's socket, as any local program could
  // open one; -1 when refused.
  int RawConnection() const {
    int socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, SocketPath().c_str(), sizeof address.sun_path - 1);
    if (connect(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
      close(socket);
      return -1;
    }
    timeval limit{10, 0};
    setsockopt(socket, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    return socket;
  }

  // What the service does with the bytes: true when it ended the connection
  // (end of stream, or a reset as it dropped unread bytes) without a word.
  static bool DisconnectedSilently(int socket, const std::string& bytes) {
    if (!bytes.empty() && send(socket, bytes.data(), bytes.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(bytes.size()))
      return true;  // already gone
    shutdown(socket, SHUT_WR);
    char reply[64];
    ssize_t got = recv(socket, reply, sizeof reply, 0);
    bool reset = got < 0 && errno == ECONNRESET;
    close(socket);
    return got == 0 || reset;
  }

  static std::string Message(uint32_t magic, uint16_t type, uint16_t reserved, uint32_t length,
                             const std::string& payload) {
    std::string bytes(12, '\0');
    std::memcpy(bytes.data(), &magic, 4);
    std::memcpy(bytes.data() + 4, &type, 2);
    std::memcpy(bytes.data() + 6, &reserved, 2);
    std::memcpy(bytes.data() + 8, &length, 4);
    return bytes + payload;
  }

  static std::string Number(uint32_t value) { return std::string(reinterpret_cast<const char*>(&value), 4); }
};

// A store with a driver and no monitor at first.
class SpoolerMonitorsTest : public fixture::StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    DriverRecord driver;
    driver.name = u"KV-730Ne";
    driver.driverPath = u"QDLBPDG7.dll";
    ASSERT_EQ(WriteDriverRecord(driver), 0u);
  }
};

constexpr uint32_t kMagic = 0x5053564B;

TEST_F(SpoolerServiceTest, ClientsAtOnceStartOneServiceAndAllTheirJobsPrintOnce) {
  peers::RawSink sink(peers::SinkMode::Count);
  fixture::WritePort(u"Shared", fixture::TcpConfig(u"127.0.0.1", sink.Port()));
  AddPrinter(u"One", u"Shared");
  AddPrinter(u"Two", u"Shared");
  EXPECT_FALSE(Running()) << "nothing starts it before a client needs it";
  constexpr int kClients = 6;
  CloseStoreConnection();  // each child opens its own
  std::vector<pid_t> children;
  for (int i = 0; i < kClients; ++i) {
    pid_t child = fork();
    if (child == 0) {
      DWORD id = Print(i % 2 ? u"One" : u"Two", 10000 + i);
      std::string detail;
      _exit(FateOfJob(id, detail) == JobFate::Printed ? 0 : 1);
    }
    children.push_back(child);
  }
  int printed = 0;
  for (pid_t child : children) {
    int status = 0;
    waitpid(child, &status, 0);
    printed += WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }
  EXPECT_EQ(printed, kClients);
  ASSERT_TRUE(sink.WaitForConnections(kClients));
  uint64_t expected = 0;
  for (int i = 0; i < kClients; ++i) expected += 10000 + i;
  EXPECT_EQ(sink.Hash().bytes, expected) << "every job once, one at a time on the port";
  EXPECT_EQ(sink.Connections(), kClients);
  struct stat socket {};
  ASSERT_EQ(stat(SocketPath().c_str(), &socket), 0);
  EXPECT_EQ(socket.st_mode & 0777, 0600u);
}

TEST_F(SpoolerServiceTest, GarbageOnTheSocketEndsThatConnectionAlone) {
  ASSERT_EQ(StartSpoolerService(), 0u);
  SpoolerServiceState before;
  ASSERT_EQ(QuerySpoolerService(before), 0u);
  struct Case {
    const char* what;
    std::string bytes;
  };
  const Case cases[] = {
      {"text instead of a header", "GET / HTTP/1.0\r\n\r\n"},
      {"a wrong magic", Message(0x12345678, 7, 0, 0, "")},
      {"an unknown request", Message(kMagic, 99, 0, 0, "")},
      {"a reply sent as a request", Message(kMagic, 0x8007, 0, 0, "")},
      {"reserved bits set", Message(kMagic, 7, 1, 0, "")},
      {"a length beyond the limit", Message(kMagic, 1, 0, 0xFFFFFFF0u, "")},
      {"a payload shorter than its length", Message(kMagic, 1, 0, 8, Number(1))},
      {"a field cut short", Message(kMagic, 1, 0, 2, "ab")},
      {"bytes left over", Message(kMagic, 1, 0, 8, Number(1) + Number(2))},
      {"a text count beyond the payload", Message(kMagic, 4, 0, 8, Number(0) + Number(0x7FFFFFFF))},
      {"an Xcv handle never opened", Message(kMagic, 5, 0, 16, Number(7) + Number(0) + Number(0) + Number(0))},
  };
  for (const Case& c : cases) {
    int socket = RawConnection();
    ASSERT_GE(socket, 0) << c.what;
    if (std::string(c.what) == "an Xcv handle never opened") {
      // Well formed: answered, with the handle refused.
      ASSERT_EQ(send(socket, c.bytes.data(), c.bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(c.bytes.size()));
      char reply[12 + 16];  // header; error, status, needed, an empty block
      ASSERT_EQ(recv(socket, reply, sizeof reply, MSG_WAITALL), static_cast<ssize_t>(sizeof reply)) << c.what;
      uint32_t error = 0;
      std::memcpy(&error, reply + 12, 4);
      EXPECT_EQ(error, static_cast<uint32_t>(ERROR_INVALID_HANDLE));
      close(socket);
      continue;
    }
    EXPECT_TRUE(DisconnectedSilently(socket, c.bytes)) << c.what;
  }
  SpoolerServiceState after;
  ASSERT_EQ(QuerySpoolerService(after), 0u);
  EXPECT_EQ(after.processId, before.processId) << "the same service goes on";
  peers::RawSink sink(peers::SinkMode::Count);
  fixture::WritePort(u"After", fixture::TcpConfig(u"127.0.0.1", sink.Port()));
  AddPrinter(u"After", u"After");
  ASSERT_EQ(StopSpoolerService(), 0u);
  EXPECT_EQ(Await(Print(u"After", 3000)), JobFate::Printed);
}

TEST_F(SpoolerServiceTest, AnotherUsersConnectionIsRefused) {
  if (geteuid() != 0) GTEST_SKIP() << "skipped: needs root to connect as another user";
  passwd* nobody = getpwnam("nobody");
  ASSERT_NE(nobody, nullptr);
  ASSERT_EQ(StartSpoolerService(), 0u);
  // Folder and socket opened up, so that only the service's own check
  // stands between the other user and the spooler.
  ASSERT_EQ(chmod(folder_.c_str(), 0755), 0);
  ASSERT_EQ(chmod(SocketPath().c_str(), 0666), 0);
  int result[2];
  ASSERT_EQ(pipe(result), 0);
  pid_t child = fork();
  if (child == 0) {
    char outcome = 'x';
    if (setgid(nobody->pw_gid) == 0 && setuid(nobody->pw_uid) == 0) {
      int socket = RawConnection();
      outcome = socket < 0 ? 'c' : DisconnectedSilently(socket, Message(kMagic, 7, 0, 0, "")) ? 'r' : 'a';
    }
    [[maybe_unused]] ssize_t ignored = write(result[1], &outcome, 1);
    _exit(0);
  }
  char outcome = 0;
  ASSERT_EQ(read(result[0], &outcome, 1), 1);
  waitpid(child, nullptr, 0);
  close(result[0]);
  close(result[1]);
  chmod(folder_.c_str(), 0700);
  EXPECT_EQ(outcome, 'r') << "x: could not become nobody, c: could not connect, a: answered";
  EXPECT_TRUE(Running()) << "the owner is still served";
}

TEST_F(SpoolerServiceTest, ServiceEndsWhenStoppedOrWhenItsStoreIsGone) {
  ASSERT_EQ(StartSpoolerService(), 0u);
  ToolRun status = fixture::RunKvspool({"service", "status"});
  EXPECT_EQ(status.exitCode, 0) << status.output;
  EXPECT_NE(status.output.find("the spooler service runs"), std::string::npos) << status.output;
  ToolRun stopped = fixture::RunKvspool({"service", "stop"});
  EXPECT_EQ(stopped.exitCode, 0) << stopped.output;
  EXPECT_FALSE(Running()) << "stop returns once the service has ended";
  EXPECT_EQ(fixture::RunKvspool({"service", "status"}).exitCode, 3);
  ToolRun started = fixture::RunKvspool({"service", "start"});
  EXPECT_EQ(started.exitCode, 0) << started.output;
  EXPECT_TRUE(Running());

  auto removed = Clock::now();
  std::filesystem::remove(folder_ + "/spooler.db");
  ASSERT_TRUE(Eventually([] { return !Running(); }));
  std::printf("[ figure ] store deleted: service ended after %.0f ms\n",
              std::chrono::duration<double, std::milli>(Clock::now() - removed).count());
}

// A monitor registered while the service runs is there for the next
// request: the port added through it and listed by the service.
TEST_F(SpoolerMonitorsTest, MonitorRegisteredWhileTheServiceRunsServesItsPorts) {
  ASSERT_EQ(StartSpoolerService(), 0u);
  ToolRun before = fixture::RunKvspool({"list-ports"});
  EXPECT_EQ(before.output.find("HALBERN KV Port"), std::string::npos) << before.output;
  ToolRun registered = fixture::RunKvspool({"register-monitor"});
  ASSERT_EQ(registered.exitCode, 0) << registered.output;
  ToolRun added = fixture::RunKvspool({"add-port", "Late", "--host", "10.1.2.3"});
  EXPECT_EQ(added.exitCode, 0) << added.output;
  ToolRun listed = fixture::RunKvspool({"list-ports"});
  EXPECT_NE(listed.output.find("Late"), std::string::npos) << listed.output;
  EXPECT_TRUE(Running()) << "the same service served them";
}

}  // namespace
