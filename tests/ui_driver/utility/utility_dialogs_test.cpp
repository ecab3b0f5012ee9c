// The information and test dialogs against the printer stand-in of each
// model, with its state set to values that change what they show, and with
// requests it rejects (458) or leaves unanswered (497). Timers run on the
// manual clock.
#include <commctrl.h>

#include <set>

#include "messages.h"
#include "png_image.h"
#include "maintenance/utility_resource.h"
#include "utility_fixture.h"

namespace {

using utility_test::UtilityTest;
namespace automation = platform::automation;
namespace mt = kv::maintenance;

// These are the status-line texts shown while polling and after a failed read. The information and
// rotary switch tests compare against both.
const std::u16string kPolling = u"2秒間隔で問い合わせ中…";
const std::u16string kUnreadable = u"データを読むことが出来ませんでした。";

// Every expected request starts with the model's record prefix, for example Prefix(1) + "GMS" +
// parameters.
std::string Prefix(int model) { return kv::kModels[model].recordPrefix; }

// ---- Printer information ----

TEST_F(UtilityTest, InformationPollsEverySecondWithEachModelsFields) {
  // Models 0 to 3 in turn. The TearDown and SetUp at the end of each pass give the next model a
  // fresh fixture and a fresh clock.
  for (int m = 0; m < 4; ++m) {
    SCOPED_TRACE(testing::Message() << "model " << m);
    Open(m);
    HWND dialog = OpenDialog(IDC_UT_INFORMATION, u"ラベラー情報");
    // Only models 1 and 2 show the cover caption, and only model 3 shows the cutter and device
    // captions; every other model's caption is empty.
    EXPECT_EQ(TextOf(dialog, IDC_UT_COVER_CAPTION), m == 1 || m == 2 ? u"カバー状態：" : u"");
    EXPECT_EQ(TextOf(dialog, IDC_UT_CUTTER_CAPTION), m == 3 ? u"カッターユニット：" : u"");
    EXPECT_EQ(TextOf(dialog, IDC_UT_DEVICE_CAPTION), m == 3 ? u"デバイスコントローラ：" : u"");
    // Opening sends no STS. The first request comes on the first 1000 ms tick and the second on
    // the next one.
    EXPECT_EQ(Requests("STS"), 0u);
    Tick(1000);
    EXPECT_EQ(Requests("STS"), 1u);
    EXPECT_EQ(TextOf(dialog, IDC_UT_CONTROLLER_VERSION), u"Ver. 2.10");
    EXPECT_EQ(TextOf(dialog, IDC_UT_GAP_LEVEL), u"52%");
    // The expected head resistance text comes from the compiled maintenance library rather than a
    // literal, so both sides format it the same way.
    EXPECT_EQ(TextOf(dialog, IDC_UT_HEAD_RESISTANCE), mt::HeadResistanceText(m, 3));
    EXPECT_EQ(TextOf(dialog, IDC_UT_OUTSIDE_TEMPERATURE), u"22.1℃");
    EXPECT_EQ(TextOf(dialog, IDC_UT_COVER_STATE), m == 1 || m == 2 ? u"閉じています" : u"");
    EXPECT_EQ(TextOf(dialog, IDC_UT_CUTTER_LEVEL), m == 3 ? u"75%" : u"");
    EXPECT_EQ(TextOf(dialog, IDC_UT_PRINTER_STATE), m == 3 ? mt::kTextPrinterWaiting : u"");
    EXPECT_EQ(TextOf(dialog, IDC_UT_STATUS_LINE), kPolling);
    EXPECT_TRUE(NoMessageBox());
    Tick(1000);
    EXPECT_EQ(Requests("STS"), 2u);
    Picture(dialog, "information_model" + std::to_string(m));
    CloseDialog(dialog);
    // After the dialog closes, 3000 ms of ticks must not raise the count above 2.
    Tick(3000);
    EXPECT_EQ(Requests("STS"), 2u) << "the timer ends with the dialog";
    TearDown();
    SetUp();
  }
}

// An old application and a frost outside are told once per opening.
TEST_F(UtilityTest, TheKV730NeNoticesComeOncePerOpening) {
  kvprinter::PrinterState state = StateOf(0);
  state.applicationVersion = 130;
  // The temperature is held in tenths of a degree: -15 is shown as -1.5℃, just as the default
  // state is shown as 22.1℃.
  state.outsideTemperature = -15;
  Open(0, &state);
  // Both openings must show the same two notices, in this order: first the old application, then
  // the cold.
  for (int opening = 0; opening < 2; ++opening) {
    HWND dialog = OpenDialog(IDC_UT_INFORMATION, u"ラベラー情報");
    Tick(1000);
    auto old = Answer(IDOK);
    ASSERT_TRUE(old);
    EXPECT_EQ(old->text, u"プリンタのアプリケーションがVer2.00未満の為、発行できません。\n"
                         u"バージョンアップいたしますので、お買い上げ頂いた販売店へご相談下さい。");
    auto cold = Answer(IDOK);
    ASSERT_TRUE(cold);
    EXPECT_EQ(cold->text, u"外気温が0℃未満です。\n印字品質低下の原因となりますので、設置環境を変えてご使用下さい。");
    EXPECT_EQ(TextOf(dialog, IDC_UT_OUTSIDE_TEMPERATURE), u"-1.5℃");
    // Two further polls with the dialog still open must bring no box.
    Tick(1000);
    Tick(1000);
    EXPECT_TRUE(NoMessageBox()) << "not again while the dialog stays open";
    EXPECT_EQ(TextOf(dialog, IDC_UT_STATUS_LINE), kPolling);
    CloseDialog(dialog);
  }
}

TEST_F(UtilityTest, InformationStopsPollingAfterAFailedReply) {
  kvprinter::PrinterState state = StateOf(3);
  // With STS unanswered, the first poll fails. The status turns unreadable, the version field
  // shows the communication error text, no box appears, and polling stops, so the count stays at
  // 1.
  state.silent = {"STS"};
  Open(3, &state);
  HWND dialog = OpenDialog(IDC_UT_INFORMATION, u"ラベラー情報");
  Tick(1000);
  EXPECT_EQ(TextOf(dialog, IDC_UT_STATUS_LINE), kUnreadable);
  EXPECT_EQ(TextOf(dialog, IDC_UT_CONTROLLER_VERSION), mt::kTextCommunicationError);
  EXPECT_TRUE(NoMessageBox());
  Tick(1000);
  Tick(1000);
  EXPECT_EQ(Requests("STS"), 1u);
  CloseDialog(dialog);
}

// ---- Sensor ----

constexpr int kReferenceControls[] = {IDC_UT_REFERENCE, IDC_UT_REFERENCE_SPIN, IDC_UT_CONFIRM, IDC_UT_STEP_UP,
                                      IDC_UT_STEP_DOWN};

TEST_F(UtilityTest, SensorSettingsAreReadAndWrittenForTheSensorInUse) {
  Open(1);
  HWND dialog = OpenDialog(IDC_UT_SENSOR, u"センサー検出切替");
  // Opening the dialog sends one read whose parameters are all zeros. Each later write is compared
  // as the whole string gms + parameters.
  const std::string gms = Prefix(1) + "GMS";
  EXPECT_EQ(LastRequest("GMS"), gms + "0000000000");
  EXPECT_EQ(TextOf(dialog, IDC_UT_SENSOR_TYPE), u"ギャップ");
  EXPECT_EQ(automation::Inspect(Control(dialog, IDC_UT_AUTOMATIC))->check, static_cast<UINT>(BST_CHECKED));
  EXPECT_EQ(TextOf(dialog, IDC_UT_REFERENCE), u"50");
  EXPECT_EQ(TextOf(dialog, IDC_UT_RESISTANCE), u"40");
  // The reference edit accepts two characters at most.
  EXPECT_EQ(automation::Inspect(Control(dialog, IDC_UT_REFERENCE))->limit, 2u);
  // In automatic mode, all five reference controls start disabled.
  for (int id : kReferenceControls) EXPECT_FALSE(Enabled(dialog, id)) << "automatic mode " << id;

  // Each write: the controls rest for 500 ms, then follow the mode.
  struct Step {
    int control;
    const char* request;  // parameters after "GMS": write, gap sensor, then both sensors' settings
  };
  // The steps run in order and each builds on the one before. Manual mode is set first; confirm
  // follows the spin step from 50 to 51; step up and step down then write their direction in place
  // of a digit.
  const Step steps[] = {
      {IDC_UT_MANUAL, "1015000500"},
      {IDC_UT_CONFIRM, "1015100500"},
      {IDC_UT_STEP_UP, "10151+0500"},
      {IDC_UT_STEP_DOWN, "10151-0500"},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.request);
    // The reference is raised from 50 to 51 only before the confirm step, which then writes the
    // new value.
    if (step.control == IDC_UT_CONFIRM) {
      ASSERT_TRUE(automation::PressArrow(Control(dialog, IDC_UT_REFERENCE_SPIN), true));
      Idle();
      EXPECT_EQ(TextOf(dialog, IDC_UT_REFERENCE), u"51");
    }
    Click(dialog, step.control);
    EXPECT_EQ(LastRequest("GMS"), gms + step.request);
    // Right after each write the controls are disabled. The 500 ms tick re-enables them, and in
    // manual mode all five reference controls become usable.
    EXPECT_FALSE(Enabled(dialog, IDC_UT_AUTOMATIC));
    EXPECT_FALSE(Enabled(dialog, IDC_UT_STEP_UP));
    Tick(500);
    EXPECT_TRUE(Enabled(dialog, IDC_UT_AUTOMATIC));
    for (int id : kReferenceControls) EXPECT_TRUE(Enabled(dialog, id)) << "manual mode " << id;
  }
  EXPECT_EQ(automation::Inspect(Control(dialog, IDC_UT_MANUAL))->check, static_cast<UINT>(BST_CHECKED));
  Picture(dialog, "sensor_manual");

  // The adjustment is found through the help file's index.
  TakeHelpCalls();
  Click(dialog, IDC_UT_SENSOR_HELP);
  EXPECT_EQ(TakeHelpCalls(), (std::vector<std::u16string>{u"C:\\help\\QDLBPD7.CHM index",
                                                          u"C:\\help\\QDLBPD7.CHM keyword センサー検出調整(5200) or index"}));
  CloseDialog(dialog);
}

// The live level of the selected label's sensor every three seconds.
TEST_F(UtilityTest, SensorLiveLevelOfTheLabelsSensor) {
  // Model 3 runs once with each sensor type. The custom label is selected so that its sensorType
  // decides which sensor the dialog reads.
  for (bool mark : {false, true}) {
    SCOPED_TRACE(mark ? "mark" : "gap");
    Open(3);
    context->working.devmode.labelId = kv::kCustomLabelId;
    context->working.devmode.customLabel.sensorType = mark ? 1 : 0;
    HWND dialog = OpenDialog(IDC_UT_SENSOR, u"センサー検出切替");
    EXPECT_EQ(TextOf(dialog, IDC_UT_SENSOR_TYPE), mark ? u"マーク" : u"ギャップ");
    // At 2999 ms no read has been sent; one more millisecond sends the first, so the period is
    // exactly 3000 ms.
    Tick(2999);
    EXPECT_EQ(Requests("STS"), 0u);
    Tick(1);
    EXPECT_EQ(Requests("STS"), 1u);
    EXPECT_EQ(TextOf(dialog, IDC_UT_LIVE_LEVEL), mark ? u"18%" : u"52%");
    EXPECT_EQ(TextOf(dialog, IDC_UT_STATUS_LINE), u"センサー読込中… （3秒間隔）");
    Click(dialog, IDC_UT_MANUAL);
    // The manual-mode write depends on the label's sensor, so the gap and mark cases expect
    // different parameters.
    EXPECT_EQ(LastRequest("GMS"), Prefix(3) + "GMS" + (mark ? "1105001500" : "1015000500"));
    CloseDialog(dialog);
    TearDown();
    SetUp();
  }
}

// A rejected read leaves the controls usable; a tick during the exchange
// (its message still up) starts no second exchange, the next one does.
TEST_F(UtilityTest, SensorRejectionAndTheBusyRule) {
  // Model 2 rejects GMS. Clicking the button opens the dialog, whose first read is rejected while
  // the parameter error box stays up.
  kvprinter::PrinterState state = StateOf(2);
  state.rejected = {"GMS"};
  Open(2, &state);
  ASSERT_TRUE(automation::Click(Control(page, IDC_UT_SENSOR)));
  Idle();
  auto box = automation::CurrentMessageBox();
  ASSERT_TRUE(box);
  EXPECT_EQ(box->text, mt::MessageText(mt::kMsgParameterError));
  // While that box is up, a 3000 ms tick starts no STS exchange. After the box is dismissed, the
  // next 3000 ms tick sends exactly one.
  Tick(3000);
  EXPECT_EQ(Requests("STS"), 0u) << "busy: no exchange";
  ASSERT_TRUE(Answer(IDOK));
  HWND dialog = automation::FindWindowByCaption(u"センサー検出切替");
  ASSERT_NE(dialog, nullptr);
  // After a rejection the mode controls stay enabled. In the unanswered case below they are
  // disabled instead.
  EXPECT_TRUE(Enabled(dialog, IDC_UT_AUTOMATIC));
  EXPECT_TRUE(Enabled(dialog, IDC_UT_MANUAL));
  Tick(3000);
  EXPECT_EQ(Requests("STS"), 1u);
  CloseDialog(dialog);
}

TEST_F(UtilityTest, SensorWithoutAnswerDisablesItsSettings) {
  kvprinter::PrinterState state = StateOf(1);
  // An unanswered GMS shows the no-answer box and disables all seven setting controls. Live-level
  // polling still runs and shows 52%.
  state.silent = {"GMS"};
  Open(1, &state);
  ASSERT_TRUE(automation::Click(Control(page, IDC_UT_SENSOR)));
  Idle();
  auto box = Answer(IDOK);
  ASSERT_TRUE(box);
  EXPECT_EQ(box->text, mt::MessageText(mt::kMsgNoAnswer));
  HWND dialog = automation::FindWindowByCaption(u"センサー検出切替");
  for (int id : {IDC_UT_AUTOMATIC, IDC_UT_MANUAL, IDC_UT_REFERENCE, IDC_UT_REFERENCE_SPIN, IDC_UT_CONFIRM,
                 IDC_UT_STEP_UP, IDC_UT_STEP_DOWN})
    EXPECT_FALSE(Enabled(dialog, id)) << id;
  Tick(3000);
  EXPECT_EQ(TextOf(dialog, IDC_UT_LIVE_LEVEL), u"52%") << "the live level goes on";
  CloseDialog(dialog);
}

// ---- Running distances, ribbon ----

TEST_F(UtilityTest, RunningDistancesBelowAndAboveTheWarning) {
  // The head distance, in millimetres, is split into three-digit km, m and mm fields: 12345678
  // gives 012 345 678 and 45000007 gives 045 000 007. The body distance is the default 023 456
  // 789, and the warning distance is 030 km.
  struct Case {
    long long headMm;
    bool silent;
    std::vector<std::u16string> fields;  // warning km, head km m mm, body km m mm
    bool warning;
  };
  const std::u16string warningText =
      u"ヘッド走行距離がヘッド切れ警告距離を越えています。\n\n印字品質が落ちている場合は、ヘッドを交換して下さい。";
  const Case cases[] = {
      {12345678, false, {u"030", u"012", u"345", u"678", u"023", u"456", u"789"}, false},
      {45000007, false, {u"030", u"045", u"000", u"007", u"023", u"456", u"789"}, true},
      {12345678, true, std::vector<std::u16string>(7, u"???"), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.headMm);
    kvprinter::PrinterState state = StateOf(0);
    state.headDistanceMm = c.headMm;
    if (c.silent) state.silent = {"LRS"};
    Open(0, &state);
    ASSERT_TRUE(automation::Click(Control(page, IDC_UT_DISTANCE)));
    Idle();
    // The result is empty when no message box appeared, as the last branch checks. Whenever it
    // holds a value, the box has been answered with OK.
    auto box = Answer(IDOK);
    HWND dialog = automation::FindWindowByCaption(u"ヘッド走行距離確認");
    ASSERT_NE(dialog, nullptr);
    const int ids[] = {IDC_UT_WARNING_KM, IDC_UT_HEAD_KM, IDC_UT_HEAD_M, IDC_UT_HEAD_MM,
                       IDC_UT_BODY_KM,    IDC_UT_BODY_M,  IDC_UT_BODY_MM};
    for (size_t i = 0; i < std::size(ids); ++i) EXPECT_EQ(TextOf(dialog, ids[i]), c.fields[i]) << i;
    EXPECT_EQ(TextOf(dialog, IDC_UT_WARNING_TEXT), c.warning ? warningText : u"");
    // Only 45 km passes the 30 km warning, so only that case shows both a box and the dialog's
    // warning text; the two wordings differ.
    if (c.warning) {
      ASSERT_TRUE(box);
      EXPECT_EQ(box->text, u"ヘッド走行距離がヘッド切れ警告距離を上回っています。\nヘッドの寿命が近づいています。");
      Picture(dialog, "distances_warning");
    } else if (c.silent) {
      ASSERT_TRUE(box);
      EXPECT_EQ(box->text, mt::MessageText(mt::kMsgNoAnswer));
    } else {
      EXPECT_FALSE(box);
    }
    CloseDialog(dialog);
    TearDown();
    SetUp();
  }
}

TEST_F(UtilityTest, RibbonShare) {
  for (bool silent : {false, true}) {
    kvprinter::PrinterState state = StateOf(1);
    state.ribbonRemainingMm = 135;
    state.ribbonLengthMm = 235;
    if (silent) state.silent = {"RBS"};
    Open(1, &state);
    ASSERT_TRUE(automation::Click(Control(page, IDC_UT_RIBBON)));
    Idle();
    // A box appears only when RBS goes unanswered. Both cases keep the length field hidden.
    EXPECT_EQ(Answer(IDOK).has_value(), silent);
    HWND dialog = automation::FindWindowByCaption(u"リボン残量確認");
    EXPECT_EQ(TextOf(dialog, IDC_UT_RIBBON_SHARE), silent ? u"??? ％" : u"50 ％");
    EXPECT_EQ(TextOf(dialog, IDC_UT_RIBBON_REMAINING), silent ? u"??? mm" : u"135 mm");
    EXPECT_FALSE(IsWindowVisible(Control(dialog, IDC_UT_RIBBON_LENGTH)));
    Picture(dialog, silent ? "ribbon_unknown" : "ribbon");
    CloseDialog(dialog);
    TearDown();
    SetUp();
  }
}

// ---- Head check ----

// Columns of the picture that hold pure green.
std::set<int> GreenColumns(HWND dialog, const std::string& file) {
  // Returns the x positions of pure green pixels. The set is empty if the picture cannot be read
  // or is not 24-bit.
  std::set<int> columns;
  EXPECT_TRUE(automation::DrawToPng(dialog, file));
  kvprint::DibImage image;
  std::string error;
  if (!kvprint::ReadPng(file, image, error) || image.info.header.biBitCount != 24) return columns;
  // DIB rows are padded to a multiple of four bytes: a width of 101 gives 303 bytes, and (303 + 3)
  // & ~3 = 304.
  const int stride = (image.width() * 3 + 3) & ~3;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const BYTE* pixel = &image.bits[static_cast<size_t>(y * stride + x * 3)];
      // The middle byte is green in both BGR and RGB order, so this test does not depend on the
      // channel order.
      if (pixel[0] == 0 && pixel[1] == 255 && pixel[2] == 0) columns.insert(x);
    }
  return columns;
}

TEST_F(UtilityTest, HeadCheckListsAndPaintsTheBrokenDots) {
  struct Case {
    int model;
    std::vector<long long> broken;
    int dotsPerPixel;
  };
  // Each case carries its model's dots per screen pixel: 6 for model 1, 12 for model 2 and 4 for
  // model 3. The last case has no broken dots, so it expects an empty list and the no-break
  // message.
  const Case cases[] = {{1, {100, 1000}, 6}, {2, {100, 1000}, 12}, {3, {100, 900}, 4}, {3, {}, 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "model " << c.model << ", " << c.broken.size() << " broken");
    kvprinter::PrinterState state = StateOf(c.model);
    state.brokenDots = c.broken;
    Open(c.model, &state);
    HWND dialog = OpenDialog(IDC_UT_HEAD_CHECK, u"ヘッド切れ確認");
    std::vector<std::u16string> listed;
    for (long long dot : c.broken) listed.push_back(utility_test::Widen(std::to_string(dot) + " dot"));
    EXPECT_EQ(automation::Inspect(Control(dialog, IDC_UT_BROKEN_DOTS))->items, listed);
    EXPECT_EQ(TextOf(dialog, IDC_UT_HEAD_RESULT),
              c.broken.empty() ? u"ヘッド切れはありません。" : u"ヘッド切れが存在します！");
    const std::string name = "head_check_model" + std::to_string(c.model) + "_" + std::to_string(c.broken.size());
    const std::set<int> green = GreenColumns(dialog, std::string(KV_TEST_OUTPUT) + "/pictures/" + name + ".png");
    // One green column is expected per broken dot, which requires the dots to fall in different
    // columns.
    ASSERT_EQ(green.size(), c.broken.size());
    if (c.broken.size() == 2) {
      const long long width = kv::kModels[c.model].headWidthDots;
      // The dot nearer the right end is drawn further right.
      EXPECT_EQ(*green.rbegin() - *green.begin(),
                (width - c.broken[0]) / c.dotsPerPixel - (width - c.broken[1]) / c.dotsPerPixel);
    }
    CloseDialog(dialog);
    TearDown();
    SetUp();
  }
}

TEST_F(UtilityTest, HeadCheckWithoutAnswer) {
  kvprinter::PrinterState state = StateOf(1);
  state.silent = {"HCS"};
  Open(1, &state);
  ASSERT_TRUE(automation::Click(Control(page, IDC_UT_HEAD_CHECK)));
  Idle();
  ASSERT_TRUE(Answer(IDOK));
  HWND dialog = automation::FindWindowByCaption(u"ヘッド切れ確認");
  EXPECT_EQ(TextOf(dialog, IDC_UT_HEAD_RESULT), u"???");
  CloseDialog(dialog);
}

// ---- Card, motor, test print, rotary switch ----

TEST_F(UtilityTest, CardTestOfTheBuiltInMemoryAndAMissingCard) {
  Open(0);
  HWND dialog = OpenDialog(IDC_UT_CARD, u"カードテスト");
  // Built-in memory is preselected and Run sends CDS0. Sizes are shown with thousands separators,
  // for example 8,388,608.
  EXPECT_EQ(automation::Inspect(Control(dialog, IDC_UT_BUILT_IN))->check, static_cast<UINT>(BST_CHECKED));
  Click(dialog, IDC_UT_RUN);
  EXPECT_EQ(LastRequest("CDS"), Prefix(0) + "CDS0");
  EXPECT_EQ(TextOf(dialog, IDC_UT_CARD_NUMBER), u"0");
  EXPECT_EQ(TextOf(dialog, IDC_UT_CARD_FILES), u"3");
  EXPECT_EQ(TextOf(dialog, IDC_UT_CARD_TOTAL), u"8,388,608");
  EXPECT_EQ(TextOf(dialog, IDC_UT_CARD_FREE), u"6,291,456");
  EXPECT_EQ(TextOf(dialog, IDC_UT_CARD_FREE_CAPTION), u"メモリ正常容量：");
  Picture(dialog, "card");
  // Selecting card 1 clears the file count and changes the free-space caption. Running against the
  // missing card sends CDS1 and brings the unreadable-card box.
  Click(dialog, IDC_UT_CARD1);
  EXPECT_EQ(TextOf(dialog, IDC_UT_CARD_FILES), u"");
  EXPECT_EQ(TextOf(dialog, IDC_UT_CARD_FREE_CAPTION), u"残容量：");
  Click(dialog, IDC_UT_RUN);
  EXPECT_EQ(LastRequest("CDS"), Prefix(0) + "CDS1");
  auto box = Answer(IDOK);
  ASSERT_TRUE(box);
  EXPECT_EQ(box->text, mt::MessageText(mt::kMsgCardUnreadable));
  CloseDialog(dialog);
}

TEST_F(UtilityTest, MotorTestPerModel) {
  // Model 0 lists 2 motors and model 1 lists 7. Each pass selects the last item.
  for (int m : {0, 1}) {
    SCOPED_TRACE(m);
    Open(m);
    HWND dialog = OpenDialog(IDC_UT_MOTOR, u"モーター回転テスト");
    EXPECT_EQ(Requests("MIS"), 1u);
    const auto items = automation::Inspect(Control(dialog, IDC_UT_MOTORS))->items;
    ASSERT_EQ(items.size(), m == 0 ? 2u : 7u);
    EXPECT_EQ(items.front(), u"内部巻取りモーター");
    EXPECT_EQ(items.back(), m == 0 ? u"外部巻取りモーター" : u"ソレノイド");
    ASSERT_TRUE(automation::SelectItem(Control(dialog, IDC_UT_MOTORS), static_cast<int>(items.size()) - 1));
    Idle();
    Click(dialog, IDC_UT_ROTATE);
    // The request carries the item index, then 1 to rotate or 0 to stop. Model 0 sends MTS11 and
    // then MTS10; model 1 sends MTS61 and then MTS60.
    EXPECT_EQ(LastRequest("MTS"), Prefix(m) + "MTS" + std::to_string(items.size() - 1) + "1");
    Click(dialog, IDC_UT_STOP);
    EXPECT_EQ(LastRequest("MTS"), Prefix(m) + "MTS" + std::to_string(items.size() - 1) + "0");
    Picture(dialog, "motor_model" + std::to_string(m));
    // Cancel closes the dialog and sends exactly one MES.
    Click(dialog, IDCANCEL);
    EXPECT_FALSE(IsWindow(dialog));
    EXPECT_EQ(Requests("MES"), 1u);
    TearDown();
    SetUp();
  }
}

TEST_F(UtilityTest, MotorTestClosesWhenTheBeginningFails) {
  kvprinter::PrinterState state = StateOf(1);
  // If the opening MIS goes unanswered, the box is shown and the dialog does not remain open.
  state.silent = {"MIS"};
  Open(1, &state);
  ASSERT_TRUE(automation::Click(Control(page, IDC_UT_MOTOR)));
  Idle();
  auto box = Answer(IDOK);
  ASSERT_TRUE(box);
  EXPECT_EQ(box->text, mt::MessageText(mt::kMsgNoAnswer));
  EXPECT_EQ(automation::FindWindowByCaption(u"モーター回転テスト"), nullptr);
}

TEST_F(UtilityTest, TestPrintCountAndModes) {
  Open(3);
  HWND dialog = OpenDialog(IDC_UT_TEST_PRINT, u"印字テスト");
  // On model 3 both continuous modes are disabled, and the count is enabled and starts at 1.
  EXPECT_FALSE(Enabled(dialog, IDC_UT_CONTINUOUS1));
  EXPECT_FALSE(Enabled(dialog, IDC_UT_CONTINUOUS2));
  EXPECT_TRUE(Enabled(dialog, IDC_UT_COUNT));
  EXPECT_EQ(TextOf(dialog, IDC_UT_COUNT), u"1");
  Picture(dialog, "test_print_model3");
  HWND count = Control(dialog, IDC_UT_COUNT), spin = Control(dialog, IDC_UT_COUNT_SPIN);
  struct Case {
    const char16_t* typed;
    bool up;
    const char16_t* shown;
  };
  // The cases run in order on the same edit, each replacing the whole text. "12345" is cut to four
  // characters. 9999 stays at the top. 0 goes to 1 on a down arrow, and to 2 on an up arrow, as if
  // first raised to 1. 12 goes up to 13.
  for (const Case& c : {Case{u"12345", true, u"1234"}, Case{u"9999", true, u"9999"}, Case{u"0", false, u"1"},
                        Case{u"0", true, u"2"}, Case{u"12", true, u"13"}}) {
    SendMessageW(count, EM_SETSEL, 0, -1);
    ASSERT_TRUE(automation::Type(count, c.typed));
    Idle();
    if (std::u16string(c.typed).size() > 4) {
      EXPECT_EQ(TextOf(dialog, IDC_UT_COUNT), c.shown) << "four characters at most";
      continue;
    }
    ASSERT_TRUE(automation::PressArrow(spin, c.up));
    Idle();
    EXPECT_EQ(TextOf(dialog, IDC_UT_COUNT), c.shown) << std::string(c.typed, c.typed + 1);
  }
  // The chosen pattern and position, with the count left at 13, produce the expected PTS string,
  // compared whole. A single GMS read precedes it, and Start is enabled again afterwards.
  ASSERT_TRUE(automation::SelectItem(Control(dialog, IDC_UT_PATTERN), 3));
  ASSERT_TRUE(automation::SelectItem(Control(dialog, IDC_UT_POSITION), 2));
  Idle();
  Click(dialog, IDC_UT_START);
  EXPECT_EQ(LastRequest("PTS"), Prefix(3) + "PTS3200013");
  EXPECT_EQ(Requests("GMS"), 1u) << "the sensors are read first";
  EXPECT_TRUE(Enabled(dialog, IDC_UT_START));
  CloseDialog(dialog);
}

TEST_F(UtilityTest, TestPrintContinuousDisablesTheCount) {
  Open(1);
  HWND dialog = OpenDialog(IDC_UT_TEST_PRINT, u"印字テスト");
  // The second continuous mode disables both the count and its spin and sends its own parameters.
  // Choosing counted mode re-enables the count.
  Click(dialog, IDC_UT_CONTINUOUS2);
  EXPECT_FALSE(Enabled(dialog, IDC_UT_COUNT));
  EXPECT_FALSE(Enabled(dialog, IDC_UT_COUNT_SPIN));
  Click(dialog, IDC_UT_START);
  EXPECT_EQ(LastRequest("PTS"), Prefix(1) + "PTS0020001");
  Click(dialog, IDC_UT_COUNTED);
  EXPECT_TRUE(Enabled(dialog, IDC_UT_COUNT));
  CloseDialog(dialog);
}

// The sensors are read before the print; without them nothing is printed.
TEST_F(UtilityTest, TestPrintWithoutTheSensorsSendsNothing) {
  // Start disables the controls while the sensors are read. If that read goes unanswered, the box
  // appears, no PTS is sent, and the controls become usable again.
  kvprinter::PrinterState state = StateOf(2);
  state.silent = {"GMS"};
  Open(2, &state);
  HWND dialog = OpenDialog(IDC_UT_TEST_PRINT, u"印字テスト");
  ASSERT_TRUE(automation::Click(Control(dialog, IDC_UT_START)));
  Idle();
  EXPECT_FALSE(Enabled(dialog, IDC_UT_START)) << "every control rests while the print is sent";
  auto box = Answer(IDOK);
  ASSERT_TRUE(box);
  EXPECT_EQ(box->text, mt::MessageText(mt::kMsgNoAnswer));
  EXPECT_EQ(Requests("PTS"), 0u);
  EXPECT_TRUE(Enabled(dialog, IDC_UT_START));
  EXPECT_TRUE(Enabled(dialog, IDC_UT_CONTINUOUS1));
  CloseDialog(dialog);
}

TEST_F(UtilityTest, RotarySwitchPollsUntilAReadFails) {
  // When RTS is answered, the switch shows 7 and a second tick sends a second read. When it is
  // silent, the first failure empties the field, shows the unreadable status and stops polling.
  // Neither case shows a box.
  for (bool silent : {false, true}) {
    kvprinter::PrinterState state = StateOf(2);
    state.rotarySwitch = "7";
    if (silent) state.silent = {"RTS"};
    Open(2, &state);
    HWND dialog = OpenDialog(IDC_UT_ROTARY, u"ロータリースイッチ確認");
    Tick(1000);
    EXPECT_EQ(TextOf(dialog, IDC_UT_SWITCH), silent ? u"" : u"7");
    EXPECT_EQ(TextOf(dialog, IDC_UT_STATUS_LINE), silent ? kUnreadable : kPolling);
    Tick(1000);
    EXPECT_EQ(Requests("RTS"), silent ? 1u : 2u);
    Picture(dialog, silent ? "rotary_unreadable" : "rotary");
    EXPECT_TRUE(NoMessageBox());
    CloseDialog(dialog);
    TearDown();
    SetUp();
  }
}

// ---- Cut position ----

TEST_F(UtilityTest, CutPositionReadMovedResetAndKeptInThePrinterSpec) {
  Open(1);
  // This refers to the stored offset, so the checks below see changes to it. It must not start at
  // 120, so that the received value differs from it and the dialog reports the difference before
  // overwriting it.
  SHORT& stored = context->working.device.specB.autoCutterOffset;
  ASSERT_NE(stored, 120);
  ASSERT_TRUE(automation::Click(Control(page, IDC_UT_CUT)));
  Idle();
  auto differs = Answer(IDOK);
  ASSERT_TRUE(differs);
  EXPECT_EQ(differs->text, u"受信したオートカット・カット位置がメンテナンスの設定値と異なります。\n受信した値で上書き保存します。");
  EXPECT_EQ(stored, 120);
  EXPECT_TRUE(IsWindowEnabled(GetDlgItem(sheet, 0x3021))) << "the sheet is changed";
  HWND dialog = automation::FindWindowByCaption(u"カット位置調整");
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(TextOf(dialog, IDC_UT_CUT_POSITION), u"120");
  // Moving towards the back sends CPS1+ and raises the display from 120 to 121. The stored offset
  // stays 120, because only values read from the printer are stored.
  Click(dialog, IDC_UT_TOWARDS_BACK);
  EXPECT_EQ(LastRequest("CPS"), Prefix(1) + "CPS1+");
  EXPECT_EQ(TextOf(dialog, IDC_UT_CUT_POSITION), u"121");
  EXPECT_EQ(TextOf(dialog, IDC_UT_CUT_DIRECTION), mt::kTextTowardsBack);
  EXPECT_EQ(stored, 120) << "only a read is stored";
  Picture(dialog, "cut_position");

  ASSERT_TRUE(automation::ChooseMenuItem(dialog, IDM_UT_CUT_RESET));
  Idle();
  auto question = Answer(IDNO);
  ASSERT_TRUE(question);
  EXPECT_EQ(question->text, u"カット位置を初期化します。よろしいですか？");
  EXPECT_EQ(question->defaultButton, IDNO);
  EXPECT_EQ(question->caption, road::kPortName);
  // Two CPS requests so far: the opening read and the single move. Answering No sends nothing.
  EXPECT_EQ(Requests("CPS"), 2u);
  ASSERT_TRUE(automation::ChooseMenuItem(dialog, IDM_UT_CUT_RESET));
  Idle();
  // Answering Yes sends CPS20, brings the completion box and shows 120 again.
  ASSERT_TRUE(Answer(IDYES));
  auto done = Answer(IDOK);
  ASSERT_TRUE(done);
  EXPECT_EQ(done->text, u"カット位置を初期化しました。");
  EXPECT_EQ(LastRequest("CPS"), Prefix(1) + "CPS20");
  EXPECT_EQ(TextOf(dialog, IDC_UT_CUT_POSITION), u"120");
  CloseDialog(dialog);

  // The same position again: nothing to tell.
  dialog = OpenDialog(IDC_UT_CUT, u"カット位置調整");
  // Reopening reads the same 120 that is now stored, so no box appears.
  EXPECT_TRUE(NoMessageBox());
  CloseDialog(dialog);
}

TEST_F(UtilityTest, CutPositionRejectedShowsUnknownValues) {
  // When model 3 rejects CPS, the parameter error box is shown and both fields show unknown marks.
  // The stored offset keeps its earlier value, and Cancel stays enabled.
  kvprinter::PrinterState state = StateOf(3);
  state.rejected = {"CPS"};
  Open(3, &state);
  const SHORT before = context->working.device.specB.autoCutterOffset;
  ASSERT_TRUE(automation::Click(Control(page, IDC_UT_CUT)));
  Idle();
  auto box = Answer(IDOK);
  ASSERT_TRUE(box);
  EXPECT_EQ(box->text, mt::MessageText(mt::kMsgParameterError));
  HWND dialog = automation::FindWindowByCaption(u"カット位置調整");
  EXPECT_EQ(TextOf(dialog, IDC_UT_CUT_POSITION), u"???");
  EXPECT_EQ(TextOf(dialog, IDC_UT_CUT_DIRECTION), u"？へ");
  EXPECT_EQ(context->working.device.specB.autoCutterOffset, before);
  EXPECT_TRUE(Enabled(dialog, IDCANCEL));
  CloseDialog(dialog);
}

}  // namespace
