// Jobs: spooling a document, its spool file, GetJobW and SetJobW.
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <thread>

#include "spooler_fixture.h"

namespace spooler_test {
namespace {

// Drives the jobs of one printer through the spooler calls and checks each job two ways: through
// the API, and directly in the store through ReadJobRecord. The Jobs helpers wrap the usual
// sequence. StartDoc opens a document on a handle, and Spool adds one WritePrinter and
// EndDocPrinter to make a finished job. GetJob does the two-call GetJobW size exchange, and
// FileBytes reads a spool file whole. Most checks first set the last error to 0, so the code read
// afterwards can only come from the call under test. A job moves from spooling to queued at
// EndDocPrinter, and aborts, cancels, deletes and printer deletion remove both its record and its
// spool file.
class Jobs : public OnePrinterTest {
 protected:

  // Returns the job id, or 0 on failure. The strings live only for the call, so the DOC_INFO_1W
  // must not be kept. A null dataType passes a null data type, so the one given to OpenPrinterW
  // applies, as StartDocChecksItsDocumentAndDataType relies on.
  static DWORD StartDoc(HANDLE handle, const char16_t* name, const char16_t* dataType = nullptr) {
    std::u16string document = name, type = dataType ? dataType : u"";
    DOC_INFO_1W doc{document.data(), nullptr, dataType ? type.data() : nullptr};
    return StartDocPrinterW(handle, 1, reinterpret_cast<LPBYTE>(&doc));
  }

  // A complete job of the given bytes.
  static DWORD Spool(HANDLE handle, const Bytes& data) {
    // Every document made here is named "job", which the buffer-rules test reads back.
    DWORD id = StartDoc(handle, u"job");
    DWORD written = 0;
    // These are EXPECTs because gtest's ASSERT macros only work in functions returning void; a
    // failed write still returns the id, so the test can go on.
    EXPECT_TRUE(WritePrinter(handle, const_cast<BYTE*>(data.data()), static_cast<DWORD>(data.size()), &written));
    EXPECT_TRUE(EndDocPrinter(handle));
    return id;
  }

  static JOB_INFO_1W GetJob(HANDLE handle, DWORD id, std::vector<BYTE>& storage) {
    DWORD needed = 0;
    // This first call, with no buffer, only learns the size in needed; its failure is expected and
    // ignored.
    GetJobW(handle, id, 1, nullptr, 0, &needed);
    // At least one JOB_INFO_1W is allocated, so the dereference on return stays inside storage
    // even if the first call reported 0, for instance for an unknown job. The string pointers of
    // the returned struct point into storage, so storage must outlive their use.
    storage.assign(std::max<size_t>(needed, sizeof(JOB_INFO_1W)), 0);
    EXPECT_TRUE(GetJobW(handle, id, 1, storage.data(), needed, &needed)) << GetLastError();
    return *reinterpret_cast<const JOB_INFO_1W*>(storage.data());
  }

  static Bytes FileBytes(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    // Reads the whole file as raw bytes; a missing file gives an empty result, so a comparison
    // fails instead of throwing.
    return Bytes(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  }

};

TEST_F(Jobs, AJobWrittenInChunksIsKeptByteForByteInItsSpoolFile) {
  const Bytes data = Pattern(1 << 20, 7);
  DWORD id = StartDoc(handle_, u"HALBERN DORIK Device Control");
  ASSERT_NE(id, 0u) << GetLastError();
  size_t at = 0;
  // Chunk sizes grow as c*3+1 (1, 4, 13, 40, 121, …) and are taken modulo 70001, so chunk 88573
  // writes 18572 bytes; the last write is cut to what remains. Writes whose chunk is a multiple of
  // 5, such as 40 and 3280, are wrapped in StartPagePrinter and EndPagePrinter, which mixes paged
  // and unpaged data in one job.
  for (size_t chunk = 1; at < data.size(); chunk = chunk * 3 + 1) {
    DWORD size = static_cast<DWORD>(std::min(chunk % 70001, data.size() - at));
    DWORD written = 0;
    bool page = chunk % 5 == 0;
    if (page) {
      ASSERT_TRUE(StartPagePrinter(handle_));
    }
    ASSERT_TRUE(WritePrinter(handle_, const_cast<BYTE*>(data.data() + at), size, &written));
    // Each chunk must be taken whole; a short write would leave the spool file shorter than data.
    ASSERT_EQ(written, size);
    if (page) {
      ASSERT_TRUE(EndPagePrinter(handle_));
    }
    at += size;
  }
  // Read straight from the store while the document is still open: the job must already exist and
  // be marked spooling.
  JobRecord record;
  ASSERT_EQ(ReadJobRecord(id, record), 0u);
  EXPECT_EQ(record.status, static_cast<DWORD>(JOB_STATUS_SPOOLING));
  ASSERT_TRUE(EndDocPrinter(handle_));

  // After EndDocPrinter the record holds the full byte count and names a spool file after the job
  // id in the store's spool folder; that file's content must equal the written bytes in order.
  ASSERT_EQ(ReadJobRecord(id, record), 0u);
  EXPECT_EQ(record.size, data.size());
  EXPECT_EQ(record.spoolFile, folder_ + "/store/spooler.db.spool/" + std::to_string(id) + ".spl");
  EXPECT_EQ(FileBytes(record.spoolFile), data);

  std::vector<BYTE> storage;
  JOB_INFO_1W info = GetJob(handle_, id, storage);
  EXPECT_EQ(info.JobId, id);
  EXPECT_EQ(Text(info.pPrinterName), "P");
  EXPECT_EQ(Text(info.pDocument), "HALBERN DORIK Device Control");
  EXPECT_EQ(Text(info.pDatatype), "RAW");
  EXPECT_EQ(Text(info.pUserName), "tester");
  EXPECT_EQ(Text(info.pMachineName), "\\\\" + platform::ComputerName());
  EXPECT_EQ(info.pStatus, nullptr);
  EXPECT_EQ(info.Status, 0u);  // complete, waiting in the queue
  // Position 1, because this is the only job in the queue.
  EXPECT_EQ(info.Position, 1u);
  EXPECT_EQ(info.Priority, static_cast<DWORD>(DEF_PRIORITY));
  EXPECT_GT(info.TotalPages, 0u);
  // Checks only that a submission time was filled in, not its exact value.
  EXPECT_GE(info.Submitted.wYear, 2024);
}

TEST_F(Jobs, DocumentCallsNeedADocumentInProgress) {
  DWORD written = 0;
  BYTE byte = 0;
  // Each of these calls belongs inside a document; tried on a handle with none open, every one
  // must fail with ERROR_SPL_NO_STARTDOC.
  const std::pair<const char*, std::function<BOOL()>> calls[] = {
      {"WritePrinter", [&] { return WritePrinter(handle_, &byte, 1, &written); }},
      {"StartPagePrinter", [&] { return StartPagePrinter(handle_); }},
      {"EndPagePrinter", [&] { return EndPagePrinter(handle_); }},
      {"EndDocPrinter", [&] { return EndDocPrinter(handle_); }},
      {"AbortPrinter", [&] { return AbortPrinter(handle_); }},
  };
  for (const auto& [name, call] : calls) {
    // Clearing first proves the error code comes from this call.
    SetLastError(0);
    EXPECT_FALSE(call()) << name;
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SPL_NO_STARTDOC)) << name;
  }

  ASSERT_NE(StartDoc(handle_, u"first"), 0u);
  SetLastError(0);
  // A handle holds one document at a time: a second StartDoc is refused with a printer-state error
  // while the first is open.
  EXPECT_EQ(StartDoc(handle_, u"second"), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PRINTER_STATE));
  SetLastError(0);
  // With a document open the state check passes, so here it is the null written pointer that is
  // refused.
  EXPECT_FALSE(WritePrinter(handle_, &byte, 1, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  // Ends the first document, so the test leaves no job spooling.
  EXPECT_TRUE(EndDocPrinter(handle_));
}

TEST_F(Jobs, StartDocChecksItsDocumentAndDataType) {
  SetLastError(0);
  // A null DOC_INFO is a bad parameter.
  EXPECT_EQ(StartDocPrinterW(handle_, 1, nullptr), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  std::u16string name = u"doc", file = u"C:\\out.prn";
  // A document that names an output file is refused as unsupported; the same struct at level 2 is
  // refused on the level.
  DOC_INFO_1W toFile{name.data(), file.data(), nullptr};
  SetLastError(0);
  EXPECT_EQ(StartDocPrinterW(handle_, 1, reinterpret_cast<LPBYTE>(&toFile)), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_SUPPORTED));
  SetLastError(0);
  EXPECT_EQ(StartDocPrinterW(handle_, 2, reinterpret_cast<LPBYTE>(&toFile)), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_LEVEL));
  SetLastError(0);
  // "PCL" is refused as a data type.
  EXPECT_EQ(StartDoc(handle_, u"doc", u"PCL"), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_DATATYPE));

  // The data type given when the printer was opened applies when the
  // document names none.
  std::u16string emf = u"NT EMF 1.006", printer = u"P";
  // Data type given at open: the handle uses it for documents that name none.
  PRINTER_DEFAULTSW defaults{emf.data(), nullptr, PRINTER_ACCESS_USE};
  HANDLE handle = nullptr;
  ASSERT_TRUE(OpenPrinterW(printer.data(), &handle, &defaults));
  DWORD id = StartDoc(handle, u"emf");
  ASSERT_NE(id, 0u);
  std::vector<BYTE> storage;
  EXPECT_EQ(Text(GetJob(handle, id, storage).pDatatype), "NT EMF 1.006");
  EXPECT_TRUE(ClosePrinter(handle));  // ends the document

  JobRecord record;
  ASSERT_EQ(ReadJobRecord(id, record), 0u);
  // ClosePrinter ended the document, so the record is no longer marked spooling.
  EXPECT_EQ(record.status & JOB_STATUS_SPOOLING, 0u);
}

TEST_F(Jobs, AbortAndDeleteRemoveTheJobAndItsFile) {
  DWORD aborted = StartDoc(handle_, u"aborted");
  DWORD written = 0;
  BYTE bytes[3] = {1, 2, 3};
  // Three bytes make sure the job has spooled content before the abort.
  ASSERT_TRUE(WritePrinter(handle_, bytes, 3, &written));
  JobRecord record;
  ASSERT_EQ(ReadJobRecord(aborted, record), 0u);
  ASSERT_TRUE(AbortPrinter(handle_));
  // AbortPrinter removes the job's record, so reading it fails with ERROR_INVALID_PARAMETER, and
  // the spool file is gone too.
  EXPECT_EQ(ReadJobRecord(aborted, record), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_FALSE(std::filesystem::exists(record.spoolFile));

  DWORD queued = Spool(handle_, Pattern(10, 1));
  ASSERT_EQ(ReadJobRecord(queued, record), 0u);
  // Level 0 with a null buffer carries only the command; JOB_CONTROL_DELETE on a queued job
  // removes its file, and afterwards GetJobW no longer knows the id.
  ASSERT_TRUE(SetJobW(handle_, queued, 0, nullptr, JOB_CONTROL_DELETE));
  EXPECT_FALSE(std::filesystem::exists(record.spoolFile));
  DWORD needed = 0;
  SetLastError(0);
  EXPECT_FALSE(GetJobW(handle_, queued, 1, nullptr, 0, &needed));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST_F(Jobs, AJobCancelledWhileSpoolingTakesNoMoreBytesAndGoesAtEndDoc) {
  DWORD id = StartDoc(handle_, u"cancelled");
  HANDLE other = Open(u"P");
  // A second handle on the same printer cancels the job that the first handle is still spooling.
  ASSERT_TRUE(SetJobW(other, id, 0, nullptr, JOB_CONTROL_CANCEL));
  std::vector<BYTE> storage;
  // The job stays, marked both spooling and deleting, until its writer ends the document.
  EXPECT_EQ(GetJob(other, id, storage).Status, static_cast<DWORD>(JOB_STATUS_SPOOLING | JOB_STATUS_DELETING));
  BYTE byte = 0;
  // 99 is preset so the test can see the failing write reset the count to 0.
  DWORD written = 99;
  SetLastError(0);
  EXPECT_FALSE(WritePrinter(handle_, &byte, 1, &written));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PRINT_CANCELLED));
  EXPECT_EQ(written, 0u);
  // EndDocPrinter still succeeds, and the cancelled job's record goes at that point.
  EXPECT_TRUE(EndDocPrinter(handle_));
  JobRecord record;
  EXPECT_EQ(ReadJobRecord(id, record), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_TRUE(ClosePrinter(other));
}

TEST_F(Jobs, JobCommandsChangeTheStatusBits) {
  DWORD id = Spool(handle_, Pattern(10, 2));
  struct Case {
    DWORD command;
    DWORD status;
  };
  // The commands run in order on the same job, so the bits add up: restart stays set while
  // sent-to-printer and last-page-ejected add complete and printed, and resume clears only pause.
  const Case cases[] = {
      {JOB_CONTROL_PAUSE, JOB_STATUS_PAUSED},
      {JOB_CONTROL_RESUME, 0},
      {JOB_CONTROL_RESTART, JOB_STATUS_RESTART},
      {JOB_CONTROL_SENT_TO_PRINTER, JOB_STATUS_RESTART | JOB_STATUS_COMPLETE},
      {JOB_CONTROL_LAST_PAGE_EJECTED, JOB_STATUS_RESTART | JOB_STATUS_COMPLETE | JOB_STATUS_PRINTED},
  };
  std::vector<BYTE> storage;
  for (const auto& test : cases) {
    ASSERT_TRUE(SetJobW(handle_, id, 0, nullptr, test.command)) << test.command;
    EXPECT_EQ(GetJob(handle_, id, storage).Status, test.status) << test.command;
  }
  SetLastError(0);
  // A command value outside the listed ones is a bad parameter, level 2 is a bad level, and an id
  // with no job is a bad parameter.
  EXPECT_FALSE(SetJobW(handle_, id, 0, nullptr, 8));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  SetLastError(0);
  EXPECT_FALSE(SetJobW(handle_, id, 2, nullptr, 0));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_LEVEL));
  SetLastError(0);
  EXPECT_FALSE(SetJobW(handle_, id + 100, 0, nullptr, JOB_CONTROL_PAUSE));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST_F(Jobs, LevelOneUpdatesWhatAMonitorReportsButNotTheSpoolersOwnBits) {
  DWORD first = Spool(handle_, Pattern(1, 1));
  DWORD second = Spool(handle_, Pattern(1, 2));
  DWORD third = Spool(handle_, Pattern(1, 3));
  // Jobs sit at positions 1, 2 and 3; the second is paused by command before the level 1 write.
  ASSERT_TRUE(SetJobW(handle_, second, 0, nullptr, JOB_CONTROL_PAUSE));

  // Read, change, write back, as a port monitor reports an error.
  std::vector<BYTE> storage;
  JOB_INFO_1W info = GetJob(handle_, second, storage);
  std::u16string text = u"out of labels", document = u"renamed";
  // Sets ERROR and clears PAUSED in the written status; the check below shows ERROR taken while
  // PAUSED is kept anyway.
  info.Status = (info.Status | JOB_STATUS_ERROR) & ~JOB_STATUS_PAUSED;
  info.pStatus = text.data();
  info.pDocument = document.data();
  // Moving the second job to position 1 shifts the first to 2 and leaves the third at 3.
  info.Position = 1;
  info.PagesPrinted = 4;
  ASSERT_TRUE(SetJobW(handle_, second, 1, reinterpret_cast<LPBYTE>(&info), 0));

  JOB_INFO_1W changed = GetJob(handle_, second, storage);
  EXPECT_EQ(changed.Status, static_cast<DWORD>(JOB_STATUS_ERROR | JOB_STATUS_PAUSED));
  EXPECT_EQ(Text(changed.pStatus), "out of labels");
  EXPECT_EQ(Text(changed.pDocument), "renamed");
  EXPECT_EQ(changed.PagesPrinted, 4u);
  EXPECT_EQ(changed.Position, 1u);
  EXPECT_EQ(GetJob(handle_, first, storage).Position, 2u);
  EXPECT_EQ(GetJob(handle_, third, storage).Position, 3u);

  info = GetJob(handle_, second, storage);
  // A changed priority makes the whole level 1 write fail, and so does a null buffer.
  info.Priority = 100;
  SetLastError(0);
  EXPECT_FALSE(SetJobW(handle_, second, 1, reinterpret_cast<LPBYTE>(&info), 0));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  SetLastError(0);
  EXPECT_FALSE(SetJobW(handle_, second, 1, nullptr, 0));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST_F(Jobs, UsersControlTheirOwnJobsOnly) {
  DWORD id = Spool(handle_, Pattern(1, 1));
  // Switches to a non-administrator before opening a plain-use handle, so the job that "tester"
  // spooled on handle_ belongs to someone else.
  platform::SetCurrentUser("someone else", false);
  HANDLE other = Open(u"P", PRINTER_ACCESS_USE);
  SetLastError(0);
  EXPECT_FALSE(SetJobW(other, id, 0, nullptr, JOB_CONTROL_DELETE));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  // That user's own job can be paused through the same handle.
  DWORD own = Spool(other, Pattern(1, 2));
  EXPECT_TRUE(SetJobW(other, own, 0, nullptr, JOB_CONTROL_PAUSE));
  EXPECT_TRUE(ClosePrinter(other));
  EXPECT_TRUE(SetJobW(handle_, own, 0, nullptr, JOB_CONTROL_DELETE));  // an administering handle may
}

// GetJobW may answer from what it read before only while nothing in the
// store changed: a change made by another thread or process shows at once.
TEST_F(Jobs, GetJobSeesChangesMadeElsewhere) {
  DWORD id = Spool(handle_, Pattern(100, 3));
  std::vector<BYTE> storage;
  EXPECT_EQ(GetJob(handle_, id, storage).Status & JOB_STATUS_PAUSED, 0u);
  // Reads twice before any change, so the second read may come from what the first one kept.
  EXPECT_EQ(GetJob(handle_, id, storage).Status & JOB_STATUS_PAUSED, 0u);
  auto toggle = [id] {
    return platform::spooler::UpdateJobRecord(id, [](platform::spooler::JobRecord& job) {
      // XOR flips PAUSED: the thread sets it and the child process clears it again.
      job.status ^= JOB_STATUS_PAUSED;
      return DWORD{ERROR_SUCCESS};
    });
  };
  // join waits, so the change is done before the next GetJob.
  std::thread([&] { EXPECT_EQ(toggle(), 0u); }).join();
  EXPECT_NE(GetJob(handle_, id, storage).Status & JOB_STATUS_PAUSED, 0u) << "changed by another thread";
  pid_t child = fork();
  // _exit in the child skips the atexit handlers and static destructors inherited from the test
  // process; exit code 0 means the update succeeded.
  if (child == 0) _exit(toggle() == ERROR_SUCCESS ? 0 : 1);
  int status = -1;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  // A raw status of 0 is a normal exit with code 0.
  ASSERT_EQ(status, 0);
  EXPECT_EQ(GetJob(handle_, id, storage).Status & JOB_STATUS_PAUSED, 0u) << "changed by another process";
}

TEST_F(Jobs, GetJobFollowsTheBufferRulesAndKnowsOnlyItsPrintersJobs) {
  DWORD id = Spool(handle_, Pattern(5, 5));
  // ExpectSizeRules returns the filled buffer; pDatatype must point inside it, past the
  // JOB_INFO_1W.
  auto buffer = ExpectSizeRules(
      [&](LPBYTE data, DWORD size, LPDWORD needed) { return GetJobW(handle_, id, 1, data, size, needed); });
  const auto* info = reinterpret_cast<const JOB_INFO_1W*>(buffer.data());
  ExpectInside(info->pDatatype, buffer, sizeof *info);
  EXPECT_EQ(Text(info->pDocument), "job");

  DWORD needed = 0;
  SetLastError(0);
  EXPECT_FALSE(GetJobW(handle_, id, 2, nullptr, 0, &needed));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_LEVEL));
  // A handle on a second printer, "Q", cannot see a job of "P".
  AddPrinter(u"Q");
  HANDLE other = Open(u"Q");
  SetLastError(0);
  EXPECT_FALSE(GetJobW(other, id, 1, nullptr, 0, &needed));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_TRUE(ClosePrinter(other));
}

TEST_F(Jobs, QueueCountsAndDeletingAPrinterTakesItsJobs) {
  DWORD needed = 0;
  Spool(handle_, Pattern(3, 1));
  DWORD id = Spool(handle_, Pattern(3, 2));
  BYTE buffer[2048];
  // Level 2 reports the two queued jobs in cJobs.
  ASSERT_TRUE(GetPrinterW(handle_, 2, buffer, sizeof buffer, &needed));
  EXPECT_EQ(reinterpret_cast<const PRINTER_INFO_2W*>(buffer)->cJobs, 2u);

  JobRecord record;
  ASSERT_EQ(ReadJobRecord(id, record), 0u);
  // The printer is deleted under the lower-case name "p", and its job records and spool files go
  // with it.
  ASSERT_EQ(DeletePrinterRecord(u"p"), 0u);
  EXPECT_FALSE(std::filesystem::exists(record.spoolFile));
  std::vector<JobRecord> jobs;
  // ListJobRecords with 0 returns no jobs at all afterwards.
  ASSERT_EQ(ListJobRecords(0, jobs), 0u);
  EXPECT_TRUE(jobs.empty());
  SetLastError(0);
  // handle_ stays open across the deletion; using it now fails with ERROR_PRINTER_DELETED.
  EXPECT_FALSE(GetPrinterW(handle_, 2, buffer, sizeof buffer, &needed));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PRINTER_DELETED));
}

}  // namespace
}  // namespace spooler_test
