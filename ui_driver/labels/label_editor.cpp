// The label editor (template 123): shows a catalogue or user label, edits
// the custom label, adds and edits user labels; saving reports OK to the
// sheet at once, so a saved label is kept even if the sheet is cancelled.
#include <commctrl.h>
#include <htmlhelp.h>

#include <iterator>

#include "sheets/isolation.h"
#include "labels/label_dialogs.h"
#include "labels/labels_resource.h"
#include "ui_driver.h"

namespace kv::ui {
namespace {

// The name edit accepts this many characters (EM_LIMITTEXT in ShowLabel), and SaveLabel reads the
// name into a buffer one longer so that the terminating null fits.
constexpr int kNameChars = 32;

// This table is indexed by field number (kSpeed, kLength and so on), in the same order as
// kFieldMembers and the model's FieldTable. The length flag is true for the five millimetre
// fields, so they show one decimal; speed and density are whole numbers.
constexpr NumericField kFields[kLabelFieldCount] = {
    {IDC_LABEL_WIDTH, IDC_LABEL_WIDTH_SPIN, true},   {IDC_LABEL_LENGTH, IDC_LABEL_LENGTH_SPIN, true},
    {IDC_LABEL_GAP, IDC_LABEL_GAP_SPIN, true},       {IDC_LABEL_TOP, IDC_LABEL_TOP_SPIN, true},
    {IDC_LABEL_LEFT, IDC_LABEL_LEFT_SPIN, true},     {IDC_LABEL_SPEED, IDC_LABEL_SPEED_SPIN, false},
    {IDC_LABEL_DENSITY, IDC_LABEL_DENSITY_SPIN, false},
};
// These member pointers follow the order of kFields, so one loop over field indices can copy
// values between the controls and a LabelRecord (ShownLabel, ShowLabel, ReadControls).
constexpr LONG LabelRecord::*kFieldMembers[kLabelFieldCount] = {
    &LabelRecord::width, &LabelRecord::length,    &LabelRecord::gap,     &LabelRecord::marginTop,
    &LabelRecord::marginLeft, &LabelRecord::speed, &LabelRecord::density,
};

// StartEditor indexes this table by editor mode, so its order must match LabelEditorMode from 0 to
// 4.
constexpr UINT kTitles[] = {IDS_LABEL_VIEW_TITLE, IDS_CUSTOM_LABEL_TITLE, IDS_USER_LABEL_VIEW_TITLE,
                            IDS_USER_LABEL_ADD_TITLE, IDS_USER_LABEL_EDIT_TITLE};

// Pairs whose first member is a control id (IDOK and IDCANCEL among them), handed to
// AnswerHelpMessage; the zero pair ends the table.
constexpr HelpTopic kEditorTopics[] = {
    {1166, 2100}, {1170, 2110}, {1185, 2110}, {1195, 2110}, {1171, 2120}, {1186, 2120}, {1196, 2120},
    {1174, 2130}, {1187, 2130}, {1197, 2130}, {1176, 2140}, {1188, 2140}, {1198, 2140}, {1177, 2150},
    {1189, 2150}, {1199, 2150}, {1183, 2160}, {1179, 2170}, {1181, 2180}, {1194, 2180}, {1200, 2180},
    {1182, 2190}, {1184, 2190}, {1203, 2190}, {1191, 2210}, {1192, 2210}, {1193, 2220}, {1322, 2230},
    {1323, 2240}, {1324, 2250}, {IDOK, 5090}, {IDCANCEL, 5100}, {0, 0}};

// Every control a view disables.
constexpr int kEditableControls[] = {
    IDC_LABEL_NAME,  IDC_LABEL_WIDTH, IDC_LABEL_LENGTH, IDC_LABEL_GAP,    IDC_LABEL_TOP,
    IDC_LABEL_LEFT,  IDC_LABEL_SPEED, IDC_LABEL_DENSITY, IDC_LABEL_TYPE,  IDC_ISSUE_MODE,
    IDC_SENSOR_TYPE, IDC_DETECT_ON,   IDC_DETECT_OFF,   IDC_FEED_AT_JOB_END};

// OpenLabelEditor keeps this on its stack for the modal run. Its address comes in through the
// lParam of WM_INITDIALOG and is stored in DWLP_USER.
struct Editor {
  HWND page;
  SheetContext* context;
  LONG mode;
  // This is the model's index from ModelIndex; it selects the issue-mode count, the ranges and the
  // option button.
  int model;
  LONG userIndex;  // mode 4: the entry of the user-label list being edited
  bool filling;    // the dialog is setting its own controls
};

// This answers null until WM_INITDIALOG stores the pointer, and EditorProc answers FALSE to any
// message that arrives before that.
Editor* EditorOf(HWND dialog) { return reinterpret_cast<Editor*>(GetWindowLongPtrW(dialog, DWLP_USER)); }
// PrepareWorkingLabel fills this record before the dialog opens; the option dialogs and SaveLabel
// read it too.
LabelRecord& Working(Editor& editor) { return editor.context->working.device.editLabel; }

// CB_GETCURSEL answers CB_ERR (-1) when nothing is selected; that case is mapped to entry 0.
LONG Selection(HWND dialog, int id) {
  const LRESULT selection = SendDlgItemMessageW(dialog, id, CB_GETCURSEL, 0, 0);
  return selection < 0 ? 0 : static_cast<LONG>(selection);
}

// The texts are consecutive resource ids starting at firstText. A value outside 0..count-1 selects
// entry 0; for example, issue mode 3 on a model with three modes shows the first mode.
void FillList(HWND dialog, int id, UINT firstText, int count, LONG value) {
  for (int i = 0; i < count; ++i) {
    WCHAR text[64];
    LoadLabelText(firstText + i, text, 64);
    SendDlgItemMessageW(dialog, id, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
  }
  SendDlgItemMessageW(dialog, id, CB_SETCURSEL, value >= 0 && value < count ? value : 0, 0);
}

// IssueModeChanged compares the up-down position before and after this call to learn whether the
// new range moved the value.
void ApplyRange(HWND dialog, const Editor& editor, int field, LONG issueMode) {
  const ValueRange range = FieldRange(editor.context->labels.fields, editor.model, field, issueMode);
  SetNumericRange(dialog, kFields[field], range.minimum, range.maximum);
}

// The density range follows the speed and the label type.
void UpdateDensityLimit(HWND dialog, const Editor& editor) {
  // The speed comes from the up-down position, so a speed that is typed but not yet left does not
  // count until EN_KILLFOCUS.
  const LONG limit = DensityLimit(editor.context->working, NumericPosition(dialog, kFields[kSpeed]),
                                  Selection(dialog, IDC_LABEL_TYPE));
  WCHAR text[16];
  // The visible text is compared rather than the position, because a density being typed does not
  // follow into the position. The text is parsed as a whole number.
  GetDlgItemTextW(dialog, kFields[kDensity].edit, text, 16);
  const LONG shown = ParseFieldText(text, false);
  SetNumericRange(dialog, kFields[kDensity], 1, limit);
  // For example, with a limit of 50 and "60" shown, the range becomes 1..50 and the field shows
  // 50. A value at or under the limit stays as typed.
  if (shown > limit) ShowNumericValue(dialog, kFields[kDensity], limit);
}

// Detection and the feed check box as the issue mode allows them.
void ApplyIssueModeControls(HWND dialog, const Editor& editor, LONG issueMode) {
  // In the view modes LayOutView keeps these controls disabled, so only the visibility of the feed
  // box is updated.
  if (!IsViewMode(editor.mode)) {
    const bool peel = issueMode == kIssuePeel;
    // Peel forces detection on and locks both buttons. Leaving peel enables them again but keeps
    // the check that was set.
    if (peel) CheckRadioButton(dialog, IDC_DETECT_ON, IDC_DETECT_OFF, IDC_DETECT_ON);
    EnableWindow(GetDlgItem(dialog, IDC_DETECT_ON), !peel);
    EnableWindow(GetDlgItem(dialog, IDC_DETECT_OFF), !peel);
  }
  // This only hides the box; its check state is kept and ReadControls still reads it.
  ShowWindow(GetDlgItem(dialog, IDC_FEED_AT_JOB_END),
             FeedAtJobEndOffered(editor.context->working, issueMode) ? SW_SHOW : SW_HIDE);
}

// A field raised to the automatic cutter's minimum, with its message; the
// text shows whole millimetres as the user would type them.
bool RaiseToCutMinimum(HWND dialog, Editor& editor, int field, UINT message) {
  // On the KV-8800T in cut mode, FieldRange raises the minimum to 330 for length (33.0 mm) and to
  // 30 for gap.
  const ValueRange range = FieldRange(editor.context->labels.fields, editor.model, field, kIssueCut);
  if (NumericPosition(dialog, kFields[field]) >= range.minimum) return false;
  ShowMessage(dialog, *editor.context, message, MB_OK | MB_ICONINFORMATION);
  // The up-down control takes the raw minimum, while the text gets minimum/10 as a whole number.
  // For example, 330 becomes "33", which the length field's EN_CHANGE handling reads back as 330.
  SendMessageW(GetDlgItem(dialog, kFields[field].spin), UDM_SETPOS32, 0, range.minimum);
  WCHAR text[16];
  FormatFieldValue(range.minimum / 10, false, text, 16);
  SetDlgItemTextW(dialog, kFields[field].edit, text);
  return true;
}

void IssueModeChanged(HWND dialog, Editor& editor) {
  const LONG issueMode = Selection(dialog, IDC_ISSUE_MODE);
  // The mode is stored at once, so an option dialog opened before saving sees the newly chosen
  // mode.
  Working(editor).issueMode = issueMode;
  // Only the KV-8800T has cut minimums in FieldRange, so the messages appear only there.
  if (editor.model == kModelKV8800T && issueMode == kIssueCut) {
    // The focus goes to a raised length once no message is up any more.
    const bool lengthRaised = RaiseToCutMinimum(dialog, editor, kLength, IDS_CUT_LENGTH_RAISED);
    // The gap is checked even after the length was raised, so both messages can appear one after
    // the other.
    RaiseToCutMinimum(dialog, editor, kGap, IDS_CUT_GAP_RAISED);
    if (lengthRaised) SetFocus(GetDlgItem(dialog, kFields[kLength].edit));
  }
  // These are the fields whose range depends on the issue mode: speed (peel caps it at 100), and
  // length and gap (cut minimums).
  for (int field : {kSpeed, kLength, kGap}) {
    const LONG before = NumericPosition(dialog, kFields[field]);
    ApplyRange(dialog, editor, field, issueMode);
    if (NumericPosition(dialog, kFields[field]) == before) continue;
    // When the new range moved the position, the old value goes through ShowNumericValue, which
    // clamps it and shows it, so the text matches. For example, speed 150 becomes 100 on choosing
    // peel.
    ShowNumericValue(dialog, kFields[field], before);
    // A slower speed may allow less density.
    if (field == kSpeed) UpdateDensityLimit(dialog, editor);
  }
  ApplyIssueModeControls(dialog, editor, issueMode);
}

// What the editor shows on opening: a built-in label's model constants, the
// defaults of a new label, or the working record.
LabelRecord ShownLabel(const Editor& editor) {
  const SettingsImage& image = editor.context->working;
  // PrepareWorkingLabel has already checked that selectedIndex lies inside the catalogue and is
  // not the custom label's entry.
  if (editor.mode == kViewCatalogueLabel) {
    const ModelInfo& model = ModelOf(image);
    LabelRecord label = BuiltInLabelAttributes(model);
    const CatalogueEntry& entry = model.labels[editor.context->labels.selectedIndex];
    lstrcpynW(label.name, entry.name, kLabelNameChars);
    label.width = entry.width;
    label.length = entry.length;
    return label;
  }
  // Only the numeric fields take the model's table defaults, and sensor detection and feed start
  // on. All else is zero, including the name; the option fields come from the working record when
  // saving.
  if (editor.mode == kAddUserLabel) {
    LabelRecord label = {};
    for (int field = 0; field < kLabelFieldCount; ++field)
      label.*kFieldMembers[field] = editor.context->labels.fields[field].defaultValue;
    label.sensorDetect = 1;
    label.feedAtJobEnd = 1;
    return label;
  }
  // Custom and user labels show the working record, which PrepareWorkingLabel copied from the
  // devmode or from the user slot.
  return image.device.editLabel;
}

void ShowLabel(HWND dialog, Editor& editor, const LabelRecord& label) {
  const FieldTable& table = editor.context->labels.fields;
  SetDlgItemTextW(dialog, IDC_LABEL_NAME, label.name);
  SendDlgItemMessageW(dialog, IDC_LABEL_NAME, EM_LIMITTEXT, kNameChars, 0);
  FillList(dialog, IDC_LABEL_TYPE, IDS_LABEL_TYPE_FIRST, 2, label.labelType);
  FillList(dialog, IDC_SENSOR_TYPE, IDS_SENSOR_TYPE_FIRST, 2, label.sensorType);
  // The list has three entries on the KV-730Ne and four otherwise; a stored mode beyond that falls
  // back to entry 0.
  FillList(dialog, IDC_ISSUE_MODE, IDS_ISSUE_MODE_FIRST, IssueModeCount(editor.model), label.issueMode);
  // The ranges use the mode that is actually selected after that fallback.
  const LONG issueMode = Selection(dialog, IDC_ISSUE_MODE);
  for (int field = 0; field < kLabelFieldCount; ++field) {
    const ValueRange range = FieldRange(table, editor.model, field, issueMode);
    // The range is set before the value is shown, so the stored value is clamped into the model's
    // range for the editing modes.
    SetupNumericField(dialog, kFields[field], range.minimum, range.maximum, table[field].chars);
    ShowNumericValue(dialog, kFields[field], label.*kFieldMembers[field]);
    if (IsViewMode(editor.mode)) {
      // A view shows the label as it is, even outside today's ranges.
      WCHAR text[16];
      FormatFieldValue(label.*kFieldMembers[field], kFields[field].length, text, 16);
      SetDlgItemTextW(dialog, kFields[field].edit, text);
    }
  }
  // Any nonzero sensorDetect checks "on".
  CheckRadioButton(dialog, IDC_DETECT_ON, IDC_DETECT_OFF, label.sensorDetect ? IDC_DETECT_ON : IDC_DETECT_OFF);
  CheckDlgButton(dialog, IDC_FEED_AT_JOB_END, label.feedAtJobEnd ? BST_CHECKED : BST_UNCHECKED);
  // The option dialogs read the issue mode the editor shows.
  if (!IsViewMode(editor.mode)) Working(editor).issueMode = issueMode;
}

void LayOutView(HWND dialog) {
  // Hiding the up-down controls stops stepping through values, and the edits are disabled below.
  for (int field = 0; field < kLabelFieldCount; ++field) ShowWindow(GetDlgItem(dialog, kFields[field].spin), SW_HIDE);
  for (int id : kEditableControls) EnableWindow(GetDlgItem(dialog, id), FALSE);
  ShowWindow(GetDlgItem(dialog, IDOK), SW_HIDE);
  HWND close = GetDlgItem(dialog, IDCANCEL);
  WCHAR text[32];
  LoadLabelText(IDS_CLOSE_BUTTON, text, 32);
  SetWindowTextW(close, text);
  // Centred in the row of the buttons.
  RECT client, button;
  GetClientRect(dialog, &client);
  GetWindowRect(close, &button);
  // GetWindowRect gives screen coordinates; mapping both corners turns the rectangle into the
  // dialog's client coordinates for SetWindowPos.
  MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&button), 2);
  const int width = button.right - button.left;
  // Only the horizontal position changes, to the centre of the client width; SWP_NOSIZE makes the
  // zero size ignored.
  SetWindowPos(close, nullptr, (client.right - width) / 2, button.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
}

void StartEditor(HWND dialog, Editor& editor) {
  // While this is set, EditorProc drops the WM_COMMAND notifications that setting the controls
  // produces, so opening the dialog neither marks the page changed nor reruns the field rules.
  editor.filling = true;
  WCHAR text[64];
  LoadLabelText(kTitles[editor.mode], text, 64);
  SetWindowTextW(dialog, text);
  const bool kv5200 = kModels[editor.model].layout == SpecLayout::B;  // the KV-5200T models
  // Each option button is enabled only for its own model family; a model in neither family leaves
  // both disabled.
  EnableWindow(GetDlgItem(dialog, IDC_OPTIONS_5200T), kv5200);
  EnableWindow(GetDlgItem(dialog, IDC_OPTIONS_8800T), editor.model == kModelKV8800T);

  const LabelRecord label = ShownLabel(editor);
  ShowLabel(dialog, editor, label);
  // This runs after ShowLabel because it reads speed and label type from the controls just filled.
  UpdateDensityLimit(dialog, editor);
  if (IsViewMode(editor.mode)) {
    LayOutView(dialog);
  } else {
    // The custom label keeps its stored name (SaveLabel restores it). The user-label modes relabel
    // OK with the register text.
    if (editor.mode == kEditCustomLabel) {
      EnableWindow(GetDlgItem(dialog, IDC_LABEL_NAME), FALSE);
    } else {
      LoadLabelText(IDS_REGISTER_BUTTON, text, 64);
      SetDlgItemTextW(dialog, IDOK, text);
    }
  }
  // In the view modes this changes only the visibility of the feed box, because the radio buttons
  // stay disabled.
  ApplyIssueModeControls(dialog, editor, Selection(dialog, IDC_ISSUE_MODE));
  HWND name = GetDlgItem(dialog, IDC_LABEL_NAME);
  // The focus goes to the name in the user-label modes, and to Cancel for the custom label and the
  // views. EditorProc then answers FALSE, so Windows keeps this focus.
  SetFocus(IsWindowEnabled(name) ? name : GetDlgItem(dialog, IDCANCEL));
  editor.filling = false;
}

// The controls into a label record; numbers from the up-down positions.
void ReadControls(HWND dialog, LabelRecord& label) {
  // Values come from the up-down positions, not the texts, which is why SaveLabel first leaves the
  // focused field.
  for (int field = 0; field < kLabelFieldCount; ++field)
    label.*kFieldMembers[field] = NumericPosition(dialog, kFields[field]);
  label.labelType = Selection(dialog, IDC_LABEL_TYPE);
  label.sensorType = Selection(dialog, IDC_SENSOR_TYPE);
  // Disabled radio buttons are still read; under peel, detection is "on" because it was forced.
  label.sensorDetect = IsDlgButtonChecked(dialog, IDC_DETECT_ON) == BST_CHECKED ? 1 : 0;
  label.issueMode = Selection(dialog, IDC_ISSUE_MODE);
  label.feedAtJobEnd = IsDlgButtonChecked(dialog, IDC_FEED_AT_JOB_END) == BST_CHECKED ? 1 : 0;
}

// This always answers false, so a caller can return its result as the refusal.
bool Refuse(HWND dialog, const Editor& editor, UINT message, UINT style, int focus) {
  ShowMessage(dialog, *editor.context, message, style);
  SetFocus(GetDlgItem(dialog, focus));
  return false;
}

// The name of a user label: not empty, unlike every other label's name.
bool NameAccepted(HWND dialog, const Editor& editor, const WCHAR* name) {
  if (!name[0]) return Refuse(dialog, editor, IDS_LABEL_NAME_REQUIRED, MB_OK | MB_ICONERROR, IDC_LABEL_NAME);
  const SettingsImage& image = editor.context->working;
  // All labels are counted: the catalogue entries, then user labels in order while UserSlotOf
  // answers a slot. Counting stops at the first user index that has no slot.
  const int catalogue = CatalogueCount(image);
  int count = catalogue;
  while (UserSlotOf(image, count - catalogue) >= 0) ++count;
  for (int index = 0; index < count; ++index) {
    WCHAR other[kLabelNameChars];
    LabelNameAt(image, index, other, kLabelNameChars);
    // lstrcmpW compares case-sensitively, so two names that differ only in case are both accepted.
    if (lstrcmpW(other, name) != 0) continue;
    // In mode 4 userIndex is a user-list index, so catalogue + userIndex is the edited label's own
    // place. Matching its own name is allowed there, while in add mode any match refuses.
    if (editor.mode == kEditUserLabel && index == catalogue + editor.userIndex) return true;
    return Refuse(dialog, editor, IDS_LABEL_NAME_IN_USE, MB_OK | MB_ICONERROR, IDC_LABEL_NAME);
  }
  return true;
}

// A slot is free when its name is empty; -1 means all kUserLabelSlots are taken.
int FirstFreeSlot(const SettingsImage& image) {
  for (int slot = 0; slot < kUserLabelSlots; ++slot)
    if (!image.device.userLabels[slot].name[0]) return slot;
  return -1;
}

bool SaveLabel(HWND dialog, Editor& editor) {
  // The focused numeric field has not had EN_KILLFOCUS yet. Leaving it now clamps its text into
  // the position that ReadControls reads.
  HWND focus = GetFocus();
  for (const NumericField& field : kFields)
    if (focus == GetDlgItem(dialog, field.edit)) LeaveNumericField(dialog, field);
  // Starting from the working record keeps the fields the editor does not show, such as the
  // options from SetOptionDefaults and the option dialogs.
  LabelRecord shown = Working(editor);
  ReadControls(dialog, shown);
  // The width check runs before anything is stored, so a refused save changes nothing.
  if (PeelTooNarrow(shown))
    return Refuse(dialog, editor, IDS_PEEL_TRANSFER_WIDTH, MB_OK | MB_ICONERROR | MB_SYSTEMMODAL, IDC_LABEL_WIDTH);

  SettingsImage& image = editor.context->working;
  if (editor.mode == kEditCustomLabel) {
    LabelRecord& custom = image.devmode.customLabel;
    // The custom label keeps its stored name and the custom id; everything else comes from the
    // controls.
    const LabelRecord kept = custom;
    custom = shown;
    lstrcpynW(custom.name, kept.name, kLabelNameChars);
    custom.labelId = kCustomLabelId;
  } else {
    WCHAR name[kNameChars + 1];
    GetDlgItemTextW(dialog, IDC_LABEL_NAME, name, kNameChars + 1);
    if (!NameAccepted(dialog, editor, name)) return false;
    const int slot = editor.mode == kAddUserLabel ? FirstFreeSlot(image) : UserSlotOf(image, editor.userIndex);
    // With no free slot, or no slot for the edited index, nothing is stored and the dialog stays
    // open without a message.
    if (slot < 0) return false;
    // The page's selection becomes the slot that was just filled.
    if (editor.mode == kAddUserLabel) editor.context->labels.selectedIndex = slot;
    LabelRecord& stored = image.device.userLabels[slot];
    stored = shown;
    lstrcpynW(stored.name, name, kLabelNameChars);
    // User label ids continue after the custom id and the catalogue. For example, with 10
    // catalogue labels, slot 2 gets kCustomLabelId + 12.
    stored.labelId = kCustomLabelId + CatalogueCount(image) + slot;
    editor.context->labels.labelSaved = TRUE;
  }
  ReportSheetOk(*editor.context);
  return true;
}

void OpenDensityGuide(HWND dialog, const SheetContext& context, RibbonKind ribbon) {
  WCHAR keyword[kGuideKeywordChars + 1];
  // The keyword joins the ribbon's guide title with the model part, as built by
  // DensityGuideKeyword.
  DensityGuideKeyword(ModelIndex(context.working), ribbon, keyword);
  HtmlHelpW(dialog, context.helpPath, HH_DISPLAY_INDEX, reinterpret_cast<DWORD_PTR>(u""));
  HH_AKLINK link = {};
  link.cbStruct = sizeof link;
  link.pszKeywords = keyword;
  // The index is opened first; when the keyword finds no topic, fIndexOnFail leaves the index on
  // show.
  link.fIndexOnFail = TRUE;
  HtmlHelpW(dialog, context.helpPath, HH_KEYWORD_LOOKUP, reinterpret_cast<DWORD_PTR>(&link));
}

// This answers -1 for any id that is not a numeric edit, and Command then handles that id in its
// switch.
int FieldOfEdit(int id) {
  for (int field = 0; field < kLabelFieldCount; ++field)
    if (kFields[field].edit == id) return field;
  return -1;
}

// WM_VSCROLL carries the sending control's window handle, so the field is found by comparing
// handles.
int FieldOfSpin(HWND dialog, HWND spin) {
  for (int field = 0; field < kLabelFieldCount; ++field)
    if (GetDlgItem(dialog, kFields[field].spin) == spin) return field;
  return -1;
}

void Command(HWND dialog, Editor& editor, int id, int code) {
  const int field = FieldOfEdit(id);
  if (field >= 0) {
    if (code == EN_CHANGE) {
      // Lengths follow while typing; speed and density when left.
      NumericTextChanged(dialog, kFields[field], kFields[field].length);
      // Every text change marks the page, including texts the dialog sets itself once filling is
      // over, such as a raised cut minimum.
      MarkPageChanged(editor.page, *editor.context);
    } else if (code == EN_KILLFOCUS) {
      LeaveNumericField(dialog, kFields[field]);
      // After the speed is committed, the density range is recomputed from it.
      if (field == kSpeed) UpdateDensityLimit(dialog, editor);
    }
    return;
  }
  switch (id) {
    case IDC_LABEL_NAME:
      if (code == EN_CHANGE) MarkPageChanged(editor.page, *editor.context);
      return;
    case IDC_LABEL_TYPE:
    case IDC_SENSOR_TYPE:
    case IDC_ISSUE_MODE:
      if (code != CBN_SELCHANGE) return;
      // The label type selects the KV-730Ne density table (thermal transfer or direct thermal).
      if (id == IDC_LABEL_TYPE) UpdateDensityLimit(dialog, editor);
      if (id == IDC_ISSUE_MODE) IssueModeChanged(dialog, editor);
      MarkPageChanged(editor.page, *editor.context);
      return;
    case IDC_DETECT_ON:
    case IDC_DETECT_OFF:
    case IDC_FEED_AT_JOB_END:
      if (code == BN_CLICKED) MarkPageChanged(editor.page, *editor.context);
      return;
    case IDC_GUIDE_WAX: OpenDensityGuide(dialog, *editor.context, RibbonKind::Wax); return;
    case IDC_GUIDE_SEMI_RESIN: OpenDensityGuide(dialog, *editor.context, RibbonKind::SemiResin); return;
    case IDC_GUIDE_RESIN: OpenDensityGuide(dialog, *editor.context, RibbonKind::Resin); return;
    case IDC_OPTIONS_5200T:
    // Both buttons call the same function, which uses the model and the editor mode to choose the
    // dialog.
    case IDC_OPTIONS_8800T: OpenOptionDialog(dialog, editor.page, *editor.context, editor.model, editor.mode); return;
    case IDOK:
      // OK is hidden in the view modes. A refused save keeps the dialog open, and 1 or 2 are the
      // results that OpenLabelEditor tests.
      if (!IsViewMode(editor.mode) && SaveLabel(dialog, editor)) EndDialog(dialog, 1);
      return;
    case IDCANCEL: EndDialog(dialog, 2); return;
  }
}

INT_PTR CALLBACK EditorProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    SetWindowLongPtrW(dialog, DWLP_USER, lParam);
    StartEditor(dialog, *reinterpret_cast<Editor*>(lParam));
    return FALSE;  // the focus is set
  }
  Editor* editor = EditorOf(dialog);
  if (!editor) return FALSE;
  // Help messages are answered before any other handling.
  if (AnswerHelpMessage(dialog, message, wParam, lParam, *editor->context, kEditorTopics)) return TRUE;
  switch (message) {
    case WM_COMMAND:
      // WM_COMMAND is answered TRUE even while filling, so setup notifications go no further.
      if (!editor->filling) Command(dialog, *editor, LOWORD(wParam), HIWORD(wParam));
      return TRUE;
    case WM_VSCROLL: {
      // An arrow: the field shows the new position.
      const int field = FieldOfSpin(dialog, reinterpret_cast<HWND>(lParam));
      // An up-down control also sends SB_ENDSCROLL after a change; only the position message is
      // handled, so each step counts once.
      if (field < 0 || LOWORD(wParam) != SB_THUMBPOSITION) return TRUE;
      ShowNumericValue(dialog, kFields[field], NumericPosition(dialog, kFields[field]));
      if (field == kSpeed) UpdateDensityLimit(dialog, *editor);
      MarkPageChanged(editor->page, *editor->context);
      return TRUE;
    }
  }
  return FALSE;
}

// The option fields a new label and a built-in label start with.
void SetOptionDefaults(LabelRecord& label) {
  // Only these option fields are set; the rest of the working record keeps its earlier contents.
  label.ribbonWidth = 0;
  label.headCheck = 1;
  label.headCheckTiming = 0;
  label.headCheckCount = 1;
  label.cutEveryUnit = 1;
  label.cutUnit = 1;
  label.backfeedLongLabels = 1;
}

// Fills the working record for the mode; false when the selection names no
// label the mode can open.
bool PrepareWorkingLabel(SheetContext& context, LONG mode, LONG selectedIndex) {
  SettingsImage& image = context.working;
  LabelRecord& working = image.device.editLabel;
  const int catalogue = CatalogueCount(image);
  switch (mode) {
    case kViewCatalogueLabel:
      // This refuses indices outside the catalogue and the custom label's entry, which opens in
      // kEditCustomLabel instead.
      if (selectedIndex < 0 || selectedIndex >= catalogue || LabelIdAt(image, selectedIndex) == kCustomLabelId)
        return false;
      // This mode does not read the label's other fields, because ShownLabel builds the shown
      // label from the model's constants.
      SetOptionDefaults(working);
      return true;
    case kAddUserLabel: SetOptionDefaults(working); return true;
    case kEditCustomLabel: working = image.devmode.customLabel; return true;
    case kViewUserLabel:
    case kEditUserLabel: {
      // The view mode receives a combined-list index, so the catalogue count is subtracted; the
      // edit mode already has a user-list index. For example, with 10 catalogue labels, index 12
      // is user label 2.
      const int slot = UserSlotOf(image, mode == kViewUserLabel ? selectedIndex - catalogue : selectedIndex);
      // A combined index below the catalogue count is not a user label.
      if (slot < 0 || (mode == kViewUserLabel && selectedIndex < catalogue)) return false;
      working = image.device.userLabels[slot];
      return true;
    }
  }
  // Any mode outside the enum opens nothing.
  return false;
}

}  // namespace

void InitLabelPageState(SheetContext& context) {
  LabelPageState& state = context.labels;
  // Everything is reset, including selectedIndex and labelSaved. The model's field table is then
  // copied, and later ranges and defaults read only this copy.
  state = {};
  const FieldTable& table = kLabelFieldTables[ModelIndex(context.working)];
  std::copy(std::begin(table), std::end(table), std::begin(state.fields));
}

LONG LabelEditorModeFor(const SettingsImage& image, int selectedIndex) {
  // For example, with 10 catalogue labels, indices 10 and up view a user label. Below that, the
  // custom label's entry is edited and any other entry is viewed.
  if (selectedIndex < 0) return -1;
  if (selectedIndex >= CatalogueCount(image)) return kViewUserLabel;
  return LabelIdAt(image, selectedIndex) == kCustomLabelId ? kEditCustomLabel : kViewCatalogueLabel;
}

LONG OpenLabelEditor(HWND page, SheetContext& context, LONG mode, LONG selectedIndex) {
  // A refused preparation answers 2 without showing the dialog.
  if (!PrepareWorkingLabel(context, mode, selectedIndex)) return 2;
  context.labels.editorMode = mode;
  context.labels.selectedIndex = selectedIndex;
  // userIndex takes selectedIndex, which is a user-list index only in mode 4, the only mode that
  // reads it.
  Editor editor = {page, &context, mode, ModelIndex(context.working), selectedIndex, false};
  const INT_PTR result = IsolationAwareDialogBoxParamW(driverInstance, MAKEINTRESOURCEW(IDD_LABEL_EDITOR), page, EditorProc,
                                         reinterpret_cast<LPARAM>(&editor));
  // Every result other than 1, including -1 when the dialog cannot be created, is reported as 2.
  return result == 1 ? 1 : 2;
}

}  // namespace kv::ui
