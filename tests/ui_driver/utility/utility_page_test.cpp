// The utility page itself: which buttons each model and port offer, the
// busy and paused queue, the questions before a command, and the
// cold-climate mode written into the working image.
#include <commctrl.h>
#include <prsht.h>

#include "device_channel.h"
#include "messages.h"
#include "platform/spooler_store.h"
#include "maintenance/utility_resource.h"
#include "utility_fixture.h"

namespace {

using utility_test::UtilityTest;
namespace automation = platform::automation;

// The sheet control whose enabling shows that the sheet has unsaved changes.
constexpr int kApplyNow = 0x3021;
// The order matches Case::modelButtons below: ribbon, cut, head check, rotary switch, RS-232C.
constexpr int kModelButtons[] = {IDC_UT_RIBBON, IDC_UT_CUT, IDC_UT_HEAD_CHECK, IDC_UT_ROTARY, IDC_UT_RS232C};
// Buttons that every model must enable, on any port.
constexpr int kEveryModelButtons[] = {IDC_UT_INFORMATION, IDC_UT_SENSOR, IDC_UT_DISTANCE, IDC_UT_TEST_PRINT,
                                      IDC_UT_CARD,        IDC_UT_BUZZER, IDC_UT_LED,      IDC_UT_MOTOR,
                                      IDC_UT_ADDRESS,     IDC_UT_MAINTENANCE, IDC_UT_INSTALL, IDC_UT_COLD,
                                      IDC_UT_VERSION};

// Each case opens a fresh sheet and ends with TearDown and SetUp, because the fixture holds only
// one sheet and one printer at a time.
TEST_F(UtilityTest, ButtonsFollowTheModelAndThePort) {
  struct Case {
    int model;
    const char16_t* port;
    bool modelButtons[5];  // ribbon, cut, head check, rotary switch, RS-232C
    bool serial;
  };
  // The usb ports are spelled in mixed case, and the cases expect the serial button enabled on
  // each of them and disabled on KVLM1:, whatever the model.
  const Case cases[] = {
      {0, u"KVLM1:", {false, false, false, false, false}, false},
      {1, u"usb001", {true, true, true, true, true}, true},
      {2, u"USB002", {true, true, true, true, true}, true},
      {3, u"uSb003", {false, true, true, false, true}, true},
      {3, u"KVLM1:", {false, true, true, false, true}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "model " << c.model);
    Open(c.model, nullptr, c.port);
    for (size_t i = 0; i < std::size(kModelButtons); ++i)
      EXPECT_EQ(Enabled(page, kModelButtons[i]), c.modelButtons[i]) << kModelButtons[i];
    for (int id : kEveryModelButtons) EXPECT_TRUE(Enabled(page, id)) << id;
    EXPECT_EQ(Enabled(page, IDC_UT_SERIAL), c.serial);
    // The feed button exists on the page but stays hidden for every model here.
    EXPECT_FALSE(IsWindowVisible(Control(page, IDC_UT_FEED)));
    // The picture name marks usb cases; for example, model 1 on usb001 gives page_model1_usb.
    Picture(sheet, "page_model" + std::to_string(c.model) + (c.serial ? "_usb" : ""));
    TearDown();
    SetUp();
  }
}

// The port is looked at again whenever the page comes back.
TEST_F(UtilityTest, TheSerialButtonFollowsAPortChangedMeanwhile) {
  // On the default port the serial button starts disabled.
  Open(1);
  EXPECT_FALSE(Enabled(page, IDC_UT_SERIAL));
  // Rewrites the printer's spooler record to the usb port; a result of 0 means the update
  // succeeded.
  ASSERT_EQ(platform::spooler::UpdatePrinterRecord(
                [] {
                  platform::spooler::PrinterRecord record;
                  platform::spooler::FindPrinterRecord(road::kPrinterName, record);
                  return record.id;
                }(),
                [](platform::spooler::PrinterRecord& record) {
                  record.portName = utility_test::kUsbPort;
                  return DWORD{ERROR_SUCCESS};
                }),
            0u);
  // Sends PSN_SETACTIVE by hand, as if the page were shown again, which makes the page read the
  // port anew.
  PSHNOTIFY notice{};
  notice.hdr.hwndFrom = sheet;
  notice.hdr.code = PSN_SETACTIVE;
  SendMessageW(page, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&notice));
  EXPECT_TRUE(Enabled(page, IDC_UT_SERIAL));
}

// Sets or clears the paused status on the printer's spooler record, asserting that both the lookup
// and the update return 0.
void SetPaused(bool paused) {
  platform::spooler::PrinterRecord record;
  ASSERT_EQ(platform::spooler::FindPrinterRecord(road::kPrinterName, record), 0u);
  ASSERT_EQ(platform::spooler::UpdatePrinterRecord(record.id,
                                                   [paused](platform::spooler::PrinterRecord& changed) {
                                                     changed.status = paused ? PRINTER_STATUS_PAUSED : 0;
                                                     return DWORD{ERROR_SUCCESS};
                                                   }),
            0u);
}

// A job in the queue only beeps; a paused queue shows 504 for every
// function that talks to the printer, but not for the maintenance settings,
// the cold-climate mode and the version.
TEST_F(UtilityTest, ABusyQueueBeepsAndAPausedOneSays504) {
  Open(1);
  // The queue is paused first, yet while a job is pending the busy check wins and the page only
  // beeps.
  SetPaused(true);
  DWORD job = 0;
  const BYTE record[] = "52200STS";
  // Queues one 8-byte device record (the array's terminating null is left out), so PendingJobCount
  // becomes 1.
  ASSERT_TRUE(kv::maintenance::SendDeviceRequest(road::kPrinterName, record, 8, &job));
  ASSERT_EQ(kv::maintenance::PendingJobCount(road::kPrinterName), 1);
  const size_t beeps = automation::Beeps().size();
  // IDC_UT_FEED is hidden, so it is reached with a direct WM_COMMAND rather than a click; all four
  // buttons take that same path.
  for (int id : {IDC_UT_INFORMATION, IDC_UT_LED, IDC_UT_MAINTENANCE, IDC_UT_FEED}) {
    SendMessageW(page, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(Control(page, id)));
    Idle();
    EXPECT_TRUE(NoMessageBox()) << id;
  }
  // Exactly one beep per command.
  EXPECT_EQ(automation::Beeps().size(), beeps + 4);
  // Withdrawing the job empties the queue, so from here on the paused state alone decides.
  kv::maintenance::WithdrawDeviceJob(road::kPrinterName, job);
  ASSERT_EQ(kv::maintenance::PendingJobCount(road::kPrinterName), 0);

  for (int id : {IDC_UT_INFORMATION, IDC_UT_SENSOR, IDC_UT_DISTANCE, IDC_UT_TEST_PRINT, IDC_UT_CARD, IDC_UT_BUZZER,
                 IDC_UT_LED, IDC_UT_MOTOR, IDC_UT_ADDRESS, IDC_UT_INSTALL, IDC_UT_RIBBON, IDC_UT_CUT,
                 IDC_UT_HEAD_CHECK, IDC_UT_ROTARY, IDC_UT_RS232C}) {
    // Each button that talks to the printer meets 504: the spooler-stopped text under the printer
    // name, and after OK the sheet is again the frontmost window.
    Click(page, id);
    auto box = Answer(IDOK);
    ASSERT_TRUE(box) << id;
    EXPECT_EQ(box->text, kv::maintenance::MessageText(kv::maintenance::kMsgSpoolerStopped));
    EXPECT_EQ(box->caption, road::kPrinterName);
    EXPECT_EQ(automation::TopLevelWindows().front(), sheet) << "no dialog opened after 504";
  }
  // The cold-climate dialog opens even while the queue is paused, with no message box.
  HWND cold = OpenDialog(IDC_UT_COLD, u"印刷濃度変化の調整");
  EXPECT_TRUE(NoMessageBox());
  CloseDialog(cold);
  // None of these mnemonics reached the printer while the queue was paused.
  EXPECT_EQ(Requests("STS") + Requests("GMS") + Requests("LES") + Requests("LRS"), 0u) << "nothing sent";
  SetPaused(false);
}

// A question with Yes first and the port as caption; No sends nothing, Yes
// sends the command, and a printer that does not answer is reported.
TEST_F(UtilityTest, QuestionsBeforeACommand) {
  struct Case {
    int button;
    const char16_t* question;
    const char* mnemonic;
  };
  const Case cases[] = {
      {IDC_UT_LED, u"LEDテストを行います。よろしいですか？", "LES"},
      {IDC_UT_BUZZER, u"ブザーテストを行います。よろしいですか？", "BZS"},
      {IDC_UT_ADDRESS, u"IPアドレス設定を変更します。よろしいですか？", "IP\\xFF"},
      {IDC_UT_SERIAL, u"USBシリアル番号を変更します。よろしいですか？", "US\\xFF"},
      {IDC_UT_RS232C,
       u"RS-232Cテストを行います。KVにループバックコネクタを取り付けて下さい。\n（テスト完了通知まで最大で60秒を要します）\n\n"
       u"よろしいですか？",
       "CMS"},
  };
  // The usb port enables the serial button, and each question box uses that port name as its
  // caption.
  Open(1, nullptr, utility_test::kUsbPort);
  // Every request the printer logs starts with the model's record prefix.
  const std::string prefix = kv::kModels[1].recordPrefix;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mnemonic);
    Click(page, c.button);
    // Answering No first checks the question itself: a Yes/No box that defaults to Yes, after
    // which nothing is sent.
    auto box = Answer(IDNO);
    ASSERT_TRUE(box);
    EXPECT_EQ(box->text, c.question);
    EXPECT_EQ(box->caption, utility_test::kUsbPort);
    EXPECT_EQ(box->style, kv::maintenance::kQuestionBoxStyle);
    EXPECT_EQ(box->defaultButton, IDYES);
    EXPECT_TRUE(NoMessageBox());
    EXPECT_EQ(Requests(c.mnemonic), 0u);

    // Counts the distance reads (LRS) before Yes, to see whether the command reads the printer
    // first.
    const size_t distanceReads = Requests("LRS");
    Click(page, c.button);
    ASSERT_TRUE(Answer(IDYES));
    ASSERT_TRUE(printer->AwaitRecord(c.mnemonic));
    EXPECT_EQ(LastRequest(c.mnemonic), prefix + c.mnemonic);  // as the printer logs it: 0xFF as "\xFF"
    const bool change = c.button == IDC_UT_ADDRESS || c.button == IDC_UT_SERIAL;
    // Address and serial changes ask the printer with one LRS before sending, while the LED,
    // buzzer and RS-232C tests do not; for example, 3 reads before IP\xFF give 4 after.
    EXPECT_EQ(Requests("LRS"), distanceReads + (change ? 1 : 0)) << "the printer is asked first";
    // The loop-back test reports its result in a second box, here the good-result text with the
    // information style.
    if (c.button == IDC_UT_RS232C) {
      auto result = Answer(IDOK);
      ASSERT_TRUE(result);
      EXPECT_EQ(result->text, kv::maintenance::kTextLoopBackGood);
      EXPECT_EQ(result->style, kv::maintenance::kInformationBoxStyle);
    }
    EXPECT_TRUE(NoMessageBox());
  }
}

TEST_F(UtilityTest, AFailedLoopBackAndASilentPrinterAreReported) {
  // Model 3's double is set to fail the loop-back and to leave LES and LRS requests unanswered.
  kvprinter::PrinterState state = StateOf(3);
  state.rs232cGood = false;
  state.silent = {"LES", "LRS"};
  Open(3, &state);
  Click(page, IDC_UT_RS232C);
  ASSERT_TRUE(Answer(IDYES));
  // Yes answers the question; the box after it is the bad result, shown with the error style.
  auto bad = Answer(IDOK);
  ASSERT_TRUE(bad);
  EXPECT_EQ(bad->text, kv::maintenance::kTextLoopBackBad);
  EXPECT_EQ(bad->style, kv::maintenance::kErrorBoxStyle);

  // LES goes unanswered directly, and the address change goes unanswered at its preceding LRS
  // read; both end in the no-answer text under the printer name.
  for (int id : {IDC_UT_LED, IDC_UT_ADDRESS}) {
    Click(page, id);
    ASSERT_TRUE(Answer(IDYES));
    auto silence = Answer(IDOK);
    ASSERT_TRUE(silence) << id;
    EXPECT_EQ(silence->text, kv::maintenance::MessageText(kv::maintenance::kMsgNoAnswer));
    EXPECT_EQ(silence->caption, road::kPrinterName);
  }
  // Because the LRS read got no answer, the address change itself was never sent.
  EXPECT_EQ(Requests("IP\\xFF"), 0u) << "no change starts without an answer";
}

// The middle of a control in the picture of its top-level window, from the
// window's description ({"id":N,...,"rect":[l,t,r,b]} per control).
POINT MiddleInPicture(HWND window, int id) {
  // The description holds one entry per control, each with its id and its rect in the window's
  // picture.
  const std::string description = automation::DescribeDesktopWindow(window);
  // The comma after the number keeps id 1 from matching an entry for id 12.
  const size_t entry = description.find("\"id\":" + std::to_string(id) + ",");
  // Searching from the entry finds this control's rect; when entry is npos, this search also gives
  // npos.
  const size_t rect = description.find("\"rect\":[", entry);
  // Returns {-1, -1} when the control is not described.
  if (entry == std::string::npos || rect == std::string::npos) return {-1, -1};
  int edges[4] = {};
  // Adding 8 skips the eight characters of "rect":[ so that sscanf starts at the left edge.
  std::sscanf(description.c_str() + rect + 8, "%d,%d,%d,%d", &edges[0], &edges[1], &edges[2], &edges[3]);
  // Integer midpoint: a rect of [10,20,111,50] gives (60,35).
  return {(edges[0] + edges[2]) / 2, (edges[1] + edges[3]) / 2};
}

// A right click on a button shows its topic from the help file's text topics.
TEST_F(UtilityTest, ContextHelpOfEveryButton) {
  const std::pair<int, int> topics[] = {
      {IDC_UT_INFORMATION, 2500}, {IDC_UT_CARD, 2510},     {IDC_UT_SENSOR, 2520},      {IDC_UT_LED, 2530},
      {IDC_UT_INSTALL, 2540},     {IDC_UT_BUZZER, 2550},   {IDC_UT_VERSION, 1090},     {IDC_UT_MAINTENANCE, 2570},
      {IDC_UT_MOTOR, 2580},       {IDC_UT_ADDRESS, 5000},  {IDC_UT_SERIAL, 5010},      {IDC_UT_DISTANCE, 5020},
      {IDC_UT_TEST_PRINT, 5030},  {IDC_UT_RIBBON, 5040},   {IDC_UT_CUT, 5050},         {IDC_UT_HEAD_CHECK, 5060},
      {IDC_UT_ROTARY, 5070},      {IDC_UT_RS232C, 5080},
  };
  Open(1, nullptr, utility_test::kUsbPort);
  // Drops the help calls made while the sheet opened, so each button is checked on its own.
  TakeHelpCalls();
  for (const auto& [id, topic] : topics) {
    // A right click on the button, at its middle in the sheet's picture.
    const POINT middle = MiddleInPicture(sheet, id);
    ASSERT_TRUE(automation::RightClickAt(sheet, middle)) << id;
    Idle();
    // Exactly one help call per right click: a popup from the help file's text topics, naming the
    // control id and its topic, such as 2500 for the information button.
    EXPECT_EQ(TakeHelpCalls(), std::vector<std::u16string>{u"C:\\help\\QDLBPD7.CHM::/help.txt popup " +
                                                          utility_test::Widen(std::to_string(id) + " " +
                                                                              std::to_string(topic))});
  }
  // Right clicks for help must leave no message box behind.
  EXPECT_TRUE(NoMessageBox()) << "help starts nothing";
}

// The mode shown comes from the printer spec of the working image; saving
// writes the model's pair of values and marks the sheet changed.
TEST_F(UtilityTest, ColdClimateModeByModel) {
  struct Case {
    int model;
    // Points to the layout A/D field that holds the value; models 1 and 2 use layout B's field
    // instead.
    SHORT kv::PrinterSpecAD::*adField;  // null: layout B's densityTempRate
    SHORT cold, normal;
  };
  const Case cases[] = {
      {0, &kv::PrinterSpecAD::densityRateColdTransfer, 15, -5},
      {1, nullptr, 15, 7},
      {2, nullptr, 15, 7},
      {3, &kv::PrinterSpecAD::densityRateColdTransfer, 15, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "model " << c.model);
    Open(c.model);
    kv::DeviceSettings& device = context->working.device;
    // Picks the field again from the current device settings each time it is called.
    auto field = [&]() -> SHORT& { return c.adField ? device.specAD.*c.adField : device.specB.densityTempRate; };
    HWND dialog = OpenDialog(IDC_UT_COLD, u"印刷濃度変化の調整");
    // Normal mode is the one checked when the dialog first opens.
    EXPECT_EQ(automation::Inspect(Control(dialog, IDC_UT_NORMAL_MODE))->check, static_cast<UINT>(BST_CHECKED));
    if (c.model == 0) Picture(dialog, "cold_climate");
    Click(dialog, IDC_UT_COLD_MODE);
    Click(dialog, IDOK);
    // Model 0 also writes a second field, the direct density: 15 in cold mode and 10 in normal
    // mode.
    EXPECT_EQ(field(), c.cold);
    if (c.model == 0) {
      EXPECT_EQ(device.specAD.densityRateColdDirect, 15);
    }
    // OK in the dialog enables the sheet's apply control.
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(sheet, kApplyNow))) << "the sheet is changed";

    dialog = OpenDialog(IDC_UT_COLD, u"印刷濃度変化の調整");
    // When reopened, the dialog shows the saved cold mode.
    EXPECT_EQ(automation::Inspect(Control(dialog, IDC_UT_COLD_MODE))->check, static_cast<UINT>(BST_CHECKED));
    Click(dialog, IDC_UT_NORMAL_MODE);
    Click(dialog, IDOK);
    // Back to normal mode: model 0 gets -5 and the other models get 7.
    EXPECT_EQ(field(), c.normal);
    if (c.model == 0) {
      EXPECT_EQ(device.specAD.densityRateColdDirect, 10);
    }
    TearDown();
    SetUp();
  }
}

}  // namespace
