// The dialogs of the utility that make the printer do something: card test,
// motor test, test print, cut position; and the cold-climate mode, which
// only changes the printer spec of the working image.
#include <commctrl.h>

#include <algorithm>

#include "maintenance/commands.h"
#include "maintenance/messages.h"
#include "maintenance/utility_dialogs.h"
#include "resource.h"

namespace kv::ui::utility {
namespace {

namespace mt = kv::maintenance;

// Private message posted from WM_INITDIALOG, so that the first printer exchange of the motor and
// cut dialogs runs from the message loop after initialisation has returned, not inside it.
constexpr UINT kOpenMessage = WM_APP + 1;

// ---- Card test ----

struct CardState {
  // The dialog's own copy of the caller's target, made by OpenCardTest, kept for the whole run of
  // the dialog.
  Target target;
  // The card being tested: '0' is the built-in memory, '1' and '2' the two cards. It starts at '0'
  // to match the radio checked in WM_INITDIALOG.
  char card = '0';
};

// The result fields, emptied whenever another card is chosen so that no result stays under the
// wrong choice.
constexpr int kCardResults[] = {IDC_UT_CARD_NUMBER, IDC_UT_CARD_FILES, IDC_UT_CARD_TOTAL, IDC_UT_CARD_FREE};

// Keeps the choice for the next run, clears the earlier results and relabels the free-space
// caption, which for the built-in memory ('0') names the normal capacity instead.
void ChooseCard(HWND dialog, CardState& state, char card) {
  state.card = card;
  for (int id : kCardResults) SetText(dialog, id, u"");
  SetText(dialog, IDC_UT_CARD_FREE_CAPTION, card == '0' ? u"メモリ正常容量：" : u"残容量：");
}

// Nothing is written when the test fails, so the fields keep what they showed before, which is
// empty right after a choice.
void RunCardTest(HWND dialog, const CardState& state) {
  mt::CardDisplay card;
  if (UINT failure = mt::TestCard(state.target.printer(), state.target.model, state.card, card)) {
    ShowFailure(dialog, state.target, failure);
    return;
  }
  SetText(dialog, IDC_UT_CARD_NUMBER, card.number);
  SetText(dialog, IDC_UT_CARD_FILES, card.files);
  SetText(dialog, IDC_UT_CARD_TOTAL, card.totalBytes);
  SetText(dialog, IDC_UT_CARD_FREE, card.freeBytes);
}

INT_PTR CALLBACK CardProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  // Messages before WM_INITDIALOG (controls being made) find no state yet.
  if (message != WM_INITDIALOG && !StateOf<CardState>(dialog)) return FALSE;
  if (message == WM_INITDIALOG) {
    KeepState<CardState>(dialog, lParam);
    // Checks the built-in radio to agree with CardState's starting card. No ChooseCard runs here,
    // so the caption keeps the template's text until a radio is clicked.
    CheckRadioButton(dialog, IDC_UT_BUILT_IN, IDC_UT_CARD2, IDC_UT_BUILT_IN);
    return TRUE;
  }
  // Only button clicks are acted on; every other message after initialisation returns FALSE for
  // default handling.
  if (message != WM_COMMAND || HIWORD(wParam) != BN_CLICKED) return FALSE;
  CardState& state = *StateOf<CardState>(dialog);
  switch (LOWORD(wParam)) {
    case IDC_UT_BUILT_IN: ChooseCard(dialog, state, '0'); break;
    case IDC_UT_CARD1: ChooseCard(dialog, state, '1'); break;
    case IDC_UT_CARD2: ChooseCard(dialog, state, '2'); break;
    case IDC_UT_RUN: RunCardTest(dialog, state); break;
    case IDCANCEL: EndDialog(dialog, IDCANCEL); break;
  }
  return TRUE;
}

// ---- Motor test ----

// The list position is the motor number the printer knows.
constexpr LPCWSTR kMotors[] = {u"内部巻取りモーター", u"外部巻取りモーター", u"DCFAN（本体）",
                               u"リボン正転モーター", u"リボン逆転モーター", u"オートカッター",
                               u"ソレノイド"};
// Motors offered per model, indexed by the model number: models 0 and 3 list only the first two
// entries of kMotors, the others all seven. The model must be below kMaintenanceModels.
constexpr size_t kMotorCount[mt::kMaintenanceModels] = {2, 7, 7, 2};

INT_PTR CALLBACK MotorProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  // Messages before WM_INITDIALOG (controls being made) find no state yet.
  if (message != WM_INITDIALOG && !StateOf<Target>(dialog)) return FALSE;
  if (message == WM_INITDIALOG) {
    const Target* target = KeepState<Target>(dialog, lParam);
    // Only the first kMotorCount entries are added, so a list position always names a motor the
    // model has.
    for (size_t i = 0; i < kMotorCount[target->model]; ++i)
      SendDlgItemMessageW(dialog, IDC_UT_MOTORS, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(kMotors[i]));
    SendDlgItemMessageW(dialog, IDC_UT_MOTORS, LB_SETCURSEL, 0, 0);
    // The MIS request waits for kOpenMessage, so the dialog has finished initialising before the
    // printer is contacted.
    PostMessageW(dialog, kOpenMessage, 0, 0);
    return TRUE;
  }
  // When the opening exchange fails, the dialog closes at once; on success nothing is shown.
  if (message == kOpenMessage) {
    const Target& target = *StateOf<Target>(dialog);
    if (UINT failure = mt::MotorExchange(target.printer(), target.model, mt::SimpleRequest(mt::Command::MIS, target.model))) {
      ShowFailure(dialog, target, failure);
      EndDialog(dialog, IDCANCEL);
    }
    return TRUE;
  }
  if (message != WM_COMMAND || HIWORD(wParam) != BN_CLICKED) return FALSE;
  const Target& target = *StateOf<Target>(dialog);
  // LB_GETCURSEL gives -1 (LB_ERR) with nothing selected, and the check below then sends nothing.
  const int motor = static_cast<int>(SendDlgItemMessageW(dialog, IDC_UT_MOTORS, LB_GETCURSEL, 0, 0));
  switch (LOWORD(wParam)) {
    case IDC_UT_ROTATE:
    case IDC_UT_STOP:
      if (motor >= 0) {
        // Rotate and stop share one request builder and differ only in `run`.
        const bool run = LOWORD(wParam) == IDC_UT_ROTATE;
        ShowFailure(dialog, target, mt::MotorExchange(target.printer(), target.model,
                                                      mt::MotorRequest(target.model, motor, run)));
      }
      break;
    // The MES request is sent on every close through Cancel. A failure is reported, but the dialog
    // closes anyway.
    case IDCANCEL:
      ShowFailure(dialog, target,
                  mt::MotorExchange(target.printer(), target.model, mt::SimpleRequest(mt::Command::MES, target.model)));
      EndDialog(dialog, IDCANCEL);
      break;
  }
  return TRUE;
}

// ---- Test print ----

constexpr LPCWSTR kPatterns[] = {u"標準", u"細線", u"普通線", u"太線", u"中央縦線", u"Ａパターン", u"Ｂパターン"};
constexpr LPCWSTR kPositions[] = {u"全体", u"左側", u"中央", u"右側"};
constexpr int kModeButtons[] = {IDC_UT_COUNTED, IDC_UT_CONTINUOUS1, IDC_UT_CONTINUOUS2};
// Range of the label count, shared by the spin control, TypedCount and the edit field's
// 4-character limit.
constexpr int kMinLabels = 1, kMaxLabels = 9999;
// Model number whose printers offer only the counted mode; the two continuous radios stay disabled
// for it.
constexpr int kKV8800T = 3;

// Reads the count field as an unsigned number. An empty or non-numeric field reads as 1, and
// anything outside 1..9999 is clamped, so "0" gives 1.
int TypedCount(HWND dialog) {
  BOOL read = FALSE;
  const int typed = static_cast<int>(GetDlgItemInt(dialog, IDC_UT_COUNT, &read, FALSE));
  return std::clamp(read ? typed : kMinLabels, kMinLabels, kMaxLabels);
}

// Index of the first checked mode radio in kModeButtons order: 0 is counted, 1 and 2 are the
// continuous modes. With none checked it falls back to 0.
int ChosenMode(HWND dialog) {
  for (int mode = 0; mode < 3; ++mode)
    if (IsDlgButtonChecked(dialog, kModeButtons[mode]) == BST_CHECKED) return mode;
  return 0;
}

// Everything usable as the model and the mode allow, or nothing.
void EnableTestPrint(HWND dialog, const Target& target, bool enable) {
  // Called with false around a print and with true after it. It also runs whenever a mode radio is
  // clicked, so the count controls follow the mode.
  EnableControls(dialog, {IDC_UT_PATTERN, IDC_UT_POSITION, IDC_UT_COUNTED, IDC_UT_START, IDCANCEL}, enable);
  EnableControls(dialog, {IDC_UT_CONTINUOUS1, IDC_UT_CONTINUOUS2}, enable && target.model != kKV8800T);
  EnableControls(dialog, {IDC_UT_COUNT, IDC_UT_COUNT_SPIN}, enable && ChosenMode(dialog) == 0);
}

void FillList(HWND dialog, int id, const LPCWSTR* texts, size_t count) {
  for (size_t i = 0; i < count; ++i)
    SendDlgItemMessageW(dialog, id, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(texts[i]));
  SendDlgItemMessageW(dialog, id, CB_SETCURSEL, 0, 0);
}

void StartTestPrint(HWND dialog, const Target& target) {
  mt::TestPrint print;
  // CB_GETCURSEL returns -1 with no selection, and max turns that into the first entry.
  print.pattern = std::max(0, static_cast<int>(SendDlgItemMessageW(dialog, IDC_UT_PATTERN, CB_GETCURSEL, 0, 0)));
  print.position = std::max(0, static_cast<int>(SendDlgItemMessageW(dialog, IDC_UT_POSITION, CB_GETCURSEL, 0, 0)));
  print.mode = ChosenMode(dialog);
  print.labels = TypedCount(dialog);
  // Every control, Cancel included, is greyed for the length of the exchange and enabled again
  // afterwards, whatever the result.
  EnableTestPrint(dialog, target, false);
  ShowFailure(dialog, target, mt::RunTestPrint(target.printer(), target.model, print));
  EnableTestPrint(dialog, target, true);
}

INT_PTR CALLBACK TestPrintProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  // Messages before WM_INITDIALOG (controls being made) find no state yet.
  if (message != WM_INITDIALOG && !StateOf<Target>(dialog)) return FALSE;
  switch (message) {
    case WM_INITDIALOG: {
      const Target* target = KeepState<Target>(dialog, lParam);
      FillList(dialog, IDC_UT_PATTERN, kPatterns, std::size(kPatterns));
      FillList(dialog, IDC_UT_POSITION, kPositions, std::size(kPositions));
      CheckRadioButton(dialog, IDC_UT_COUNTED, IDC_UT_CONTINUOUS2, IDC_UT_COUNTED);
      // Four digits are enough for kMaxLabels (9999).
      SendDlgItemMessageW(dialog, IDC_UT_COUNT, EM_LIMITTEXT, 4, 0);
      SendDlgItemMessageW(dialog, IDC_UT_COUNT_SPIN, UDM_SETRANGE32, kMinLabels, kMaxLabels);
      SendDlgItemMessageW(dialog, IDC_UT_COUNT_SPIN, UDM_SETPOS32, 0, kMinLabels);
      SetDlgItemInt(dialog, IDC_UT_COUNT, kMinLabels, FALSE);
      EnableTestPrint(dialog, *target, true);
      return TRUE;
    }
    // Only UDN_DELTAPOS from the count spin is handled here; other notifications return FALSE.
    case WM_NOTIFY: {
      const auto* change = reinterpret_cast<const NMUPDOWN*>(lParam);
      if (change->hdr.idFrom != IDC_UT_COUNT_SPIN || change->hdr.code != UDN_DELTAPOS) return FALSE;
      // The typed number is brought into range before the arrow moves it.
      const int count = std::clamp(TypedCount(dialog) + change->iDelta, kMinLabels, kMaxLabels);
      // For example, typed text "abc" reads as 1 and an up-arrow with iDelta 1 gives 2; at 9999
      // another up-arrow stays at 9999. Spin and field are then set to the same value.
      SendDlgItemMessageW(dialog, IDC_UT_COUNT_SPIN, UDM_SETPOS32, 0, count);
      SetDlgItemInt(dialog, IDC_UT_COUNT, static_cast<UINT>(count), FALSE);
      SetWindowLongPtrW(dialog, DWLP_MSGRESULT, TRUE);  // the control itself moves nothing
      return TRUE;
    }
    case WM_COMMAND: {
      if (HIWORD(wParam) != BN_CLICKED) return FALSE;
      const Target& target = *StateOf<Target>(dialog);
      const int id = LOWORD(wParam);
      if (id == IDCANCEL) EndDialog(dialog, IDCANCEL);
      if (id == IDC_UT_START) StartTestPrint(dialog, target);
      // A click on any mode radio re-evaluates the enabling, so the count field is usable only in
      // the counted mode.
      if (std::find(std::begin(kModeButtons), std::end(kModeButtons), id) != std::end(kModeButtons))
        EnableTestPrint(dialog, target, true);
      return TRUE;
    }
  }
  return FALSE;
}

// ---- Cut position ----

constexpr int kCutFields[] = {IDC_UT_CUT_POSITION, IDC_UT_CUT_OFFSET, IDC_UT_CUT_COUNT};
// Shown in the direction field while an exchange runs, beside mt::kTextUnknownValue in the other
// fields.
constexpr WCHAR kTextUnknownDirection[] = u"？へ";

// The two move buttons, Cancel and the reset menu item are greyed together while an exchange runs.
void EnableCutControls(HWND dialog, bool enable) {
  EnableControls(dialog, {IDC_UT_TOWARDS_BACK, IDC_UT_TOWARDS_FRONT, IDCANCEL}, enable);
  EnableMenuItem(GetMenu(dialog), IDM_UT_CUT_RESET, MF_BYCOMMAND | (enable ? MF_ENABLED : MF_GRAYED));
}

// One "CPS" exchange: the fields show "???" while it runs and the printer's
// answer after it. True when the printer answered.
bool CutExchange(HWND dialog, const Target& target, char operation, char direction, mt::CutterDisplay& cutter) {
  for (int id : kCutFields) SetText(dialog, id, mt::kTextUnknownValue);
  SetText(dialog, IDC_UT_CUT_DIRECTION, kTextUnknownDirection);
  EnableCutControls(dialog, false);
  // The result fields are refilled only when this returns 0; on failure they keep the unknown
  // marks.
  const UINT failure = mt::CutterExchange(target.printer(), target.model, operation, direction, cutter);
  if (failure) {
    ShowFailure(dialog, target, failure);
  } else {
    SetText(dialog, IDC_UT_CUT_POSITION, cutter.position);
    SetText(dialog, IDC_UT_CUT_DIRECTION, cutter.directionText);
    SetText(dialog, IDC_UT_CUT_OFFSET, cutter.offset);
    SetText(dialog, IDC_UT_CUT_COUNT, cutter.cuts);
  }
  EnableCutControls(dialog, true);
  return failure == 0;
}

// The printer's position wins over the one kept in the printer spec.
void ReadCutPosition(HWND dialog, const Target& target) {
  mt::CutterDisplay cutter;
  // Uses the read operation with direction '0'. On failure neither the spec nor the page changes.
  if (!CutExchange(dialog, target, mt::kCutterRead, '0', cutter)) return;
  long long position = 0;
  // Collects the decimal digits of the answer and skips every other character, so "0042" gives 42.
  // Once the value reaches 100000, further digits are dropped.
  for (char16_t c : cutter.position)
    if (c >= u'0' && c <= u'9' && position < 100000) position = position * 10 + (c - u'0');
  SHORT& stored = target.context->working.device.specB.autoCutterOffset;
  // The user is told when the printer's value replaces a different one in the spec. The value is
  // stored and the page marked changed in either case.
  if (position != stored) ShowMessage(dialog, target, IDS_UT_CUT_OVERWRITTEN, mt::kInformationBoxStyle);
  stored = static_cast<SHORT>(position);
  MarkPageChanged(target.page, *target.context);
}

void ResetCutPosition(HWND dialog, const Target& target) {
  // MB_DEFBUTTON2 makes the second button the default, so Enter alone picks the second button
  // rather than the first.
  if (!AskBeforeSending(dialog, target, IDS_UT_CUT_RESET_QUESTION, MB_DEFBUTTON2)) return;
  mt::CutterDisplay cutter;
  if (CutExchange(dialog, target, mt::kCutterReset, '0', cutter))
    ShowMessage(dialog, target, IDS_UT_CUT_RESET_DONE, mt::kInformationBoxStyle);
}

INT_PTR CALLBACK CutProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  // Messages before WM_INITDIALOG (controls being made) find no state yet.
  if (message != WM_INITDIALOG && !StateOf<Target>(dialog)) return FALSE;
  if (message == WM_INITDIALOG) {
    KeepState<Target>(dialog, lParam);
    // The read waits for kOpenMessage, so the dialog is initialised before the exchange.
    PostMessageW(dialog, kOpenMessage, 0, 0);
    return TRUE;
  }
  if (message == kOpenMessage) {
    ReadCutPosition(dialog, *StateOf<Target>(dialog));
    return TRUE;
  }
  // Commands are not filtered by notification code, so the reset menu item reaches the same switch
  // as the buttons.
  if (message != WM_COMMAND) return FALSE;
  const Target& target = *StateOf<Target>(dialog);
  // Filled by the move exchanges but not read afterwards here, because CutExchange shows its
  // contents itself.
  mt::CutterDisplay cutter;
  switch (LOWORD(wParam)) {
    case IDC_UT_TOWARDS_BACK: CutExchange(dialog, target, mt::kCutterMove, mt::kTowardsBack, cutter); break;
    case IDC_UT_TOWARDS_FRONT: CutExchange(dialog, target, mt::kCutterMove, mt::kTowardsFront, cutter); break;
    case IDM_UT_CUT_RESET: ResetCutPosition(dialog, target); break;
    case IDCANCEL: EndDialog(dialog, IDCANCEL); break;
  }
  return TRUE;
}

// ---- Cold-climate mode ----

bool IsCold(int model, const DeviceSettings& device) {
  // Model 0 counts as cold only when both rates are above 9, model 3 when its transfer rate is at
  // least 10, and every other model by specB's rate. StoreMode writes 15 for cold, and its normal
  // values (10 and -5, 7, 7) each read back as not cold.
  switch (model) {
    case 0: return device.specAD.densityRateColdDirect > 9 && device.specAD.densityRateColdTransfer > 9;
    case 3: return device.specAD.densityRateColdTransfer >= 10;
    default: return device.specB.densityTempRate >= 10;
  }
}

// Writes only the fields IsCold reads for the model, so reopening the dialog shows the mode just
// stored.
void StoreMode(int model, DeviceSettings& device, bool cold) {
  switch (model) {
    case 0:
      device.specAD.densityRateColdDirect = cold ? 15 : 10;
      device.specAD.densityRateColdTransfer = cold ? 15 : -5;
      break;
    case 3: device.specAD.densityRateColdTransfer = cold ? 15 : 7; break;
    default: device.specB.densityTempRate = cold ? 15 : 7; break;
  }
}

INT_PTR CALLBACK ColdProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  // Messages before WM_INITDIALOG (controls being made) find no state yet.
  if (message != WM_INITDIALOG && !StateOf<Target>(dialog)) return FALSE;
  if (message == WM_INITDIALOG) {
    const Target* target = KeepState<Target>(dialog, lParam);
    const bool cold = IsCold(target->model, target->context->working.device);
    CheckRadioButton(dialog, IDC_UT_NORMAL_MODE, IDC_UT_COLD_MODE, cold ? IDC_UT_COLD_MODE : IDC_UT_NORMAL_MODE);
    return TRUE;
  }
  if (message != WM_COMMAND) return FALSE;
  const Target& target = *StateOf<Target>(dialog);
  // Only OK writes the mode into the working image and marks the page changed. Cancel leaves the
  // device settings as they were.
  if (LOWORD(wParam) == IDOK) {
    StoreMode(target.model, target.context->working.device, IsDlgButtonChecked(dialog, IDC_UT_COLD_MODE) == BST_CHECKED);
    MarkPageChanged(target.page, *target.context);
    EndDialog(dialog, IDOK);
  }
  if (LOWORD(wParam) == IDCANCEL) EndDialog(dialog, IDCANCEL);
  return TRUE;
}

}  // namespace

void OpenCardTest(const Target& target) {
  // The dialog procedure reaches this state through the creation parameter, which KeepState takes
  // at WM_INITDIALOG. The card starts at '0'.
  CardState state{target};
  RunDialog(IDD_UT_CARD, target.page, CardProc, &state);
}

void OpenMotorTest(const Target& target) {
  // Each of these dialogs gets its own copy of the target as its state.
  Target state = target;
  RunDialog(IDD_UT_MOTOR, target.page, MotorProc, &state);
}

void OpenTestPrint(const Target& target) {
  Target state = target;
  RunDialog(IDD_UT_TEST_PRINT, target.page, TestPrintProc, &state);
}

void OpenCutPosition(const Target& target) {
  Target state = target;
  RunDialog(IDD_UT_CUT, target.page, CutProc, &state);
}

void OpenColdClimate(const Target& target) {
  Target state = target;
  RunDialog(IDD_UT_COLD, target.page, ColdProc, &state);
}

}  // namespace kv::ui::utility
