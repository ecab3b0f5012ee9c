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

DWORD ReadJobStatus(LPCWSTR printerName, DWORD jobId) {
  DWORD status = 0;
  WithJob(printerName, jobId, [&](HANDLE, JOB_INFO_1W* job) {
    status = job->Status;
    return TRUE;
  });
  return status;
}

void ChangeJobStatus(LPCWSTR printerName, DWORD jobId, DWORD setBits, DWORD clearBits) {
  WithJob(printerName, jobId, [&](HANDLE printer, JOB_INFO_1W* job) {
    job->Status = (job->Status | setBits) & ~clearBits;
    return SetJobW(printer, jobId, 1, reinterpret_cast<LPBYTE>(job), 0);
  });
}
