// The dialogs of the utility that read the printer's state: printer
// information and rotary switch (polled every second), the sensor dialog
// (live level every three seconds, settings written on demand), running
// distances, head check with its picture, and the ribbon.
#include <commctrl.h>
#include <htmlhelp.h>

#include <algorithm>
#include <utility>

#include "maintenance/commands.h"
#include "maintenance/messages.h"
#include "maintenance/utility_dialogs.h"
#include "resource.h"
#include "settings/catalogue.h"

namespace kv::ui::utility {
namespace {

namespace mt = kv::maintenance;

// Posted at WM_INITDIALOG: the first exchange runs once the dialog is up,
// so that its messages have a visible owner.
constexpr UINT kOpenMessage = WM_APP + 1;
// Timer ids are shared by all dialogs of this file, and Closing kills both whichever dialog it is.
constexpr UINT_PTR kPollTimer = 1;
constexpr UINT_PTR kEnableTimer = 2;
// Interval of the information and rotary switch polls; each poll rearms it only after its exchange
// has finished.
constexpr UINT kStatusPollMs = 1000;
// Interval of the sensor dialog's live level reading; that timer keeps repeating and is not killed
// between reads.
constexpr UINT kSensorPollMs = 3000;
// Delay after a sensor write before its buttons come back on.
constexpr UINT kEnableAfterWriteMs = 500;

constexpr WCHAR kTextPolling[] = u"2秒間隔で問い合わせ中…";
constexpr WCHAR kTextSensorPolling[] = u"センサー読込中… （3秒間隔）";
constexpr WCHAR kTextGap[] = u"ギャップ";
constexpr WCHAR kTextMark[] = u"マーク";
constexpr WCHAR kSensorHelpKeyword[] = u"センサー検出調整(5200)";

// Only Cancel closes; other commands return false, which the procedures pass on as FALSE (not
// handled). KillTimer on a timer that was never set does no harm.
bool Closing(HWND dialog, WPARAM wParam) {
  if (LOWORD(wParam) != IDCANCEL) return false;
  KillTimer(dialog, kPollTimer);
  KillTimer(dialog, kEnableTimer);
  EndDialog(dialog, IDCANCEL);
  return true;
}

// ---- Printer information ----

struct InformationState {
  // A copy taken when the dialog opens; the page's context must live as long as the dialog, which
  // the modal run ensures.
  Target target;
  // Each flag stops its notice from being shown again at the next one-second poll.
  bool oldApplicationShown = false;  // notices of the KV-730Ne, once per opening
  bool coldOutsideShown = false;
};

// Pointers to members pair each control with the field of StatusDisplay it shows, so
// PollInformation fills all of them in one loop.
constexpr std::pair<int, std::u16string mt::StatusDisplay::*> kStatusFields[] = {
    {IDC_UT_CONTROLLER_VERSION, &mt::StatusDisplay::controllerVersion},
    {IDC_UT_BIOS_VERSION, &mt::StatusDisplay::biosVersion},
    {IDC_UT_APPLICATION_VERSION, &mt::StatusDisplay::applicationVersion},
    {IDC_UT_GAP_LEVEL, &mt::StatusDisplay::gapLevel},
    {IDC_UT_MARK_LEVEL, &mt::StatusDisplay::markLevel},
    {IDC_UT_PEEL_LEVEL, &mt::StatusDisplay::peelLevel},
    {IDC_UT_RIBBON_LEVEL, &mt::StatusDisplay::ribbonLevel},
    {IDC_UT_HEAD_RESISTANCE, &mt::StatusDisplay::headResistance},
    {IDC_UT_HEAD_STATE, &mt::StatusDisplay::headState},
    {IDC_UT_COVER_STATE, &mt::StatusDisplay::coverState},
    {IDC_UT_HEAD_TEMPERATURE, &mt::StatusDisplay::headTemperature},
    {IDC_UT_OUTSIDE_TEMPERATURE, &mt::StatusDisplay::outsideTemperature},
    {IDC_UT_STOP_POSITION, &mt::StatusDisplay::stopPosition},
    {IDC_UT_CUTTER_LEVEL, &mt::StatusDisplay::cutterUnitLevel},
    {IDC_UT_DEVICE_VERSION, &mt::StatusDisplay::deviceControllerVersion},
    {IDC_UT_PRINTER_STATE, &mt::StatusDisplay::printerState},
};

// "Ver. 1.23": an application older than 2.00.
bool OldApplication(const std::u16string& version) {
  // Index 5 is the first digit after "Ver. ": "Ver. 1.23" gives '1', which is old, while "Ver.
  // 2.00" gives '2', which is not. Strings of five characters or fewer never count as old.
  return version.size() > 5 && (version[5] == u'0' || version[5] == u'1');
}

bool BelowZero(const std::u16string& temperature) {
  // A minus sign alone is not enough: "-0.0" has no digit 1-9 and is not below zero, while "-3"
  // is.
  return !temperature.empty() && temperature[0] == u'-' &&
         temperature.find_first_of(u"123456789") != std::u16string::npos;
}

void PollInformation(HWND dialog, InformationState& state) {
  // Killed before the exchange and any message box, because a message box's own loop would still
  // deliver WM_TIMER here and start a nested poll.
  KillTimer(dialog, kPollTimer);
  SetText(dialog, IDC_UT_STATUS_LINE, u"");
  mt::StatusDisplay status;
  const UINT failure = mt::QueryStatus(state.target.printer(), state.target.model, status);
  // Written even when the query failed, so the fields show whatever QueryStatus left in `status`
  // rather than stale values.
  for (const auto& [id, field] : kStatusFields) SetText(dialog, id, status.*field);
  if (failure) {
    SetText(dialog, IDC_UT_STATUS_LINE, mt::MessageText(mt::kMsgDataUnreadable));
    // The timer was killed above and is not rearmed here, so the dialog stays still until it is
    // reopened.
    return;  // polling stops after a failed reply
  }
  SetText(dialog, IDC_UT_STATUS_LINE, kTextPolling);
  // Both notices apply only to model 0.
  if (state.target.model == 0) {
    if (!state.oldApplicationShown && OldApplication(status.applicationVersion)) {
      state.oldApplicationShown = true;
      ShowMessage(dialog, state.target, IDS_UT_OLD_APPLICATION, mt::kInformationBoxStyle);
    }
    if (!state.coldOutsideShown && BelowZero(status.outsideTemperature)) {
      state.coldOutsideShown = true;
      ShowMessage(dialog, state.target, IDS_UT_COLD_OUTSIDE, mt::kInformationBoxStyle);
    }
  }
  // Rearmed only after a successful reply and after any notice has been closed, so the next poll
  // starts one full second after this one ended.
  SetTimer(dialog, kPollTimer, kStatusPollMs, nullptr);
}

INT_PTR CALLBACK InformationProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  // Messages before WM_INITDIALOG (controls being made) find no state yet.
  if (message != WM_INITDIALOG && !StateOf<InformationState>(dialog)) return FALSE;
  switch (message) {
    case WM_INITDIALOG: {
      const InformationState* state = KeepState<InformationState>(dialog, lParam);
      const int model = state->target.model;
      // Only models 1 and 2 show a cover caption; only model 3 shows the cutter and
      // device-controller captions.
      if (model != 1 && model != 2) SetText(dialog, IDC_UT_COVER_CAPTION, u"");
      if (model != 3) {
        SetText(dialog, IDC_UT_CUTTER_CAPTION, u"");
        SetText(dialog, IDC_UT_DEVICE_CAPTION, u"");
      }
      // The first reading comes after one interval, not at once.
      SetTimer(dialog, kPollTimer, kStatusPollMs, nullptr);
      return TRUE;
    }
    case WM_TIMER:
      // Other timer ids are ignored, though still reported as handled.
      if (wParam == kPollTimer) PollInformation(dialog, *StateOf<InformationState>(dialog));
      return TRUE;
    case WM_COMMAND:
      return Closing(dialog, wParam);
  }
  return FALSE;
}

// ---- Rotary switch ----

INT_PTR CALLBACK RotarySwitchProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  // Messages before WM_INITDIALOG (controls being made) find no state yet.
  if (message != WM_INITDIALOG && !StateOf<Target>(dialog)) return FALSE;
  switch (message) {
    case WM_INITDIALOG:
      KeepState<Target>(dialog, lParam);
      SetTimer(dialog, kPollTimer, kStatusPollMs, nullptr);
      return TRUE;
    case WM_TIMER: {
      if (wParam != kPollTimer) return TRUE;
      const Target& target = *StateOf<Target>(dialog);
      // Killed before the exchange so that a slow reply does not let timer messages pile up behind
      // it.
      KillTimer(dialog, kPollTimer);
      char position = 0;
      // Any nonzero result stops polling, with the unreadable-data text on the status line.
      if (mt::ReadRotarySwitch(target.printer(), target.model, position) != 0) {
        SetText(dialog, IDC_UT_STATUS_LINE, mt::MessageText(mt::kMsgDataUnreadable));
        return TRUE;  // polling stops
      }
      // The reply is a single byte shown as one character; going through unsigned char keeps bytes
      // of 0x80 and above from sign-extending into wrong characters.
      SetText(dialog, IDC_UT_SWITCH, std::u16string(1, static_cast<char16_t>(static_cast<unsigned char>(position))));
      SetText(dialog, IDC_UT_STATUS_LINE, kTextPolling);
      SetTimer(dialog, kPollTimer, kStatusPollMs, nullptr);
      return TRUE;
    }
    case WM_COMMAND:
      return Closing(dialog, wParam);
  }
  return FALSE;
}

// ---- Sensor ----

struct SensorState {
  Target target;
  // Chosen once in OpenSensor from the label in the working image and not changed while the dialog
  // is open.
  char sensor = mt::kGapSensor;  // the sensor the selected label uses
  // Every write starts from these values, so fields the user did not touch are sent back as they
  // were read.
  mt::SensorReply last;          // the settings as last read
  // True for any mode the printer reports other than '0'.
  bool manual = false;
  bool reachable = true;  // false once the opening read found no printer
  // Checked by the level poll and by button presses; both skip their work while an exchange or its
  // failure box is running.
  bool busy = false;      // an exchange of the dialog runs (its messages included)
};

// The buttons that start a write, also used to recognise such presses in SensorProc.
constexpr int kWriteControls[] = {IDC_UT_STEP_UP, IDC_UT_STEP_DOWN, IDC_UT_CONFIRM, IDC_UT_AUTOMATIC, IDC_UT_MANUAL};

// Enables what the printer's answer and the mode allow.
void EnableSensorControls(HWND dialog, const SensorState& state) {
  // Manual controls need both a reachable printer and manual mode; with no printer everything
  // below is off whatever the mode.
  const bool reachable = state.reachable, manual = reachable && state.manual;
  EnableControls(dialog, {IDC_UT_AUTOMATIC, IDC_UT_MANUAL}, reachable);
  EnableControls(dialog, {IDC_UT_REFERENCE, IDC_UT_REFERENCE_SPIN, IDC_UT_CONFIRM, IDC_UT_RESISTANCE,
                          IDC_UT_STEP_UP, IDC_UT_STEP_DOWN},
                 manual);
}

void ShowSensorReply(HWND dialog, SensorState& state, const mt::SensorReply& reply) {
  state.last = reply;
  const bool mark = state.sensor == mt::kMarkSensor;
  const char mode = mark ? reply.markMode : reply.gapMode;
  const int reference = mark ? reply.markReference : reply.gapReference;
  const int resistance = mark ? reply.markResistance : reply.gapResistance;
  // Example: a mark sensor with markMode '1' checks Manual and enables the reference and step
  // controls.
  state.manual = mode != '0';
  CheckRadioButton(dialog, IDC_UT_AUTOMATIC, IDC_UT_MANUAL, state.manual ? IDC_UT_MANUAL : IDC_UT_AUTOMATIC);
  // Both the spin and its edit box are set, so the edit shows the read value even before the spin
  // moves.
  SendDlgItemMessageW(dialog, IDC_UT_REFERENCE_SPIN, UDM_SETPOS32, 0, reference);
  SetDlgItemInt(dialog, IDC_UT_REFERENCE, static_cast<UINT>(reference), FALSE);
  SetDlgItemInt(dialog, IDC_UT_RESISTANCE, static_cast<UINT>(resistance), FALSE);
  EnableSensorControls(dialog, state);
}

// Runs one exchange of the dialog with the busy flag set; its failure
// message is part of it.
template <class Exchange>
void RunSensorExchange(HWND dialog, SensorState& state, Exchange exchange) {
  // Set before the exchange and its failure box, whose message loop can deliver timer ticks and
  // clicks; those see `busy` and are skipped.
  state.busy = true;
  mt::SensorReply reply;
  // The exchange fills `reply`; only a zero result leads to showing it, so a failure leaves the
  // last shown values and `last` unchanged.
  const UINT failure = exchange(reply);
  if (failure) {
    ShowFailure(dialog, state.target, failure);
  } else {
    ShowSensorReply(dialog, state, reply);
  }
  state.busy = false;
}

void OpenSensorRead(HWND dialog, SensorState& state) {
  RunSensorExchange(dialog, state, [&](mt::SensorReply& reply) {
    const UINT failure = mt::ReadSensors(state.target.printer(), state.target.model, reply);
    // A rejection leaves the controls usable; no answer at all leaves
    // nothing to adjust.
    if (failure && failure != mt::kMsgParameterError) {
      // Only a missing answer disables everything; a rejection (kMsgParameterError) keeps
      // `reachable` true.
      state.reachable = false;
      EnableSensorControls(dialog, state);
    }
    return failure;
  });
}

void WriteSensor(HWND dialog, SensorState& state, int control) {
  // Starts from the last read settings and changes only the one field for the pressed control and
  // the selected sensor.
  mt::SensorSettings settings = mt::SettingsOf(state.last);
  const bool mark = state.sensor == mt::kMarkSensor;
  char& mode = mark ? settings.markMode : settings.gapMode;
  int& reference = mark ? settings.markReference : settings.gapReference;
  char& step = mark ? settings.markStep : settings.gapStep;
  switch (control) {
    case IDC_UT_AUTOMATIC: mode = '0'; break;
    case IDC_UT_MANUAL: mode = '1'; break;
    case IDC_UT_CONFIRM:
      // The reference comes from the spin's position, which UDM_SETRANGE32 keeps within 0-99.
      reference = static_cast<int>(SendDlgItemMessageW(dialog, IDC_UT_REFERENCE_SPIN, UDM_GETPOS32, 0, 0));
      break;
    case IDC_UT_STEP_UP: step = '+'; break;
    case IDC_UT_STEP_DOWN: step = '-'; break;
  }
  // Write buttons go off before the exchange so that nothing more can be pressed while it runs.
  for (int id : kWriteControls) EnableWindow(GetDlgItem(dialog, id), FALSE);
  RunSensorExchange(dialog, state, [&](mt::SensorReply& reply) {
    return mt::WriteSensors(state.target.printer(), state.target.model, state.sensor, settings, reply);
  });
  // Turned off again because a successful reply re-enables them through ShowSensorReply; they come
  // back only when kEnableTimer fires.
  for (int id : kWriteControls) EnableWindow(GetDlgItem(dialog, id), FALSE);
  SetTimer(dialog, kEnableTimer, kEnableAfterWriteMs, nullptr);
}

void PollSensorLevel(HWND dialog, SensorState& state) {
  // SetTimer on a running id restarts its interval, so the skipped reading comes three seconds
  // from now rather than at once.
  if (state.busy) {
    // The exchange that runs is left alone; the next look comes one full
    // interval later.
    SetTimer(dialog, kPollTimer, kSensorPollMs, nullptr);
    return;
  }
  // Marks busy so that a press arriving while the query runs is ignored.
  state.busy = true;
  SetText(dialog, IDC_UT_STATUS_LINE, kTextSensorPolling);
  mt::StatusDisplay status;
  // The result is not checked: a failed query still writes the level field, from whatever `status`
  // holds.
  mt::QueryStatus(state.target.printer(), state.target.model, status);
  SetText(dialog, IDC_UT_LIVE_LEVEL, state.sensor == mt::kMarkSensor ? status.markLevel : status.gapLevel);
  state.busy = false;
}

void OpenSensorHelp(HWND dialog, const SheetContext& context) {
  // The index is opened first so that, with fIndexOnFail, it remains on screen when the keyword
  // lookup finds nothing.
  HtmlHelpW(dialog, context.helpPath, HH_DISPLAY_INDEX, 0);
  HH_AKLINK link{};
  link.cbStruct = sizeof link;
  link.pszKeywords = kSensorHelpKeyword;
  link.fIndexOnFail = TRUE;  // the index stays open when the keyword is missing
  HtmlHelpW(dialog, context.helpPath, HH_KEYWORD_LOOKUP, reinterpret_cast<DWORD_PTR>(&link));
}

INT_PTR CALLBACK SensorProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  // Messages before WM_INITDIALOG (controls being made) find no state yet.
  if (message != WM_INITDIALOG && !StateOf<SensorState>(dialog)) return FALSE;
  switch (message) {
    case WM_INITDIALOG: {
      SensorState* state = KeepState<SensorState>(dialog, lParam);
      // Two characters match the spin's range of 0-99.
      SendDlgItemMessageW(dialog, IDC_UT_REFERENCE, EM_LIMITTEXT, 2, 0);
      SendDlgItemMessageW(dialog, IDC_UT_REFERENCE_SPIN, UDM_SETRANGE32, 0, 99);
      // 50 is shown until the opening read replaces it with the printer's value.
      SendDlgItemMessageW(dialog, IDC_UT_REFERENCE_SPIN, UDM_SETPOS32, 0, 50);
      SetDlgItemInt(dialog, IDC_UT_REFERENCE, 50, FALSE);
      SetText(dialog, IDC_UT_SENSOR_TYPE, state->sensor == mt::kMarkSensor ? kTextMark : kTextGap);
      // At this point `reachable` is true and `manual` false, so only the Automatic and Manual
      // choices are enabled until the printer answers.
      EnableSensorControls(dialog, *state);
      SetTimer(dialog, kPollTimer, kSensorPollMs, nullptr);
      // Posted rather than called so that the first read, and any failure box, runs once the
      // dialog is visible.
      PostMessageW(dialog, kOpenMessage, 0, 0);
      return TRUE;
    }
    case kOpenMessage:
      OpenSensorRead(dialog, *StateOf<SensorState>(dialog));
      return TRUE;
    case WM_TIMER: {
      SensorState& state = *StateOf<SensorState>(dialog);
      if (wParam == kPollTimer) PollSensorLevel(dialog, state);
      if (wParam == kEnableTimer) {
        KillTimer(dialog, kEnableTimer);
        EnableSensorControls(dialog, state);
      }
      return TRUE;
    }
    case WM_COMMAND: {
      SensorState& state = *StateOf<SensorState>(dialog);
      // Cancel is handled before the busy check, so the dialog can be closed at any time.
      if (Closing(dialog, wParam)) return TRUE;
      if (HIWORD(wParam) != BN_CLICKED || state.busy) return TRUE;  // presses during an exchange are ignored
      const int id = LOWORD(wParam);
      if (id == IDC_UT_SENSOR_HELP) {
        OpenSensorHelp(dialog, *state.target.context);
      } else if (std::find(std::begin(kWriteControls), std::end(kWriteControls), id) != std::end(kWriteControls)) {
        WriteSensor(dialog, state, id);
      }
      return TRUE;
    }
  }
  return FALSE;
}

// ---- Running distances ----

constexpr int kDistanceFields[] = {IDC_UT_WARNING_KM, IDC_UT_HEAD_KM, IDC_UT_HEAD_M, IDC_UT_HEAD_MM,
                                   IDC_UT_BODY_KM,    IDC_UT_BODY_M,  IDC_UT_BODY_MM};

void ReadDistances(HWND dialog, const Target& target) {
  mt::DistanceReply distances;
  const UINT failure =
      mt::DistanceExchange(target.printer(), target.model, mt::DistanceReadRequest(target.model), distances);
  if (failure) {
    // On failure every distance shows the unknown text and the warning text is cleared before the
    // failure box appears.
    for (int id : kDistanceFields) SetText(dialog, id, mt::kTextUnknownValue);
    SetText(dialog, IDC_UT_WARNING_TEXT, u"");
    ShowFailure(dialog, target, failure);
    return;
  }
  // Must stay in the same order as kDistanceFields, since the two arrays are matched by index.
  const int values[] = {distances.warningKm,       distances.head.kilometres, distances.head.metres,
                        distances.head.millimetres, distances.body.kilometres, distances.body.metres,
                        distances.body.millimetres};
  // Each value is padded to three digits: 5 becomes "005", while 1234 stays "1234".
  for (size_t i = 0; i < std::size(values); ++i) SetText(dialog, kDistanceFields[i], DecimalText(values[i], 3));
  // When HeadBelowWarning is true only the warning text is cleared; otherwise the head-worn
  // message box is shown.
  if (mt::HeadBelowWarning(distances)) {
    SetText(dialog, IDC_UT_WARNING_TEXT, u"");
  } else {
    ShowMessage(dialog, target, IDS_UT_HEAD_WORN, MB_ICONWARNING | MB_SETFOREGROUND);
  }
}

// A dialog that makes one exchange once it is up and then only closes.
template <void (*Read)(HWND, const Target&)>
INT_PTR CALLBACK ReadOnceProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  // Messages before WM_INITDIALOG (controls being made) find no state yet.
  if (message != WM_INITDIALOG && !StateOf<Target>(dialog)) return FALSE;
  // Each read function gets its own instance of this procedure through the template argument.
  switch (message) {
    case WM_INITDIALOG:
      KeepState<Target>(dialog, lParam);
      PostMessageW(dialog, kOpenMessage, 0, 0);
      return TRUE;
    case kOpenMessage:
      Read(dialog, *StateOf<Target>(dialog));
      return TRUE;
    case WM_COMMAND:
      return Closing(dialog, wParam);
  }
  return FALSE;
}

// ---- Ribbon ----

void ReadRibbonLength(HWND dialog, const Target& target) {
  mt::RibbonDisplay ribbon;
  if (UINT failure = mt::ReadRibbon(target.printer(), target.model, ribbon)) {
    ribbon = {u"??? mm", u"??? mm", u"??? ％"};
    ShowFailure(dialog, target, failure);
  }
  SetText(dialog, IDC_UT_RIBBON_REMAINING, ribbon.remaining);
  SetText(dialog, IDC_UT_RIBBON_LENGTH, ribbon.length);
  SetText(dialog, IDC_UT_RIBBON_SHARE, ribbon.share);
}

// ---- Head check ----

struct HeadCheckState {
  Target target;
  // Stays zeroed until the check finishes, so WM_PAINT before then draws the head with no broken
  // dots.
  mt::HeadCheckReply check;
};

// Dots of the head per pixel of the picture; 0: no picture.
constexpr int kDotsPerPixel[mt::kMaintenanceModels] = {0, 6, 12, 4};
// Height of the picture in pixels, not dialog units.
constexpr int kPictureHeight = 40;
// Only left and top are used; after MapDialogRect they become the pixel position of the picture's
// top-left corner.
constexpr RECT kPictureOrigin = {96, 36, 96, 36};  // dialog units

constexpr WCHAR kTextHeadBroken[] = u"ヘッド切れが存在します！";
constexpr WCHAR kTextHeadWhole[] = u"ヘッド切れはありません。";

void CheckHeadOnce(HWND dialog, HeadCheckState& state) {
  const Target& target = state.target;
  if (UINT failure = mt::CheckHead(target.printer(), target.model, state.check)) {
    // Cleared on failure so that the picture shows no broken dots from a partial reply.
    state.check = {};
    SetText(dialog, IDC_UT_HEAD_RESULT, mt::kTextUnknownValue);
    ShowFailure(dialog, target, failure);
    return;
  }
  // One list entry per broken dot, such as "12 dot"; the list is not cleared first because the
  // check runs only once per opening.
  for (int i = 0; i < state.check.count; ++i) {
    const std::u16string entry = DecimalText(state.check.dots[static_cast<size_t>(i)]) + u" dot";
    SendDlgItemMessageW(dialog, IDC_UT_BROKEN_DOTS, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(entry.c_str()));
  }
  SetText(dialog, IDC_UT_HEAD_RESULT, state.check.count > 0 ? kTextHeadBroken : kTextHeadWhole);
  // Forces WM_PAINT so the picture is redrawn with the new dots.
  InvalidateRect(dialog, nullptr, TRUE);
}

// The head seen from the front: white, with a green line at each broken dot.
void PaintHead(HWND dialog, const HeadCheckState& state) {
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(dialog, &paint);
  // Indexed by the model clamped to 0-3 in InitUtilityPageState; model 0 has 0 and gets no
  // picture.
  const int perPixel = kDotsPerPixel[state.target.model];
  if (perPixel) {
    const LONG width = kModels[state.target.model].headWidthDots;
    RECT origin = kPictureOrigin;
    MapDialogRect(dialog, &origin);
    const int left = origin.left, top = origin.top;
    HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(WHITE_BRUSH));
    // The picture is width / perPixel pixels wide: if a head had 1200 dots at 6 dots per pixel,
    // that would be 200 pixels. The border uses the DC's current pen.
    Rectangle(dc, left, top, left + width / perPixel, top + kPictureHeight);
    SelectObject(dc, oldBrush);
    // Created on each paint and deleted below after it is deselected; the stock white brush is
    // only deselected, never deleted.
    HPEN green = CreatePen(PS_SOLID, 1, RGB(0, 255, 0));
    HGDIOBJ oldPen = SelectObject(dc, green);
    for (int i = 0; i < state.check.count; ++i) {
      // Dots are counted from the right end: with 1200 dots at 6 per pixel, dot 300 is drawn at
      // left + 150, and dot 1200 at the left edge.
      const int x = left + (width - state.check.dots[static_cast<size_t>(i)]) / perPixel;
      // The line runs one pixel inside the top and bottom edges so that it does not cover the
      // rectangle's border.
      MoveToEx(dc, x, top + 1, nullptr);
      LineTo(dc, x, top + kPictureHeight - 1);
    }
    SelectObject(dc, oldPen);
    DeleteObject(green);
  }
  EndPaint(dialog, &paint);
}

INT_PTR CALLBACK HeadCheckProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  // Messages before WM_INITDIALOG (controls being made) find no state yet.
  if (message != WM_INITDIALOG && !StateOf<HeadCheckState>(dialog)) return FALSE;
  switch (message) {
    case WM_INITDIALOG:
      KeepState<HeadCheckState>(dialog, lParam);
      PostMessageW(dialog, kOpenMessage, 0, 0);
      return TRUE;
    case kOpenMessage:
      CheckHeadOnce(dialog, *StateOf<HeadCheckState>(dialog));
      return TRUE;
    case WM_PAINT:
      PaintHead(dialog, *StateOf<HeadCheckState>(dialog));
      return TRUE;
    case WM_COMMAND:
      return Closing(dialog, wParam);
  }
  return FALSE;
}

}  // namespace

void OpenInformation(const Target& target) {
  // Both notice flags start false, so each notice can appear once in every opening.
  InformationState state{target};
  RunDialog(IDD_UT_INFORMATION, target.page, InformationProc, &state);
}

void OpenRotarySwitch(const Target& target) {
  // A copy on this stack frame, which lives until the modal dialog ends.
  Target state = target;
  RunDialog(IDD_UT_ROTARY, target.page, RotarySwitchProc, &state);
}

void OpenSensor(const Target& target) {
  SensorState state{target, mt::kGapSensor, {}};
  const SettingsImage& image = target.context->working;
  // A label whose sensor type is 1 uses the mark sensor; any other value keeps the gap sensor.
  if (LabelSensorType(image, image.devmode.labelId) == 1) state.sensor = mt::kMarkSensor;
  RunDialog(IDD_UT_SENSOR, target.page, SensorProc, &state);
}

void OpenDistances(const Target& target) {
  Target state = target;
  RunDialog(IDD_UT_DISTANCE, target.page, ReadOnceProc<ReadDistances>, &state);
}

void OpenRibbon(const Target& target) {
  Target state = target;
  RunDialog(IDD_UT_RIBBON, target.page, ReadOnceProc<ReadRibbonLength>, &state);
}

void OpenHeadCheck(const Target& target) {
  HeadCheckState state{target, {}};
  RunDialog(IDD_UT_HEAD_CHECK, target.page, HeadCheckProc, &state);
}

}  // namespace kv::ui::utility
