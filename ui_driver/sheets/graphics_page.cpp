// "グラフィックス", the second page of printing preferences: the model's
// resolution, the dither pattern or GDI halftoning, and the colour
// adjustment of the halftone user interface.
#include "sheets/document_pages.h"
#include "sheets/isolation.h"
#include "sheets/sheets_resource.h"
#include "ui_driver.h"

namespace kv::ui {
namespace {

// Loaded only while the colour dialog runs and freed again after each use.
constexpr WCHAR kHalftoneLibrary[] = u"htui.dll";
using ColorAdjustmentFunction = LONG(WINAPI*)(LPWSTR callerTitle, HANDLE defaultDib, LPWSTR defaultDibTitle,
                                              PCOLORADJUSTMENT colorAdjustment, BOOL showMonochromeOnly,
                                              BOOL updatePermission);
// Values of the devmode's graphicsMode; this page writes no others.
constexpr LONG kGraphicsDither = 1;
constexpr LONG kGraphicsHalftone = 2;

// Help topic for each control, ended by the {0, 0} entry.
constexpr HelpTopic kTopics[] = {
    {IDC_RESOLUTION_LIST, 1200}, {IDC_DITHER_LIST, 1210},   {IDC_BITMAP_LIST, 1210},   {IDC_SURFACE_MONO, 1220},
    {IDC_SURFACE_GRAY, 1220},    {IDC_SURFACE_COLOR_MONO, 1220}, {IDC_SURFACE_COLOR, 1220}, {IDC_VERSION_BUTTON, 1090},
    {IDC_DITHER_PATTERN, 1210},  {IDC_HALFTONE, 1240},      {IDC_COLOR_ADJUST, 1240},  {0, 0}};

// Greyed at the end of InitPage when the context has no permission. This comes after every other
// enabling step, so nothing on opening re-enables them.
constexpr int kLockedWithoutPermission[] = {
    IDC_RESOLUTION_LIST, IDC_DITHER_LIST,   IDC_BITMAP_LIST, IDC_SURFACE_MONO,   IDC_SURFACE_GRAY,  IDC_SURFACE_COLOR_MONO,
    IDC_SURFACE_COLOR,   IDC_DITHER_PATTERN, IDC_HALFTONE,   IDC_COLOR_ADJUST,   IDC_VERSION_BUTTON};

// The surface-mode radios in mode order.
constexpr int kSurfaceRadios[] = {IDC_SURFACE_MONO, IDC_SURFACE_GRAY, IDC_SURFACE_COLOR_MONO, IDC_SURFACE_COLOR};

// The dither list belongs to the pattern choice and colour adjustment to halftoning, so only one
// of the two is usable at a time.
void ChooseDithering(HWND page, bool pattern) {
  EnableWindow(GetDlgItem(page, IDC_DITHER_LIST), pattern);
  EnableWindow(GetDlgItem(page, IDC_COLOR_ADJUST), !pattern);
}

void InitPage(HWND page, SheetContext& context) {
  const DriverDevmode& dm = context.working.devmode;
  HWND resolution = GetDlgItem(page, IDC_RESOLUTION_LIST);
  // The list holds the model's one resolution and stays disabled, so Leave reads index 0 from it.
  SendMessageW(resolution, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(ModelOf(context.working).resolutionName));
  SendMessageW(resolution, CB_SETCURSEL, 0, 0);
  EnableWindow(resolution, FALSE);
  HWND dither = GetDlgItem(page, IDC_DITHER_LIST);
  // Four dither names from consecutive string resources, starting at IDS_DITHER_NONE, in the order
  // that ditherPattern counts them.
  for (UINT i = 0; i < 4; ++i) {
    WCHAR name[32];
    LoadStringW(driverInstance, IDS_DITHER_NONE + i, name, 32);
    SendMessageW(dither, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name));
  }
  // A ditherPattern outside 0..3 leaves the list with no selection.
  SendMessageW(dither, CB_SETCURSEL, static_cast<WPARAM>(dm.ditherPattern), 0);
  if (dm.surfaceMode >= 0 && dm.surfaceMode < 4) CheckDlgButton(page, kSurfaceRadios[dm.surfaceMode], BST_CHECKED);
  // The two colour radios are never usable here, although a surface mode of 2 or 3 still shows as
  // checked.
  EnableWindow(GetDlgItem(page, IDC_SURFACE_COLOR_MONO), FALSE);
  EnableWindow(GetDlgItem(page, IDC_SURFACE_COLOR), FALSE);
  // In the colour modes neither graphics radio is checked or usable. ChooseDithering is not
  // called, so the dither list and colour adjustment keep their template state.
  if (dm.surfaceMode == 2 || dm.surfaceMode == 3) {
    EnableWindow(GetDlgItem(page, IDC_DITHER_PATTERN), FALSE);
    EnableWindow(GetDlgItem(page, IDC_HALFTONE), FALSE);
  } else {
    const bool halftone = dm.graphicsMode == kGraphicsHalftone;
    CheckRadioButton(page, IDC_DITHER_PATTERN, IDC_HALFTONE, halftone ? IDC_HALFTONE : IDC_DITHER_PATTERN);
    ChooseDithering(page, !halftone);
  }
  if (!context.permission) EnableControls(page, kLockedWithoutPermission, false);
}

// The halftone user interface edits the colour adjustment; without the
// library or its function nothing happens.
void AdjustColours(HWND page, SheetContext& context) {
  HMODULE library = IsolationAwareLoadLibraryW(kHalftoneLibrary);
  if (!library) return;
  auto adjust = reinterpret_cast<ColorAdjustmentFunction>(
      reinterpret_cast<ULONG_PTR>(GetProcAddress(library, "HTUI_ColorAdjustmentW")));
  // The function returns 1 when an adjustment was accepted, and only then is the page marked
  // changed. Monochrome-only is always TRUE, and editing follows the page's permission.
  if (adjust && adjust(context.printerName, nullptr, nullptr, &context.working.devmode.colorAdjustment, TRUE,
                       context.permission) == 1)
    MarkPageChanged(page, context);
  FreeLibrary(library);
}

bool Leave(HWND page, SheetContext& context) {
  DriverDevmode& dm = context.working.devmode;
  dm.resolutionIndex = static_cast<LONG>(SendDlgItemMessageW(page, IDC_RESOLUTION_LIST, CB_GETCURSEL, 0, 0));
  const LRESULT dither = SendDlgItemMessageW(page, IDC_DITHER_LIST, CB_GETCURSEL, 0, 0);
  // With no selection, the stored pattern is kept.
  if (dither >= 0) dm.ditherPattern = static_cast<LONG>(dither);
  for (LONG mode = 0; mode < 4; ++mode)
    if (IsDlgButtonChecked(page, kSurfaceRadios[mode]) == BST_CHECKED) dm.surfaceMode = mode;
  if (IsDlgButtonChecked(page, IDC_DITHER_PATTERN) == BST_CHECKED) dm.graphicsMode = kGraphicsDither;
  if (IsDlgButtonChecked(page, IDC_HALFTONE) == BST_CHECKED) dm.graphicsMode = kGraphicsHalftone;
  // Recomputes the standard fields from the edited image. The page then always lets the sheet move
  // on.
  RebuildStandardFields(context.working, context.printerName);
  return true;
}

void Command(HWND page, SheetContext& context, int id, int code) {
  switch (id) {
    case IDC_DITHER_PATTERN:
    case IDC_HALFTONE:
      if (code != BN_CLICKED) return;
      ChooseDithering(page, id == IDC_DITHER_PATTERN);
      break;
    case IDC_DITHER_LIST:
      if (code != CBN_SELCHANGE) return;
      // Only radio clicks and dither-list changes reach MarkPageChanged below; the colour and
      // version buttons return before it.
      break;
    case IDC_COLOR_ADJUST:
      if (code == BN_CLICKED) AdjustColours(page, context);
      return;
    case IDC_VERSION_BUTTON:
      if (code == BN_CLICKED) ShowVersionDialog(page);
      return;
    default: return;
  }
  MarkPageChanged(page, context);
}

}  // namespace

INT_PTR CALLBACK GraphicsPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
  SheetContext* context = PageContext(page, message, lParam);
  // Null when no context is kept yet, as for messages before WM_INITDIALOG.
  if (!context) return FALSE;
  switch (message) {
    case WM_INITDIALOG: InitPage(page, *context); return TRUE;
    case WM_COMMAND: Command(page, *context, LOWORD(wParam), HIWORD(wParam)); return TRUE;
    case WM_NOTIFY:
      return AnswerPageNotify(page, *reinterpret_cast<const NMHDR*>(lParam), *context, Leave) ? TRUE : FALSE;
  }
  // Messages other than the three above go to the help handling with kTopics.
  return AnswerHelpMessage(page, message, wParam, lParam, *context, kTopics) ? TRUE : FALSE;
}

}  // namespace kv::ui
