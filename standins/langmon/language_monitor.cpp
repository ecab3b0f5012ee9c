// The port's language monitor, as far as the device channel needs it: it
// sits between the spooler and the port monitor of a KV printer's port and
// opens the port through the port monitor's table (OpenPortEx). A job named
// "HALBERN DORIK Device Control" is gathered whole; at its end each request
// record goes to the printer framed as STX, the record's length as four
// digits, the record, ETX, and the printer's answer is read back with
// ReadPort at the command's reply length and stored unchanged as the
// printer's binary printer-data value "QDLBLMStatus". A program frame
// ("IDS") passes through whole. Every other job passes through unchanged.
//
// A failed exchange leaves the value as it was and is logged to the debugger
// output; reads wait at most 500 ms (60 s for the RS-232C loop-back test).
#include <windows.h>
#include <winspool.h>
#include <winsplp.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#define EXPORT extern "C" __attribute__((visibility("default")))

namespace {

constexpr DWORD kPortTag = 0x4E4F4D4C;  // "LMON"
constexpr std::u16string_view kDeviceControlDocument = u"HALBERN DORIK Device Control";
constexpr WCHAR kStatusValue[] = u"QDLBLMStatus";
constexpr BYTE STX = 0x02, ETX = 0x03;

// Offsets in a device-control request record.
constexpr size_t kModelCode = 0, kMnemonic = 5, kHeaderSize = 8;
// A program frame: STX, the "IDS" header, the 4-byte size, the program, ETX.
constexpr size_t kProgramHeader = 13;
// The printer's framing around a record: STX, four length digits, ETX.
constexpr size_t kLengthDigits = 4, kWireOverhead = 1 + kLengthDigits + 1;

constexpr DWORD kReplyLimitMs = 500;
constexpr DWORD kLoopBackLimitMs = 60000;
// Writes of a device-control job may take this long (a program is large).
constexpr DWORD kWriteLimitMs = 60000;

// Model codes of the record header, in model order (KV-730Ne, KV-5200T,
// KV-5200T 24dpm, KV-8800T).
constexpr std::array<std::string_view, 4> kModelCodes = {"73", "52", "5F", "8T"};

struct ReplyRule {
  std::string_view mnemonic;
  std::array<DWORD, 4> length;  // by model; 0: the printer sends nothing back
  DWORD limitMs;
};

constexpr std::array<DWORD, 4> kSame(DWORD n) { return {n, n, n, n}; }

constexpr ReplyRule kReplies[] = {
    {"STS", {46, 47, 47, 53}, kReplyLimitMs},
    {"FES", kSame(0), kReplyLimitMs},
    {"CDS", kSame(41), kReplyLimitMs},
    {"GMS", kSame(21), kReplyLimitMs},
    {"LRS", kSame(32), kReplyLimitMs},
    {"HCS", kSame(217), kReplyLimitMs},
    {"RBS", kSame(21), kReplyLimitMs},
    {"CPS", {36, 35, 36, 35}, kReplyLimitMs},
    {"PTS", kSame(15), kReplyLimitMs},
    {"MIS", kSame(9), kReplyLimitMs},
    {"MTS", kSame(9), kReplyLimitMs},
    {"MES", kSame(9), kReplyLimitMs},
    {"LES", kSame(9), kReplyLimitMs},
    {"BZS", kSame(9), kReplyLimitMs},
    {"RTS", kSame(10), kReplyLimitMs},
    {"CMS", kSame(10), kLoopBackLimitMs},
    {"INS", kSame(11), kReplyLimitMs},
    {"INE", kSame(0), kReplyLimitMs},
    {std::string_view("IP\xFF", 3), kSame(0), kReplyLimitMs},
    {std::string_view("US\xFF", 3), kSame(0), kReplyLimitMs},
};

struct LanguagePort {
  DWORD tag = kPortTag;
  MONITOR2 below{};            // the port monitor's table
  HANDLE port = nullptr;       // the port opened on it
  std::u16string printerName;  // as given to OpenPortEx, replaced by StartDocPort
  COMMTIMEOUTS timeouts{};     // as the spooler last set them
  bool haveTimeouts = false;
  bool inDocument = false;
  bool deviceControl = false;
  std::vector<BYTE> gathered;  // data of the device-control job so far
};

LanguagePort* ValidPort(HANDLE handle) {
  auto* port = static_cast<LanguagePort*>(handle);
  if (!port || port->tag != kPortTag) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return port;
}

void Log(const LanguagePort& port, const std::string& text) {
  std::string line = "language monitor: ";
  for (char16_t c : port.printerName) line += c < 0x80 ? static_cast<char>(c) : '?';
  line += ": " + text + "\n";
  OutputDebugStringA(line.c_str());
}

std::string Printable(std::string_view bytes) {
  std::string text;
  for (unsigned char c : bytes) {
    if (c >= 0x20 && c < 0x7F) {
      text += static_cast<char>(c);
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      text += hex;
    }
  }
  return text;
}

bool SetTimeouts(LanguagePort& port, DWORD readLimitMs) {
  COMMTIMEOUTS timeouts = {0, 0, readLimitMs, 0, kWriteLimitMs};
  return port.below.pfnSetPortTimeOuts && port.below.pfnSetPortTimeOuts(port.port, &timeouts, 0);
}

// Writes everything, taking partial writes; false when the port refuses.
bool WriteAll(LanguagePort& port, const BYTE* data, size_t size) {
  for (size_t done = 0; done < size;) {
    DWORD written = 0;
    DWORD part = static_cast<DWORD>(std::min<size_t>(size - done, 0x10000000));
    if (!port.below.pfnWritePort(port.port, const_cast<BYTE*>(data + done), part, &written) || written == 0)
      return false;
    done += written;
  }
  return true;
}

// Stores the reply record as the printer's "QDLBLMStatus", as the spooler's
// own identity (the value belongs to the printer, not to the job's user).
bool StoreReply(LanguagePort& port, std::string_view record) {
  HANDLE token = RevertToPrinterSelf();
  PRINTER_DEFAULTSW defaults = {nullptr, nullptr, PRINTER_ACCESS_ADMINISTER};
  HANDLE printer = nullptr;
  bool stored = false;
  DWORD error = ERROR_SUCCESS;
  if (OpenPrinterW(port.printerName.data(), &printer, &defaults)) {
    error = SetPrinterDataW(printer, const_cast<LPWSTR>(kStatusValue), REG_BINARY,
                            reinterpret_cast<LPBYTE>(const_cast<char*>(record.data())),
                            static_cast<DWORD>(record.size()));
    stored = error == ERROR_SUCCESS;
    ClosePrinter(printer);
  } else {
    error = GetLastError();
  }
  if (token) ImpersonatePrinterClient(token);
  if (!stored) Log(port, "the reply could not be stored (error " + std::to_string(error) + ")");
  return stored;
}

const ReplyRule* RuleOf(std::string_view mnemonic) {
  for (const ReplyRule& rule : kReplies)
    if (rule.mnemonic == mnemonic) return &rule;
  return nullptr;
}

int ModelOf(std::string_view record) {
  for (size_t i = 0; i < kModelCodes.size(); ++i)
    if (record.substr(kModelCode, 2) == kModelCodes[i]) return static_cast<int>(i);
  return -1;
}

// One request: passed to the printer, its answer read and stored.
void Exchange(LanguagePort& port, std::string_view record) {
  const ReplyRule* rule = record.size() >= kHeaderSize ? RuleOf(record.substr(kMnemonic, 3)) : nullptr;
  const int model = ModelOf(record);
  if (!rule || model < 0) {
    Log(port, "not a request the printer answers: \"" + Printable(record) + "\"");
    return;
  }
  if (record.size() > 9999) {
    Log(port, "request too long for its framing: " + std::to_string(record.size()) + " bytes");
    return;
  }
  char digits[16];
  std::snprintf(digits, sizeof digits, "%04zu", record.size());
  std::string wire = static_cast<char>(STX) + std::string(digits) + std::string(record) + static_cast<char>(ETX);
  SetTimeouts(port, rule->limitMs);
  if (!WriteAll(port, reinterpret_cast<const BYTE*>(wire.data()), wire.size())) {
    Log(port, "\"" + Printable(record.substr(kMnemonic, 3)) + "\" could not be sent (error " +
                  std::to_string(GetLastError()) + ")");
    return;
  }
  const DWORD length = rule->length[static_cast<size_t>(model)];
  if (length == 0) return;
  std::string reply(length + kWireOverhead, '\0');
  DWORD read = 0;
  if (!port.below.pfnReadPort(port.port, reinterpret_cast<BYTE*>(reply.data()), static_cast<DWORD>(reply.size()),
                              &read) ||
      read != reply.size()) {
    Log(port, "no reply to \"" + Printable(record.substr(kMnemonic, 3)) + "\" (error " +
                  std::to_string(GetLastError()) + ", " + std::to_string(read) + " bytes)");
    return;
  }
  std::snprintf(digits, sizeof digits, "%04u", static_cast<unsigned>(length));
  if (static_cast<BYTE>(reply.front()) != STX || reply.compare(1, kLengthDigits, digits) != 0 ||
      static_cast<BYTE>(reply.back()) != ETX) {
    Log(port, "malformed reply to \"" + Printable(record.substr(kMnemonic, 3)) + "\": \"" + Printable(reply) + "\"");
    return;
  }
  StoreReply(port, std::string_view(reply).substr(1 + kLengthDigits, length));
}

bool IsProgramFrame(const std::vector<BYTE>& data) {
  return data.size() >= kProgramHeader + 1 && data[0] == STX &&
         std::memcmp(data.data() + 1 + kMnemonic, "IDS", 3) == 0;
}

// The gathered device-control job: a program frame goes through whole, and
// request frames (STX, record, ETX) are exchanged one after the other.
void RunDeviceControl(LanguagePort& port) {
  const std::vector<BYTE>& data = port.gathered;
  if (IsProgramFrame(data)) {
    // The port monitor waits on its sockets as long as the read limit says:
    // a printer takes its time to swallow a whole program.
    SetTimeouts(port, kWriteLimitMs);
    if (!WriteAll(port, data.data(), data.size()))
      Log(port, "the program frame could not be sent (error " + std::to_string(GetLastError()) + ")");
    return;
  }
  std::string_view rest(reinterpret_cast<const char*>(data.data()), data.size());
  while (!rest.empty()) {
    const size_t end = rest.find(static_cast<char>(ETX));
    if (static_cast<BYTE>(rest.front()) != STX || end == std::string_view::npos) {
      Log(port, "device-control data is not framed: \"" + Printable(rest.substr(0, 64)) + "\"");
      return;
    }
    Exchange(port, rest.substr(1, end - 1));
    rest.remove_prefix(end + 1);
  }
}

// ---- the table ----

BOOL WINAPI OpenPortEx(HANDLE, HANDLE hMonitorPort, LPWSTR pPortName, LPWSTR pPrinterName, PHANDLE pHandle,
                       LPMONITOR2 pMonitor2) {
  if (!pPortName || !pHandle || !pMonitor2 || !pMonitor2->pfnOpenPort || !pMonitor2->pfnWritePort ||
      !pMonitor2->pfnReadPort || !pMonitor2->pfnStartDocPort || !pMonitor2->pfnEndDocPort ||
      !pMonitor2->pfnClosePort) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  auto* port = new (std::nothrow) LanguagePort;
  if (!port) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return FALSE;
  }
  port->below = *pMonitor2;
  if (pPrinterName) port->printerName = pPrinterName;
  if (!port->below.pfnOpenPort(hMonitorPort, pPortName, &port->port)) {
    delete port;
    return FALSE;
  }
  *pHandle = port;
  return TRUE;
}

BOOL WINAPI StartDocPort(HANDLE hPort, LPWSTR pPrinterName, DWORD JobId, DWORD Level, LPBYTE pDocInfo) {
  LanguagePort* port = ValidPort(hPort);
  if (!port) return FALSE;
  if (pPrinterName && *pPrinterName) port->printerName = pPrinterName;
  const auto* info = (Level == 1 || Level == 2) ? reinterpret_cast<const DOC_INFO_1W*>(pDocInfo) : nullptr;
  port->deviceControl = info && info->pDocName && kDeviceControlDocument == info->pDocName;
  port->gathered.clear();
  // A device-control job never waits on the printer longer than its limits.
  if (port->deviceControl) SetTimeouts(*port, kReplyLimitMs);
  if (!port->below.pfnStartDocPort(port->port, pPrinterName, JobId, Level, pDocInfo)) return FALSE;
  port->inDocument = true;
  return TRUE;
}

BOOL WINAPI WritePort(HANDLE hPort, LPBYTE pBuffer, DWORD cbBuf, LPDWORD pcbWritten) {
  LanguagePort* port = ValidPort(hPort);
  if (!port) return FALSE;
  if (!port->deviceControl || !port->inDocument)
    return port->below.pfnWritePort(port->port, pBuffer, cbBuf, pcbWritten);
  if (!pcbWritten || (!pBuffer && cbBuf)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  try {
    port->gathered.insert(port->gathered.end(), pBuffer, pBuffer + cbBuf);
  } catch (const std::bad_alloc&) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return FALSE;
  }
  *pcbWritten = cbBuf;
  return TRUE;
}

BOOL WINAPI ReadPort(HANDLE hPort, LPBYTE pBuffer, DWORD cbBuffer, LPDWORD pcbRead) {
  LanguagePort* port = ValidPort(hPort);
  if (!port) return FALSE;
  return port->below.pfnReadPort(port->port, pBuffer, cbBuffer, pcbRead);
}

BOOL WINAPI EndDocPort(HANDLE hPort) {
  LanguagePort* port = ValidPort(hPort);
  if (!port) return FALSE;
  if (port->deviceControl && port->inDocument) {
    try {
      RunDeviceControl(*port);
    } catch (const std::bad_alloc&) {
      OutputDebugStringA("language monitor: out of memory, a device-control job was not exchanged\n");
    }
    std::vector<BYTE>().swap(port->gathered);
    if (port->haveTimeouts && port->below.pfnSetPortTimeOuts)
      port->below.pfnSetPortTimeOuts(port->port, &port->timeouts, 0);
  }
  port->deviceControl = false;
  port->inDocument = false;
  return port->below.pfnEndDocPort(port->port);
}

BOOL WINAPI ClosePort(HANDLE hPort) {
  LanguagePort* port = ValidPort(hPort);
  if (!port) return FALSE;
  BOOL closed = port->below.pfnClosePort(port->port);
  port->tag = 0;
  delete port;
  return closed;
}

BOOL WINAPI SetPortTimeOuts(HANDLE hPort, LPCOMMTIMEOUTS lpCTO, DWORD reserved) {
  LanguagePort* port = ValidPort(hPort);
  if (!port) return FALSE;
  if (!lpCTO) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  port->timeouts = *lpCTO;
  port->haveTimeouts = true;
  return port->below.pfnSetPortTimeOuts ? port->below.pfnSetPortTimeOuts(port->port, lpCTO, reserved) : TRUE;
}

VOID WINAPI Shutdown(HANDLE) {}

MONITOR2 table = {
    sizeof(MONITOR2),
    nullptr,  // EnumPorts: the ports are the port monitor's
    nullptr,  // OpenPort
    OpenPortEx,
    StartDocPort,
    WritePort,
    ReadPort,
    EndDocPort,
    ClosePort,
    nullptr,  // AddPort
    nullptr,  // AddPortEx
    nullptr,  // ConfigurePort
    nullptr,  // DeletePort
    nullptr,  // GetPrinterDataFromPort
    SetPortTimeOuts,
    nullptr,  // XcvOpenPort
    nullptr,  // XcvDataPort
    nullptr,  // XcvClosePort
    Shutdown,
    nullptr,  // SendRecvBidiDataFromPort
};

}  // namespace

EXPORT LPMONITOR2 WINAPI InitializePrintMonitor2(PMONITORINIT pMonitorInit, PHANDLE phMonitor) {
  if (!pMonitorInit || !phMonitor) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  *phMonitor = &table;
  return &table;
}
