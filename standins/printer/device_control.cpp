/*
 * Plays the printer's side of the request records. answer_request looks up the record's mnemonic
 * in the command table and checks the record length. It then builds a zero-filled reply of the
 * model's length and lets the command's handler fill it or mark it rejected; a rejected reply goes
 * back to the blank with the command's rejection text at its result offset. Handlers read request
 * fields by record offset and change the shared PrinterState, which later requests read back, such
 * as the test-print count drained by ERS or the program size that receive_program stores and INE
 * needs.
 */
#include "device_control.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "decimal.h"
#include "print_decoder.h"

namespace kvprinter {
namespace {

// One request being answered. Offsets are those of the request and reply
// records (the header is bytes 0-7).
struct Exchange {
  const ModelInfo& model;
  PrinterState& state;
  Output& output;
  const Frame& frame;
  JsonObject& line;
  std::string reply;  // filled with '0' after the header
  bool rejected = false;
  std::optional<StreamError> error;

  // A request byte taken as a character; offsets are record offsets, header included.
  char param(std::size_t offset) const { return static_cast<char>(frame.record[offset]); }
  // The `width` bytes at `offset` read as a digits-only number; nothing when any byte is not a
  // digit.
  std::optional<long long> digits(std::size_t offset, std::size_t width) const {
    return parse_digits(std::span(frame.record).subspan(offset, width));
  }
  // Overwrites reply bytes in place; the reply's length never changes.
  void put(std::size_t offset, std::string_view text) { reply.replace(offset, text.size(), text); }
  void put(std::size_t offset, char c) { reply[offset] = c; }
  // A zero-padded counter clamped to the width, so ribbon lengths above 999 show "999".
  void count(std::size_t offset, std::size_t width, long long value) { put(offset, format_count(value, width)); }
  // True when the request byte at `offset` is one of the characters in `allowed`.
  bool one_of(std::size_t offset, std::string_view allowed) const {
    return allowed.find(param(offset)) != std::string_view::npos;
  }
};

using PerModel = std::array<int, 4>;  // by model index

// One row of kCommands: the record length a request must have and, by model index, the length of
// its reply and where its result character lies.
struct Command {
  std::string_view mnemonic;
  std::size_t requestLength;  // 0: the model's spec record size
  PerModel replyLength;       // 0: no reply
  PerModel resultOffset;      // -1: no result character
  std::string_view rejection; // what a rejection puts at the result offset
  void (*handle)(Exchange&);
};

constexpr PerModel kNone{-1, -1, -1, -1};
constexpr PerModel kNoReply{0, 0, 0, 0};
// The same value for each of the four models.
constexpr PerModel all(int value) { return {value, value, value, value}; }

// Where the model-dependent fields of the "STS" reply lie.
struct StatusLayout {
  // Offsets into the reply; -1 marks a field this model's reply does not carry.
  int coverState;
  int headTemperature;
  int outsideTemperature;
  int stopPosition;
  int cutterUnitLevel;  // with the device controller version and printer state after it
};
// Indexed by ModelInfo::index. Only the fourth layout has the cutter unit level, and with it the
// two fields after it, which matches its longer 53-byte reply.
constexpr std::array<StatusLayout, 4> kStatusLayouts{{
    {-1, 34, 38, 43, -1},
    {34, 35, 39, 43, -1},
    {34, 35, 39, 43, -1},
    {-1, 34, 38, 43, 46},
}};

// Where the "CPS" reply's fields lie.
struct CutterLayout {
  int positionWidth;   // position at 17
  int direction;       // direction, then the offset's 5 digits
  int cuts;            // 8 digits
};
// By model index; a 4-digit position moves direction and cut count one byte earlier and makes the
// reply 35 bytes instead of 36.
constexpr std::array<CutterLayout, 4> kCutterLayouts{{{5, 22, 28}, {4, 21, 27}, {5, 22, 28}, {4, 21, 27}}};

// Motors of the motor test, by model.
constexpr PerModel kMotorCount{2, 7, 7, 2};

// Sign and three digits of tenths: -123 gives "-123", 0 gives "+000", and 1500 is held at "+999".
std::string temperature(long long tenths) {
  return (tenths < 0 ? "-" : "+") + format_count(std::llabs(tenths), 3);
}

void status(Exchange& ex) {
  const PrinterState& s = ex.state;
  const StatusLayout& layout = kStatusLayouts[static_cast<std::size_t>(ex.model.index)];
  ex.count(8, 3, s.controllerVersion);
  ex.count(11, 3, s.biosVersion);
  ex.count(14, 3, s.applicationVersion);
  ex.count(20, 3, s.gapLevel);
  ex.count(23, 3, s.markLevel);
  ex.count(26, 3, s.peelLevel);
  ex.count(29, 3, s.ribbonLevel);
  // A single digit, so any class above 9 shows as 9.
  ex.count(32, 1, s.headResistanceClass);
  // A head-up or cover-open stop shows in the states too.
  ex.put(33, s.headOpen || s.condition == "headUp" ? '1' : '0');
  // Models without a cover field (layout -1) leave that byte as the blank's '0'.
  if (layout.coverState >= 0) ex.put(layout.coverState, s.coverOpen || s.condition == "coverOpen" ? '1' : '0');
  ex.put(layout.headTemperature, temperature(s.headTemperature));
  ex.put(layout.outsideTemperature, temperature(s.outsideTemperature));
  ex.count(layout.stopPosition, 3, s.stopPosition);
  if (layout.cutterUnitLevel >= 0) {
    ex.count(layout.cutterUnitLevel, 3, s.cutterUnitLevel);
    ex.count(layout.cutterUnitLevel + 3, 3, s.deviceControllerVersion);
    // The byte after the two counters shows whether the printer is printing.
    ex.put(layout.cutterUnitLevel + 6, s.printing ? '1' : '0');
  }
}

void card_test(Exchange& ex) {
  // Byte 8 selects one of three cards; other characters are rejected before they are used as an
  // index.
  if (!ex.one_of(8, "012")) {
    ex.rejected = true;
    return;
  }
  const MemoryCard& card = ex.state.cards[static_cast<std::size_t>(ex.param(8) - '0')];
  ex.put(8, ex.param(8));
  // An absent card answers "001" and leaves the counters at the blank's zeros.
  ex.put(9, card.present ? "000" : "001");
  if (!card.present) return;
  ex.count(12, 4, card.files);
  ex.count(16, 12, card.totalBytes);
  ex.count(28, 12, card.freeBytes);
}

// Adjusts a value by one step: '+' adds 1, '-' subtracts 1 and '0' leaves it. The result stays
// within 0 to 99, so 99 with '+' stays 99.
long long stepped(long long value, char step) {
  return std::clamp(value + (step == '+') - (step == '-'), 0LL, 99LL);
}

void sensors(Exchange& ex) {
  const auto gapReference = ex.digits(11, 2);
  const auto markReference = ex.digits(15, 2);
  // All fields must be valid even for a read (byte 8 '0'), so a malformed read is rejected too.
  if (!ex.one_of(8, "01") || !ex.one_of(9, "01") || !ex.one_of(10, "01") || !gapReference || !ex.one_of(13, "+-0") ||
      !ex.one_of(14, "01") || !markReference || !ex.one_of(17, "+-0")) {
    ex.rejected = true;
    return;
  }
  PrinterState& s = ex.state;
  if (ex.param(8) == '1') {
    s.sensorInUse = ex.param(9) - '0';
    s.gapMode = ex.param(10) - '0';
    s.gapReference = *gapReference;
    s.gapResistance = stepped(s.gapResistance, ex.param(13));
    s.markMode = ex.param(14) - '0';
    s.markReference = *markReference;
    s.markResistance = stepped(s.markResistance, ex.param(17));
  }
  // The reply puts each field one byte later than the request from the gap mode on: the gap
  // reference sits at request byte 11 and reply byte 11, but the mark mode moves from 14 to 15.
  ex.count(10, 1, s.gapMode);
  ex.count(11, 2, s.gapReference);
  ex.count(13, 2, s.gapResistance);
  ex.count(15, 1, s.markMode);
  ex.count(16, 2, s.markReference);
  ex.count(18, 2, s.markResistance);
}

// Three 3-digit groups of millions, thousands and units: 12345678 gives "012", "345", "678". A
// value of 10^9 or more holds the first group at "999".
void put_distance(Exchange& ex, std::size_t offset, long long mm) {
  ex.count(offset, 3, mm / 1000000);
  ex.count(offset + 3, 3, mm / 1000 % 1000);
  ex.count(offset + 6, 3, mm % 1000);
}

void distances(Exchange& ex) {
  const auto three = ex.digits(9, 3);
  const auto nine = ex.digits(13, 9);
  PrinterState& s = ex.state;
  const std::string form{ex.param(8), ex.param(12)};  // operation and target
  // Both numeric fields must parse whatever the operation, even when only one of them is used.
  if (!three || !nine) {
    ex.rejected = true;
    return;
  }
  // Byte 8 and byte 12 together choose the operation: "01" sets the body distance, "10" the
  // warning distance, "20" clears the head distance, and "00" only reads.
  if (form == "01") {
    s.bodyDistanceMm = *nine;
  } else if (form == "10") {
    s.warningDistanceKm = *three;
  } else if (form == "20") {
    s.headDistanceMm = 0;
  } else if (form != "00") {
    ex.rejected = true;
    return;
  }
  ex.count(9, 3, s.warningDistanceKm);
  put_distance(ex, 12, s.headDistanceMm);
  put_distance(ex, 22, s.bodyDistanceMm);
}

void head_check(Exchange& ex) {
  const auto width = ex.digits(12, 4);
  // The width at 12 must equal the model's head width in dots; the fields at 8 and 16 only need to
  // be digits.
  if (!ex.digits(8, 4) || !width || *width != ex.model.headWidthDots || !ex.digits(16, 4)) {
    ex.rejected = true;
    return;
  }
  // Up to 50 broken dots of 4 digits from byte 17; the last ends at 17 + 4 * 50 = 217, the reply's
  // length.
  for (std::size_t i = 0; i < ex.state.brokenDots.size() && i < 50; ++i)
    ex.count(17 + 4 * i, 4, ex.state.brokenDots[i]);
}

void ribbon(Exchange& ex) {
  ex.count(15, 3, ex.state.ribbonRemainingMm);
  ex.count(18, 3, ex.state.ribbonLengthMm);
}

void cutter(Exchange& ex) {
  PrinterState& s = ex.state;
  const char operation = ex.param(8);
  const char direction = ex.param(9);
  const bool move = operation == '1' && (direction == '+' || direction == '-');
  const long long target = s.cutterPosition + (direction == '+' ? 1 : -1);
  // A move is one step with '+' or '-'. Operations '0', '2' and '3' need direction '0'. A move is
  // refused when it would go below 0 or further than the maximum offset from the initial position.
  if (!(move || (ex.one_of(8, "023") && direction == '0')) ||
      (move && (std::llabs(target - s.cutterInitialPosition) > s.cutterMaxOffset || target < 0))) {
    ex.rejected = true;
    return;
  }
  if (move) s.cutterPosition = target;
  // '2' returns the cutter to its initial position and '3' clears the cut counter; '0' only
  // reports.
  if (operation == '2') s.cutterPosition = s.cutterInitialPosition;
  if (operation == '3') s.cutCount = 0;

  const CutterLayout& layout = kCutterLayouts[static_cast<std::size_t>(ex.model.index)];
  const long long offsetDots = s.cutterPosition - s.cutterInitialPosition;
  // The offset in tenths of a millimetre, rounded to the nearest: with 8 dots per mm, -3 dots
  // gives (30 + 4) / 8 = 4, so "00004" with direction '1'.
  const long long tenths = (std::llabs(offsetDots) * 10 + ex.model.dotsPerMm / 2) / ex.model.dotsPerMm;
  ex.count(17, static_cast<std::size_t>(layout.positionWidth), s.cutterPosition);
  ex.put(static_cast<std::size_t>(layout.direction), offsetDots < 0 ? '1' : '0');  // '0' towards the back
  ex.count(static_cast<std::size_t>(layout.direction) + 1, 5, tenths);
  ex.count(static_cast<std::size_t>(layout.cuts), 8, s.cutCount);
}

void test_print(Exchange& ex) {
  const auto labels = ex.digits(11, 4);
  // At least one label is needed. PTS has no result offset, so a rejection answers the plain
  // blank.
  ex.rejected = !ex.one_of(8, "0123456") || !ex.one_of(9, "0123") || !ex.one_of(10, "012") || !labels ||
                *labels < 1;
  if (ex.rejected) return;
  ex.line.number("labels", *labels);
  // Continuous modes print until stopped.
  ex.state.testLabelsLeft = ex.param(10) == '0' ? *labels : -1;
}

void test_print_stop(Exchange& ex) { ex.state.testLabelsLeft = 0; }

// The printer's stop, its peel sensor and its counters, as the language
// monitor asks between labels. A test print in progress prints one more
// label at every asking.
void stop_status(Exchange& ex) {
  PrinterState& s = ex.state;
  // A positive count drops by one each time this is asked; -1 (continuous) stays as it is until
  // PTC sets it to 0.
  if (s.testLabelsLeft != 0) {
    if (s.testLabelsLeft > 0) --s.testLabelsLeft;
    ex.line.flag("testLabel", true);
  }
  ex.count(8, 3, s.message(ex.model));
  ex.put(11, s.labelWaiting ? '1' : '0');
  ex.put(12, s.lastPageHeld ? '1' : '0');
  ex.count(13, 8, s.pagesPrinted);
  ex.count(21, 1, s.sensorInUse);
  // A continuous test shows "9999" rather than a count.
  ex.put(22, s.testLabelsLeft < 0 ? "9999" : format_count(s.testLabelsLeft, 4));
}

// Twelve digits, three per octet: an octet of 7 becomes "007".
std::string address_digits(const Address& address) {
  std::string text;
  for (int octet : address) text += format_count(octet, 3);
  return text;
}

std::optional<Address> read_address(const Exchange& ex, std::size_t offset) {
  Address address{};
  for (std::size_t i = 0; i < 4; ++i) {
    const auto octet = ex.digits(offset + 3 * i, 3);
    // Each group must be digits and no more than 255, or the whole address is refused.
    if (!octet || *octet > 255) return std::nullopt;
    address[i] = static_cast<int>(*octet);
  }
  return address;
}

// Address set: 8 '1' change, '0' read; 9-20 the present address (not
// read); 21, 33, 45 address, mask and gateway as four 3-digit groups; 57
// machine number (2); 59 port number (5). The reply: 8 the result "000"
// (refused "001"), 11 the port number (5), then the address, mask, gateway
// and machine number in force at the request's offsets, and at 61 '0' when
// a change was made.
void address_set(Exchange& ex) {
  PrinterState& s = ex.state;
  const auto ip = read_address(ex, 21), mask = read_address(ex, 33), gateway = read_address(ex, 45);
  const auto machine = ex.digits(57, 2);
  const auto port = ex.digits(59, 5);
  const bool change = ex.param(8) == '1';
  // A read ('0') does not check the address fields; a change needs all of them, a machine number
  // of at least 1 and a port of 1 to 65535.
  if (!ex.one_of(8, "01") || (change && (!ip || !mask || !gateway || !machine || !port || *machine < 1 ||
                                         *port < 1 || *port > 65535))) {
    ex.rejected = true;
    return;
  }
  // Outside change mode a change is refused with "001" and '1' at 61, and no values are reported.
  if (change && !s.changeMode) {
    ex.put(8, "001");
    ex.put(61, '1');
    return;
  }
  if (change) {
    s.ipAddress = *ip;
    s.subnetMask = *mask;
    s.gateway = *gateway;
    s.machineNumber = *machine;
    s.portNumber = *port;
    ex.line.flag("changed", true).text("ipAddress", address_digits(s.ipAddress)).number("machineNumber", s.machineNumber);
  }
  ex.put(21, address_digits(s.ipAddress));
  ex.put(33, address_digits(s.subnetMask));
  ex.put(45, address_digits(s.gateway));
  ex.count(57, 2, s.machineNumber);
  // The port number goes at 11, inside the part the request used for the present address.
  ex.count(11, 5, s.portNumber);
  ex.put(61, change ? '0' : '1');
}

// USB serial number: 8 '1' change, '0' read; 9 the number (2). The reply:
// 8 result "000" (refused "001"), 11 the number in force (2).
void serial_set(Exchange& ex) {
  PrinterState& s = ex.state;
  const auto number = ex.digits(9, 2);
  // The number must be digits even for a read; a change needs at least 1.
  if (!ex.one_of(8, "01") || !number || (ex.param(8) == '1' && *number < 1)) {
    ex.rejected = true;
    return;
  }
  if (ex.param(8) == '1') {
    // A change outside change mode answers "001" and leaves the rest of the reply at zeros.
    if (!s.changeMode) {
      ex.put(8, "001");
      return;
    }
    s.usbSerial = *number;
    ex.line.flag("changed", true).number("usbSerial", s.usbSerial);
  }
  ex.count(11, 2, s.usbSerial);
}

void motor_begin(Exchange& ex) { ex.state.motorTest = true; }

void motor_run(Exchange& ex) {
  const int motor = ex.param(8) - '0';
  // A motor runs only between MIS and MES, and its number must be below the model's motor count (2
  // or 7).
  ex.rejected = !ex.state.motorTest || motor < 0 || motor >= kMotorCount[static_cast<std::size_t>(ex.model.index)] ||
                !ex.one_of(9, "01");
  if (!ex.rejected) ex.line.number("motor", motor).flag("run", ex.param(9) == '1');
}

void motor_end(Exchange& ex) { ex.state.motorTest = false; }

void nothing(Exchange&) {}

void rotary_switch(Exchange& ex) { ex.put(8, ex.state.rotarySwitch); }

void loop_back(Exchange& ex) { ex.put(8, ex.state.rs232cGood ? '0' : '1'); }

void install_query(Exchange& ex) { ex.put(8, ex.state.installMode ? "000" : "001"); }

void install_end(Exchange& ex) {
  PrinterState& s = ex.state;
  // A program counts only when receive_program stored its size during install mode; -1 means none
  // was received.
  const bool installed = s.installMode && s.programSize >= 0;
  ex.line.flag("installed", installed);
  if (!installed) return;
  // The printer installs the program and restarts in normal mode.
  s.installMode = false;
  // Clearing the size means a second INE installs nothing until another program is received.
  s.programSize = -1;
}

void feed(Exchange& ex) {
  JobState job;
  // The record is decoded as print data with a job state of its own; any decoding error ends the
  // request without a reply.
  ex.error = decode_print_frame(ex.frame, ex.model, job, ex.state, ex.output, ex.line);
}

// Searched in order by mnemonic. A request length of 0 means the model's spec record size. The
// four reply lengths and result offsets are indexed by model index.
constexpr std::array<Command, 24> kCommands{{
    {"STS", 8, {46, 47, 47, 53}, {42, 46, 46, 42}, "1", status},
    {"FES", 0, kNoReply, kNone, "", feed},
    {"CDS", 9, all(41), all(40), "1", card_test},
    {"GMS", 18, all(21), all(20), "1", sensors},
    {"LRS", 22, all(32), all(31), "1", distances},
    {"HCS", 20, all(217), all(11), "1", head_check},
    {"RBS", 9, all(21), all(11), "1", ribbon},
    {"CPS", 10, {36, 35, 36, 35}, all(11), "1", cutter},
    {"PTS", 15, all(15), kNone, "", test_print},
    {"MIS", 8, all(9), all(8), "1", motor_begin},
    {"MTS", 10, all(9), all(8), "1", motor_run},
    {"MES", 8, all(9), all(8), "1", motor_end},
    {"LES", 8, all(9), kNone, "", nothing},
    {"BZS", 8, all(9), kNone, "", nothing},
    {"RTS", 8, all(10), kNone, "", rotary_switch},
    {"CMS", 8, all(10), all(8), "1", loop_back},
    {"INS", 8, all(11), all(8), "001", install_query},
    {"INE", 8, kNoReply, kNone, "", install_end},
    {std::string_view("IP\xFF", 3), 8, kNoReply, kNone, "", nothing},
    {std::string_view("US\xFF", 3), 8, kNoReply, kNone, "", nothing},
    // Asked by the language monitor only.
    {"ERS", 8, all(26), kNone, "", stop_status},
    {"PTC", 8, kNoReply, kNone, "", test_print_stop},
    {"ADS", 64, all(64), all(8), "1", address_set},
    {"USS", 11, all(13), all(8), "1", serial_set},
}};

// The program tag each model's programs carry.
bool program_fits(const ModelInfo& model, std::span<const std::uint8_t> program) {
  const auto starts = [&](std::size_t offset, std::string_view tag) {
    return program.size() >= offset + tag.size() &&
           std::equal(tag.begin(), tag.end(), program.begin() + static_cast<std::ptrdiff_t>(offset));
  };
  // For the first three models the program must be exactly this size, with the tag 16 bytes before
  // its end; the last model checks only a tag at the start.
  constexpr std::size_t kFixedSize = 0x400000, kTagOffset = 0x3FFFF0;
  switch (model.model) {
    case Model::Kv730Ne: return program.size() == kFixedSize && starts(kTagOffset, "KV73HNe");
    case Model::Kv5200T:
    case Model::Kv5200T24: return program.size() == kFixedSize && starts(kTagOffset, "KV520Te");
    case Model::Kv8800T: return starts(0, "KV88");
  }
  return false;
}

}  // namespace

std::string request_names() {
  std::string names;
  // A comma-separated list of every mnemonic, shown to a reader in error messages.
  for (const Command& command : kCommands) names += (names.empty() ? "" : ", ") + printable(as_bytes(command.mnemonic));
  return names;
}

std::string frame_reply(std::string_view record) {
  // STX, the record length as four digits, the record, then ETX: a 26-byte record gets "0026".
  return '\x02' + format_decimal(static_cast<long long>(record.size()), 4) + std::string(record) + '\x03';
}

RequestOutcome answer_request(const Frame& frame, const ModelInfo& model, PrinterState& state, Output& output,
                              JsonObject& line) {
  const std::string mnemonic = frame.command();
  const auto* command = std::find_if(kCommands.begin(), kCommands.end(),
                                     [&](const Command& c) { return c.mnemonic == mnemonic; });
  // An unknown mnemonic is an error naming the requests that are answered; IDS gets its own hint
  // because it arrives only as a program frame.
  if (command == kCommands.end())
    return {StreamError{frame.offset + 10, "request header",
                        mnemonic == "IDS" ? "IDS only as a program frame (STX, header, 4-byte size, program, ETX)"
                                          : "a request this printer answers: " + request_names(),
                        "\"" + printable(as_bytes(mnemonic)) + "\""},
            std::nullopt};
  // A record of any other length is refused before any handler reads it, so handlers can take
  // fixed offsets without checking them.
  const std::size_t length = command->requestLength ? command->requestLength : model.specRecordSize;
  if (frame.record.size() != length)
    return {StreamError{frame.offset + 1, printable(as_bytes(mnemonic)) + " request",
                        "a " + std::to_string(length) + "-byte record", std::to_string(frame.record.size()) + " bytes"},
            std::nullopt};

  line.text("request", printable(frame.record));
  // A silenced request is logged but changes nothing and gets no reply.
  if (state.silences(mnemonic)) {
    line.flag("silent", true);
    return {};
  }
  const std::size_t index = static_cast<std::size_t>(model.index);
  const std::size_t replyLength = static_cast<std::size_t>(command->replyLength[index]);
  const int resultOffset = command->resultOffset[index];
  // The model prefix and the mnemonic, then zeros up to the reply length; an empty blank means the
  // command has no reply.
  const std::string blank = replyLength ? std::string(model.prefix) + mnemonic + std::string(replyLength - 8, '0')
                                        : std::string();
  Exchange ex{model, state, output, frame, line, blank, false, std::nullopt};
  // The state's rejections apply only to commands that have a result character; the rest are
  // always handled.
  ex.rejected = resultOffset >= 0 && state.rejects(mnemonic);
  if (!ex.rejected) command->handle(ex);
  if (ex.error) return {ex.error, std::nullopt};
  // Anything the handler wrote is thrown away; the blank keeps '0' everywhere except the rejection
  // text.
  if (ex.rejected) {
    ex.reply = blank;
    if (resultOffset >= 0) ex.put(static_cast<std::size_t>(resultOffset), command->rejection);
  }
  line.flag("rejected", ex.rejected);
  // Commands without a reply return an empty outcome even when rejected.
  if (!replyLength) return {};
  line.text("reply", printable(as_bytes(ex.reply)));
  return {std::nullopt, ex.reply};
}

void receive_program(const Frame& frame, const ModelInfo& model, PrinterState& state, Output& output,
                     JsonObject& line) {
  // The first 12 bytes are skipped (the 8-byte header and the 4-byte size); the rest is the
  // program.
  const auto program = std::span(frame.record).subspan(12);
  const bool fits = program_fits(model, program);
  line.number("size", static_cast<long long>(program.size())).flag("installMode", state.installMode).flag("fitsModel", fits);
  // A program is kept only in install mode and only when it fits the model.
  if (!state.installMode || !fits) {
    line.flag("accepted", false);
    return;
  }
  std::string error;
  const std::string file = output.save_program(program, error);
  line.flag("accepted", !file.empty()).text("file", file);
  if (file.empty()) {
    line.text("problem", error);
    return;
  }
  // Records the size only after the program was saved, which is what allows the next INE to
  // install it.
  state.programSize = static_cast<long long>(program.size());
}

}  // namespace kvprinter
