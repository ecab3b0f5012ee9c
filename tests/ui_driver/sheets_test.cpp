// The printing-preferences and printer-properties sheets of QDLBPDU7, run by
// the common property-sheet library "compstui.dll" and used as a person
// would through the automation interface; and the sheet functions' reasons
// called directly with a recording callback where the library would hide
// what the driver asks of it.
#include <commctrl.h>
#include <compstui.h>
#include <htmlhelp.h>
#include <prsht.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <functional>
#include <thread>

#include "maintenance/commands.h"
#include "platform/automation.h"
#include "platform/settings.h"
#include "settings/spec_record.h"
#include "sheets/sheets_resource.h"
#include "ui_fixture.h"

namespace ui_test {
namespace {

namespace automation = platform::automation;
using platform::spooler::JobRecord;

constexpr char16_t kDocumentCaption[] = u"ドキュメントのプロパティ";
constexpr char16_t kDeviceCaption[] = u"プリンタのプロパティ";
constexpr UINT kErrorBox = MB_ICONERROR | MB_SETFOREGROUND;
constexpr int kModel730 = kv::kModelKV730Ne;
constexpr int kModel8800 = kv::kModelKV8800T;

// ---- The sheet functions called directly -----------------------------------------

// What a sheet function asked of the library through its callback.
struct LibraryCall {
  UINT function;
  LPARAM first, second;
};
std::vector<LibraryCall> libraryCalls;
LONG_PTR refuseFrom = -1;  // calls from this one on are refused

LONG_PTR CALLBACK RecordingCallback(HANDLE, UINT function, LPARAM first, LPARAM second) {
  libraryCalls.push_back({function, first, second});
  if (refuseFrom >= 0 && LONG_PTR(libraryCalls.size()) > refuseFrom) return 0;
  return LONG_PTR(libraryCalls.size());
}

class SheetFunctionTest : public UiDriverTest {
 protected:
  void SetUp() override {
    UiDriverTest::SetUp();
    libraryCalls.clear();
    refuseFrom = -1;
  }
  void TearDown() override {
    for (const LibraryCall& call : libraryCalls)
      if (call.function == CPSFUNC_ADD_HPROPSHEETPAGE)
        DestroyPropertySheetPage(reinterpret_cast<HPROPSHEETPAGE>(call.first));
    UiDriverTest::TearDown();
  }
  PROPSHEETUI_INFO Info(LPARAM header) {
    PROPSHEETUI_INFO info = {};
    info.cbSize = sizeof info;
    info.hComPropSheet = reinterpret_cast<HANDLE>(0x5157);
    info.pfnComPropSheet = RecordingCallback;
    info.lParamInit = header;
    return info;
  }
  LONG Call(PFNPROPSHEETUI sheet, PROPSHEETUI_INFO& info, WORD reason, LPARAM lParam) {
    info.Reason = reason;
    return sheet(&info, lParam);
  }
};

// Windows 2000 (and an unknown system) gets COMPROPSHEETUI records of the
// three dialog pages; XP and later get page handles.
TEST_F(SheetFunctionTest, PagesReachTheLibraryByTheSystemsRoad) {
  auto sheet = UI_EXPORT(DrvDocumentPropertySheets);
  struct Case {
    const char* version;
    UINT function;
  } cases[] = {{"2000", CPSFUNC_ADD_PCOMPROPSHEETUI},
               {"nt4", CPSFUNC_ADD_PCOMPROPSHEETUI},
               {"xp", CPSFUNC_ADD_HPROPSHEETPAGE},
               {"7", CPSFUNC_ADD_HPROPSHEETPAGE}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    platform::SetWindowsVersion(c.version);
    libraryCalls.clear();
    std::vector<BYTE> output(kv::kDriverDevmodeSize);
    DOCUMENTPROPERTYHEADER header = {sizeof header,
                                     0,
                                     OpenModel(kModel730),
                                     Name(kModel730),
                                     nullptr,
                                     reinterpret_cast<PDEVMODEW>(output.data()),
                                     0,
                                     DM_COPY | DM_NOPERMISSION};
    PROPSHEETUI_INFO info = Info(reinterpret_cast<LPARAM>(&header));
    ASSERT_EQ(Call(sheet, info, PROPSHEETUI_REASON_INIT, 0), 1);
    ASSERT_EQ(libraryCalls.size(), 3u);
    const WORD templates[] = {IDD_LABEL_PAGE, IDD_GRAPHICS_PAGE, IDD_OPTIONS_PAGE};
    for (size_t i = 0; i < 3; ++i) {
      ASSERT_EQ(libraryCalls[i].function, c.function);
      if (c.function != CPSFUNC_ADD_PCOMPROPSHEETUI) continue;
      const auto& entry = *reinterpret_cast<const COMPROPSHEETUI*>(libraryCalls[i].first);
      EXPECT_EQ(entry.cbSize, sizeof entry);
      EXPECT_EQ(entry.Flags, 0) << "no update permission";
      EXPECT_EQ(entry.UserData, info.UserData);
      EXPECT_EQ(entry.CallerVersion, 0x030A);
      EXPECT_EQ(entry.cDlgPage, 1);
      EXPECT_EQ(entry.pDlgPage->DlgTemplateID, templates[i]);
      EXPECT_NE(entry.pDlgPage->DlgProc, nullptr);
      ASSERT_EQ(entry.cOptItem, 1);
      EXPECT_EQ(entry.pOptItem->UserItemID, 100 + i);
      EXPECT_EQ(entry.pOptItem->Sel, 64000);
      EXPECT_EQ(entry.pOptItem->pName, MAKEINTRESOURCEW(64734));
      std::u16string help = entry.pHelpFile;
      EXPECT_TRUE(help.ends_with(u"\\3\\QDLBPD7.CHM")) << platform::Utf16ToUtf8(help);
    }
    EXPECT_EQ(Call(sheet, info, PROPSHEETUI_REASON_DESTROY, 0), 1);
    EXPECT_EQ(info.UserData, 0u);
  }
}

// Every reason after initialisation finds its context by its integrity
// header; set result copies the DEVMODE only for OK with copy or update.
TEST_F(SheetFunctionTest, ReasonsOfTheDocumentSheet) {
  auto sheet = UI_EXPORT(DrvDocumentPropertySheets);
  std::vector<BYTE> output(kv::kDriverDevmodeSize, 0xEE);
  DOCUMENTPROPERTYHEADER header = {
      sizeof header, 0, OpenModel(kModel730), Name(kModel730), nullptr, reinterpret_cast<PDEVMODEW>(output.data()), 0,
      DM_COPY};
  PROPSHEETUI_INFO info = Info(reinterpret_cast<LPARAM>(&header));
  ASSERT_EQ(Call(sheet, info, PROPSHEETUI_REASON_INIT, 0), 1);

  PROPSHEETUI_INFO_HEADER frame = {sizeof frame};
  EXPECT_EQ(Call(sheet, info, PROPSHEETUI_REASON_GET_INFO_HEADER, reinterpret_cast<LPARAM>(&frame)), 1);
  EXPECT_EQ(frame.Flags, PSUIHDRF_NOAPPLYNOW | PSUIHDRF_PROPTITLE);
  EXPECT_EQ(std::u16string(frame.pTitle), u"");
  EXPECT_EQ(frame.IconID, 64062u);
  EXPECT_EQ(frame.hInst, module_);

  SETRESULT_INFO cancel = {sizeof cancel, 0, nullptr, CPSUI_CANCEL};
  EXPECT_EQ(Call(sheet, info, PROPSHEETUI_REASON_SET_RESULT, reinterpret_cast<LPARAM>(&cancel)), 1);
  EXPECT_EQ(info.Result, ULONG_PTR(CPSUI_CANCEL));
  EXPECT_EQ(output, std::vector<BYTE>(kv::kDriverDevmodeSize, 0xEE));
  SETRESULT_INFO ok = {sizeof ok, 0, nullptr, CPSUI_OK};
  EXPECT_EQ(Call(sheet, info, PROPSHEETUI_REASON_SET_RESULT, reinterpret_cast<LPARAM>(&ok)), 1);
  EXPECT_EQ(info.Result, ULONG_PTR(CPSUI_OK));
  EXPECT_EQ(output, OwnDevmode(kModel730));

  EXPECT_EQ(Call(sheet, info, 7, 0), -1) << "no such reason";
  // A damaged context is refused by every reason.
  auto* context = reinterpret_cast<BYTE*>(info.UserData);
  DWORD size = 0;
  std::memcpy(&size, context + sizeof(void*), sizeof size);
  const DWORD damaged = size + 1;
  std::memcpy(context + sizeof(void*), &damaged, sizeof damaged);
  EXPECT_EQ(Call(sheet, info, PROPSHEETUI_REASON_SET_RESULT, reinterpret_cast<LPARAM>(&ok)), -1);
  EXPECT_EQ(Call(sheet, info, PROPSHEETUI_REASON_DESTROY, 0), -1);
  std::memcpy(context + sizeof(void*), &size, sizeof size);
  EXPECT_EQ(Call(sheet, info, PROPSHEETUI_REASON_DESTROY, 0), 1);

  PROPSHEETUI_INFO stranger = Info(reinterpret_cast<LPARAM>(&header));
  stranger.UserData = reinterpret_cast<ULONG_PTR>(output.data());
  EXPECT_EQ(Call(sheet, stranger, PROPSHEETUI_REASON_GET_INFO_HEADER, reinterpret_cast<LPARAM>(&frame)), -1);
}

// The device sheet's header names the library's own title; its set result
// stores the device settings, for OK only.
TEST_F(SheetFunctionTest, ReasonsOfTheDeviceSheet) {
  auto sheet = UI_EXPORT(DrvDevicePropertySheets);
  DEVICEPROPERTYHEADER header = {sizeof header, 0, OpenModel(kModel8800), nullptr};
  PROPSHEETUI_INFO info = Info(reinterpret_cast<LPARAM>(&header));
  ASSERT_EQ(Call(sheet, info, PROPSHEETUI_REASON_INIT, 0), 1);
  EXPECT_EQ(libraryCalls.size(), 2u);
  PROPSHEETUI_INFO_HEADER frame = {sizeof frame};
  EXPECT_EQ(Call(sheet, info, PROPSHEETUI_REASON_GET_INFO_HEADER, reinterpret_cast<LPARAM>(&frame)), 1);
  EXPECT_EQ(frame.Flags, PSUIHDRF_NOAPPLYNOW | PSUIHDRF_PROPTITLE);
  EXPECT_EQ(frame.pTitle, MAKEINTRESOURCEW(64717));
  EXPECT_EQ(frame.IconID, 64062u);
  for (LRESULT result : {CPSUI_CANCEL, CPSUI_OK}) {
    SETRESULT_INFO set = {sizeof set, 0, nullptr, result};
    EXPECT_EQ(Call(sheet, info, PROPSHEETUI_REASON_SET_RESULT, reinterpret_cast<LPARAM>(&set)), 1);
    EXPECT_EQ(info.Result, ULONG_PTR(result));
    EXPECT_EQ(PrinterValue(Name(kModel8800), kv::kPrivateDevmodeValue).size(),
              result == CPSUI_OK ? size_t(kv::kDeviceSettingsSize) : 0u);
  }
  EXPECT_EQ(Call(sheet, info, PROPSHEETUI_REASON_DESTROY, 0), 1);
  EXPECT_EQ(sheet(nullptr, reinterpret_cast<LPARAM>(&header)), -1) << "no sheet info";
}

// Initialisation fails without a header, with a header too short, and when
// the library refuses a page (the pages made so far are released).
TEST_F(SheetFunctionTest, InitialisationFailures) {
  platform::SetWindowsVersion("xp");
  DEVICEPROPERTYHEADER device = {sizeof device, 0, OpenModel(kModel8800), nullptr};
  DEVICEPROPERTYHEADER shortHeader = {4, 0, OpenModel(kModel8800), nullptr};
  struct Case {
    const char* name;
    LPARAM header;
    LONG_PTR refuse;
    size_t calls;
  } cases[] = {{"no header", 0, -1, 0},
               {"short header", reinterpret_cast<LPARAM>(&shortHeader), -1, 0},
               {"first page refused", reinterpret_cast<LPARAM>(&device), 0, 1},
               {"second page refused", reinterpret_cast<LPARAM>(&device), 1, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const LibraryCall& call : libraryCalls)
      if (call.function == CPSFUNC_ADD_HPROPSHEETPAGE)
        DestroyPropertySheetPage(reinterpret_cast<HPROPSHEETPAGE>(call.first));
    libraryCalls.clear();
    refuseFrom = c.refuse;
    PROPSHEETUI_INFO info = Info(c.header);
    EXPECT_EQ(Call(UI_EXPORT(DrvDevicePropertySheets), info, PROPSHEETUI_REASON_INIT, 0), -1);
    EXPECT_EQ(info.UserData, 0u);
    EXPECT_EQ(libraryCalls.size(), c.calls);
    // A refused page handle is the driver's to release, not the library's.
    if (c.refuse >= 0) libraryCalls.pop_back();
  }
}

// The module's manifest (resource 2) binds it to version 6 of the common
// controls; its activation context can be made.
TEST_F(SheetFunctionTest, ModuleCarriesItsManifest) {
  HRSRC found = FindResourceW(module_, MAKEINTRESOURCEW(ISOLATIONAWARE_MANIFEST_RESOURCE_ID), RT_MANIFEST);
  ASSERT_NE(found, nullptr);
  const std::string manifest(static_cast<const char*>(LockResource(LoadResource(module_, found))),
                             SizeofResource(module_, found));
  for (const char* part :
       {"<description>Printer UserInterface Driver.</description>", "version=\"3.1.1.0\"",
        "name=\"Microsoft.Windows.Common-Controls\" version=\"6.0.0.0\"", "processorArchitecture=\"x86\""})
    EXPECT_NE(manifest.find(part), std::string::npos) << part;
  ACTCTXW request = {sizeof request};
  request.dwFlags = ACTCTX_FLAG_HMODULE_VALID | ACTCTX_FLAG_RESOURCE_NAME_VALID;
  request.hModule = module_;
  request.lpResourceName = MAKEINTRESOURCEW(ISOLATIONAWARE_MANIFEST_RESOURCE_ID);
  HANDLE context = CreateActCtxW(&request);
  ASSERT_NE(context, INVALID_HANDLE_VALUE);
  ReleaseActCtx(context);
}

// ---- The sheets in the library ------------------------------------------------------

class SheetsTest : public UiDriverTest {
 protected:
  void SetUp() override {
    UiDriverTest::SetUp();
    platform::SetSessionFolder(folder_ + "/session");
    automation::Attach();
    library_ = LoadLibraryW(u"compstui.dll");
    ASSERT_NE(library_, nullptr);
    run_ = reinterpret_cast<PFNCOMMONPROPERTYSHEETUIW>(
        reinterpret_cast<ULONG_PTR>(GetProcAddress(library_, "CommonPropertySheetUIW")));
    ASSERT_NE(run_, nullptr);
    // The print processor puts 1, 2 or 4 pages on a side, reverses, makes
    // booklets and up to 100 copies.
    PRINTPROCESSOR_CAPS_1 caps = {1, 0b1011, REVERSE_PRINT | BOOKLET_PRINT, 100};
    ASSERT_EQ(platform::spooler::WriteProcessorValue(u"WinPrint", kv::kPrintProcCapsValue, REG_BINARY,
                                                     {reinterpret_cast<BYTE*>(&caps), sizeof caps}),
              static_cast<DWORD>(ERROR_SUCCESS));
  }
  void TearDown() override {
    if (ui_.joinable()) {
      if (sheet_ && IsWindow(sheet_)) automation::Click(automation::FindControl(sheet_, IDCANCEL));
      ui_.join();
    }
    if (library_) FreeLibrary(library_);
    UiDriverTest::TearDown();
  }

  // Printing preferences of a model's printer, from the caller's DEVMODE
  // (the printer's own when none is given) with the mode bits.
  void OpenDocument(int model, DWORD mode, std::vector<BYTE> input = {}) {
    input_ = input.empty() ? OwnDevmode(model) : input;
    output_.assign(kv::kDriverDevmodeSize, 0xEE);
    document_ = {sizeof document_,
                 0,
                 OpenModel(model),
                 Name(model),
                 reinterpret_cast<PDEVMODEW>(input_.data()),
                 reinterpret_cast<PDEVMODEW>(output_.data()),
                 0,
                 mode};
    Run(UI_EXPORT(DrvDocumentPropertySheets), reinterpret_cast<LPARAM>(&document_), kDocumentCaption);
  }
  void OpenDevice(int model, WORD flags = 0) {
    device_ = {sizeof device_, flags, OpenModel(model), nullptr};
    Run(UI_EXPORT(DrvDevicePropertySheets), reinterpret_cast<LPARAM>(&device_), kDeviceCaption);
  }
  void Run(PFNPROPSHEETUI sheet, LPARAM header, const char16_t* caption) {
    ui_ = std::thread([this, sheet, header] { answer_ = run_(nullptr, sheet, header, &result_); });
    sheet_ = automation::WaitForWindow(caption);
    ASSERT_NE(sheet_, nullptr);
    Idle();
  }
  void Idle() { ASSERT_TRUE(automation::WaitIdle()); }
  // The sheet's answer and the result the sheet function reported.
  LONG Close(int button) {
    EXPECT_TRUE(automation::Click(automation::FindControl(sheet_, button)));
    ui_.join();
    sheet_ = nullptr;
    return answer_;
  }

  HWND Page() { return reinterpret_cast<HWND>(SendMessageW(sheet_, PSM_GETCURRENTPAGEHWND, 0, 0)); }
  void ShowTab(int index) {
    ASSERT_TRUE(automation::SelectItem(automation::FindControl(sheet_, IDC_PS_TABCONTROL), index));
    Idle();
  }
  HWND Control(int id) { return GetDlgItem(Page(), id); }
  std::u16string TextOf(int id) { return automation::Text(Control(id)); }
  void Retype(int id, const std::u16string& text) {
    HWND edit = Control(id);
    ASSERT_TRUE(automation::SetFocusTo(edit));
    SendMessageW(edit, EM_SETSEL, 0, -1);
    ASSERT_TRUE(automation::Type(edit, text));
    Idle();
  }
  // A text put into a field without the focus going there.
  void Place(int id, const std::u16string& text) {
    SetWindowTextW(Control(id), text.c_str());
    Idle();
  }
  void Press(int id) {
    ASSERT_TRUE(automation::Click(Control(id)));
    Idle();
  }
  void ExpectMessage(const std::u16string& text, UINT style) {
    ASSERT_NE(automation::WaitForWindow(u""), nullptr);
    Idle();
    auto box = automation::CurrentMessageBox();
    ASSERT_TRUE(box);
    EXPECT_EQ(box->text, text);
    EXPECT_EQ(box->caption, std::u16string(Name(model_)));
    EXPECT_EQ(box->style, style);
    ASSERT_TRUE(automation::AnswerMessageBox(IDOK));
    Idle();
  }
  const kv::DriverDevmode& Output() const { return *reinterpret_cast<const kv::DriverDevmode*>(output_.data()); }
  void Picture(HWND window, const std::string& name) {
    EXPECT_TRUE(automation::DrawToPng(window, std::string(KV_TEST_OUTPUT) + "/" + name + ".png"));
  }

  int model_ = kModel730;
  HMODULE library_ = nullptr;
  PFNCOMMONPROPERTYSHEETUIW run_ = nullptr;
  std::thread ui_;
  HWND sheet_ = nullptr;
  LONG answer_ = 0;
  DWORD result_ = 0;
  std::vector<BYTE> input_, output_;
  DOCUMENTPROPERTYHEADER document_{};
  DEVICEPROPERTYHEADER device_{};
};

// OK hands the pages' values out as the caller's DEVMODE; Cancel leaves it.
// Windows 2000 builds the sheet from COMPROPSHEETUI records, later systems
// from page handles: the pages work alike.
TEST_F(SheetsTest, OkCopiesThePagesValuesOutAndCancelLeavesThem) {
  for (const char* version : {"2000", "7"}) {
    platform::SetWindowsVersion(version);
    for (int button : {IDCANCEL, IDOK}) {
      SCOPED_TRACE(std::string(version) + (button == IDOK ? " OK" : " Cancel"));
      OpenDocument(kModel730, DM_COPY | DM_MODIFY | DM_PROMPT);
      EXPECT_EQ(automation::Inspect(automation::FindControl(sheet_, IDC_PS_TABCONTROL))->items,
                (std::vector<std::u16string>{u"ラベル", u"グラフィックス", u"オプション"}));
      Retype(IDC_COPIES, u"3");
      Press(IDC_LANDSCAPE);
      ShowTab(2);
      Press(IDC_ROTATE_270);
      const LONG answer = Close(button);
      if (button == IDCANCEL) {
        EXPECT_EQ(answer, CPSUI_CANCEL);
        EXPECT_EQ(result_, DWORD(CPSUI_CANCEL));
        EXPECT_EQ(output_, std::vector<BYTE>(kv::kDriverDevmodeSize, 0xEE));
        continue;
      }
      EXPECT_EQ(answer, CPSUI_OK);
      EXPECT_EQ(result_, DWORD(CPSUI_OK));
      EXPECT_EQ(Output().copies, 3);
      EXPECT_EQ(Output().dm.dmCopies, 3);
      EXPECT_EQ(Output().orientation, DMORIENT_LANDSCAPE);
      EXPECT_EQ(Output().landscapeRotation, 1);
      EXPECT_EQ(Output().signature, kv::kDevmodeSignature);
    }
  }
}

// The pages as a person sees them, and the two dialogs they open.
TEST_F(SheetsTest, PicturesOfThePagesAndDialogs) {
  OpenDocument(kModel8800, DM_COPY | DM_PROMPT);
  const char* names[] = {"label_page", "graphics_page", "options_page"};
  for (int tab = 0; tab < 3; ++tab) {
    ShowTab(tab);
    Picture(sheet_, names[tab]);
  }
  Press(IDC_STRETCH_BUTTON);
  HWND stretch = automation::WaitForWindow(u"伸張モード切替");
  ASSERT_NE(stretch, nullptr);
  Idle();
  Picture(stretch, "stretch_mode_dialog");
  EXPECT_EQ(automation::Inspect(automation::FindControl(stretch, IDC_STRETCH_LIST))->items,
            (std::vector<std::u16string>{u"自動", u"Follow Application", u"HalfTone", u"Color On Color"}));
  ASSERT_TRUE(automation::SelectItem(automation::FindControl(stretch, IDC_STRETCH_LIST), 3));
  ASSERT_TRUE(automation::Click(automation::FindControl(stretch, IDOK)));
  Idle();
  Press(IDC_VERSION_BUTTON);
  HWND version = automation::WaitForWindow(u"バージョン情報");
  ASSERT_NE(version, nullptr);
  Idle();
  Picture(version, "version_dialog");
  EXPECT_EQ(automation::Text(automation::FindControl(version, IDC_VERSION_TEXT)), u"Version 3.1.1");
  ASSERT_TRUE(automation::Click(automation::FindControl(version, IDOK)));
  Idle();
  EXPECT_EQ(Close(IDOK), CPSUI_OK);
  EXPECT_EQ(Output().stretchMode, 3);
}

// A position is clamped to the model's range when the field is left, and
// typing keeps only an integer.
TEST_F(SheetsTest, PositionFieldsKeepToTheModelsRange) {
  struct Case {
    int model;
    int field;
    std::u16string typed, shown;
    LONG stored;
  } cases[] = {
      {kModel730, IDC_SHIFT_DOWN, u"17", u"16", 16},    {kModel730, IDC_SHIFT_DOWN, u"-17", u"-16", -16},
      {kModel8800, IDC_SHIFT_DOWN, u"25", u"24", 24},   {kModel8800, IDC_SHIFT_RIGHT, u"-3", u"-3", -3},
      {kModel730, IDC_SHIFT_RIGHT, u"1x2", u"12", 12},  {kModel730, IDC_COPIES, u"0", u"1", 1},
      {kModel730, IDC_COPIES, u"12345", u"1234", 1234}, {kModel730, IDC_COPIES, u"12a", u"12", 12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(platform::Utf16ToUtf8(c.typed));
    model_ = c.model;
    OpenDocument(c.model, DM_COPY | DM_PROMPT);
    Retype(c.field, c.typed);
    ASSERT_TRUE(automation::SetFocusTo(Control(IDC_LABEL_LIST)));
    Idle();
    EXPECT_EQ(TextOf(c.field), c.shown);
    ASSERT_EQ(Close(IDOK), CPSUI_OK);
    const LONG stored = c.field == IDC_SHIFT_DOWN    ? Output().shiftDown
                        : c.field == IDC_SHIFT_RIGHT ? Output().shiftRight
                                                     : Output().copies;
    EXPECT_EQ(stored, c.stored);
  }
}

// The arrows move a field within its range and show the new value.
TEST_F(SheetsTest, ArrowsShowTheUpDownPosition) {
  std::vector<BYTE> input = OwnDevmode(kModel730);
  auto& dm = *reinterpret_cast<kv::DriverDevmode*>(input.data());
  dm.shiftDown = 16;
  dm.copies = 1;
  OpenDocument(kModel730, DM_COPY | DM_PROMPT, input);
  struct Case {
    int spin, field;
    bool up;
    std::u16string shown;
  } cases[] = {{IDC_SHIFT_DOWN_SPIN, IDC_SHIFT_DOWN, true, u"16"},
               {IDC_SHIFT_DOWN_SPIN, IDC_SHIFT_DOWN, false, u"15"},
               {IDC_COPIES_SPIN, IDC_COPIES, false, u"1"},
               {IDC_COPIES_SPIN, IDC_COPIES, true, u"2"}};
  for (const Case& c : cases) {
    ASSERT_TRUE(automation::PressArrow(Control(c.spin), c.up));
    Idle();
    EXPECT_EQ(TextOf(c.field), c.shown);
  }
  EXPECT_TRUE(IsWindowEnabled(Control(IDC_COLLATE))) << "two copies can be collated";
  ASSERT_EQ(Close(IDOK), CPSUI_OK);
  EXPECT_EQ(Output().shiftDown, 15);
  EXPECT_EQ(Output().copies, 2);
}

// Leaving the page with a bad value shows its message, keeps the sheet open
// on the page and puts the focus on the field.
TEST_F(SheetsTest, BadValueKeepsThePageWithTheFocusOnIt) {
  struct Case {
    int field;
    std::u16string text;
    std::u16string message;
  } cases[] = {{IDC_COPIES, u"", u"部数を1～9999にして下さい。"},
               {IDC_SHIFT_DOWN, u"30", u"印刷時の位置調整は、-16～16にして下さい。"},
               {IDC_SHIFT_RIGHT, u"-99", u"印刷時の位置調整は、-16～16にして下さい。"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field);
    OpenDocument(kModel730, DM_COPY | DM_PROMPT);
    Place(c.field, c.text);
    ASSERT_TRUE(automation::Click(automation::FindControl(sheet_, IDOK)));
    ExpectMessage(c.message, kErrorBox);
    EXPECT_TRUE(IsWindow(sheet_)) << "the sheet stays";
    EXPECT_EQ(automation::Focus(), Control(c.field));
    ShowTab(1);
    ExpectMessage(c.message, kErrorBox);
    EXPECT_EQ(SendMessageW(automation::FindControl(sheet_, IDC_PS_TABCONTROL), TCM_GETCURSEL, 0, 0), 0);
    EXPECT_EQ(Close(IDCANCEL), CPSUI_CANCEL);
  }
}

// Without permission every control of the three pages is disabled, and OK
// still closes the sheet and hands the settings out.
TEST_F(SheetsTest, NoPermissionMakesThePagesReadOnly) {
  std::vector<BYTE> input = OwnDevmode(kModel730);
  reinterpret_cast<kv::DriverDevmode*>(input.data())->surfaceMode = 1;
  OpenDocument(kModel730, DM_COPY | DM_PROMPT | DM_NOPERMISSION, input);
  const std::vector<int> locked[] = {
      {IDC_LABEL_LIST, IDC_PORTRAIT, IDC_LANDSCAPE, IDC_COPIES, IDC_COPIES_SPIN, IDC_NUP_LIST, IDC_FORWARD_ORDER,
       IDC_REVERSE_ORDER, IDC_COLLATE, IDC_BORDER, IDC_VERSION_BUTTON, IDC_LABEL_SETTINGS, IDC_SHIFT_DOWN,
       IDC_SHIFT_DOWN_SPIN, IDC_SHIFT_RIGHT, IDC_SHIFT_RIGHT_SPIN, IDC_FEED},
      {IDC_RESOLUTION_LIST, IDC_DITHER_LIST, IDC_DITHER_PATTERN, IDC_HALFTONE, IDC_COLOR_ADJUST, IDC_VERSION_BUTTON},
      {IDC_ROTATE_90, IDC_ROTATE_270, IDC_HALFTONE_TEXT, IDC_MONO_TEXT, IDC_VERSION_BUTTON}};
  for (int tab = 0; tab < 3; ++tab) {
    ShowTab(tab);
    for (int id : locked[tab]) EXPECT_FALSE(IsWindowEnabled(Control(id))) << "page " << tab << " control " << id;
  }
  Picture(sheet_, "options_page_without_permission");
  EXPECT_EQ(Close(IDOK), CPSUI_OK);
  kv::DriverDevmode expected = *reinterpret_cast<const kv::DriverDevmode*>(input.data());
  EXPECT_EQ(Output().copies, expected.copies);
  EXPECT_EQ(Output().labelId, expected.labelId);
  EXPECT_EQ(Output().surfaceMode, 1);
}

// N-up values come from the print processor ("Booklet" would join them for
// a duplex DEVMODE, which the settings never resolve to: the printer prints
// one side); collation needs two copies.
TEST_F(SheetsTest, LayoutChoicesFollowThePrintProcessor) {
  std::vector<BYTE> input = OwnDevmode(kModel730);
  auto& dm = *reinterpret_cast<kv::DriverDevmode*>(input.data());
  dm.dm.dmFields |= DM_DUPLEX;
  dm.dm.dmDuplex = 2 /* long-edge duplex */;
  dm.copies = 1;
  OpenDocument(kModel730, DM_COPY | DM_MODIFY | DM_PROMPT, input);
  auto nup = automation::Inspect(Control(IDC_NUP_LIST));
  EXPECT_EQ(nup->items, (std::vector<std::u16string>{u"1", u"2", u"4"}));
  EXPECT_TRUE(nup->visible);
  EXPECT_FALSE(IsWindowEnabled(Control(IDC_BORDER))) << "one-up has no border";
  EXPECT_FALSE(IsWindowEnabled(Control(IDC_COLLATE))) << "one copy";
  Retype(IDC_COPIES, u"2");
  EXPECT_TRUE(IsWindowEnabled(Control(IDC_COLLATE)));
  Press(IDC_COLLATE);
  ASSERT_TRUE(automation::SelectItem(Control(IDC_NUP_LIST), 2));
  Idle();
  EXPECT_TRUE(IsWindowEnabled(Control(IDC_BORDER)));
  Press(IDC_BORDER);
  Press(IDC_REVERSE_ORDER);
  ASSERT_EQ(Close(IDOK), CPSUI_OK);
  EXPECT_EQ(Output().pagesPerSheet, 4);
  EXPECT_EQ(Output().pageBorder, 1);
  EXPECT_EQ(Output().booklet, 0);
  EXPECT_EQ(Output().collate, 1);
  EXPECT_EQ(Output().reverseOrder, 1);
}

// A print processor that puts only one page on a side hides the n-up list
// and disables the border; without readable capabilities page order goes.
TEST_F(SheetsTest, MissingLayoutCapabilitiesHideTheirControls) {
  struct Case {
    const char* name;
    bool capsValue;
    DWORD nupOptions;
    bool pageOrderShown;
  } cases[] = {{"one-up only", true, 0b1, true}, {"no capabilities", false, 0, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.capsValue) {
      PRINTPROCESSOR_CAPS_1 caps = {1, c.nupOptions, REVERSE_PRINT, 100};
      ASSERT_EQ(platform::spooler::WriteProcessorValue(u"WinPrint", kv::kPrintProcCapsValue, REG_BINARY,
                                                       {reinterpret_cast<BYTE*>(&caps), sizeof caps}),
                0u);
    } else {
      ASSERT_EQ(platform::spooler::DeleteProcessorValue(u"WinPrint", kv::kPrintProcCapsValue), 0u);
    }
    OpenDocument(kModel730, DM_COPY | DM_PROMPT);
    EXPECT_FALSE(IsWindowVisible(Control(IDC_NUP_LIST)));
    EXPECT_FALSE(IsWindowEnabled(Control(IDC_BORDER)));
    EXPECT_EQ(IsWindowVisible(Control(IDC_REVERSE_ORDER)) != FALSE, c.pageOrderShown);
    if (!c.capsValue) EXPECT_FALSE(IsWindowEnabled(Control(IDC_COLLATE)));
    EXPECT_EQ(Close(IDCANCEL), CPSUI_CANCEL);
  }
}

// The feed button sends the label's spec record with "FES" and the
// positions just typed as a device-control job; a printer that has gone
// away gives message 460.
TEST_F(SheetsTest, FeedButtonSendsTheSpecRecord) {
  OpenDocument(kModel730, DM_COPY | DM_PROMPT);
  Retype(IDC_SHIFT_DOWN, u"5");
  Retype(IDC_SHIFT_RIGHT, u"-2");
  Press(IDC_FEED);
  std::vector<JobRecord> jobs;
  ASSERT_EQ(platform::spooler::ListJobRecords(Record(Name(kModel730)).id, jobs), 0u);
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_EQ(jobs[0].document, u"HALBERN DORIK Device Control");
  std::ifstream spool(jobs[0].spoolFile, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(spool)), std::istreambuf_iterator<char>());
  // The record of the label shown, with the positions typed.
  kv::SettingsImage image = Settings(kModel730);
  const kv::maintenance::Request expected = kv::maintenance::FeedRequest(image, image.devmode.labelId, -2, 5);
  ASSERT_GT(expected.length, 0u);
  EXPECT_EQ(bytes, "\x02" + std::string(reinterpret_cast<const char*>(expected.bytes), expected.length) + "\x03");
  EXPECT_EQ(bytes.substr(1, 8), "73200FES");

  ASSERT_EQ(platform::spooler::DeletePrinterRecord(Name(kModel730)), 0u);
  Press(IDC_FEED);
  ExpectMessage(u"送信エラーです。", kErrorBox | MB_SYSTEMMODAL);
  EXPECT_EQ(Close(IDCANCEL), CPSUI_CANCEL);
}

// A graphics page leaves the surface and dither choices in the DEVMODE; the
// options page clears what it has no control for.
TEST_F(SheetsTest, GraphicsAndOptionsPagesStoreTheirChoices) {
  std::vector<BYTE> input = OwnDevmode(kModel730);
  auto& dm = *reinterpret_cast<kv::DriverDevmode*>(input.data());
  dm.graphicsMode = 1;
  dm.drawAreaMode = 2;
  dm.outputFormat = 5;
  dm.reservedFlag1 = 7;
  OpenDocument(kModel730, DM_COPY | DM_PROMPT, input);
  ShowTab(1);
  EXPECT_FALSE(IsWindowEnabled(Control(IDC_COLOR_ADJUST)));
  Press(IDC_HALFTONE);
  EXPECT_TRUE(IsWindowEnabled(Control(IDC_COLOR_ADJUST)));
  EXPECT_FALSE(IsWindowEnabled(Control(IDC_DITHER_LIST)));
  Press(IDC_COLOR_ADJUST);  // the halftone library's dialog, titled with the printer; cancelled
  HWND adjustment = automation::WaitForWindow(u"KV730 - 色の調整");
  ASSERT_NE(adjustment, nullptr);
  ASSERT_TRUE(automation::Click(automation::FindControl(adjustment, IDCANCEL)));
  Idle();
  EXPECT_TRUE(IsWindow(sheet_));
  ShowTab(2);
  ASSERT_EQ(Close(IDOK), CPSUI_OK);
  EXPECT_EQ(Output().graphicsMode, 2);
  EXPECT_EQ(Output().drawAreaMode, 0);
  EXPECT_EQ(Output().outputFormat, 0);
  EXPECT_EQ(Output().reservedFlag1, 0);
}

// A sheet function of the test's own: what the library asked of it, and
// what the library answered to its one request at initialisation.
std::vector<WORD> reasonsSeen;
LONG_PTR initialRequestAnswer = -1;
UINT initialRequest = 0;
COMPROPSHEETUI initialRecord{};

LONG CALLBACK TestSheet(PPROPSHEETUI_INFO info, LPARAM) {
  reasonsSeen.push_back(info->Reason);
  if (info->Reason != PROPSHEETUI_REASON_INIT) return 1;
  initialRequestAnswer =
      info->pfnComPropSheet(info->hComPropSheet, initialRequest, reinterpret_cast<LPARAM>(&initialRecord), 0);
  return initialRequestAnswer ? 1 : -1;
}

// The library refuses what it cannot show: no sheet function, the
// predefined page sets, an unknown callback function; a sheet whose
// initialisation fails is not shown and not destroyed.
TEST_F(SheetsTest, LibraryRefusesWhatItCannotShow) {
  SetLastError(0);
  DWORD result = 7;
  EXPECT_EQ(run_(nullptr, nullptr, 0, &result), -1);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
  struct Case {
    const char* name;
    UINT function;
    PDLGPAGE pages;
  } cases[] = {{"document page set", CPSFUNC_ADD_PCOMPROPSHEETUI, CPSUI_PDLGPAGE_DOCPROP},
               {"tree view only", CPSFUNC_ADD_PCOMPROPSHEETUI, CPSUI_PDLGPAGE_TREEVIEWONLY},
               {"no dialog page", CPSFUNC_ADD_PCOMPROPSHEETUI, nullptr},
               {"unknown function", 5, nullptr}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    reasonsSeen.clear();
    initialRequest = c.function;
    initialRecord = {sizeof initialRecord};
    initialRecord.pDlgPage = c.pages;
    result = 7;
    EXPECT_EQ(run_(nullptr, TestSheet, 0, &result), -1);
    EXPECT_EQ(initialRequestAnswer, 0);
    EXPECT_EQ(reasonsSeen, std::vector<WORD>{PROPSHEETUI_REASON_INIT});
    EXPECT_EQ(result, DWORD(CPSUI_CANCEL));
  }
}

// The driver's own exports open their sheets in the library and answer
// with the sheet's outcome.
TEST_F(SheetsTest, ExportsOpenTheSheetsInTheLibrary) {
  struct Case {
    bool device;
    int button;
    LONG expected;
  } cases[] = {{false, IDOK, IDOK}, {false, IDCANCEL, IDCANCEL}, {true, IDOK, TRUE}, {true, IDCANCEL, FALSE}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.device ? "printer " : "document ") + (c.button == IDOK ? "OK" : "Cancel"));
    HANDLE printer = OpenModel(kModel730);
    output_.assign(kv::kDriverDevmodeSize, 0xEE);
    auto* out = reinterpret_cast<PDEVMODEW>(output_.data());
    auto documentProperties = UI_EXPORT(DrvDocumentProperties);
    auto printerProperties = UI_EXPORT(PrinterProperties);
    ui_ = std::thread([&] {
      answer_ = c.device ? printerProperties(nullptr, printer)
                         : documentProperties(nullptr, printer, Name(kModel730), out, nullptr, DM_COPY | DM_PROMPT);
    });
    sheet_ = automation::WaitForWindow(c.device ? kDeviceCaption : kDocumentCaption);
    ASSERT_NE(sheet_, nullptr);
    Idle();
    EXPECT_EQ(Close(c.button), c.expected);
    if (!c.device) EXPECT_EQ(Output().signature == kv::kDevmodeSignature, c.button == IDOK);
  }
}

// The printer-properties sheet stores the device settings on OK; pages
// applied before a Cancel have them stored at once, and the Cancel undoes
// nothing of it (the sheet then answers as one whose changes were saved).
TEST_F(SheetsTest, DeviceSheetStoresItsSettingsWhenOkIsReported) {
  enum Way { Cancel, Ok, AppliedThenCancel };
  struct Case {
    Way way;
    LONG answer;
    DWORD result;
    bool stored;
  } cases[] = {{Cancel, CPSUI_CANCEL, CPSUI_CANCEL, false},
               {Ok, CPSUI_OK, CPSUI_OK, true},
               {AppliedThenCancel, CPSUI_OK, CPSUI_OK, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.way);
    platform::spooler::DeletePrinterValue(Record(Name(kModel8800)).id, kv::kPrivateDevmodeValue);
    OpenDevice(kModel8800);
    EXPECT_EQ(automation::Inspect(automation::FindControl(sheet_, IDC_PS_TABCONTROL))->items.size(), 2u);
    if (c.way == AppliedThenCancel) {
      SendMessageW(sheet_, PSM_APPLY, 0, 0);
      Idle();
    }
    EXPECT_EQ(Close(c.way == Ok ? IDOK : IDCANCEL), c.answer);
    EXPECT_EQ(result_, c.result);
    EXPECT_EQ(PrinterValue(Name(kModel8800), kv::kPrivateDevmodeValue).size(),
              c.stored ? size_t(kv::kDeviceSettingsSize) : 0u);
  }
}

// WM_HELP and a right click over a control show its topic as a popup from
// "help.txt" of the help file; a control without a topic shows nothing.
TEST_F(SheetsTest, HelpShowsTheControlsTopic) {
  setenv("KV_MODULE_PATH", HELP_VIEWER_DIR, 1);  // before the first help call of the process
  HMODULE viewer = LoadLibraryW(u"hhctrl.ocx");
  unsetenv("KV_MODULE_PATH");
  ASSERT_NE(viewer, nullptr);
  auto take = reinterpret_cast<void(WINAPI*)(WCHAR*, int)>(
      reinterpret_cast<ULONG_PTR>(GetProcAddress(viewer, "HelpDoubleTake")));
  OpenDocument(kModel730, DM_COPY | DM_PROMPT);
  struct Case {
    int tab;
    int control;
    bool rightClick;
    DWORD topic;  // 0: no popup
  } cases[] = {{0, IDC_SHIFT_DOWN, false, 1110}, {0, IDC_FEED, true, 1120},       {0, IDC_SHIFT_DOWN_UNIT, false, 0},
               {1, IDC_HALFTONE, false, 1240},   {2, IDC_ROTATE_270, true, 1400}, {2, IDC_VERSION_BUTTON, false, 1090}};
  WCHAR earlier[8];
  take(earlier, 8);  // forgets the calls before the cases
  for (const Case& c : cases) {
    SCOPED_TRACE(c.control);
    ShowTab(c.tab);
    HWND control = Control(c.control);
    if (c.rightClick) {
      RECT rect{};
      GetWindowRect(control, &rect);
      SendMessageW(Page(), WM_CONTEXTMENU, reinterpret_cast<WPARAM>(control), MAKELPARAM(rect.left + 2, rect.top + 2));
    } else {
      HELPINFO info = {sizeof info, HELPINFO_WINDOW, c.control, control, 0, {0, 0}};
      SendMessageW(Page(), WM_HELP, 0, reinterpret_cast<LPARAM>(&info));
    }
    Idle();
    WCHAR calls[600];
    take(calls, 600);
    const std::u16string text = calls;
    if (c.topic == 0) {
      EXPECT_EQ(text, u"");
      continue;
    }
    // One popup of the control's topic from the driver's help file.
    const std::string expected = "\\3\\QDLBPD7.CHM::/help.txt popup " + std::to_string(c.control) + " " +
                                 std::to_string(c.topic) + "\n";
    EXPECT_TRUE(text.ends_with(platform::Utf8ToUtf16(expected))) << platform::Utf16ToUtf8(text);
    EXPECT_EQ(std::count(text.begin(), text.end(), u'\n'), 1);
  }
  EXPECT_EQ(Close(IDCANCEL), CPSUI_CANCEL);
}

}  // namespace
}  // namespace ui_test
