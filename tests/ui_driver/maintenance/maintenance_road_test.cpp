// Maintenance exchanges over the whole road, for every model: request bytes
// as the printer receives them, reply fields as the utility shows them, and
// the printer that rejects, stays silent, refuses or stalls.
#include "road_fixture.h"

#include <filesystem>
#include <functional>

#include "commands.h"
#include "device_channel.h"
#include "messages.h"
#include "platform/thread_clock.h"
#include "program_install.h"

namespace {

using namespace kv::maintenance;
using road::LivePrinter;

// One model's printer, live, and the printer "KV" reaching it.
class EveryModel : public road::RoadTest, public ::testing::WithParamInterface<int> {
 protected:
  // Each parameter value from 0 to 3 gets its own live printer. The spooler printer is added only
  // after the live one has opened, because AddPrinter needs that printer's data and status ports.
  void SetUp() override {
    RoadTest::SetUp();
    model = GetParam();
    printer = std::make_unique<LivePrinter>(model);
    // ASSERT ends SetUp here. A printer that failed to open is never added to the spooler, and the
    // test body does not run.
    ASSERT_TRUE(printer->opened);
    AddPrinter(model, printer->DataPort(), printer->StatusPort());
  }
  int model = 0;
  std::unique_ptr<LivePrinter> printer;
};

TEST_P(EveryModel, Status) {
  StatusDisplay status;
  EXPECT_EQ(QueryStatus(road::kPrinterName, model, status), 0u);
  // The stored reply's length is checked against the command table's reply length for this model.
  // A reply cut short or padded is caught even when its fields still parse.
  EXPECT_EQ(StoredReply().size(), ReplyLength(Command::STS, model));
  EXPECT_EQ(status.controllerVersion, u"Ver. 2.10");
}

// The record the printer received last for a mnemonic.
std::string LastRequest(const LivePrinter& printer, std::string_view mnemonic) {
  // Records returns a mnemonic's records in arrival order, so back() is the latest one. With no
  // record the result is an empty string, which never equals an expected request because those
  // always start with the model prefix.
  auto lines = printer.Records(mnemonic);
  return lines.empty() ? std::string() : LivePrinter::Text(lines.back(), "request");
}

TEST_P(EveryModel, StatusFieldsAsShown) {
  StatusDisplay status;
  ASSERT_EQ(QueryStatus(road::kPrinterName, model, status), 0u);
  // STS carries no parameters, so the request is only the model's record prefix followed by the
  // mnemonic.
  EXPECT_EQ(LastRequest(*printer, "STS"), std::string(kv::kModels[model].recordPrefix) + "STS");
  EXPECT_TRUE(status.ok);
  EXPECT_EQ(status.biosVersion, u"Ver. 1.05");
  EXPECT_EQ(status.applicationVersion, u"Ver. 2.30");
  EXPECT_EQ(status.gapLevel, u"52%");
  EXPECT_EQ(status.markLevel, u"18%");
  EXPECT_EQ(status.peelLevel, u"35%");
  EXPECT_EQ(status.ribbonLevel, u"60%");
  EXPECT_EQ(status.headResistance, HeadResistanceText(model, 3));
  EXPECT_EQ(status.headState, u"閉じています");
  // A field that a model's reply lacks comes back empty, not in error. The cover state is present
  // only for models 1 and 2. The cutter unit, device controller and printer state are present only
  // for model 3.
  EXPECT_EQ(status.coverState, model == 1 || model == 2 ? u"閉じています" : u"");
  EXPECT_EQ(status.headTemperature, u"25.3℃");
  EXPECT_EQ(status.outsideTemperature, u"22.1℃");
  EXPECT_EQ(status.stopPosition, u"印字位置スタート位置\n（サーマルヘッドの発熱部）");
  EXPECT_EQ(status.cutterUnitLevel, model == 3 ? u"75%" : u"");
  EXPECT_EQ(status.deviceControllerVersion, model == 3 ? u"Ver. 1.10" : u"");
  EXPECT_EQ(status.printerState, model == 3 ? u"プリンタステータス：待機中(印刷指示待ち)" : u"");
  // An empty status line marks a good read; the failed reads in the Faults tests fill it with the
  // error text.
  EXPECT_EQ(status.statusLine, u"");
}

TEST_P(EveryModel, EveryCommandsRequestAndReply) {
  // The prefix and head width come from the model table, so this one body checks all four models.
  const std::string prefix = kv::kModels[model].recordPrefix;
  char width[8];
  // The width goes into the HCS request as four zero-padded digits: a head of 832 dots would be
  // sent as "0832". The 8-byte buffer holds up to seven digits and the terminator.
  std::snprintf(width, sizeof width, "%04ld", static_cast<long>(kv::kModels[model].headWidthDots));

  CardDisplay card;
  EXPECT_EQ(TestCard(road::kPrinterName, model, '0', card), 0u);
  EXPECT_EQ(LastRequest(*printer, "CDS"), prefix + "CDS0");
  EXPECT_EQ(card.files, u"3");
  EXPECT_EQ(card.totalBytes, u"8,388,608");
  EXPECT_EQ(card.freeBytes, u"6,291,456");

  SensorReply sensors;
  EXPECT_EQ(ReadSensors(road::kPrinterName, model, sensors), 0u);
  EXPECT_EQ(LastRequest(*printer, "GMS"), prefix + "GMS0000000000");
  EXPECT_EQ(sensors.gapReference, 50);
  EXPECT_EQ(sensors.gapResistance, 40);
  // SettingsOf copies the settings from the reply just read. Only the three mark fields change,
  // and the gap values go back to the printer as they were read.
  SensorSettings changed = SettingsOf(sensors);
  changed.markMode = '1';
  changed.markReference = 33;
  changed.markStep = '+';
  EXPECT_EQ(WriteSensors(road::kPrinterName, model, kMarkSensor, changed, sensors), 0u);
  // The write reuses GMS, so LastRequest now returns the write rather than the read. The reply
  // shows the new mark values while the gap reference stays at 50.
  EXPECT_EQ(LastRequest(*printer, "GMS"), prefix + "GMS110500133+");
  EXPECT_EQ(sensors.markMode, '1');
  EXPECT_EQ(sensors.markReference, 33);
  EXPECT_EQ(sensors.markResistance, 41);
  EXPECT_EQ(sensors.gapReference, 50);

  DistanceReply distances;
  EXPECT_EQ(DistanceExchange(road::kPrinterName, model, DistanceReadRequest(model), distances), 0u);
  EXPECT_EQ(LastRequest(*printer, "LRS"), prefix + "LRS00300030030030");
  EXPECT_EQ(distances.warningKm, 30);
  EXPECT_EQ(DistanceText(distances.head), u"12 km 345 m 678 mm");
  EXPECT_EQ(DistanceText(distances.body), u"23 km 456 m 789 mm");
  // The head's 12 km is below the 30 km warning distance, so HeadBelowWarning holds. After the
  // warning is lowered to 5 km, the same distance no longer counts as below it.
  EXPECT_TRUE(HeadBelowWarning(distances));
  // The body distance is sent as three-digit km, m and mm fields: 12, 345 and 6 end the request as
  // "012345006". The reply then shows that value.
  EXPECT_EQ(DistanceExchange(road::kPrinterName, model, BodyDistanceRequest(model, 12, 345, 6), distances), 0u);
  EXPECT_EQ(LastRequest(*printer, "LRS"), prefix + "LRS00301012345006");
  EXPECT_EQ(DistanceText(distances.body), u"12 km 345 m 6 mm");
  EXPECT_EQ(DistanceExchange(road::kPrinterName, model, WarningDistanceRequest(model, 5), distances), 0u);
  EXPECT_EQ(LastRequest(*printer, "LRS"), prefix + "LRS10050030030030");
  EXPECT_EQ(distances.warningKm, 5);
  EXPECT_FALSE(HeadBelowWarning(distances));
  // Each clear request zeroes one counter, and the reply shows that counter at 0 km 0 m 0 mm.
  EXPECT_EQ(DistanceExchange(road::kPrinterName, model, ClearHeadDistanceRequest(model), distances), 0u);
  EXPECT_EQ(LastRequest(*printer, "LRS"), prefix + "LRS20300000000000");
  EXPECT_EQ(DistanceText(distances.head), u"0 km 0 m 0 mm");
  EXPECT_EQ(DistanceExchange(road::kPrinterName, model, ClearBodyDistanceRequest(model), distances), 0u);
  EXPECT_EQ(LastRequest(*printer, "LRS"), prefix + "LRS00301000000000");
  EXPECT_EQ(DistanceText(distances.body), u"0 km 0 m 0 mm");

  HeadCheckReply check;
  EXPECT_EQ(CheckHead(road::kPrinterName, model, check), 0u);
  // HCS carries the model's head width between two fixed fields. The default printer reports no
  // bad dots, so the count is zero.
  EXPECT_EQ(LastRequest(*printer, "HCS"), prefix + "HCS0001" + width + "0020");
  EXPECT_EQ(check.count, 0);

  RibbonDisplay ribbon;
  EXPECT_EQ(ReadRibbon(road::kPrinterName, model, ribbon), 0u);
  EXPECT_EQ(LastRequest(*printer, "RBS"), prefix + "RBS0");
  EXPECT_EQ(ribbon.remaining, u"250 mm");
  EXPECT_EQ(ribbon.length, u"300 mm");
  // The expected 81 ％ matches (250 − 35) / (300 − 35) = 215 / 265. The unit test's 50 ％ fits the
  // same reading.
  EXPECT_EQ(ribbon.share, u"81 ％");

  CutterDisplay cutter;
  EXPECT_EQ(CutterExchange(road::kPrinterName, model, kCutterMove, kTowardsBack, cutter), 0u);
  // kTowardsBack is sent as '+'. The reply's direction field reads '0'.
  EXPECT_EQ(LastRequest(*printer, "CPS"), prefix + "CPS1+");
  EXPECT_EQ(cutter.position, u"121");
  EXPECT_EQ(cutter.direction, '0');
  // Reset and clear-count send '0' in place of the direction, so the '+' passed here does not
  // appear in the request "CPS20".
  EXPECT_EQ(CutterExchange(road::kPrinterName, model, kCutterReset, '+', cutter), 0u);
  EXPECT_EQ(LastRequest(*printer, "CPS"), prefix + "CPS20");
  EXPECT_EQ(cutter.position, u"120");
  EXPECT_EQ(cutter.offset, u"0.0");
  EXPECT_EQ(CutterExchange(road::kPrinterName, model, kCutterClearCount, '0', cutter), 0u);
  EXPECT_EQ(LastRequest(*printer, "CPS"), prefix + "CPS30");
  EXPECT_EQ(cutter.cuts, u"0");

  // The four test-print settings fill the seven characters after the mnemonic.
  EXPECT_EQ(RunTestPrint(road::kPrinterName, model, {2, 1, 0, 12}), 0u);
  EXPECT_EQ(LastRequest(*printer, "PTS"), prefix + "PTS2100012");

  // A motor session opens with MIS, runs one motor with MTS and ends with MES. The next check
  // depends on that order, because MES has closed the session.
  EXPECT_EQ(MotorExchange(road::kPrinterName, model, SimpleRequest(Command::MIS, model)), 0u);
  EXPECT_EQ(MotorExchange(road::kPrinterName, model, MotorRequest(model, 1, true)), 0u);
  EXPECT_EQ(LastRequest(*printer, "MTS"), prefix + "MTS11");
  EXPECT_EQ(MotorExchange(road::kPrinterName, model, SimpleRequest(Command::MES, model)), 0u);
  // Without "MIS" first the printer rejects a motor.
  EXPECT_EQ(MotorExchange(road::kPrinterName, model, MotorRequest(model, 1, false)), kMsgParameterError);

  // LES and BZS take no parameters, so each request is just the prefix and the table's mnemonic.
  for (Command test : {Command::LES, Command::BZS}) {
    EXPECT_EQ(SimpleTest(road::kPrinterName, model, test), 0u);
    EXPECT_EQ(LastRequest(*printer, InfoOf(test).mnemonic), prefix + InfoOf(test).mnemonic);
  }
  char position = 0;
  // The rotary switch position comes back as a single character, '0' on the default printer.
  EXPECT_EQ(ReadRotarySwitch(road::kPrinterName, model, position), 0u);
  EXPECT_EQ(position, '0');
  bool good = false;
  EXPECT_EQ(RunLoopBackTest(road::kPrinterName, model, good), 0u);
  EXPECT_TRUE(good);
  // IP and US requests end in the byte 0xFF. The printer's record names carry it written out as
  // the text \xFF.
  EXPECT_EQ(StartIdentityChange(road::kPrinterName, model, Command::IP), 0u);
  EXPECT_EQ(StartIdentityChange(road::kPrinterName, model, Command::US), 0u);
  // US is sent second, so waiting for its record before counting gives both records time to
  // arrive.
  EXPECT_TRUE(printer->AwaitRecord("US\\xFF"));
  EXPECT_EQ(printer->Records("IP\\xFF").size() + printer->Records("US\\xFF").size(), 2u)
      << "the address and serial-number changes reach the printer";
  // An "error" record is what the printer logs for data it does not take as a request, as the
  // no-language-monitor test shows. None may appear across this whole sequence.
  EXPECT_TRUE(printer->Records("error").empty());
}

TEST_P(EveryModel, FeedWithTheAdjustmentsAsTyped) {
  HANDLE handle = nullptr;
  std::u16string name = road::kPrinterName;
  // The settings are read through a spooler handle, which is closed before SendFeed so the feed
  // opens the printer itself.
  ASSERT_TRUE(OpenPrinterW(name.data(), &handle, nullptr));
  auto image = std::make_unique<kv::SettingsImage>();
  kv::LoadPrinterSettings(*image, handle, name.c_str());
  ClosePrinter(handle);
  // ModelOf returns an element of kModels, so subtracting the array's start gives its index, which
  // must equal the parameter.
  ASSERT_EQ(&kv::ModelOf(*image) - kv::kModels, model);
  StoreReply("earlier answer");
  // The right shift of 5 and the down shift of 7 are passed beside the settings image, not written
  // into it.
  EXPECT_EQ(SendFeed(road::kPrinterName, *image, image->devmode.labelId, 5, 7), 0u);
  EXPECT_EQ(StoredReply(), "earlier answer");  // "FES" has no reply
  EXPECT_EQ(image->devmode.shiftRight, 0);     // the caller's settings stay as they are
  // Halt comes after AwaitRecord, so the record list is settled before it is counted. The ASSERT
  // on its size guards the field lookups below.
  EXPECT_TRUE(printer->AwaitRecord("FES"));
  printer->Halt();
  const auto feeds = printer->Records("FES");
  ASSERT_EQ(feeds.size(), 1u);
  const kvprinter::JsonValue* fields = LivePrinter::Member(feeds[0], "fields");
  ASSERT_NE(fields, nullptr);
  EXPECT_EQ(LivePrinter::Member(*fields, "shiftRight")->integer, 5);
  EXPECT_EQ(LivePrinter::Member(*fields, "shiftDown")->integer, 7);
}

// Range is half-open: models 0, 1, 2 and 3.
INSTANTIATE_TEST_SUITE_P(Models, EveryModel, ::testing::Range(0, 4));

}  // namespace

namespace {

// A printer of one model, live with the given state or fault.
class Faults : public road::RoadTest {
 protected:
  // Start creates the live printer with an optional state and fault, then registers the spooler
  // printer on its ports. With languageMonitor false the printer is registered without the monitor
  // that stores replies. The fixture keeps ownership, so a test can reset the printer mid-run.
  LivePrinter& Start(int model, kvprinter::PrinterState* state = nullptr,
                     kvprinter::Fault fault = kvprinter::Fault::None, bool languageMonitor = true) {
    printer = std::make_unique<LivePrinter>(model, state, fault);
    // EXPECT is used, not ASSERT, because googletest's ASSERT macros return early and only work in
    // functions that return void.
    EXPECT_TRUE(printer->opened);
    AddPrinter(model, printer->DataPort(), printer->StatusPort(), languageMonitor);
    return *printer;
  }
  kvprinter::PrinterState StateOf(int model) {
    // The model's default state is returned, so a test changes only the field it is about.
    return kvprinter::default_state(kvprinter::all_models()[static_cast<size_t>(model)]);
  }
  std::unique_ptr<LivePrinter> printer;
};

TEST_F(Faults, RejectedRequestsShowTheParameterError) {
  kvprinter::PrinterState state = StateOf(1);
  // With "*" as the only entry, every request below is rejected, whatever its command.
  state.rejected = {"*"};
  Start(1, &state);
  SensorReply sensors;
  EXPECT_EQ(ReadSensors(road::kPrinterName, 1, sensors), kMsgParameterError);
  CutterDisplay cutter;
  EXPECT_EQ(CutterExchange(road::kPrinterName, 1, kCutterRead, '0', cutter), kMsgParameterError);
  // "STS" with '1' as its result is a failed read: every field in error.
  StatusDisplay status;
  // A rejected STS is not shown as a parameter error but as unreadable data, with every field
  // replaced by the error text.
  EXPECT_EQ(QueryStatus(road::kPrinterName, 1, status), kMsgDataUnreadable);
  EXPECT_FALSE(status.ok);
  EXPECT_EQ(status.controllerVersion, u"通信エラー");
  EXPECT_EQ(status.coverState, u"通信エラー");
  EXPECT_EQ(status.statusLine, u"データを読むことが出来ませんでした。");
}

TEST_F(Faults, ASilentPrinterIsNotAnsweringAndTheStoredValueStays) {
  kvprinter::PrinterState state = StateOf(0);
  state.silent = {"*"};
  Start(0, &state);
  StoreReply("earlier answer");
  // The language monitor leaves the value as it was and logs the failure.
  const Request request = SimpleRequest(Command::STS, 0);
  EXPECT_TRUE(SendDeviceRequest(road::kPrinterName, request.bytes, request.length));
  EXPECT_EQ(StoredReply(), "earlier answer");
  // If the log line is missing, the whole debug log is printed.
  EXPECT_NE(DebugLog().find("no reply to \"STS\""), std::string::npos) << DebugLog();
  // The utility does not take that earlier answer for this one.
  StatusDisplay status;
  EXPECT_EQ(QueryStatus(road::kPrinterName, 0, status), kMsgNoAnswer);
  EXPECT_EQ(status.headTemperature, u"通信エラー");
  SensorReply sensors;
  // The sensor read also reports no answer rather than parsing the stored value.
  EXPECT_EQ(ReadSensors(road::kPrinterName, 0, sensors), kMsgNoAnswer);
}

// Every command with a reply, sent to a printer that leaves it unanswered:
// never a success, whether or not the reply is interpreted.
TEST_F(Faults, EveryUnansweredCommandFails) {
  kvprinter::PrinterState state = StateOf(1);
  // "GMS" answers: the test print reads the sensors before it sends "PTS".
  state.silent = {"STS", "CDS", "LRS", "HCS", "RBS", "CPS", "PTS", "MIS", "MTS", "MES", "LES", "BZS", "RTS"};
  Start(1, &state);
  const LPCWSTR name = road::kPrinterName;
  StatusDisplay status;
  CardDisplay card;
  DistanceReply distances;
  HeadCheckReply check;
  RibbonDisplay ribbon;
  CutterDisplay cutter;
  char position = 0;
  struct Case {
    const char* command;
    // std::function lets one table hold calls with different signatures. Each lambda fills the
    // locals declared above by reference.
    std::function<UINT()> run;
    UINT message;
  };
  const Case cases[] = {
      {"STS", [&] { return QueryStatus(name, 1, status); }, kMsgNoAnswer},
      {"CDS", [&] { return TestCard(name, 1, '0', card); }, kMsgNoAnswer},
      {"LRS", [&] { return DistanceExchange(name, 1, DistanceReadRequest(1), distances); }, kMsgNoAnswer},
      {"HCS", [&] { return CheckHead(name, 1, check); }, kMsgNoAnswer},
      {"RBS", [&] { return ReadRibbon(name, 1, ribbon); }, kMsgNoAnswer},
      {"CPS", [&] { return CutterExchange(name, 1, kCutterRead, '0', cutter); }, kMsgNoAnswer},
      {"PTS", [&] { return RunTestPrint(name, 1, {}); }, kMsgNoAnswer},
      {"MIS", [&] { return MotorExchange(name, 1, SimpleRequest(Command::MIS, 1)); }, kMsgNoAnswer},
      {"MTS", [&] { return MotorExchange(name, 1, MotorRequest(1, 0, true)); }, kMsgNoAnswer},
      {"MES", [&] { return MotorExchange(name, 1, SimpleRequest(Command::MES, 1)); }, kMsgReceiveError},
      {"LES", [&] { return SimpleTest(name, 1, Command::LES); }, kMsgNoAnswer},
      {"BZS", [&] { return SimpleTest(name, 1, Command::BZS); }, kMsgNoAnswer},
      {"RTS", [&] { return ReadRotarySwitch(name, 1, position); }, kMsgNoAnswer},
  };
  // MES is the one row that differs: an unanswered end of the motor test is a receive error, not a
  // no-answer.
  for (const Case& c : cases) EXPECT_EQ(c.run(), c.message) << c.command;
  printer->Halt();
  // Each unanswered request was still sent exactly once, so the failures come from the missing
  // reply and not from a request that never left.
  for (const Case& c : cases) EXPECT_EQ(printer->Records(c.command).size(), 1u) << c.command << " reached the printer";
}

TEST_F(Faults, MotorTestEndWithoutReplyIsAReceiveError) {
  kvprinter::PrinterState state = StateOf(3);
  state.silent = {"MES"};
  Start(3, &state);
  // MIS runs first, so MES is a valid end of the session and only its silence makes it fail.
  EXPECT_EQ(MotorExchange(road::kPrinterName, 3, SimpleRequest(Command::MIS, 3)), 0u);
  EXPECT_EQ(MotorExchange(road::kPrinterName, 3, SimpleRequest(Command::MES, 3)), kMsgReceiveError);
}

TEST_F(Faults, TheLoopBackTestReportsABadInterface) {
  kvprinter::PrinterState state = StateOf(1);
  // With a bad interface the loop-back exchange still succeeds, returning 0, and the verdict comes
  // back through good. good starts true so a change to false is visible.
  state.rs232cGood = false;
  Start(1, &state);
  bool good = true;
  EXPECT_EQ(RunLoopBackTest(road::kPrinterName, 1, good), 0u);
  EXPECT_FALSE(good);
}

TEST_F(Faults, UnframedDeviceControlDataIsLoggedAndNotSent) {
  LivePrinter& live = Start(0);
  StoreReply("earlier answer");
  // These eight bytes are submitted as a raw job with no framing.
  const std::string bytes = "73200STS";  // no STX, no ETX
  EXPECT_TRUE(SubmitDeviceJob(road::kPrinterName, reinterpret_cast<const BYTE*>(bytes.data()),
                              static_cast<DWORD>(bytes.size())));
  // This is a request whose mnemonic the printer does not answer. It is sent, but it yields no
  // stored reply.
  const Request unknown = {{'7', '3', '2', '0', '0', 'X', 'Y', 'Z'}, 8};
  EXPECT_TRUE(SendDeviceRequest(road::kPrinterName, unknown.bytes, unknown.length));
  // Neither submission leaves a reply, so the earlier value survives both.
  EXPECT_EQ(StoredReply(), "earlier answer");
  EXPECT_NE(DebugLog().find("device-control data is not framed"), std::string::npos) << DebugLog();
  EXPECT_NE(DebugLog().find("not a request the printer answers: \"73200XYZ\""), std::string::npos);
  live.Halt();
  EXPECT_TRUE(live.Records("error").empty());
}

TEST_F(Faults, ACardThatCannotBeReadShows456) {
  Start(2);
  CardDisplay card;
  // Card slot '1' on model 2's default printer gives the card-unreadable message, with present
  // false.
  EXPECT_EQ(TestCard(road::kPrinterName, 2, '1', card), kMsgCardUnreadable);
  EXPECT_FALSE(card.present);
}

TEST_F(Faults, RefusedAndStalledConnectionsAreNotAnswering) {
  for (kvprinter::Fault fault : {kvprinter::Fault::Refuse, kvprinter::Fault::Stall}) {
    // The trace labels failures with the fault's numeric value.
    SCOPED_TRACE(static_cast<int>(fault));
    // TearDown followed by SetUp gives each fault a fresh fixture, as if it were a separate test.
    TearDown();
    SetUp();
    Start(0, nullptr, fault);
    StatusDisplay status;
    EXPECT_EQ(QueryStatus(road::kPrinterName, 0, status), kMsgNoAnswer);
    EXPECT_FALSE(status.ok);
    // The request's job is not left behind to block the next function.
    EXPECT_EQ(PendingJobCount(road::kPrinterName), 0);
    platform::spooler::JobRecord job;
    // Job 1 can no longer be read, so the request's job was removed, not merely finished.
    EXPECT_NE(platform::spooler::ReadJobRecord(1, job), 0u);
    // The live printer is dropped before the next TearDown.
    printer.reset();
  }
}

TEST_F(Faults, WithoutALanguageMonitorJobsGoStraightToThePort) {
  // With the language monitor left out, the job goes to the port unchanged.
  LivePrinter& live = Start(0, nullptr, kvprinter::Fault::None, false);
  const Request request = SimpleRequest(Command::STS, 0);
  EXPECT_TRUE(SendDeviceRequest(road::kPrinterName, request.bytes, request.length));
  // Nothing stores a reply without the monitor, so the stored value stays empty.
  EXPECT_EQ(StoredReply(), "");
  // The error record is awaited before Halt, so it has been written before the records are
  // checked.
  EXPECT_TRUE(live.AwaitRecord("error"));
  live.Halt();
  // The printer got the bare frame (STX, record, ETX), not a request.
  EXPECT_TRUE(live.Records("STS").empty());
  EXPECT_FALSE(live.Records("error").empty());
}

// ---- program installation ----

class Install : public Faults {
 protected:
  // The bytes are written unchanged to one fixed path, so each call replaces the previous program
  // file.
  std::string WriteProgram(const std::string& bytes) {
    const std::string path = folder_ + "/program.bin";
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return path;
  }
  // The fill is deterministic and not constant, so any byte out of place shows in a comparison.
  // The 7-character tag is placed at 0x3FFFF0, so it fits only when size is at least 0x3FFFF7.
  static std::string TaggedProgram(size_t size, const char* tag) {
    std::string program(size, '\0');
    for (size_t i = 0; i < size; ++i) program[i] = static_cast<char>((i * 2654435761u) >> 13);
    if (size >= 0x3FFFF7) program.replace(0x3FFFF0, 7, tag);
    return program;
  }
  InstallResult Run(int model, const std::string& path) {
    // Each char is widened to one char16_t.
    std::u16string wide(path.begin(), path.end());
    return InstallProgram(road::kPrinterName, model, wide.c_str());
  }
};

TEST_F(Install, A4MiBProgramTravelsWholeAsOneJob) {
  kvprinter::PrinterState state = StateOf(0);
  state.installMode = true;
  LivePrinter& live = Start(0, &state);
  // Printed jobs stay in the queue, so that the program's job can be seen.
  platform::spooler::PrinterRecord record;
  ASSERT_EQ(platform::spooler::FindPrinterRecord(road::kPrinterName, record), 0u);
  ASSERT_EQ(platform::spooler::UpdatePrinterRecord(record.id, [](platform::spooler::PrinterRecord& printer) {
              // The keep-printed-jobs bit is ORed in, leaving the printer's other attributes as
              // they were.
              printer.attributes |= PRINTER_ATTRIBUTE_KEEPPRINTEDJOBS;
              return DWORD{ERROR_SUCCESS};
            }),
            0u);
  const std::string program = TaggedProgram(0x400000, "KV73HNe");
  const InstallResult result = Run(0, WriteProgram(program));
  EXPECT_EQ(result.message, 0u);
  EXPECT_TRUE(result.installed);
  // "INS", the program frame, "INE": three device-control jobs.
  platform::spooler::JobRecord job;
  // INS is job 1 and INE job 3, so job 2 is the program frame.
  ASSERT_EQ(platform::spooler::ReadJobRecord(2, job), 0u);
  // 0x400000 program bytes plus 14 bytes of framing (STX and the 12-byte header, then ETX) make
  // 4194318.
  EXPECT_EQ(job.size, 4194318u);
  EXPECT_EQ(job.document, u"HALBERN DORIK Device Control");
  EXPECT_TRUE(job.status & JOB_STATUS_PRINTED);
  EXPECT_TRUE(live.AwaitRecord("INE"));
  live.Halt();
  const auto received = live.Records("IDS");
  ASSERT_EQ(received.size(), 1u);
  // The printer received exactly 4194304 bytes, the framing stripped. It saved them to a file
  // under its directory, which must equal the program byte for byte.
  EXPECT_EQ(LivePrinter::Member(received[0], "size")->integer, 4194304);
  EXPECT_TRUE(LivePrinter::Member(received[0], "accepted")->boolean);
  std::ifstream saved(live.Dir() / LivePrinter::Text(received[0], "file"), std::ios::binary);
  EXPECT_TRUE(std::string(std::istreambuf_iterator<char>(saved), {}) == program);
  const auto ended = live.Records("INE");
  ASSERT_EQ(ended.size(), 1u);
  EXPECT_TRUE(LivePrinter::Member(ended[0], "installed")->boolean);
}

TEST_F(Install, APrinterNotInInstallModeStopsIt) {
  struct Case {
    int model;
    const char* tag;
    UINT message;
  };
  for (const Case& c : {Case{0, "KV73HNe", kMsgInstallModeKV730Ne}, Case{1, "KV520Te", kMsgInstallModeKV5200T},
                        Case{2, "KV520Te", kMsgInstallModeKV5200T}, Case{3, "", 0}}) {
    SCOPED_TRACE(c.model);
    TearDown();
    SetUp();
    LivePrinter& live = Start(c.model);
    // Models 0 to 2 get a full-size program with their tag. Model 3 gets 1000 bytes beginning
    // "KV88", the only thing its check needs. The empty tag is never written, since 1000 is below
    // 0x3FFFF7.
    std::string program = TaggedProgram(c.model == 3 ? 1000 : 0x400000, c.tag);
    if (c.model == 3) program.replace(0, 4, "KV88");
    const InstallResult result = Run(c.model, WriteProgram(program));
    EXPECT_EQ(result.message, c.message);  // "INS" answering "001": silently on the KV-8800T
    EXPECT_FALSE(result.installed);
    live.Halt();
    // INS is sent once. With the printer not ready, neither the program frame (IDS) nor INE
    // follows.
    EXPECT_EQ(live.Records("INS").size(), 1u);
    EXPECT_TRUE(live.Records("IDS").empty());
    EXPECT_TRUE(live.Records("INE").empty());
    printer.reset();
  }
}

TEST_F(Install, FilesThatCannotBeSentAreRefusedBeforeAsking) {
  kvprinter::PrinterState state = StateOf(0);
  state.installMode = true;
  LivePrinter& live = Start(0, &state);
  struct Case {
    std::string name;
    std::string program;
    UINT message;
  };
  const Case cases[] = {
      {"one byte short", TaggedProgram(0x3FFFFF, "KV73HNe").substr(0, 0x3FFFFF), kMsgWrongProgram},
      {"another model's tag", TaggedProgram(0x400000, "KV520Te"), kMsgWrongProgram},
      {"empty", "", kMsgFileNotFound},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each Run overwrites program.bin with the next case's bytes.
    EXPECT_EQ(Run(0, WriteProgram(c.program)).message, c.message);
  }
  EXPECT_EQ(Run(0, folder_ + "/missing.bin").message, kMsgFileNotFound);
  // Larger than a frame can hold (a sparse file: nothing is written).
  const std::string huge = folder_ + "/huge.bin";
  std::ofstream(huge).close();
  // resize_file extends the file without writing data. 0xFFFFFFF2 plus 14 framing bytes is
  // 0x100000000, one more than a 32-bit DWORD can hold.
  std::filesystem::resize_file(huge, 0xFFFFFFF2u);
  EXPECT_EQ(Run(0, huge).message, kMsgNoMemory);
  // A file that gives less than its size when read.
  const std::string shortRead = "/sys/devices/system/cpu/online";
  // The read check runs only where this file exists.
  if (std::filesystem::exists(shortRead)) EXPECT_EQ(Run(0, shortRead).message, kMsgFileReadError);
  live.Halt();
  // None of these refusals got as far as sending INS.
  EXPECT_TRUE(live.Records("INS").empty());
}

// The printer stops answering at each step of the installation, through the
// real road: 497 every time, nothing installed, and no request of it left
// in the queue.
TEST_F(Install, APrinterLostAtAnyStepStopsItWith497) {
  struct Case {
    const char* name;
    kvprinter::Fault fault;
    const char* silent;        // a request the printer leaves unanswered
    InstallStep printerGone;   // the printer goes away once this step is reported
  };
  // -1 matches no step the installer reports, so in those cases the printer is never dropped.
  constexpr auto kNever = static_cast<InstallStep>(-1);
  const Case cases[] = {
      {"\"INS\" not sent", kvprinter::Fault::Refuse, "", kNever},
      {"\"INS\" unanswered", kvprinter::Fault::None, "INS", kNever},
      {"the program frame not sent", kvprinter::Fault::None, "", InstallStep::PrinterReady},
      {"\"INE\" not sent", kvprinter::Fault::None, "", InstallStep::ProgramSent},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    kvprinter::PrinterState state = StateOf(3);
    state.installMode = true;
    // An empty silent string leaves the state's silent list as it was.
    if (*c.silent) state.silent = {c.silent};
    Start(3, &state, c.fault);
    // Model 3's program only has to begin with "KV88", so 1004 bytes is enough for each case.
    const std::u16string path = [&] {
      const std::string narrow = WriteProgram("KV88" + std::string(1000, 'p'));
      return std::u16string(narrow.begin(), narrow.end());
    }();
    struct Watch {
      InstallStep gone;
      std::unique_ptr<LivePrinter>* printer;
    } watch{c.printerGone, &printer};
    // The lambda captures nothing, so it converts to the plain function type InstallProgress. The
    // context pointer carries the watch in place of a capture.
    const InstallProgress progress = [](void* context, InstallStep step, DWORD) {
      auto* watching = static_cast<Watch*>(context);
      if (step == watching->gone) watching->printer->reset();  // its ports now refuse connections
    };
    const InstallResult result = InstallProgram(road::kPrinterName, 3, path.c_str(), progress, &watch);
    EXPECT_EQ(result.message, kMsgNoAnswer);
    EXPECT_FALSE(result.installed);
    // Whichever step lost the printer, no request job may remain queued.
    EXPECT_EQ(PendingJobCount(road::kPrinterName), 0);
    printer.reset();
  }
}

TEST_F(Install, APausedQueueStopsItFirst) {
  // The file printer is registered paused. The installer checks the queue and refuses before
  // sending anything.
  AddFilePrinter(0, road::kPrinterName, PRINTER_STATUS_PAUSED);
  EXPECT_EQ(Run(0, WriteProgram(TaggedProgram(0x400000, "KV73HNe"))).message, kMsgSpoolerStopped);
  EXPECT_EQ(PendingJobCount(road::kPrinterName), 0);
}

// ---- the channel itself, on printers whose jobs stay in the store ----

class Channel : public road::RoadTest {};

TEST_F(Channel, ARequestIsOneRawJobOfItsFrame) {
  AddFilePrinter(0, road::kPrinterName);
  const Request request = SensorReadRequest(0);
  ASSERT_TRUE(SendDeviceRequest(road::kPrinterName, request.bytes, request.length));
  // One request makes exactly one job.
  EXPECT_EQ(PendingJobCount(road::kPrinterName), 1);
  platform::spooler::JobRecord job;
  ASSERT_EQ(platform::spooler::ReadJobRecord(1, job), 0u);  // the store's first job
  EXPECT_EQ(job.document, u"HALBERN DORIK Device Control");
  EXPECT_EQ(job.dataType, u"RAW");
  std::ifstream file(job.spoolFile, std::ios::binary);
  const std::string bytes(std::istreambuf_iterator<char>(file), {});
  // The spool file holds the request text between STX (0x02) and ETX (0x03) and nothing else, so
  // its size is the length plus 2.
  EXPECT_EQ(bytes, "\x02" + std::string(request.text()) + "\x03");
  EXPECT_EQ(bytes.size(), request.length + 2);
}

TEST_F(Channel, FailuresOfTheChannel) {
  const Request request = SimpleRequest(Command::STS, 0);
  // The reply buffer is 46 bytes, filled with 'x' so that any zero-filling by a read shows.
  BYTE reply[46];
  std::memset(reply, 'x', sizeof reply);
  // No such printer: nothing sent, nothing read, the buffer zero-filled.
  EXPECT_FALSE(SendDeviceRequest(u"nobody", request.bytes, request.length));
  EXPECT_FALSE(ReadDeviceReply(u"nobody", reply, sizeof reply));
  EXPECT_EQ(reply[0], 0);
  // An unknown printer gives -1, which differs from an empty queue's 0.
  EXPECT_EQ(PendingJobCount(u"nobody"), -1);
  // A null request buffer with a nonzero length fails with ERROR_INVALID_PARAMETER as the last
  // error.
  EXPECT_FALSE(SendDeviceRequest(road::kPrinterName, nullptr, 8));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));

  AddFilePrinter(0, road::kPrinterName);
  // A short value leaves the rest of the buffer zero; a longer one fails.
  StoreReply("73200STS");
  std::memset(reply, 'x', sizeof reply);
  EXPECT_TRUE(ReadDeviceReply(road::kPrinterName, reply, sizeof reply));
  // The eight stored characters are followed by a zero at index 8.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(reply), 9), std::string("73200STS\0", 9));
  EXPECT_EQ(reply[45], 0);
  // 47 bytes is one more than the 46-byte buffer, so this read fails.
  StoreReply(std::string(47, '0'));
  EXPECT_FALSE(ReadDeviceReply(road::kPrinterName, reply, sizeof reply));
  EXPECT_TRUE(ClearDeviceReply(road::kPrinterName));
}

// The waits of the exchanges, on a clock of the test's own (nothing sleeps):
// 500 ms before a reply is read, 2000 ms more for the card test; the
// loop-back test reads again and again until 60 s have passed since its
// first read, and takes a reply that comes meanwhile.
TEST_F(Channel, EachExchangeWaitsAsLongAsItsCommandNeeds) {
  AddFilePrinter(0, road::kPrinterName);  // requests stay in the queue; replies come from the test
  // The clock starts 0x8000, that is 32768, ms before the 32-bit tick count wraps, so the 60 s
  // loop-back span crosses zero. The unsigned subtractions below still give the right differences
  // across the wrap.
  platform::ThreadClock clock(0xFFFF8000u);  // the tick count wraps during the loop-back test
  BYTE reply[46];
  EXPECT_FALSE(ReadDeviceReply(road::kPrinterName, reply, sizeof reply));
  // A read that finds no reply gives up after the 500 ms wait.
  EXPECT_EQ(clock.now, 0xFFFF8000u + 500);
  CardDisplay card;
  const DWORD beforeCard = clock.now;
  EXPECT_EQ(TestCard(road::kPrinterName, 0, '0', card), kMsgNoAnswer);
  // The card test waits 2000 ms, then 500 ms before its read, 2500 ms in all.
  EXPECT_EQ(clock.now - beforeCard, 2000u + 500);
  EXPECT_EQ(PendingJobCount(road::kPrinterName), 0) << "a request given up is withdrawn from the queue";

  // Every look at the clock finds it a second later.
  std::vector<DWORD> looks;
  // onRead runs on each look at the clock, recording the time seen and then moving the clock on
  // 1000 ms.
  clock.onRead = [&](platform::ThreadClock& c) {
    looks.push_back(c.now);
    c.now += 1000;
  };
  const DWORD beforeLoopBack = clock.now;
  bool good = true;
  EXPECT_EQ(RunLoopBackTest(road::kPrinterName, 0, good), kMsgNoAnswer);
  ASSERT_FALSE(looks.empty());
  EXPECT_EQ(looks.front() - beforeLoopBack, 500u) << "the first read comes after the 500 ms wait";
  EXPECT_EQ(looks.back() - looks.front(), 60000u) << "the reads end when 60 s have passed since the first";
  EXPECT_EQ(PendingJobCount(road::kPrinterName), 0);

  // A reply stored while the reads go on ends them with it.
  looks.clear();
  clock.onRead = [&](platform::ThreadClock& c) {
    // On the fourth look the reply is stored before that look is recorded. The read that follows
    // finds it, so exactly four looks happen.
    if (looks.size() == 3) StoreReply("73200CMS00");
    looks.push_back(c.now);
    c.now += 1000;
  };
  EXPECT_EQ(RunLoopBackTest(road::kPrinterName, 0, good), 0u);
  EXPECT_TRUE(good);
  EXPECT_EQ(looks.size(), 4u);
  // PollDeviceReply itself: the value read whole.
  std::memset(reply, 'x', sizeof reply);
  clock.onRead = nullptr;
  // With length 10, PollDeviceReply copies just those bytes and leaves reply[10] as it was.
  // ReadDeviceReply, by contrast, zeroes the rest of the buffer.
  EXPECT_TRUE(PollDeviceReply(road::kPrinterName, reply, 10, 60000));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(reply), 10), "73200CMS00");
  EXPECT_EQ(reply[10], 'x');
}

TEST_F(Channel, OnlyExactlyThePausedStatusIsPaused) {
  struct Case {
    DWORD status;
    bool paused;
  };
  // PAUSED together with ERROR does not count: the status must equal PAUSED exactly.
  for (const Case& c : {Case{0, false}, Case{PRINTER_STATUS_PAUSED, true},
                        Case{PRINTER_STATUS_PAUSED | PRINTER_STATUS_ERROR, false}}) {
    SCOPED_TRACE(c.status);
    TearDown();
    SetUp();
    AddFilePrinter(0, road::kPrinterName, c.status);
    // A second, paused printer checks that only the named printer's status is read.
    AddFilePrinter(0, u"KV other", PRINTER_STATUS_PAUSED);  // another printer paused
    EXPECT_EQ(PrinterIsPaused(road::kPrinterName), c.paused);
  }
  // An unknown printer is not reported as paused.
  EXPECT_FALSE(PrinterIsPaused(u"not there"));
}

TEST_F(Channel, APrinterListThatCannotBeReadCountsAsPaused) {
  AddFilePrinter(0, road::kPrinterName);
  ASSERT_FALSE(PrinterIsPaused(road::kPrinterName));
  // A store that cannot be opened (a folder where the file should be): the
  // printers cannot be listed.
  platform::spooler::UnloadPortMonitors();
  platform::spooler::CloseStoreConnection();
  platform::SetSpoolerStorePath(folder_);
  // A printer list that cannot be read counts as paused, and the job count falls back to -1.
  EXPECT_TRUE(PrinterIsPaused(road::kPrinterName));
  EXPECT_EQ(PendingJobCount(road::kPrinterName), -1);
  platform::spooler::CloseStoreConnection();
}

}  // namespace
