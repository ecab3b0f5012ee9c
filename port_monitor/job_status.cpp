// The job's status in the spooler, read and changed as the monitor's own
// identity (the printer client may not have the right to change jobs).
#include "port_monitor.h"

namespace {

// Runs `use` on the job's level-1 record; FALSE when the job cannot be read.
template <typename Use>
BOOL WithJob(LPCWSTR printerName, DWORD jobId, Use use) {
  HANDLE token = RevertToPrinterSelf();
  PRINTER_DEFAULTSW defaults = {nullptr, nullptr, PRINTER_ALL_ACCESS};
  HANDLE printer = nullptr;
  BOOL done = FALSE;
  if (OpenPrinterW(const_cast<LPWSTR>(printerName), &printer, &defaults)) {
    DWORD needed = 0;
    GetJobW(printer, jobId, 1, nullptr, 0, &needed);
    auto* job = needed ? static_cast<JOB_INFO_1W*>(GlobalAlloc(GPTR, needed)) : nullptr;
    if (job && GetJobW(printer, jobId, 1, reinterpret_cast<LPBYTE>(job), needed, &needed)) done = use(printer, job);
    GlobalFree(job);
    ClosePrinter(printer);
  }
  if (token) ImpersonatePrinterClient(token);
  return done;
}

}  // namespace

namespace {

// A level-1 record fits here unless its texts are long.
constexpr DWORD kJobRecordBytes = 2048;

BOOL ReadStatusWith(HANDLE printer, DWORD jobId, DWORD* status) {
  alignas(JOB_INFO_1W) BYTE local[kJobRecordBytes];
  DWORD needed = 0;
  if (GetJobW(printer, jobId, 1, local, sizeof local, &needed)) {
    *status = reinterpret_cast<JOB_INFO_1W*>(local)->Status;
    return TRUE;
  }
  if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || !needed) return FALSE;
  auto* job = static_cast<JOB_INFO_1W*>(GlobalAlloc(GPTR, needed));
  BOOL read = job && GetJobW(printer, jobId, 1, reinterpret_cast<LPBYTE>(job), needed, &needed);
  if (read) *status = job->Status;
  GlobalFree(job);
  return read;
}

}  // namespace

// Read through the printer handle of the document when there is one: the
// status is read before every chunk of a job, and opening the printer each
// time would cost more than the read.
BOOL ReadJobStatus(JobTransport* transport, DWORD* status) {
  *status = 0;
  if (transport->printer) return ReadStatusWith(transport->printer, transport->jobId, status);
  return WithJob(transport->printerName, transport->jobId, [&](HANDLE, JOB_INFO_1W* job) {
    *status = job->Status;
    return TRUE;
  });
}

void ChangeJobStatus(LPCWSTR printerName, DWORD jobId, DWORD setBits, DWORD clearBits) {
  WithJob(printerName, jobId, [&](HANDLE printer, JOB_INFO_1W* job) {
    job->Status = (job->Status | setBits) & ~clearBits;
    return SetJobW(printer, jobId, 1, reinterpret_cast<LPBYTE>(job), 0);
  });
}
