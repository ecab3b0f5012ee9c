// The LPR preamble (RFC 1179): receive-job command, control file, and the
// data-file subcommand, each answered by one zero byte from the printer.
#include <cstdio>
#include <cstring>

#include "port_monitor.h"

namespace {

constexpr char kReceiveJob = 0x02;
constexpr char kReceiveControlFile = 0x02;
constexpr char kReceiveDataFile = 0x03;
// Announced when the size is not known: printers' own LPD servers take the
// data until the connection closes.
constexpr char kUnknownSizeText[] = "125899906843000";
constexpr int kQueueBytes = 32;
constexpr UINT kQueueCodePage = 1252;
constexpr DWORD kNameBytes = 16;  // at most 15 characters and the terminator

// Keeps the characters that cannot break the command line, a control-file
// line or the space-separated subcommands: no controls, spaces or DEL.
void KeepLineSafe(char* text) {
  char* out = text;
  for (const char* in = text; *in; ++in) {
    unsigned char c = static_cast<unsigned char>(*in);
    if (c > 0x20 && c != 0x7F) *out++ = *in;
  }
  *out = 0;
}

void ReadName(BOOL(WINAPI* read)(LPSTR, LPDWORD), const char* fallback, char (&name)[kNameBytes]) {
  DWORD size = kNameBytes;
  if (!read(name, &size)) name[0] = 0;
  name[kNameBytes - 1] = 0;
  KeepLineSafe(name);
  if (!name[0]) std::strcpy(name, fallback);
}

BOOL SendStep(JobTransport* transport, SOCKET s, const char* bytes, DWORD size) {
  DWORD sent = 0;
  if (!SendAll(transport, s, reinterpret_cast<const BYTE*>(bytes), size, transport->waitLimit,
               transport->writeTotalConstant, &sent))
    return FALSE;
  BYTE answer = 0xFF;
  DWORD received = 0;
  if (!ReceiveExact(transport, s, &answer, 1, transport->waitLimit, transport->readTotalConstant, &received))
    return FALSE;
  if (answer != 0) {
    SetLastError(ERROR_NOT_READY);
    return FALSE;
  }
  return TRUE;
}

}  // namespace

BOOL SendLprPreamble(JobTransport* transport, SOCKET s, LPCWSTR queue, DWORD jobNumber, LONGLONG dataSize) {
  // The field may be full, without a terminator: its units are converted
  // without one, so that a 32-character name gives 32 bytes.
  int units = 0;
  while (units < kQueueBytes && queue[units]) ++units;
  char queueBytes[kQueueBytes + 1] = {};
  int converted = units ? WideCharToMultiByte(kQueueCodePage, 0, queue, units, queueBytes, kQueueBytes, nullptr, nullptr) : 0;
  queueBytes[converted > 0 ? converted : 0] = 0;
  KeepLineSafe(queueBytes);

  char command[kQueueBytes + 3];
  int length = std::snprintf(command, sizeof command, "%c%s\n", kReceiveJob, queueBytes);
  if (!SendStep(transport, s, command, static_cast<DWORD>(length))) return FALSE;

  char host[kNameBytes], user[kNameBytes];
  ReadName(GetComputerNameA, "hostname", host);
  ReadName(GetUserNameA, "username", user);

  char control[256];
  int controlLength = std::snprintf(control, sizeof control, "H%s\nP%s\nldfA%03lu%s\nUdfA%03lu%s\n", host, user,
                                    static_cast<unsigned long>(jobNumber), host,
                                    static_cast<unsigned long>(jobNumber), host);
  char subcommand[128];
  length = std::snprintf(subcommand, sizeof subcommand, "%c%lu cfA%03lu%s\n", kReceiveControlFile,
                         static_cast<unsigned long>(controlLength), static_cast<unsigned long>(jobNumber), host);
  if (!SendStep(transport, s, subcommand, static_cast<DWORD>(length))) return FALSE;
  // The control file goes with its terminating zero byte.
  if (!SendStep(transport, s, control, static_cast<DWORD>(controlLength) + 1)) return FALSE;

  char sizeText[24];
  if (dataSize > 0) std::snprintf(sizeText, sizeof sizeText, "%lld", static_cast<long long>(dataSize));
  else std::strcpy(sizeText, kUnknownSizeText);
  length = std::snprintf(subcommand, sizeof subcommand, "%c%s dfA%03lu%s\n", kReceiveDataFile, sizeText,
                         static_cast<unsigned long>(jobNumber), host);
  return SendStep(transport, s, subcommand, static_cast<DWORD>(length));
}
