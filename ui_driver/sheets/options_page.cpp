// "オプション", the third page of printing preferences: the rotation of
// landscape pages, coloured text, and the stretch-mode dialog.
#include "sheets/document_pages.h"
#include "sheets/isolation.h"
#include "sheets/sheets_resource.h"
#include "ui_driver.h"

namespace kv::ui {
namespace {

// The names come from consecutive string resources starting at IDS_STRETCH_AUTO. A name's list
// index is the stretchMode value it stands for.
constexpr int kStretchModes = 4;

// Entries with topic 0 are still matched by ShowHelpTopic and passed on with that topic.
constexpr HelpTopic kTopics[] = {
    {IDC_ROTATE_90, 1400},       {IDC_ROTATE_270, 1400},   {IDC_HALFTONE_TEXT, 1410}, {IDC_MONO_TEXT, 1410},
    {IDC_RGB_ORDER, 1420},       {IDC_BGR_ORDER, 1420},    {IDC_DRAW_AREA_GROUP, 1440}, {IDC_DRAW_AREA_OFF, 1440},
    {IDC_DRAW_AREA_ON, 1440},    {IDC_STRETCH_NOTE, 0},    {IDC_HALFTONE, 0},         {IDC_STRETCH_BUTTON, 0},
    {IDC_VERSION_BUTTON, 1090},  {0, 0}};

// The stretch button is not in this list, so it stays usable without permission.
constexpr int kLockedWithoutPermission[] = {IDC_ROTATE_90,       IDC_ROTATE_270,    IDC_HALFTONE_TEXT,  IDC_MONO_TEXT,
                                            IDC_RGB_ORDER,       IDC_BGR_ORDER,     IDC_DRAW_AREA_GROUP, IDC_DRAW_AREA_OFF,
                                            IDC_DRAW_AREA_ON,    IDC_DRAW_AREA_TEXT, IDC_VERSION_BUTTON};
// Enter enables these only for surface mode 0.
constexpr int kTextColourRadios[] = {IDC_HALFTONE_TEXT, IDC_MONO_TEXT};
// InitPage indexes this array by bgrOrder: 0 checks RGB and 1 checks BGR.
constexpr int kColourOrderRadios[] = {IDC_RGB_ORDER, IDC_BGR_ORDER};

INT_PTR CALLBACK StretchModeProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    // The context comes in as the dialog parameter and is kept in the window's user data, so
    // WM_COMMAND can reach it.
    SetWindowLongPtrW(dialog, GWLP_USERDATA, lParam);
    auto* context = reinterpret_cast<SheetContext*>(lParam);
    HWND list = GetDlgItem(dialog, IDC_STRETCH_LIST);
    for (UINT i = 0; i < kStretchModes; ++i) {
      WCHAR name[32];
      LoadStringW(driverInstance, IDS_STRETCH_AUTO + i, name, 32);
      SendMessageW(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name));
    }
    SendMessageW(list, CB_SETCURSEL, static_cast<WPARAM>(context->working.devmode.stretchMode), 0);
    return TRUE;
  }
  if (message != WM_COMMAND) return FALSE;
  auto* context = reinterpret_cast<SheetContext*>(GetWindowLongPtrW(dialog, GWLP_USERDATA));
  if (LOWORD(wParam) == IDOK) {
    const LRESULT selection = SendDlgItemMessageW(dialog, IDC_STRETCH_LIST, CB_GETCURSEL, 0, 0);
    // The choice is stored only when the generation code is above 102 and an entry is selected. It
    // goes straight into the working settings, with no change mark.
    if (OsGenerationCode() > 102 && selection >= 0) context->working.devmode.stretchMode = static_cast<LONG>(selection);
    EndDialog(dialog, IDOK);
    return TRUE;
  }
  if (LOWORD(wParam) == IDCANCEL) {
    EndDialog(dialog, IDCANCEL);
    return TRUE;
  }
  return FALSE;
}

void InitPage(HWND page, SheetContext& context) {
  const DriverDevmode& dm = context.working.devmode;
  // Values other than 0 and 1 leave both rotation radios unchecked; Leave then stores 1.
  if (dm.landscapeRotation == 0 || dm.landscapeRotation == 1)
    CheckDlgButton(page, dm.landscapeRotation == 0 ? IDC_ROTATE_90 : IDC_ROTATE_270, BST_CHECKED);
  CheckRadioButton(page, IDC_HALFTONE_TEXT, IDC_MONO_TEXT, dm.halftoneText ? IDC_HALFTONE_TEXT : IDC_MONO_TEXT);
  if (dm.bgrOrder == 0 || dm.bgrOrder == 1) CheckDlgButton(page, kColourOrderRadios[dm.bgrOrder], BST_CHECKED);
  if (dm.drawAreaMode == 0 || dm.drawAreaMode == 1)
    CheckDlgButton(page, dm.drawAreaMode == 0 ? IDC_DRAW_AREA_OFF : IDC_DRAW_AREA_ON, BST_CHECKED);
  if (!context.permission) EnableControls(page, kLockedWithoutPermission, false);
}

// Coloured text matters for monochrome surfaces, the colour order for colour ones.
void Enter(HWND page, SheetContext& context) {
  // Runs at every activation, so a surface mode chosen on another page applies here. Without
  // permission, the controls stay as InitPage locked them. Surface 1 enables neither group.
  if (!context.permission) return;
  const LONG surface = context.working.devmode.surfaceMode;
  EnableControls(page, kTextColourRadios, surface == 0);
  EnableControls(page, kColourOrderRadios, surface == 2 || surface == 3);
}

bool Leave(HWND page, SheetContext& context) {
  DriverDevmode& dm = context.working.devmode;
  // Each setting is read from one radio only. For example, if neither rotation radio is checked, 1
  // is stored.
  dm.landscapeRotation = IsDlgButtonChecked(page, IDC_ROTATE_90) == BST_CHECKED ? 0 : 1;
  dm.halftoneText = IsDlgButtonChecked(page, IDC_HALFTONE_TEXT) == BST_CHECKED ? 1 : 0;
  dm.bgrOrder = IsDlgButtonChecked(page, IDC_RGB_ORDER) == BST_CHECKED ? 0 : 1;
  dm.drawAreaMode = IsDlgButtonChecked(page, IDC_DRAW_AREA_ON) == BST_CHECKED ? 1 : 0;
  // outputFormat and reservedFlag1 are reset on every leave; the page always lets the user go.
  dm.outputFormat = 0;
  dm.reservedFlag1 = 0;
  RebuildStandardFields(context.working, context.printerName);
  return true;
}

void Command(HWND page, SheetContext& context, int id, int code) {
  // Only clicks count. The stretch dialog marks no change even when its choice is stored.
  if (code != BN_CLICKED) return;
  switch (id) {
    case IDC_STRETCH_BUTTON:
      IsolationAwareDialogBoxParamW(driverInstance, MAKEINTRESOURCEW(IDD_STRETCH_MODE), page, StretchModeProc,
                                    reinterpret_cast<LPARAM>(&context));
      return;
    case IDC_VERSION_BUTTON: ShowVersionDialog(page); return;
    case IDC_ROTATE_90:
    case IDC_ROTATE_270:
    case IDC_HALFTONE_TEXT:
    case IDC_MONO_TEXT:
    case IDC_RGB_ORDER:
    case IDC_BGR_ORDER:
    case IDC_DRAW_AREA_OFF:
    case IDC_DRAW_AREA_ON: MarkPageChanged(page, context); return;
  }
}

}  // namespace

INT_PTR CALLBACK OptionsPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
  SheetContext* context = PageContext(page, message, lParam);
  if (!context) return FALSE;
  switch (message) {
    case WM_INITDIALOG: InitPage(page, *context); return TRUE;
    case WM_COMMAND: Command(page, *context, LOWORD(wParam), HIWORD(wParam)); return TRUE;
    case WM_NOTIFY:
      return AnswerPageNotify(page, *reinterpret_cast<const NMHDR*>(lParam), *context, Leave, Enter) ? TRUE : FALSE;
  }
  return AnswerHelpMessage(page, message, wParam, lParam, *context, kTopics) ? TRUE : FALSE;
}

}  // namespace kv::ui
