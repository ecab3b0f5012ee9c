/*
 * Builds the text records sent to the printer for maintenance commands, sends them, and turns the
 * fixed-position replies into display texts. Each request starts with a header made of the model's
 * record prefix and the command's mnemonic, and builders append characters and zero-padded numbers
 * to it. Exchange finds the command again from the mnemonic and takes the reply length for the
 * model from kCommands. It clears any stale answer, sends, reads or polls, and judges the result
 * character unless told not to. Reader functions then cut fields at fixed offsets, some taken per
 * model from kStatusLayouts and kCutterLayouts, and the display conversions format them. An
 * invalid model falls back to slot 0 for layouts and gets a reply length of 0.
 */
#include "commands.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "device_channel.h"
#include "messages.h"
#include "settings/spec_record.h"

namespace kv::maintenance {
namespace {

// One reply length for every model.
constexpr std::array<DWORD, 4> Same(DWORD n) { return {n, n, n, n}; }

// Rows are indexed by Command value, so their order must follow the enumeration. A reply length of
// 0 means no answer is awaited, and a result offset of -1 means the reply has no result character
// at a fixed place.
constexpr CommandInfo kCommands[] = {
    {Command::STS, "STS", 8, {46, 47, 47, 53}, -1},  // its result character moves with the model
    {Command::FES, "FES", 0, Same(0), -1},
    {Command::CDS, "CDS", 9, Same(41), 40},
    {Command::GMS, "GMS", 18, Same(21), 20},
    {Command::LRS, "LRS", 22, Same(32), 31},
    {Command::HCS, "HCS", 20, Same(217), 11},
    {Command::RBS, "RBS", 9, Same(21), 11},
    {Command::CPS, "CPS", 10, {36, 35, 36, 35}, 11},
    {Command::PTS, "PTS", 15, Same(15), -1},
    {Command::MIS, "MIS", 8, Same(9), 8},
    {Command::MTS, "MTS", 10, Same(9), 8},
    {Command::MES, "MES", 8, Same(9), 8},
    {Command::LES, "LES", 8, Same(9), -1},
    {Command::BZS, "BZS", 8, Same(9), -1},
    {Command::RTS, "RTS", 8, Same(10), -1},
    {Command::CMS, "CMS", 8, Same(10), 8},
    {Command::INS, "INS", 8, Same(11), 8},
    {Command::IDS, "IDS", 12, Same(0), -1},
    {Command::INE, "INE", 8, Same(0), -1},
    {Command::IP, "IP\xFF", 8, Same(0), -1},
    {Command::US, "US\xFF", 8, Same(0), -1},
};
// Only the count is checked, not the order.
static_assert(std::size(kCommands) == static_cast<size_t>(Command::US) + 1);

// Where the model-dependent fields of the "STS" reply lie.
struct StatusLayout {
  DWORD coverState;  // 0: none
  DWORD headTemperature, outsideTemperature, result, stopPosition;
  bool extended;  // cutter unit level at 46, device controller version at 49, printer state at 52
};
// One row per model slot. The middle two rows have a cover state at 34, so their temperatures
// start one place later and their result sits at 46 instead of 42. Only the last row is extended.
constexpr StatusLayout kStatusLayouts[4] = {
    {0, 34, 38, 42, 43, false},
    {34, 35, 39, 46, 43, false},
    {34, 35, 39, 46, 43, false},
    {0, 34, 38, 42, 43, true},
};

// Where the "CPS" reply's fields lie: position at 17, then the direction
// and the offset's six characters, then eight digits of cuts.
struct CutterLayout {
  DWORD positionWidth, direction, cuts;
};
// The direction follows the position field, so a width of 5 puts it at 17 + 5 = 22, and the cuts
// follow the six offset characters at 22 + 6 = 28.
constexpr CutterLayout kCutterLayouts[4] = {{5, 22, 28}, {4, 21, 27}, {5, 22, 28}, {4, 21, 27}};

bool ValidModel(int model) { return model >= 0 && model < kMaintenanceModels; }
// An invalid model reads slot 0 of the layout and model tables, so lookups stay in bounds.
size_t ModelSlot(int model) { return ValidModel(model) ? static_cast<size_t>(model) : 0; }

// The header: model code and "200" of the model's record prefix, mnemonic.
Request Header(Command command, int model) {
  Request request{};
  // Bytes 0 to 4 hold the prefix and 5 to 7 the mnemonic; appended fields start at
  // kRecordHeaderSize.
  std::memcpy(request.bytes, kModels[ModelSlot(model)].recordPrefix, 5);
  std::memcpy(request.bytes + 5, InfoOf(command).mnemonic, 3);
  request.length = kRecordHeaderSize;
  return request;
}

void Append(Request& request, std::string_view text) {
  std::memcpy(request.bytes + request.length, text.data(), text.size());
  request.length += static_cast<DWORD>(text.size());
}

void AppendChar(Request& request, char c) { Append(request, std::string_view(&c, 1)); }

// A zero-padded decimal of `width` digits; values outside it are clamped.
void AppendNumber(Request& request, long long value, int width) {
  long long limit = 1;
  for (int i = 0; i < width; ++i) limit *= 10;
  // With width 2, 123 becomes 99 and -5 becomes 0, written as 99 and 00.
  value = value < 0 ? 0 : value >= limit ? limit - 1 : value;
  char text[24];
  std::snprintf(text, sizeof text, "%0*lld", width, value);
  Append(request, text);
}

// Digits as a number; -1 when the field holds anything else.
long long Number(std::string_view digits) {
  if (digits.empty()) return -1;
  long long value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return -1;
    value = value * 10 + (c - '0');
  }
  return value;
}

// A field that is not all digits counts as 0 here, not -1.
int SmallNumber(std::string_view digits) {
  long long value = Number(digits);
  return value < 0 ? 0 : static_cast<int>(value);
}

std::u16string Widen(std::string_view text) { return std::u16string(text.begin(), text.end()); }

bool IsDigits(std::string_view text) { return !text.empty() && Number(text) >= 0; }

// Distance records hold an operation, three characters, a target and then nine characters, in that
// order after the header.
Request DistanceRequest(int model, char operation, std::string_view three, char target, std::string_view nine) {
  Request request = Header(Command::LRS, model);
  AppendChar(request, operation);
  Append(request, three);
  AppendChar(request, target);
  Append(request, nine);
  return request;
}

// Fills the three-character slot that WarningDistanceRequest uses for its kilometres.
constexpr std::string_view kFixed = "030";

}  // namespace

const CommandInfo& InfoOf(Command command) { return kCommands[static_cast<size_t>(command)]; }

DWORD ReplyLength(Command command, int model) {
  // An invalid model gives 0, so Exchange sends without awaiting a reply.
  return ValidModel(model) ? InfoOf(command).replyLength[static_cast<size_t>(model)] : 0;
}

std::string_view Reply::field(DWORD offset, DWORD width) const {
  // Returns an empty view when the field does not fit in the reply. The test subtracts instead of
  // adding, so offset plus width cannot overflow: with length 21, field(20, 3) is empty.
  if (offset > length || width > length - offset) return {};
  return {reinterpret_cast<const char*>(bytes) + offset, width};
}

// ---- request builders ----

Request SimpleRequest(Command command, int model) { return Header(command, model); }

Request FeedRequest(const SettingsImage& image, LONG labelId, LONG shiftRight, LONG shiftDown) {
  Request request{};
  // The adjustments go into a copy: the caller's settings stay as they are.
  auto copy = std::unique_ptr<SettingsImage>(new (std::nothrow) SettingsImage(image));
  // On a failed allocation the request stays empty, which SendFeed reports as a send error.
  if (!copy) return request;
  copy->devmode.shiftRight = shiftRight;
  copy->devmode.shiftDown = shiftDown;
  request.length = BuildSpecRecord(*copy, labelId, SpecCommand::FES, request.bytes, sizeof request.bytes);
  return request;
}

Request CardTestRequest(int model, char card) {
  Request request = Header(Command::CDS, model);
  AppendChar(request, card);
  return request;
}

Request SensorReadRequest(int model) {
  Request request = Header(Command::GMS, model);
  // Ten characters, as many as the write appends: '1', the sensor in use, and eight characters of
  // gap and mark settings.
  Append(request, "0000000000");
  return request;
}

Request SensorWriteRequest(int model, char sensorInUse, const SensorSettings& settings) {
  Request request = Header(Command::GMS, model);
  AppendChar(request, '1');
  AppendChar(request, sensorInUse);
  AppendChar(request, settings.gapMode);
  AppendNumber(request, settings.gapReference, 2);
  AppendChar(request, settings.gapStep);
  AppendChar(request, settings.markMode);
  AppendNumber(request, settings.markReference, 2);
  AppendChar(request, settings.markStep);
  return request;
}

Request DistanceReadRequest(int model) { return DistanceRequest(model, '0', kFixed, '0', "030030030"); }
Request ClearHeadDistanceRequest(int model) { return DistanceRequest(model, '2', kFixed, '0', "000000000"); }
Request ClearBodyDistanceRequest(int model) { return DistanceRequest(model, '0', kFixed, '1', "000000000"); }

Request WarningDistanceRequest(int model, int kilometres) {
  char three[8];
  // The kilometres are clamped to 0–999 so they fit three digits.
  std::snprintf(three, sizeof three, "%03d", kilometres < 0 ? 0 : kilometres > 999 ? 999 : kilometres);
  return DistanceRequest(model, '1', three, '0', "030030030");
}

Request BodyDistanceRequest(int model, int kilometres, int metres, int millimetres) {
  Request request = DistanceRequest(model, '0', kFixed, '1', "");
  // The nine digits are kilometres, metres and millimetres in threes: 12 km 345 m 6 mm become
  // 012345006.
  AppendNumber(request, 1000000LL * kilometres + 1000LL * metres + millimetres, 9);
  return request;
}

Request HeadCheckRequest(int model) {
  Request request = Header(Command::HCS, model);
  Append(request, "0001");
  // The model's head width in dots, written as four digits.
  AppendNumber(request, kModels[ModelSlot(model)].headWidthDots, 4);
  Append(request, "0020");
  return request;
}

Request RibbonRequest(int model) {
  Request request = Header(Command::RBS, model);
  AppendChar(request, '0');
  return request;
}

Request CutterRequest(int model, char operation, char direction) {
  Request request = Header(Command::CPS, model);
  AppendChar(request, operation);
  // The direction is sent only for a move; every other operation sends '0'.
  AppendChar(request, operation == kCutterMove ? direction : '0');
  return request;
}

Request TestPrintRequest(int model, const TestPrint& print) {
  Request request = Header(Command::PTS, model);
  // One-digit fields are clamped to 0–9 and the label count to 0–9999.
  AppendNumber(request, print.pattern, 1);
  AppendNumber(request, print.position, 1);
  AppendNumber(request, print.mode, 1);
  AppendNumber(request, print.labels, 4);
  return request;
}

Request MotorRequest(int model, int motor, bool run) {
  Request request = Header(Command::MTS, model);
  AppendNumber(request, motor, 1);
  AppendChar(request, run ? '1' : '0');
  return request;
}

// ---- reply readers ----

Verdict JudgeReply(Command command, int model, const Reply& reply) {
  // Commands without a result character pass at once; the status reply takes its result position
  // from the model's layout.
  if (InfoOf(command).resultOffset < 0 && command != Command::STS) return Verdict::Accepted;
  const char result = reply.at(command == Command::STS ? kStatusLayouts[ModelSlot(model)].result
                                                       : static_cast<DWORD>(InfoOf(command).resultOffset));
  // For these two commands a '\0' result counts as no answer. Exchange zeroes the reply first, so
  // an unwritten position reads as '\0'.
  if ((command == Command::STS || command == Command::CDS) && result == '\0') return Verdict::Empty;
  // The cutter is the one command where '0' means accepted and any other character means rejected;
  // for the rest only '1' rejects.
  if (command == Command::CPS) return result == '0' ? Verdict::Accepted : Verdict::Rejected;
  return result == '1' ? Verdict::Rejected : Verdict::Accepted;
}

StatusDisplay ReadStatusReply(int model, const Reply& reply) {
  StatusDisplay status;
  const StatusLayout& layout = kStatusLayouts[ModelSlot(model)];
  const bool extended = layout.extended;
  const bool hasCover = layout.coverState != 0;
  // Any verdict but Accepted fills every field with the communication error text, including the
  // cover and extended fields where the model has them.
  if (JudgeReply(Command::STS, model, reply) != Verdict::Accepted) {
    for (std::u16string* field :
         {&status.controllerVersion, &status.biosVersion, &status.applicationVersion, &status.gapLevel,
          &status.markLevel, &status.peelLevel, &status.ribbonLevel, &status.headResistance, &status.headState,
          &status.headTemperature, &status.outsideTemperature, &status.stopPosition})
      *field = kTextCommunicationError;
    if (hasCover) status.coverState = kTextCommunicationError;
    if (extended)
      status.cutterUnitLevel = status.deviceControllerVersion = status.printerState = kTextCommunicationError;
    status.statusLine = MessageText(kMsgDataUnreadable);
    return status;
  }
  status.ok = true;
  status.controllerVersion = VersionText(reply.field(8, 3));
  status.biosVersion = VersionText(reply.field(11, 3));
  status.applicationVersion = VersionText(reply.field(14, 3));
  status.gapLevel = PercentText(reply.field(20, 3));
  status.markLevel = PercentText(reply.field(23, 3));
  status.peelLevel = PercentText(reply.field(26, 3));
  status.ribbonLevel = PercentText(reply.field(29, 3));
  // The digit and the model are looked up together, and a null result shows as unknown.
  LPCWSTR resistance = HeadResistanceText(model, reply.at(32) - '0');
  status.headResistance = resistance ? resistance : kTextUnknownValue;
  const auto openClosed = [](char state) -> std::u16string {
    return state == '0' ? kTextClosed : state == '1' ? kTextOpen : kTextUnknownValue;
  };
  status.headState = openClosed(reply.at(33));
  if (hasCover) status.coverState = openClosed(reply.at(layout.coverState));
  status.headTemperature = TemperatureText(reply.field(layout.headTemperature, 4));
  status.outsideTemperature = TemperatureText(reply.field(layout.outsideTemperature, 4));
  // A non-digit stop field gives -1, and only the values 0 to 6 are looked up.
  const long long stop = Number(reply.field(layout.stopPosition, 3));
  LPCWSTR stopText = stop >= 0 && stop <= 6 ? StopPositionText(static_cast<int>(stop)) : nullptr;
  status.stopPosition = stopText ? stopText : kTextUnknownValue;
  if (extended) {
    status.cutterUnitLevel = PercentText(reply.field(46, 3));
    status.deviceControllerVersion = VersionText(reply.field(49, 3));
    status.printerState = reply.at(52) == '0' ? kTextPrinterWaiting : kTextPrinterPrinting;
  }
  return status;
}

CardDisplay ReadCardReply(const Reply& reply) {
  CardDisplay card;
  // The card counts as present only when the three characters at 9 read 000; otherwise TestCard
  // reports the card unreadable.
  card.present = reply.field(9, 3) == "000";
  card.number = Widen(reply.field(8, 1));
  card.files = StripZeros(reply.field(12, 4));
  card.totalBytes = ThousandsText(reply.field(16, 12));
  card.freeBytes = ThousandsText(reply.field(28, 12));
  return card;
}

SensorReply ReadSensorReply(const Reply& reply) {
  return {reply.at(10), SmallNumber(reply.field(11, 2)), SmallNumber(reply.field(13, 2)),
          reply.at(15), SmallNumber(reply.field(16, 2)), SmallNumber(reply.field(18, 2))};
}

SensorSettings SettingsOf(const SensorReply& reply) {
  // Only the modes and references carry over. Both step characters become '0', and the reply's
  // other two numbers are dropped.
  return {reply.gapMode, reply.gapReference, '0', reply.markMode, reply.markReference, '0'};
}

DistanceReply ReadDistanceReply(const Reply& reply) {
  const auto distance = [&](DWORD offset) {
    return Distance{SmallNumber(reply.field(offset, 3)), SmallNumber(reply.field(offset + 3, 3)),
                    SmallNumber(reply.field(offset + 6, 3))};
  };
  // Warning kilometres sit at 9, then come distances at 12 and 22. Each distance is nine digits
  // read as kilometres, metres and millimetres, and non-digits read as 0.
  return {SmallNumber(reply.field(9, 3)), distance(12), distance(22)};
}

bool HeadBelowWarning(const DistanceReply& reply) {
  // With a warning of 30 km, both 29 km 999 m and exactly 30 km 0 m 0 mm are below it, while 30 km
  // 0 m 1 mm is not.
  return reply.head.kilometres < reply.warningKm ||
         (reply.head.kilometres == reply.warningKm && reply.head.metres == 0 && reply.head.millimetres == 0);
}

std::u16string DistanceText(const Distance& distance) {
  char text[48];
  std::snprintf(text, sizeof text, "%d km %d m %d mm", distance.kilometres, distance.metres, distance.millimetres);
  return Widen(text);
}

HeadCheckReply ReadHeadCheckReply(const Reply& reply) {
  HeadCheckReply check;
  // Four-digit dot numbers start at offset 17. Zeros are skipped, so the non-zero numbers are
  // packed to the front and count says how many: 0000 0012 0000 0040 gives a count of 2.
  for (DWORD i = 0; i < check.dots.size(); ++i) {
    const int dot = SmallNumber(reply.field(17 + 4 * i, 4));
    if (dot != 0) check.dots[static_cast<size_t>(check.count++)] = dot;
  }
  return check;
}

RibbonDisplay ReadRibbonReply(const Reply& reply) {
  const std::string_view remaining = reply.field(15, 3), length = reply.field(18, 3);
  // Both fields must be digits; otherwise all three texts show unknown.
  if (!IsDigits(remaining) || !IsDigits(length)) return {kTextUnknownValue, kTextUnknownValue, kTextUnknownValue};
  return {StripZeros(remaining) + u" mm", StripZeros(length) + u" mm",
          RibbonShareText(SmallNumber(remaining), SmallNumber(length))};
}

CutterDisplay ReadCutterReply(int model, const Reply& reply) {
  const CutterLayout& layout = kCutterLayouts[ModelSlot(model)];
  const char direction = reply.at(layout.direction);
  // The offset's first character is its direction: shown as a direction
  // text, not as a leading digit of the millimetres ("100002" is 0.2 mm
  // towards the front, not 10.2 mm).
  std::string offset(reply.field(layout.direction, 6));
  if (!offset.empty()) offset[0] = '0';
  // '1' or '-' in the direction position means towards the front; anything else means towards the
  // back.
  const bool front = direction == '1' || direction == '-';
  return {StripZeros(reply.field(17, layout.positionWidth)), MillimetresText(offset),
          StripZeros(reply.field(layout.cuts, 8)), direction, front ? kTextTowardsFront : kTextTowardsBack};
}

// ---- display conversions ----

std::u16string StripZeros(std::string_view digits) {
  size_t start = 0;
  while (start + 1 < digits.size() && digits[start] == '0' && digits[start + 1] != '.') ++start;
  return Widen(digits.substr(start));
}

std::u16string VersionText(std::string_view digits) {
  // Three digits make a version, so 123 gives Ver. 1.23; any other width is unknown.
  if (digits.size() != 3) return kTextUnknownValue;
  return u"Ver. " + Widen(digits.substr(0, 1)) + u"." + Widen(digits.substr(1));
}

// A '+' sign is dropped, and so is a 0 in the second place: +253 gives 25.3℃ and -052 gives -5.2℃.
std::u16string TemperatureText(std::string_view field) {
  if (field.size() != 4) return kTextUnknownValue;
  std::u16string text;
  if (field[0] != '+') text += static_cast<char16_t>(static_cast<unsigned char>(field[0]));
  if (field[1] != '0') text += static_cast<char16_t>(static_cast<unsigned char>(field[1]));
  text += static_cast<char16_t>(static_cast<unsigned char>(field[2]));
  text += u'.';
  text += static_cast<char16_t>(static_cast<unsigned char>(field[3]));
  return text + u"℃";
}

std::u16string ThousandsText(std::string_view digits) {
  const std::u16string stripped = StripZeros(digits);
  std::u16string grouped;
  for (size_t i = 0; i < stripped.size(); ++i) {
    // A comma goes before each group of three counted from the right, so 1234567 becomes
    // 1,234,567.
    if (i != 0 && (stripped.size() - i) % 3 == 0) grouped += u',';
    grouped += stripped[i];
  }
  return grouped;
}

std::u16string MillimetresText(std::string_view field) {
  if (field.size() != 6) return kTextUnknownValue;
  // The leading zeros of digits 2-4 go: "000125" is 12.5, "001005" 100.5.
  std::string_view middle = field.substr(1, 3);
  while (!middle.empty() && middle.front() == '0') middle.remove_prefix(1);
  std::string text;
  text += field[0];
  text += middle;
  text += field[4];
  text += '.';
  text += field[5];
  // StripZeros then drops a leading zero but keeps the one before the point: 000005 builds 00.5
  // and ends as 0.5.
  return StripZeros(text);
}

std::u16string RibbonShareText(int remainingMm, int lengthMm) {
  // The share counts the ribbon beyond its last 35 mm; a ribbon no longer
  // than that has no share to show.
  if (lengthMm <= 35) return kTextUnknownValue;
  char text[24];
  // This is integer division: 100 mm left of 300 gives (10000 - 3500) / 265 = 24.
  std::snprintf(text, sizeof text, "%d", (remainingMm * 100 - 3500) / (lengthMm - 35));
  return Widen(text) + u" ％";
}

std::u16string PercentText(std::string_view digits) { return StripZeros(digits) + u"%"; }

// ---- exchanges ----

UINT Exchange(LPCWSTR printerName, int model, const Request& request, Reply& reply, ExchangeOptions options) {
  // Zeroed first, so unread bytes of the reply are '\0'.
  std::memset(&reply, 0, sizeof reply);
  // The command by the request's mnemonic; a record the table does not
  // know is treated as one without a reply, like the feed.
  const Command command = [&] {
    for (const CommandInfo& info : kCommands)
      if (request.length >= kRecordHeaderSize && std::memcmp(request.bytes + 5, info.mnemonic, 3) == 0)
        return info.command;
    return Command::FES;
  }();
  reply.length = ReplyLength(command, model);
  // An answer left from an earlier exchange must not pass for this one's.
  if (reply.length) ClearDeviceReply(printerName);
  DWORD jobId = 0;
  // An empty request is not sent and reports no answer.
  if (request.length == 0 || !SendDeviceRequest(printerName, request.bytes, request.length, &jobId))
    return kMsgNoAnswer;
  // Commands with no reply length succeed once sent.
  if (reply.length == 0) return 0;
  if (options.extraWaitMs) Sleep(options.extraWaitMs);
  // With a poll limit the reply is awaited for up to that time; otherwise a plain read is done.
  const BOOL read = options.pollLimitMs ? PollDeviceReply(printerName, reply.bytes, reply.length, options.pollLimitMs)
                                        : ReadDeviceReply(printerName, reply.bytes, reply.length);
  if (!read) {
    // The unanswered job is withdrawn by the id the send returned, and receiveError picks which
    // message reports it.
    WithdrawDeviceJob(printerName, jobId);
    return options.receiveError ? kMsgReceiveError : kMsgNoAnswer;
  }
  // Callers that pass judge false read the verdict themselves or not at all.
  if (!options.judge) return 0;
  switch (JudgeReply(command, model, reply)) {
    case Verdict::Accepted: return 0;
    case Verdict::Rejected: return kMsgParameterError;
    case Verdict::Empty: return kMsgNoAnswer;
  }
  return 0;
}

UINT QueryStatus(LPCWSTR printerName, int model, StatusDisplay& status) {
  Reply reply;
  // The reply is not judged here, because ReadStatusReply judges it and fills the texts either
  // way.
  UINT message = Exchange(printerName, model, SimpleRequest(Command::STS, model), reply, {.judge = false});
  if (message) reply.length = 0;  // nothing read: every field shows the error
  status = ReadStatusReply(model, reply);
  // An exchange failure wins. A completed exchange whose status is rejected or empty reports the
  // data unreadable.
  return message ? message : status.ok ? 0 : kMsgDataUnreadable;
}

UINT TestCard(LPCWSTR printerName, int model, char card, CardDisplay& display) {
  Reply reply;
  // The printer needs two seconds to look at the card.
  UINT message = Exchange(printerName, model, CardTestRequest(model, card), reply, {.extraWaitMs = 2000});
  if (message) return message;
  display = ReadCardReply(reply);
  return display.present ? 0 : kMsgCardUnreadable;
}

UINT ReadSensors(LPCWSTR printerName, int model, SensorReply& sensors) {
  Reply reply;
  UINT message = Exchange(printerName, model, SensorReadRequest(model), reply);
  if (!message) sensors = ReadSensorReply(reply);
  return message;
}

UINT WriteSensors(LPCWSTR printerName, int model, char sensorInUse, const SensorSettings& settings,
                  SensorReply& sensors) {
  Reply reply;
  UINT message = Exchange(printerName, model, SensorWriteRequest(model, sensorInUse, settings), reply);
  if (!message) sensors = ReadSensorReply(reply);
  return message;
}

UINT DistanceExchange(LPCWSTR printerName, int model, const Request& request, DistanceReply& distances) {
  Reply reply;
  UINT message = Exchange(printerName, model, request, reply);
  if (!message) distances = ReadDistanceReply(reply);
  return message;
}

UINT CheckHead(LPCWSTR printerName, int model, HeadCheckReply& check) {
  Reply reply;
  UINT message = Exchange(printerName, model, HeadCheckRequest(model), reply);
  if (!message) check = ReadHeadCheckReply(reply);
  return message;
}

UINT ReadRibbon(LPCWSTR printerName, int model, RibbonDisplay& ribbon) {
  Reply reply;
  UINT message = Exchange(printerName, model, RibbonRequest(model), reply);
  if (!message) ribbon = ReadRibbonReply(reply);
  return message;
}

UINT CutterExchange(LPCWSTR printerName, int model, char operation, char direction, CutterDisplay& cutter) {
  Reply reply;
  UINT message = Exchange(printerName, model, CutterRequest(model, operation, direction), reply);
  if (!message) cutter = ReadCutterReply(model, reply);
  return message;
}

UINT RunTestPrint(LPCWSTR printerName, int model, const TestPrint& print) {
  SensorReply sensors;
  Reply reply;
  // The sensor read first checks that the printer answers. Its values are not used, and any
  // failure becomes no answer.
  if (ReadSensors(printerName, model, sensors) != 0) return kMsgNoAnswer;
  return Exchange(printerName, model, TestPrintRequest(model, print), reply, {.judge = false});
}

UINT MotorExchange(LPCWSTR printerName, int model, const Request& request) {
  Reply reply;
  // Only the MES record reports a failed read as a receive error.
  const bool ending = request.text().substr(5, 3) == "MES";
  return Exchange(printerName, model, request, reply, {.receiveError = ending});
}

UINT SimpleTest(LPCWSTR printerName, int model, Command command) {
  Reply reply;
  return Exchange(printerName, model, SimpleRequest(command, model), reply, {.judge = false});
}

UINT ReadRotarySwitch(LPCWSTR printerName, int model, char& position) {
  Reply reply;
  UINT message = Exchange(printerName, model, SimpleRequest(Command::RTS, model), reply);
  if (!message) position = reply.at(8);
  return message;
}

UINT RunLoopBackTest(LPCWSTR printerName, int model, bool& good) {
  Reply reply;
  // The reply is polled for up to a minute, and its character at 8 is '0' for a good loop-back;
  // the result offset is not judged.
  UINT message = Exchange(printerName, model, SimpleRequest(Command::CMS, model), reply,
                          {.pollLimitMs = 60000, .judge = false});
  if (!message) good = reply.at(8) == '0';
  return message;
}

UINT StartIdentityChange(LPCWSTR printerName, int model, Command command) {
  DistanceReply distances;
  // The distance read must succeed before the identity command goes out. That command is sent
  // bare, as its header alone, with no reply awaited.
  if (UINT message = DistanceExchange(printerName, model, DistanceReadRequest(model), distances)) return message;
  return SendDeviceRequest(printerName, SimpleRequest(command, model).bytes, kRecordHeaderSize) ? 0 : kMsgNoAnswer;
}

UINT SendFeed(LPCWSTR printerName, const SettingsImage& image, LONG labelId, LONG shiftRight, LONG shiftDown) {
  const Request request = FeedRequest(image, labelId, shiftRight, shiftDown);
  // A failed build and a failed send both report a send error.
  return request.length && SendDeviceRequest(printerName, request.bytes, request.length) ? 0 : kMsgSendError;
}

}  // namespace kv::maintenance
