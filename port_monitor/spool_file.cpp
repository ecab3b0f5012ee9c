// LPR with an exact byte count: the job goes to a temporary spool file first
// and is sent from it at the end of the document, once its size is known.
#include <winreg.h>

#include "port_monitor.h"

namespace {

#define PRINTERS_KEY u"System\\CurrentControlSet\\Control\\Print\\Printers"
constexpr DWORD kChunkBytes = 11680;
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

BOOL JobGoesOn(const JobTransport* transport) {
  return !(ReadJobStatus(transport->printerName, transport->jobId) & (JOB_STATUS_DELETING | JOB_STATUS_RESTART));
}

// Connects and announces the exact size; FALSE leaves no connection.
BOOL StartLprTransfer(JobTransport* transport, LONGLONG size) {
  transport->mainSocket = ConnectFromReservedPort(transport);
  if (transport->mainSocket == INVALID_SOCKET) return FALSE;
  if (SendLprPreamble(transport, transport->mainSocket, transport->config->queueName, transport->jobId, size))
    return TRUE;
  closesocket(transport->mainSocket);
  transport->mainSocket = INVALID_SOCKET;
  return FALSE;
}

void SendChunks(JobTransport* transport, LONGLONG size, BYTE* buffer) {
  LONGLONG sentTotal = 0;
  BOOL previousSent = TRUE;
  while (sentTotal < size && JobGoesOn(transport)) {
    DWORD read = 0;
    if (!ReadFile(transport->tempFile, buffer, kChunkBytes, &read, nullptr) || read == 0) break;
    DWORD sent = 0;
    BOOL ok = SendAll(transport, transport->mainSocket, buffer, read, transport->waitLimit,
                      transport->writeTotalMultiplier * read + transport->writeTotalConstant, &sent);
    sentTotal += sent;
    if (!ok) {
      LONG back = -static_cast<LONG>(read - sent);  // to the first byte not sent
      SetFilePointer(transport->tempFile, back, nullptr, FILE_CURRENT);
    }
    if (ok != previousSent) {
      ChangeJobStatus(transport->printerName, transport->jobId, ok ? 0 : JOB_STATUS_ERROR, ok ? JOB_STATUS_ERROR : 0);
      previousSent = ok;
    }
    Sleep(ok ? 0 : kBrokenSendPause);
  }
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

void SendSpoolFile(JobTransport* transport) {
  DWORD high = 0;
  DWORD low = GetFileSize(transport->tempFile, &high);
  if (low == INVALID_FILE_SIZE && GetLastError() != ERROR_SUCCESS) return;
  LONGLONG size = (static_cast<LONGLONG>(high) << 32) | low;
  if (size == 0) return;
  SetFilePointer(transport->tempFile, 0, nullptr, FILE_BEGIN);
  while (JobGoesOn(transport)) {
    if (!StartLprTransfer(transport, size)) {
      ChangeJobStatus(transport->printerName, transport->jobId, JOB_STATUS_ERROR, 0);
      Sleep(kConnectRetryPause);
      continue;
    }
    ChangeJobStatus(transport->printerName, transport->jobId, 0, JOB_STATUS_ERROR);
    auto* buffer = static_cast<BYTE*>(GlobalAlloc(GPTR, kChunkBytes));
    if (buffer) SendChunks(transport, size, buffer);
    GlobalFree(buffer);
    return;
  }
}
