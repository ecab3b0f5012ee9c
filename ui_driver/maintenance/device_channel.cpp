#include "device_channel.h"

#include <chrono>
#include <cstring>
#include <iterator>
#include <string_view>
#include <thread>

namespace kv::maintenance {
namespace {

constexpr BYTE kStx = 0x02, kEtx = 0x03;

// Opens the printer by name; `access` 0 opens it without defaults.
HANDLE OpenByName(LPCWSTR printerName, ACCESS_MASK access) {
  HANDLE printer = nullptr;
  PRINTER_DEFAULTSW defaults = {nullptr, nullptr, access};
  if (!printerName || !OpenPrinterW(const_cast<LPWSTR>(printerName), &printer, access ? &defaults : nullptr))
    return nullptr;
  return printer;
}

// One read of the reply value into the zero-filled buffer.
BOOL ReadReplyOnce(HANDLE printer, BYTE* buffer, DWORD length) {
  DWORD type = 0, size = 0;
  DWORD error = GetPrinterDataW(printer, const_cast<LPWSTR>(kReplyValue), &type, buffer, length, &size);
  return error == ERROR_SUCCESS && size != 0;
}

// The reads of ReadDeviceReply (limit 0: once) and PollDeviceReply.
BOOL ReadReply(LPCWSTR printerName, BYTE* buffer, DWORD length, bool poll, DWORD limitMs) {
  if (!buffer || length == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::memset(buffer, 0, length);
  HANDLE printer = OpenByName(printerName, PRINTER_ALL_ACCESS);
  if (!printer) return FALSE;
  Sleep(kReplyWaitMs);
  const DWORD first = GetTickCount();
  BOOL read = ReadReplyOnce(printer, buffer, length);
  while (!read && poll && GetTickCount() - first < limitMs) {
    std::memset(buffer, 0, length);
    read = ReadReplyOnce(printer, buffer, length);
  }
  ClosePrinter(printer);
  return read;
}

// The job's status, or false when it has left the queue.
bool ReadJobStatus(HANDLE printer, DWORD jobId, DWORD& status) {
  DWORD needed = 0;
  GetJobW(printer, jobId, 1, nullptr, 0, &needed);
  auto* info = needed ? static_cast<BYTE*>(GlobalAlloc(GPTR, needed)) : nullptr;
  const bool read = info && GetJobW(printer, jobId, 1, info, needed, &needed);
  if (read) status = reinterpret_cast<const JOB_INFO_1W*>(info)->Status;
  if (info) GlobalFree(info);
  return read;
}

// Whether the spooler kept the job in error: it could not hand it to the
// printer. The spooler sends the job after EndDocPrinter has returned, so
// the channel waits (in real time, bounded) while the spooler sends it,
// until it has left the queue, stopped in error or stayed as printed. A job
// the spooler does not take at once waits in the queue (behind another, or
// on a port whose jobs stay); one still being sent at the limit counts as
// failed.
bool JobFailed(HANDLE printer, DWORD jobId) {
  constexpr int kTakenPolls = 25;    // 0.5 s for the spooler to take the job
  constexpr int kSentPolls = 6000;   // 120 s for it to send it
  constexpr auto kPollInterval = std::chrono::milliseconds(20);
  for (int poll = 0;; ++poll) {
    DWORD status = 0;
    if (!ReadJobStatus(printer, jobId, status)) return false;  // gone: delivered, or deleted by someone
    if (status & JOB_STATUS_ERROR) return true;
    if (status & JOB_STATUS_PRINTED) return false;  // kept after printing
    const bool taken = (status & JOB_STATUS_PRINTING) != 0;
    if (poll >= (taken ? kSentPolls : kTakenPolls)) return taken;
    std::this_thread::sleep_for(kPollInterval);
  }
}

}  // namespace

BOOL SubmitDeviceJob(LPCWSTR printerName, const BYTE* data, DWORD size, DWORD* jobId) {
  if (!data || size == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  HANDLE printer = OpenByName(printerName, 0);
  if (!printer) return FALSE;
  WCHAR document[std::size(kDeviceControlDocument)];
  std::memcpy(document, kDeviceControlDocument, sizeof document);
  WCHAR output[] = u"";
  WCHAR dataType[] = u"RAW";
  DOC_INFO_1W doc = {document, output, dataType};
  DWORD written = 0;
  BOOL sent = FALSE;
  if (const DWORD job = StartDocPrinterW(printer, 1, reinterpret_cast<LPBYTE>(&doc))) {
    BOOL wrote = WritePrinter(printer, const_cast<BYTE*>(data), size, &written);
    BOOL ended = EndDocPrinter(printer);
    sent = wrote && ended && written != 0 && !JobFailed(printer, job);
    // A request that did not reach the printer is the channel's to remove:
    // left in the queue, it would stop every later maintenance function at
    // the busy-queue check.
    if (!sent) SetJobW(printer, job, 0, nullptr, JOB_CONTROL_DELETE);
    if (sent && jobId) *jobId = job;
  }
  ClosePrinter(printer);
  return sent;
}

BOOL SendDeviceRequest(LPCWSTR printerName, const BYTE* record, DWORD length, DWORD* jobId) {
  if (!record || length == 0 || length > 0xFFFFFFFD) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  auto* frame = static_cast<BYTE*>(GlobalAlloc(GPTR, length + 2));
  if (!frame) return FALSE;
  frame[0] = kStx;
  std::memcpy(frame + 1, record, length);
  frame[length + 1] = kEtx;
  BOOL sent = SubmitDeviceJob(printerName, frame, length + 2, jobId);
  GlobalFree(frame);
  return sent;
}

void WithdrawDeviceJob(LPCWSTR printerName, DWORD jobId) {
  HANDLE printer = jobId ? OpenByName(printerName, 0) : nullptr;
  if (!printer) return;
  SetJobW(printer, jobId, 0, nullptr, JOB_CONTROL_DELETE);  // fails when the job has gone: delivered
  ClosePrinter(printer);
}

BOOL ReadDeviceReply(LPCWSTR printerName, BYTE* buffer, DWORD length) {
  return ReadReply(printerName, buffer, length, false, 0);
}

BOOL PollDeviceReply(LPCWSTR printerName, BYTE* buffer, DWORD length, DWORD limitMs) {
  return ReadReply(printerName, buffer, length, true, limitMs);
}

BOOL ClearDeviceReply(LPCWSTR printerName) {
  HANDLE printer = OpenByName(printerName, PRINTER_ALL_ACCESS);
  if (!printer) return FALSE;
  DWORD error = DeletePrinterDataW(printer, const_cast<LPWSTR>(kReplyValue));
  ClosePrinter(printer);
  return error == ERROR_SUCCESS || error == ERROR_FILE_NOT_FOUND;
}

bool PrinterIsPaused(LPCWSTR printerName) {
  DWORD needed = 0, count = 0;
  EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 2, nullptr, 0, &needed, &count);
  if (needed == 0) return true;
  auto* list = static_cast<BYTE*>(GlobalAlloc(GPTR, needed));
  if (!list) return true;
  bool paused = true;
  if (EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 2, list, needed, &needed, &count) && count != 0) {
    paused = false;
    const auto* printers = reinterpret_cast<const PRINTER_INFO_2W*>(list);
    for (DWORD i = 0; i < count; ++i) {
      if (printerName && printers[i].pPrinterName && std::u16string_view(printers[i].pPrinterName) == printerName &&
          printers[i].Status == PRINTER_STATUS_PAUSED)
        paused = true;
    }
  }
  GlobalFree(list);
  return paused;
}

LONG PendingJobCount(LPCWSTR printerName) {
  HANDLE printer = OpenByName(printerName, 0);
  if (!printer) return -1;
  LONG jobs = -1;
  DWORD needed = 0;
  GetPrinterW(printer, 2, nullptr, 0, &needed);
  auto* info = needed ? static_cast<BYTE*>(GlobalAlloc(GPTR, needed)) : nullptr;
  if (info && GetPrinterW(printer, 2, info, needed, &needed))
    jobs = static_cast<LONG>(reinterpret_cast<const PRINTER_INFO_2W*>(info)->cJobs);
  if (info) GlobalFree(info);
  ClosePrinter(printer);
  return jobs;
}

}  // namespace kv::maintenance
