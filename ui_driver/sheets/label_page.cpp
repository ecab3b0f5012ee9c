// "ラベル", the first page of printing preferences: the label, the print
// position, orientation, copies with collation, n-up with borders and
// booklet, page order, and the button that makes the printer feed one label.
#include <commctrl.h>

#include <algorithm>
#include <memory>
#include <string>

#include "labels/label_dialogs.h"
#include "labels/label_pages.h"
#include "maintenance/commands.h"
#include "maintenance/messages.h"
#include "sheets/document_pages.h"
#include "sheets/sheets_resource.h"
#include "ui_driver.h"

namespace kv::ui {
namespace {

// Error icon and a foreground box for the range messages; Feed adds MB_SYSTEMMODAL for its failure
// box.
constexpr UINT kBoxStyle = MB_ICONERROR | MB_SETFOREGROUND;
// SetUpSpin applies this limit to the two position fields too, so there a minus sign counts among
// the four characters, and -999 is the longest value.
constexpr int kCountChars = 4;  // copies and positions take 4 characters
// The booklet entry is offered only when the duplex field is present and holds a value other than
// this one.
constexpr LONG kDuplexSimplex = 1;

// Context-help topics per control, read by ShowHelpTopic until the {0, 0} entry. Controls that
// share a topic show the same text. Controls that are absent, such as the unit texts, show no
// help.
constexpr HelpTopic kTopics[] = {{IDC_LABEL_LIST, 1000},
                                 {IDC_SOURCE_LIST, 1010},
                                 {IDC_PORTRAIT, 1020},
                                 {IDC_LANDSCAPE, 1020},
                                 {IDC_ORIENTATION_ICON, 1020},
                                 {IDC_COPIES, 1030},
                                 {IDC_NUP_LIST, 1040},
                                 {IDC_NUP_TEXT, 1040},
                                 {IDC_FORWARD_ORDER, 1050},
                                 {IDC_REVERSE_ORDER, 1050},
                                 {IDC_PAGE_ORDER_GROUP, 1050},
                                 {IDC_COLLATE, 1060},
                                 {IDC_BORDER, 1070},
                                 {IDC_EDIT_SIZE, 1080},
                                 {IDC_VERSION_BUTTON, 1090},
                                 {IDC_LABEL_SETTINGS, 1100},
                                 {IDC_SHIFT_DOWN, 1110},
                                 {IDC_SHIFT_DOWN_SPIN, 1110},
                                 {IDC_SHIFT_DOWN_TEXT, 1110},
                                 {IDC_SHIFT_RIGHT, 1110},
                                 {IDC_SHIFT_RIGHT_SPIN, 1110},
                                 {IDC_SHIFT_RIGHT_TEXT, 1110},
                                 {IDC_COPIES_SPIN, 1030},
                                 {IDC_FEED, 1120},
                                 {0, 0}};

// Disabled by InitPage when the sheet has no permission. Besides the inputs, it covers the static
// texts and units, so the whole page looks locked.
constexpr int kLockedWithoutPermission[] = {
    IDC_LABEL_LIST,       IDC_LABEL_LIST_TEXT,  IDC_SOURCE_LIST,      IDC_PORTRAIT,
    IDC_LANDSCAPE,        IDC_ORIENTATION_ICON, IDC_SOURCE_TEXT,      IDC_COPIES,
    IDC_COPIES_SPIN,      IDC_NUP_LIST,         IDC_NUP_TEXT,         IDC_FORWARD_ORDER,
    IDC_REVERSE_ORDER,    IDC_PAGE_ORDER_GROUP, IDC_COLLATE,          IDC_BORDER,
    IDC_EDIT_SIZE,        IDC_VERSION_BUTTON,   IDC_LABEL_SETTINGS,   IDC_SHIFT_DOWN,
    IDC_SHIFT_DOWN_SPIN,  IDC_SHIFT_DOWN_TEXT,  IDC_SHIFT_DOWN_UNIT,  IDC_SHIFT_RIGHT,
    IDC_SHIFT_RIGHT_SPIN, IDC_SHIFT_RIGHT_TEXT, IDC_SHIFT_RIGHT_UNIT, IDC_FEED};

// Positions run from -limit to +limit, with the limit chosen by the model of the working settings.
// InitPage, PositionLeft and CheckPosition all use it, so the up-down range and the checks agree.
LONG PositionLimit(const SheetContext& context) { return kPositionLimits[ModelIndex(context.working)]; }

// Reads at most 31 characters. The string is built from the returned length, so an empty field
// gives an empty string.
std::u16string TextOf(HWND page, int id) {
  WCHAR text[32];
  const UINT length = GetDlgItemTextW(page, id, text, 32);
  return std::u16string(text, length);
}

// An integer text: an optional leading minus and digits only.
bool ParseInteger(const std::u16string& text, LONG& value) {
  // at skips one leading minus. An empty text gives at == size (0 == 0), and so does a lone "-" (1
  // == 1); both are refused. More than nine digits are refused, so the magnitude stays below 10^9
  // and fits a LONG. For example, "-42" gives at 1, magnitude 42 and value -42.
  size_t at = text.size() > 0 && text[0] == u'-' ? 1 : 0;
  if (at == text.size() || text.size() - at > 9) return false;
  LONG magnitude = 0;
  for (; at < text.size(); ++at) {
    if (text[at] < u'0' || text[at] > u'9') return false;
    magnitude = magnitude * 10 + (text[at] - u'0');
  }
  // text[0] exists here because a text with nothing after the optional minus was already refused.
  value = text[0] == u'-' ? -magnitude : magnitude;
  return true;
}

// The up-down's current position. It is the fallback whenever the field's text cannot be used.
LONG SpinPosition(HWND page, int spin) {
  return static_cast<LONG>(SendDlgItemMessageW(page, spin, UDM_GETPOS32, 0, 0));
}

// The up-down is set first, then the text. Setting the text raises EN_CHANGE on the field, which
// is why callers raise positionGuard around this call.
void ShowNumber(HWND page, int edit, int spin, LONG value) {
  SendDlgItemMessageW(page, spin, UDM_SETPOS32, 0, value);
  WCHAR text[16];
  wsprintfW(text, u"%d", value);
  SetDlgItemTextW(page, edit, text);
}

// Declared ahead because ArrowPressed runs the copies check after an arrow press.
void CopiesChanged(HWND page, SheetContext& context);

// An arrow pressed: the field shows the up-down position.
void ArrowPressed(HWND page, SheetContext& context, HWND spin) {
  const int id = GetDlgCtrlID(spin);
  // WM_VSCROLL can come from other controls; only the three up-downs are handled.
  if (id != IDC_COPIES_SPIN && id != IDC_SHIFT_DOWN_SPIN && id != IDC_SHIFT_RIGHT_SPIN) return;
  const int edit = id == IDC_COPIES_SPIN ? IDC_COPIES : id == IDC_SHIFT_DOWN_SPIN ? IDC_SHIFT_DOWN : IDC_SHIFT_RIGHT;
  // With the guard up, Command ignores the EN_CHANGE that ShowNumber causes. The copies check is
  // then run once, explicitly, with the final value.
  context.document.positionGuard = true;
  ShowNumber(page, edit, id, SpinPosition(page, id));
  context.document.positionGuard = false;
  if (id == IDC_COPIES_SPIN) CopiesChanged(page, context);
  // Unlike Command's own change mark, this one is made without checking initialising.
  MarkPageChanged(page, context);
}

// The field is limited to four characters, buddied to the up-down, set to base 10 and given the
// 32-bit range. Only then are the position and text shown.
void SetUpSpin(HWND page, int edit, int spin, LONG low, LONG high, LONG position) {
  SendDlgItemMessageW(page, edit, EM_LIMITTEXT, kCountChars, 0);
  SendDlgItemMessageW(page, spin, UDM_SETBUDDY, reinterpret_cast<WPARAM>(GetDlgItem(page, edit)), 0);
  SendDlgItemMessageW(page, spin, UDM_SETBASE, 10, 0);
  SendDlgItemMessageW(page, spin, UDM_SETRANGE32, static_cast<WPARAM>(low), high);
  ShowNumber(page, edit, spin, position);
}

bool Checked(HWND page, int id) { return IsDlgButtonChecked(page, id) == BST_CHECKED; }

void ShowOrientationIcon(HWND page, bool portrait) {
  HICON icon = LoadIconW(driverInstance, MAKEINTRESOURCEW(portrait ? IDI_PORTRAIT : IDI_LANDSCAPE));
  SendDlgItemMessageW(page, IDC_ORIENTATION_ICON, STM_SETICON, reinterpret_cast<WPARAM>(icon), 0);
}

// Collation can be offered: the print processor collates, and can make more
// than one copy.
bool CollationPossible(const SheetContext& context) {
  // A maxCopies of 0 or 1 means the processor cannot make several copies, so collation is offered
  // only from 2 upward. It also needs capabilities that were read and collate handling other than
  // kFeatureNotPerformed.
  const DWORD maxCopies = context.document.caps.maxCopies;
  return context.document.capsRead && CollateHandlingCode(context.working) != kFeatureNotPerformed && maxCopies != 0 &&
         maxCopies != 1;
}

void FillLabelList(HWND page, const SheetContext& context) {
  HWND list = GetDlgItem(page, IDC_LABEL_LIST);
  SendMessageW(list, CB_RESETCONTENT, 0, 0);
  // Labels are listed by index until LabelIdAt returns -1. The selection is the list index of the
  // working label id.
  for (int i = 0; LabelIdAt(context.working, i) != -1; ++i) {
    WCHAR name[kLabelNameChars];
    LabelNameAt(context.working, i, name, kLabelNameChars);
    SendMessageW(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name));
  }
  SendMessageW(list, CB_SETCURSEL, static_cast<WPARAM>(LabelIndexOf(context.working, context.working.devmode.labelId)),
               0);
}

// Fills the page-order, n-up, border and collation controls from the print processor's
// capabilities. Each feature that cannot be offered sets its unavailable flag, and InitPage hides
// or disables by those flags. If the capabilities cannot be read, all four flags are set.
void ReadCapabilities(HWND page, SheetContext& context) {
  DocumentPageState& state = context.document;
  const DriverDevmode& dm = context.working.devmode;
  state.capsRead = ReadPrintProcessorCaps(context.printer, nullptr, kPrintProcCapsValue, state.caps);
  if (!state.capsRead) {
    state.pageOrderUnavailable = state.nupUnavailable = state.borderUnavailable = state.collationUnavailable = true;
    return;
  }
  // Page order needs some page-order flag from the processor and handling other than
  // kFeatureNotPerformed.
  if (state.caps.pageOrderFlags != 0 && PageOrderHandlingCode(context.working) != kFeatureNotPerformed)
    CheckRadioButton(page, IDC_FORWARD_ORDER, IDC_REVERSE_ORDER,
                     dm.reverseOrder ? IDC_REVERSE_ORDER : IDC_FORWARD_ORDER);
  else
    state.pageOrderUnavailable = true;

  // One n-up value or none leaves nothing to choose. Without n-up, the border has no meaning
  // either.
  if (state.caps.nupCount < 2 || NupHandlingCode(context.working) == kFeatureNotPerformed) {
    state.nupUnavailable = state.borderUnavailable = true;
  } else {
    HWND list = GetDlgItem(page, IDC_NUP_LIST);
    // When pagesPerSheet matches no listed value, the first entry stays selected.
    int selection = 0;
    for (int i = 0; i < state.caps.nupCount; ++i) {
      WCHAR text[16];
      wsprintfW(text, u"%d", state.caps.nupValues[i]);
      SendMessageW(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
      if (state.caps.nupValues[i] == dm.pagesPerSheet) selection = i;
    }
    // The booklet entry follows the nupCount values, so its index equals nupCount; Leave
    // recognises booklet by that index. For example, with values {1, 2, 4} the booklet is entry 3.
    if ((dm.dm.dmFields & DM_DUPLEX) && dm.dm.dmDuplex != kDuplexSimplex && state.caps.bookletSupported) {
      WCHAR booklet[32];
      LoadStringW(driverInstance, IDS_BOOKLET, booklet, 32);
      SendMessageW(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(booklet));
      if (dm.booklet == 1) selection = state.caps.nupCount;
    }
    SendMessageW(list, CB_SETCURSEL, static_cast<WPARAM>(selection), 0);
    // The border is offered only when an entry other than the first is selected. For example, with
    // {1, 2, 4} and pagesPerSheet 4, selection 2 keeps the border box enabled and shows
    // pageBorder.
    if (selection != 0)
      CheckDlgButton(page, IDC_BORDER, dm.pageBorder ? BST_CHECKED : BST_UNCHECKED);
    else
      state.borderUnavailable = true;
  }

  if (CollationPossible(context)) {
    CheckDlgButton(page, IDC_COLLATE, dm.collate ? BST_CHECKED : BST_UNCHECKED);
    // With one copy, the box shows the stored collate state but is disabled.
    if (dm.copies == 1) state.collationUnavailable = true;
  } else {
    state.collationUnavailable = true;
  }
}

void InitPage(HWND page, SheetContext& context) {
  DocumentPageState& state = context.document;
  // The whole page state is reset, so flags from an earlier opening of the page do not carry over.
  // initialising then keeps Command from treating setup as user edits.
  state = {};
  state.initialising = true;
  const DriverDevmode& dm = context.working.devmode;
  FillLabelList(page, context);
  // The size button stays hidden; nothing on this page shows it again.
  ShowWindow(GetDlgItem(page, IDC_EDIT_SIZE), SW_HIDE);
  const LONG limit = PositionLimit(context);
  SetUpSpin(page, IDC_SHIFT_DOWN, IDC_SHIFT_DOWN_SPIN, -limit, limit, dm.shiftDown);
  SetUpSpin(page, IDC_SHIFT_RIGHT, IDC_SHIFT_RIGHT_SPIN, -limit, limit, dm.shiftRight);
  const bool portrait = dm.orientation == DMORIENT_PORTRAIT;
  CheckRadioButton(page, IDC_PORTRAIT, IDC_LANDSCAPE, portrait ? IDC_PORTRAIT : IDC_LANDSCAPE);
  ShowOrientationIcon(page, portrait);
  // Copies run from 1 to MaxCopies(), the same bounds that CopiesLeft and Leave use.
  SetUpSpin(page, IDC_COPIES, IDC_COPIES_SPIN, 1, MaxCopies(), dm.copies);
  ReadCapabilities(page, context);
  // Missing page order and missing n-up are hidden, while border and collation stay visible but
  // disabled.
  if (state.pageOrderUnavailable)
    for (int id : {IDC_PAGE_ORDER_GROUP, IDC_FORWARD_ORDER, IDC_REVERSE_ORDER})
      ShowWindow(GetDlgItem(page, id), SW_HIDE);
  if (state.nupUnavailable)
    for (int id : {IDC_NUP_LIST, IDC_NUP_TEXT}) ShowWindow(GetDlgItem(page, id), SW_HIDE);
  if (state.borderUnavailable) EnableWindow(GetDlgItem(page, IDC_BORDER), FALSE);
  if (state.collationUnavailable) EnableWindow(GetDlgItem(page, IDC_COLLATE), FALSE);
  // Applied after the feature states, so without permission every control is disabled, whatever
  // the capabilities.
  if (!context.permission) EnableControls(page, kLockedWithoutPermission, false);
  state.initialising = false;
}

// Copies typed: collation needs two copies or more.
void CopiesChanged(HWND page, SheetContext& context) {
  // Text that does not parse counts as 0 copies and so takes the fewer-than-two branch.
  LONG copies = 0;
  if (!ParseInteger(TextOf(page, IDC_COPIES), copies)) copies = 0;
  DocumentPageState& state = context.document;
  // For example, copies 1 disables and unchecks collate and clears collate in the working settings
  // at once, not only in Leave.
  if (copies < 2) {
    EnableWindow(GetDlgItem(page, IDC_COLLATE), FALSE);
    CheckDlgButton(page, IDC_COLLATE, BST_UNCHECKED);
    context.working.devmode.collate = 0;
    state.collationUnavailable = true;
  } else if (CollationPossible(context)) {
    EnableWindow(GetDlgItem(page, IDC_COLLATE), context.permission);
    state.collationUnavailable = false;
  }
}

// Normalises the copies field when it loses focus. An empty field shows the up-down position
// again; any other text is cut to its leading number and clamped to 1..MaxCopies(). For example,
// "12a" becomes 12, "abc" becomes 0 and then 1, and "-5" becomes 1.
void CopiesLeft(HWND page) {
  const std::u16string text = TextOf(page, IDC_COPIES);
  LONG copies = SpinPosition(page, IDC_COPIES_SPIN);
  if (!text.empty()) {
    LONG typed = 0;
    // The number the text begins with ("12a" is 12); none reads as 0.
    size_t digits = text[0] == u'-' ? 1 : 0;
    while (digits < text.size() && digits < 9 && text[digits] >= u'0' && text[digits] <= u'9') ++digits;
    // No leading digits leaves an empty or "-" prefix, which ParseInteger refuses, so typed stays
    // 0.
    if (!ParseInteger(text.substr(0, digits), typed)) typed = 0;
    copies = std::clamp<LONG>(typed, 1, MaxCopies());
  }
  ShowNumber(page, IDC_COPIES, IDC_COPIES_SPIN, copies);
}

// While typing: only an integer stays; the up-down control follows it.
void PositionTyped(HWND page, int edit, int spin, SheetContext& context) {
  // Keeps only digits, plus a minus when it comes before every kept digit. For example, "1a2"
  // becomes "12" and "5-" becomes "5".
  const std::u16string text = TextOf(page, edit);
  std::u16string repaired;
  for (size_t i = 0; i < text.size(); ++i)
    if ((text[i] >= u'0' && text[i] <= u'9') || (text[i] == u'-' && repaired.empty())) repaired += text[i];
  LONG value = 0;
  // A lone "-" typed by the user equals the repaired text, so no rewrite happens here and a
  // negative value can be typed. Only a text that loses characters is rewritten.
  if (repaired != text) {
    context.document.positionGuard = true;
    // If nothing usable is left, for example "x" or "x-", the field shows the up-down position
    // again.
    if (repaired.empty() || repaired == u"-") {
      ShowNumber(page, edit, spin, SpinPosition(page, spin));
    } else {
      SetDlgItemTextW(page, edit, repaired.c_str());
      SendDlgItemMessageW(page, edit, EM_SETSEL, repaired.size(),
                          static_cast<LPARAM>(repaired.size()));  // typing goes on at the end
      // The repaired text has at most four characters and always parses; the range is enforced
      // later, in PositionLeft.
      if (ParseInteger(repaired, value)) SendDlgItemMessageW(page, spin, UDM_SETPOS32, 0, value);
    }
    context.document.positionGuard = false;
  } else if (ParseInteger(text, value)) {
    SendDlgItemMessageW(page, spin, UDM_SETPOS32, 0, value);
  }
}

// A position field's value: its text, or the up-down position for an
// empty text or a lone minus.
bool PositionValue(HWND page, int edit, int spin, LONG& value) {
  // This lets a field the user just emptied, or one holding a lone minus, count as the up-down's
  // value instead of an error.
  const std::u16string text = TextOf(page, edit);
  if (text.empty() || text == u"-") {
    value = SpinPosition(page, spin);
    return true;
  }
  return ParseInteger(text, value);
}

// When focus leaves a position field, the field is clamped into range and rewritten under the
// guard, so the rewrite is not taken for typing. For example, with limit 50, "-80" becomes -50.
// Text that does not parse falls back to the up-down position.
void PositionLeft(HWND page, int edit, int spin, SheetContext& context) {
  context.document.positionGuard = true;
  LONG value = 0;
  if (!PositionValue(page, edit, spin, value)) value = SpinPosition(page, spin);
  const LONG limit = PositionLimit(context);
  ShowNumber(page, edit, spin, std::clamp(value, -limit, limit));
  context.document.positionGuard = false;
}

// A position within the model's range, else message 442 and the focus there.
bool CheckPosition(HWND page, int edit, int spin, const SheetContext& context, LONG& value) {
  // Unlike PositionLeft, this refuses values out of range instead of clamping them. The message
  // gets -limit and limit as its format arguments.
  const LONG limit = PositionLimit(context);
  if (PositionValue(page, edit, spin, value) && value >= -limit && value <= limit) return true;
  ShowMessage(page, context, IDS_POSITION_RANGE, kBoxStyle, -limit, limit);
  SetFocus(GetDlgItem(page, edit));
  return false;
}

// Sends the feed command for the selected label, using the page's current orientation and
// positions on a copy of the working settings. Nothing is fed without a selected label or with a
// position out of range. A non-zero failure code is shown with the printer name as the box's
// title.
void Feed(HWND page, SheetContext& context) {
  const int selection = static_cast<int>(SendDlgItemMessageW(page, IDC_LABEL_LIST, CB_GETCURSEL, 0, 0));
  if (selection < 0) return;
  LONG down = 0, right = 0;
  if (!CheckPosition(page, IDC_SHIFT_DOWN, IDC_SHIFT_DOWN_SPIN, context, down) ||
      !CheckPosition(page, IDC_SHIFT_RIGHT, IDC_SHIFT_RIGHT_SPIN, context, right))
    return;
  // Only the orientation is changed on the copy, so the working settings stay untouched until
  // Leave.
  auto image = std::make_unique<SettingsImage>(context.working);
  image->devmode.orientation = Checked(page, IDC_PORTRAIT) ? DMORIENT_PORTRAIT : DMORIENT_LANDSCAPE;
  const UINT failure =
      maintenance::SendFeed(context.printerName, *image, LabelIdAt(context.working, selection), right, down);
  if (failure) MessageBoxW(page, maintenance::MessageText(failure), context.printerName, kBoxStyle | MB_SYSTEMMODAL);
}

void OpenEditor(HWND page, SheetContext& context) {
  // With nothing selected, CB_GETCURSEL gives CB_ERR (-1) and that index is passed on. A negative
  // mode opens nothing.
  const int index = static_cast<int>(SendDlgItemMessageW(page, IDC_LABEL_LIST, CB_GETCURSEL, 0, 0));
  const LONG mode = LabelEditorModeFor(context.working, index);
  if (mode >= 0) OpenLabelEditor(page, context, mode, index);
}

void NupChosen(HWND page, SheetContext& context) {
  // The first n-up entry allows no border, so the box is unchecked and pageBorder cleared at once.
  // borderUnavailable then keeps Leave from reading the box.
  const bool first = SendDlgItemMessageW(page, IDC_NUP_LIST, CB_GETCURSEL, 0, 0) == 0;
  if (first) {
    CheckDlgButton(page, IDC_BORDER, BST_UNCHECKED);
    context.working.devmode.pageBorder = 0;
  }
  EnableWindow(GetDlgItem(page, IDC_BORDER), !first && context.permission);
  context.document.borderUnavailable = first;
}

bool Leave(HWND page, SheetContext& context) {
  LONG copies = 0;
  // Unlike CopiesLeft, Leave does not clamp. Copies outside 1..MaxCopies() or unparsable text keep
  // the page open with a message, and focus returns to the field.
  if (!ParseInteger(TextOf(page, IDC_COPIES), copies) || copies < 1 || copies > MaxCopies()) {
    ShowMessage(page, context, IDS_COPIES_RANGE, kBoxStyle, 1, MaxCopies());
    SetFocus(GetDlgItem(page, IDC_COPIES));
    return false;
  }
  // Positions are checked down first, then right. The first failure stops with its message, and
  // false keeps the page.
  LONG down = 0, right = 0;
  if (!CheckPosition(page, IDC_SHIFT_DOWN, IDC_SHIFT_DOWN_SPIN, context, down) ||
      !CheckPosition(page, IDC_SHIFT_RIGHT, IDC_SHIFT_RIGHT_SPIN, context, right))
    return false;
  DriverDevmode& dm = context.working.devmode;
  const DocumentPageState& state = context.document;
  const int label = static_cast<int>(SendDlgItemMessageW(page, IDC_LABEL_LIST, CB_GETCURSEL, 0, 0));
  if (label >= 0) dm.labelId = LabelIdAt(context.working, label);
  // The paper source is always written as 0 from this page.
  dm.paperSource = 0;
  dm.orientation = Checked(page, IDC_PORTRAIT) ? DMORIENT_PORTRAIT : DMORIENT_LANDSCAPE;
  dm.copies = copies;
  dm.shiftDown = down;
  dm.shiftRight = right;
  // When n-up is unavailable, the n-up, booklet and border fields keep their stored values.
  if (NupHandlingCode(context.working) != kFeatureNotPerformed && !state.nupUnavailable) {
    const int selection = static_cast<int>(SendDlgItemMessageW(page, IDC_NUP_LIST, CB_GETCURSEL, 0, 0));
    // The booklet index nupCount selects the booklet, and then pagesPerSheet becomes 0. Any other
    // selection is clamped into 0..nupCount-1, so CB_ERR reads the first value. For example, with
    // nupCount 3, selection 1 gives nupValues[1].
    dm.booklet = selection == state.caps.nupCount ? 1 : 0;
    dm.pagesPerSheet = dm.booklet ? 0 : state.caps.nupValues[std::clamp(selection, 0, state.caps.nupCount - 1)];
    if (selection > 0 && !state.borderUnavailable) dm.pageBorder = Checked(page, IDC_BORDER) ? 1 : 0;
  }
  if (PageOrderHandlingCode(context.working) != kFeatureNotPerformed && !state.pageOrderUnavailable)
    dm.reverseOrder = Checked(page, IDC_REVERSE_ORDER) ? 1 : 0;
  if (CollateHandlingCode(context.working) != kFeatureNotPerformed && !state.collationUnavailable)
    dm.collate = Checked(page, IDC_COLLATE) ? 1 : 0;
  // Runs after every field is written, so the standard fields derived from the driver fields match
  // the new values.
  RebuildStandardFields(context.working, context.printerName);
  return true;
}

void Command(HWND page, SheetContext& context, int id, int code) {
  DocumentPageState& state = context.document;
  switch (id) {
    case IDC_COPIES:
      // While the guard is up, the text is being rewritten by code; neither the check nor the
      // change mark runs.
      if (state.positionGuard) return;
      if (code == EN_CHANGE && !state.initialising) CopiesChanged(page, context);
      if (code == EN_KILLFOCUS) {
        // CopiesLeft rewrites the text under the guard; the collation check then runs once on the
        // final value.
        state.positionGuard = true;
        CopiesLeft(page);
        state.positionGuard = false;
        CopiesChanged(page, context);
      }
      return;
    case IDC_SHIFT_DOWN:
    case IDC_SHIFT_RIGHT: {
      // The edit cases return directly and never reach the change mark at the end; ArrowPressed
      // marks those changes.
      if (state.initialising || state.positionGuard) return;
      const int spin = id == IDC_SHIFT_DOWN ? IDC_SHIFT_DOWN_SPIN : IDC_SHIFT_RIGHT_SPIN;
      if (code == EN_CHANGE) PositionTyped(page, id, spin, context);
      if (code == EN_KILLFOCUS) PositionLeft(page, id, spin, context);
      return;
    }
    case IDC_PORTRAIT:
    case IDC_LANDSCAPE:
      if (code != BN_CLICKED) return;
      ShowOrientationIcon(page, id == IDC_PORTRAIT);
      break;
    case IDC_NUP_LIST:
      if (code != CBN_SELCHANGE) return;
      NupChosen(page, context);
      break;
    case IDC_LABEL_LIST:
      if (code != CBN_SELCHANGE) return;
      // A label choice only marks the page changed; Leave reads the selection.
      break;
    case IDC_LABEL_SETTINGS:
      if (code != BN_CLICKED) return;
      OpenEditor(page, context);
      break;
    case IDC_VERSION_BUTTON:
      // Showing the version makes no change, so it returns before the change mark.
      if (code == BN_CLICKED) ShowVersionDialog(page);
      return;
    case IDC_FEED:
      if (code != BN_CLICKED) return;
      Feed(page, context);
      break;
    case IDC_COLLATE:
    case IDC_BORDER:
    case IDC_FORWARD_ORDER:
    case IDC_REVERSE_ORDER:
      if (code != BN_CLICKED) return;
      break;
    default: return;
  }
  // No change mark is sent while InitPage is still filling the page.
  if (!state.initialising) MarkPageChanged(page, context);
}

}  // namespace

INT_PTR CALLBACK LabelPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
  // The context is known only from WM_INITDIALOG on; messages before that go unhandled.
  SheetContext* context = PageContext(page, message, lParam);
  if (!context) return FALSE;
  switch (message) {
    case WM_INITDIALOG: InitPage(page, *context); return TRUE;
    case WM_COMMAND: Command(page, *context, LOWORD(wParam), HIWORD(wParam)); return TRUE;
    case WM_VSCROLL: ArrowPressed(page, *context, reinterpret_cast<HWND>(lParam)); return TRUE;
    case WM_NOTIFY:
      // Only Leave is given, so becoming active needs no work on this page.
      return AnswerPageNotify(page, *reinterpret_cast<const NMHDR*>(lParam), *context, Leave) ? TRUE : FALSE;
  }
  return AnswerHelpMessage(page, message, wParam, lParam, *context, kTopics) ? TRUE : FALSE;
}

}  // namespace kv::ui
