// The throughput message after a job, and how a message reaches the users:
// a message box on Windows 2000, otherwise a message to the desktop of every
// active session (or of the monitor's own session when nobody is active).
#include <windows.h>
#include <winuser.h>
#include <wtsapi32.h>

#include <cstdio>

#include "port_monitor.h"

namespace {

#define THROUGHPUT_CAPTION u"PL-PMK Print Throuput"
constexpr DWORD kNoTimeout = static_cast<DWORD>(-1);
constexpr int kWindows2000 = 103;
constexpr int kThroughputTextSize = 1024;  // both names at their longest, and the figures

// Appends ASCII text to a wide buffer of `size` units holding `length` units.
int AppendAscii(LPWSTR text, int size, int length, const char* ascii) {
  while (*ascii && length < size - 1) text[length++] = static_cast<WCHAR>(*ascii++);
  text[length] = 0;
  return length;
}

int AppendWide(LPWSTR text, int size, int length, LPCWSTR wide) {
  while (wide && *wide && length < size - 1) text[length++] = *wide++;
  text[length] = 0;
  return length;
}

DWORD TextBytes(LPCWSTR text) { return static_cast<DWORD>((lstrlenW(text) + 1) * sizeof(WCHAR)); }

BOOL SendToSession(DWORD session, LPCWSTR text, LPCWSTR caption, DWORD style, DWORD timeout) {
  DWORD response = 0;
  return WTSSendMessageW(WTS_CURRENT_SERVER_HANDLE, session, const_cast<LPWSTR>(caption), TextBytes(caption),
                         const_cast<LPWSTR>(text), TextBytes(text), style, timeout, &response,
                         timeout != kNoTimeout);
}

}  // namespace

int FormatThroughput(LPCWSTR printer, LPCWSTR document, LONG bytes, DWORD elapsed, LPWSTR text, int size) {
  if (!text || size <= 0) return 0;
  char figures[160];
  std::snprintf(figures, sizeof figures, "\nJobSize : %ld\nTime : %lu milliseconds(%02lu:%02lu:%02lu:%03lu)\n",
                static_cast<long>(bytes), static_cast<unsigned long>(elapsed),
                static_cast<unsigned long>(elapsed / 3600000), static_cast<unsigned long>(elapsed / 60000 % 60),
                static_cast<unsigned long>(elapsed / 1000 % 60), static_cast<unsigned long>(elapsed % 1000));
  int length = AppendAscii(text, size, 0, "PrinterName : ");
  length = AppendWide(text, size, length, printer);
  length = AppendAscii(text, size, length, "\nDocumentName : ");
  length = AppendWide(text, size, length, document);
  return AppendAscii(text, size, length, figures);
}

void ShowUserMessage(LPCWSTR text, LPCWSTR caption, DWORD style, DWORD timeout) {
  if (WindowsVersionCode() <= kWindows2000) {
    MessageBoxW(nullptr, text, caption, style);
    return;
  }
  BOOL sent = FALSE;
  PWTS_SESSION_INFOW sessions = nullptr;
  DWORD count = 0;
  if (WTSEnumerateSessionsW(WTS_CURRENT_SERVER_HANDLE, 0, 1, &sessions, &count)) {
    for (DWORD i = 0; i < count; ++i)
      if (sessions[i].State == WTSActive && SendToSession(sessions[i].SessionId, text, caption, style, timeout))
        sent = TRUE;
    WTSFreeMemory(sessions);
  }
  if (!sent) SendToSession(WTS_CURRENT_SESSION, text, caption, style, timeout);
}

void ReportThroughput(PortEntry* port) {
  DWORD elapsed = GetTickCount() - port->jobStartTime;
  WCHAR text[kThroughputTextSize];
  FormatThroughput(port->printerName, port->documentName, port->jobBytes, elapsed, text, kThroughputTextSize);
  OutputDebugStringW(text);
  ShowUserMessage(text, THROUGHPUT_CAPTION, MB_SYSTEMMODAL, kNoTimeout);
}
