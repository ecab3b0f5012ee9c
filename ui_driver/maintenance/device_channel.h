// The device channel of the maintenance utility: a request goes to the
// printer's queue as a small raw job named "HALBERN DORIK Device Control";
// the port's language monitor passes it to the printer and stores the
// printer's answer as the printer-data value "QDLBLMStatus", which is read
// back here. Every call opens and closes its own printer handle and blocks
// the calling thread.
#pragma once
#include <windows.h>
#include <winspool.h>

namespace kv::maintenance {

inline constexpr WCHAR kDeviceControlDocument[] = u"HALBERN DORIK Device Control";
inline constexpr WCHAR kReplyValue[] = u"QDLBLMStatus";
inline constexpr DWORD kReplyWaitMs = 500;

// Frames the record (STX, record, ETX) and submits it as a raw job. TRUE
// when the job was opened, written with at least one byte taken, and closed,
// and the spooler did not keep it in error; a job that failed is deleted.
// `jobId`, when given, receives the job's number.
BOOL SendDeviceRequest(LPCWSTR printerName, const BYTE* record, DWORD length, DWORD* jobId = nullptr);

// Submits bytes that are already framed (the program frame) as one raw
// device-control job, with the same rules as SendDeviceRequest.
BOOL SubmitDeviceJob(LPCWSTR printerName, const BYTE* data, DWORD size, DWORD* jobId = nullptr);

// Deletes a request's job if it is still in the queue: an exchange given up
// must neither reach the printer later nor keep the queue busy.
void WithdrawDeviceJob(LPCWSTR printerName, DWORD jobId);

// Zero-fills the buffer, waits 500 ms and reads "QDLBLMStatus" once. TRUE
// when the read succeeded with a size other than zero; a value longer than
// the buffer is a failed read.
BOOL ReadDeviceReply(LPCWSTR printerName, BYTE* buffer, DWORD length);

// As ReadDeviceReply, but after the wait the read is repeated until one
// succeeds or `limitMs` has passed since the first read.
BOOL PollDeviceReply(LPCWSTR printerName, BYTE* buffer, DWORD length, DWORD limitMs);

// Removes the answer of an earlier exchange, so that a printer that does not
// answer cannot be taken to have answered with it. TRUE when no answer is
// left (also when there was none).
BOOL ClearDeviceReply(LPCWSTR printerName);

// True when the printer's queue is paused (its status is exactly the paused
// status), and also when the local printer list cannot be read.
bool PrinterIsPaused(LPCWSTR printerName);

// Jobs now in the printer's queue, or -1 when its information cannot be read.
LONG PendingJobCount(LPCWSTR printerName);

}  // namespace kv::maintenance
