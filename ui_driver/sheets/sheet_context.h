// The context of one open property sheet: what every page of the printing
// preferences and printer properties reaches through its creation record.
// It lives in a private heap of its own, made when the library initialises
// the sheet and destroyed with it.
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
inline constexpr int kMaxPages = 20;
inline constexpr int kPathChars = 260;

// Page kinds: the library's own page sets, an option-item page, a dialog of ours.
inline constexpr LONG kPageDocumentSet = 1;
inline constexpr LONG kPageAdvancedSet = 2;
inline constexpr LONG kPagePrinterSet = 3;
inline constexpr LONG kPageOptionItems = 4;
inline constexpr LONG kPageDialog = 5;
// Page flags.
inline constexpr DWORD kPageHasHelp = 1;
inline constexpr DWORD kPageTabIcon = 2;
inline constexpr DWORD kPageForeignTemplate = 4;  // the template lies in `instance`
// Page entry flags (kinds other than 5).
inline constexpr DWORD kEntryForcePermission = 1;
inline constexpr DWORD kEntryForbidPermission = 2;

struct PageDescriptor {
  LONG kind;
  DLGPROC dialogProc;
  WORD templateId;
  HINSTANCE instance;
  WORD iconId;
  DWORD flags;
  // Kinds other than 5 only.
  LPWSTR callerName;
  LPWSTR optionItemName;
  _CPSUICALLBACK callback;
  ULONG_PTR icon;
  LPWSTR tabName;  // kind 4
  DWORD entryFlags;
};

// Build error codes of the item tables; once set, every addition is refused.
enum BuildError : LONG {
  kBuildOk = 0,
  kItemTableFull = 1,
  kTypeTableFull = 2,
  kParamTableFull = 3,
  kTextTableFull = 4,
  kHalftoneTableFull = 5,
  kCheckBoxTableFull = 6,
  kPushButtonTableFull = 7,
  kParamsOutstanding = 8,
  kItemNotFound = 9,
  kTablesClosed = 256,  // after the last page: refused without a message
};

// A halftone setup record of the option-item machinery.
struct HalftoneSetup {
  DWORD size;
  DWORD flags;
  ULONG_PTR reserved[3];
};

// One table of the block: where it starts, how many elements fit, how many
// are in use, and every addition tried (refused ones included).
struct ItemTable {
  BYTE* base;
  int capacity;
  int used;
  int attempts;
};
enum TableIndex { kItems, kTypes, kParams, kTexts, kHalftoneSetups, kCheckBoxes, kPushButtons, kTableCount };
inline constexpr int kTextSlotChars = 64;

struct ItemTables {
  HANDLE heap;  // the second private heap; holds the one block of all tables
  ItemTable table[kTableCount];
  int outstandingParams;  // parameters announced for a type and not yet added
  LONG error;             // BuildError
};

// What the "ラベル" page reads from the print processor when it opens, and
// which of its controls are available.
struct DocumentPageState {
  PrintProcessorCaps caps;
  bool capsRead;
  bool pageOrderUnavailable;
  bool nupUnavailable;
  bool borderUnavailable;
  bool collationUnavailable;
  bool borderEnabled;
  bool collateEnabled;
  bool initialising;  // WM_INITDIALOG runs: change notices are not the user's
  bool positionGuard;  // a position field is being rewritten by the page itself
};

struct SheetContext {
  SheetContext* self;  // integrity header: self, size, self again at the end
  DWORD size;
  HANDLE heap;  // the private heap the context lives in
  SheetKind kind;
  bool permission;   // the user may change settings
  DWORD callerMode;  // the document header's mode bits
  HANDLE printer;
  WCHAR printerName[kPathChars];
  WCHAR helpFileName[kPathChars];
  WCHAR helpPath[kPathChars];
  SettingsImage working;  // what the pages edit
  SettingsImage initial;  // taken at creation
  int pageCount;
  PageDescriptor pages[kMaxPages];
  ItemTables tables;
  PFNCOMPROPSHEET callback;  // the library's, with its sheet handle
  HANDLE sheetHandle;
  HANDLE pageHandles[kMaxPages];   // what the library returned for each page
  COMPROPSHEETUI pageEntries[kMaxPages];
  DLGPAGE dialogPages[kMaxPages];
  DocumentPageState document;
  LabelPageState labels;
  MaintenanceDialogState maintenance;
  UtilityPageState utility;
  SheetContext* selfAtEnd;
};
static_assert(sizeof(SheetContext) <= kSheetContextSize, "the context's heap block holds it");

// A context the library handed back: null unless its integrity header is whole.
SheetContext* ValidContext(ULONG_PTR candidate);

// The context of a page window (kept from its creation record); null when the
// page has none or the context fails its integrity check.
SheetContext* ContextOfPage(HWND page);
// Tells the sheet a page changed (PSM_CHANGED), as every page does after a
// user's change.
void MarkPageChanged(HWND page, const SheetContext& context);
// PSN_APPLY of every page: reports OK to the library through its set-result
// function, for the first page's handle.
void ReportSheetOk(const SheetContext& context);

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

// "バージョン情報", opened by the button of every page.
void ShowVersionDialog(HWND owner);
// A numbered text of this module's string table shown with the printer name
// as caption; the box's answer.
int ShowMessage(HWND owner, const SheetContext& context, UINT number, UINT style, ...);

}  // namespace kv::ui
