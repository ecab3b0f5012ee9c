// Jobs: StartDocPrinterW, StartPagePrinter, EndPagePrinter, WritePrinter,
// EndDocPrinter, AbortPrinter, GetJobW and SetJobW. A job's bytes go to its
// spool file as they are written; its record lives in the store.
#include <time.h>

#include <utility>

#include "platform/settings.h"
#include "platform/text.h"
#include "monitors.h"
#include "spooler.h"
#include "store_generation.h"

namespace platform::spooler {
namespace {

// Data types of the print processor.
constexpr std::u16string_view kDataTypes[] = {u"RAW",          u"RAW [FF appended]", u"RAW [FF auto]",
                                              u"NT EMF 1.003", u"NT EMF 1.006",      u"NT EMF 1.007",
                                              u"NT EMF 1.008", u"TEXT"};

// Status bits that whoever sends the job reports through SetJobW level 1.
// The others belong to the spooler and change only by its own steps and by
// job commands, so a monitor writing back a record it read a moment ago
// cannot undo a cancel that came in between.
constexpr DWORD kReportedStatus =
    JOB_STATUS_ERROR | JOB_STATUS_OFFLINE | JOB_STATUS_PAPEROUT | JOB_STATUS_USER_INTERVENTION |
    JOB_STATUS_BLOCKED_DEVQ;

// Hook: the document of a job is complete. The job leaves the spooling state
// and waits in its printer's queue, where the spooler service finds it. A job cancelled while it was being spooled goes now.
DWORD SpoolerJobCompleted(DWORD jobId) {
  return UpdateJobRecord(jobId, [](JobRecord& job) {
    job.status &= ~JOB_STATUS_SPOOLING;
    if (job.status & JOB_STATUS_DELETING) job.status |= JOB_STATUS_DELETED;
    return ERROR_SUCCESS;
  });
}

SYSTEMTIME SystemTimeOf(int64_t milliseconds) {
  time_t seconds = static_cast<time_t>(milliseconds / 1000);
  tm parts{};
  gmtime_r(&seconds, &parts);
  SYSTEMTIME time{};
  time.wYear = static_cast<WORD>(parts.tm_year + 1900);
  time.wMonth = static_cast<WORD>(parts.tm_mon + 1);
  time.wDayOfWeek = static_cast<WORD>(parts.tm_wday);
  time.wDay = static_cast<WORD>(parts.tm_mday);
  time.wHour = static_cast<WORD>(parts.tm_hour);
  time.wMinute = static_cast<WORD>(parts.tm_min);
  time.wSecond = static_cast<WORD>(parts.tm_sec);
  time.wMilliseconds = static_cast<WORD>(milliseconds % 1000);
  return time;
}

JOB_INFO_1W JobInfo1(const JobRecord& job, InfoPacker& pack) {
  JOB_INFO_1W info{};
  info.JobId = job.id;
  info.pPrinterName = pack.String(job.printerName);
  info.pMachineName = pack.String(job.machineName);
  info.pUserName = pack.String(job.userName);
  info.pDocument = pack.String(job.document);
  info.pDatatype = pack.String(job.dataType);
  info.pStatus = pack.StringOrNull(job.statusText);
  info.Status = job.status;
  info.Priority = job.priority;
  info.Position = job.position;
  info.TotalPages = job.totalPages;
  info.PagesPrinted = job.pagesPrinted;
  info.Submitted = SystemTimeOf(job.submitted);
  return info;
}

void ApplyJobInfo(const JOB_INFO_1W& info, JobRecord& job) {
  job.status = (job.status & ~kReportedStatus) | (info.Status & kReportedStatus);
  job.statusText = info.pStatus ? info.pStatus : u"";
  if (info.pDocument) job.document = info.pDocument;
  job.priority = info.Priority;
  if (info.Position != JOB_POSITION_UNSPECIFIED) job.position = info.Position;
  job.totalPages = info.TotalPages;
  job.pagesPrinted = info.PagesPrinted;
}

void ApplyJobControl(DWORD command, JobRecord& job) {
  switch (command) {
    case JOB_CONTROL_PAUSE: job.status |= JOB_STATUS_PAUSED; break;
    case JOB_CONTROL_RESUME: job.status &= ~JOB_STATUS_PAUSED; break;
    case JOB_CONTROL_CANCEL:
    case JOB_CONTROL_DELETE:
      // A job still being written or sent is only marked: whoever holds it
      // removes it when done. One whose holder died goes at once.
      job.status |= (job.status & (JOB_STATUS_SPOOLING | JOB_STATUS_PRINTING)) && !job.abandoned
                        ? JOB_STATUS_DELETING
                        : JOB_STATUS_DELETED;
      break;
    case JOB_CONTROL_RESTART: job.status |= JOB_STATUS_RESTART; break;
    case JOB_CONTROL_SENT_TO_PRINTER: job.status |= JOB_STATUS_COMPLETE; break;
    case JOB_CONTROL_LAST_PAGE_EJECTED: job.status |= JOB_STATUS_PRINTED; break;
    default: break;
  }
}

// A printer handle with a document in progress.
DWORD UseDocument(HANDLE hPrinter, HandleUse& handle) {
  if (DWORD error = UseHandle(hPrinter, kPrinterHandleTag, handle)) return error;
  return handle->jobId ? ERROR_SUCCESS : ERROR_SPL_NO_STARTDOC;
}

DWORD StartDocument(HANDLE hPrinter, DWORD Level, LPBYTE pDocInfo, DWORD& jobId) {
  HandleUse handle;
  if (DWORD error = UseHandle(hPrinter, kPrinterHandleTag, handle)) return error;
  if (Level != 1) return ERROR_INVALID_LEVEL;
  if (!pDocInfo) return ERROR_INVALID_PARAMETER;
  if (handle->jobId) return ERROR_INVALID_PRINTER_STATE;
  const auto& doc = *reinterpret_cast<const DOC_INFO_1W*>(pDocInfo);
  // Printing to a file is not offered: refused rather than quietly spooled.
  if (doc.pOutputFile && *doc.pOutputFile) return ERROR_NOT_SUPPORTED;
  PrinterRecord printer;
  if (DWORD error = ReadPrinterRecord(handle->printerId, printer)) return error;
  JobRecord job;
  job.printerId = printer.id;
  job.document = doc.pDocName ? doc.pDocName : u"";
  if (doc.pDatatype && *doc.pDatatype) job.dataType = doc.pDatatype;
  else if (!handle->dataType.empty()) job.dataType = handle->dataType;
  else job.dataType = printer.dataType;
  if (!IsKnownDataType(job.dataType)) return ERROR_INVALID_DATATYPE;
  job.userName = Utf8ToUtf16(CurrentUser());
  job.machineName = u"\\\\" + Utf8ToUtf16(ComputerName());
  job.status = JOB_STATUS_SPOOLING;
  if (DWORD error = CreateJobRecord(job, &handle->jobLock)) return error;
  handle->jobId = jobId = job.id;
  return ERROR_SUCCESS;
}

DWORD StartPage(HANDLE hPrinter) {
  HandleUse handle;
  if (DWORD error = UseDocument(hPrinter, handle)) return error;
  return UpdateJobRecord(handle->jobId, [](JobRecord& job) {
    ++job.totalPages;
    return ERROR_SUCCESS;
  });
}

DWORD EndPage(HANDLE hPrinter) {
  HandleUse handle;
  return UseDocument(hPrinter, handle);
}

DWORD WriteDocument(HANDLE hPrinter, LPVOID pBuf, DWORD cbBuf, LPDWORD pcWritten) {
  if (pcWritten) *pcWritten = 0;
  HandleUse handle;
  if (DWORD error = UseDocument(hPrinter, handle)) return error;
  if (!pcWritten || (!pBuf && cbBuf)) return ERROR_INVALID_PARAMETER;
  if (DWORD error = AppendJobData(handle->jobId, {static_cast<const BYTE*>(pBuf), cbBuf})) return error;
  *pcWritten = cbBuf;
  return ERROR_SUCCESS;
}

DWORD EndDocument(HANDLE hPrinter) {
  HandleUse handle;
  if (DWORD error = UseDocument(hPrinter, handle)) return error;
  return FinishDocument(*handle.record);
}

DWORD AbortDocument(HANDLE hPrinter) {
  HandleUse handle;
  if (DWORD error = UseDocument(hPrinter, handle)) return error;
  DWORD error = UpdateJobRecord(std::exchange(handle->jobId, 0), [](JobRecord& job) {
    job.status |= JOB_STATUS_DELETED;
    job.statusText = u"cancelled while it was being spooled";
    return DWORD{ERROR_SUCCESS};
  });
  handle->jobLock.Release();
  return error;
}

// The job as last read by this thread while the store has not changed since:
// whoever sends a job asks for its status before every part of it, and a
// read of the store for each would cost more than the sending. A holder
// that dies moves no counter, so a job in progress is checked for its holder
// again.
DWORD ReadJobCached(DWORD id, JobRecord& job) {
  thread_local struct {
    uint64_t generation = 0;
    std::string store;
    JobRecord job;
  } last;
  uint64_t generation = StoreGeneration();
  std::string store = SpoolerStorePath();
  if (generation && generation == last.generation && last.job.id == id && last.store == store) {
    job = last.job;
    SeeJobHolder(job);
    return ERROR_SUCCESS;
  }
  if (DWORD error = ReadJobRecord(id, job)) return error;
  last.generation = generation;
  last.store = std::move(store);
  last.job = job;
  return ERROR_SUCCESS;
}

DWORD GetJobInfo(HANDLE hPrinter, DWORD JobId, DWORD Level, LPBYTE pJob, DWORD cbBuf, LPDWORD pcbNeeded) {
  HandleUse handle;
  if (DWORD error = UseHandle(hPrinter, kPrinterHandleTag, handle)) return error;
  if (DWORD error = CheckInfoBuffer(pJob, cbBuf, pcbNeeded)) return error;
  if (Level != 1) return ERROR_INVALID_LEVEL;
  JobRecord job;
  if (DWORD error = ReadJobCached(JobId, job)) return error;
  if (job.printerId != handle->printerId) return ERROR_INVALID_PARAMETER;
  return PackInfo<JOB_INFO_1W>(
      1, [&](size_t, InfoPacker& pack) { return JobInfo1(job, pack); }, pJob, cbBuf, pcbNeeded);
}

DWORD SetJobInfo(HANDLE hPrinter, DWORD JobId, DWORD Level, LPBYTE pJob, DWORD Command) {
  HandleUse handle;
  if (DWORD error = UseHandle(hPrinter, kPrinterHandleTag, handle)) return error;
  if (Level > 1) return ERROR_INVALID_LEVEL;
  if ((Level == 1 && !pJob) || Command > JOB_CONTROL_LAST_PAGE_EJECTED) return ERROR_INVALID_PARAMETER;
  const auto* info = Level == 1 ? reinterpret_cast<const JOB_INFO_1W*>(pJob) : nullptr;
  if (info && (info->Priority < MIN_PRIORITY || info->Priority > MAX_PRIORITY)) return ERROR_INVALID_PARAMETER;
  // Users control their own jobs; other jobs need a handle that administers.
  bool administers = (handle->access & PRINTER_ACCESS_ADMINISTER) != 0;
  std::u16string user = Utf8ToUtf16(CurrentUser());
  DWORD error = UpdateJobRecord(JobId, [&](JobRecord& job) -> DWORD {
    if (job.printerId != handle->printerId) return ERROR_INVALID_PARAMETER;
    if (!administers && !WideEqualsIgnoreCase(job.userName, user)) return ERROR_ACCESS_DENIED;
    if (info) ApplyJobInfo(*info, job);
    ApplyJobControl(Command, job);
    return ERROR_SUCCESS;
  });
  // A resumed or restarted job goes to the spooler's senders.
  if (error == ERROR_SUCCESS && (Command == JOB_CONTROL_RESUME || Command == JOB_CONTROL_RESTART))
    NotifySpoolerService();
  return error;
}

}  // namespace

bool IsKnownDataType(std::u16string_view dataType) {
  for (auto known : kDataTypes)
    if (WideEqualsIgnoreCase(dataType, known)) return true;
  return false;
}

DWORD FinishDocument(PrinterHandle& handle) {
  DWORD jobId = std::exchange(handle.jobId, 0);
  DWORD error = SpoolerJobCompleted(jobId);
  // The spooler service takes the job anew, as any other sender would; the
  // document is done once it is spooled.
  handle.jobLock.Release();
  if (error == ERROR_SUCCESS) NotifySpoolerService();
  return error;
}

}  // namespace platform::spooler

using namespace platform::spooler;

extern "C" {

DWORD WINAPI StartDocPrinterW(HANDLE hPrinter, DWORD Level, LPBYTE pDocInfo) {
  DWORD jobId = 0;
  return Finish([&] { return StartDocument(hPrinter, Level, pDocInfo, jobId); }) == ERROR_SUCCESS ? jobId : 0;
}

BOOL WINAPI StartPagePrinter(HANDLE hPrinter) {
  return Succeeded(Finish([&] { return StartPage(hPrinter); }));
}

BOOL WINAPI EndPagePrinter(HANDLE hPrinter) {
  return Succeeded(Finish([&] { return EndPage(hPrinter); }));
}

BOOL WINAPI WritePrinter(HANDLE hPrinter, LPVOID pBuf, DWORD cbBuf, LPDWORD pcWritten) {
  return Succeeded(Finish([&] { return WriteDocument(hPrinter, pBuf, cbBuf, pcWritten); }));
}

BOOL WINAPI EndDocPrinter(HANDLE hPrinter) {
  return Succeeded(Finish([&] { return EndDocument(hPrinter); }));
}

BOOL WINAPI AbortPrinter(HANDLE hPrinter) {
  return Succeeded(Finish([&] { return AbortDocument(hPrinter); }));
}

BOOL WINAPI GetJobW(HANDLE hPrinter, DWORD JobId, DWORD Level, LPBYTE pJob, DWORD cbBuf, LPDWORD pcbNeeded) {
  return Succeeded(Finish([&] { return GetJobInfo(hPrinter, JobId, Level, pJob, cbBuf, pcbNeeded); }));
}

BOOL WINAPI SetJobW(HANDLE hPrinter, DWORD JobId, DWORD Level, LPBYTE pJob, DWORD Command) {
  return Succeeded(Finish([&] { return SetJobInfo(hPrinter, JobId, Level, pJob, Command); }));
}

}  // extern "C"
