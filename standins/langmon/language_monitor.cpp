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
//
// The status side: a print job goes to the printer a label at a time, and
// after each label the printer is asked whether it stopped ("ERS"). A stop
// opens the error dialog of the port's status monitor (QDLBUIM7, started
// on first need) with the message of the model's family; the answer
// continues (the label the printer held back is sent again), feeds,
// cancels the job or reissues the last label. A label for peeling waits
// until it is taken (the peel-off dialog meanwhile). The maintenance
// requests that go on at the printer show their progress there too: test
// print, RS-232C test, program installation, and the address and USB
// serial-number changes the utility's "IP"/"US" requests start.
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

#include "label_splitter.h"
#include "status_channel.h"

#define EXPORT extern "C" __attribute__((visibility("default")))

namespace {

using langmon::JobPiece;
using langmon::StatusChannel;
using langmon::StatusReply;
using langmon::WaitResult;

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

// The language monitor's own requests: the printer's stop and peel sensor
// ("ERS"), the end of a test print ("PTC"), the network settings ("ADS")
// and the USB serial number ("USS").
constexpr DWORD kStopReply = 26, kAddressReply = 64, kSerialReply = 13;
constexpr size_t kAddressRecord = 64;
// Sent a piece at a time so that the installation shows how far it is.
constexpr size_t kProgramChunk = 64 * 1024;
// How often the peel sensor and a running test print are looked at.
constexpr DWORD kSensorStepMs = 300;
constexpr DWORD kTestPrintStepMs = 500;
constexpr int kUnexplainedHolds = 3;

// The message families of the status monitor's catalogue by model, and the
// printer's 9xx messages in them.
constexpr std::array<DWORD, 4> kFamily = {200, 500, 500, 800};
constexpr std::array<int, 4> kNinesOffset = {-600, -200, -200, 200};
constexpr DWORD kGapMessage = 1500, kMarkMessage = 1501;
constexpr DWORD kAddressChanged = 400, kSerialChanged = 419, kSerialRefused = 427;
constexpr std::array<DWORD, 4> kAddressRefused = {300, 700, 700, 700};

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
  // Status side.
  std::u16string portName;
  StatusChannel channel;
  DWORD jobId = 0;
  langmon::LabelSplitter splitter;  // the print job, a label at a time
  std::string lastPrinted;          // the last label printed, for a reissue
  bool peelPending = false;         // the last label printed waits to be taken
  bool cancelled = false;           // the job was cancelled at a dialog
};

// What the printer says between labels ("ERS").
struct StopStatus {
  int message = 0;  // the printer's three-digit message number, 0 running
  bool labelWaiting = false;
  bool lastHeld = false;  // the last label was not printed
  int sensor = 0;         // 0 gap, 1 mark
  int testLabelsLeft = 0;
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
  for (int model = 0; model < langmon::kModelCount; ++model)
    if (record.substr(kModelCode, 2) == langmon::ModelPrefix(model).substr(0, 2)) return model;
  return -1;
}

// Sends one request record framed for the printer and reads its answer of
// `length` bytes (none for 0) into `answer`, unframed.
bool Converse(LanguagePort& port, std::string_view record, DWORD length, DWORD limitMs, std::string& answer) {
  const std::string mnemonic = Printable(record.substr(kMnemonic, 3));
  if (record.size() > 9999) {
    Log(port, "request too long for its framing: " + std::to_string(record.size()) + " bytes");
    return false;
  }
  char digits[16];
  std::snprintf(digits, sizeof digits, "%04zu", record.size());
  std::string wire = static_cast<char>(STX) + std::string(digits) + std::string(record) + static_cast<char>(ETX);
  SetTimeouts(port, limitMs);
  if (!WriteAll(port, reinterpret_cast<const BYTE*>(wire.data()), wire.size())) {
    Log(port, "\"" + mnemonic + "\" could not be sent (error " + std::to_string(GetLastError()) + ")");
    return false;
  }
  answer.clear();
  if (length == 0) return true;
  std::string reply(length + kWireOverhead, '\0');
  DWORD read = 0;
  if (!port.below.pfnReadPort(port.port, reinterpret_cast<BYTE*>(reply.data()), static_cast<DWORD>(reply.size()),
                              &read) ||
      read != reply.size()) {
    Log(port, "no reply to \"" + mnemonic + "\" (error " + std::to_string(GetLastError()) + ", " +
                  std::to_string(read) + " bytes)");
    return false;
  }
  std::snprintf(digits, sizeof digits, "%04u", static_cast<unsigned>(length));
  if (static_cast<BYTE>(reply.front()) != STX || reply.compare(1, kLengthDigits, digits) != 0 ||
      static_cast<BYTE>(reply.back()) != ETX) {
    Log(port, "malformed reply to \"" + mnemonic + "\": \"" + Printable(reply) + "\"");
    return false;
  }
  answer = reply.substr(1 + kLengthDigits, length);
  return true;
}

std::string Request(int model, std::string_view mnemonic, std::string_view parameters = {}) {
  return std::string(langmon::ModelPrefix(model)) + std::string(mnemonic) +
         std::string(parameters);
}

int Digits(std::string_view text, size_t offset, size_t width) {
  int value = 0;
  for (size_t i = offset; i < offset + width && i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return -1;
    value = value * 10 + (text[i] - '0');
  }
  return offset + width <= text.size() ? value : -1;
}

bool AskStop(LanguagePort& port, int model, StopStatus& status) {
  std::string answer;
  if (!Converse(port, Request(model, "ERS"), kStopReply, kReplyLimitMs, answer)) return false;
  status.message = Digits(answer, 8, 3);
  status.labelWaiting = answer[11] == '1';
  status.lastHeld = answer[12] == '1';
  status.sensor = Digits(answer, 21, 1);
  status.testLabelsLeft = Digits(answer, 22, 4);
  return status.message >= 0;
}

DWORD CatalogueNumber(int model, int message, int sensor) {
  if (message == 3) return sensor == 1 ? kMarkMessage : kGapMessage;
  const size_t m = static_cast<size_t>(model);
  return static_cast<DWORD>(message >= 900 ? message + kNinesOffset[m] : static_cast<int>(kFamily[m]) + message);
}

// ---- the spooler's job ----

HANDLE OpenPrinterAsSpooler(LanguagePort& port) {
  HANDLE token = RevertToPrinterSelf();
  PRINTER_DEFAULTSW defaults = {nullptr, nullptr, PRINTER_ACCESS_ADMINISTER};
  HANDLE printer = nullptr;
  if (!OpenPrinterW(port.printerName.data(), &printer, &defaults)) printer = nullptr;
  if (token) ImpersonatePrinterClient(token);
  return printer;
}

// The job was deleted in the spooler meanwhile.
bool JobDeleted(LanguagePort& port) {
  if (port.jobId == 0) return false;
  HANDLE printer = OpenPrinterAsSpooler(port);
  if (!printer) return false;
  DWORD needed = 0;
  GetJobW(printer, port.jobId, 1, nullptr, 0, &needed);
  std::vector<BYTE> info(needed);
  bool deleted = needed == 0 || !GetJobW(printer, port.jobId, 1, info.data(), needed, &needed) ||
                 (reinterpret_cast<JOB_INFO_1W*>(info.data())->Status & (JOB_STATUS_DELETING | JOB_STATUS_DELETED));
  ClosePrinter(printer);
  return deleted;
}

void CancelJob(LanguagePort& port) {
  port.cancelled = true;
  HANDLE printer = OpenPrinterAsSpooler(port);
  if (!printer || !SetJobW(printer, port.jobId, 0, nullptr, JOB_CONTROL_CANCEL))
    Log(port, "the job could not be cancelled (error " + std::to_string(GetLastError()) + ")");
  if (printer) ClosePrinter(printer);
  Log(port, "the job was cancelled at the status monitor");
}

bool OpenChannel(LanguagePort& port) {
  port.channel.port = port.portName;
  port.channel.printer = port.printerName;
  return langmon::OpenStatusChannel(port.channel);
}

// Opens a dialog and waits for its reply; a deleted job closes it again
// (the same request toggles it).
WaitResult AskUser(LanguagePort& port, DWORD kind, DWORD replyCode, DWORD param1, StatusReply& reply,
                   const langmon::RequestFill& fill = {}) {
  if (!OpenChannel(port) || !langmon::SendStatusRequest(port.channel, kind, STATUS_STATE_OPEN, param1, 0, fill))
    return WaitResult::Gone;
  const WaitResult result = langmon::WaitStatusReply(port.channel, {replyCode}, INFINITE,
                                                     [&] { return JobDeleted(port); }, reply);
  // The serial-number dialog has no close request: sent again it would
  // open a second one.
  if (result == WaitResult::Stopped && kind != STATUS_REQUEST_SERIAL_CHANGE) {
    const DWORD close = kind == STATUS_REQUEST_ERROR_REISSUE || kind == STATUS_REQUEST_ERROR ? STATUS_STATE_OPEN
                                                                                             : STATUS_STATE_CLOSE;
    langmon::SendStatusRequest(port.channel, kind, close, param1);
  }
  return result;
}

bool Fail(DWORD error) {
  SetLastError(error);
  return false;
}

bool WriteString(LanguagePort& port, const std::string& bytes) {
  return WriteAll(port, reinterpret_cast<const BYTE*>(bytes.data()), bytes.size());
}

// A label printed for peeling: the next waits until it is taken, with the
// peel-off dialog shown meanwhile where a status monitor is there. False
// when the job ends there.
bool AwaitPeel(LanguagePort& port, int model) {
  StopStatus status;
  if (!AskStop(port, model, status) || !status.labelWaiting) return true;
  bool shown = OpenChannel(port) &&
               langmon::SendStatusRequest(port.channel, STATUS_REQUEST_PEEL_OFF, STATUS_STATE_OPEN);
  for (;;) {
    StatusReply reply;
    WaitResult result = WaitResult::TimedOut;
    if (shown) {
      result = langmon::WaitStatusReply(port.channel, {STATUS_REPLY_PEEL_OFF}, kSensorStepMs,
                                        [&] { return JobDeleted(port); }, reply);
    } else {
      Sleep(kSensorStepMs);
      if (JobDeleted(port)) result = WaitResult::Stopped;
    }
    if (result == WaitResult::Reply) {
      CancelJob(port);
      return Fail(ERROR_PRINT_CANCELLED);
    }
    if (result == WaitResult::Stopped) {
      if (shown) langmon::SendStatusRequest(port.channel, STATUS_REQUEST_PEEL_OFF, STATUS_STATE_CLOSE);
      return Fail(ERROR_PRINT_CANCELLED);
    }
    shown = shown && result != WaitResult::Gone;  // the status monitor ended: the printer still waits
    if (AskStop(port, model, status) && !status.labelWaiting) {
      if (shown) langmon::SendStatusRequest(port.channel, STATUS_REQUEST_PEEL_OFF, STATUS_STATE_CLOSE);
      return true;
    }
  }
}

// One piece of the job to the printer. A label is followed by the
// printer's stop status; a stop is put to the user until it is resolved.
bool PrintPiece(LanguagePort& port, const JobPiece& piece) {
  if (piece.label && port.peelPending && !AwaitPeel(port, piece.model)) return false;
  if (!WriteString(port, piece.bytes)) return false;
  if (!piece.label) return true;
  StopStatus status;
  int unexplained = 0;
  for (;;) {
    if (!AskStop(port, piece.model, status)) break;  // a printer that does not tell is taken as printing
    if (status.message == 0 && !status.lastHeld) break;
    if (status.message == 0) {  // held for a peeled label not taken
      // A printer that keeps holding the label back without a reason is
      // not sent it for ever.
      if (++unexplained > kUnexplainedHolds) return Fail(ERROR_NOT_READY);
      if (!AwaitPeel(port, piece.model) || !WriteString(port, piece.bytes)) return false;
      continue;
    }
    // With the held label nothing of the job may be reissued yet.
    const bool reissuable = !status.lastHeld || !port.lastPrinted.empty();
    const DWORD kind = reissuable ? STATUS_REQUEST_ERROR_REISSUE : STATUS_REQUEST_ERROR;
    const DWORD message = CatalogueNumber(piece.model, status.message, status.sensor);
    const DWORD started = GetTickCount();
    StatusReply reply;
    const WaitResult result =
        AskUser(port, kind, kind == STATUS_REQUEST_ERROR ? STATUS_REPLY_ERROR : STATUS_REPLY_ERROR_REISSUE, message,
                reply);
    if (result != WaitResult::Reply) return Fail(result == WaitResult::Stopped ? ERROR_PRINT_CANCELLED : ERROR_NOT_READY);
    Log(port, "message " + std::to_string(message) + " answered with " + std::to_string(reply.param1) + " after " +
                  std::to_string(GetTickCount() - started) + " ms");
    if (reply.param1 == STATUS_BUTTON_CANCEL) {
      CancelJob(port);
      return Fail(ERROR_PRINT_CANCELLED);
    }
    if (reply.param1 == STATUS_BUTTON_FEED && !WriteString(port, piece.feedRecord)) return false;
    StopStatus now;
    if (AskStop(port, piece.model, now) && now.message != 0) continue;  // still stopped: asked again
    if (reply.param1 == STATUS_BUTTON_REISSUE && reissuable &&
        !WriteString(port, status.lastHeld ? port.lastPrinted : piece.bytes))
      return false;
    if (!status.lastHeld) break;
    if (!WriteString(port, piece.bytes)) return false;  // the held label again
  }
  port.lastPrinted = piece.bytes;
  port.peelPending = piece.peel;
  return true;
}

bool PrintPieces(LanguagePort& port) {
  while (std::optional<JobPiece> piece = port.splitter.next())
    if (!PrintPiece(port, *piece)) return false;
  return true;
}

// ---- the maintenance requests that go on at the printer ----

void TestPrintProgress(LanguagePort& port, int model) {
  if (!OpenChannel(port) || !langmon::SendStatusRequest(port.channel, STATUS_REQUEST_TEST_PRINT, STATUS_STATE_OPEN))
    return;
  StopStatus status;
  for (int printed = 0;; ++printed) {
    StatusReply reply;
    const WaitResult result = langmon::WaitStatusReply(port.channel, {STATUS_REPLY_TEST_PRINT}, kTestPrintStepMs, {}, reply);
    if (result == WaitResult::Reply) {  // "発行中止": the dialog closed itself
      std::string none;
      Converse(port, Request(model, "PTC"), 0, kReplyLimitMs, none);
      return;
    }
    if (result == WaitResult::Gone || !AskStop(port, model, status) || status.testLabelsLeft == 0) break;
    std::u16string line = u"テスト印字中です。（";
    for (char digit : std::to_string(printed + 1)) line += static_cast<char16_t>(digit);
    line += u"枚目）";
    langmon::SendStatusRequest(port.channel, STATUS_REQUEST_TEST_PRINT, STATUS_STATE_UPDATE, 0, 0,
                               [&](StatusBlock& block) {
                                 langmon::CopyText(block.text1, line);
                                 langmon::CopyText(block.text2, u"[発行中止]ボタン、又はKVの[MODE]キーで中止します。");
                               },
                               true);
  }
  langmon::SendStatusRequest(port.channel, STATUS_REQUEST_TEST_PRINT, STATUS_STATE_CLOSE);
}

std::string AddressDigits(DWORD address) {
  char text[16];
  std::snprintf(text, sizeof text, "%03u%03u%03u%03u", address & 0xFF, (address >> 8) & 0xFF, (address >> 16) & 0xFF,
                address >> 24);
  return text;
}

DWORD AddressOf(std::string_view digits) {
  DWORD address = 0;
  for (size_t i = 0; i < 4; ++i) address |= static_cast<DWORD>(Digits(digits, 3 * i, 3) & 0xFF) << (8 * i);
  return address;
}

// The result of a change, shown as a message of the catalogue; the answer
// only closes it.
void ShowOutcome(LanguagePort& port, DWORD message) {
  StatusReply ignored;
  AskUser(port, STATUS_REQUEST_ERROR, STATUS_REPLY_ERROR, message, ignored);
}

void AddressChange(LanguagePort& port, int model) {
  std::string present;
  if (!Converse(port, Request(model, "ADS", std::string(kAddressRecord - 8, '0')), kAddressReply, kReplyLimitMs,
                present))
    return;
  AddressRecord current{AddressOf(present.substr(21, 12)), AddressOf(present.substr(33, 12)),
                        AddressOf(present.substr(45, 12)), static_cast<WORD>(Digits(present, 57, 2)),
                        static_cast<WORD>(Digits(present, 11, 5))};
  StatusReply reply;
  if (AskUser(port, STATUS_REQUEST_ADDRESS_CHANGE, STATUS_REPLY_ADDRESS_CHANGE, static_cast<DWORD>(model + 1), reply,
              [&](StatusBlock& block) { block.currentAddress = current; }) != WaitResult::Reply ||
      reply.param1 != STATUS_ADDRESS_CONFIRMED)
    return;
  const AddressRecord& wanted = reply.newAddress;
  char numbers[16];
  std::snprintf(numbers, sizeof numbers, "%02u%05u", wanted.machineNumber % 100u, static_cast<unsigned>(wanted.portNumber));
  const std::string parameters = "1" + AddressDigits(current.ipAddress) + AddressDigits(wanted.ipAddress) +
                                 AddressDigits(wanted.subnetMask) + AddressDigits(wanted.gateway) + numbers;
  std::string answer;
  const bool changed = Converse(port, Request(model, "ADS", parameters), kAddressReply, kReplyLimitMs, answer) &&
                       answer.compare(8, 3, "000") == 0 && answer[61] == '0';
  langmon::SendStatusRequest(port.channel, STATUS_REQUEST_ADDRESS_CHANGE, STATUS_STATE_CLOSE);
  ShowOutcome(port, changed ? kAddressChanged : kAddressRefused[static_cast<size_t>(model)]);
}

void SerialChange(LanguagePort& port, int model) {
  std::string present;
  if (!Converse(port, Request(model, "USS", "000"), kSerialReply, kReplyLimitMs, present)) return;
  StatusReply reply;
  if (AskUser(port, STATUS_REQUEST_SERIAL_CHANGE, STATUS_REPLY_SERIAL_CHANGE,
              static_cast<DWORD>(std::max(Digits(present, 11, 2), 0)), reply) != WaitResult::Reply ||
      reply.param2 < 1 || reply.param2 > 99)
    return;
  char parameters[8];
  std::snprintf(parameters, sizeof parameters, "1%02u", static_cast<unsigned>(reply.param2));
  std::string answer;
  const bool changed = Converse(port, Request(model, "USS", parameters), kSerialReply, kReplyLimitMs, answer) &&
                       answer.compare(8, 3, "000") == 0;
  ShowOutcome(port, changed ? kSerialChanged : kSerialRefused);
}

// One request: passed to the printer, its answer read and stored; the ones
// that go on at the printer show their progress at the status monitor.
void Exchange(LanguagePort& port, std::string_view record) {
  const ReplyRule* rule = record.size() >= kHeaderSize ? RuleOf(record.substr(kMnemonic, 3)) : nullptr;
  const int model = ModelOf(record);
  if (!rule || model < 0) {
    Log(port, "not a request the printer answers: \"" + Printable(record) + "\"");
    return;
  }
  const std::string_view mnemonic = rule->mnemonic;
  const bool loopBack = mnemonic == "CMS" && OpenChannel(port) &&
                        langmon::SendStatusRequest(port.channel, STATUS_REQUEST_RS232C_TEST, STATUS_STATE_OPEN);
  std::string answer;
  const bool answered = Converse(port, record, rule->length[static_cast<size_t>(model)], rule->limitMs, answer);
  if (loopBack) langmon::SendStatusRequest(port.channel, STATUS_REQUEST_RS232C_TEST, STATUS_STATE_CLOSE);
  if (!answered) return;
  if (!answer.empty()) StoreReply(port, answer);
  if (mnemonic == "PTS") TestPrintProgress(port, model);
  if (mnemonic == std::string_view("IP\xFF", 3)) AddressChange(port, model);
  if (mnemonic == std::string_view("US\xFF", 3)) SerialChange(port, model);
}

// A program frame goes to the printer a piece at a time, the installation
// dialog following how much of it went.
bool SendProgram(LanguagePort& port, const std::vector<BYTE>& frame) {
  const int model = ModelOf(std::string_view(reinterpret_cast<const char*>(frame.data()) + 1, 2));
  const bool shown = model >= 0 && OpenChannel(port) &&
                     langmon::SendStatusRequest(port.channel, STATUS_REQUEST_INSTALL_START, STATUS_STATE_OPEN,
                                                static_cast<DWORD>(model + 1), 0, [&](StatusBlock& block) {
                                                  block.totalBytes = static_cast<DWORD>(frame.size() - kProgramHeader - 1);
                                                });
  DWORD percent = 0;
  for (size_t done = 0; done < frame.size();) {
    const size_t part = std::min(kProgramChunk, frame.size() - done);
    if (!WriteAll(port, frame.data() + done, part)) {
      if (shown) langmon::SendStatusRequest(port.channel, STATUS_REQUEST_INSTALL_PROGRESS, 0, 1, percent);
      return false;
    }
    done += part;
    const DWORD now = static_cast<DWORD>(done * 100 / frame.size());
    // A step the status monitor has not taken yet gives way to the next.
    if (shown && now != percent && (now == 100 || langmon::SendStatusRequest(port.channel, STATUS_REQUEST_INSTALL_PROGRESS,
                                                                             0, 0, now, {}, true)))
      percent = now;
  }
  if (shown) langmon::SendStatusRequest(port.channel, STATUS_REQUEST_INSTALL_PROGRESS, 0, 0, 100);
  return true;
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
    if (!SendProgram(port, data))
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
  port->portName = pPortName;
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
  port->jobId = JobId;
  port->splitter = {};
  port->lastPrinted.clear();
  port->peelPending = false;
  port->cancelled = false;
  // A device-control job never waits on the printer longer than its limits.
  if (port->deviceControl) SetTimeouts(*port, kReplyLimitMs);
  if (!port->below.pfnStartDocPort(port->port, pPrinterName, JobId, Level, pDocInfo)) return FALSE;
  port->inDocument = true;
  return TRUE;
}

BOOL WINAPI WritePort(HANDLE hPort, LPBYTE pBuffer, DWORD cbBuf, LPDWORD pcbWritten) {
  LanguagePort* port = ValidPort(hPort);
  if (!port) return FALSE;
  if (!port->inDocument) return port->below.pfnWritePort(port->port, pBuffer, cbBuf, pcbWritten);
  if (!pcbWritten || (!pBuffer && cbBuf)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (port->cancelled) return Fail(ERROR_PRINT_CANCELLED);
  try {
    if (port->deviceControl) {
      port->gathered.insert(port->gathered.end(), pBuffer, pBuffer + cbBuf);
    } else {
      // Print data goes on a label at a time.
      port->splitter.feed(pBuffer, cbBuf);
      if (!PrintPieces(*port)) {
        const DWORD error = GetLastError();
        port->splitter = {};  // nothing more of a job that ended here goes out
        return Fail(error);
      }
    }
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
  } else if (port->inDocument && !port->cancelled) {
    // What is not in the printer's framing goes as it came.
    const std::string rest = port->splitter.rest();
    if (!rest.empty() && !WriteString(*port, rest)) Log(*port, "the end of the job could not be sent");
  }
  port->deviceControl = false;
  port->inDocument = false;
  return port->below.pfnEndDocPort(port->port);
}

BOOL WINAPI ClosePort(HANDLE hPort) {
  LanguagePort* port = ValidPort(hPort);
  if (!port) return FALSE;
  langmon::CloseStatusChannel(port->channel);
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
