// The page "ユーティリティ" of the printer properties: one button per
// maintenance function, each made available per model and port, checked
// against a busy or paused queue, and either opening its dialog or asking
// and sending one command.
#include "sheets/isolation.h"
#include "maintenance/utility_page.h"

#include <prsht.h>
#include <winspool.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <vector>

#include "maintenance/commands.h"
#include "maintenance/device_channel.h"
#include "maintenance/maintenance_dialogs.h"
#include "maintenance/messages.h"
#include "maintenance/utility_dialogs.h"
#include "resource.h"
#include "ui_driver.h"

namespace kv::ui::utility {

namespace mt = kv::maintenance;

// Command-set numbers are tried first and bring their own box style, which replaces the `style`
// argument; any other number is looked up in this module's string table with `style` as given.
// Returns MessageBoxW's answer, or 0 when neither source has text for the number.
int ShowMessage(HWND owner, const Target& target, UINT number, UINT style, LPCWSTR caption) {
  WCHAR loaded[512];
  LPCWSTR text = mt::MessageText(number);
  if (text) {
    // The command set decides the icon and buttons of its own messages, so a caller's style only
    // takes effect for string-table numbers.
    style = mt::MessageBoxStyle(number);
  } else if (LoadStringW(driverInstance, number, loaded, static_cast<int>(std::size(loaded))) > 0) {
    text = loaded;
  } else {
    return 0;
  }
  // Example: with no caption, a question about printer "P1" shows "P1" in its title bar;
  // AskBeforeSending passes the port name instead.
  return MessageBoxW(owner, text, caption ? caption : target.printer(), style);
}

// The port of the printer, for the serial-number button and the caption of
// questions about sending; empty when the printer cannot be read.
std::u16string PortOf(LPCWSTR printerName) {
  HANDLE printer = nullptr;
  if (!OpenPrinterW(const_cast<LPWSTR>(printerName), &printer, nullptr)) return {};
  DWORD needed = 0;
  // This first call only asks for the size; with a null buffer it fails and reports in `needed`
  // how many bytes PRINTER_INFO_2W and its strings take.
  GetPrinterW(printer, 2, nullptr, 0, &needed);
  std::u16string port;
  // A size smaller than the structure means the size query failed, so the port stays empty rather
  // than reading a short buffer.
  if (needed >= sizeof(PRINTER_INFO_2W)) {
    std::vector<BYTE> buffer(needed);
    if (GetPrinterW(printer, 2, buffer.data(), needed, &needed)) {
      const auto* info = reinterpret_cast<const PRINTER_INFO_2W*>(buffer.data());
      if (info->pPortName) port = info->pPortName;
    }
  }
  // Reached on every path after a successful OpenPrinterW, so the handle is never left open.
  ClosePrinter(printer);
  return port;
}

bool AskBeforeSending(HWND owner, const Target& target, UINT number, UINT defaultButton) {
  const std::u16string port = PortOf(target.printer());
  // Only IDYES counts as consent; No, a closed box and an unknown number (0 from ShowMessage) all
  // mean "do not send".
  return ShowMessage(owner, target, number, mt::kQuestionBoxStyle | defaultButton, port.c_str()) == IDYES;
}

void ShowFailure(HWND owner, const Target& target, UINT number) {
  // Number 0 means the exchange succeeded, so nothing is shown; any other number goes through
  // ShowMessage with its own style.
  if (number) ShowMessage(owner, target, number);
}

INT_PTR RunDialog(int templateId, HWND owner, DLGPROC procedure, void* state) {
  // The dialog is modal, so this returns only after EndDialog; the caller's `state`, usually on
  // its stack, therefore outlives every message the procedure sees.
  return IsolationAwareDialogBoxParamW(driverInstance, MAKEINTRESOURCEW(templateId), owner, procedure,
                         reinterpret_cast<LPARAM>(state));
}

void SetText(HWND dialog, int id, std::u16string_view text) {
  // The view need not end in a null character, so it is copied into a string that does before it
  // reaches the Windows call.
  const std::u16string terminated(text);
  SetDlgItemTextW(dialog, id, terminated.c_str());
}

std::u16string DecimalText(long long value, int width) {
  char narrow[24];
  // The `*` takes the width from `width`: value 7 with width 3 gives "007", 1234 with width 3
  // gives "1234", and width 0 gives no padding.
  std::snprintf(narrow, sizeof narrow, "%0*lld", width, value);
  // snprintf produces ASCII only, so each char widens unchanged to one char16_t.
  return std::u16string(narrow, narrow + std::strlen(narrow));
}

void EnableControls(HWND dialog, std::initializer_list<int> ids, bool enable) {
  for (int id : ids) EnableWindow(GetDlgItem(dialog, id), enable);
}

}  // namespace kv::ui::utility

namespace kv::ui {
namespace {

using utility::Target;
namespace mt = kv::maintenance;

// Models a button is available for: one bit per model index.
constexpr unsigned kAllModels = 0xF, kKV5200TModels = 0x6, kCutterModels = 0xE;

// Which queue checks Permitted makes before a button's function runs.
enum class Check {
  None,
  Queue,          // a job in the queue (or an unreadable queue) only beeps
  QueueAndPause,  // and a paused queue shows 504
};

// One row per button on the page: which control it is, the models bitmask that enables it, the
// check it needs, what it runs, and its help topic (0: none).
struct Button {
  int id;
  unsigned models;
  Check check;
  void (*run)(const Target& target);
  DWORD helpTopic;
};

bool IsUsbPort(const std::u16string& port) {
  if (port.size() < 3) return false;
  for (size_t i = 0; i < 3; ++i)
    if ((port[i] & ~0x20) != u"USB"[i]) return false;
  return true;
}

bool Confirm(const Target& target, UINT number) {
  return utility::AskBeforeSending(target.page, target, number, MB_DEFBUTTON1);
}

void RunSimpleTest(const Target& target, UINT question, mt::Command command) {
  // Declining the question sends nothing.
  if (!Confirm(target, question)) return;
  // Only a failed exchange is reported; what the printer does is seen there.
  utility::ShowFailure(target.page, target, mt::SimpleTest(target.printer(), target.model, command));
}

void RunLoopBack(const Target& target) {
  if (!Confirm(target, IDS_UT_RS232C_QUESTION)) return;
  bool good = false;
  // A nonzero result is an exchange failure, and `good` is then not shown; only a completed
  // exchange leads to the pass or fail box.
  if (UINT failure = mt::RunLoopBackTest(target.printer(), target.model, good)) {
    utility::ShowFailure(target.page, target, failure);
    return;
  }
  MessageBoxW(target.page, good ? mt::kTextLoopBackGood : mt::kTextLoopBackBad, target.printer(),
              good ? mt::kInformationBoxStyle : mt::kErrorBoxStyle);
}

void StartChange(const Target& target, UINT question, mt::Command command) {
  if (!Confirm(target, question)) return;
  // The change itself continues in the status monitor's dialogs.
  utility::ShowFailure(target.page, target, mt::StartIdentityChange(target.printer(), target.model, command));
}

// Press searches this table by control id, InitPage enables its rows per model, and kHelpTopics is
// built from it at compile time; adding a button needs only a new row here.
constexpr Button kButtons[] = {
    {IDC_UT_INFORMATION, kAllModels, Check::QueueAndPause, utility::OpenInformation, 2500},
    {IDC_UT_SENSOR, kAllModels, Check::QueueAndPause, utility::OpenSensor, 2520},
    {IDC_UT_DISTANCE, kAllModels, Check::QueueAndPause, utility::OpenDistances, 5020},
    {IDC_UT_TEST_PRINT, kAllModels, Check::QueueAndPause, utility::OpenTestPrint, 5030},
    {IDC_UT_CARD, kAllModels, Check::QueueAndPause, utility::OpenCardTest, 2510},
    {IDC_UT_BUZZER, kAllModels, Check::QueueAndPause,
     [](const Target& t) { RunSimpleTest(t, IDS_UT_BUZZER_QUESTION, mt::Command::BZS); }, 2550},
    {IDC_UT_LED, kAllModels, Check::QueueAndPause,
     [](const Target& t) { RunSimpleTest(t, IDS_UT_LED_QUESTION, mt::Command::LES); }, 2530},
    {IDC_UT_MOTOR, kAllModels, Check::QueueAndPause, utility::OpenMotorTest, 2580},
    {IDC_UT_ADDRESS, kAllModels, Check::QueueAndPause,
     [](const Target& t) { StartChange(t, IDS_UT_ADDRESS_QUESTION, mt::Command::IP); }, 5000},
    {IDC_UT_SERIAL, kAllModels, Check::QueueAndPause,
     [](const Target& t) { StartChange(t, IDS_UT_SERIAL_QUESTION, mt::Command::US); }, 5010},
    {IDC_UT_MAINTENANCE, kAllModels, Check::Queue,
     [](const Target& t) { OpenMaintenanceSettings(t.page, *t.context); }, 2570},
    {IDC_UT_INSTALL, kAllModels, Check::QueueAndPause,
     [](const Target& t) { OpenProgramInstallation(t.page, *t.context); }, 2540},
    {IDC_UT_RIBBON, kKV5200TModels, Check::QueueAndPause, utility::OpenRibbon, 5040},
    {IDC_UT_CUT, kCutterModels, Check::QueueAndPause, utility::OpenCutPosition, 5050},
    {IDC_UT_HEAD_CHECK, kCutterModels, Check::QueueAndPause, utility::OpenHeadCheck, 5060},
    {IDC_UT_ROTARY, kKV5200TModels, Check::QueueAndPause, utility::OpenRotarySwitch, 5070},
    {IDC_UT_RS232C, kCutterModels, Check::QueueAndPause, RunLoopBack, 5080},
    {IDC_UT_COLD, kAllModels, Check::None, utility::OpenColdClimate, 0},
    {IDC_UT_VERSION, kAllModels, Check::None, [](const Target& t) { ShowVersionDialog(t.page); }, 1090},
    {IDC_UT_FEED, kAllModels, Check::Queue, [](const Target&) {}, 2560},
};

constexpr auto kHelpTopics = [] {
  // One more slot than there are buttons, so at least one zero-filled entry always follows the
  // last topic copied in.
  std::array<HelpTopic, std::size(kButtons) + 1> topics{};
  size_t count = 0;
  // Rows with topic 0 are skipped, so topics are packed at the front without gaps.
  for (const Button& button : kButtons)
    if (button.helpTopic) topics[count++] = {button.id, button.helpTopic};
  return topics;
}();

// Built for each press from the context, so a dialog always works on the model chosen when the
// sheet was set up.
Target TargetOf(HWND page, SheetContext& context) { return {page, &context, context.utility.model}; }

// The serial-number change needs a USB port; the port may have changed
// while another page was shown.
void UpdateSerialButton(HWND page, const SheetContext& context) {
  // Re-read on every activation because the port is taken from the spooler, not from the sheet's
  // working image.
  EnableWindow(GetDlgItem(page, IDC_UT_SERIAL), IsUsbPort(utility::PortOf(context.printerName)));
}

void InitPage(HWND page, const SheetContext& context) {
  for (const Button& button : kButtons)
    EnableWindow(GetDlgItem(page, button.id), (button.models >> context.utility.model) & 1);
  // Runs after the model loop, so the USB test can turn off a serial button the model allowed.
  UpdateSerialButton(page, context);
}

bool Permitted(const Target& target, Check check) {
  if (check == Check::None) return true;
  // A job in the queue only beeps, with no message box, and the function does not run.
  if (mt::PendingJobCount(target.printer()) != 0) {
    MessageBeep(MB_OK);
    return false;
  }
  // Checked only after an empty queue; Check::Queue buttons still run while the printer is paused.
  if (check == Check::QueueAndPause && mt::PrinterIsPaused(target.printer())) {
    utility::ShowFailure(target.page, target, mt::kMsgSpoolerStopped);
    return false;
  }
  return true;
}

void Press(HWND page, SheetContext& context, int id) {
  for (const Button& button : kButtons) {
    // Ids without a row, such as clicks from controls not in the table, fall through and do
    // nothing.
    if (button.id != id) continue;
    const Target target = TargetOf(page, context);
    if (Permitted(target, button.check)) button.run(target);
    return;
  }
}

}  // namespace

void InitUtilityPageState(SheetContext& context) {
  const LONG model = context.working.device.modelIndex;
  // Any index outside 0 to kMaintenanceModels - 1 falls back to 0; for example, -1 gives model 0.
  // Tables such as the head-check ones are indexed with this value.
  context.utility.model = model >= 0 && model < mt::kMaintenanceModels ? static_cast<int>(model) : 0;
  // "ラベラー情報(&L)" of the maintenance dialogs opens this page's dialog.
  context.maintenance.openPrinterInformation = [](HWND owner, SheetContext& sheet) {
    // The owner here is the maintenance dialog, not the page, so the information dialog is modal
    // over that dialog.
    utility::OpenInformation({owner, &sheet, sheet.utility.model});
  };
}

INT_PTR CALLBACK UtilityPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    // Stored before ContextOfPage is called, so the context can be found already during
    // WM_INITDIALOG.
    SetWindowLongPtrW(page, GWLP_USERDATA, lParam);
    if (SheetContext* context = ContextOfPage(page)) InitPage(page, *context);
    return TRUE;
  }
  SheetContext* context = ContextOfPage(page);
  // Messages that arrive before WM_INITDIALOG find no context and are left to the default
  // handling.
  if (!context) return FALSE;
  switch (message) {
    case WM_COMMAND:
      // Every WM_COMMAND is reported as handled, but only button clicks act.
      if (HIWORD(wParam) == BN_CLICKED) Press(page, *context, LOWORD(wParam));
      return TRUE;
    case WM_NOTIFY: {
      const auto* header = reinterpret_cast<const NMHDR*>(lParam);
      if (header->code == PSN_SETACTIVE) UpdateSerialButton(page, *context);
      // Leaving the page rebuilds the working image's standard fields for the printer.
      if (header->code == PSN_KILLACTIVE) RebuildStandardFields(context->working, context->printerName);
      // Every notification answers PSNRET_NOERROR, so leaving this page is never refused.
      SetWindowLongPtrW(page, DWLP_MSGRESULT, PSNRET_NOERROR);
      return TRUE;
    }
    default:
      // Help messages are answered from kHelpTopics; unhandled messages return whatever
      // AnswerHelpMessage returns.
      return AnswerHelpMessage(page, message, wParam, lParam, *context, kHelpTopics.data());
  }
}

}  // namespace kv::ui
