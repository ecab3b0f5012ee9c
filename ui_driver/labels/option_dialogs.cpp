// The option dialogs of the KV-5200T models (template 133) and the KV-8800T
// (template 156): head check, automatic cutter and, on the KV-5200T, ribbon
// width and back-feed. They edit the working label directly.
#include <commctrl.h>

#include "sheets/isolation.h"
#include "labels/label_dialogs.h"
#include "labels/labels_resource.h"
#include "ui_driver.h"

namespace kv::ui {
namespace {

// Control identifiers of one option dialog template. A zero identifier marks a control that
// template lacks, and every use of ribbonWidth, backfeed or hint tests for it first.
struct OptionLayout {
  int templateId;
  int checkOff, checkWhole, timingStart, timingCount;
  NumericField checkCount;
  int cutEveryUnit;
  NumericField cutUnit;
  LONG cutUnitMaximum;
  int cutUnitChars;
  NumericField ribbonWidth;  // edit 0: none
  int backfeed;              // 0: none
  int hint;                  // 0: none
};

// The layout with ribbon width and back-feed controls, a four-digit cut unit up to 9999 and no
// hint.
constexpr OptionLayout kLayout5200T = {
    IDD_OPTIONS_5200T,       IDC_5200T_CHECK_OFF,
    IDC_5200T_CHECK_WHOLE,   IDC_5200T_TIMING_START,
    IDC_5200T_TIMING_COUNT,  {IDC_5200T_CHECK_COUNT, IDC_5200T_CHECK_COUNT_SPIN, false},
    IDC_5200T_CUT_EVERY_UNIT, {IDC_5200T_CUT_UNIT, IDC_5200T_CUT_UNIT_SPIN, false},
    9999,                    4,
    {IDC_RIBBON_WIDTH, IDC_RIBBON_WIDTH_SPIN, false}, IDC_BACKFEED_LONG_LABELS,
    0};
// The layout without ribbon width or back-feed, with a hint control and a three-digit cut unit up
// to 999.
constexpr OptionLayout kLayout8800T = {
    IDD_OPTIONS_8800T,       IDC_8800T_CHECK_OFF,
    IDC_8800T_CHECK_WHOLE,   IDC_8800T_TIMING_START,
    IDC_8800T_TIMING_COUNT,  {IDC_8800T_CHECK_COUNT, IDC_8800T_CHECK_COUNT_SPIN, false},
    IDC_8800T_CUT_EVERY_UNIT, {IDC_8800T_CUT_UNIT, IDC_8800T_CUT_UNIT_SPIN, false},
    999,                     3,
    {0, 0, false},           0,
    IDC_8800T_HINT};

constexpr LONG kCheckCountMaximum = 9999, kRibbonWidthMaximum = 130;
// Indexed by editorMode, so the mode must lie between 0 and 4.
constexpr UINT kTitles[] = {IDS_LABEL_VIEW_TITLE, IDS_CUSTOM_LABEL_TITLE, IDS_LABEL_VIEW_TITLE,
                            IDS_USER_LABEL_ADD_TITLE, IDS_USER_LABEL_EDIT_TITLE};

// Lives on OpenOptionDialog's stack for the whole modal run, and OptionProc reaches it through
// DWLP_USER.
struct OptionDialog {
  SheetContext* context;
  const OptionLayout* layout;
  LONG editorMode;
  HWND page;     // told of every change
  // While this is true, OptionProc ignores every message, so the EN_CHANGE and BN_CLICKED notices
  // raised by filling the controls never mark the page changed.
  bool filling;  // the dialog is setting its own controls
};

// Cutter items follow the issue mode; the cut unit also its check box.
void EnableCutter(HWND dialog, const OptionDialog& options) {
  const OptionLayout& layout = *options.layout;
  const LabelRecord& label = options.context->working.device.editLabel;
  // In view mode every cutter control stays off. Otherwise they open only for the cut issue mode,
  // so a peel label leaves them all disabled.
  const bool cutter = !IsViewMode(options.editorMode) && label.issueMode == kIssueCut;
  EnableWindow(GetDlgItem(dialog, layout.cutEveryUnit), cutter);
  if (layout.backfeed) EnableWindow(GetDlgItem(dialog, layout.backfeed), cutter);
  // The cut unit needs both the cut mode and the ticked check box.
  const bool unit = cutter && IsDlgButtonChecked(dialog, layout.cutEveryUnit) == BST_CHECKED;
  EnableWindow(GetDlgItem(dialog, layout.cutUnit.edit), unit);
  EnableWindow(GetDlgItem(dialog, layout.cutUnit.spin), unit);
}

// Radio pairs by their two identifiers (the KV-5200T's head-check pair is
// not in ascending order).
void CheckPair(HWND dialog, int chosen, int other) {
  CheckDlgButton(dialog, chosen, BST_CHECKED);
  CheckDlgButton(dialog, other, BST_UNCHECKED);
}

void StartOptions(HWND dialog, const OptionDialog& options) {
  const OptionLayout& layout = *options.layout;
  const LabelRecord& label = options.context->working.device.editLabel;
  WCHAR text[128];
  LoadLabelText(kTitles[options.editorMode], text, 128);
  SetWindowTextW(dialog, text);
  // A nonzero headCheck selects the whole-check radio and zero the off radio; the timing pair
  // follows headCheckTiming the same way.
  if (label.headCheck)
    CheckPair(dialog, layout.checkWhole, layout.checkOff);
  else
    CheckPair(dialog, layout.checkOff, layout.checkWhole);
  if (label.headCheckTiming)
    CheckPair(dialog, layout.timingCount, layout.timingStart);
  else
    CheckPair(dialog, layout.timingStart, layout.timingCount);
  // Each range is set before its value is shown, so the shown value is already clamped into it.
  SetupNumericField(dialog, layout.checkCount, 0, kCheckCountMaximum, 4);
  ShowNumericValue(dialog, layout.checkCount, label.headCheckCount);
  CheckDlgButton(dialog, layout.cutEveryUnit, label.cutEveryUnit ? BST_CHECKED : BST_UNCHECKED);
  SetupNumericField(dialog, layout.cutUnit, 1, layout.cutUnitMaximum, layout.cutUnitChars);
  ShowNumericValue(dialog, layout.cutUnit, label.cutUnit);
  if (layout.ribbonWidth.edit) {
    SetupNumericField(dialog, layout.ribbonWidth, 0, kRibbonWidthMaximum, 3);
    ShowNumericValue(dialog, layout.ribbonWidth, label.ribbonWidth);
  }
  if (layout.backfeed) CheckDlgButton(dialog, layout.backfeed, label.backfeedLongLabels ? BST_CHECKED : BST_UNCHECKED);

  if (IsViewMode(options.editorMode)) {
    // Every control but the close button is disabled.
    for (HWND child = GetWindow(dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
      if (GetDlgCtrlID(child) != IDCANCEL) EnableWindow(child, FALSE);
    // With OK hidden and Cancel renamed, the only way out stores nothing.
    ShowWindow(GetDlgItem(dialog, IDOK), SW_HIDE);
    LoadLabelText(IDS_CLOSE_BUTTON, text, 128);
    SetDlgItemTextW(dialog, IDCANCEL, text);
  } else if (layout.hint && label.issueMode != kIssueCut) {
    // The hint text is loaded only when editing a label whose issue mode is not cut.
    LoadLabelText(IDS_CUTTER_HINT, text, 128);
    SetDlgItemTextW(dialog, layout.hint, text);
  }
  // Runs last, so it reads the cut-every-unit box ticked above.
  EnableCutter(dialog, options);
}

// A radio pair with neither button checked leaves its label value as it was. Numeric fields are
// stored as the clamped positions that LeaveNumericField returns.
void StoreOptions(HWND dialog, const OptionDialog& options) {
  const OptionLayout& layout = *options.layout;
  LabelRecord& label = options.context->working.device.editLabel;
  if (IsDlgButtonChecked(dialog, layout.checkWhole) == BST_CHECKED) label.headCheck = 1;
  if (IsDlgButtonChecked(dialog, layout.checkOff) == BST_CHECKED) label.headCheck = 0;
  if (IsDlgButtonChecked(dialog, layout.timingStart) == BST_CHECKED) label.headCheckTiming = 0;
  if (IsDlgButtonChecked(dialog, layout.timingCount) == BST_CHECKED) label.headCheckTiming = 1;
  label.headCheckCount = LeaveNumericField(dialog, layout.checkCount);
  label.cutEveryUnit = IsDlgButtonChecked(dialog, layout.cutEveryUnit) == BST_CHECKED ? 1 : 0;
  label.cutUnit = LeaveNumericField(dialog, layout.cutUnit);
  if (layout.ribbonWidth.edit) label.ribbonWidth = LeaveNumericField(dialog, layout.ribbonWidth);
  if (layout.backfeed) label.backfeedLongLabels = IsDlgButtonChecked(dialog, layout.backfeed) == BST_CHECKED ? 1 : 0;
}

// Fields with edit 0 are skipped, so an identifier of 0 never matches the absent ribbon width
// field.
const NumericField* FieldOf(const OptionLayout& layout, int edit) {
  for (const NumericField* field : {&layout.checkCount, &layout.cutUnit, &layout.ribbonWidth})
    if (field->edit && field->edit == edit) return field;
  return nullptr;
}

// WM_VSCROLL names the spin by window handle, so spins are matched by handle, and any with
// identifier 0 is skipped.
const NumericField* FieldOfSpin(HWND dialog, const OptionLayout& layout, HWND spin) {
  for (const NumericField* field : {&layout.checkCount, &layout.cutUnit, &layout.ribbonWidth})
    if (field->spin && GetDlgItem(dialog, field->spin) == spin) return field;
  return nullptr;
}

INT_PTR CALLBACK OptionProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    // The pointer is stored before StartOptions runs, so messages sent during the fill find it;
    // the filling flag then makes OptionProc ignore them.
    SetWindowLongPtrW(dialog, DWLP_USER, lParam);
    auto* options = reinterpret_cast<OptionDialog*>(lParam);
    options->filling = true;
    StartOptions(dialog, *options);
    options->filling = false;
    return TRUE;
  }
  auto* options = reinterpret_cast<OptionDialog*>(GetWindowLongPtrW(dialog, DWLP_USER));
  if (!options || options->filling) return FALSE;
  const OptionLayout& layout = *options->layout;
  switch (message) {
    case WM_COMMAND: {
      const int id = LOWORD(wParam), code = HIWORD(wParam);
      // Every edit change and button click except OK and Cancel marks the page changed; a loss of
      // focus does not.
      if ((code == EN_CHANGE || code == BN_CLICKED) && id != IDOK && id != IDCANCEL)
        MarkPageChanged(options->page, *options->context);
      if (const NumericField* field = FieldOf(layout, id)) {
        // Typing only repairs the text; the value is taken and clamped when the edit loses focus.
        if (code == EN_CHANGE) NumericTextChanged(dialog, *field, false);
        if (code == EN_KILLFOCUS) LeaveNumericField(dialog, *field);
      } else if (id == layout.cutEveryUnit && code == BN_CLICKED) {
        EnableCutter(dialog, *options);
      } else if (id == IDOK) {
        // Only OK writes the controls into the working label; Cancel leaves the label as the
        // dialog found it.
        StoreOptions(dialog, *options);
        EndDialog(dialog, IDOK);
      } else if (id == IDCANCEL) {
        EndDialog(dialog, IDCANCEL);
      }
      return TRUE;
    }
    case WM_VSCROLL:
      if (const NumericField* field = FieldOfSpin(dialog, layout, reinterpret_cast<HWND>(lParam)))
        if (LOWORD(wParam) == SB_THUMBPOSITION) {
          ShowNumericValue(dialog, *field, NumericPosition(dialog, *field));
          MarkPageChanged(options->page, *options->context);
        }
      return TRUE;
  }
  return FALSE;
}

}  // namespace

void OpenOptionDialog(HWND editor, HWND page, SheetContext& context, int model, LONG editorMode) {
  // Any model other than the one tested here gets the layout with ribbon width.
  OptionDialog options = {&context, model == kModelKV8800T ? &kLayout8800T : &kLayout5200T, editorMode, page, false};
  IsolationAwareDialogBoxParamW(driverInstance, MAKEINTRESOURCEW(options.layout->templateId), editor, OptionProc,
                  reinterpret_cast<LPARAM>(&options));
}

}  // namespace kv::ui
