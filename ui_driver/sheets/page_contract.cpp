// What every page and dialog of the sheets shares: its context, the change
// notice to the sheet, the notifications, context help, the version dialog
// and the message boxes.
#include <htmlhelp.h>

#include <algorithm>
#include <cstdarg>
#include <string>

#include "sheets/document_pages.h"
#include "sheets/isolation.h"
#include "sheets/sheet_context.h"
#include "sheets/sheets_resource.h"
#include "ui_driver.h"

namespace kv::ui {
namespace {

// The buffer's length, with the terminator included.
constexpr size_t kHelpReferenceLength = 280;

// "<help path>::/help.txt", cut to the reference's length.
void FormatHelpReference(WCHAR (&reference)[kHelpReferenceLength], const SheetContext& context) {
  std::u16string text(context.helpPath, std::char_traits<char16_t>::length(context.helpPath));
  text += u"::/help.txt";
  // The text is cut so the terminator still fits. For example, a path of 275 characters plus the
  // 11 of the suffix is cut to 279 characters.
  text.resize(std::min(text.size(), kHelpReferenceLength - 1));
  std::char_traits<char16_t>::copy(reference, text.c_str(), text.size() + 1);
}

}  // namespace

SheetContext* ContextOfPage(HWND page) {
  // The user data holds the page record saved at WM_INITDIALOG, and its lParam carries the
  // context. Before that, the data is 0 and there is no context.
  auto* record = reinterpret_cast<const PROPSHEETPAGEW*>(GetWindowLongPtrW(page, GWLP_USERDATA));
  if (!record) return nullptr;
  return ValidContext(static_cast<ULONG_PTR>(record->lParam));
}

SheetContext* PageContext(HWND page, UINT message, LPARAM lParam) {
  // For a property page, WM_INITDIALOG's lParam is that page's record.
  if (message == WM_INITDIALOG) SetWindowLongPtrW(page, GWLP_USERDATA, lParam);
  return ContextOfPage(page);
}

// Answers the page notifications through DWLP_MSGRESULT, because the dialog procedure's return
// value says only whether the message was handled. Unknown codes return false and set no result.
bool AnswerPageNotify(HWND page, const NMHDR& header, SheetContext& context, LeavePage leave, EnterPage enter) {
  LRESULT answer = 0;
  switch (header.code) {
    case PSN_SETACTIVE:
      if (enter) enter(page, context);
      break;
    // TRUE keeps the page active when leave refuses, for example when the copies are out of range.
    case PSN_KILLACTIVE: answer = leave(page, context) ? FALSE : TRUE; break;
    case PSN_APPLY:
      // OK is reported for the sheet on every page's apply.
      ReportSheetOk(context);
      answer = PSNRET_NOERROR;
      break;
    case PSN_RESET: break;
    default: return false;
  }
  SetWindowLongPtrW(page, DWLP_MSGRESULT, answer);
  return true;
}

void EnableControls(HWND page, std::span<const int> ids, bool enable) {
  for (int id : ids) EnableWindow(GetDlgItem(page, id), enable);
}

void MarkPageChanged(HWND page, const SheetContext&) {
  if (OsGenerationCode() <= 102) return;  // NT 4 and older have no change notice
  SendMessageW(GetParent(page), PSM_CHANGED, reinterpret_cast<WPARAM>(page), 0);
}

void ShowHelpTopic(HWND control, const SheetContext& context, const HelpTopic* table) {
  const int id = GetDlgCtrlID(control);
  // The table must end with control 0. A control not found there shows no help.
  const HelpTopic* entry = table;
  while (entry->control != 0 && entry->control != id) ++entry;
  if (entry->control == 0) return;
  WCHAR reference[kHelpReferenceLength];
  FormatHelpReference(reference, context);
  // HtmlHelp takes control and topic pairs, ended by a 0.
  DWORD ids[3] = {static_cast<DWORD>(id), entry->topic, 0};
  HtmlHelpW(control, reference, HH_TP_HELP_CONTEXTMENU, reinterpret_cast<DWORD_PTR>(ids));
}

bool AnswerHelpMessage(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam, const SheetContext& context,
                       const HelpTopic* table) {
  // WM_HELP and WM_CONTEXTMENU count as handled even when no topic is shown.
  if (message == WM_HELP) {
    const auto* info = reinterpret_cast<const HELPINFO*>(lParam);
    if (info && info->iContextType == HELPINFO_WINDOW)
      ShowHelpTopic(static_cast<HWND>(info->hItemHandle), context, table);
    return true;
  }
  if (message == WM_CONTEXTMENU) {
    // The control under the mouse; the message names the dialog itself when
    // the click fell on a disabled control or between controls.
    POINT point{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
    HWND control = reinterpret_cast<HWND>(wParam);
    if (control == dialog) {
      ScreenToClient(dialog, &point);
      control = ChildWindowFromPoint(dialog, point);
    }
    if (control && control != dialog) ShowHelpTopic(control, context, table);
    return true;
  }
  return false;
}

namespace {

INT_PTR CALLBACK VersionDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  if (message == WM_INITDIALOG) return TRUE;
  if (message == WM_COMMAND && (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL)) {
    EndDialog(dialog, LOWORD(wParam));
    return TRUE;
  }
  return FALSE;
}

}  // namespace

void ShowVersionDialog(HWND owner) {
  IsolationAwareDialogBoxParamW(driverInstance, MAKEINTRESOURCEW(IDD_VERSION), owner, VersionDialogProc, 0);
}

int ShowMessage(HWND owner, const SheetContext& context, UINT number, UINT style, ...) {
  WCHAR format[512], text[1024];
  // A missing string gives 0 and shows no box. The variable arguments fill the format, and the
  // printer name is the title.
  if (LoadStringW(driverInstance, number, format, 512) <= 0) return 0;
  va_list arguments;
  va_start(arguments, style);
  wvsprintfW(text, format, arguments);
  va_end(arguments);
  return MessageBoxW(owner, text, context.printerName, style);
}

}  // namespace kv::ui
