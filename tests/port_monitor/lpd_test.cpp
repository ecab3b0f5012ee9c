// Jobs printed through the spooler to a real LPD (LPRng's lpd on
// 127.0.0.1:515): with an exact byte count the data file it keeps is the
// job, byte for byte; the placeholder size of a job sent without byte count
// is refused by this server, and the job then stays in error, undelivered.
#include <fstream>
#include <memory>
#include <thread>

#include "despool_fixture.h"
#include "lprng.h"

namespace {

using namespace platform::spooler;

constexpr char kQueue[] = "kv";
constexpr char kHost[] = "PC1";  // the computer name the fixture sets

class RealLpdTest : public fixture::DespoolTest {
 protected:
  void SetUp() override {
    DespoolTest::SetUp();
    std::string why = lprng::Unavailable();
    if (!why.empty()) GTEST_SKIP() << why;
    lpd_ = std::make_unique<lprng::Server>(kQueue);
    ASSERT_TRUE(lpd_->Running()) << lpd_->Problem();
  }

  void TearDown() override {
    lpd_.reset();
    DespoolTest::TearDown();
  }

  // The hash of the job's data file once it has all its bytes (the server
  // may still be finishing it when the job is reported sent).
  peers::StreamHash ReceivedData(DWORD job, uint64_t size) {
    std::string path = lpd_->DataFile(job, kHost);
    for (int round = 0; round < 500 && !(std::filesystem::exists(path) && std::filesystem::file_size(path) >= size);
         ++round)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    peers::StreamHash hash;
    std::ifstream file(path, std::ios::binary);
    std::vector<char> buffer(1 << 16);
    while (file.read(buffer.data(), buffer.size()) || file.gcount() > 0) hash.Add(buffer.data(), file.gcount());
    return hash;
  }

  std::unique_ptr<lprng::Server> lpd_;
};

TEST_F(RealLpdTest, JobWithByteCountArrivesByteForByte) {
  fixture::WritePort(u"LPR exact", fixture::LprConfig(u"127.0.0.1", u"kv", true));
  AddPrinter(u"Labels by LPR", u"LPR exact");
  peers::StreamHash sent;
  DWORD id = Print(u"Labels by LPR", 5 * 1024 * 1024 + 77, &sent);
  peers::StreamHash received = ReceivedData(id, sent.bytes);
  EXPECT_EQ(received.bytes, sent.bytes) << lpd_->Log();
  EXPECT_EQ(received.value, sent.value);
  JobRecord job;
  EXPECT_FALSE(JobExists(id, job)) << "a delivered job leaves the queue";
}

TEST_F(RealLpdTest, PlaceholderSizeIsRefusedAndTheJobStaysInError) {
  fixture::WritePort(u"LPR streamed", fixture::LprConfig(u"127.0.0.1", u"kv", false));
  AddPrinter(u"Streamed labels", u"LPR streamed");
  DWORD id = Print(u"Streamed labels", 20000);
  JobRecord job;
  ASSERT_TRUE(JobExists(id, job)) << "an undelivered job stays in the queue";
  EXPECT_NE(job.status & JOB_STATUS_ERROR, 0u);
  EXPECT_EQ(job.status & (JOB_STATUS_PRINTED | JOB_STATUS_PRINTING | JOB_STATUS_DELETED), 0u);
  // StartDocPort failed with ERROR_NOT_READY: the server refused the data file.
  EXPECT_EQ(job.statusText, u"not delivered (error 21, 0 of 20000 bytes sent)");
  EXPECT_FALSE(std::filesystem::exists(lpd_->DataFile(id, kHost)));
  EXPECT_EQ(job.size, 20000u);
}

}  // namespace
