// "ユーザ定義ラベル" (template 124), the first page of printer properties:
// up to 30 user labels added, edited and deleted. Deletions reach the
// printer's settings with the sheet's OK; added and edited labels are
// reported by the editor at once.
#include <commctrl.h>

#include "labels/label_dialogs.h"
#include "labels/labels_resource.h"
#include "maintenance/device_channel.h"
#include "sheets/document_pages.h"
#include "ui_driver.h"

namespace kv::ui {
namespace {

// This table is passed to AnswerHelpMessage, and the zero pair closes it.
constexpr HelpTopic kPageTopics[] = {{1204, 1000}, {2008, 1000}, {1159, 3000}, {1160, 3010},
                                     {1161, 3020}, {2006, 1090}, {0, 0}};

// A slot counts as used when its name is not empty, and deleting a label leaves gaps between used
// slots.
int UserLabelCount(const SettingsImage& image) {
  int count = 0;
  for (const LabelRecord& label : image.device.userLabels)
    if (label.name[0]) ++count;
  return count;
}

// The list shows the names of the used slots in slot order, or "(未登録)".
void FillUserLabels(HWND page, const SheetContext& context, int selection) {
  HWND list = GetDlgItem(page, IDC_USER_LABEL_LIST);
  SendMessageW(list, LB_RESETCONTENT, 0, 0);
  for (const LabelRecord& label : context.working.device.userLabels)
    if (label.name[0]) SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(label.name));
  // With no labels the list gets one placeholder entry, and Edit and Delete are disabled so that
  // entry is never acted on.
  const int count = UserLabelCount(context.working);
  if (count == 0) {
    WCHAR text[64];
    LoadLabelText(IDS_NO_USER_LABEL, text, 64);
    SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
  }
  // A selection outside the used entries falls back to the first: with three labels, selection 5
  // selects entry 0.
  SendMessageW(list, LB_SETCURSEL, selection >= 0 && selection < count ? selection : 0, 0);
  EnableWindow(GetDlgItem(page, IDC_USER_LABEL_EDIT), count > 0);
  EnableWindow(GetDlgItem(page, IDC_USER_LABEL_DELETE), count > 0);
}

// Returns LB_ERR, which is -1, when nothing is selected.
int SelectedEntry(HWND page) {
  return static_cast<int>(SendDlgItemMessageW(page, IDC_USER_LABEL_LIST, LB_GETCURSEL, 0, 0));
}

// Adding and editing are refused while PrinterIsPaused reports the printer paused; deleting does
// not check this.
bool SpoolerRefuses(HWND page, const SheetContext& context) {
  if (!maintenance::PrinterIsPaused(context.printerName)) return false;
  ShowMessage(page, context, IDS_SPOOLER_PAUSED, MB_OK | MB_ICONERROR | MB_SYSTEMMODAL);
  return true;
}

void AddLabel(HWND page, SheetContext& context) {
  if (SpoolerRefuses(page, context)) return;
  // Once kUserLabelSlots slots are used, no editor opens.
  if (UserLabelCount(context.working) >= kUserLabelSlots) {
    ShowMessage(page, context, IDS_USER_LABELS_FULL, MB_OK | MB_ICONERROR, kUserLabelSlots);
    return;
  }
  const int before = SelectedEntry(page);
  // Cleared first, so the flag tells only whether this editor run saved.
  context.labels.labelSaved = FALSE;
  OpenLabelEditor(page, context, kAddUserLabel, before);
  // A new label takes the first free slot, so its slot number is its place in the list.
  const bool saved = context.labels.labelSaved;
  // A saved label is selected at the editor's selectedIndex; otherwise the old selection is kept.
  FillUserLabels(page, context, saved ? context.labels.selectedIndex : before);
  if (saved) MarkPageChanged(page, context);
}

void EditLabel(HWND page, SheetContext& context) {
  if (SpoolerRefuses(page, context)) return;
  const int selection = SelectedEntry(page);
  if (selection < 0 || UserLabelCount(context.working) == 0) return;
  context.labels.labelSaved = FALSE;
  // The editor gets the list position, not the slot number.
  OpenLabelEditor(page, context, kEditUserLabel, selection);
  FillUserLabels(page, context, selection);
  if (context.labels.labelSaved) MarkPageChanged(page, context);
}

void DeleteLabel(HWND page, SheetContext& context) {
  const int selection = SelectedEntry(page);
  if (selection < 0 || UserLabelCount(context.working) == 0) return;
  if (ShowMessage(page, context, IDS_DELETE_USER_LABEL, MB_YESNO | MB_ICONQUESTION) != IDYES) return;
  // The list skips empty slots, so its position is mapped to a slot first. A negative slot clears
  // nothing, yet the list is still refilled and the page marked changed.
  const int slot = UserSlotOf(context.working, selection);
  if (slot >= 0) {
    LabelRecord& label = context.working.device.userLabels[slot];
    // Emptying the name frees the slot for UserLabelCount and for the list.
    label.name[0] = 0;
    label.labelId = -1;
  }
  FillUserLabels(page, context, 0);
  MarkPageChanged(page, context);
}

// Leaving the page: the DEVMODE's standard fields follow the labels.
bool Leave(HWND, SheetContext& context) {
  RebuildStandardFields(context.working, context.printerName);
  return true;
}

}  // namespace

INT_PTR CALLBACK UserLabelPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
  // PageContext receives every message, WM_INITDIALOG included.
  SheetContext* context = PageContext(page, message, lParam);
  if (message == WM_INITDIALOG) {
    if (context) {
      FillUserLabels(page, *context, 0);
      context->labels.labelSaved = FALSE;
    }
    return TRUE;
  }
  if (!context) return FALSE;
  if (AnswerHelpMessage(page, message, wParam, lParam, *context, kPageTopics)) return TRUE;
  switch (message) {
    case WM_COMMAND:
      // Only button clicks are handled; other notices go to default handling.
      if (HIWORD(wParam) != BN_CLICKED) return FALSE;
      switch (LOWORD(wParam)) {
        case IDC_USER_LABEL_ADD: AddLabel(page, *context); return TRUE;
        case IDC_USER_LABEL_EDIT: EditLabel(page, *context); return TRUE;
        case IDC_USER_LABEL_DELETE: DeleteLabel(page, *context); return TRUE;
        case IDC_USER_LABEL_VERSION: ShowVersionDialog(page); return TRUE;
      }
      return FALSE;
    case WM_NOTIFY:
      return AnswerPageNotify(page, *reinterpret_cast<const NMHDR*>(lParam), *context, Leave) ? TRUE : FALSE;
  }
  return FALSE;
}

}  // namespace kv::ui
