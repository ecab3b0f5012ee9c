// The application's LPR device: a job reaches an LPD queue whole, announced
// with its exact size, as the same job reaches a printer's raw socket; an
// LPD that cannot take it yet keeps the job waiting with the reason shown,
// one that does not acknowledge the data fails it, and bad queue names are
// refused when the device opens.
#include <poll.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>

#include "app_lpr_device.h"
#include "app_fixture.h"
#include "lprng.h"

namespace {

using kvapptest::Application;
using kvapptest::RasterFile;

constexpr char kHost[] = "PC1";  // the computer name the application is given
constexpr auto kPatience = std::chrono::seconds(20);  // a safety net against a hang

// A listening loopback socket on a free port.
int Listen(int& port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  ::bind(fd, reinterpret_cast<sockaddr*>(&address), size);
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
  ::listen(fd, 4);
  port = ntohs(address.sin_port);
  return fd;
}

// Exactly `count` bytes, or fewer when the peer ends or the patience does.
std::string ReadBytes(int fd, size_t count) {
  std::string bytes;
  const auto end = std::chrono::steady_clock::now() + kPatience;
  char buffer[65536];
  while (bytes.size() < count && std::chrono::steady_clock::now() < end) {
    pollfd ready = {fd, POLLIN, 0};
    if (::poll(&ready, 1, 100) <= 0) continue;
    const ssize_t n = ::read(fd, buffer, std::min(sizeof buffer, count - bytes.size()));
    if (n <= 0) break;
    bytes.append(buffer, static_cast<size_t>(n));
  }
  return bytes;
}

std::string ReadLine(int fd) {
  std::string line;
  for (std::string c; (c = ReadBytes(fd, 1)).size() == 1 && c != "\n";) line += c;
  return line;
}

// A raw printer port: everything one connection sends.
class RawSink {
 public:
  RawSink() : listener_(Listen(port_)) {
    thread_ = std::thread([this] {
      const int fd = ::accept(listener_, nullptr, nullptr);
      std::string all;
      for (std::string part; !(part = ReadBytes(fd, 1 << 20)).empty();) all += part;
      ::close(fd);
      std::lock_guard lock(mutex_);
      bytes_ = all;
      done_ = true;
    });
  }
  ~RawSink() {
    ::shutdown(listener_, SHUT_RDWR);
    thread_.join();
    ::close(listener_);
  }
  int port() const { return port_; }
  // The connection's bytes once it has ended (the device closes after the job).
  std::string Bytes() {
    for (auto end = std::chrono::steady_clock::now() + kPatience; std::chrono::steady_clock::now() < end;) {
      {
        std::lock_guard lock(mutex_);
        if (done_) return bytes_;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return {};
  }

 private:
  int port_ = 0;
  int listener_;
  std::thread thread_;
  std::mutex mutex_;  // over bytes_ and done_
  std::string bytes_;
  bool done_ = false;
};

// A small LPD (RFC 1179 receive-job) that refuses the first connections'
// receive-job command, then takes jobs and answers their data file with
// `dataAnswer`.
class ScriptedLpd {
 public:
  struct Job {
    std::string queue, controlCommand, controlFile, dataCommand, data;
  };

  ScriptedLpd(int refusals, char dataAnswer) : listener_(Listen(port_)) {
    thread_ = std::thread([this, refusals, dataAnswer] {
      for (int connection = 0;; ++connection) {
        const int fd = ::accept(listener_, nullptr, nullptr);
        if (fd < 0) return;
        Serve(fd, connection < refusals, dataAnswer);
        ::close(fd);
      }
    });
  }
  ~ScriptedLpd() {
    ::shutdown(listener_, SHUT_RDWR);
    thread_.join();
    ::close(listener_);
  }
  int port() const { return port_; }
  int connections() const { return connections_; }
  std::vector<Job> Jobs() {
    std::lock_guard lock(mutex_);
    return jobs_;
  }

 private:
  void Serve(int fd, bool refuse, char dataAnswer) {
    ++connections_;
    Job job;
    job.queue = ReadLine(fd);
    if (refuse) {
      ::write(fd, "\1", 1);
      return;
    }
    ::write(fd, "", 1);
    job.controlCommand = ReadLine(fd);
    ::write(fd, "", 1);
    job.controlFile = ReadBytes(fd, std::stoul(job.controlCommand.substr(1)) + 1);
    ::write(fd, "", 1);
    job.dataCommand = ReadLine(fd);
    ::write(fd, "", 1);
    const std::string data = ReadBytes(fd, std::stoul(job.dataCommand.substr(1)) + 1);
    job.data = data.substr(0, data.size() - 1);
    ::write(fd, &dataAnswer, 1);
    std::lock_guard lock(mutex_);
    jobs_.push_back(job);
  }

  int port_ = 0;
  int listener_;
  std::thread thread_;
  std::atomic<int> connections_ = 0;
  std::mutex mutex_;  // over jobs_
  std::vector<Job> jobs_;
};

// The application, named PC1, serving a KV-730Ne on a device.
class LprDeviceTest : public ::testing::Test {
 protected:
  void SetUp() override { ::setenv("KV_COMPUTER_NAME", kHost, 1); }
  void TearDown() override { ::unsetenv("KV_COMPUTER_NAME"); }
  // A folder of its own for each application of a test.
  std::string Folder(const char* name) {
    std::filesystem::create_directories(folder_.path() / name);
    return (folder_.path() / name).string();
  }
  std::string ServerLog(const char* name) {
    std::ifstream file(folder_.path() / name / "server.log");
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  }
  // A picture job to the application on an LPD; its id.
  int PrintPicture(Application& app) {
    int jobId = 0;
    EXPECT_EQ(app.Print("KV-730Ne", KV_SAMPLE_PNG, "image/png", 1, nullptr, jobId), IPP_STATUS_OK);
    return jobId;
  }
  static std::string LpdUri(const ScriptedLpd& lpd) {
    return "lpr://127.0.0.1:" + std::to_string(lpd.port()) + "/labels";
  }
  kvtest::TempDir folder_;
};

TEST_F(LprDeviceTest, AJobReachesARealLpdAsItReachesTheRawPort) {
  const std::string why = lprng::Unavailable();
  if (!why.empty()) GTEST_SKIP() << why;
  lprng::Server lpd("kvlabels");
  ASSERT_TRUE(lpd.Running()) << lpd.Problem();
  RawSink sink;
  // Pages enough for a stream of several of the transport's chunks.
  const std::string job = RasterFile(folder_.path(), 80, 55, 203, 12);
  std::string raw;
  {
    Application app(Folder("raw"), "kv730ne", "socket://127.0.0.1:" + std::to_string(sink.port()));
    int jobId = 0;
    ASSERT_EQ(app.Print("KV-730Ne", job, "image/pwg-raster", 2, "oe_kv-80x55mm_80x55mm", jobId), IPP_STATUS_OK);
    EXPECT_EQ(app.EndedJobState("KV-730Ne", jobId), IPP_JSTATE_COMPLETED);
    raw = sink.Bytes();
  }
  // On the raw port the application asks after the first label whether the
  // printer stopped; the sink does not answer, so it is asked no more. An LPD
  // has no way back: nothing is asked there.
  const std::string question =
      kvtest::request_frame(kvtest::request(kvprinter::model_info(kvprinter::Model::Kv730Ne), "ERS"));
  const size_t asked = raw.find(question);
  ASSERT_NE(asked, std::string::npos);
  raw.erase(asked, question.size());
  EXPECT_EQ(raw.find(question), std::string::npos);
  ASSERT_GT(raw.size(), 3u * 65536) << raw.size();

  Application app(Folder("lpr"), "kv730ne", "lpr://127.0.0.1/kvlabels");
  int jobId = 0;
  ASSERT_EQ(app.Print("KV-730Ne", job, "image/pwg-raster", 2, "oe_kv-80x55mm_80x55mm", jobId), IPP_STATUS_OK)
      << ServerLog("lpr") << lpd.Log();
  EXPECT_EQ(app.EndedJobState("KV-730Ne", jobId), IPP_JSTATE_COMPLETED);
  const std::string path = lpd.DataFile(static_cast<unsigned>(jobId), kHost);
  for (auto end = std::chrono::steady_clock::now() + kPatience;
       std::chrono::steady_clock::now() < end &&
       !(std::filesystem::exists(path) && std::filesystem::file_size(path) >= raw.size());)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  std::ifstream file(path, std::ios::binary);
  const std::string received((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  EXPECT_EQ(received.size(), raw.size()) << lpd.Log();
  EXPECT_TRUE(received == raw) << "the data file differs from the raw port's stream";
}

TEST_F(LprDeviceTest, AnLpdThatRefusesKeepsTheJobWaitingUntilItTakesIt) {
  ScriptedLpd lpd(2, '\0');
  Application app(folder_.path(), "kv730ne", LpdUri(lpd));
  const int jobId = PrintPicture(app);
  EXPECT_EQ(app.EndedJobState("KV-730Ne", jobId), IPP_JSTATE_COMPLETED);
  EXPECT_EQ(app.JobMessageOnce("KV-730Ne", jobId, "."), "Delivered to the LPD at " + LpdUri(lpd).substr(6) + ".");
  EXPECT_EQ(lpd.connections(), 3);
  const auto jobs = lpd.Jobs();
  ASSERT_EQ(jobs.size(), 1u);
  const std::string number = kvtest::digits(jobId % 1000, 3);
  EXPECT_EQ(jobs[0].queue, "\2labels");
  EXPECT_EQ(jobs[0].dataCommand, "\3" + std::to_string(jobs[0].data.size()) + " dfA" + number + kHost);
  EXPECT_EQ(jobs[0].controlCommand,
            "\2" + std::to_string(jobs[0].controlFile.size() - 1) + " cfA" + number + kHost);
  EXPECT_NE(jobs[0].controlFile.find("\nldfA" + number + kHost + "\n"), std::string::npos) << jobs[0].controlFile;
  // The label job as the printer takes it: a spec record first, the end of
  // the job last.
  EXPECT_EQ(jobs[0].data.substr(0, 9), "\x02" "73200PRS");
  EXPECT_NE(jobs[0].data.find("EOP0001"), std::string::npos);
}

TEST_F(LprDeviceTest, DataTheLpdDoesNotAcknowledgeFailsTheJobAndACanceledJobIsDropped) {
  ScriptedLpd lpd(0, '\1');
  Application app(folder_.path(), "kv730ne", LpdUri(lpd));
  int jobId = PrintPicture(app);
  EXPECT_EQ(app.EndedJobState("KV-730Ne", jobId), IPP_JSTATE_ABORTED);
  EXPECT_NE(app.JobMessageOnce("KV-730Ne", jobId, "did not reach the LPD").find("did not accept the data"),
            std::string::npos);
  EXPECT_EQ(lpd.Jobs().size(), 1u);

  ScriptedLpd refusing(1000, '\0');
  Application other(Folder("other"), "kv730ne", LpdUri(refusing));
  jobId = PrintPicture(other);
  EXPECT_NE(other.JobMessageOnce("KV-730Ne", jobId, "Waiting for the LPD")
                .find("the LPD does not take the job for this queue"),
            std::string::npos);
  EXPECT_EQ(other.Cancel("KV-730Ne", jobId), IPP_STATUS_OK);
  EXPECT_EQ(other.EndedJobState("KV-730Ne", jobId), IPP_JSTATE_CANCELED);
  EXPECT_TRUE(refusing.Jobs().empty());
}

void KeepMessage(const char* message, void* messages) { static_cast<std::string*>(messages)->append(message); }

TEST(LprDevice, RefusesQueueNamesThePreambleCannotCarry) {
  kv::app::AddLprScheme();
  for (const char* uri : {"lpr://127.0.0.1/two%20words", "lpr://127.0.0.1/line%0Abreak", "lpr://127.0.0.1/",
                          "lpr://127.0.0.1/a-queue-name-of-thirty-three-chars"}) {
    std::string messages;
    pappl_device_t* device = papplDeviceOpen(uri, "test", KeepMessage, &messages);
    EXPECT_EQ(device, nullptr) << uri;
    if (device) papplDeviceClose(device);
    EXPECT_NE(messages.find("Bad LPD queue name"), std::string::npos) << uri << ": " << messages;
  }
  std::string messages;
  pappl_device_t* device = papplDeviceOpen("lpr://127.0.0.1/labels", "test", KeepMessage, &messages);
  EXPECT_NE(device, nullptr) << messages;
  papplDeviceClose(device);
}

}  // namespace
