// The status side of the language monitor over the whole road: jobs
// submitted to the spooler stand-in go through the language monitor and
// the port monitor to the printer stand-in on loopback; the printer is told
// to stop through its control socket, and the status channel is answered
// by a peer playing the status monitor. Every label must arrive once,
// unless a reissue asked for it again.
#include <winspool.h>

#include <chrono>
#include <fstream>
#include <optional>
#include <regex>

#include "fixture.h"  // the port monitor tests' store and port helpers
#include "platform/automation.h"
#include "platform/settings.h"
#include "platform/text.h"
#include "platform/spooler_monitors.h"
#include "printer_test_support.h"
#include "settings/catalogue.h"
#include "status_peer.h"

namespace {

using kvprinter::Model;
using kvtest::Bytes;

constexpr char16_t kPortName[] = u"KVLM1:";
constexpr char16_t kPrinterName[] = u"KV";
constexpr char16_t kDeviceControl[] = u"HALBERN DORIK Device Control";

// Fields a test label sets: its number travels as the right shift.
struct LabelFields {
  int shiftRight, peel, totalLines;
};
LabelFields FieldsOf(Model model) {
  return model == Model::Kv5200T ? LabelFields{35, 27, 256}
         : model == Model::Kv5200T24 ? LabelFields{37, 29, 257}
                                     : LabelFields{30, 27, 176};
}

Bytes Label(Model model, int number, bool peel = false) {
  const kvprinter::ModelInfo& info = kvprinter::model_info(model);
  const LabelFields fields = FieldsOf(model);
  const int lines = 8;
  const int width = model == Model::Kv5200T24 ? 5 : 4;
  const Bytes spec = kvtest::spec_record(info, "PRS",
                                         {{fields.shiftRight, kvtest::digits(number, 3)},
                                          {fields.peel, peel ? "1" : "0"},
                                          {fields.totalLines, kvtest::digits(lines, width)}});
  return kvtest::frame(spec) + kvtest::raster_block(info, kvtest::blank_lines(info, lines)) +
         kvtest::end_of_page(info, 1);
}

Bytes Labels(Model model, int count, bool peel = false) {
  Bytes job;
  for (int number = 1; number <= count; ++number) job += Label(model, number, peel);
  return job;
}

class StatusRoad : public fixture::StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    platform::SetSessionFolder(folder_ + "/session");
    ASSERT_EQ(platform::spooler::RegisterPortMonitor(u"HALBERN KV Port", u"QDLBPMS7.dll"), 0u);
    ASSERT_EQ(platform::spooler::RegisterPortMonitor(u"KV Language Monitor", u"KVLANGMON.dll"), 0u);
    peer.emplace(kPortName);
  }
  void TearDown() override {
    AwaitSent();
    if (HasFailure()) {  // what the language monitor said, to see why
      std::ifstream log(folder_ + "/debug.log");
      std::printf("%s", std::string(std::istreambuf_iterator<char>(log), {}).c_str());
      if (serving)
        for (const kvprinter::JsonValue& line : kvtest::log_lines(serving->printer.dir.path()))
          std::printf("printer: %s %s\n", kvtest::text_of(line, "record").c_str(), kvtest::text_of(line, "request").c_str());
    }
    // The port closes while the peer still answers its quit request.
    StoreTest::TearDown();
    peer.reset();
    serving.reset();
  }

  void Start(Model model, const kvprinter::PrinterState* state = nullptr) {
    kvprinter::ServerOptions options;
    options.dataPort = 0;
    options.controlPath = folder_ + "/control";
    serving.emplace(model, options, state);
    ASSERT_TRUE(serving->opened);
    PortConfig config = fixture::TcpConfig(u"127.0.0.1", static_cast<DWORD>(serving->server->data_port()));
    config.statusPort = static_cast<DWORD>(serving->server->status_port());
    fixture::AddPrinterOnPort(kPrinterName, kv::kModels[static_cast<int>(model)].driverName, kPortName, config,
                              u"KV Language Monitor");
  }

  void Control(const std::string& command) {
    std::string answers;
    EXPECT_TRUE(kvprinter::send_control(folder_ + "/control", {command}, answers)) << answers;
  }

  // Submits a raw job; the spooler service sends it.
  DWORD Submit(const Bytes& bytes, const char16_t* document = u"labels") {
    HANDLE printer = nullptr;
    std::u16string name = kPrinterName, doc = document, type = u"RAW";
    EXPECT_TRUE(OpenPrinterW(name.data(), &printer, nullptr));
    DOC_INFO_1W info = {doc.data(), nullptr, type.data()};
    const DWORD job = StartDocPrinterW(printer, 1, reinterpret_cast<LPBYTE>(&info));
    DWORD written = 0;
    EXPECT_TRUE(WritePrinter(printer, const_cast<char*>(bytes.data()), static_cast<DWORD>(bytes.size()), &written));
    EXPECT_TRUE(EndDocPrinter(printer));
    ClosePrinter(printer);
    submitted = job;
    return job;
  }
  // Until the spooler service is done with the job last submitted (bounded).
  void AwaitSent() {
    std::string detail;
    if (submitted) platform::spooler::AwaitJobFate(submitted, 60000, detail);
  }

  // The numbers of the labels the printer printed, in order.
  std::vector<long long> Printed() const {
    std::vector<long long> printed;
    long long current = -1;
    for (const kvprinter::JsonValue& line : kvtest::log_lines(serving->printer.dir.path())) {
      const std::string record = kvtest::text_of(line, "record");
      if (record == "PRS") current = kvtest::number_of(*kvtest::member(line, "fields"), "shiftRight");
      const kvprinter::JsonValue* printedFlag = kvtest::member(line, "printed");
      if (record == "EOP" && printedFlag && printedFlag->boolean) printed.push_back(current);
    }
    return printed;
  }

  kvprinter::JsonValue Record(std::string_view type) const {
    const auto records = serving->printer.records(type);
    EXPECT_FALSE(records.empty()) << "no " << type << " record";
    return records.empty() ? kvprinter::JsonValue{} : records.back();
  }

  std::optional<statuspeer::Peer> peer;
  std::optional<kvtest::ServingPrinter> serving;
  DWORD submitted = 0;
};

// Labels run out after label 2 of 5: the error dialog asks with the
// family's "no labels" message, and every answer leads where it should.
TEST_F(StatusRoad, LabelsRunningOutAreRecoveredByTheAnswer) {
  struct Case {
    const char* name;
    std::vector<DWORD> answers;  // before the refill, then after it
    std::vector<long long> printed;
    bool cancelled;
  };
  const Case cases[] = {
      {"continue", {STATUS_BUTTON_CONTINUE}, {1, 2, 3, 4, 5}, false},
      {"continue too early, then again", {STATUS_BUTTON_CONTINUE, STATUS_BUTTON_CONTINUE}, {1, 2, 3, 4, 5}, false},
      {"feed, then continue", {STATUS_BUTTON_FEED, STATUS_BUTTON_CONTINUE}, {1, 2, 3, 4, 5}, false},
      {"reissue", {STATUS_BUTTON_REISSUE}, {1, 2, 2, 3, 4, 5}, false},
      {"cancel", {STATUS_BUTTON_CANCEL}, {1, 2}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    kvprinter::PrinterState state = kvprinter::default_state(kvprinter::model_info(Model::Kv730Ne));
    state.labelsLeft = 2;
    Start(Model::Kv730Ne, &state);
    const DWORD job = Submit(Labels(Model::Kv730Ne, 5));
    for (size_t i = 0; i < c.answers.size(); ++i) {
      const statuspeer::Request error = peer->Await(STATUS_REQUEST_ERROR_REISSUE);
      EXPECT_EQ(error.state, static_cast<DWORD>(STATUS_STATE_OPEN));
      EXPECT_EQ(error.param1, 204u) << "family 200, message 004";
      EXPECT_EQ(error.text1, kPrinterName);
      const auto started = std::chrono::steady_clock::now();
      if (i + 1 == c.answers.size() && c.answers[i] != STATUS_BUTTON_CANCEL) Control("refill");
      peer->Reply(STATUS_REPLY_ERROR_REISSUE, c.answers[i]);
      if (i + 1 == c.answers.size()) {
        AwaitSent();
        std::printf("[ figure ] recovery by \"%s\": %lld ms from the answer to the end of the job\n", c.name,
                    static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                               std::chrono::steady_clock::now() - started)
                                               .count()));
      }
    }
    AwaitSent();
    EXPECT_EQ(Printed(), c.printed);
    std::string detail;
    const platform::spooler::JobFate fate = platform::spooler::FateOfJob(job, detail);
    EXPECT_EQ(fate, c.cancelled ? platform::spooler::JobFate::Deleted : platform::spooler::JobFate::Printed) << detail;
    if (c.cancelled) EXPECT_NE(detail.find("deleted while it was being sent"), std::string::npos) << detail;
  }
}

// A printer stopped before the first label: nothing can be reissued yet
// (the dialog without reissue), with the message of the model's family.
TEST_F(StatusRoad, StopsShowTheMessageOfTheModelsFamily) {
  struct Case {
    Model model;
    const char* condition;
    long long sensor;
    DWORD message;
  };
  const Case cases[] = {
      {Model::Kv730Ne, "headUp", 0, 201},        {Model::Kv5200T, "headUp", 0, 501},
      {Model::Kv5200T24, "cutterJam", 0, 529},   {Model::Kv8800T, "headBroken", 0, 1062},
      {Model::Kv5200T, "headBroken", 0, 607},    {Model::Kv8800T, "stoppedAtPrinter", 0, 1199},
      {Model::Kv730Ne, "busy", 0, 301},          {Model::Kv730Ne, "gapNotFound", 0, 1500},
      {Model::Kv8800T, "gapNotFound", 1, 1501},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(kvprinter::model_info(c.model).name) + " " + c.condition);
    TearDown();
    SetUp();
    kvprinter::PrinterState state = kvprinter::default_state(kvprinter::model_info(c.model));
    state.condition = c.condition;
    state.sensorInUse = c.sensor;
    Start(c.model, &state);
    Submit(Labels(c.model, 2));
    const statuspeer::Request error = peer->Await(STATUS_REQUEST_ERROR);
    EXPECT_EQ(error.param1, c.message);
    Control("clear");
    peer->Reply(STATUS_REPLY_ERROR, STATUS_BUTTON_CONTINUE);
    AwaitSent();
    EXPECT_EQ(Printed(), (std::vector<long long>{1, 2}));
  }
}

// In peel mode each label waits until it is taken; the peel-off dialog is
// open meanwhile and closed once it is, and its cancel ends the job.
TEST_F(StatusRoad, PeeledLabelsWaitUntilTaken) {
  Start(Model::Kv8800T);
  Submit(Labels(Model::Kv8800T, 3, true));
  for (int label = 1; label <= 2; ++label) {
    EXPECT_EQ(peer->Await(STATUS_REQUEST_PEEL_OFF).state, static_cast<DWORD>(STATUS_STATE_OPEN));
    EXPECT_EQ(Printed().size(), static_cast<size_t>(label)) << "the next label waits";
    Control("take");
    EXPECT_EQ(peer->Await(STATUS_REQUEST_PEEL_OFF).state, static_cast<DWORD>(STATUS_STATE_CLOSE));
  }
  AwaitSent();
  EXPECT_EQ(Printed(), (std::vector<long long>{1, 2, 3}));

  Control("take");
  const DWORD job = Submit(Labels(Model::Kv8800T, 2, true));
  peer->Await(STATUS_REQUEST_PEEL_OFF);
  peer->Reply(STATUS_REPLY_PEEL_OFF, STATUS_BUTTON_CANCEL);
  AwaitSent();
  EXPECT_EQ(Printed(), (std::vector<long long>{1, 2, 3, 1}));
  std::string detail;
  EXPECT_EQ(platform::spooler::FateOfJob(job, detail), platform::spooler::JobFate::Deleted) << detail;
}

// With no status monitor for the port (nobody watches the desktop), a stop
// leaves the job in error for a retry, and a peeled label is waited for
// at the printer until it is taken.
TEST_F(StatusRoad, WithoutAStatusMonitorStopsFailAndPeelingWaits) {
  peer.reset();
  kvprinter::PrinterState state = kvprinter::default_state(kvprinter::model_info(Model::Kv730Ne));
  state.labelsLeft = 1;
  Start(Model::Kv730Ne, &state);
  const DWORD stopped = Submit(Labels(Model::Kv730Ne, 3));
  AwaitSent();
  EXPECT_EQ(Printed(), (std::vector<long long>{1}));
  std::string detail;
  EXPECT_EQ(platform::spooler::FateOfJob(stopped, detail), platform::spooler::JobFate::Failed) << detail;

  Control("refill");
  Submit(Labels(Model::Kv730Ne, 2, true));
  for (int round = 0; round < 2000 && Printed().size() < 2; ++round) Sleep(10);
  EXPECT_EQ(Printed().size(), 2u) << "the peeled label printed";
  Control("take");
  AwaitSent();
  EXPECT_EQ(Printed(), (std::vector<long long>{1, 1, 2}));
}

// A status monitor that ends without its last words while its error dialog
// is up (killed, crashed): the job does not wait for an answer that cannot
// come, it is left in error for a retry as without a status monitor.
TEST_F(StatusRoad, AStatusMonitorGoneWhileAskingLeavesTheJobInError) {
  kvprinter::PrinterState state = kvprinter::default_state(kvprinter::model_info(Model::Kv730Ne));
  state.labelsLeft = 1;
  Start(Model::Kv730Ne, &state);
  const DWORD stopped = Submit(Labels(Model::Kv730Ne, 3));
  peer->Await(STATUS_REQUEST_ERROR_REISSUE);
  peer.reset();
  AwaitSent();
  EXPECT_EQ(Printed(), (std::vector<long long>{1}));
  std::string detail;
  EXPECT_EQ(platform::spooler::FateOfJob(stopped, detail), platform::spooler::JobFate::Failed) << detail;
}

Bytes Request(Model model, const Bytes& mnemonic, const Bytes& parameters = {}) {
  return kvtest::frame(Bytes(kvprinter::model_info(model).prefix) + mnemonic + parameters);
}

// The program travels in pieces: the installation starts with the size and
// the printer name, its percentages only rise and end at 100.
TEST_F(StatusRoad, ProgramInstallationReportsRealPercentages) {
  kvprinter::PrinterState state = kvprinter::default_state(kvprinter::model_info(Model::Kv8800T));
  state.installMode = true;
  Start(Model::Kv8800T, &state);
  const Bytes program = "KV88" + Bytes(1 << 20, '\x5A');
  const uint32_t size = static_cast<uint32_t>(program.size());
  const Bytes sizeBytes{static_cast<char>(size >> 24), static_cast<char>(size >> 16), static_cast<char>(size >> 8),
                        static_cast<char>(size)};
  Submit(kvtest::STX + Bytes("8T200IDS") + sizeBytes + program + kvtest::ETX, kDeviceControl);
  const statuspeer::Request start = peer->Await(STATUS_REQUEST_INSTALL_START);
  EXPECT_EQ(start.param1, static_cast<DWORD>(STATUS_MODEL_KV8800T));
  EXPECT_EQ(start.totalBytes, size);
  EXPECT_EQ(start.text1, kPrinterName);
  DWORD last = 0;
  for (statuspeer::Request step{}; step.param2 != 100;) {
    step = peer->Await(STATUS_REQUEST_INSTALL_PROGRESS);
    EXPECT_EQ(step.param1, 0u) << "no error";
    EXPECT_GT(step.param2, last);
    last = step.param2;
    if (::testing::Test::HasFailure()) break;
  }
  AwaitSent();
  EXPECT_TRUE(kvtest::member(Record("IDS"), "accepted")->boolean);
}

// "IP" starts the address change with the printer's present settings; the
// confirmed values reach the printer, the dialog is closed and the outcome
// shown. A printer not in its change mode refuses, and that is shown.
TEST_F(StatusRoad, AddressChangeReachesThePrinter) {
  for (const bool changeMode : {true, false}) {
    SCOPED_TRACE(changeMode ? "in change mode" : "not in change mode");
    TearDown();
    SetUp();
    kvprinter::PrinterState state = kvprinter::default_state(kvprinter::model_info(Model::Kv5200T));
    state.changeMode = changeMode;
    Start(Model::Kv5200T, &state);
    Submit(Request(Model::Kv5200T, "IP\xFF"), kDeviceControl);
    const statuspeer::Request ask = peer->Await(STATUS_REQUEST_ADDRESS_CHANGE);
    EXPECT_EQ(ask.state, static_cast<DWORD>(STATUS_STATE_OPEN));
    EXPECT_EQ(ask.param1, static_cast<DWORD>(STATUS_MODEL_KV5200T));
    EXPECT_EQ(ask.currentAddress.ipAddress, 0x0100007Fu) << "127.0.0.1, first octet lowest";
    EXPECT_EQ(ask.currentAddress.subnetMask, 0x000000FFu);
    EXPECT_EQ(ask.currentAddress.machineNumber, 1u);
    EXPECT_EQ(ask.currentAddress.portNumber, 10000u);
    // The port follows the new address; on loopback it stays reachable.
    const AddressRecord wanted{0x0100007F, 0x000000FF, 0, 7, 10020};
    peer->Reply(STATUS_REPLY_ADDRESS_CHANGE, STATUS_ADDRESS_CONFIRMED, 0, &wanted);
    EXPECT_EQ(peer->Await(STATUS_REQUEST_ADDRESS_CHANGE).state, static_cast<DWORD>(STATUS_STATE_CLOSE));
    EXPECT_EQ(peer->Await(STATUS_REQUEST_ERROR).param1, changeMode ? 400u : 700u);
    peer->Reply(STATUS_REPLY_ERROR, STATUS_BUTTON_CONTINUE);
    AwaitSent();
    const kvprinter::JsonValue ads = Record("ADS");
    const kvprinter::JsonValue* changed = kvtest::member(ads, "changed");
    EXPECT_EQ(changed != nullptr, changeMode);
    if (changeMode) {
      EXPECT_EQ(kvtest::text_of(ads, "ipAddress"), "127000000001");
      EXPECT_EQ(kvtest::number_of(ads, "machineNumber"), 7);
    }
  }
}

// "US" offers the present USB serial number; the new one is sent, and a
// cancelled dialog changes nothing.
TEST_F(StatusRoad, SerialNumberChangeReachesThePrinter) {
  Start(Model::Kv730Ne);
  Submit(Request(Model::Kv730Ne, "US\xFF"), kDeviceControl);
  EXPECT_EQ(peer->Await(STATUS_REQUEST_SERIAL_CHANGE).param1, 1u);
  peer->Reply(STATUS_REPLY_SERIAL_CHANGE, 1, 42);
  EXPECT_EQ(peer->Await(STATUS_REQUEST_ERROR).param1, 419u);
  peer->Reply(STATUS_REPLY_ERROR, STATUS_BUTTON_CONTINUE);
  AwaitSent();
  EXPECT_EQ(kvtest::number_of(Record("USS"), "usbSerial"), 42);

  Submit(Request(Model::Kv730Ne, "US\xFF"), kDeviceControl);
  EXPECT_EQ(peer->Await(STATUS_REQUEST_SERIAL_CHANGE).param1, 42u);
  peer->Reply(STATUS_REPLY_SERIAL_CHANGE, 0, 0);
  AwaitSent();
  EXPECT_EQ(serving->printer.records("USS").size(), 3u) << "two reads and one change";
}

// A test print shows its progress until the printer is done, or until its
// dialog's cancel stops it at the printer; the loop-back test is shown
// while it runs; the port's end tells the status monitor to quit.
TEST_F(StatusRoad, TestPrintLoopBackAndQuit) {
  Start(Model::Kv730Ne);
  Submit(Request(Model::Kv730Ne, "PTS", "0000002"), kDeviceControl);  // two labels
  EXPECT_EQ(peer->Await(STATUS_REQUEST_TEST_PRINT).state, static_cast<DWORD>(STATUS_STATE_OPEN));
  EXPECT_EQ(peer->Await(STATUS_REQUEST_TEST_PRINT).state, static_cast<DWORD>(STATUS_STATE_UPDATE));
  EXPECT_EQ(peer->Await(STATUS_REQUEST_TEST_PRINT).state, static_cast<DWORD>(STATUS_STATE_CLOSE));
  AwaitSent();

  Submit(Request(Model::Kv730Ne, "PTS", "0010001"), kDeviceControl);  // continuous
  peer->Await(STATUS_REQUEST_TEST_PRINT);
  peer->Reply(STATUS_REPLY_TEST_PRINT, STATUS_BUTTON_CANCEL);
  AwaitSent();
  EXPECT_EQ(serving->printer.records("PTC").size(), 1u);

  Submit(Request(Model::Kv730Ne, "CMS"), kDeviceControl);
  EXPECT_EQ(peer->Await(STATUS_REQUEST_RS232C_TEST).state, static_cast<DWORD>(STATUS_STATE_OPEN));
  EXPECT_EQ(peer->Await(STATUS_REQUEST_RS232C_TEST).state, static_cast<DWORD>(STATUS_STATE_CLOSE));
  AwaitSent();

  // The spooler service closes its ports as it ends.
  EXPECT_EQ(platform::spooler::StopSpoolerService(), static_cast<DWORD>(ERROR_SUCCESS));
  peer->Await(STATUS_REQUEST_QUIT);
}

}  // namespace

namespace {

namespace ui = platform::automation;

// A visible window of the status monitor's process with that caption.
HWND StatusMonitorWindow(const std::u16string& caption) {
  for (int round = 0; round < 2000; ++round) {
    for (const ui::DesktopWindow& window : ui::DesktopWindows())
      if (window.process != GetCurrentProcessId() && window.visible && window.text == caption) return window.hwnd;
    Sleep(10);
  }
  return nullptr;
}

// Clicks a control of the other process's window where its picture shows it.
bool ClickControl(HWND window, int id) {
  const std::string json = ui::DescribeDesktopWindow(window);
  std::smatch match;
  const std::regex control("\\{\"id\":" + std::to_string(id) + ",[^}]*\"rect\":\\[(-?\\d+),(-?\\d+),(-?\\d+),(-?\\d+)\\]");
  if (!std::regex_search(json, match, control)) return false;
  return ui::MouseAt(window, (std::stoi(match[1]) + std::stoi(match[3])) / 2,
                     (std::stoi(match[2]) + std::stoi(match[4])) / 2, ui::MouseAction::Click);
}

// The same recovery with QDLBUIM7 itself, started by the language monitor
// on a desktop somebody watches (the test serves it), its error dialog
// answered with the mouse as a person would.
TEST_F(StatusRoad, TheStatusMonitorsErrorDialogDrivesTheJob) {
  struct Case {
    const char* name;
    int button;
    std::vector<long long> printed;
  };
  const Case cases[] = {
      {"継続", STATUS_BUTTON_CONTINUE, {1, 2, 3, 4, 5}},
      {"再発行", STATUS_BUTTON_REISSUE, {1, 2, 2, 3, 4, 5}},
      {"中止", STATUS_BUTTON_CANCEL, {1, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    peer.reset();
    ASSERT_TRUE(ui::ServeDesktop("test:status-road"));
    kvprinter::PrinterState state = kvprinter::default_state(kvprinter::model_info(Model::Kv730Ne));
    state.labelsLeft = 2;
    Start(Model::Kv730Ne, &state);
    const DWORD job = Submit(Labels(Model::Kv730Ne, 5));
    const HWND dialog = StatusMonitorWindow(kPrinterName);
    ASSERT_NE(dialog, nullptr) << "no error dialog";
    const std::string shown = ui::DescribeDesktopWindow(dialog);
    EXPECT_NE(shown.find(platform::Utf16ToUtf8(u"【メッセージNo.004】")), std::string::npos) << shown;
    EXPECT_NE(shown.find(platform::Utf16ToUtf8(u"ラベルがありません。")), std::string::npos) << shown;
    if (c.button != STATUS_BUTTON_CANCEL) Control("refill");
    const auto clicked = std::chrono::steady_clock::now();
    ASSERT_TRUE(ClickControl(dialog, c.button));
    AwaitSent();
    std::printf("[ figure ] \"%s\" at the status monitor: %lld ms from the click to the end of the job\n", c.name,
                static_cast<long long>(
                    std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - clicked)
                        .count()));
    EXPECT_EQ(Printed(), c.printed);
    std::string detail;
    EXPECT_EQ(platform::spooler::FateOfJob(job, detail), c.button == STATUS_BUTTON_CANCEL
                                                             ? platform::spooler::JobFate::Deleted
                                                             : platform::spooler::JobFate::Printed)
        << detail;
    ui::ServeDesktop("");
  }
}

// The address change and the peel-off through QDLBUIM7's own dialogs: the
// present values shown and sent back confirmed (its question answered
// "はい"), the outcome shown; "発行中止" on the peel-off dialog cancels
// the job.
TEST_F(StatusRoad, TheStatusMonitorsChangeAndPeelDialogs) {
  peer.reset();
  ASSERT_TRUE(ui::ServeDesktop("test:status-road"));
  Start(Model::Kv8800T);
  Submit(Request(Model::Kv8800T, "IP\xFF"), kDeviceControl);
  const HWND change = StatusMonitorWindow(u"IPアドレス変更");
  ASSERT_NE(change, nullptr);
  const std::string shown = ui::DescribeDesktopWindow(change);
  EXPECT_NE(shown.find("127.0.0.1"), std::string::npos) << shown;
  ASSERT_TRUE(ClickControl(change, 1050));  // "変更(&Y)"
  const HWND question = StatusMonitorWindow(kPortName);
  ASSERT_NE(question, nullptr);
  ASSERT_TRUE(ClickControl(question, IDYES));
  const HWND outcome = StatusMonitorWindow(kPrinterName);
  ASSERT_NE(outcome, nullptr);
  EXPECT_NE(ui::DescribeDesktopWindow(outcome).find(platform::Utf16ToUtf8(u"アドレスが変更されました。")),
            std::string::npos);
  ASSERT_TRUE(ClickControl(outcome, STATUS_BUTTON_CONTINUE));
  AwaitSent();
  EXPECT_TRUE(kvtest::member(Record("ADS"), "changed"));

  const DWORD job = Submit(Labels(Model::Kv8800T, 2, true));
  const HWND peel = StatusMonitorWindow(kPrinterName);
  ASSERT_NE(peel, nullptr);
  EXPECT_NE(ui::DescribeDesktopWindow(peel).find(platform::Utf16ToUtf8(u"ラベルをお取りください。")),
            std::string::npos);
  ASSERT_TRUE(ClickControl(peel, IDCANCEL));  // "発行中止"
  AwaitSent();
  EXPECT_EQ(Printed(), (std::vector<long long>{1}));
  std::string detail;
  EXPECT_EQ(platform::spooler::FateOfJob(job, detail), platform::spooler::JobFate::Deleted) << detail;
  ui::ServeDesktop("");
}

}  // namespace
