// LPR with an exact byte count: the job goes to a temporary spool file first
// and is sent from it at the end of the document, once its size is known.
#include <winreg.h>

#include <algorithm>

#include "port_monitor.h"

namespace {

#define PRINTERS_KEY u"System\\CurrentControlSet\\Control\\Print\\Printers"
constexpr DWORD kChunkBytes = 11680;                // sent between two reads of the job's status
constexpr DWORD kReadAheadBytes = 10 * kChunkBytes;  // read from the file at once
constexpr DWORD kConnectRetryPause = 1000;  // ms between attempts to reach the printer
constexpr DWORD kBrokenSendPause = 1000;    // ms between rounds of a failing send

// A text value of a key under HKEY_LOCAL_MACHINE; empty when missing.
void ReadDirectory(LPCWSTR keyPath, LPCWSTR value, WCHAR (&directory)[MAX_PATH]) {
  directory[0] = 0;
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, keyPath, 0, KEY_READ, &key) != ERROR_SUCCESS) return;
  DWORD type = 0, size = sizeof directory - sizeof(WCHAR);
  if (RegQueryValueExW(key, value, nullptr, &type, reinterpret_cast<LPBYTE>(directory), &size) != ERROR_SUCCESS ||
      type != REG_SZ)
    directory[0] = 0;
  directory[MAX_PATH - 1] = 0;
  RegCloseKey(key);
}

// The printer's spool directory, else the spooler's default one, else the
// user's temporary directory.
void ChooseSpoolDirectory(LPCWSTR printerName, WCHAR (&directory)[MAX_PATH]) {
  WCHAR printerKey[MAX_PATH + 64];
  lstrcpyW(printerKey, PRINTERS_KEY u"\\");
  lstrcpynW(printerKey + lstrlenW(printerKey), printerName, MAX_PATH);
  ReadDirectory(printerKey, u"SpoolDirectory", directory);
  if (!directory[0]) ReadDirectory(PRINTERS_KEY, u"DefaultSpoolDirectory", directory);
  if (!directory[0]) GetTempPathW(MAX_PATH, directory);
}

BOOL CreateIn(JobTransport* transport, LPCWSTR directory) {
  if (!GetTempFileNameW(directory, MONITOR_NAME, 0, transport->tempFileName)) return FALSE;
  transport->tempFile = CreateFileW(transport->tempFileName, GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                    CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (transport->tempFile != INVALID_HANDLE_VALUE) return TRUE;
  DWORD error = GetLastError();
  DeleteFileW(transport->tempFileName);
  transport->tempFileName[0] = 0;
  SetLastError(error);
  return FALSE;
}

// Why the sending stops (ERROR_PRINT_CANCELLED for a job deleted, restarted
// or gone); 0 while it goes on.
DWORD JobStopped(JobTransport* transport) {
  DWORD status = 0;
  if (!ReadJobStatus(transport, &status) || (status & (JOB_STATUS_DELETING | JOB_STATUS_RESTART)))
    return ERROR_PRINT_CANCELLED;
  return 0;
}

// The job's error status, written only when it changes.
void ShowSendError(JobTransport* transport, bool failing, bool& shown) {
  if (failing == shown) return;
  ChangeJobStatus(transport->printerName, transport->jobId, failing ? JOB_STATUS_ERROR : 0,
                  failing ? 0 : JOB_STATUS_ERROR);
  shown = failing;
}

// Connects and announces the exact size; FALSE leaves no connection.
BOOL StartLprTransfer(JobTransport* transport, LONGLONG size) {
  transport->mainSocket = ConnectFromReservedPort(transport);
  if (transport->mainSocket == INVALID_SOCKET) return FALSE;
  if (SendLprPreamble(transport, transport->mainSocket, transport->config->queueName, transport->jobId, size))
    return TRUE;
  AbortConnection(transport->mainSocket);
  transport->mainSocket = INVALID_SOCKET;
  return FALSE;
}

void DropConnection(JobTransport* transport) {
  if (transport->mainSocket != INVALID_SOCKET) AbortConnection(transport->mainSocket);
  transport->mainSocket = INVALID_SOCKET;
}

// Sends the file from its start over the connection, a chunk at a time with
// the job's status read before each. The file is read several chunks at a
// time, which saves a system call and a small copy per chunk. Returns 0 when
// every byte went, kConnectionLost when the connection broke (the data file
// cannot be resumed: the whole job goes again), or why the job stopped.
// A printer that stops reading keeps the connection: the job shows the
// error and the rest is offered again every second.
constexpr DWORD kConnectionLost = 0xFFFFFFFF;

DWORD SendChunks(JobTransport* transport, LONGLONG size, BYTE* buffer, bool& errorShown) {
  SetFilePointer(transport->tempFile, 0, nullptr, FILE_BEGIN);
  DWORD held = 0, at = 0;  // bytes read into the buffer, and the first of them not sent yet
  for (LONGLONG sentTotal = 0; sentTotal < size;) {
    if (DWORD stopped = JobStopped(transport)) return stopped;
    if (at == held) {
      at = 0;
      if (!ReadFile(transport->tempFile, buffer, kReadAheadBytes, &held, nullptr)) return GetLastError();
      if (held == 0) return ERROR_HANDLE_EOF;  // the file is shorter than it was
    }
    // Never more than the size announced, whatever the file holds.
    DWORD chunk = static_cast<DWORD>(std::min<LONGLONG>({held - at, kChunkBytes, size - sentTotal}));
    DWORD sent = 0;
    ULONGLONG budget = ULONGLONG{transport->writeTotalMultiplier} * chunk + transport->writeTotalConstant;
    BOOL ok = SendAll(transport, transport->mainSocket, buffer + at, chunk, transport->waitLimit,
                      budget > 0xFFFFFFFFull ? 0xFFFFFFFF : static_cast<DWORD>(budget), &sent);
    sentTotal += sent;
    at += sent;  // what was not taken stays in the buffer for the next round
    if (!ok && transport->lastSocketError) return kConnectionLost;
    ShowSendError(transport, !ok, errorShown);
    // A failing send is offered again after a pause; a working one goes on
    // at once (giving up the time slice after every chunk would hand the
    // processor to whatever else runs, chunk after chunk).
    if (!ok) Sleep(kBrokenSendPause);
  }
  return 0;
}

// The zero byte that ends a data file of known size, and the printer's
// acknowledgement: a nonzero answer fails the job. A connection that breaks
// before the answer was lost like one that breaks during the data (the
// server keeps no job it did not acknowledge).
DWORD EndDataFile(JobTransport* transport) {
  BYTE zero = 0, answer = 0xFF;
  DWORD count = 0, budget = transport->writeTotalMultiplier + transport->writeTotalConstant;
  if (!SendAll(transport, transport->mainSocket, &zero, 1, transport->waitLimit, budget, &count) ||
      !ReceiveExact(transport, transport->mainSocket, &answer, 1, transport->waitLimit, budget, &count))
    return transport->lastSocketError ? kConnectionLost : GetLastError();
  return answer == 0 ? 0 : ERROR_BAD_NET_RESP;
}

}  // namespace

BOOL CreateSpoolFile(JobTransport* transport) {
  WCHAR directory[MAX_PATH];
  ChooseSpoolDirectory(transport->printerName, directory);
  if (CreateIn(transport, directory)) return TRUE;
  GetTempPathW(MAX_PATH, directory);
  return CreateIn(transport, directory);
}

void DiscardSpoolFile(JobTransport* transport) {
  if (transport->tempFile != INVALID_HANDLE_VALUE) CloseHandle(transport->tempFile);
  transport->tempFile = INVALID_HANDLE_VALUE;
  if (transport->tempFileName[0]) DeleteFileW(transport->tempFileName);
  transport->tempFileName[0] = 0;
}

DWORD SendSpoolFile(JobTransport* transport) {
  DWORD high = 0;
  DWORD low = GetFileSize(transport->tempFile, &high);
  if (low == INVALID_FILE_SIZE && GetLastError() != ERROR_SUCCESS) return GetLastError();
  LONGLONG size = (static_cast<LONGLONG>(high) << 32) | low;
  if (size == 0) return 0;  // nothing to print: no connection
  auto* buffer = static_cast<BYTE*>(GlobalAlloc(GPTR, kReadAheadBytes));
  if (!buffer) return ERROR_NOT_ENOUGH_MEMORY;
  bool errorShown = false;
  DWORD cause = 0;
  for (;;) {
    if ((cause = JobStopped(transport))) break;
    if (!StartLprTransfer(transport, size)) {
      ShowSendError(transport, true, errorShown);
      Sleep(kConnectRetryPause);
      continue;
    }
    ShowSendError(transport, false, errorShown);
    cause = SendChunks(transport, size, buffer, errorShown);
    if (!cause) cause = EndDataFile(transport);
    if (cause != kConnectionLost) break;
    DropConnection(transport);
    ShowSendError(transport, true, errorShown);
    Sleep(kConnectRetryPause);
  }
  if (cause) DropConnection(transport);
  GlobalFree(buffer);
  return cause;
}
