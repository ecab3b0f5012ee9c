// Removed when the pages are merged.
// Stand-ins for the pages built elsewhere, so that the sheets link.
#include "labels/label_pages.h"
#include "maintenance/maintenance_dialogs.h"
#include "maintenance/utility_page.h"
#include "sheets/document_pages.h"

namespace kv::ui {
namespace {

// Always lets the user leave, so the sheet's tab changes and OK are never blocked.
bool Stay(HWND, SheetContext&) { return true; }

// Keeps the context, accepts the focus at init and answers the page notifications; any other
// message goes unhandled.
INT_PTR PendingPage(HWND page, UINT message, WPARAM, LPARAM lParam) {
  SheetContext* context = PageContext(page, message, lParam);
  if (!context) return FALSE;
  if (message == WM_INITDIALOG) return TRUE;
  if (message == WM_NOTIFY)
    return AnswerPageNotify(page, *reinterpret_cast<const NMHDR*>(lParam), *context, Stay) ? TRUE : FALSE;
  return FALSE;
}

}  // namespace

// Each state is reset to its value-initialised form; CreateContext calls these after the tables
// are allocated.
void InitLabelPageState(SheetContext& context) { context.labels = {}; }
void InitUtilityPageState(SheetContext& context) { context.utility = {}; }
void InitMaintenanceDialogState(SheetContext& context) { context.maintenance = {}; }
// Opens nothing and always returns 2; the label page ignores the result.
LONG OpenLabelEditor(HWND, SheetContext&, LONG, LONG) { return 2; }
INT_PTR CALLBACK UserLabelPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
  return PendingPage(page, message, wParam, lParam);
}
INT_PTR CALLBACK UtilityPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
  return PendingPage(page, message, wParam, lParam);
}

}  // namespace kv::ui
