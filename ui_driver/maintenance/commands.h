// The maintenance command set: request builders, reply readers and the
// display conversions of every device-control command, and the exchanges
// that send a request, read its reply and judge it. Offsets count from the
// first byte of the record (the 8-byte header is offsets 0-7); replies use
// the same offsets. Models are the model indexes 0-3 of the printer's
// settings. An exchange returns 0, or the number of the message to show.
#pragma once
#include <windows.h>

#include <array>
#include <string>
#include <string_view>

#include "settings/settings.h"
#include "settings/spec_record.h"

namespace kv::maintenance {

inline constexpr int kMaintenanceModels = 4;

enum class Command { STS, FES, CDS, GMS, LRS, HCS, RBS, CPS, PTS, MIS, MTS, MES, LES, BZS, RTS, CMS, INS, IDS, INE, IP, US };

struct CommandInfo {
  Command command;
  char mnemonic[4];                  // three bytes; "IP" and "US" end in 0xFF
  DWORD requestLength;               // 0: the model's spec record
  std::array<DWORD, 4> replyLength;  // by model; 0: none
  int resultOffset;                  // -1: no result character
};
const CommandInfo& InfoOf(Command command);
DWORD ReplyLength(Command command, int model);  // 0 for none or a bad model

// A request record (without STX and ETX).
struct Request {
  BYTE bytes[kMaxSpecRecordSize];
  DWORD length;
  std::string_view text() const { return {reinterpret_cast<const char*>(bytes), length}; }
};

// A reply as read: the zero-filled buffer of the command's reply length.
struct Reply {
  BYTE bytes[256];
  DWORD length;
  char at(DWORD offset) const { return offset < length ? static_cast<char>(bytes[offset]) : '\0'; }
  std::string_view field(DWORD offset, DWORD width) const;  // empty outside the reply
};

// ---- request builders ----

// The header alone: for "STS", "MIS", "MES", "LES", "BZS", "RTS", "CMS",
// "INS", "INE", "IP" 0xFF and "US" 0xFF.
Request SimpleRequest(Command command, int model);
// "FES": the spec record of the label with the page's print-position
// adjustments (dots) as just typed; a length of 0 when it cannot be built.
Request FeedRequest(const SettingsImage& image, LONG labelId, LONG shiftRight, LONG shiftDown);
// "CDS": card '0' built-in memory, '1' card 1, '2' card 2.
Request CardTestRequest(int model, char card);

// "GMS" parameters. Modes '0' automatic / '1' manual; steps '+', '-', '0'.
struct SensorSettings {
  char gapMode = '0';
  int gapReference = 0;  // percent, two digits
  char gapStep = '0';
  char markMode = '0';
  int markReference = 0;
  char markStep = '0';
};
inline constexpr char kGapSensor = '0', kMarkSensor = '1';
Request SensorReadRequest(int model);  // "0" in all ten parameter positions
Request SensorWriteRequest(int model, char sensorInUse, const SensorSettings& settings);

// "LRS" variants.
Request DistanceReadRequest(int model);
Request ClearHeadDistanceRequest(int model);
Request ClearBodyDistanceRequest(int model);
Request WarningDistanceRequest(int model, int kilometres);  // 0-999
Request BodyDistanceRequest(int model, int kilometres, int metres, int millimetres);

Request HeadCheckRequest(int model);  // "HCS" with the model's head width
// "RBS": the header and one byte; the byte sent is '0' (the printer's
// parameter-less form, like the other one-byte parameters at rest).
Request RibbonRequest(int model);

inline constexpr char kCutterRead = '0', kCutterMove = '1', kCutterReset = '2', kCutterClearCount = '3';
inline constexpr char kTowardsBack = '+', kTowardsFront = '-';
Request CutterRequest(int model, char operation, char direction);  // direction '0' unless moving

struct TestPrint {
  int pattern = 0;   // 0-6
  int position = 0;  // 0-3
  int mode = 0;      // 0 counted, 1 continuous 1 s, 2 continuous 2 s
  int labels = 1;    // 1-9999
};
Request TestPrintRequest(int model, const TestPrint& print);
Request MotorRequest(int model, int motor, bool run);  // "MTS"

// ---- reply readers ----

// Whether the result character (where the command has one) accepts the
// request: '1' rejects; for "STS" and "CDS" nothing there also fails, for
// "CPS" only '0' accepts. "CMS" and "INS" are judged by their readers.
enum class Verdict { Accepted, Rejected, Empty };
Verdict JudgeReply(Command command, int model, const Reply& reply);

struct StatusDisplay {
  bool ok = false;  // false: every field shows "通信エラー" and the status line 461
  std::u16string controllerVersion, biosVersion, applicationVersion;
  std::u16string gapLevel, markLevel, peelLevel, ribbonLevel;
  std::u16string headResistance, headState, coverState;  // cover: models 1 and 2 only
  std::u16string headTemperature, outsideTemperature, stopPosition;
  std::u16string cutterUnitLevel, deviceControllerVersion, printerState;  // model 3 only
  std::u16string statusLine;  // empty, or the text of 461
};
StatusDisplay ReadStatusReply(int model, const Reply& reply);

struct CardDisplay {
  bool present = false;  // status "000"
  std::u16string number;  // the card the printer looked at
  std::u16string files, totalBytes, freeBytes;
};
CardDisplay ReadCardReply(const Reply& reply);

struct SensorReply {
  char gapMode = '0';
  int gapReference = 0, gapResistance = 0;
  char markMode = '0';
  int markReference = 0, markResistance = 0;
};
SensorReply ReadSensorReply(const Reply& reply);
// The settings a write sends back unchanged: the values last read.
SensorSettings SettingsOf(const SensorReply& reply);

struct Distance {
  int kilometres = 0, metres = 0, millimetres = 0;
};
struct DistanceReply {
  int warningKm = 0;
  Distance head, body;
};
DistanceReply ReadDistanceReply(const Reply& reply);
bool HeadBelowWarning(const DistanceReply& reply);
std::u16string DistanceText(const Distance& distance);  // "12 km 345 m 678 mm"

// Dot positions of broken heating elements (0 entries left out).
struct HeadCheckReply {
  int count = 0;
  std::array<int, 50> dots{};
};
HeadCheckReply ReadHeadCheckReply(const Reply& reply);

struct RibbonDisplay {
  std::u16string remaining, length, share;  // "250 mm", "300 mm", "82 ％"
};
RibbonDisplay ReadRibbonReply(const Reply& reply);

struct CutterDisplay {
  std::u16string position, offset, cuts;  // strip zeros; offset in mm with one decimal
  char direction = '0';                   // of the offset from the initial position
  std::u16string directionText;           // "奥へ" or "手前へ"
};
CutterDisplay ReadCutterReply(int model, const Reply& reply);

// ---- display conversions ----
std::u16string StripZeros(std::string_view digits);
std::u16string VersionText(std::string_view digits);     // "Ver. 1.23"
std::u16string TemperatureText(std::string_view field);  // "25.3℃"
std::u16string ThousandsText(std::string_view digits);   // "8,388,608"
std::u16string MillimetresText(std::string_view field);  // six characters, "12.5"
std::u16string RibbonShareText(int remainingMm, int lengthMm);
std::u16string PercentText(std::string_view digits);     // strip zeros and "%"

// ---- exchanges ----
// Each sends its request and reads the reply into `reply`; the result is 0
// or the message number of the failure (497 not sent or not answered, 458
// rejected, and the per-command numbers noted).

// Any command: send, wait `extraWaitMs` more, read (or poll up to
// `pollLimitMs`), judge. 457 instead of 497 for an unread reply when
// `receiveError` is set.
struct ExchangeOptions {
  DWORD extraWaitMs = 0;
  DWORD pollLimitMs = 0;  // 0: one read
  bool receiveError = false;
  bool judge = true;      // false: the reply is not interpreted
};
UINT Exchange(LPCWSTR printerName, int model, const Request& request, Reply& reply, ExchangeOptions options = {});

UINT QueryStatus(LPCWSTR printerName, int model, StatusDisplay& status);
UINT TestCard(LPCWSTR printerName, int model, char card, CardDisplay& display);  // 456 for a card not read
UINT ReadSensors(LPCWSTR printerName, int model, SensorReply& sensors);
UINT WriteSensors(LPCWSTR printerName, int model, char sensorInUse, const SensorSettings& settings,
                  SensorReply& sensors);
UINT DistanceExchange(LPCWSTR printerName, int model, const Request& request, DistanceReply& distances);
UINT CheckHead(LPCWSTR printerName, int model, HeadCheckReply& check);
UINT ReadRibbon(LPCWSTR printerName, int model, RibbonDisplay& ribbon);
UINT CutterExchange(LPCWSTR printerName, int model, char operation, char direction, CutterDisplay& cutter);
UINT RunTestPrint(LPCWSTR printerName, int model, const TestPrint& print);  // reads the sensors first
UINT MotorExchange(LPCWSTR printerName, int model, const Request& request);  // "MIS", "MTS", "MES" (457)
UINT SimpleTest(LPCWSTR printerName, int model, Command command);  // "LES", "BZS": reply not interpreted
UINT ReadRotarySwitch(LPCWSTR printerName, int model, char& position);
// "CMS": 0 with `good` set when answered; 497 when no reply came in 60 s.
UINT RunLoopBackTest(LPCWSTR printerName, int model, bool& good);
// "IP" 0xFF or "US" 0xFF after a successful "LRS" read.
UINT StartIdentityChange(LPCWSTR printerName, int model, Command command);
// "FES": 460 when it could not be sent.
UINT SendFeed(LPCWSTR printerName, const SettingsImage& image, LONG labelId, LONG shiftRight, LONG shiftDown);

}  // namespace kv::maintenance
