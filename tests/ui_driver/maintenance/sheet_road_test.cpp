// The sheets over the whole road, as a person uses them: printer properties
// and printing preferences opened through the spooler (PrinterProperties,
// DocumentPropertiesW), which loads QDLBPDU7 and the common property-sheet
// library by name; what they store then printed with kvprint's job code to
// a live printer stand-in, whose log decodes the "PRS" record the label
// carried; and the stored settings read again by another process.
#include <commctrl.h>
#include <prsht.h>
#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

#include "label_job.h"
#include "labels/labels_resource.h"
#include "maintenance/maintenance_dialogs_resource.h"
#include "maintenance/utility_resource.h"
#include "platform/automation.h"
#include "platform/settings.h"
#include "platform/spooler_monitors.h"
#include "road_fixture.h"
#include "settings/settings.h"
#include "sheets/sheets_resource.h"

namespace {

namespace automation = platform::automation;
using road::LivePrinter;

constexpr char16_t kDeviceCaption[] = u"プリンタのプロパティ";
constexpr char16_t kDocumentCaption[] = u"ドキュメントのプロパティ";
constexpr char16_t kAddTitle[] = u"ユーザ定義ラベル [追加]";
constexpr unsigned kWait = 30000;  // a net against a hang, not a measure

// A user label as typed into the editor, and what its "PRS" must carry.
struct TypedLabel {
  std::u16string name, width, length, speed, density;
  int issueMode;  // the editor's list index: continuous, peel, rewinder, cut
};

class SheetRoad : public road::RoadTest {
 protected:
  void SetUp() override {
    RoadTest::SetUp();
    platform::SetSessionFolder(folder_ + "/session");
    automation::Attach();
  }
  void TearDown() override {
    if (ui_.joinable()) {
      if (sheet_ && IsWindow(sheet_)) automation::Click(automation::FindControl(sheet_, IDCANCEL));
      ui_.join();
    }
    if (handle_) ClosePrinter(handle_);
    handle_ = nullptr;
    printer_.reset();
    RoadTest::TearDown();
  }

  // A live printer of the model and the printer "KV" reaching it, opened
  // by a handle that may administer it.
  void Start(int model) {
    printer_ = std::make_unique<LivePrinter>(model);
    ASSERT_TRUE(printer_->opened);
    AddPrinter(model, printer_->DataPort(), printer_->StatusPort());
    // As installation leaves it: the driver's defaults as the printer's.
    platform::spooler::PrinterRecord record;
    ASSERT_EQ(platform::spooler::FindPrinterRecord(road::kPrinterName, record), 0u);
    ASSERT_EQ(platform::spooler::StoreDriverDefaultDevMode(record.id), 0u);
    std::u16string name = road::kPrinterName;
    PRINTER_DEFAULTSW defaults = {nullptr, nullptr, PRINTER_ALL_ACCESS};
    ASSERT_TRUE(OpenPrinterW(name.data(), &handle_, &defaults));
  }

  // ---- The sheets, opened the Windows way on a thread of their own ----

  void OpenProperties() {
    ui_ = std::thread([this] { answer_ = PrinterProperties(nullptr, handle_); });
    Await(kDeviceCaption);
  }
  // Printing preferences of the printer's default settings.
  void OpenPreferences() {
    input_ = DefaultDevmode();
    output_.assign(input_.size(), 0);
    ui_ = std::thread([this] {
      answer_ = DocumentPropertiesW(nullptr, handle_, const_cast<LPWSTR>(road::kPrinterName),
                                    reinterpret_cast<PDEVMODEW>(output_.data()),
                                    reinterpret_cast<PDEVMODEW>(input_.data()),
                                    DM_IN_PROMPT | DM_IN_BUFFER | DM_OUT_BUFFER);
    });
    Await(kDocumentCaption);
  }
  void Await(const std::u16string& caption) {
    sheet_ = automation::WaitForWindow(caption, kWait);
    ASSERT_NE(sheet_, nullptr) << "no sheet";
    Idle();
  }
  // Closes the sheet with OK or Cancel; what the call answered.
  LONG Close(int button) {
    EXPECT_TRUE(automation::Click(automation::FindControl(sheet_, button)));
    ui_.join();
    sheet_ = nullptr;
    return answer_;
  }
  // OK on the printing preferences stores them as the printers folder does.
  void StorePreferences() {
    ASSERT_EQ(Close(IDOK), IDOK);
    PRINTER_INFO_8W info = {reinterpret_cast<PDEVMODEW>(output_.data())};
    ASSERT_TRUE(SetPrinterW(handle_, 8, reinterpret_cast<LPBYTE>(&info), 0)) << GetLastError();
  }
  std::vector<BYTE> DefaultDevmode() {
    LONG size = DocumentPropertiesW(nullptr, handle_, const_cast<LPWSTR>(road::kPrinterName), nullptr, nullptr, 0);
    EXPECT_GT(size, 0);
    std::vector<BYTE> devmode(static_cast<size_t>(std::max<LONG>(size, 0)));
    DWORD needed = 0;
    GetPrinterW(handle_, 2, nullptr, 0, &needed);
    std::vector<BYTE> info(needed ? needed : 1);
    if (needed && GetPrinterW(handle_, 2, info.data(), needed, &needed)) {
      const DEVMODEW* stored = reinterpret_cast<const PRINTER_INFO_2W*>(info.data())->pDevMode;
      if (stored && stored->dmSize + stored->dmDriverExtra == devmode.size()) {
        std::memcpy(devmode.data(), stored, devmode.size());
        return devmode;
      }
    }
    EXPECT_EQ(DocumentPropertiesW(nullptr, handle_, const_cast<LPWSTR>(road::kPrinterName),
                                  reinterpret_cast<PDEVMODEW>(devmode.data()), nullptr, DM_OUT_BUFFER),
              IDOK);
    return devmode;
  }

  void Idle() { ASSERT_TRUE(automation::WaitIdle(0, kWait)); }
  void ShowTab(int index) {
    ASSERT_TRUE(automation::SelectItem(automation::FindControl(sheet_, IDC_PS_TABCONTROL), index));
    Idle();
  }
  HWND Page() { return reinterpret_cast<HWND>(SendMessageW(sheet_, PSM_GETCURRENTPAGEHWND, 0, 0)); }
  // A button that opens a modal dialog: posted, so that its loop runs on
  // the sheet's thread and not inside the test's call.
  void Post(HWND window, int id) {
    ASSERT_TRUE(PostMessageW(automation::FindControl(window, id), BM_CLICK, 0, 0));
  }
  HWND Window(const std::u16string& caption) {
    HWND window = automation::WaitForWindow(caption, kWait);
    EXPECT_NE(window, nullptr) << "no window";
    Idle();
    return window;
  }
  void Retype(HWND window, int id, const std::u16string& text) {
    HWND edit = automation::FindControl(window, id);
    ASSERT_TRUE(automation::SetFocusTo(edit));
    SendMessageW(edit, EM_SETSEL, 0, -1);
    ASSERT_TRUE(automation::Type(edit, text));
    Idle();
  }
  void Press(HWND window, int id) {
    ASSERT_TRUE(automation::Click(automation::FindControl(window, id)));
    Idle();
  }
  void Answer(int button) {
    ASSERT_NE(automation::WaitForWindow(u"", kWait), nullptr);
    Idle();
    ASSERT_TRUE(automation::CurrentMessageBox());
    ASSERT_TRUE(automation::AnswerMessageBox(button));
    Idle();
  }
  std::vector<std::u16string> UserLabels() {
    return automation::Inspect(automation::FindControl(Page(), IDC_USER_LABEL_LIST))->items;
  }

  // On the user-label page of the open printer properties: "追加(&A)..."
  // and the label typed into the editor, registered.
  void AddUserLabel(const TypedLabel& label) {
    Post(Page(), IDC_USER_LABEL_ADD);
    HWND editor = Window(kAddTitle);
    ASSERT_NE(editor, nullptr);
    Retype(editor, IDC_LABEL_NAME, label.name);
    Retype(editor, IDC_LABEL_WIDTH, label.width);
    Retype(editor, IDC_LABEL_LENGTH, label.length);
    ASSERT_TRUE(automation::SelectItem(automation::FindControl(editor, IDC_ISSUE_MODE), label.issueMode));
    Idle();
    Retype(editor, IDC_LABEL_SPEED, label.speed);
    Retype(editor, IDC_LABEL_DENSITY, label.density);
    Retype(editor, IDC_LABEL_NAME, label.name);  // leaves the density field, which checks it
    Press(editor, IDOK);
  }
  // On the printing preferences' label page: the label of that name.
  void ChooseLabel(const std::u16string& name) {
    HWND list = automation::FindControl(Page(), IDC_LABEL_LIST);
    const auto items = automation::Inspect(list)->items;
    const auto found = std::find(items.begin(), items.end(), name);
    ASSERT_NE(found, items.end()) << "the label is not offered";
    ASSERT_TRUE(automation::SelectItem(list, static_cast<int>(found - items.begin())));
    Idle();
  }

  // The stored settings as the next job of the printer resolves them.
  kv::SettingsImage Stored() {
    kv::SettingsImage image;
    EXPECT_TRUE(kv::LoadPrinterSettings(image, handle_, road::kPrinterName));
    return image;
  }

  // A one-page label job through the application side of GDI; the fields
  // of the "PRS" record it sent, as the printer decoded them.
  kvprinter::JsonValue PrintAndDecode() {
    kvprint::LabelJob job;
    job.printer = road::kPrinterName;
    job.pages.emplace_back();
    kvprint::JobOutcome outcome = kvprint::PrintLabelJob(job, nullptr);
    EXPECT_TRUE(outcome.printed) << outcome.message;
    EXPECT_TRUE(printer_->AwaitRecord("PRS"));
    const auto records = printer_->Records("PRS");
    if (records.empty()) return {};
    const kvprinter::JsonValue* fields = LivePrinter::Member(records.back(), "fields");
    return fields ? *fields : kvprinter::JsonValue{};
  }
  // kvspool, a process of its own, on the test's store: what it printed.
  std::string Kvspool(const std::string& arguments) {
    const std::string command = std::string(KVSPOOL_PATH) + " --store " + folder_ + "/spooler.db " + arguments;
    FILE* pipe = popen(command.c_str(), "r");
    EXPECT_NE(pipe, nullptr);
    if (!pipe) return {};
    std::string shown;
    std::array<char, 4096> chunk;
    while (size_t got = fread(chunk.data(), 1, chunk.size(), pipe)) shown.append(chunk.data(), got);
    const int status = pclose(pipe);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << command << "\n" << shown;
    return shown;
  }
  static long long Field(const kvprinter::JsonValue& fields, std::string_view name) {
    const kvprinter::JsonValue* value = LivePrinter::Member(fields, name);
    EXPECT_NE(value, nullptr) << name;
    return value ? value->integer : -1;
  }

  std::unique_ptr<LivePrinter> printer_;
  HANDLE handle_ = nullptr;
  std::thread ui_;
  HWND sheet_ = nullptr;
  std::atomic<LONG> answer_{0};
  std::vector<BYTE> input_, output_;
};

// ---- A user label from printer properties to the printed label ----------------------

TEST_F(SheetRoad, AUserLabelChosenInPreferencesReachesThePrinter) {
  struct Case {
    int model;
    TypedLabel label;
    long long width, length;  // dots at the model's resolution (8 or 12 per mm)
    int ext, peel, cut;  // cut -1: the model's record has no such field
  } cases[] = {
      {kv::kModelKV730Ne, {u"配送ラベル", u"80", u"45.5", u"100", u"60", 1}, 640, 364, 0, 1, -1},
      {kv::kModelKV730Ne, {u"巻取ラベル", u"56", u"60", u"120", u"55", 2}, 448, 480, 1, 0, -1},
      {kv::kModelKV5200T, {u"カットラベル", u"100", u"70", u"150", u"50", 3}, 1200, 840, 0, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.model);
    Start(c.model);
    OpenProperties();
    AddUserLabel(c.label);
    EXPECT_EQ(UserLabels(), std::vector<std::u16string>{c.label.name});
    EXPECT_EQ(Close(IDOK), TRUE);

    OpenPreferences();
    ChooseLabel(c.label.name);
    StorePreferences();

    const kvprinter::JsonValue fields = PrintAndDecode();
    EXPECT_EQ(Field(fields, "labelWidth"), c.width);
    EXPECT_EQ(Field(fields, "labelLength"), c.length);
    EXPECT_EQ(Field(fields, "speed"), std::stoll(platform::Utf16ToUtf8(c.label.speed)));
    EXPECT_EQ(Field(fields, "density"), std::stoll(platform::Utf16ToUtf8(c.label.density)));
    EXPECT_EQ(Field(fields, "ext"), c.ext);
    EXPECT_EQ(Field(fields, "peel"), c.peel);
    if (c.cut >= 0) EXPECT_EQ(Field(fields, "cut"), c.cut);
    TearDown();
    SetUp();
  }
}

// ---- Cancel and OK on the user-label page ---------------------------------------------

// A label registered in the editor is stored at once: a Cancel of the sheet
// afterwards keeps it. A deletion waits for the sheet's OK.
TEST_F(SheetRoad, CancelKeepsARegisteredLabelAndUndoesADeletion) {
  Start(kv::kModelKV730Ne);
  OpenProperties();
  AddUserLabel({u"保存ラベル", u"80", u"40", u"100", u"50", 0});
  Close(IDCANCEL);
  EXPECT_EQ(std::u16string(Stored().device.userLabels[0].name), u"保存ラベル");

  struct Case {
    int button;
    bool kept;
  } cases[] = {{IDCANCEL, true}, {IDOK, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.button);
    OpenProperties();
    ASSERT_TRUE(automation::SelectItem(automation::FindControl(Page(), IDC_USER_LABEL_LIST), 0));
    Idle();
    Post(Page(), IDC_USER_LABEL_DELETE);
    Answer(IDYES);
    EXPECT_EQ(UserLabels(), std::vector<std::u16string>{u"(未登録)"});
    Close(c.button);
    const kv::LabelRecord& slot = Stored().device.userLabels[0];
    EXPECT_EQ(std::u16string(slot.name) == u"保存ラベル", c.kept);
    EXPECT_EQ(slot.labelId != -1, c.kept);
  }
}

// ---- Settings read again by another process -------------------------------------------

// What the sheets stored is what a fresh process resolves: the user label
// in "Private DevMode", the preferences in the printer's default DEVMODE.
TEST_F(SheetRoad, StoredSettingsAreWhatAnotherProcessResolves) {
  Start(kv::kModelKV730Ne);
  OpenProperties();
  AddUserLabel({u"再起動ラベル", u"70", u"30", u"100", u"50", 0});
  EXPECT_EQ(Close(IDOK), TRUE);
  OpenPreferences();
  ChooseLabel(u"再起動ラベル");
  Retype(Page(), IDC_COPIES, u"4");
  StorePreferences();
  const LONG labelId = Stored().device.userLabels[0].labelId;

  const std::string shown = Kvspool("settings KV");
  for (const std::string& expected :
       {std::string("user label slot 0 \"再起動ラベル\""), std::string("dmCopies         4"),
        "\"PRS\" record of label " + std::to_string(labelId)})
    EXPECT_NE(shown.find(expected), std::string::npos) << expected << "\n" << shown;
  // The DEVMODE handed out is the one the preferences gave back.
  const std::string saved = folder_ + "/devmode.bin";
  Kvspool("devmode KV --save " + saved);
  std::ifstream file(saved, std::ios::binary);
  EXPECT_EQ(std::vector<BYTE>(std::istreambuf_iterator<char>(file), {}), output_);
}

// ---- A maintenance setting from the utility page to the printed label ------------------

// The printer spec edited in a maintenance dialog reached from the utility
// page, saved there and confirmed with the sheet's OK, is in the next
// label's "PRS".
TEST_F(SheetRoad, AMaintenanceSettingReachesTheNextLabel) {
  struct Case {
    int model;
    std::u16string code, menu;
    int menuButton;
    std::u16string caption;
    int field;
    std::u16string typed;
    const char* name;
    long long value;
  } cases[] = {
      {kv::kModelKV730Ne, u"864", u"", 0, u"メンテナンス", IDC_FIELD_FIRST + 13, u"200", "cutterOffset", 200},
      {kv::kModelKV5200T, u"472", u"高度なメンテナンスメニュー", IDC_MENU_ADVANCED_ISSUE,
       u"メンテナンス－高度な発行設定", IDC_FIELD_FIRST + 15, u"123", "peelStopTime", 123},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Start(c.model);
    OpenProperties();
    ShowTab(1);
    Post(Page(), IDC_UT_MAINTENANCE);
    HWND access = Window(u"パスワードの入力");
    ASSERT_NE(access, nullptr);
    Retype(access, IDC_ACCESS_CODE, c.code);
    Post(access, IDOK);
    HWND menu = nullptr;
    if (!c.menu.empty()) {
      menu = Window(c.menu);
      ASSERT_NE(menu, nullptr);
      Post(menu, c.menuButton);
    }
    HWND dialog = Window(c.caption);
    ASSERT_NE(dialog, nullptr);
    Retype(dialog, c.field, c.typed);
    Press(dialog, IDOK);
    if (menu) Press(menu, IDCANCEL);
    EXPECT_EQ(Close(IDOK), TRUE);

    EXPECT_EQ(Field(PrintAndDecode(), c.name), c.value);
    TearDown();
    SetUp();
  }
}

}  // namespace
