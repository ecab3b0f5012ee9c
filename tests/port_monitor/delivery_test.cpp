// How a document ends when things go wrong: LPR servers that refuse the job
// at its end or hang up in the middle of the data, LPR with an exact byte
// count retrying while the printer cannot be reached or stops reading, the
// temporary file's folder, and a failed status connection undoing the main
// one.
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <string>
#include <thread>

#include "monitor_fixture.h"
#include "peers.h"

namespace {

using fixture::MonitorTest;
using platform::spooler::JobRecord;

// In COMMTIMEOUTS field order: no read interval or per-byte timeouts, a 3000 ms total read timeout
// and a 30000 ms total write timeout. Print and the folder test set these on every port before
// StartDoc.
constexpr COMMTIMEOUTS kTimeouts = {0, 0, 3000, 0, 30000};

// Each byte depends only on its position, so a dropped, repeated or reordered piece changes the
// hash. Byte i is (i * 131) >> 3 truncated to char: i = 1 gives 16, i = 2 gives 32, i = 8 gives
// 131.
std::string Pattern(size_t size) {
  std::string data(size, '\0');
  for (size_t i = 0; i < size; ++i) data[i] = static_cast<char>((i * 131) >> 3);
  return data;
}

// A record that cannot be read yields 0xFFFFFFFF, which keeps every bit of any mask. A check
// expecting exactly COMPLETE or exactly ERROR then fails instead of passing on a missing job.
DWORD JobStatus(DWORD id) {
  JobRecord job;
  return platform::spooler::ReadJobRecord(id, job) == ERROR_SUCCESS ? job.status : 0xFFFFFFFF;
}

// Ors `bits` into the stored status and keeps the bits already set; the update must return 0.
void SetJobBits(DWORD id, DWORD bits) {
  ASSERT_EQ(platform::spooler::UpdateJobRecord(id,
                                               [&](JobRecord& job) {
                                                 job.status |= bits;
                                                 return DWORD{ERROR_SUCCESS};
                                               }),
            0u);
}

// Overlapping matches count, since each search restarts one past the previous hit: "aaa" holds
// "aa" twice.
size_t Count(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

class DeliveryTest : public MonitorTest {
 protected:
  // A document of `data` on an opened port, ended by EndDocPort; returns its
  // answer with the last error in `error`.
  BOOL Print(HANDLE port, DWORD jobId, const std::string& data, DWORD& error) {
    COMMTIMEOUTS timeouts = kTimeouts;
    EXPECT_TRUE(table_->pfnSetPortTimeOuts(port, &timeouts, 0));
    // When StartDoc fails, nothing is written, EndDocPort is not called and the error is
    // StartDoc's own.
    if (!StartDoc(port, jobId)) {
      error = GetLastError();
      return FALSE;
    }
    // Writes pieces of at most 4096 bytes and advances by what the port reports written, so 5000
    // bytes go as 4096 then 904. A failed write only stops the loop; EndDocPort still runs, and
    // the cases judge its answer.
    for (size_t at = 0; at < data.size();) {
      DWORD written = 0;
      DWORD size = static_cast<DWORD>(std::min<size_t>(4096, data.size() - at));
      if (!table_->pfnWritePort(port, reinterpret_cast<LPBYTE>(const_cast<char*>(data.data() + at)), size, &written))
        break;
      at += written;
    }
    // Clearing the last error first means a successful EndDocPort that sets no error leaves
    // `error` at 0, the value the delivered cases expect.
    SetLastError(0);
    BOOL ended = table_->pfnEndDocPort(port);
    error = GetLastError();
    return ended;
  }

  // Files the monitor left in a folder.
  static size_t TemporaryFiles(const std::string& folder) {
    size_t count = 0;
    // rfind from position 0 matches only at the start, so only names beginning with "HAL" count.
    for (const auto& entry : std::filesystem::directory_iterator(folder))
      if (entry.path().filename().string().rfind("HAL", 0) == 0) ++count;
    return count;
  }
};

class LprDeliveryTest : public DeliveryTest {
 protected:
  void SetUp() override {
    DeliveryTest::SetUp();
    // A skip in SetUp skips the test body as well, so without root these tests report as skipped.
    if (geteuid() != 0) GTEST_SKIP() << "LPR needs root for ports 515 and 721-731";
  }
};

TEST_F(LprDeliveryTest, ServersAnswerAndHangUpsDecideTheJob) {
  struct Case {
    const char* what;
    bool byteCount;
    peers::LpdAnswer answer;
    // With ResetInDataOnce, the peer breaks the connection after this many data bytes, as the
    // expected hash of the next test shows.
    int step;
    size_t size;
    DWORD error;  // 0: delivered
  };
  // The streamed hang-up ends in WSAECONNRESET with no second attempt. 300000 bytes lie far past
  // the break at 1000, so the break falls inside the data.
  const Case cases[] = {
      {"unknown size, answered 0", false, peers::LpdAnswer::Zero, 0, 5000, 0},
      {"unknown size, answered 1", false, peers::LpdAnswer::NonZeroAtEnd, 0, 5000, ERROR_BAD_NET_RESP},
      {"unknown size, hang-up in the data", false, peers::LpdAnswer::ResetInDataOnce, 1000, 300000, WSAECONNRESET},
      {"exact size, final zero byte answered 1", true, peers::LpdAnswer::NonZeroAtEnd, 0, 5000, ERROR_BAD_NET_RESP},
  };
  fixture::WritePort(u"Streamed", fixture::LprConfig(u"127.0.0.7", u"lp", false));
  fixture::WritePort(u"Counted", fixture::LprConfig(u"127.0.0.7", u"lp", true));
  ASSERT_NE(Load(), nullptr);
  for (const Case& c : cases) {
    peers::LpdPeer lpd("127.0.0.7", c.answer, c.step, true);
    ASSERT_TRUE(lpd.Listening());
    const char16_t* name = c.byteCount ? u"Counted" : u"Streamed";
    HANDLE port = Open(name);
    DWORD jobId = QueueJob(name), error = 0;
    // FALSE is expected exactly when the case names an error; the last error must then equal it,
    // and must be 0 otherwise.
    EXPECT_EQ(Print(port, jobId, Pattern(c.size), error), c.error ? FALSE : TRUE) << c.what;
    EXPECT_EQ(error, c.error) << c.what;
    // Exactly one of the two bits must be set: ERROR for a failed case, COMPLETE for a delivered
    // one.
    EXPECT_EQ(JobStatus(jobId) & (JOB_STATUS_ERROR | JOB_STATUS_COMPLETE),
              static_cast<DWORD>(c.error ? JOB_STATUS_ERROR : JOB_STATUS_COMPLETE))
        << c.what;
    EXPECT_TRUE(table_->pfnClosePort(port));
  }
}

TEST_F(LprDeliveryTest, ExactSizeJobGoesAgainWholeAfterAHangUp) {
  peers::LpdPeer lpd("127.0.0.8", peers::LpdAnswer::ResetInDataOnce, 20000);
  ASSERT_TRUE(lpd.Listening());
  fixture::WritePort(u"Counted", fixture::LprConfig(u"127.0.0.8", u"lp", true));
  ASSERT_NE(Load(), nullptr);
  HANDLE port = Open(u"Counted");
  DWORD jobId = QueueJob(u"Counted"), error = 0;
  std::string data = Pattern(100000);
  EXPECT_TRUE(Print(port, jobId, data, error)) << error;
  ASSERT_TRUE(lpd.WaitForConnections(2));
  // "\x02lp\n" is LPD's receive-job command for queue lp. Seeing it twice means the retry began a
  // new conversation rather than resuming the old one.
  EXPECT_EQ(Count(lpd.Conversation(), "\x02lp\n"), 2u) << "a second conversation from the start";
  peers::StreamHash expected;
  expected.Add(data.data(), 20000);  // what the first connection took before it broke
  // DataHash spans both connections, so the expected stream is the 20000 bytes the broken
  // connection took, then all 100000 again: 120000 bytes in all.
  expected.Add(data.data(), data.size());
  EXPECT_EQ(lpd.DataHash().bytes, expected.bytes);
  EXPECT_EQ(lpd.DataHash().value, expected.value);
  EXPECT_EQ(JobStatus(jobId) & (JOB_STATUS_ERROR | JOB_STATUS_COMPLETE), static_cast<DWORD>(JOB_STATUS_COMPLETE));
  EXPECT_TRUE(table_->pfnClosePort(port));
}

// While the printer refuses the job, the job shows the error and the
// monitor tries again, a second apart, until the job is deleted or
// restarted, or the printer takes it.
TEST_F(LprDeliveryTest, ExactSizeJobRetriesEverySecondUntilStoppedOrDelivered) {
  struct Case {
    const char* what;
    DWORD stopBits;  // 0: the printer takes the job instead
    DWORD error;
  };
  const Case cases[] = {
      {"deleted", JOB_STATUS_DELETING, ERROR_PRINT_CANCELLED},
      {"restarted", JOB_STATUS_RESTART, ERROR_PRINT_CANCELLED},
      {"printer back", 0, 0},
  };
  fixture::WritePort(u"Counted", fixture::LprConfig(u"127.0.0.9", u"lp", true));
  ASSERT_NE(Load(), nullptr);
  for (const Case& c : cases) {
    // The peer is held by pointer so the "printer back" case can destroy it and listen anew on the
    // same address.
    auto refusing = std::make_unique<peers::LpdPeer>("127.0.0.9", peers::LpdAnswer::NonZeroAtStep, 0);
    ASSERT_TRUE(refusing->Listening());
    HANDLE port = Open(u"Counted");
    DWORD jobId = QueueJob(u"Counted");
    DWORD start = GetTickCount();
    // EndDocPort keeps retrying while the printer refuses, so Print runs on another thread while
    // this one changes the job or the printer; get() waits for the document's end. The lambda
    // takes port and jobId by reference, and both live until get() in the same iteration.
    auto ended = std::async(std::launch::async, [&] {
      DWORD error = 0;
      BOOL delivered = Print(port, jobId, Pattern(30000), error);
      return std::make_pair(delivered, error);
    });
    // Two connections mean at least one retry happened, and by then the job must show the error.
    ASSERT_TRUE(refusing->WaitForConnections(2)) << c.what;
    EXPECT_NE(JobStatus(jobId) & JOB_STATUS_ERROR, 0u) << c.what;
    DWORD elapsed = GetTickCount() - start;
    int attempts = refusing->Connections();
    // The count may not exceed one plus the whole seconds elapsed: after 2500 ms, at most 3
    // connections.
    EXPECT_LE(attempts, static_cast<int>(elapsed / 1000) + 1) << c.what << ": a second between attempts";
    if (c.stopBits) {
      SetJobBits(jobId, c.stopBits);
    } else {
      // The refusing peer goes first so that the accepting one can take the same address; its
      // default answers let the next retry deliver.
      refusing.reset();
      refusing = std::make_unique<peers::LpdPeer>("127.0.0.9");
    }
    auto [delivered, error] = ended.get();
    EXPECT_EQ(delivered, c.error ? FALSE : TRUE) << c.what;
    EXPECT_EQ(error, c.error) << c.what;
    DWORD status = JobStatus(jobId);
    EXPECT_EQ(status & JOB_STATUS_COMPLETE, c.error ? 0u : static_cast<DWORD>(JOB_STATUS_COMPLETE)) << c.what;
    if (!c.error) {
      EXPECT_EQ(status & JOB_STATUS_ERROR, 0u) << c.what << ": the error is cleared once sent";
    }
    EXPECT_TRUE(table_->pfnClosePort(port));
  }
}

// A printer that stops reading in the middle of the data keeps its
// connection: the job shows the error while the sends fail, and once the
// printer reads again the rest follows on the same connection, every byte
// once and in order.
TEST_F(LprDeliveryTest, ExactSizeJobWaitsForAPrinterThatStopsReading) {
  // The peer stops reading after 100000 data bytes and stays paused until Resume.
  peers::LpdPeer lpd("127.0.0.12", peers::LpdAnswer::PauseInDataOnce, 100000);
  ASSERT_TRUE(lpd.Listening());
  PortConfig config = fixture::LprConfig(u"127.0.0.12", u"lp", true);
  config.waitTimeout = 300;  // ms: the limit of each wait for the printer
  fixture::WritePort(u"Counted", config);
  ASSERT_NE(Load(), nullptr);
  HANDLE port = Open(u"Counted");
  DWORD jobId = QueueJob(u"Counted");
  std::string data = Pattern(16 << 20);  // far more than the connection's buffers hold
  auto ended = std::async(std::launch::async, [&] {
    DWORD error = 0;
    BOOL delivered = Print(port, jobId, data, error);
    return std::make_pair(delivered, error);
  });
  bool shown = false;
  // Polls every 10 ms for up to 3000 rounds, about 30 s, for the error bit to appear while the
  // sends fail.
  for (int round = 0; round < 3000 && !shown; ++round) {
    shown = (JobStatus(jobId) & JOB_STATUS_ERROR) != 0;
    if (!shown) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(shown) << "a send that the printer does not take shows the error";
  lpd.Resume();
  auto [delivered, error] = ended.get();
  EXPECT_TRUE(delivered) << error;
  // A single preamble shows there was no reconnection, and the hash below shows each byte arrived
  // once.
  EXPECT_EQ(Count(lpd.Conversation(), "\x02lp\n"), 1u) << "one conversation";
  peers::StreamHash expected;
  expected.Add(data.data(), data.size());
  EXPECT_EQ(lpd.DataHash().bytes, expected.bytes);
  EXPECT_EQ(lpd.DataHash().value, expected.value);
  EXPECT_EQ(JobStatus(jobId) & (JOB_STATUS_ERROR | JOB_STATUS_COMPLETE), static_cast<DWORD>(JOB_STATUS_COMPLETE));
  EXPECT_TRUE(table_->pfnClosePort(port));
}

TEST_F(LprDeliveryTest, ExactSizeJobOfNoBytesMakesNoConnection) {
  peers::LpdPeer lpd("127.0.0.10");
  ASSERT_TRUE(lpd.Listening());
  fixture::WritePort(u"Counted", fixture::LprConfig(u"127.0.0.10", u"lp", true));
  ASSERT_NE(Load(), nullptr);
  HANDLE port = Open(u"Counted");
  DWORD error = 0;
  // With empty data no WritePort runs, yet EndDocPort must still report success.
  EXPECT_TRUE(Print(port, QueueJob(u"Counted"), "", error)) << error;
  // A connection would have had its preamble answered before EndDocPort returned.
  EXPECT_EQ(lpd.Conversation(), "");
  // Together with the empty conversation, this shows the peer was never reached.
  EXPECT_EQ(lpd.LastSourcePort(), 0);
  EXPECT_TRUE(table_->pfnClosePort(port));
}

// The printer's spool folder, else the spooler's default one, else the
// temporary folder; a folder that cannot take the file falls back to the
// temporary folder too.
TEST_F(DeliveryTest, TemporaryFileFolderAndItsFallback) {
  // Three folders inside the test's own folder; TMPDIR points the temporary fallback at the third.
  std::string own = folder_ + "/printer", shared = folder_ + "/default", temporary = folder_ + "/temp";
  for (const std::string& folder : {own, shared, temporary}) std::filesystem::create_directory(folder);
  setenv("TMPDIR", temporary.c_str(), 1);
  struct Case {
    const char* what;
    std::string printerFolder, defaultFolder;
    // Refers to one of the three strings above, which outlive the cases array.
    const std::string& expected;
  };
  const Case cases[] = {
      {"the printer's", own, shared, own},
      {"the default", "", shared, shared},
      {"none", "", "", temporary},
      {"a missing one", folder_ + "/missing", shared, temporary},
  };
  fixture::WritePort(u"Counted", fixture::LprConfig(u"127.0.0.1", u"lp", true));
  ASSERT_NE(Load(), nullptr);
  // The stored size counts the terminator, so a 6-unit folder name takes 14 bytes.
  auto setFolder = [](const char16_t* key, const char16_t* value, const std::string& folder) {
    HKEY opened = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, key, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &opened, nullptr), 0);
    std::u16string text = platform::Utf8ToUtf16(folder);
    ASSERT_EQ(RegSetValueExW(opened, value, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                             static_cast<DWORD>((text.size() + 1) * sizeof(WCHAR))),
              0);
    RegCloseKey(opened);
  };
  for (const Case& c : cases) {
    // Both values are rewritten in every case, so no folder from an earlier case lingers.
    setFolder(u"System\\CurrentControlSet\\Control\\Print\\Printers\\Label printer", u"SpoolDirectory",
              c.printerFolder);
    setFolder(u"System\\CurrentControlSet\\Control\\Print\\Printers", u"DefaultSpoolDirectory", c.defaultFolder);
    HANDLE port = Open(u"Counted");
    COMMTIMEOUTS timeouts = kTimeouts;
    ASSERT_TRUE(table_->pfnSetPortTimeOuts(port, &timeouts, 0));
    ASSERT_TRUE(StartDoc(port, QueueJob(u"Counted"))) << c.what;
    // Right after StartDoc the file must be in the expected folder and in neither of the other
    // two; after EndDocPort it must be gone.
    for (const std::string& folder : {own, shared, temporary})
      EXPECT_EQ(TemporaryFiles(folder), folder == c.expected ? 1u : 0u) << c.what << ": " << folder;
    EXPECT_TRUE(table_->pfnEndDocPort(port));  // no bytes: nothing sent
    EXPECT_EQ(TemporaryFiles(c.expected), 0u) << c.what << ": removed at the end";
    EXPECT_TRUE(table_->pfnClosePort(port));
  }
  unsetenv("TMPDIR");
}

TEST_F(DeliveryTest, FailedStatusConnectionUndoesTheMainOne) {
  std::string temporary = folder_ + "/temp";
  std::filesystem::create_directory(temporary);
  setenv("TMPDIR", temporary.c_str(), 1);
  peers::RawSink sink(peers::SinkMode::Record);
  PortConfig raw = fixture::TcpConfig(u"127.0.0.1", sink.Port());
  // Both ports share a closed status port, so their status connection fails; each wait is limited
  // to 200 ms.
  raw.statusPort = peers::ClosedPort();
  raw.waitTimeout = 200;
  PortConfig counted = fixture::LprConfig(u"127.0.0.1", u"lp", true);
  counted.statusPort = raw.statusPort;
  counted.waitTimeout = 200;
  fixture::WritePort(u"Raw", raw);
  fixture::WritePort(u"Counted", counted);
  ASSERT_NE(Load(), nullptr);
  for (const char16_t* name : {u"Raw", u"Counted"}) {
    HANDLE port = Open(name);
    SetLastError(0);
    // StartDoc must fail with ERROR_OPEN_FAILED even though the raw sink accepts the main
    // connection.
    EXPECT_FALSE(StartDoc(port, QueueJob(name)));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_OPEN_FAILED));
    EXPECT_TRUE(table_->pfnClosePort(port));
  }
  // The sink sees one connection that carried no bytes: the main connection was opened and then
  // closed once the status connection failed.
  ASSERT_TRUE(sink.WaitForConnections(1)) << "the raw connection was closed";
  EXPECT_EQ(sink.Received(), "");
  EXPECT_EQ(TemporaryFiles(temporary), 0u) << "the temporary file was removed";
  unsetenv("TMPDIR");
}

}  // namespace
