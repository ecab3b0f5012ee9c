// The context of one open property sheet: what every page of the printing
// preferences and printer properties reaches through its creation record.
#pragma once
#include <compstui.h>
#include <prsht.h>
#include <windows.h>

#include "labels/label_page_state.h"
#include "maintenance/maintenance_dialog_state.h"
#include "maintenance/utility_page_state.h"
#include "settings/settings.h"

namespace kv::ui {

enum class SheetKind : LONG { Document = 0, Advanced = 1, UserDefault = 2, Device = 3 };

inline constexpr DWORD kSheetContextSize = 52588;

struct SheetContext {
  SheetContext* self;  // integrity header: self, size, self again at the end
  DWORD size;
  SheetKind kind;
  bool permission;   // the user may change settings
  DWORD callerMode;  // the document header's mode bits
  HANDLE printer;
  WCHAR printerName[260];
  WCHAR helpFileName[260];
  WCHAR helpPath[260];
  SettingsImage working;  // what the pages edit
  SettingsImage initial;  // taken at creation
  PFNCOMPROPSHEET callback;  // the library's, with the sheet handle it passed at initialisation
  HANDLE sheetHandle;
  HANDLE firstPage;  // what the library returned for the first page
  LabelPageState labels;
  MaintenanceDialogState maintenance;
  UtilityPageState utility;
  SheetContext* selfAtEnd;
};

// The context of a page window (kept from its creation record); null when the
// page has none or the context fails its integrity check.
SheetContext* ContextOfPage(HWND page);
// Tells the sheet a page changed (PSM_CHANGED), as every page does after a
// user's change.
void MarkPageChanged(HWND page, const SheetContext& context);

// Control -> help topic, ended by {0, 0}.
struct HelpTopic {
  int control;
  DWORD topic;
};
// The topic of the control as a popup (WM_HELP, WM_CONTEXTMENU); nothing for
// a control without an entry.
void ShowHelpTopic(HWND control, const SheetContext& context, const HelpTopic* table);
// WM_HELP and WM_CONTEXTMENU of a page or dialog answered from its table;
// false for any other message.
bool AnswerHelpMessage(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam, const SheetContext& context,
                       const HelpTopic* table);

}  // namespace kv::ui
