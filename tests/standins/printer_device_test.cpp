// The printer stand-in's answers to the maintenance requests: reply bytes in
// their layout per model, the state the requests change, and what the state
// makes the printer answer.
#include <gtest/gtest.h>

#include "printer_test_support.h"

namespace {

using namespace kvtest;
using kvprinter::Channel;
using kvprinter::Model;
using kvprinter::model_info;

// The reply records inside framed replies (STX, 4-digit length, record, ETX).
std::vector<Bytes> unframe(const Bytes& replies) {
  // Walks the stream frame by frame. Each frame is 1 STX byte, 4 ASCII length digits, the record
  // and 1 ETX byte. For "\x02" "0003" "abc" "\x03", length is 3, the record is substr(5, 3), ETX
  // sits at index 8 and the next frame starts at 9.
  std::vector<Bytes> records;
  std::size_t at = 0;
  while (at < replies.size()) {
    EXPECT_EQ(replies[at], STX);
    // std::stoul throws on a length field with no leading digits, which ends the test with an
    // exception instead of a failed expectation.
    const std::size_t length = std::stoul(replies.substr(at + 1, 4));
    // at() throws out_of_range when the stream is shorter than the length claims, so a cut-short
    // frame is caught rather than read past the end.
    EXPECT_EQ(replies.at(at + 5 + length), ETX);
    records.push_back(replies.substr(at + 5, length));
    // Skips the 5 header bytes, the record and the ETX byte.
    at += 5 + length + 1;
  }
  return records;
}

// Starts from the model's default state and overlays the JSON members on it. A parse or apply
// failure fails the test with the error text, but the state is still returned.
kvprinter::PrinterState state_of(Model model, const char* json) {
  kvprinter::PrinterState state = kvprinter::default_state(model_info(model));
  std::string error;
  const auto value = kvprinter::parse_json(json, error);
  // parse_json reports failure through a value that tests false, so apply_state is reached only
  // with a parsed value.
  EXPECT_TRUE(value && kvprinter::apply_state(state, *value, model_info(model), error)) << error;
  return state;
}

// Sends one request as the language monitor frames it; the reply record, or
// "none" when nothing came back.
Bytes ask(TestPrinter& printer, const Bytes& record, Channel channel = Channel::Data) {
  // request_frame wraps the record, run returns every reply byte, and unframe splits them back
  // into records.
  const std::vector<Bytes> replies = unframe(printer.run(request_frame(record), channel));
  // gtest streams the message only on failure, so error is dereferenced only when it is set.
  EXPECT_FALSE(printer.error) << printer.error->message();
  // A request gets at most one reply record.
  EXPECT_LE(replies.size(), 1u);
  // "none" lets the case table spell out a request that is meant to go unanswered.
  return replies.empty() ? "none" : replies[0];
}

// The first 25 characters shared by each non-rejected STS reply in the table; the model-specific
// fields follow them.
const Bytes kStatusCommon = "210105230000052018035060" "3";

// One row of the table. It drives one request against a fresh printer built from the model's
// default state with `state` applied on top.
struct ReplyCase {
  const char* name;
  Model model;
  const char* state;  // JSON
  Bytes request;      // after the header
  const char* mnemonic;
  Bytes reply;        // after the header, or "none"
};

// A rejected request keeps the reply length of its model and zero-fills it up to the flag.
// KV-730Ne STS is 25+1+4+4+1+3 = 38 characters, and its rejected form is 34 zeros + "1" + "000" =
// 38. KV-5200T STS is 25+1+1+4+4+3+1 = 39 characters, and 38 zeros + "1" = 39.
const ReplyCase kReplies[] = {
    {"STS KV-730Ne, head open, frost", Model::Kv730Ne, R"({"headOpen":true,"outsideTemperature":-53})", "", "STS",
     kStatusCommon + "1" "+253" "-053" "0" "001"},
    {"STS KV-5200T, cover open", Model::Kv5200T, R"({"coverOpen":true})", "", "STS",
     kStatusCommon + "0" "1" "+253" "+221" "001" "0"},
    {"STS KV-5200T 24dpm", Model::Kv5200T24, R"({"stopPosition":4,"headTemperature":-5})", "", "STS",
     kStatusCommon + "0" "0" "-005" "+221" "004" "0"},
    {"STS KV-8800T printing", Model::Kv8800T, R"({"printing":true})", "", "STS",
     kStatusCommon + "0" "+253" "+221" "0" "001" "075" "110" "1"},
    {"STS rejected", Model::Kv730Ne, R"({"reject":["STS"]})", "", "STS", Bytes(34, '0') + "1" "000"},
    {"STS rejected, KV-5200T", Model::Kv5200T, R"({"reject":true})", "", "STS", Bytes(38, '0') + "1"},
    {"CDS built-in memory", Model::Kv730Ne, "{}", "0", "CDS", "0" "000" "0003" "000008388608" "000006291456" "0"},
    {"CDS missing card", Model::Kv730Ne, "{}", "2", "CDS", "2" "001" + Bytes(28, '0') + "0"},
    {"CDS no such card", Model::Kv730Ne, "{}", "3", "CDS", Bytes(32, '0') + "1"},
    {"LRS read", Model::Kv730Ne, "{}", "0" "030" "0" "030030030", "LRS", "0" "030" "012345678" "0" "023456789" "0"},
    {"LRS write body distance", Model::Kv730Ne, "{}", "0" "030" "1" "012345006", "LRS",
     "0" "030" "012345678" "0" "012345006" "0"},
    {"LRS clear head distance", Model::Kv730Ne, "{}", "2" "030" "0" "000000000", "LRS",
     "0" "030" "000000000" "0" "023456789" "0"},
    {"LRS warning distance", Model::Kv730Ne, "{}", "1" "045" "0" "030030030", "LRS",
     "0" "045" "012345678" "0" "023456789" "0"},
    {"LRS unknown operation", Model::Kv730Ne, "{}", "3" "030" "0" "030030030", "LRS", Bytes(23, '0') + "1"},
    {"HCS broken elements", Model::Kv5200T, R"({"brokenDots":[12,1500]})", "0001" "1536" "0020", "HCS",
     "000" "0" "00000" "0012" "1500" + Bytes(48 * 4, '0')},
    {"HCS head width of another model", Model::Kv5200T, "{}", "0001" "0640" "0020", "HCS",
     "000" "1" + Bytes(205, '0')},
    {"RBS short ribbon", Model::Kv5200T, R"({"ribbonRemainingMm":30,"ribbonLengthMm":300})", "0", "RBS",
     "000" "0" "000" "030" "300"},
    {"CPS read, KV-8800T", Model::Kv8800T, R"({"cutCount":1234})", "00", "CPS",
     "000" "0" "00000" "0120" "0" "00000" "00001234"},
    {"CPS move back, KV-730Ne", Model::Kv730Ne, "{}", "1+", "CPS", "000" "0" "00000" "00121" "0" "00001" "00000000"},
    {"CPS move front, KV-5200T 24dpm", Model::Kv5200T24, R"({"cutterPosition":100})", "1-", "CPS",
     "000" "0" "00000" "00099" "1" "00009" "00000000"},
    {"CPS move without direction", Model::Kv5200T, "{}", "10", "CPS", "000" "1" + Bytes(23, '0')},
    {"CPS rejected", Model::Kv5200T, R"({"reject":["CPS"]})", "00", "CPS", "000" "1" + Bytes(23, '0')},
    {"PTS", Model::Kv730Ne, "{}", "5" "2" "1" "0010", "PTS", "0000000"},
    {"MIS", Model::Kv730Ne, "{}", "", "MIS", "0"},
    {"MTS outside the motor test", Model::Kv730Ne, "{}", "11", "MTS", "1"},
    {"MES", Model::Kv730Ne, "{}", "", "MES", "0"},
    {"LES", Model::Kv730Ne, "{}", "", "LES", "0"},
    {"BZS", Model::Kv730Ne, "{}", "", "BZS", "0"},
    {"RTS", Model::Kv5200T, R"({"rotarySwitch":"A"})", "", "RTS", "A0"},
    {"CMS good", Model::Kv8800T, "{}", "", "CMS", "00"},
    {"CMS broken", Model::Kv8800T, R"({"rs232cGood":false})", "", "CMS", "10"},
    {"INS not in install mode", Model::Kv730Ne, "{}", "", "INS", "001"},
    {"INS install mode", Model::Kv730Ne, R"({"installMode":true})", "", "INS", "000"},
    {"INS rejected", Model::Kv730Ne, R"({"installMode":true,"reject":["INS"]})", "", "INS", "001"},
    {"INE", Model::Kv730Ne, "{}", "", "INE", "none"},
    {"IP start", Model::Kv730Ne, "{}", "", "IP\xFF", "none"},
    {"US start", Model::Kv5200T, "{}", "", "US\xFF", "none"},
    {"silent", Model::Kv730Ne, R"({"silent":["LRS"]})", "0" "030" "0" "030030030", "LRS", "none"},
    {"silence for all", Model::Kv730Ne, R"({"silent":true})", "", "STS", "none"},
    {"ERS running", Model::Kv730Ne, "{}", "", "ERS", "000" "0" "0" "00000000" "0" "0000"},
    {"ERS stopped, peeled label, mark sensor, test print", Model::Kv8800T,
     R"({"condition":"headBroken","labelWaiting":true,"sensorInUse":1,"testLabelsLeft":3})", "", "ERS",
     "262" "1" "0" "00000000" "1" "0002"},
    {"ADS read", Model::Kv730Ne, "{}", "0" + Bytes(55, '0'), "ADS",
     "000" "10000" "00000" "127000000001" "255000000000" "000000000000" "01" "00" "1" "00"},
    {"ADS change outside the change mode", Model::Kv5200T, R"({"changeMode":false})",
     "1" "192168000010" "010000000001" "255000000000" "000000000000" "07" "10020", "ADS",
     "001" + Bytes(50, '0') + "1" "00"},
    {"ADS change with a bad mask", Model::Kv5200T, "{}",
     "1" "192168000010" "010000000001" "255000000999" "000000000000" "07" "10020", "ADS", "100" + Bytes(53, '0')},
    {"USS read", Model::Kv730Ne, "{}", "000", "USS", "000" "01"},
    {"USS change outside the change mode", Model::Kv730Ne, R"({"changeMode":false})", "142", "USS", "001" "00"},
};

// Each row builds its own state and printer, so nothing a request changes reaches the next row.
TEST(PrinterDeviceControl, AnswersEveryRequestInItsLayoutPerModel) {
  for (const ReplyCase& c : kReplies) {
    SCOPED_TRACE(c.name);
    const auto& model = model_info(c.model);
    const kvprinter::PrinterState state = state_of(c.model, c.state);
    // The printer takes a pointer to `state`, which therefore has to outlive it; both end with
    // this loop iteration.
    TestPrinter printer(c.model, &state);
    const Bytes reply = ask(printer, request(model, c.mnemonic, c.request));
    // A real reply begins with the model prefix and the mnemonic. For the KV-730Ne STS row that is
    // "73200STS" + kStatusCommon + the tail. Silent rows expect an empty string, because ask
    // returns the "none" marker by itself.
    const Bytes header = c.reply == "none" ? Bytes() : Bytes(model.prefix) + c.mnemonic;
    EXPECT_EQ(reply, header + c.reply);
  }
}

// GMS is answered only on the status connection; the refusal table below checks the data
// connection.
TEST(PrinterDeviceControl, AnswersSensorRequestsOnTheStatusConnection) {
  const auto& model = model_info(Model::Kv8800T);
  TestPrinter printer(model.model);
  // An all-zero parameter block only reads the sensor settings and changes nothing.
  EXPECT_EQ(ask(printer, request(model, "GMS", "0000000000"), Channel::Status),
            "8T200GMS" "00" "0" "50" "40" "0" "50" "40" "0");
  // Mark sensor, gap manual at 35 one step up, mark automatic at 60 one step down.
  EXPECT_EQ(ask(printer, request(model, "GMS", "11135+060-"), Channel::Status),
            "8T200GMS" "00" "1" "35" "41" "0" "60" "39" "0");
  // The write took effect in the live state, not just in the reply.
  EXPECT_EQ(printer.printer.state.sensorInUse, 1);
  // A non-digit in the write gives a zero-filled reply with a trailing failure flag.
  EXPECT_EQ(ask(printer, request(model, "GMS", "1113X+060-"), Channel::Status), "8T200GMS" + Bytes(12, '0') + "1");
  // The failed write left the 35 from the previous write in place, so a refused write changes no
  // state.
  EXPECT_EQ(printer.printer.state.gapReference, 35);
}

// Later requests on one printer see what earlier ones changed.
TEST(PrinterDeviceControl, KeepsTheStateTheRequestsChange) {
  const auto& model = model_info(Model::Kv5200T);  // 12 dots per mm: the cutter moves 36 dots either way
  TestPrinter printer(model.model);
  const auto cutter = [&](const char* parameters) { return ask(printer, request(model, "CPS", parameters)); };
  // From the default cutter position 0120, 36 front steps give 120 - 36 = 84, as the next reply
  // shows.
  for (int i = 0; i < 36; ++i) cutter("1-");
  EXPECT_EQ(cutter("00"), "52200CPS" "000" "0" "00000" "0084" "1" "00030" "00000000");
  // Index 11 is the failure flag, after 5 prefix bytes, 3 mnemonic bytes and the 3-digit "000"
  // field.
  EXPECT_EQ(cutter("1-").substr(11, 1), "1");  // beyond the range
  // Written straight into the live state, so the read below shows it without any request having
  // set it.
  printer.printer.state.cutCount = 77;
  // "20" puts the cutter back at 0120 and reports the count set above.
  EXPECT_EQ(cutter("20"), "52200CPS" "000" "0" "00000" "0120" "0" "00000" "00000077");
  // Index 27 is where the count starts: 8 header bytes + 3 + 1 + 5 + 4 + 1 + 5. After "30" the
  // count reads zero.
  EXPECT_EQ(cutter("30").substr(27), "00000000");

  // Printed labels run under the head: length and gap of each copy.
  printer.printer.state.headDistanceMm = 0;
  // The expected 156 equals 3 × (600 + 24) dots / 12 dots per mm. The head distance starts at 0,
  // so only this job counts.
  printer.run(frame(spec_record(model, "PRS", {{12, "0600"}, {16, "024"}})) + end_of_page(model, 3));
  // substr(12, 9) skips the 8 header bytes, the operation digit and the 3-digit field, which
  // leaves the 9-digit head distance.
  EXPECT_EQ(ask(printer, request(model, "LRS", "0030" "0" "030030030")).substr(12, 9), "000000156");

  // MTS is accepted only between MIS and MES. The table row sent without MIS fails, and so does
  // the MTS after MES below.
  EXPECT_EQ(ask(printer, request(model, "MIS")), "52200MIS0");
  EXPECT_EQ(ask(printer, request(model, "MTS", "61")), "52200MTS0");   // the seventh motor
  EXPECT_EQ(ask(printer, request(model, "MTS", "71")), "52200MTS1");   // there is no eighth
  EXPECT_EQ(ask(printer, request(model, "MES")), "52200MES0");
  EXPECT_EQ(ask(printer, request(model, "MTS", "01")), "52200MTS1");
}

TEST(PrinterDeviceControl, InstallsAProgramOnlyInProgramInstallMode) {
  const auto& model = model_info(Model::Kv8800T);
  TestPrinter printer(model.model);
  // A 4-byte model tag, a body and a trailing 0x03 byte. The tag is what the "XX88" attempt below
  // gets wrong.
  const Bytes program = Bytes("KV88") + Bytes(1000, '\x5A') + Bytes(1, '\x03');
  const auto program_frame = [&](const Bytes& bytes) {
    const auto size = static_cast<std::uint32_t>(bytes.size());
    // The size goes out as 4 big-endian bytes, not ASCII digits. 1005 bytes (4 + 1000 + 1) gives
    // 00 00 03 ED.
    Bytes sizeBytes{static_cast<char>(size >> 24), static_cast<char>(size >> 16), static_cast<char>(size >> 8),
                    static_cast<char>(size)};
    return STX + Bytes(model.prefix) + "IDS" + sizeBytes + bytes + ETX;
  };

  // Outside install mode the program is logged with accepted=false and no error is raised.
  printer.run(program_frame(program));  // not in install mode
  ASSERT_FALSE(printer.error) << printer.error->message();
  EXPECT_FALSE(member(printer.records("IDS").at(0), "accepted")->boolean);

  printer.printer.state.installMode = true;
  // In install mode INS answers "000"; outside it, "001".
  EXPECT_EQ(ask(printer, request(model, "INS")), "8T200INS000");
  printer.run(program_frame("XX88" + program));  // not a program of this model
  printer.run(program_frame(program));
  ASSERT_FALSE(printer.error) << printer.error->message();
  const auto received = printer.records("IDS");
  // Each attempt logs an IDS record, refused ones included, in the order sent.
  ASSERT_EQ(received.size(), 3u);
  EXPECT_FALSE(member(received[1], "accepted")->boolean);
  EXPECT_TRUE(member(received[2], "accepted")->boolean);
  // The accepted program is saved in the output directory under the name in its record, byte for
  // byte.
  std::ifstream file(printer.dir.path() / text_of(received[2], "file"), std::ios::binary);
  EXPECT_EQ(Bytes(std::istreambuf_iterator<char>(file), {}), program);

  // INE gets no reply, but its record says the program was installed.
  EXPECT_EQ(ask(printer, request(model, "INE")), "none");
  EXPECT_TRUE(member(printer.records("INE").at(0), "installed")->boolean);
  EXPECT_EQ(ask(printer, request(model, "INS")), "8T200INS001");  // restarted in normal mode
}

// FES is sent as a bare spec record and draws no reply; fields 30 and 33 come out as signed
// shifts.
TEST(PrinterDeviceControl, FeedsWithASpecRecordFromTheLabelPage) {
  const auto& model = model_info(Model::Kv730Ne);
  TestPrinter printer(model.model);
  EXPECT_EQ(ask(printer, spec_record(model, "FES", {{30, "-04"}, {33, "012"}})), "none");
  const auto feed = printer.records("FES").at(0);
  EXPECT_EQ(number_of(*member(feed, "fields"), "shiftRight"), -4);
  EXPECT_EQ(number_of(*member(feed, "fields"), "shiftDown"), 12);
}

TEST(PrinterDeviceControl, RefusesRequestsItCannotTakeWithTheReason) {
  const auto& model = model_info(Model::Kv730Ne);
  struct Case {
    const char* name;
    Bytes stream;
    Channel channel;
    std::size_t offset;
    const char* in;
  };
  // offset is where in the stream the fault was found, and in is what was being read there.
  // "unknown mnemonic" gives 10 = 1 STX + 4 length + 5 prefix. "no ETX" gives 13 = 1 + 4 + 8,
  // where the ETX should stand. "another model" gives 5, the start of the prefix.
  const Case cases[] = {
      {"unknown mnemonic", request_frame(request(model, "XYZ")), Channel::Data, 10, "request header"},
      {"wrong length", request_frame(request(model, "STS", "0")), Channel::Data, 1, "STS request"},
      {"another model", request_frame(request(model_info(Model::Kv8800T), "STS")), Channel::Data, 5,
       "request header"},
      {"IDS as a request", request_frame(request(model, "IDS", "0000")), Channel::Data, 10, "request header"},
      {"sensors on the data connection", request_frame(request(model, "GMS", "0000000000")), Channel::Data, 10,
       "GMS request"},
      {"status on the status connection", request_frame(request(model, "STS")), Channel::Status, 0,
       "status connection"},
      {"length too short", STX + Bytes("0007") + "73200ST" + ETX, Channel::Data, 1, "request frame"},
      {"no ETX", STX + Bytes("0008") + request(model, "STS") + "X", Channel::Data, 13, "request of 8 bytes"},
  };
  // A fresh printer per case, so one error cannot hide the next.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestPrinter printer(model.model);
    // A refused stream gets no reply bytes at all.
    EXPECT_EQ(printer.run(c.stream, c.channel), "");
    ASSERT_TRUE(printer.error);
    EXPECT_EQ(printer.error->offset, c.offset) << printer.error->message();
    EXPECT_EQ(printer.error->in, c.in);
  }
}

// Each bad document must fail with a message and leave the state untouched.
TEST(PrinterState, RefusesStateItCannotPlay) {
  const auto& model = model_info(Model::Kv730Ne);
  const char* bad[] = {
      R"({"outsideTemperature":-1000})", R"({"brokenDots":[641]})", R"({"headOpen":1})",
      R"({"reject":["sts"]})",          R"({"noSuchKey":1})",      R"({"rotarySwitch":"AB"})",
      R"({"cards":[{"files":1.5}]})",   R"([1])",
  };
  for (const char* json : bad) {
    SCOPED_TRACE(json);
    kvprinter::PrinterState state = kvprinter::default_state(model);
    std::string error;
    const auto value = kvprinter::parse_json(json, error);
    ASSERT_TRUE(value) << error;
    EXPECT_FALSE(kvprinter::apply_state(state, *value, model, error));
    EXPECT_FALSE(error.empty());
    // 221 is the default, so a refused document changed nothing, not even the members before the
    // bad one.
    EXPECT_EQ(state.outsideTemperature, 221);
  }
  kvprinter::PrinterState state = kvprinter::default_state(model);
  std::string error;
  // Options are KEY=VALUE, with the value read as JSON or, as with 7 and B here, as a bare word.
  EXPECT_TRUE(kvprinter::apply_state_option(state, "rotarySwitch=7", model, error)) << error;
  EXPECT_EQ(state.rotarySwitch, "7");
  EXPECT_TRUE(kvprinter::apply_state_option(state, "rotarySwitch=B", model, error)) << error;
  EXPECT_TRUE(kvprinter::apply_state_option(state, R"(reject=["LRS","CPS"])", model, error)) << error;
  EXPECT_EQ(state.rotarySwitch, "B");
  EXPECT_TRUE(state.rejects("CPS"));
  EXPECT_FALSE(state.rejects("STS"));
  // gapReference is refused as an option for this model, although GMS writes it.
  EXPECT_FALSE(kvprinter::apply_state_option(state, "gapReference=100", model, error));
}

}  // namespace

namespace {

// A one-page job of eight blank lines; field 27 carries the peel flag.
Bytes label(const kvprinter::ModelInfo& model, bool peel = false) {
  return frame(spec_record(model, "PRS", {{176, "0008"}, {27, peel ? "1" : "0"}})) +
         raster_block(model, blank_lines(model, 8)) + end_of_page(model, 1);
}

// One flag per EOP record, in print order.
std::vector<bool> printed(const TestPrinter& printer) {
  std::vector<bool> flags;
  for (const auto& line : printer.records("EOP")) flags.push_back(member(line, "printed")->boolean);
  return flags;
}

// A stopped printer holds labels back unprinted and says so; the roll runs
// out by itself; a peeled label holds the next until it is taken. The
// control commands end each.
TEST(PrinterStops, HoldLabelsBackUntilTheStopEnds) {
  const auto& model = model_info(Model::Kv730Ne);
  kvprinter::PrinterState state = kvprinter::default_state(model);
  // Two labels left, so the third of the three below is held back.
  state.labelsLeft = 2;
  TestPrinter printer(model.model, &state);
  kvprinter::PrinterState& now = printer.printer.state;
  printer.run(label(model) + label(model) + label(model));
  EXPECT_EQ(printed(printer), (std::vector<bool>{true, true, false}));
  // The KV-730Ne ERS reply while stopped, to compare with the all-zero running reply in the table.
  EXPECT_EQ(ask(printer, request(model, "ERS")), "73200ERS" "004" "0" "1" "00000002" "0" "0000");
  // A held label is still logged with the same members as a printed one.
  EXPECT_EQ(printer.records("DTI").back().members.size(), printer.records("DTI").front().members.size());
  EXPECT_EQ(text_of(printer.records("DTI").back(), "png"), "") << "no picture of a held label";

  std::string error;
  // refill ends the labels-out stop and clears the condition.
  ASSERT_TRUE(kvprinter::apply_control(now, "refill", model, error));
  EXPECT_EQ(now.condition, "");
  printer.run(label(model, true) + label(model));
  // The peeled label prints; the one after it is held while the peeled label waits.
  EXPECT_EQ(printed(printer), (std::vector<bool>{true, true, false, true, false}));
  EXPECT_TRUE(now.labelWaiting);
  ASSERT_TRUE(kvprinter::apply_control(now, "take", model, error));
  printer.run(label(model));
  // 2 before the stop + the peeled label + the label after take = 4.
  EXPECT_EQ(now.pagesPrinted, 4);

  // An empty complaint matches any error text, because find("") returns 0.
  const struct {
    const char* command;
    bool done;
    const char* complaint;
  } commands[] = {
      {"condition=cutterJam", false, "headUp ribbonOut gapNotFound labelsOut"},  // the KV-730Ne has no cutter
      {"condition=headUp", true, ""},
      {"clear", true, ""},
      {"labelsLeft=-2", false, "\"labelsLeft\" must be an integer from -1"},
      {"ipAddress=10.0.0.300", false, "dotted IPv4"},
      {"ipAddress=10.0.0.30", true, ""},
      {"jam", false, "KEY=VALUE"},
      {"testLabelsLeft=-1", true, ""},
      {"mode", true, ""},
  };
  for (const auto& c : commands) {
    SCOPED_TRACE(c.command);
    // error is cleared so each check sees only its own command's message.
    error.clear();
    EXPECT_EQ(kvprinter::apply_control(now, c.command, model, error), c.done);
    EXPECT_NE(error.find(c.complaint), std::string::npos) << error;
  }
  // headUp was set and then cleared, so the condition is empty again.
  EXPECT_EQ(now.condition, "");
  EXPECT_EQ(now.ipAddress, (kvprinter::Address{10, 0, 0, 30}));
  // testLabelsLeft=-1 was accepted, then mode set it to 0.
  EXPECT_EQ(now.testLabelsLeft, 0) << "the MODE key stops a test print";
  ASSERT_TRUE(kvprinter::apply_control(now, "condition=headUp", model, error));
  // Index 33 = 8 header bytes + 25 common characters, the first model field; the table's head-open
  // row has a 1 there too.
  EXPECT_EQ(ask(printer, request(model, "STS")).at(33), '1') << "a head-up stop shows the head open";
}

}  // namespace
