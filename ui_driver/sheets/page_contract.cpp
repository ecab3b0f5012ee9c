// What every page and dialog of the sheets shares: its context, the change
// notice to the sheet, and context help.
#include <htmlhelp.h>

#include <algorithm>
#include <string>

#include "sheets/sheet_context.h"

namespace kv::ui {
namespace {

constexpr size_t kHelpReferenceLength = 280;

// "<help path>::/help.txt", cut to the reference's length.
void FormatHelpReference(WCHAR (&reference)[kHelpReferenceLength], const SheetContext& context) {
  std::u16string text(context.helpPath, std::char_traits<char16_t>::length(context.helpPath));
  text += u"::/help.txt";
  text.resize(std::min(text.size(), kHelpReferenceLength - 1));
  std::char_traits<char16_t>::copy(reference, text.c_str(), text.size() + 1);
}

}  // namespace

SheetContext* ContextOfPage(HWND page) {
  auto* record = reinterpret_cast<const PROPSHEETPAGEW*>(GetWindowLongPtrW(page, GWLP_USERDATA));
  if (!record) return nullptr;
  auto* context = reinterpret_cast<SheetContext*>(record->lParam);
  if (!context || context->self != context || context->selfAtEnd != context || context->size != kSheetContextSize)
    return nullptr;
  return context;
}

void MarkPageChanged(HWND page, const SheetContext&) {
  if (OsGenerationCode() <= 102) return;  // NT 4 and older have no change notice
  SendMessageW(GetParent(page), PSM_CHANGED, reinterpret_cast<WPARAM>(page), 0);
}

void ShowHelpTopic(HWND control, const SheetContext& context, const HelpTopic* table) {
  const int id = GetDlgCtrlID(control);
  const HelpTopic* entry = table;
  while (entry->control != 0 && entry->control != id) ++entry;
  if (entry->control == 0) return;
  WCHAR reference[kHelpReferenceLength];
  FormatHelpReference(reference, context);
  DWORD ids[3] = {static_cast<DWORD>(id), entry->topic, 0};
  HtmlHelpW(control, reference, HH_TP_HELP_CONTEXTMENU, reinterpret_cast<DWORD_PTR>(ids));
}

bool AnswerHelpMessage(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam, const SheetContext& context,
                       const HelpTopic* table) {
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

}  // namespace kv::ui
