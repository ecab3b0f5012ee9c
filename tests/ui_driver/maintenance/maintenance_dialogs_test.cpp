// The maintenance settings and the program installation, driven as a user
// would through the automation interface, against a live printer stand-in
// over the whole road: the access codes, the settings dialogs and menus of
// every model family, the counters and their reconciliation, saving into the
// printer spec of the sheet's working image, and a program file installed.
#include "maintenance/maintenance_dialogs.h"

#include <commctrl.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>

#include "commands.h"
#include "label_job.h"
#include "maintenance/access_codes.h"
#include "maintenance/maintenance_dialogs_resource.h"
#include "messages.h"
#include "platform/automation.h"
#include "platform/settings.h"
#include "platform/spooler_monitors.h"
#include "road_fixture.h"
#include "ui_driver.h"

namespace {

namespace automation = platform::automation;
using road::LivePrinter;

std::atomic<int> changeNotices{0};

// The property sheet the page sits in: it counts the page's change notices.
LRESULT CALLBACK SheetProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == PSM_CHANGED) ++changeNotices;
  return DefWindowProcW(window, message, wParam, lParam);
}

constexpr char16_t kSheetClass[] = u"KvTestSheet";

std::atomic<int> informationOpened{0};

const std::u16string kWrongCode = u"パスワードが違います。";

class MaintenanceDialogs : public road::RoadTest {
 protected:
  void SetUp() override {
    RoadTest::SetUp();
    platform::SetSessionFolder(folder_ + "/session");
    automation::Attach();
    driverInstance = GetModuleHandleW(nullptr);
    INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_STANDARD_CLASSES | ICC_UPDOWN_CLASS};
    InitCommonControlsEx(&controls);
    WNDCLASSW sheetClass = {};
    sheetClass.lpfnWndProc = SheetProc;
    sheetClass.hInstance = driverInstance;
    sheetClass.lpszClassName = kSheetClass;
    RegisterClassW(&sheetClass);
    changeNotices = 0;
  }
  void TearDown() override {
    if (ui_.joinable()) ui_.join();
    if (context_ && context_->printer) ClosePrinter(context_->printer);
    context_.reset();
    printer_.reset();
    RoadTest::TearDown();
  }

  // A live printer of the model with the state given, the printer "KV"
  // reaching it, and the context of a printer-properties sheet for it.
  void Start(int model, kvprinter::PrinterState* state = nullptr) {
    model_ = model;
    printer_ = std::make_unique<LivePrinter>(model, state);
    ASSERT_TRUE(printer_->opened);
    AddPrinter(model, printer_->DataPort(), printer_->StatusPort());
    context_ = std::make_unique<kv::ui::SheetContext>();
    std::memset(context_.get(), 0, sizeof(kv::ui::SheetContext));
    context_->self = context_->selfAtEnd = context_.get();
    context_->size = kv::ui::kSheetContextSize;
    context_->kind = kv::ui::SheetKind::Device;
    context_->permission = true;
    std::char_traits<char16_t>::copy(context_->printerName, road::kPrinterName,
                                     std::char_traits<char16_t>::length(road::kPrinterName) + 1);
    PRINTER_DEFAULTSW defaults = {nullptr, nullptr, PRINTER_ALL_ACCESS};
    ASSERT_TRUE(OpenPrinterW(context_->printerName, &context_->printer, &defaults));
    ASSERT_TRUE(kv::LoadPrinterSettings(context_->working, context_->printer, context_->printerName));
    context_->initial = context_->working;
    kv::ui::InitMaintenanceDialogState(*context_);
  }
  kvprinter::PrinterState StateOf(int model) {
    return kvprinter::default_state(kvprinter::all_models()[static_cast<size_t>(model)]);
  }

  // Runs an entry point on a user-interface thread of its own, from a page
  // inside a sheet window; Finish() waits for it to return.
  void Open(void (*entry)(HWND, kv::ui::SheetContext&)) {
    ui_ = std::thread([this, entry] {
      HWND sheet = CreateWindowExW(0, kSheetClass, u"KV のプロパティ", WS_OVERLAPPEDWINDOW, 0, 0, 400, 300, nullptr,
                                   nullptr, driverInstance, nullptr);
      HWND page = CreateWindowExW(0, u"STATIC", u"", WS_CHILD | WS_VISIBLE, 0, 0, 300, 200, sheet, nullptr,
                                  driverInstance, nullptr);
      entry(page, *context_);
      DestroyWindow(sheet);
    });
  }
  void Finish() {
    ASSERT_TRUE(ui_.joinable());
    ui_.join();
  }

  void Idle() { ASSERT_TRUE(automation::WaitIdle(0, 30000)); }
  HWND Window(const std::u16string& caption) {
    HWND window = automation::WaitForWindow(caption, 30000);
    EXPECT_NE(window, nullptr) << "no window";
    Idle();
    return window;
  }
  static HWND Item(HWND dialog, int id) { return automation::FindControl(dialog, id); }
  void Press(HWND dialog, int id) {
    ASSERT_TRUE(automation::Click(Item(dialog, id)));
    Idle();
  }
  void Retype(HWND dialog, int id, const std::u16string& text) {
    HWND edit = Item(dialog, id);
    SendMessageW(edit, EM_SETSEL, 0, -1);
    automation::Type(edit, text);
    Idle();
  }
  // The message box that is up: its text (and, when given, the button Enter
  // would give) checked, then answered.
  void Answer(const std::u16string& text, int button, int defaultButton = 0) {
    ASSERT_NE(automation::WaitForWindow(u"", 30000), nullptr);
    Idle();
    auto box = automation::CurrentMessageBox();
    ASSERT_TRUE(box);
    EXPECT_EQ(box->text, text);
    EXPECT_EQ(box->caption, road::kPrinterName);
    if (defaultButton) {
      EXPECT_EQ(box->defaultButton, defaultButton);
    }
    ASSERT_TRUE(automation::AnswerMessageBox(button));
    Idle();
  }
  // The answer to a numbered text of this part, formatted like the dialogs.
  static std::u16string Text(UINT number) {
    WCHAR text[512] = {};
    LoadStringW(driverInstance, number, text, 512);
    return text;
  }
  static std::u16string Formatted(UINT number, std::initializer_list<int> values) {
    std::u16string format = Text(number), out;
    auto value = values.begin();
    for (size_t at = 0; at < format.size(); ++at) {
      if (format[at] == u'%' && at + 1 < format.size() && format[at + 1] == u'd') {
        for (char c : std::to_string(*value++)) out += static_cast<char16_t>(c);
        ++at;
      } else {
        out += format[at];
      }
    }
    return out;
  }
  // Types the access code and presses OK.
  void EnterCode(const std::u16string& code) {
    HWND access = Window(u"パスワードの入力");
    if (!code.empty()) Retype(access, IDC_ACCESS_CODE, code);
    ASSERT_TRUE(automation::Click(Item(access, IDOK)));
  }
  // The maintenance a code opens: the dialog of the KV-730Ne and KV-8800T,
  // or a menu of the KV-5200T models and one of its settings dialogs.
  HWND OpenSettings(const std::u16string& code, const std::u16string& menuCaption, int menuButton,
                    const std::u16string& caption) {
    Open(kv::ui::OpenMaintenanceSettings);
    EnterCode(code);
    if (!menuCaption.empty()) Press(Window(menuCaption), menuButton);
    return Window(caption);
  }
  // Closes a settings dialog by its button and then the menu and the rest.
  void CloseAll(HWND dialog, int button, const std::u16string& menuCaption = u"") {
    Press(dialog, button);
    if (!menuCaption.empty()) Press(Window(menuCaption), IDCANCEL);
    Finish();
  }

  std::u16string Shown(HWND dialog, int id) { return automation::Text(Item(dialog, id)); }
  std::string LastRequest(std::string_view mnemonic) {
    auto lines = printer_->Records(mnemonic);
    return lines.empty() ? std::string() : LivePrinter::Text(lines.back(), "request");
  }
  void Picture(HWND window, const std::string& name) {
    EXPECT_TRUE(automation::DrawToPng(window, std::string(KV_TEST_OUTPUT) + "/" + name + ".png"));
  }

  int model_ = 0;
  std::unique_ptr<LivePrinter> printer_;
  std::unique_ptr<kv::ui::SheetContext> context_;
  std::thread ui_;
};

// ---- Access codes ------------------------------------------------------------

TEST_F(MaintenanceDialogs, AccessCodesOpenTheirMaintenancePerModelFamily) {
  struct Case {
    int model;
    const char16_t* code;
    const char16_t* opens;  // null: refused
    bool advanced;
  };
  const Case cases[] = {
      {0, u"472", u"高度なメンテナンス", false},
      {0, u"864", u"メンテナンス", false},
      {3, u"999", nullptr, false},
      {0, u"", nullptr, false},
      {3, u"472", u"高度なメンテナンス", false},
      {1, u"472", u"高度なメンテナンスメニュー", true},
      {2, u"864", u"メンテナンスメニュー", false},
      {1, u"47", nullptr, false},
      {1, u"4720", nullptr, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.model) + " " +
                 std::string(c.code, c.code + std::char_traits<char16_t>::length(c.code)));
    Start(c.model);
    Open(kv::ui::OpenMaintenanceSettings);
    EnterCode(c.code);
    if (!c.opens) {
      Answer(kWrongCode, IDOK);
      Picture(Window(u"パスワードの入力"), "access_code");
      HWND access = Window(u"パスワードの入力");
      EXPECT_EQ(automation::Focus(), Item(access, IDC_ACCESS_CODE));
      EXPECT_TRUE(Item(access, IDC_ACCESS_CODE) &&
                  (automation::Inspect(Item(access, IDC_ACCESS_CODE))->style & ES_PASSWORD));
      // Masked also for whoever reads the desktop's description.
      const std::u16string code = c.code;
      if (!code.empty()) {
        EXPECT_EQ(automation::DescribeDesktopWindow(access).find("\"text\":\"" + std::string(code.begin(), code.end()) +
                                                                 "\""),
                  std::string::npos);
      }
      Press(access, IDCANCEL);
    } else {
      HWND opened = Window(c.opens);
      ASSERT_NE(opened, nullptr);
      Picture(opened, "opened_model" + std::to_string(c.model) + "_" + std::to_string(c.advanced) +
                          std::to_string(std::u16string(c.opens).size()));
      EXPECT_EQ(context_->maintenance.advanced, c.advanced);
      Press(opened, IDCANCEL);
    }
    Finish();
    EXPECT_EQ(automation::FindWindowByCaption(u"パスワードの入力"), nullptr);
    TearDown();
    SetUp();
  }
}

TEST_F(MaintenanceDialogs, AccessCodesAreReadOnlyByAdministrators) {
  Start(1);
  PRINTER_DEFAULTSW administer = {nullptr, nullptr, PRINTER_ALL_ACCESS};
  HANDLE admin = nullptr;
  ASSERT_TRUE(OpenPrinterW(context_->printerName, &admin, &administer));
  const std::u16string code = u"135";
  std::u16string valueName = kv::maintenance::kServiceAccessCodeValue;
  ASSERT_EQ(
      SetPrinterDataW(admin, valueName.data(), REG_SZ, reinterpret_cast<BYTE*>(const_cast<char16_t*>(code.c_str())),
                      static_cast<DWORD>((code.size() + 1) * 2)),
      0u);
  std::u16string other = u"Note";
  ASSERT_EQ(SetPrinterDataW(admin, other.data(), REG_SZ, reinterpret_cast<BYTE*>(const_cast<char16_t*>(code.c_str())),
                            static_cast<DWORD>((code.size() + 1) * 2)),
            0u);
  BYTE data[64];
  DWORD type = 0, size = 0;
  EXPECT_EQ(GetPrinterDataW(admin, valueName.data(), &type, data, sizeof data, &size), 0u);
  ClosePrinter(admin);

  using kv::maintenance::AccessLevel;
  using kv::maintenance::CheckAccessCode;
  // The changed code replaces its default; the other keeps its own.
  EXPECT_EQ(CheckAccessCode(road::kPrinterName, u"135"), AccessLevel::Service);
  EXPECT_EQ(CheckAccessCode(road::kPrinterName, u"472"), AccessLevel::None);
  EXPECT_EQ(CheckAccessCode(road::kPrinterName, u"864"), AccessLevel::Maintenance);

  // An ordinary user reads neither the value nor, through it, the code.
  platform::SetCurrentUser("user", false);
  HANDLE user = nullptr;
  ASSERT_TRUE(OpenPrinterW(context_->printerName, &user, nullptr));
  EXPECT_EQ(GetPrinterDataW(user, valueName.data(), &type, data, sizeof data, &size),
            static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_EQ(GetPrinterDataW(user, other.data(), &type, data, sizeof data, &size), 0u);
  ClosePrinter(user);
  EXPECT_EQ(CheckAccessCode(road::kPrinterName, u"135"), AccessLevel::None);
  platform::SetCurrentUser("ab", true);

  // A stored value that is no code opens nothing, not even with the default.
  ASSERT_TRUE(OpenPrinterW(context_->printerName, &admin, &administer));
  DWORD number = 472;
  ASSERT_EQ(SetPrinterDataW(admin, valueName.data(), REG_DWORD, reinterpret_cast<BYTE*>(&number), sizeof number), 0u);
  ClosePrinter(admin);
  EXPECT_EQ(CheckAccessCode(road::kPrinterName, u"472"), AccessLevel::None);
}

// ---- Spin fields ----------------------------------------------------------------

// Typed values are brought into the field's range, which depends on the
// model, when the field loses the focus; the up-down control has that range.
TEST_F(MaintenanceDialogs, SpinFieldsKeepTheirModelsRange) {
  struct Case {
    int model;
    const char16_t* menu;
    int button;
    const char16_t* dialog;
    int field;  // position in the dialog's table
    const char16_t* typed;
    const char16_t* shown;
    int low, high;
  };
  const Case cases[] = {
      {0, nullptr, 0, u"メンテナンス", 9, u"999", u"250", 1, 250},      // headWarnDistance
      {3, nullptr, 0, u"メンテナンス", 10, u"100", u"360", 360, 2400},  // gapSensorOffset, KV-8800T
      {0, nullptr, 0, u"メンテナンス", 7, u"-99", u"-40", -40, 40},     // densityRateColdDirect
      {2, u"メンテナンスメニュー", IDC_MENU_BODY, u"メンテナンス－本体設定", 3, u"200", u"175", 1, 175},
      {1, u"メンテナンスメニュー", IDC_MENU_BODY, u"メンテナンス－本体設定", 3, u"200", u"200", 1, 250},
      {1, u"高度なメンテナンスメニュー", IDC_MENU_ADVANCED_MOTOR, u"メンテナンス－高度なモーター設定", 0, u"-99",
       u"-60", -60, 60},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field);
    Start(c.model);
    const bool advanced = c.menu && std::u16string(c.menu) == u"高度なメンテナンスメニュー";
    HWND dialog =
        OpenSettings(c.menu ? (advanced ? u"472" : u"864") : u"864", c.menu ? c.menu : u"", c.button, c.dialog);
    const int edit = IDC_FIELD_FIRST + c.field;
    Retype(dialog, edit, c.typed);
    ASSERT_TRUE(automation::SetFocusTo(Item(dialog, IDCANCEL)));
    Idle();
    EXPECT_EQ(Shown(dialog, edit), c.shown);
    auto upDown = automation::Inspect(Item(dialog, IDC_FIELD_SECOND + c.field));
    ASSERT_TRUE(upDown);
    EXPECT_EQ(upDown->low, c.low);
    EXPECT_EQ(upDown->high, c.high);
    EXPECT_EQ(upDown->buddy, Item(dialog, edit));
    EXPECT_EQ(automation::Inspect(Item(dialog, edit))->limit, 4u);
    CloseAll(dialog, IDCANCEL, c.menu ? c.menu : u"");
    TearDown();
    SetUp();
  }
}

// T1 is limited by T2 and T3 as they stand: T1 + T2 + T3 <= 99 on the
// KV-730Ne, 2 T1 + 2 T2 + T3 <= 100 on the others.
TEST_F(MaintenanceDialogs, HistoryControlLimitsEachTimeFromTheOthers) {
  struct Case {
    int model;
    int t1, t2, t3;  // positions in the table
    const char16_t* menu;
    const char16_t* dialog;
    const char16_t* t1Shown;
  };
  const Case cases[] = {
      {0, 3, 4, 5, nullptr, u"メンテナンス", u"59"},
      {1, 5, 6, 7, u"メンテナンスメニュー", u"メンテナンス－発行設定", u"20"},
      {3, 3, 4, 5, nullptr, u"メンテナンス", u"20"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.model);
    Start(c.model);
    HWND dialog = OpenSettings(u"864", c.menu ? c.menu : u"", IDC_MENU_ISSUE, c.dialog);
    Retype(dialog, IDC_FIELD_FIRST + c.t2, u"20");
    Retype(dialog, IDC_FIELD_FIRST + c.t3, u"20");
    Retype(dialog, IDC_FIELD_FIRST + c.t1, u"99");
    ASSERT_TRUE(automation::SetFocusTo(Item(dialog, IDCANCEL)));
    Idle();
    EXPECT_EQ(Shown(dialog, IDC_FIELD_FIRST + c.t1), c.t1Shown);
    // The up-down control stops at the limit, and T3's limit follows the rest.
    ASSERT_TRUE(automation::PressArrow(Item(dialog, IDC_FIELD_SECOND + c.t1), true));
    Idle();
    EXPECT_EQ(Shown(dialog, IDC_FIELD_FIRST + c.t1), c.t1Shown);
    Retype(dialog, IDC_FIELD_FIRST + c.t3, u"99");
    ASSERT_TRUE(automation::SetFocusTo(Item(dialog, IDCANCEL)));
    Idle();
    EXPECT_EQ(Shown(dialog, IDC_FIELD_FIRST + c.t3), u"20");
    CloseAll(dialog, IDCANCEL, c.menu ? c.menu : u"");
    TearDown();
    SetUp();
  }
}

// ---- Saving ----------------------------------------------------------------------

TEST_F(MaintenanceDialogs, SavingWritesThePrinterSpecAndMarksTheSheet) {
  for (int model : {0, 3}) {
    SCOPED_TRACE(model);
    Start(model);
    // Something stored in the KV-8800T group before: the KV-730Ne clears it.
    context_->working.device.specAD.historyT0 = 7;
    HWND dialog = OpenSettings(u"864", u"", 0, u"メンテナンス");
    EXPECT_EQ(Shown(dialog, IDC_HEAD_KM), u"012");
    EXPECT_EQ(automation::Inspect(Item(dialog, IDC_FIELD_FIRST + 18))->enabled, model == 3);
    Retype(dialog, IDC_FIELD_FIRST + 9, u"45");    // headWarnDistance
    Retype(dialog, IDC_FIELD_FIRST + 13, u"200");  // cutterOffset
    Press(dialog, IDC_FIELD_SECOND + 0);           // historyControl: "しない"
    Retype(dialog, IDC_FIELD_FIRST + 18, u"9");    // historyT0
    Picture(dialog, "maintenance_model" + std::to_string(model));
    const int before = changeNotices;
    Press(dialog, IDOK);
    Finish();
    const kv::PrinterSpecAD& spec = context_->working.device.specAD;
    EXPECT_EQ(spec.headWarnDistance, 45);
    EXPECT_EQ(spec.cutterOffset, 200);
    EXPECT_EQ(spec.historyControl, 0);
    EXPECT_EQ(spec.historyT0, model == 3 ? 9 : 0);
    EXPECT_GT(changeNotices, before);
    // The warning distance goes to the printer every time.
    EXPECT_EQ(LastRequest("LRS"), std::string(kv::maintenance::WarningDistanceRequest(model, 45).text()));
    TearDown();
    SetUp();
  }
}

// The body settings send the warning distance only when it changed; the
// motor dialog's full-width captions name the model's width.
TEST_F(MaintenanceDialogs, BodySettingsSendAChangedWarningDistanceOnly) {
  Start(2);
  HWND dialog = OpenSettings(u"864", u"メンテナンスメニュー", IDC_MENU_BODY, u"メンテナンス－本体設定");
  EXPECT_EQ(Shown(dialog, IDC_FIELD_FIRST + 3), u"30");  // as the printer reports it
  EXPECT_EQ(Shown(dialog, IDC_CUT_COUNT), u"00,000,000");
  Picture(dialog, "body_settings_model2");
  const size_t sent = printer_->Records("LRS").size();
  Retype(dialog, IDC_FIELD_FIRST + 0, u"70");
  Press(dialog, IDOK);
  EXPECT_EQ(printer_->Records("LRS").size(), sent);
  EXPECT_EQ(context_->working.device.specB.paperOutSensitivity, 70);
  EXPECT_EQ(context_->working.device.specB.headWarnDistance, 30);
  Press(Window(u"メンテナンスメニュー"), IDC_MENU_BODY);
  dialog = Window(u"メンテナンス－本体設定");
  Retype(dialog, IDC_FIELD_FIRST + 3, u"90");
  Press(dialog, IDOK);
  EXPECT_EQ(LastRequest("LRS"), std::string(kv::maintenance::WarningDistanceRequest(2, 90).text()));
  Press(Window(u"メンテナンスメニュー"), IDC_MENU_MOTOR);
  dialog = Window(u"メンテナンス－モーター設定");
  EXPECT_EQ(Shown(dialog, IDC_FIELD_CAPTION + 1), u"112mm幅 内部巻取りトルク");
  Picture(dialog, "motor_settings_model2");
  CloseAll(dialog, IDCANCEL, u"メンテナンスメニュー");
}

// ---- Counters ----------------------------------------------------------------------

// The printer reports 23 km 456 m 789 mm; the sheet last stored 30 km.
TEST_F(MaintenanceDialogs, AShorterBodyDistanceIsWrittenBackOrKeptAsTheUserSays) {
  struct Case {
    int answer490, answer491;  // 0: not asked
    const char16_t* shownKm;
    SHORT storedKm;
    bool writtenBack;
  };
  const Case cases[] = {
      {IDYES, 0, u"030", 30, true},
      {IDNO, IDYES, u"023", 23, false},
      {IDNO, IDNO, u"???", 30, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer491);
    Start(0);
    context_->working.device.specAD.bodyDistanceKm = 30;
    Open(kv::ui::OpenMaintenanceSettings);
    EnterCode(u"864");
    Answer(Formatted(490, {23, 456, 789, 30, 0, 0}), c.answer490, IDYES);
    if (c.answer491) Answer(Formatted(491, {23, 456, 789}), c.answer491, IDYES);
    HWND dialog = Window(u"メンテナンス");
    EXPECT_EQ(Shown(dialog, IDC_BODY_KM), c.shownKm);
    EXPECT_EQ(context_->working.device.specAD.bodyDistanceKm, c.storedKm);
    EXPECT_EQ(LastRequest("LRS").ends_with("030000000"), c.writtenBack);
    CloseAll(dialog, IDCANCEL);
    TearDown();
    SetUp();
  }
  // A larger one (1 km against 0 km 999 m 999 mm) is kept without a question.
  kvprinter::PrinterState state = StateOf(1);
  state.bodyDistanceMm = 1000000;
  Start(1, &state);
  const size_t boxes = automation::MessageBoxes().size();
  context_->working.device.specB.bodyDistanceM = 999;
  context_->working.device.specB.bodyDistanceMm = 999;
  context_->working.device.specB.paperOutSensitivity = 12;  // not confirmed yet
  HWND dialog = OpenSettings(u"864", u"メンテナンスメニュー", IDC_MENU_BODY, u"メンテナンス－本体設定");
  EXPECT_EQ(Shown(dialog, IDC_BODY_KM) + Shown(dialog, IDC_BODY_M) + Shown(dialog, IDC_BODY_MM), u"001000000");
  EXPECT_EQ(context_->working.device.specB.bodyDistanceKm, 1);
  // Stored at once, without the sheet's OK.
  kv::DeviceSettings stored{};
  DWORD type = 0, size = 0;
  std::u16string value = kv::kPrivateDevmodeValue;
  ASSERT_EQ(
      GetPrinterDataW(context_->printer, value.data(), &type, reinterpret_cast<BYTE*>(&stored), sizeof stored, &size),
      0u);
  EXPECT_EQ(stored.specB.bodyDistanceKm, 1);
  EXPECT_EQ(stored.specB.bodyDistanceM, 0);
  EXPECT_EQ(stored.specB.paperOutSensitivity, 80);  // the sheet's OK decides about that
  EXPECT_EQ(automation::MessageBoxes().size(), boxes);
  CloseAll(dialog, IDCANCEL, u"メンテナンスメニュー");
}

TEST_F(MaintenanceDialogs, ClearingTheCounters) {
  kvprinter::PrinterState state = StateOf(1);
  state.cutCount = 1234567;
  Start(1, &state);
  // Through the normal menu the body distance cannot be cleared.
  HWND dialog = OpenSettings(u"864", u"メンテナンスメニュー", IDC_MENU_BODY, u"メンテナンス－本体設定");
  EXPECT_FALSE(automation::ChooseMenuItem(dialog, ID_CLEAR_BODY_DISTANCE));
  EXPECT_EQ(Shown(dialog, IDC_CUT_COUNT), u"01,234,567");
  CloseAll(dialog, IDCANCEL, u"メンテナンスメニュー");

  dialog = OpenSettings(u"472", u"高度なメンテナンスメニュー", IDC_MENU_BODY, u"メンテナンス－本体設定");
  Picture(dialog, "body_settings_advanced_model1");
  ASSERT_TRUE(automation::ChooseMenuItem(dialog, ID_CLEAR_HEAD_DISTANCE));
  Answer(Text(492), IDYES, IDNO);
  Answer(Text(495), IDOK);
  EXPECT_EQ(Shown(dialog, IDC_HEAD_KM) + Shown(dialog, IDC_HEAD_M) + Shown(dialog, IDC_HEAD_MM), u"000000000");
  ASSERT_TRUE(automation::ChooseMenuItem(dialog, ID_CLEAR_BODY_DISTANCE));
  Answer(Text(493), IDYES);
  Answer(Text(494), IDNO);  // the second question stops it
  EXPECT_EQ(Shown(dialog, IDC_BODY_KM), u"023");
  ASSERT_TRUE(automation::ChooseMenuItem(dialog, ID_CLEAR_BODY_DISTANCE));
  Answer(Text(493), IDYES);
  Answer(Text(494), IDYES);
  Answer(Text(496), IDOK);
  EXPECT_EQ(Shown(dialog, IDC_BODY_KM) + Shown(dialog, IDC_BODY_M) + Shown(dialog, IDC_BODY_MM), u"000000000");
  ASSERT_TRUE(automation::ChooseMenuItem(dialog, ID_CLEAR_CUT_COUNT));
  Answer(Text(518), IDYES);
  Answer(Text(517), IDOK);
  EXPECT_EQ(Shown(dialog, IDC_CUT_COUNT), u"00,000,000");
  EXPECT_TRUE(automation::Inspect(Item(dialog, IDOK))->enabled);
  CloseAll(dialog, IDCANCEL, u"高度なメンテナンスメニュー");

  // The advanced dialog of the other models shows no distances: it closes.
  TearDown();
  SetUp();
  Start(0);
  dialog = OpenSettings(u"472", u"", 0, u"高度なメンテナンス");
  Retype(dialog, IDC_FIELD_FIRST + 0, u"99");
  Picture(dialog, "advanced_maintenance_model0");
  ASSERT_TRUE(automation::ChooseMenuItem(dialog, ID_CLEAR_BODY_DISTANCE));
  Answer(Text(493), IDYES);
  Answer(Text(494), IDYES);
  Answer(Text(496), IDOK);
  Finish();
  EXPECT_EQ(context_->working.device.specAD.gapPlusTolerance, 10);
  EXPECT_EQ(changeNotices, 0);
}

// A printer that rejects or does not answer: the message of the exchange,
// the distances stay "???", the dialog still edits the spec.
TEST_F(MaintenanceDialogs, RejectionsAndSilence) {
  struct Case {
    const char* how;
    UINT message;
  };
  for (const Case& c : {Case{"rejected", 458}, Case{"silent", 497}}) {
    SCOPED_TRACE(c.how);
    kvprinter::PrinterState state = StateOf(1);
    (std::string(c.how) == "rejected" ? state.rejected : state.silent) = {"LRS", "CPS"};
    Start(1, &state);
    Open(kv::ui::OpenMaintenanceSettings);
    EnterCode(u"472");
    Press(Window(u"高度なメンテナンスメニュー"), IDC_MENU_BODY);
    Answer(kv::maintenance::MessageText(c.message), IDOK);
    Answer(kv::maintenance::MessageText(c.message), IDOK);
    HWND dialog = Window(u"メンテナンス－本体設定");
    EXPECT_EQ(Shown(dialog, IDC_HEAD_KM), u"???");
    EXPECT_EQ(Shown(dialog, IDC_CUT_COUNT), u"???");
    // A failed clearing keeps the display.
    ASSERT_TRUE(automation::ChooseMenuItem(dialog, ID_CLEAR_HEAD_DISTANCE));
    Answer(Text(492), IDYES);
    Answer(kv::maintenance::MessageText(c.message), IDOK);
    EXPECT_EQ(Shown(dialog, IDC_HEAD_KM), u"???");
    // The changed warning distance cannot be sent: saved all the same.
    Retype(dialog, IDC_FIELD_FIRST + 3, u"99");
    Press(dialog, IDOK);
    Answer(kv::maintenance::MessageText(c.message), IDOK);
    Answer(Text(535), IDOK);
    EXPECT_EQ(context_->working.device.specB.headWarnDistance, 99);
    Press(Window(u"高度なメンテナンスメニュー"), IDCANCEL);
    Finish();
    TearDown();
    SetUp();
  }
}

// A value saved in a maintenance dialog and stored as the sheet's OK stores
// the working image reaches the next label's spec record at the printer.
TEST_F(MaintenanceDialogs, ASavedSpecReachesTheNextLabel) {
  Start(1);
  platform::spooler::PrinterRecord record;
  ASSERT_EQ(platform::spooler::FindPrinterRecord(road::kPrinterName, record), 0u);
  ASSERT_EQ(platform::spooler::StoreDriverDefaultDevMode(record.id), 0u);
  HWND dialog =
      OpenSettings(u"472", u"高度なメンテナンスメニュー", IDC_MENU_ADVANCED_ISSUE, u"メンテナンス－高度な発行設定");
  Retype(dialog, IDC_FIELD_FIRST + 15, u"123");  // peelStopTime
  CloseAll(dialog, IDOK, u"高度なメンテナンスメニュー");
  EXPECT_EQ(context_->working.device.specB.peelStopTime, 123);
  ASSERT_TRUE(kv::StoreDeviceSettings(context_->working, context_->printer));

  kvprint::LabelJob job;
  job.printer = road::kPrinterName;
  job.pages.emplace_back();
  kvprint::JobOutcome outcome = kvprint::PrintLabelJob(job, nullptr);
  ASSERT_TRUE(outcome.printed) << outcome.message;
  ASSERT_TRUE(printer_->AwaitRecord("PRS"));
  const auto records = printer_->Records("PRS");
  const kvprinter::JsonValue* fields = LivePrinter::Member(records[0], "fields");
  ASSERT_NE(fields, nullptr);
  const kvprinter::JsonValue* peelStopTime = LivePrinter::Member(*fields, "peelStopTime");
  ASSERT_NE(peelStopTime, nullptr);
  EXPECT_EQ(peelStopTime->integer, 123);
}

// ---- Menus of the KV-5200T models --------------------------------------------------

TEST_F(MaintenanceDialogs, SpecInitialisationAndTorquePresets) {
  Start(2);
  informationOpened = 0;
  context_->maintenance.openPrinterInformation = [](HWND, kv::ui::SheetContext&) { ++informationOpened; };
  kv::PrinterSpecB& spec = context_->working.device.specB;
  spec.bodyDistanceKm = 5;
  spec.slowUpSteps = 17;
  spec.rearTorqueLarge = 11;
  Open(kv::ui::OpenMaintenanceSettings);
  EnterCode(u"472");
  HWND menu = Window(u"高度なメンテナンスメニュー");
  Picture(menu, "advanced_menu_model2");
  Press(menu, IDC_MENU_INITIALISE);
  Answer(Text(519), IDNO);
  EXPECT_EQ(spec.slowUpSteps, 17);
  EXPECT_EQ(changeNotices, 0);
  Press(menu, IDC_MENU_INITIALISE);
  Answer(Text(519), IDYES);
  Answer(Text(520), IDOK);
  EXPECT_EQ(spec.slowUpSteps, 400);  // the 24 dpm default
  EXPECT_EQ(spec.bodyDistanceKm, 5);
  EXPECT_EQ(changeNotices, 1);

  struct Preset {
    int button;
    UINT question;
    SHORT frontTorqueAdjust, rearTorqueLarge, rearTorqueStop;
  };
  for (const Preset& p :
       {Preset{IDC_MENU_WAX_TORQUE, 522, -10, 70, 30}, Preset{IDC_MENU_STANDARD_TORQUE, 521, 0, 85, 45},
        Preset{IDC_MENU_RESIN_TORQUE, 523, 0, 70, 30}}) {
    spec.reverseSpeed = 1;
    Press(menu, p.button);
    Answer(Text(p.question), IDYES);
    Answer(Text(524), IDOK);
    EXPECT_EQ(spec.frontTorqueAdjust, p.frontTorqueAdjust);
    EXPECT_EQ(spec.rearTorqueLarge, p.rearTorqueLarge);
    EXPECT_EQ(spec.rearTorqueStop, p.rearTorqueStop);
    EXPECT_EQ(spec.reverseSpeed, 60);
  }
  // The dialogs show the new values.
  Press(menu, IDC_MENU_ADVANCED_MOTOR);
  HWND dialog = Window(u"メンテナンス－高度なモーター設定");
  EXPECT_EQ(Shown(dialog, IDC_FIELD_FIRST + 8), u"0");  // frontTorqueAdjust
  Picture(dialog, "advanced_motor_model2");
  Press(dialog, IDCANCEL);
  Press(menu, IDC_MENU_ADVANCED_ISSUE);
  dialog = Window(u"メンテナンス－高度な発行設定");
  Picture(dialog, "advanced_issue_model2");
  Press(dialog, IDCANCEL);
  Press(menu, IDC_MENU_ISSUE);
  dialog = Window(u"メンテナンス－発行設定");
  Picture(dialog, "issue_settings_model2");
  // "ラベラー情報" asks, then opens the printer information of the page.
  ASSERT_TRUE(automation::ChooseMenuItem(dialog, ID_PRINTER_INFORMATION));
  Answer(Text(515), IDNO, IDNO);
  EXPECT_EQ(informationOpened, 0);
  ASSERT_TRUE(automation::ChooseMenuItem(dialog, ID_PRINTER_INFORMATION));
  Answer(Text(515), IDYES);
  EXPECT_EQ(informationOpened, 1);
  Press(dialog, IDCANCEL);
  Press(menu, IDCANCEL);
  Finish();
}

// ---- Program installation -----------------------------------------------------------

TEST_F(MaintenanceDialogs, AProgramChosenInTheDialogArrivesWhole) {
  kvprinter::PrinterState state = StateOf(1);
  state.installMode = true;
  Start(1, &state);
  const std::string folder = folder_ + "/programs";
  std::filesystem::create_directories(folder);
  std::string program(0x400000, '\0');
  for (size_t i = 0; i < program.size(); ++i) program[i] = static_cast<char>((i * 2654435761u) >> 13);
  program.replace(0x3FFFF0, 7, "KV520Te");
  std::ofstream(folder + "/KV5200T.BIN", std::ios::binary) << program;
  // Printed jobs stay in the queue, so that the program's job can be seen.
  platform::spooler::PrinterRecord record;
  ASSERT_EQ(platform::spooler::FindPrinterRecord(road::kPrinterName, record), 0u);
  ASSERT_EQ(platform::spooler::UpdatePrinterRecord(record.id,
                                                   [](platform::spooler::PrinterRecord& printer) {
                                                     printer.attributes |= PRINTER_ATTRIBUTE_KEEPPRINTEDJOBS;
                                                     return DWORD{ERROR_SUCCESS};
                                                   }),
            0u);
  const std::u16string last = u"/nowhere/OLD.BIN";
  std::char_traits<char16_t>::copy(context_->working.device.firmwareFilePath, last.c_str(), last.size() + 1);

  Open(kv::ui::OpenProgramInstallation);
  HWND dialog = Window(u"プログラムインストール");
  EXPECT_EQ(Shown(dialog, IDC_INSTALL_PATH), last);
  Picture(dialog, "program_installation");
  Press(dialog, IDC_INSTALL_BROWSE);
  HWND files = Window(u"インストールプログラムのファイルを選択して下さい。");
  std::vector<std::u16string> types = automation::Inspect(Item(files, 0x0470))->items;
  ASSERT_EQ(types.size(), 1u);
  EXPECT_EQ(types[0], u"プログラムファイル(*.BIN)");
  std::u16string path(folder.begin(), folder.end());
  SetWindowTextW(Item(files, 0x0480), u"");
  automation::Type(Item(files, 0x0480), path + u"/KV5200T.BIN");
  path = u"\\" + path.substr(1) + u"\\KV5200T.BIN";  // as the file dialog gives it
  std::replace(path.begin(), path.end(), u'/', u'\\');
  Press(files, IDOK);
  dialog = Window(u"プログラムインストール");
  EXPECT_EQ(Shown(dialog, IDC_INSTALL_PATH), path);
  EXPECT_EQ(automation::Focus(), Item(dialog, IDOK));
  Press(dialog, IDOK);
  Answer(kv::maintenance::MessageText(536), IDYES);
  Finish();
  EXPECT_EQ(std::u16string(context_->working.device.firmwareFilePath), path);
  ASSERT_TRUE(printer_->AwaitRecord("INE"));
  printer_->Halt();
  const auto received = printer_->Records("IDS");
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(LivePrinter::Member(received[0], "size")->integer, 4194304);
  std::ifstream saved(printer_->Dir() / LivePrinter::Text(received[0], "file"), std::ios::binary);
  EXPECT_TRUE(std::string(std::istreambuf_iterator<char>(saved), {}) == program);
  // "INS", the program frame, "INE": the frame is the second job.
  platform::spooler::JobRecord job;
  ASSERT_EQ(platform::spooler::ReadJobRecord(2, job), 0u);
  EXPECT_EQ(job.size, 4194318u);
}

// "ｷｬﾝｾﾙ" and a No to the question send nothing.
TEST_F(MaintenanceDialogs, NoInstallationWithoutTheUsersYes) {
  Start(0);
  Open(kv::ui::OpenProgramInstallation);
  HWND dialog = Window(u"プログラムインストール");
  Retype(dialog, IDC_INSTALL_PATH, u"/tmp/none.BIN");
  Press(dialog, IDOK);
  Answer(kv::maintenance::MessageText(536), IDNO);
  Finish();
  Open(kv::ui::OpenProgramInstallation);
  Press(Window(u"プログラムインストール"), IDCANCEL);
  Finish();
  EXPECT_TRUE(printer_->Records("INS").empty());
}

}  // namespace
