// The label editor, its option dialogs and the user-label page driven as a
// person would, over a sheet context made from a printer of the test store.
#include <commctrl.h>
#include <gtest/gtest.h>
#include <prsht.h>

#include <cstring>
#include <memory>
#include <mutex>
#include <thread>

#include "labels/label_pages.h"
#include "labels/labels_resource.h"
#include "platform/automation.h"
#include "platform/settings.h"
#include "settings_fixture.h"
#include "ui_driver.h"

namespace {

namespace automation = platform::automation;
using namespace kv;
using namespace kv::ui;
using settings_test::kPrinterNames;

// Window titles the tests wait for. Each editor mode has its own title: add, edit, catalogue view,
// custom label and user-label view, plus the property sheet's caption.
constexpr char16_t kAddTitle[] = u"ユーザ定義ラベル [追加]";
constexpr char16_t kEditTitle[] = u"ユーザ定義ラベル [編集]";
constexpr char16_t kViewTitle[] = u"ラベル設定値";
constexpr char16_t kCustomTitle[] = u"カスタムラベル設定";
constexpr char16_t kUserViewTitle[] = u"ユーザラベル設定値";
constexpr char16_t kSheetTitle[] = u"プロパティ";
// Values compared only with what RecordSetResult receives; no real sheet or page window stands
// behind them.
const HANDLE kSheetHandle = reinterpret_cast<HANDLE>(0x5E);
const HANDLE kFirstPage = reinterpret_cast<HANDLE>(0x7A);

// One call of the sheet callback, recorded with all four of its arguments.
struct SetResult {
  HANDLE sheet;
  UINT function;
  LPARAM page, result;
};
// The callback runs on the UI thread while the test thread reads the count, so both go through
// this lock.
std::mutex reportsLock;
std::vector<SetResult> reports;

// Records the call and returns 1 to the caller.
LONG_PTR CALLBACK RecordSetResult(HANDLE sheet, UINT function, LPARAM page, LPARAM result) {
  std::lock_guard guard(reportsLock);
  reports.push_back({sheet, function, page, result});
  return 1;
}

size_t ReportCount() {
  std::lock_guard guard(reportsLock);
  return reports.size();
}

class LabelDialogTest : public settings_test::SpoolerTest {
 protected:
  // KV_MODULE_PATH is pointed at HELP_VIEWER_DIR, the folder of the help viewer double.
  // driverInstance is the test executable, whose resources hold the dialog templates searched by
  // FindDialogByTemplate.
  void SetUp() override {
    SpoolerTest::SetUp();
    setenv("KV_MODULE_PATH", HELP_VIEWER_DIR, 1);
    platform::SetSessionFolder(folder_ + "/session");
    automation::Attach();
    driverInstance = GetModuleHandleW(nullptr);
    std::lock_guard guard(reportsLock);
    reports.clear();
  }
  void TearDown() override {
    // The UI thread is joined before the store is torn down, so no dialog still reads the context
    // or the printer after SetUp's state is gone.
    if (ui_.joinable()) ui_.join();
    unsetenv("KV_MODULE_PATH");
    SpoolerTest::TearDown();
  }

  // The context of a sheet of the model's printer, as the sheet makes it.
  SheetContext& MakeContext(int model) {
    {
      // Cleared again here because loop-driven tests make a new context for each case.
      std::lock_guard guard(reportsLock);
      reports.clear();
    }
    // Replacing the pointer destroys the previous context. Each case has already joined its UI
    // thread through Finish, so no dialog still refers to it.
    context_ = std::make_unique<SheetContext>();
    SheetContext& context = *context_;
    // Set up the way a sheet sets it up: the context points at itself at both ends and carries its
    // size, a device sheet kind and permission to change settings.
    context.self = context.selfAtEnd = &context;
    context.size = kSheetContextSize;
    context.kind = SheetKind::Device;
    context.permission = true;
    context.printer = OpenModel(model);
    std::char_traits<char16_t>::copy(context.printerName, kPrinterNames[model],
                                     std::char_traits<char16_t>::length(kPrinterNames[model]) + 1);
    // working is loaded from the store, and initial keeps a copy of it as loaded.
    EXPECT_TRUE(LoadPrinterSettings(context.working, context.printer, context.printerName));
    context.initial = context.working;
    context.callback = RecordSetResult;
    context.sheetHandle = kSheetHandle;
    // A single dialog page whose handle, kFirstPage, is what the callback must receive as its page
    // argument.
    context.pageCount = 1;
    context.pages[0].kind = kPageDialog;
    context.pageHandles[0] = kFirstPage;
    // Called last, once the working settings and pages are in place.
    InitLabelPageState(context);
    return context;
  }
  SettingsImage& Working() { return context_->working; }
  LabelRecord& Slot(int slot) { return Working().device.userLabels[slot]; }
  // Starts from the model's built-in attributes. Sizes are in tenths of a millimetre, so 500 shows
  // as "50.0", and slot 4 gets label id kCustomLabelId + 8, which the tests expect to be 264.
  void FillSlot(int slot, const char16_t* name, LONG width = 500, LONG length = 300) {
    LabelRecord& label = Slot(slot);
    label = BuiltInLabelAttributes(ModelOf(Working()));
    std::char_traits<char16_t>::copy(label.name, name, std::char_traits<char16_t>::length(name) + 1);
    label.labelId = kCustomLabelId + 4 + slot;
    label.width = width;
    label.length = length;
  }

  // The editor on a user-interface thread of its own; Finish() gives its result.
  void OpenEditor(LONG mode, LONG index, const std::u16string& title) {
    // OpenLabelEditor blocks until the dialog closes, so it runs on ui_ while this thread drives
    // the window. result_ is read only after the join in Finish.
    ui_ = std::thread([this, mode, index] { result_ = OpenLabelEditor(nullptr, *context_, mode, index); });
    dialog_ = automation::WaitForWindow(title);
    ASSERT_NE(dialog_, nullptr) << "no editor";
    Idle();
  }
  // Must follow a click that ends the dialog, or the join blocks for good.
  LONG Finish() {
    ui_.join();
    return result_;
  }
  void Idle() { ASSERT_TRUE(automation::WaitIdle()); }
  HWND Control(int id) { return automation::FindControl(dialog_, id); }
  std::u16string TextOf(int id) { return automation::Text(Control(id)); }
  int Position(int spin) { return automation::Inspect(Control(spin))->position; }
  // All text is selected first, so typed characters replace it. An empty text is made by pressing
  // Delete on the selection, since nothing can be typed.
  void Retype(int id, const std::u16string& text) {
    ASSERT_TRUE(automation::SetFocusTo(Control(id)));
    SendMessageW(Control(id), EM_SETSEL, 0, -1);
    if (text.empty())
      ASSERT_TRUE(automation::PressKey(dialog_, VK_DELETE));
    else
      ASSERT_TRUE(automation::Type(Control(id), text));
    Idle();
  }
  // Leaves the focused field for the next one.
  void Leave() {
    // Tab moves focus to the next field; the tests rely on leaving a field to clamp and reformat
    // it.
    ASSERT_TRUE(automation::PressKey(dialog_, VK_TAB));
    Idle();
  }
  void Choose(int id, int index) {
    ASSERT_TRUE(automation::SelectItem(Control(id), index));
    Idle();
  }
  void Press(int id) {
    ASSERT_TRUE(automation::Click(Control(id)));
    Idle();
  }
  // A button that ends the dialog and its thread: nothing is left to wait for.
  void Close(int id) { ASSERT_TRUE(automation::Click(Control(id))); }
  // The message box that is up, answered with the button.
  std::u16string AnswerMessage(UINT expectedStyle, int button = IDOK) {
    // A message box is found by an empty title. Its caption must be the printer's name and its
    // style must match exactly, not just contain the expected flags.
    EXPECT_NE(automation::WaitForWindow(u""), nullptr);
    Idle();
    auto box = automation::CurrentMessageBox();
    // Returns a marker text instead of touching a missing box, so the caller's comparison fails
    // readably.
    if (!box) return u"(no message)";
    EXPECT_EQ(box->caption, std::u16string(context_->printerName));
    EXPECT_EQ(box->style, expectedStyle);
    EXPECT_TRUE(automation::AnswerMessageBox(button));
    Idle();
    return box->text;
  }
  // Each picture is written under KV_TEST_OUTPUT; a failed drawing is only an expectation, not a
  // stop.
  void Picture(HWND window, const std::string& name) {
    EXPECT_TRUE(automation::DrawToPng(window, std::string(KV_TEST_OUTPUT) + "/" + name + ".png"));
  }

  std::unique_ptr<SheetContext> context_;
  std::thread ui_;
  std::atomic<LONG> result_{0};
  HWND dialog_ = nullptr;
};

// The seven numeric fields, which every view must show disabled.
constexpr int kNumericEdits[] = {IDC_LABEL_WIDTH, IDC_LABEL_LENGTH, IDC_LABEL_GAP, IDC_LABEL_TOP,
                                 IDC_LABEL_LEFT,  IDC_LABEL_SPEED,  IDC_LABEL_DENSITY};

// ---- Views --------------------------------------------------------------------------------

TEST_F(LabelDialogTest, ViewsShowTheLabelReadOnlyWithACloseButton) {
  // User-label selections start at index 4 and count filled slots in order, so with slots 0 and 3
  // filled, index 5 names slot 3's label, whose width of 500 shows as "50.0".
  struct Case {
    int model;
    LONG mode, index;
    const char16_t* title;
    std::u16string name, width, length, gap, speed, density;
  } cases[] = {
      {kModelKV730Ne, kViewCatalogueLabel, 1, kViewTitle, u"幅60mm×長さ40mmラベル", u"60.0", u"40.0", u"2.0", u"100",
       u"58"},
      {kModelKV5200T, kViewCatalogueLabel, 0, kViewTitle, u"幅128mm×長さ60mmラベル", u"128.0", u"60.0", u"2.0", u"150",
       u"70"},
      {kModelKV8800T, kViewUserLabel, 5, kUserViewTitle, u"二番目", u"50.0", u"30.0", u"2.0", u"100", u"60"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.model);
    MakeContext(c.model);
    FillSlot(0, u"一番目");
    FillSlot(3, u"二番目");
    OpenEditor(c.mode, c.index, c.title);
    EXPECT_EQ(TextOf(IDC_LABEL_NAME), c.name);
    EXPECT_EQ(TextOf(IDC_LABEL_WIDTH), c.width);
    EXPECT_EQ(TextOf(IDC_LABEL_LENGTH), c.length);
    EXPECT_EQ(TextOf(IDC_LABEL_GAP), c.gap);
    EXPECT_EQ(TextOf(IDC_LABEL_TOP), u"0.0");
    EXPECT_EQ(TextOf(IDC_LABEL_SPEED), c.speed);
    EXPECT_EQ(TextOf(IDC_LABEL_DENSITY), c.density);
    for (int id : kNumericEdits) EXPECT_FALSE(IsWindowEnabled(Control(id))) << id;
    EXPECT_FALSE(IsWindowVisible(Control(IDC_LABEL_WIDTH_SPIN)));
    EXPECT_FALSE(IsWindowEnabled(Control(IDC_ISSUE_MODE)));
    EXPECT_FALSE(IsWindowVisible(Control(IDOK)));
    EXPECT_EQ(TextOf(IDCANCEL), u"閉じる(&C)");
    EXPECT_EQ(automation::Inspect(Control(IDC_DETECT_ON))->check, static_cast<UINT>(BST_CHECKED));
    // Only the model that owns an options button has it enabled.
    EXPECT_EQ(IsWindowEnabled(Control(IDC_OPTIONS_5200T)) != FALSE, c.model == kModelKV5200T);
    EXPECT_EQ(IsWindowEnabled(Control(IDC_OPTIONS_8800T)) != FALSE, c.model == kModelKV8800T);
    Picture(dialog_, "label_editor_view_" + std::to_string(c.model) + "_mode" + std::to_string(c.mode));
    Close(IDCANCEL);
    // 2 is what a closed editor returns without saving, and a view makes no callback.
    EXPECT_EQ(Finish(), 2);
    EXPECT_EQ(ReportCount(), 0u);
  }
}

TEST_F(LabelDialogTest, ASelectionNamingNoLabelOpensNothing) {
  MakeContext(kModelKV730Ne);
  FillSlot(2, u"ひとつ");
  // The label page's choice of mode by its selection.
  const LONG modes[] = {-1, kViewCatalogueLabel, kViewCatalogueLabel, kViewCatalogueLabel, kEditCustomLabel,
                        kViewUserLabel};
  // Selection -1 maps to -1, indices 0 to 2 to a catalogue view, 3 to the custom editor and 4, the
  // one filled slot, to a user view.
  for (int index = -1; index <= 4; ++index) EXPECT_EQ(LabelEditorModeFor(Working(), index), modes[index + 1]) << index;
  const struct {
    LONG mode, index;
  } cases[] = {{kViewCatalogueLabel, 3}, {kViewCatalogueLabel, -1}, {kViewUserLabel, 5}, {kViewUserLabel, 2},
               {kEditUserLabel, 1},      {kEditUserLabel, -1},      {7, 0}};
  // Called on the test thread, so an editor window would block. Each pair names no label: index 3
  // is the custom label, 5 and 2 are not user labels, edit index 1 lacks a second user label, and
  // 7 is no mode.
  for (const auto& c : cases) EXPECT_EQ(OpenLabelEditor(nullptr, *context_, c.mode, c.index), 2) << c.mode << c.index;
}

// ---- Adding and editing -------------------------------------------------------------------

TEST_F(LabelDialogTest, AddingStoresTheFieldsInTheFirstFreeSlotAndReportsOk) {
  MakeContext(kModelKV5200T);
  FillSlot(0, u"既存");
  // A stale issue mode in the edit buffer, which opening the add editor must reset to continuous.
  Working().device.editLabel.issueMode = kIssueCut;  // left over from an earlier editor
  OpenEditor(kAddUserLabel, 0, kAddTitle);
  EXPECT_EQ(TextOf(IDOK), u"登録(&R)");
  EXPECT_EQ(TextOf(IDC_LABEL_NAME), u"");
  EXPECT_EQ(automation::Focus(), Control(IDC_LABEL_NAME));
  EXPECT_EQ(TextOf(IDC_LABEL_WIDTH), u"128.0");
  EXPECT_EQ(TextOf(IDC_LABEL_SPEED), u"150");
  EXPECT_EQ(automation::Inspect(Control(IDC_ISSUE_MODE))->items.size(), 4u);
  EXPECT_EQ(Working().device.editLabel.issueMode, kIssueContinuous) << "the working label has the shown issue mode";
  Picture(dialog_, "label_editor_add_5200T");

  // Sizes are read in tenths of a millimetre: "100" becomes 1000, "45.5" becomes 455 and "3"
  // becomes 30, while speed and density are taken as typed. Leaving the speed first lets the
  // density limit follow it before the density is typed.
  Retype(IDC_LABEL_NAME, u"配送ラベル");
  Retype(IDC_LABEL_WIDTH, u"100");
  Retype(IDC_LABEL_LENGTH, u"45.5");
  Retype(IDC_LABEL_GAP, u"3");
  Retype(IDC_LABEL_SPEED, u"120");
  Leave();
  Retype(IDC_LABEL_DENSITY, u"60");
  Leave();
  Choose(IDC_LABEL_TYPE, 1);
  Choose(IDC_SENSOR_TYPE, 1);
  Choose(IDC_ISSUE_MODE, kIssueRewinder);
  Press(IDC_DETECT_OFF);
  Press(IDC_FEED_AT_JOB_END);
  Close(IDOK);
  // 1 means registered, and 2 means closed without saving.
  EXPECT_EQ(Finish(), 1);

  // Slot 0 is taken, so the label goes to slot 1 with id 256 + 4 + 1 = 261, and the page's
  // selection moves to index 1.
  const LabelRecord& saved = Slot(1);
  EXPECT_EQ(std::u16string(saved.name), u"配送ラベル");
  EXPECT_EQ(saved.labelId, 261);
  EXPECT_EQ(saved.width, 1000);
  EXPECT_EQ(saved.length, 455);
  EXPECT_EQ(saved.gap, 30);
  EXPECT_EQ(saved.speed, 120);
  EXPECT_EQ(saved.density, 60);
  EXPECT_EQ(saved.labelType, 1);
  EXPECT_EQ(saved.sensorType, 1);
  EXPECT_EQ(saved.issueMode, kIssueRewinder);
  EXPECT_EQ(saved.sensorDetect, 0);
  EXPECT_EQ(saved.feedAtJobEnd, 0);
  // Option fields the editor never touched keep the defaults of a new label.
  EXPECT_EQ(saved.headCheck, 1) << "option defaults of a new label";
  EXPECT_EQ(saved.cutUnit, 1);
  EXPECT_TRUE(context_->labels.labelSaved);
  EXPECT_EQ(context_->labels.selectedIndex, 1);
  // Saving makes exactly one callback, carrying the sheet handle, function 9, the first page and
  // result 1.
  ASSERT_EQ(ReportCount(), 1u);
  EXPECT_EQ(reports[0].sheet, kSheetHandle);
  EXPECT_EQ(reports[0].function, 9u);
  EXPECT_EQ(reports[0].page, reinterpret_cast<LPARAM>(kFirstPage));
  EXPECT_EQ(reports[0].result, 1);
}

TEST_F(LabelDialogTest, SavingRefusesWhatMayNotBeStored) {
  struct Case {
    const char* what;
    LONG mode;
    std::u16string name;
    std::u16string width;
    bool transferPeel;
    std::u16string message;
    UINT style;
    int focus;
  } cases[] = {
      {"empty name", kAddUserLabel, u"", u"80", false, u"ラベル名を必ず入力して下さい。", MB_ICONERROR, IDC_LABEL_NAME},
      {"catalogue name", kAddUserLabel, u"カスタムラベル", u"80", false,
       u"同じラベル名が存在します。\n違うラベル名にして下さい。", MB_ICONERROR, IDC_LABEL_NAME},
      {"built-in name", kAddUserLabel, u"幅40mm×長さ28mmラベル", u"80", false,
       u"同じラベル名が存在します。\n違うラベル名にして下さい。", MB_ICONERROR, IDC_LABEL_NAME},
      {"another user label's name", kEditUserLabel, u"一番目", u"80", false,
       u"同じラベル名が存在します。\n違うラベル名にして下さい。", MB_ICONERROR, IDC_LABEL_NAME},
      {"narrow transfer peeling", kAddUserLabel, u"細い", u"39.9", true,
       u"熱転写・自動剥離の場合、ラベル幅40mm未満は使用できません。", MB_ICONERROR | MB_SYSTEMMODAL, IDC_LABEL_WIDTH},
      {"narrow transfer peeling, custom", kEditCustomLabel, u"", u"39.9", true,
       u"熱転写・自動剥離の場合、ラベル幅40mm未満は使用できません。", MB_ICONERROR | MB_SYSTEMMODAL, IDC_LABEL_WIDTH},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MakeContext(kModelKV730Ne);
    FillSlot(0, u"一番目");
    FillSlot(1, u"二番目");
    // -1 is the id the page writes into a deleted slot; the name left in it must still block a
    // duplicate.
    Slot(0).labelId = -1;  // damaged: the name still counts
    // The whole working image is copied so nothing written by a refused save can go unnoticed.
    const SettingsImage before = Working();
    OpenEditor(c.mode, 1, c.mode == kAddUserLabel ? kAddTitle : c.mode == kEditUserLabel ? kEditTitle : kCustomTitle);
    // The custom label's name field is disabled, so only the width is retyped for it.
    if (c.mode != kEditCustomLabel) Retype(IDC_LABEL_NAME, c.name);
    Retype(IDC_LABEL_WIDTH, c.width);
    if (c.transferPeel) {
      // Label type 1 with peeling triggers the width rule: 39.9 becomes 399, under the 400
      // minimum. Retyping "40" then passes.
      Choose(IDC_LABEL_TYPE, 1);
      Choose(IDC_ISSUE_MODE, kIssuePeel);
    }
    Press(IDOK);
    // The case's style is combined with MB_OK, and the width message adds MB_SYSTEMMODAL.
    EXPECT_EQ(AnswerMessage(MB_OK | c.style), c.message);
    EXPECT_TRUE(IsWindow(dialog_)) << "the editor stays open";
    // Focus returns to the field that caused the refusal.
    EXPECT_EQ(automation::Focus(), Control(c.focus));
    EXPECT_EQ(ReportCount(), 0u);
    // Neither the user slots nor the custom label changed byte for byte.
    EXPECT_EQ(std::memcmp(&before.device.userLabels, &Working().device.userLabels, sizeof before.device.userLabels), 0);
    EXPECT_EQ(std::memcmp(&before.devmode.customLabel, &Working().devmode.customLabel, sizeof(LabelRecord)), 0);
    if (c.transferPeel) {
      Retype(IDC_LABEL_WIDTH, u"40");
      Close(IDOK);
      EXPECT_EQ(Finish(), 1) << "40.0 mm is accepted";
    } else {
      Close(IDCANCEL);
      EXPECT_EQ(Finish(), 2);
    }
  }
}

// Edit-mode indices count user labels alone, so index 1 with slots 0 and 4 filled edits slot 4.
// Its label keeps id 256 + 4 + 4 and may keep its own name.
TEST_F(LabelDialogTest, EditingKeepsItsSlotAndMayKeepItsName) {
  MakeContext(kModelKV8800T);
  FillSlot(0, u"一番目");
  FillSlot(4, u"二番目", 600, 400);
  Slot(4).issueMode = kIssueCut;
  Slot(4).length = 400;
  OpenEditor(kEditUserLabel, 1, kEditTitle);
  EXPECT_EQ(TextOf(IDC_LABEL_NAME), u"二番目");
  int low = 0, high = 0;
  SendMessageW(Control(IDC_LABEL_LENGTH_SPIN), UDM_GETRANGE32, reinterpret_cast<WPARAM>(&low),
               reinterpret_cast<LPARAM>(&high));
  // A cut label's length spin starts at 330, that is 33.0 mm.
  EXPECT_EQ(low, 330) << "a cut label's length range";
  Retype(IDC_LABEL_WIDTH, u"70");
  Close(IDOK);
  EXPECT_EQ(Finish(), 1);
  EXPECT_EQ(Slot(4).width, 700);
  EXPECT_EQ(Slot(4).labelId, 256 + 4 + 4);
  EXPECT_EQ(std::u16string(Slot(4).name), u"二番目");
  EXPECT_EQ(ReportCount(), 1u);
}

// The custom label keeps id 256 and its fixed name. Length "100" becomes 1000 and top "1.5"
// becomes 15, and saving it makes one callback without setting labelSaved.
TEST_F(LabelDialogTest, TheCustomLabelKeepsItsNameAndIdentifier) {
  MakeContext(kModelKV730Ne);
  OpenEditor(kEditCustomLabel, 3, kCustomTitle);
  EXPECT_FALSE(IsWindowEnabled(Control(IDC_LABEL_NAME)));
  EXPECT_EQ(TextOf(IDC_LABEL_NAME), u"カスタムラベル");
  EXPECT_EQ(TextOf(IDOK), u"&OK");
  Picture(dialog_, "label_editor_custom_730Ne");
  Retype(IDC_LABEL_LENGTH, u"100");
  Retype(IDC_LABEL_TOP, u"1.5");
  Close(IDOK);
  EXPECT_EQ(Finish(), 1);
  const LabelRecord& custom = Working().devmode.customLabel;
  EXPECT_EQ(std::u16string(custom.name), u"カスタムラベル");
  EXPECT_EQ(custom.labelId, 256);
  EXPECT_EQ(custom.length, 1000);
  EXPECT_EQ(custom.marginTop, 15);
  EXPECT_FALSE(context_->labels.labelSaved) << "only user labels count as saved";
  EXPECT_EQ(ReportCount(), 1u);
}

// ---- Fields -------------------------------------------------------------------------------

TEST_F(LabelDialogTest, TypedNumbersAreRepairedAndClampedWhenLeft) {
  // The cases run in order on one editor, each starting from what the previous one left. "6a2.3.4"
  // drops the letter and the second dot while typing, then shows one decimal once left: 62.3,
  // position 623. An empty gap leaves 0.0, 99 leaves 79.0, and a speed of 250 leaves 150.
  struct Case {
    int edit, spin;
    std::u16string typed, whileTyping, afterLeaving;
    int position;
  } cases[] = {
      {IDC_LABEL_WIDTH, IDC_LABEL_WIDTH_SPIN, u"12.34", u"12.34", u"20.0", 200},  // below the minimum
      {IDC_LABEL_WIDTH, IDC_LABEL_WIDTH_SPIN, u"6a2.3.4", u"62.34", u"62.3", 623},
      {IDC_LABEL_LENGTH, IDC_LABEL_LENGTH_SPIN, u"x", u"55.0", u"55.0", 550},  // the repair empties it
      {IDC_LABEL_GAP, IDC_LABEL_GAP_SPIN, u"", u"", u"0.0", 0},
      {IDC_LABEL_LEFT, IDC_LABEL_LEFT_SPIN, u"99", u"99", u"79.0", 790},
      {IDC_LABEL_SPEED, IDC_LABEL_SPEED_SPIN, u"250", u"250", u"150", 150},
      {IDC_LABEL_SPEED, IDC_LABEL_SPEED_SPIN, u"", u"", u"70", 70},
  };
  MakeContext(kModelKV730Ne);
  OpenEditor(kAddUserLabel, 0, kAddTitle);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.typed.begin(), c.typed.end()));
    Retype(c.edit, c.typed);
    EXPECT_EQ(TextOf(c.edit), c.whileTyping);
    Leave();
    EXPECT_EQ(TextOf(c.edit), c.afterLeaving);
    EXPECT_EQ(Position(c.spin), c.position);
  }
  // A length follows while typing, the speed only once left.
  Retype(IDC_LABEL_LENGTH, u"123.4");
  // The length spin follows at once, 123.4 giving 1234, while the speed spin still holds 70 until
  // the field is left.
  EXPECT_EQ(Position(IDC_LABEL_LENGTH_SPIN), 1234);
  Retype(IDC_LABEL_SPEED, u"90");
  EXPECT_EQ(Position(IDC_LABEL_SPEED_SPIN), 70);
  Leave();
  // An arrow shows the new position in the field's format.
  ASSERT_TRUE(automation::PressArrow(Control(IDC_LABEL_LENGTH_SPIN), true));
  Idle();
  EXPECT_EQ(TextOf(IDC_LABEL_LENGTH), u"123.5");
  Retype(IDC_LABEL_NAME, std::u16string(40, u'名'));
  // Forty typed characters are cut to 32.
  EXPECT_EQ(TextOf(IDC_LABEL_NAME).size(), 32u);
  Close(IDCANCEL);
  EXPECT_EQ(Finish(), 2);
}

TEST_F(LabelDialogTest, TheDensityFollowsSpeedAndLabelType) {
  MakeContext(kModelKV730Ne);
  Working().device.specAD.historyControl = 0;
  OpenEditor(kAddUserLabel, 0, kAddTitle);
  Retype(IDC_LABEL_DENSITY, u"99");
  Leave();
  // Density limits traced: 60 at the starting speed and 66 at 150 mm/s. Choosing label type 1
  // lowers the value to 63 at once, without leaving a field, and 90 mm/s gives 56.
  EXPECT_EQ(TextOf(IDC_LABEL_DENSITY), u"60") << "the limit at 100 mm/s";
  Retype(IDC_LABEL_SPEED, u"150");
  Leave();
  Retype(IDC_LABEL_DENSITY, u"99");
  Leave();
  EXPECT_EQ(TextOf(IDC_LABEL_DENSITY), u"66");
  Choose(IDC_LABEL_TYPE, 1);
  EXPECT_EQ(TextOf(IDC_LABEL_DENSITY), u"63") << "thermal transfer at 150 mm/s";
  Retype(IDC_LABEL_SPEED, u"90");
  Leave();
  EXPECT_EQ(TextOf(IDC_LABEL_DENSITY), u"56");
  // The limit also follows a speed changed by an arrow or by the issue mode.
  Choose(IDC_LABEL_TYPE, 0);
  Retype(IDC_LABEL_SPEED, u"150");
  Leave();
  Retype(IDC_LABEL_DENSITY, u"66");
  Leave();
  ASSERT_TRUE(automation::PressArrow(Control(IDC_LABEL_SPEED_SPIN), false));
  Idle();
  // One step down gives speed 149, which lowers the density from 66 to 65.
  EXPECT_EQ(TextOf(IDC_LABEL_SPEED), u"149");
  EXPECT_EQ(TextOf(IDC_LABEL_DENSITY), u"65");
  Choose(IDC_ISSUE_MODE, kIssuePeel);
  // Peeling forces speed 100, and the density follows to 60.
  EXPECT_EQ(TextOf(IDC_LABEL_SPEED), u"100");
  EXPECT_EQ(TextOf(IDC_LABEL_DENSITY), u"60");
  Close(IDCANCEL);
  Finish();
}

TEST_F(LabelDialogTest, IssueModeRules) {
  MakeContext(kModelKV8800T);
  OpenEditor(kAddUserLabel, 0, kAddTitle);
  Retype(IDC_LABEL_LENGTH, u"25");
  Retype(IDC_LABEL_GAP, u"2");
  Retype(IDC_LABEL_SPEED, u"150");
  Leave();
  Choose(IDC_ISSUE_MODE, kIssueCut);
  // With length 25 and gap 2, choosing cut raises both fields, with two information boxes in this
  // order: length to 33 (330) and gap to 3 (30).
  EXPECT_EQ(AnswerMessage(MB_OK | MB_ICONINFORMATION), u"ラベル長をオートカット時の下限値に変更します。");
  EXPECT_EQ(AnswerMessage(MB_OK | MB_ICONINFORMATION), u"ギャップ長をオートカット時の下限値に変更します。");
  EXPECT_EQ(TextOf(IDC_LABEL_LENGTH), u"33");
  EXPECT_EQ(Position(IDC_LABEL_LENGTH_SPIN), 330);
  EXPECT_EQ(TextOf(IDC_LABEL_GAP), u"3");
  EXPECT_EQ(Position(IDC_LABEL_GAP_SPIN), 30);
  EXPECT_EQ(automation::Focus(), Control(IDC_LABEL_LENGTH));
  // The issue mode reaches the edit buffer as soon as it is chosen, not only on saving.
  EXPECT_EQ(Working().device.editLabel.issueMode, kIssueCut) << "written at once";
  EXPECT_TRUE(IsWindowVisible(Control(IDC_FEED_AT_JOB_END)));
  Picture(dialog_, "label_editor_add_8800T_cut");

  Press(IDC_DETECT_OFF);
  Choose(IDC_ISSUE_MODE, kIssuePeel);
  EXPECT_EQ(TextOf(IDC_LABEL_SPEED), u"100");
  EXPECT_EQ(Position(IDC_LABEL_SPEED_SPIN), 100);
  // Peeling forces detection on and disables both radio buttons, even though it was turned off
  // just before.
  EXPECT_EQ(automation::Inspect(Control(IDC_DETECT_ON))->check, static_cast<UINT>(BST_CHECKED));
  EXPECT_FALSE(IsWindowEnabled(Control(IDC_DETECT_ON)));
  EXPECT_FALSE(IsWindowEnabled(Control(IDC_DETECT_OFF)));
  EXPECT_FALSE(IsWindowVisible(Control(IDC_FEED_AT_JOB_END)));
  Retype(IDC_LABEL_LENGTH, u"25");
  Leave();
  // Under peeling a length of 25 is kept and shown as "25.0".
  EXPECT_EQ(TextOf(IDC_LABEL_LENGTH), u"25.0") << "peeling takes the shorter lengths again";

  Choose(IDC_ISSUE_MODE, kIssueRewinder);
  // Rewinding enables detection and shows the feed option again.
  EXPECT_TRUE(IsWindowEnabled(Control(IDC_DETECT_OFF)));
  EXPECT_TRUE(IsWindowVisible(Control(IDC_FEED_AT_JOB_END)));
  Close(IDCANCEL);
  EXPECT_EQ(Finish(), 2);
}

// ---- Help ---------------------------------------------------------------------------------

std::u16string TakeHelpCalls() {
  // Loads the help viewer double by its bare name and returns a marker text if that fails.
  HMODULE viewer = LoadLibraryW(u"hhctrl.ocx");
  if (!viewer) return u"(no viewer)";
  // The export fills a caller's buffer of 1024 characters. The test takes once before opening the
  // editor to drop older calls, so each later take holds only the calls made since the previous
  // one.
  auto take = reinterpret_cast<void(WINAPI*)(WCHAR*, int)>(
      reinterpret_cast<ULONG_PTR>(GetProcAddress(viewer, "HelpDoubleTake")));
  WCHAR calls[1024];
  take(calls, 1024);
  FreeLibrary(viewer);
  return calls;
}

TEST_F(LabelDialogTest, HelpTopicsAndDensityGuides) {
  MakeContext(kModelKV8800T);
  constexpr char16_t kHelpPath[] = u"C:\\d\\3\\QDLBPD7.CHM";
  // std::size counts the terminating null, so the copy ends the path properly.
  std::char_traits<char16_t>::copy(context_->helpPath, kHelpPath, std::size(kHelpPath));
  TakeHelpCalls();
  OpenEditor(kAddUserLabel, 0, kAddTitle);
  Press(IDC_GUIDE_SEMI_RESIN);
  // The guide button makes two calls, an index call and then a keyword lookup that falls back to
  // the index.
  EXPECT_EQ(TakeHelpCalls(), u"C:\\d\\3\\QDLBPD7.CHM index\n"
                             u"C:\\d\\3\\QDLBPD7.CHM keyword 熱転写でセミレジンリボン使用時の濃度目安表（KV-8800T） or index\n");
  ASSERT_TRUE(automation::SetFocusTo(Control(IDC_LABEL_GAP)));
  ASSERT_TRUE(automation::PressKey(dialog_, VK_F1));
  Idle();
  // F1 on the gap field opens a popup on the help file's "::/help.txt" with the control and topic
  // numbers of that field.
  EXPECT_EQ(TakeHelpCalls(), u"C:\\d\\3\\QDLBPD7.CHM::/help.txt popup 1174 2130\n");
  Close(IDCANCEL);
  Finish();
}

// ---- Option dialogs ----------------------------------------------------------------------

TEST_F(LabelDialogTest, TheKV5200TOptionsWriteTheWorkingLabel) {
  MakeContext(kModelKV5200T24);
  OpenEditor(kAddUserLabel, 0, kAddTitle);
  // Cut issue mode is chosen first so that the cut unit is enabled in the options dialog.
  Choose(IDC_ISSUE_MODE, kIssueCut);
  HWND editor = dialog_;
  // Posted rather than sent, since the click handler runs the modal options dialog and a sent
  // message would block this thread until it closed.
  PostMessageW(editor, WM_COMMAND, MAKEWPARAM(IDC_OPTIONS_5200T, BN_CLICKED), 0);
  Idle();
  // Found by its template in the test module; it carries the editor's title.
  dialog_ = automation::FindDialogByTemplate(GetModuleHandleW(nullptr), IDD_OPTIONS_5200T);
  ASSERT_NE(dialog_, nullptr);
  EXPECT_EQ(automation::Text(dialog_), kAddTitle);
  EXPECT_TRUE(IsWindowEnabled(Control(IDC_5200T_CUT_UNIT)));
  EXPECT_EQ(automation::Inspect(Control(IDC_5200T_CHECK_WHOLE))->check, static_cast<UINT>(BST_CHECKED));
  EXPECT_EQ(automation::Inspect(Control(IDC_5200T_CHECK_OFF))->check, static_cast<UINT>(BST_UNCHECKED));
  EXPECT_EQ(automation::Inspect(Control(IDC_5200T_TIMING_START))->check, static_cast<UINT>(BST_CHECKED));
  Picture(dialog_, "label_options_5200T");
  Press(IDC_5200T_CHECK_OFF);
  Press(IDC_5200T_TIMING_COUNT);
  Retype(IDC_5200T_CHECK_COUNT, u"25");
  // "12x" is read as 12.
  Retype(IDC_5200T_CUT_UNIT, u"12x");
  // 200 is stored as 130.
  Retype(IDC_RIBBON_WIDTH, u"200");
  Press(IDC_BACKFEED_LONG_LABELS);
  // The options OK writes the edit buffer at once, while the editor stays open.
  Press(IDOK);
  const LabelRecord& working = Working().device.editLabel;
  EXPECT_EQ(working.headCheck, 0);
  EXPECT_EQ(working.headCheckTiming, 1);
  EXPECT_EQ(working.headCheckCount, 25);
  EXPECT_EQ(working.cutUnit, 12);
  EXPECT_EQ(working.ribbonWidth, 130);
  EXPECT_EQ(working.backfeedLongLabels, 0);

  dialog_ = editor;
  Retype(IDC_LABEL_NAME, u"カット");
  Close(IDOK);
  EXPECT_EQ(Finish(), 1);
  // Saving the label takes the option values from the edit buffer, together with the chosen cut
  // mode.
  EXPECT_EQ(Slot(0).headCheck, 0);
  EXPECT_EQ(Slot(0).cutUnit, 12);
  EXPECT_EQ(Slot(0).issueMode, kIssueCut);
}

TEST_F(LabelDialogTest, OptionDialogStates) {
  struct Case {
    int model;
    LONG mode, index;
    const char16_t* editorTitle;
    LONG issueMode;
    bool cutter, view;
    std::u16string hint;
  } cases[] = {
      {kModelKV8800T, kAddUserLabel, 0, kAddTitle, kIssueContinuous, false, false,
       u"※オートカッター欄は発行形式を\"オートカット\"にすると操作が可能になります。"},
      {kModelKV8800T, kEditCustomLabel, 3, kCustomTitle, kIssueCut, true, false, u""},
      {kModelKV8800T, kViewCatalogueLabel, 0, kViewTitle, kIssueContinuous, false, true, u""},
      {kModelKV5200T, kViewUserLabel, 4, kUserViewTitle, kIssueCut, false, true, u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    MakeContext(c.model);
    FillSlot(0, u"ユーザ");
    // The issue mode is set on both the user slot and the custom label, so each mode's editor
    // opens with it.
    Slot(0).issueMode = c.issueMode;
    Working().devmode.customLabel.issueMode = c.issueMode;
    OpenEditor(c.mode, c.index, c.editorTitle);
    HWND editor = dialog_;
    const bool kv8800 = c.model == kModelKV8800T;
    PostMessageW(editor, WM_COMMAND, MAKEWPARAM(kv8800 ? IDC_OPTIONS_8800T : IDC_OPTIONS_5200T, BN_CLICKED), 0);
    Idle();
    dialog_ = automation::FindDialogByTemplate(GetModuleHandleW(nullptr), kv8800 ? IDD_OPTIONS_8800T : IDD_OPTIONS_5200T);
    ASSERT_NE(dialog_, nullptr);
    const int cutEvery = kv8800 ? IDC_8800T_CUT_EVERY_UNIT : IDC_5200T_CUT_EVERY_UNIT;
    const int cutUnit = kv8800 ? IDC_8800T_CUT_UNIT : IDC_5200T_CUT_UNIT;
    // The cutter fields are enabled only for the custom label in cut mode; continuous issue leaves
    // them disabled and shows the hint instead.
    EXPECT_EQ(IsWindowEnabled(Control(cutEvery)) != FALSE, c.cutter);
    EXPECT_EQ(IsWindowEnabled(Control(cutUnit)) != FALSE, c.cutter);
    // Views disable the head-check choice, hide OK, take the view title and turn cancel into a
    // close button.
    EXPECT_EQ(IsWindowEnabled(Control(kv8800 ? IDC_8800T_CHECK_OFF : IDC_5200T_CHECK_OFF)) != FALSE, !c.view);
    EXPECT_EQ(IsWindowVisible(Control(IDOK)) != FALSE, !c.view);
    if (c.view) {
      EXPECT_EQ(automation::Text(dialog_), kViewTitle);
      EXPECT_EQ(TextOf(IDCANCEL), u"閉じる(&C)");
    }
    if (kv8800) EXPECT_EQ(TextOf(IDC_8800T_HINT), c.hint);
    if (c.cutter) {
      // Turning cut-every off also disables the cut unit.
      Press(cutEvery);  // off: the cut unit goes with it
      EXPECT_FALSE(IsWindowEnabled(Control(cutUnit)));
    }
    Picture(dialog_, "label_options_" + std::to_string(c.model) + "_mode" + std::to_string(c.mode));
    // Compared byte for byte, so even a toggled option must not reach the edit buffer when
    // cancelled.
    const LabelRecord before = Working().device.editLabel;
    Press(IDCANCEL);
    EXPECT_EQ(std::memcmp(&before, &Working().device.editLabel, sizeof before), 0) << "cancel writes nothing";
    dialog_ = editor;
    Close(IDCANCEL);
    EXPECT_EQ(Finish(), 2);
  }
}

// ---- The user-label page -------------------------------------------------------------------

class UserLabelPageTest : public LabelDialogTest {
 protected:
  // Runs a real property sheet on the UI thread, with the one user-label page receiving the
  // context through lParam; result_ takes the sheet's return value.
  void OpenPage() {
    ui_ = std::thread([this] {
      PROPSHEETPAGEW page = {};
      page.dwSize = sizeof page;
      page.hInstance = GetModuleHandleW(nullptr);
      page.pszTemplate = MAKEINTRESOURCEW(IDD_USER_LABEL_PAGE);
      page.pfnDlgProc = UserLabelPageProc;
      page.lParam = reinterpret_cast<LPARAM>(context_.get());
      PROPSHEETHEADERW header = {};
      header.dwSize = sizeof header;
      header.dwFlags = PSH_PROPSHEETPAGE;
      header.pszCaption = kSheetTitle;
      header.nPages = 1;
      header.ppsp = &page;
      result_ = static_cast<LONG>(PropertySheetW(&header));
    });
    sheet_ = automation::WaitForWindow(kSheetTitle);
    ASSERT_NE(sheet_, nullptr);
    Idle();
    dialog_ = sheet_;
  }
  std::vector<std::u16string> Entries() { return automation::Inspect(Control(IDC_USER_LABEL_LIST))->items; }
  int Selected() { return automation::Inspect(Control(IDC_USER_LABEL_LIST))->selection; }
  // The Apply button belongs to the sheet itself, so it is looked up directly there with
  // GetDlgItem.
  bool ApplyEnabled() { return IsWindowEnabled(GetDlgItem(sheet_, IDC_PS_APPLYNOW)); }
  // Adds a label through the editor: name typed, registered.
  void AddThroughEditor(const std::u16string& name) {
    // Posted because the page's click handler opens the modal editor.
    PostMessageW(Control(IDC_USER_LABEL_ADD), BM_CLICK, 0, 0);
    dialog_ = automation::WaitForWindow(kAddTitle);
    ASSERT_NE(dialog_, nullptr);
    Idle();
    Retype(IDC_LABEL_NAME, name);
    // Press, not Close: the UI thread keeps running the sheet after the editor ends.
    Press(IDOK);
    dialog_ = sheet_;
  }

  HWND sheet_ = nullptr;
};

TEST_F(UserLabelPageTest, AnEmptyStoreOffersOnlyAdding) {
  MakeContext(kModelKV730Ne);
  OpenPage();
  // With no labels stored, the list shows one placeholder entry, which is selected while edit and
  // delete are disabled.
  EXPECT_EQ(Entries(), std::vector<std::u16string>{u"(未登録)"});
  EXPECT_EQ(Selected(), 0);
  EXPECT_FALSE(IsWindowEnabled(Control(IDC_USER_LABEL_EDIT)));
  EXPECT_FALSE(IsWindowEnabled(Control(IDC_USER_LABEL_DELETE)));
  Picture(sheet_, "user_label_page_empty");

  AddThroughEditor(u"新しいラベル");
  EXPECT_EQ(Entries(), std::vector<std::u16string>{u"新しいラベル"});
  EXPECT_TRUE(IsWindowEnabled(Control(IDC_USER_LABEL_EDIT)));
  EXPECT_TRUE(ApplyEnabled()) << "the page is marked changed";
  EXPECT_EQ(ReportCount(), 1u);
  Close(IDCANCEL);
  Finish();
  // The added label stays in the working settings even after the sheet is cancelled.
  EXPECT_EQ(std::u16string(Slot(0).name), u"新しいラベル");
}

TEST_F(UserLabelPageTest, DeletedSlotIsReusedByTheNextLabel) {
  MakeContext(kModelKV730Ne);
  for (int slot = 0; slot < 5; ++slot) FillSlot(slot, (u"ラベル" + std::u16string(1, u'A' + slot)).c_str());
  OpenPage();
  Picture(sheet_, "user_label_page");
  ASSERT_TRUE(automation::SelectItem(Control(IDC_USER_LABEL_LIST), 3));
  Idle();
  // No keeps the label.
  PostMessageW(Control(IDC_USER_LABEL_DELETE), BM_CLICK, 0, 0);
  EXPECT_EQ(AnswerMessage(MB_YESNO | MB_ICONQUESTION, IDNO), u"現在選択中のユーザ定義ラベルを削除します。\nよろしいですか？");
  EXPECT_EQ(Entries().size(), 5u);
  // Answering No changes nothing, so Apply stays disabled.
  EXPECT_FALSE(ApplyEnabled());

  ASSERT_TRUE(automation::SelectItem(Control(IDC_USER_LABEL_LIST), 3));
  Idle();
  PostMessageW(Control(IDC_USER_LABEL_DELETE), BM_CLICK, 0, 0);
  AnswerMessage(MB_YESNO | MB_ICONQUESTION, IDYES);
  EXPECT_EQ(Entries(), (std::vector<std::u16string>{u"ラベルA", u"ラベルB", u"ラベルC", u"ラベルE"}));
  EXPECT_EQ(Selected(), 0);
  // The deleted slot gets id -1, the selection returns to 0, and no callback is made until the
  // sheet's OK.
  EXPECT_EQ(Slot(3).labelId, -1);
  EXPECT_TRUE(ApplyEnabled());
  EXPECT_EQ(ReportCount(), 0u) << "a deletion waits for the sheet's OK";

  AddThroughEditor(u"ラベルF");
  // The list follows slot order, so the new label reuses slot 3 (id 256 + 4 + 3 = 263), appears
  // fourth and is selected.
  EXPECT_EQ(Entries(), (std::vector<std::u16string>{u"ラベルA", u"ラベルB", u"ラベルC", u"ラベルF", u"ラベルE"}));
  EXPECT_EQ(Selected(), 3);
  EXPECT_EQ(Slot(3).labelId, 263);

  // Editing the selected entry, then the sheet's OK reports through the page.
  PostMessageW(Control(IDC_USER_LABEL_EDIT), BM_CLICK, 0, 0);
  dialog_ = automation::WaitForWindow(kEditTitle);
  ASSERT_NE(dialog_, nullptr);
  Idle();
  EXPECT_EQ(TextOf(IDC_LABEL_NAME), u"ラベルF");
  Retype(IDC_LABEL_NAME, u"ラベルG");
  Press(IDOK);
  dialog_ = sheet_;
  EXPECT_EQ(Entries()[3], u"ラベルG");
  EXPECT_EQ(Selected(), 3);
  const size_t reported = ReportCount();
  // The form name is cleared first, so finding it filled after OK proves that leaving the page
  // rebuilt it.
  Working().devmode.dm.dmFormName[0] = 0;
  Close(IDOK);
  EXPECT_EQ(Finish(), 1);
  EXPECT_EQ(ReportCount(), reported + 1);
  EXPECT_EQ(std::u16string(Working().devmode.dm.dmFormName), u"カスタムラベル") << "leaving the page rebuilds the standard fields";
}

TEST_F(UserLabelPageTest, AddingIsRefusedWhenFullOrPaused) {
  MakeContext(kModelKV5200T);
  // One slot short of full, so the added label fills the last slot (29, id 256 + 4 + 29) and the
  // list reaches 30 entries.
  for (int slot = 0; slot < kUserLabelSlots - 1; ++slot) FillSlot(slot, (u"L" + std::u16string(1, u'A' + slot)).c_str());
  OpenPage();
  AddThroughEditor(u"三十番目");
  EXPECT_EQ(Entries().size(), 30u);
  EXPECT_EQ(Slot(29).labelId, 256 + 4 + 29);

  PostMessageW(Control(IDC_USER_LABEL_ADD), BM_CLICK, 0, 0);
  EXPECT_EQ(AnswerMessage(MB_OK | MB_ICONERROR),
            u"ユーザ定義ラベルの登録数が、最大の30になりました。\n\n追加したい場合は、いつくか削除して下さい。");
  // A refused add opens no editor.
  EXPECT_EQ(automation::FindWindowByCaption(kAddTitle), nullptr);

  // Marks the printer paused in the test store; from then on adding and editing both answer with
  // the system-modal spooler message.
  ASSERT_EQ(platform::spooler::UpdatePrinterRecord(Record(kPrinterNames[kModelKV5200T]).id,
                                                   [](platform::spooler::PrinterRecord& record) {
                                                     record.status = PRINTER_STATUS_PAUSED;
                                                     return static_cast<DWORD>(ERROR_SUCCESS);
                                                   }),
            static_cast<DWORD>(ERROR_SUCCESS));
  for (int button : {IDC_USER_LABEL_ADD, IDC_USER_LABEL_EDIT}) {
    PostMessageW(Control(button), BM_CLICK, 0, 0);
    EXPECT_EQ(AnswerMessage(MB_OK | MB_ICONERROR | MB_SYSTEMMODAL), u"スプーラが停止しています。\nパソコンを再起動して下さい。");
  }
  Close(IDCANCEL);
  Finish();
}

}  // namespace
