/*
 * Opens the utility property page of the printer under test on a thread of its own and drives it
 * from the test thread through the automation layer. SetUp prepares the session folder,
 * automation, the help viewer path and the common controls. Open starts a live printer double,
 * installs the printer with a TCP config that reaches it, and fills a SheetContext from the
 * driver's default settings. It then shows a one-page property sheet on the UI thread. The helpers
 * click, wait for idle, answer message boxes and read what the printer and the help viewer
 * received. TearDown cancels whatever is still open until the sheet thread returns, then joins
 * that thread before dropping the printer.
 */
#include "utility_fixture.h"

#include <commctrl.h>
#include <prsht.h>

#include <cstdlib>
#include <filesystem>
#include <string_view>
#include <utility>

#include "maintenance/utility_page.h"
#include "maintenance/utility_resource.h"
#include "ui_driver.h"

namespace utility_test {

void UtilityTest::SetUp() {
  RoadTest::SetUp();
  platform::SetSessionFolder(folder_ + "/session");
  automation::Attach();
  setenv("KV_MODULE_PATH", HELP_VIEWER_DIR, 1);  // the help viewer double
  // The driver's resources are this program's.
  driverInstance = GetModuleHandleW(nullptr);
  // Registers the standard and up-down control classes in this process, so the page's dialog
  // template can create those controls.
  INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_STANDARD_CLASSES | ICC_UPDOWN_CLASS};
  InitCommonControlsEx(&controls);
}

kvprinter::PrinterState UtilityTest::StateOf(int model) {
  return kvprinter::default_state(kvprinter::all_models()[static_cast<size_t>(model)]);
}

void UtilityTest::Open(int printerModel, const kvprinter::PrinterState* state, std::u16string port) {
  model = printerModel;
  // With no state given, the model's default state is used; either way `chosen` is a local copy.
  kvprinter::PrinterState chosen = state ? *state : StateOf(model);
  printer = std::make_unique<road::LivePrinter>(model, &chosen);
  ASSERT_TRUE(printer->opened);
  // The printer reaches the double over TCP on loopback, with data and status going to the
  // double's two separate ports.
  PortConfig config = fixture::TcpConfig(u"127.0.0.1", static_cast<DWORD>(printer->DataPort()));
  config.statusPort = static_cast<DWORD>(printer->StatusPort());
  fixture::AddPrinterOnPort(road::kPrinterName, kv::kModels[model].driverName, port, config, road::kLanguageMonitor);

  context = std::make_unique<kv::ui::SheetContext>();
  kv::ui::SheetContext& c = *context;
  c.self = c.selfAtEnd = &c;
  c.size = kv::ui::kSheetContextSize;
  c.kind = kv::ui::SheetKind::Device;
  c.permission = true;
  std::char_traits<char16_t>::copy(c.printerName, road::kPrinterName, std::size(road::kPrinterName));
  // 20 char16_t units are copied: the 19 characters of the path plus its terminating null.
  std::char_traits<char16_t>::copy(c.helpPath, u"C:\\help\\QDLBPD7.CHM", 20);
  HANDLE handle = nullptr;
  ASSERT_TRUE(OpenPrinterW(c.printerName, &handle, nullptr));
  // Settings are built from the printer just added, through a real printer handle that is closed
  // again at once.
  kv::BuildDefaultSettings(c.working, handle, c.printerName);
  ClosePrinter(handle);
  // Guards that the driver recognised the same model the double was opened as.
  ASSERT_EQ(c.working.device.modelIndex, model);
  c.initial = c.working;
  kv::ui::InitUtilityPageState(c);

  closed_ = false;
  // PropertySheetW is modal and returns only when the sheet closes; closed_ then tells TearDown
  // that the thread is done.
  ui_ = std::thread([this] {
    PROPSHEETPAGEW pageRecord{};
    pageRecord.dwSize = sizeof pageRecord;
    pageRecord.hInstance = driverInstance;
    pageRecord.pszTemplate = MAKEINTRESOURCEW(IDD_UTILITY_PAGE);
    pageRecord.pfnDlgProc = kv::ui::UtilityPageProc;
    // The page's dialog procedure receives the context through lParam, so `context` must outlive
    // this thread.
    pageRecord.lParam = reinterpret_cast<LPARAM>(context.get());
    PROPSHEETHEADERW header{};
    header.dwSize = sizeof header;
    header.dwFlags = PSH_PROPSHEETPAGE;
    header.pszCaption = road::kPrinterName;
    header.nPages = 1;
    header.ppsp = &pageRecord;
    PropertySheetW(&header);
    closed_ = true;
  });
  // The sheet's caption is the printer name (pszCaption below), and that caption is how the sheet
  // is found.
  sheet = automation::WaitForWindow(road::kPrinterName);
  ASSERT_NE(sheet, nullptr);
  Idle();
  // With nPages at 1, the current page is the utility page.
  page = reinterpret_cast<HWND>(SendMessageW(sheet, PSM_GETCURRENTPAGEHWND, 0, 0));
  ASSERT_NE(page, nullptr);
}

void UtilityTest::TearDown() {
  // Whatever is still open is cancelled: boxes answered, then the frontmost
  // window a person could use (a dialog, at last the sheet) cancelled.
  for (int round = 0; ui_.joinable() && !closed_ && round < 50; ++round) {
    // A message box is answered first, with its default button, because it blocks the windows
    // behind it.
    if (auto box = automation::CurrentMessageBox()) {
      automation::AnswerMessageBox(box->defaultButton);
    } else {
      // Each round handles only the first visible, enabled top-level window; it gets WM_CLOSE when
      // it has no cancel button or the click fails.
      for (HWND window : automation::TopLevelWindows()) {
        if (!IsWindowVisible(window) || !IsWindowEnabled(window)) continue;
        HWND cancel = automation::FindControl(window, IDCANCEL);
        if (!cancel || !automation::Click(cancel)) PostMessageW(window, WM_CLOSE, 0, 0);
        break;
      }
    }
    // At most 50 rounds, each waiting up to 2000 ms for the UI to settle.
    automation::WaitIdle(0, 2000);
  }
  // Joined before the printer is reset, so the page's thread has ended before the printer double
  // is destroyed.
  if (ui_.joinable()) ui_.join();
  printer.reset();
  unsetenv("KV_MODULE_PATH");
  RoadTest::TearDown();
}

HWND UtilityTest::OpenDialog(int button, const std::u16string& caption) {
  EXPECT_TRUE(automation::Click(Control(page, button))) << button;
  HWND dialog = automation::WaitForWindow(caption);
  EXPECT_NE(dialog, nullptr) << "no dialog " << std::string(caption.begin(), caption.end());
  automation::WaitIdle();
  return dialog;
}

void UtilityTest::CloseDialog(HWND dialog) {
  Click(dialog, IDCANCEL);
  EXPECT_FALSE(IsWindow(dialog));
}

// Returns the box as it was before answering, so the caller can check its text and caption; when
// no box is up it returns an empty optional and clicks nothing.
std::optional<automation::MessageBoxRecord> UtilityTest::Answer(int answer) {
  auto box = automation::CurrentMessageBox();
  if (!box) return box;
  EXPECT_TRUE(automation::AnswerMessageBox(answer));
  Idle();
  return box;
}

std::vector<std::u16string> UtilityTest::TakeHelpCalls() {
  // The help viewer double is found by the module name of the real viewer; when that module is not
  // loaded, there are no calls.
  HMODULE viewer = GetModuleHandleW(u"hhctrl.ocx");
  if (!viewer) return {};
  auto take = reinterpret_cast<void(WINAPI*)(WCHAR*, int)>(
      reinterpret_cast<ULONG_PTR>(GetProcAddress(viewer, "HelpDoubleTake")));
  WCHAR text[4096];
  take(text, 4096);
  std::vector<std::u16string> calls;
  // Only lines ended by a newline are kept; any text after the last newline is dropped.
  std::u16string_view rest = text;
  for (size_t end; (end = rest.find(u'\n')) != rest.npos; rest.remove_prefix(end + 1))
    calls.emplace_back(rest.substr(0, end));
  return calls;
}

std::string UtilityTest::LastRequest(std::string_view mnemonic) const {
  auto lines = printer->Records(mnemonic);
  // Returns an empty string when the printer logged no request of that mnemonic.
  return lines.empty() ? std::string() : road::LivePrinter::Text(lines.back(), "request");
}

void UtilityTest::Picture(HWND window, const std::string& name) {
  // Pictures go to the pictures folder of the test output, which is created when missing.
  std::filesystem::create_directories(std::string(KV_TEST_OUTPUT) + "/pictures");
  EXPECT_TRUE(automation::DrawToPng(window, std::string(KV_TEST_OUTPUT) + "/pictures/" + name + ".png"));
}

}  // namespace utility_test
