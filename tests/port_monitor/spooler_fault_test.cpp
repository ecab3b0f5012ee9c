// Faults around the spooler's jobs: the program that spools a job and the
// spooler service that sends it killed (SIGKILL) at chosen and at random
// points, then recovered by the next service and through kvspool as a user
// would; concurrent retries and printing programs; a paused queue; a job
// deleted while it is sent; two stores in one folder. For every case: no job is
// reported printed unless the printer received all of it, every job can be
// retried or deleted, nothing is left behind after deletion, and nothing is
// printed twice unless the user asked again.
//
// How long each fault takes to surface (from the kill, or the request, to
// the job reading as it is) is printed as "[ figure ]" lines.
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <random>
#include <thread>

#include "despool_fixture.h"
#include "platform/spooler_monitors.h"

namespace {

using namespace platform::spooler;
using Clock = std::chrono::steady_clock;

using fixture::ToolRun;
constexpr auto Kvspool = fixture::RunKvspool;

double MsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

void Figure(const std::string& what, double ms) { std::printf("[ figure ] %s: %.1f ms\n", what.c_str(), ms); }

// Polls until `done` (a safety net against a hang, not a measure).
bool Eventually(const std::function<bool()>& done, int limitMs = 30000) {
  for (auto start = Clock::now(); MsSince(start) < limitMs; std::this_thread::sleep_for(std::chrono::milliseconds(2)))
    if (done()) return true;
  return done();
}

void Kill(pid_t child) {
  kill(child, SIGKILL);
  int status = 0;
  waitpid(child, &status, 0);
}

class SpoolerFaults : public fixture::DespoolTest {
 protected:
  void SetUp() override {
    if (!std::filesystem::exists(KVSPOOL_PATH)) GTEST_SKIP() << "kvspool is not built";
    DespoolTest::SetUp();
  }

  // A printer on a new port of the monitor, sending to 127.0.0.1:<port>.
  // The port is written as the configuration interface writes it; the
  // service's monitor reads its ports when it loads, so the service is
  // stopped and the next client starts it anew.
  void AddPrinterTo(const std::u16string& name, uint16_t port) {
    std::u16string portName = u"To" + platform::Utf8ToUtf16(std::to_string(port));
    fixture::WritePort(portName, fixture::TcpConfig(u"127.0.0.1", port));
    AddPrinter(name, portName);
    ASSERT_EQ(StopSpoolerService(), 0u);
  }

  // Moves the printer to another printer's address.
  void MovePrinter(const std::u16string& name, uint16_t port) {
    std::u16string portName = u"To" + platform::Utf8ToUtf16(std::to_string(port));
    fixture::WritePort(portName, fixture::TcpConfig(u"127.0.0.1", port));
    PrinterRecord printer;
    ASSERT_EQ(FindPrinterRecord(name, printer), 0u);
    ASSERT_EQ(UpdatePrinterRecord(printer.id, [&](PrinterRecord& changed) {
                changed.portName = portName;
                return DWORD{ERROR_SUCCESS};
              }),
              0u);
    ASSERT_EQ(StopSpoolerService(), 0u);
  }

  // A child process that prints `size` bytes of the fixture's pattern: it
  // spools the job and waits while the spooler service sends it.
  pid_t PrintInChild(const std::u16string& printer, uint64_t size) {
    pid_t child = fork();
    if (child == 0) {
      Print(printer, size);
      _exit(0);
    }
    return child;
  }

  // The job the child is printing, once it exists.
  DWORD FirstJob() {
    std::vector<JobRecord> jobs;
    Eventually([&] { return ListJobRecords(0, jobs) == ERROR_SUCCESS && !jobs.empty(); });
    return jobs.empty() ? 0 : jobs[0].id;
  }

  // Kills the spooler service, if one runs, as a crash would.
  // Returns once it no longer answers.
  void KillService() {
    SpoolerServiceState state;
    if (QuerySpoolerService(state) != ERROR_SUCCESS) return;
    kill(static_cast<pid_t>(state.processId), SIGKILL);
    EXPECT_TRUE(Eventually([&] { return QuerySpoolerService(state) != ERROR_SUCCESS; }));
  }

  DWORD Status(DWORD id) {
    JobRecord job;
    return ReadJobRecord(id, job) == ERROR_SUCCESS ? job.status : JOB_STATUS_DELETED;
  }

  // The job's status as a program reads it, through GetJobW, whose answers
  // are kept while the store does not change.
  DWORD StatusThroughGetJob(HANDLE printer, DWORD id) {
    BYTE buffer[1024];
    DWORD needed = 0;
    if (!GetJobW(printer, id, 1, buffer, sizeof buffer, &needed)) return JOB_STATUS_DELETED;
    return reinterpret_cast<JOB_INFO_1W*>(buffer)->Status;
  }

  size_t FilesInSpoolFolder() {
    std::error_code failed;
    size_t count = 0;
    for ([[maybe_unused]] const auto& entry :
         std::filesystem::directory_iterator(folder_ + "/spooler.db.spool", failed))
      ++count;
    return count;
  }

  static peers::StreamHash PatternHash(uint64_t size) {
    peers::StreamHash hash;
    std::vector<BYTE> chunk(1 << 20);
    for (uint64_t at = 0; at < size;) {
      DWORD part = static_cast<DWORD>(std::min<uint64_t>(chunk.size(), size - at));
      for (DWORD i = 0; i < part; ++i) chunk[i] = static_cast<BYTE>(((at + i) * 2654435761u) >> 13);
      hash.Add(chunk.data(), part);
      at += part;
    }
    return hash;
  }
};

TEST_F(SpoolerFaults, ProgramKilledWhileSpoolingLeavesAJobThatIsDeletedWithItsFile) {
  peers::RawSink sink(peers::SinkMode::Count);
  AddPrinterTo(u"Labels", sink.Port());
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  pid_t child = fork();
  if (child == 0) {
    std::u16string name = u"Labels", document = u"half";
    HANDLE printer = nullptr;
    OpenPrinterW(name.data(), &printer, nullptr);
    DOC_INFO_1W doc = {document.data(), nullptr, nullptr};
    StartDocPrinterW(printer, 1, reinterpret_cast<LPBYTE>(&doc));
    std::vector<BYTE> half(100000, 0x55);
    DWORD written = 0;
    WritePrinter(printer, half.data(), static_cast<DWORD>(half.size()), &written);
    char byte = 1;
    if (write(ready[1], &byte, 1) == 1) pause();
    _exit(1);
  }
  char byte = 0;
  ASSERT_EQ(read(ready[0], &byte, 1), 1);
  close(ready[0]);
  close(ready[1]);
  DWORD id = FirstJob();
  ASSERT_NE(Status(id) & JOB_STATUS_SPOOLING, 0u);
  EXPECT_EQ(Status(id) & JOB_STATUS_ERROR, 0u) << "a live spooler's job is not in error";
  auto killed = Clock::now();
  Kill(child);
  ASSERT_TRUE(Eventually([&] { return (Status(id) & JOB_STATUS_ERROR) != 0; }));
  Figure("spooling program killed: job seen in error", MsSince(killed));

  ToolRun shown = Kvspool({"show-job", std::to_string(id)});
  EXPECT_NE(shown.output.find("ended before the document was complete"), std::string::npos) << shown.output;
  ToolRun retried = Kvspool({"retry-job", std::to_string(id)});
  EXPECT_EQ(retried.exitCode, 1);
  EXPECT_NE(retried.output.find("cannot be sent"), std::string::npos) << retried.output;
  ToolRun deleted = Kvspool({"delete-job", std::to_string(id)});
  EXPECT_EQ(deleted.exitCode, 0) << deleted.output;
  EXPECT_EQ(deleted.output, "deleted job " + std::to_string(id) + "\n");
  EXPECT_EQ(Status(id), static_cast<DWORD>(JOB_STATUS_DELETED));
  EXPECT_EQ(FilesInSpoolFolder(), 0u);
  EXPECT_EQ(sink.Connections(), 0) << "an incomplete document never reaches the printer";
}

// The service dies while the printer takes nothing (its writes block), and
// again after it has handed every byte to the port (the port waits for the
// printer to end the connection). The next service sends the first job
// again by itself, as the printer cannot have had all of it; the second
// stays in error until the user asks, as the printer may have printed it.
TEST_F(SpoolerFaults, ServiceKilledMidJobOrAfterTheLastByteNeverLosesTheJob) {
  struct Case {
    const char* name;
    uint64_t size;
    DWORD waitFor;  // status bit the job shows before the kill
    const char* told;
    bool sentAgainByTheService;
  };
  const Case cases[] = {
      {"mid-job", 8u << 20, JOB_STATUS_PRINTING, "ended before all of it was sent", true},
      {"after the last byte", 2000, JOB_STATUS_COMPLETE, "the printer may have printed it", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    peers::RawSink stalled(peers::SinkMode::Stall);
    std::u16string printer = platform::Utf8ToUtf16(std::string("Labels ") + c.name);
    AddPrinterTo(printer, stalled.Port());
    pid_t child = PrintInChild(printer, c.size);
    DWORD id = FirstJob();
    ASSERT_TRUE(Eventually([&] { return (Status(id) & c.waitFor) == c.waitFor; })) << Status(id);
    HANDLE handle = nullptr;
    ASSERT_TRUE(OpenPrinterW(printer.data(), &handle, nullptr));
    EXPECT_EQ(StatusThroughGetJob(handle, id) & c.waitFor, c.waitFor);
    Kill(child);  // the program waiting for it goes too: the job is the service's alone
    auto killed = Clock::now();
    KillService();
    ASSERT_TRUE(Eventually([&] { return (Status(id) & JOB_STATUS_ERROR) != 0; }));
    EXPECT_TRUE(Eventually([&] { return (StatusThroughGetJob(handle, id) & JOB_STATUS_ERROR) != 0; }, 2000))
        << "a job read before its holder died is not read as in progress ever after";
    ClosePrinter(handle);
    Figure(std::string("service killed ") + c.name + ": job seen in error", MsSince(killed));
    EXPECT_EQ(Status(id) & (JOB_STATUS_PRINTING | JOB_STATUS_PRINTED), 0u);
    ToolRun shown = Kvspool({"show-job", std::to_string(id)});
    EXPECT_NE(shown.output.find(c.told), std::string::npos) << shown.output;

    peers::RawSink working(peers::SinkMode::Hash);
    MovePrinter(printer, working.Port());
    ASSERT_EQ(StartSpoolerService(), 0u);
    if (c.sentAgainByTheService) {
      EXPECT_EQ(Await(id), JobFate::Printed);
      Figure(std::string("service killed ") + c.name + ": job printed by the next service", MsSince(killed));
    } else {
      std::string detail;
      EXPECT_EQ(AwaitJobFate(id, fixture::kSendLimitMs, detail), JobFate::Failed) << detail;
      EXPECT_EQ(working.Connections(), 0) << "nothing goes again unasked";
      ToolRun retried = Kvspool({"retry-job", std::to_string(id)});
      EXPECT_EQ(retried.exitCode, 0) << retried.output;
    }
    ASSERT_TRUE(working.WaitForConnections(1));
    EXPECT_EQ(working.Hash().bytes, c.size);
    EXPECT_EQ(working.Hash().value, PatternHash(c.size).value);
    EXPECT_EQ(Status(id), static_cast<DWORD>(JOB_STATUS_DELETED));
    stalled.Stop();
  }
  EXPECT_EQ(FilesInSpoolFolder(), 0u);
}

// Kills of the printing program and of the service at random points of
// spooling and sending; whatever the point, the job ends printed whole
// exactly once to the printer it was last sent to (by the service, by the
// next service, or by the user's retry), or is deleted without leaving a
// file. A printer that was cut off mid-job may have taken a part.
TEST_F(SpoolerFaults, KilledAtRandomPointsNeverLeavesALieOrALeftover) {
  constexpr uint64_t kSize = 12u << 20;
  const peers::StreamHash pattern = PatternHash(kSize);
  std::mt19937 random(20261216);
  int printed = 0, sentAgain = 0, retried = 0, deleted = 0;
  double slowestSurface = 0;
  for (int round = 0; round < 10; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    peers::RawSink first(peers::SinkMode::Hash), second(peers::SinkMode::Hash);
    std::u16string printer = u"Round " + platform::Utf8ToUtf16(std::to_string(round));
    AddPrinterTo(printer, first.Port());
    ASSERT_EQ(StartSpoolerService(), 0u);
    pid_t child = PrintInChild(printer, kSize);
    std::this_thread::sleep_for(std::chrono::milliseconds(random() % 600));
    auto killed = Clock::now();
    Kill(child);
    KillService();
    std::vector<JobRecord> jobs;
    ASSERT_TRUE(Eventually([&] {
      return ListJobRecords(0, jobs) == ERROR_SUCCESS &&
             std::ranges::none_of(jobs, [](const JobRecord& job) { return (job.status & JOB_STATUS_PRINTING) != 0; });
    }));
    slowestSurface = std::max(slowestSurface, MsSince(killed));
    if (jobs.empty()) {
      // Gone: either never started, or printed in full.
      first.Stop();
      if (first.Hash().bytes == 0) continue;
      ++printed;
      EXPECT_EQ(first.Hash().bytes, kSize);
      EXPECT_EQ(first.Hash().value, pattern.value);
      continue;
    }
    ASSERT_EQ(jobs.size(), 1u);
    const JobRecord job = jobs[0];
    EXPECT_EQ(job.status & JOB_STATUS_PRINTED, 0u) << "a job still in the queue is not printed";
    MovePrinter(printer, second.Port());
    if (job.status & JOB_STATUS_SPOOLING) {
      ++deleted;
      EXPECT_EQ(Kvspool({"retry-job", std::to_string(job.id)}).exitCode, 1);
      ToolRun removed = Kvspool({"delete-job", std::to_string(job.id)});
      EXPECT_EQ(removed.exitCode, 0) << removed.output;
      EXPECT_EQ(second.Connections(), 0);
    } else {
      ASSERT_EQ(StartSpoolerService(), 0u);
      if (job.status & JOB_STATUS_COMPLETE) {
        ++retried;
        ToolRun again = Kvspool({"retry-job", std::to_string(job.id)});
        EXPECT_EQ(again.exitCode, 0) << again.output;
      } else {
        ++sentAgain;
      }
      EXPECT_EQ(Await(job.id), JobFate::Printed);
      ASSERT_TRUE(second.WaitForConnections(1));
      EXPECT_EQ(second.Hash().bytes, kSize);
      EXPECT_EQ(second.Hash().value, pattern.value);
    }
    first.Stop();
    EXPECT_LE(first.Hash().bytes, kSize) << "the killed service sent no more than the job";
    EXPECT_EQ(Status(job.id), static_cast<DWORD>(JOB_STATUS_DELETED));
  }
  EXPECT_EQ(FilesInSpoolFolder(), 0u);
  Figure("random kills: slowest until the queue read true", slowestSurface);
  std::printf(
      "[ figure ] random kills: %d printed before the kill, %d sent again by the next service, %d retried by the "
      "user, %d incomplete and deleted\n",
      printed, sentAgain, retried, deleted);
}

// The store's disk fills up at every point of a job in turn (a file-size
// limit a page further each round, so the store's writes fail as on a full
// disk): whatever fails, a job reported printed reached the printer whole,
// no job is left in progress once its program ended, and every job left
// can be deleted without leftovers.
TEST_F(SpoolerFaults, FullStoreNeverReportsAJobPrintedThatWasNot) {
  constexpr DWORD kSize = 20000;
  int printedRounds = 0, failedRounds = 0;
  for (int round = 0; round < 14; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    peers::RawSink sink(peers::SinkMode::Count);
    std::u16string printer = u"Full " + platform::Utf8ToUtf16(std::to_string(round));
    AddPrinterTo(printer, sink.Port());
    CloseStoreConnection();
    std::error_code missing;
    uintmax_t wal = std::filesystem::file_size(folder_ + "/spooler.db-wal", missing);
    if (missing) wal = 0;
    // Started before the limit, which binds the printing program alone.
    ASSERT_EQ(StartSpoolerService(), 0u);
    pid_t child = fork();
    if (child == 0) {
      signal(SIGXFSZ, SIG_IGN);
      rlimit limit{};
      limit.rlim_cur = limit.rlim_max = wal + 4096u * static_cast<unsigned>(round);
      setrlimit(RLIMIT_FSIZE, &limit);
      HANDLE handle = nullptr;
      std::u16string document = u"labels";
      DOC_INFO_1W doc = {document.data(), nullptr, nullptr};
      std::vector<BYTE> bytes(kSize, 0x5A);
      DWORD written = 0, id = 0;
      bool spooled = OpenPrinterW(printer.data(), &handle, nullptr) &&
                     (id = StartDocPrinterW(handle, 1, reinterpret_cast<LPBYTE>(&doc))) != 0 &&
                     WritePrinter(handle, bytes.data(), kSize, &written) && EndDocPrinter(handle);
      if (!spooled && id) AbortPrinter(handle);
      std::string detail;
      _exit(spooled && AwaitJobFate(id, fixture::kSendLimitMs, detail) == JobFate::Printed ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    sink.Stop();
    if (WEXITSTATUS(status) == 0) {
      ++printedRounds;
      EXPECT_EQ(sink.Hash().bytes, kSize) << "reported printed, so the printer has all of it";
    } else {
      ++failedRounds;
    }
    std::vector<JobRecord> jobs;
    ASSERT_EQ(ListJobRecords(0, jobs), 0u);
    for (const auto& job : jobs) {
      EXPECT_EQ(job.status & JOB_STATUS_PRINTING, 0u) << "nobody sends it any more";
      EXPECT_EQ(job.status & JOB_STATUS_PRINTED, 0u);
      ASSERT_EQ(UpdateJobRecord(job.id, [](JobRecord& left) {
                  left.status |= JOB_STATUS_DELETED;
                  return DWORD{ERROR_SUCCESS};
                }),
                0u);
    }
    EXPECT_EQ(FilesInSpoolFolder(), 0u);
  }
  std::printf("[ figure ] full store: %d rounds printed, %d failed and said so\n", printedRounds, failedRounds);
  EXPECT_GT(failedRounds, 0) << "the limit never bit";
}

TEST_F(SpoolerFaults, SimultaneousRetriesSendTheJobOnce) {
  uint16_t address = peers::ClosedPort();
  AddPrinterTo(u"Retried", address);
  std::string file = folder_ + "/labels.bin";
  std::ofstream(file, std::ios::binary) << std::string(300000, 'L');
  ToolRun failed = Kvspool({"print-file", "Retried", file});
  EXPECT_EQ(failed.exitCode, 1) << "a job that ends in error is not printed";
  EXPECT_NE(failed.output.find("job 1 was not printed: not delivered (error 21, 0 of 300000 bytes sent)"),
            std::string::npos)
      << failed.output;
  const DWORD id = 1;
  ASSERT_NE(Status(id) & JOB_STATUS_ERROR, 0u);
  peers::RawSink sink(peers::SinkMode::Hash, 0, address);
  std::vector<std::thread> runs;
  std::vector<ToolRun> results(4);
  for (auto& result : results) runs.emplace_back([&result, id] { result = Kvspool({"retry-job", std::to_string(id)}); });
  for (auto& run : runs) run.join();
  int printed = 0;
  for (const auto& result : results) {
    printed += result.exitCode == 0;
    if (result.exitCode != 0) {
      EXPECT_EQ(result.exitCode, 1);
      // Refused while the first sends it, or finding it gone after.
      EXPECT_TRUE(result.output.find("by another process") != std::string::npos ||
                  result.output.find("left the queue meanwhile") != std::string::npos ||
                  result.output.find("no job") != std::string::npos)
          << result.output;
    }
  }
  EXPECT_EQ(printed, 1);
  ASSERT_TRUE(sink.WaitForConnections(1));
  sink.Stop();
  EXPECT_EQ(sink.Connections(), 1);
  EXPECT_EQ(sink.Hash().bytes, 300000u);
}

TEST_F(SpoolerFaults, PausedPrinterHoldsItsJobsUntilResumed) {
  peers::RawSink sink(peers::SinkMode::Hash);
  AddPrinterTo(u"Paused", sink.Port());
  PrinterRecord printer;
  ASSERT_EQ(FindPrinterRecord(u"Paused", printer), 0u);
  ASSERT_EQ(SetPrinterPaused(printer.id, true), 0u);
  // The utility's paused-queue check reads the same state.
  DWORD needed = 0, count = 0;
  EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 2, nullptr, 0, &needed, &count);
  std::vector<BYTE> list(needed);
  ASSERT_TRUE(EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 2, list.data(), needed, &needed, &count));
  EXPECT_EQ(reinterpret_cast<const PRINTER_INFO_2W*>(list.data())->Status, static_cast<DWORD>(PRINTER_STATUS_PAUSED));

  DWORD first = Print(u"Paused", 1000), second = Print(u"Paused", 2000);
  EXPECT_EQ(sink.Connections(), 0);
  std::string detail;
  EXPECT_EQ(FateOfJob(first, detail), JobFate::Waiting);
  EXPECT_NE(detail.find("which is paused"), std::string::npos) << detail;
  EXPECT_EQ(RetryJob(first), static_cast<DWORD>(ERROR_INVALID_PRINTER_STATE));

  // One job resumed alone goes alone; the queue resumed sends the rest.
  HANDLE handle = nullptr;
  std::u16string name = u"Paused";
  ASSERT_TRUE(OpenPrinterW(name.data(), &handle, nullptr));
  ASSERT_TRUE(SetJobW(handle, second, 0, nullptr, JOB_CONTROL_PAUSE));
  ASSERT_EQ(SetPrinterPaused(printer.id, false), 0u);
  EXPECT_EQ(Await(first), JobFate::Printed);
  ASSERT_TRUE(sink.WaitForConnections(1));
  EXPECT_EQ(Await(second), JobFate::Waiting);
  EXPECT_EQ(sink.Hash().bytes, 1000u);
  ASSERT_TRUE(SetJobW(handle, second, 0, nullptr, JOB_CONTROL_RESUME));
  ClosePrinter(handle);
  EXPECT_EQ(Await(second), JobFate::Printed);
  ASSERT_TRUE(sink.WaitForConnections(2));
  EXPECT_EQ(sink.Hash().bytes, 3000u);
}

TEST_F(SpoolerFaults, JobDeletedWhileItIsSentIsNotReportedPrinted) {
  constexpr uint64_t kSize = 256u << 20;
  peers::RawSink sink(peers::SinkMode::Count);
  AddPrinterTo(u"Big", sink.Port());
  DWORD id = 0;
  std::thread printing([&] { id = Print(u"Big", kSize); });
  DWORD job = 0;
  ASSERT_TRUE(Eventually([&] {
    std::vector<JobRecord> jobs;
    if (ListJobRecords(0, jobs) != ERROR_SUCCESS || jobs.empty()) return false;
    job = jobs[0].id;
    return (jobs[0].status & JOB_STATUS_PRINTING) != 0;
  }));
  HANDLE printer = nullptr;
  std::u16string name = u"Big";
  ASSERT_TRUE(OpenPrinterW(name.data(), &printer, nullptr));
  auto asked = Clock::now();
  ASSERT_TRUE(SetJobW(printer, job, 0, nullptr, JOB_CONTROL_DELETE));
  ClosePrinter(printer);
  printing.join();
  Figure("deleted while sent: job gone", MsSince(asked));
  EXPECT_EQ(id, job);
  std::string detail;
  EXPECT_EQ(FateOfJob(job, detail), JobFate::Deleted);
  EXPECT_NE(detail.find("deleted while it was being sent"), std::string::npos) << detail;
  ASSERT_TRUE(sink.WaitForConnections(1));
  EXPECT_LT(sink.Hash().bytes, kSize);
  EXPECT_EQ(FilesInSpoolFolder(), 0u);
}

// Two stores in one folder keep their own spool files; the despooler sends
// the recorded bytes, not what else a spool file may hold.
TEST_F(SpoolerFaults, StoresInOneFolderKeepTheirOwnJobs) {
  peers::RawSink sink(peers::SinkMode::Record);
  AddPrinterTo(u"Shared", peers::ClosedPort());
  DWORD mine = Print(u"Shared", 1000);
  JobRecord job;
  ASSERT_EQ(ReadJobRecord(mine, job), 0u);
  std::ofstream(job.spoolFile, std::ios::binary | std::ios::app) << "trailing bytes the record does not count";

  platform::SetSpoolerStorePath(folder_ + "/other.db");
  ASSERT_EQ(RegisterPortMonitor(fixture::kMonitorName, u"QDLBPMS7.dll"), 0u);
  platform::spooler::DriverRecord driver;
  driver.name = u"KV-730Ne";
  driver.driverPath = u"QDLBPDG7.dll";
  ASSERT_EQ(WriteDriverRecord(driver), 0u);
  PrinterRecord other;
  other.name = u"Shared";
  other.driverName = u"KV-730Ne";
  other.portName = u"FILE:";
  ASSERT_EQ(AddPrinterRecord(other), 0u);
  std::u16string name = u"Shared";
  HANDLE printer = nullptr;
  ASSERT_TRUE(OpenPrinterW(name.data(), &printer, nullptr));
  DOC_INFO_1W doc = {name.data(), nullptr, nullptr};
  DWORD theirs = StartDocPrinterW(printer, 1, reinterpret_cast<LPBYTE>(&doc));
  EXPECT_EQ(theirs, mine) << "each store numbers its own jobs";
  std::vector<BYTE> other_bytes(5000, 0xEE);
  DWORD written = 0;
  ASSERT_TRUE(WritePrinter(printer, other_bytes.data(), 5000, &written));
  ASSERT_TRUE(EndDocPrinter(printer));
  ClosePrinter(printer);
  SpoolerServiceState theirService, ourService;
  ASSERT_EQ(QuerySpoolerService(theirService), 0u);
  ASSERT_EQ(StopSpoolerService(), 0u);
  platform::SetSpoolerStorePath(folder_ + "/spooler.db");

  MovePrinter(u"Shared", sink.Port());
  EXPECT_EQ(RetryJob(mine), 0u);
  ASSERT_EQ(QuerySpoolerService(ourService), 0u);
  EXPECT_NE(ourService.processId, theirService.processId) << "each store has a spooler service of its own";
  EXPECT_EQ(Await(mine), JobFate::Printed);
  ASSERT_TRUE(sink.WaitForConnections(1));
  std::string received = sink.Received();
  ASSERT_EQ(received.size(), 1000u);
  for (size_t i = 0; i < received.size(); ++i)
    ASSERT_EQ(static_cast<BYTE>(received[i]), static_cast<BYTE>((i * 2654435761u) >> 13)) << i;
}

}  // namespace
