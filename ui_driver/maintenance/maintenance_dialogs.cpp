// The maintenance settings: the access-code dialog, the maintenance dialogs
// of the KV-730Ne and KV-8800T, the menus and settings dialogs of the
// KV-5200T models, and the program installation dialog. Every settings
// dialog is one procedure driven by its field table; the values edited go
// into the printer spec of the sheet's working image, which the sheet's OK
// stores.
#include "sheets/isolation.h"
#include "maintenance/maintenance_dialogs.h"

#include <commctrl.h>
#include <commdlg.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <span>
#include <string>

#include "labels/label_dialogs.h"
#include "maintenance/access_codes.h"
#include "maintenance/commands.h"
#include "maintenance/maintenance_dialogs_resource.h"
#include "maintenance/messages.h"
#include "maintenance/program_install.h"
#include "settings/catalogue.h"
#include "ui_driver.h"

namespace kv::ui {
namespace {

namespace mt = kv::maintenance;

// ---- Field tables ---------------------------------------------------------

enum class FieldKind : BYTE { Spin, Radio, List };

// Flags of a field.
constexpr BYTE kOnlyKV8800T = 0x01;       // the group "KV-8800T専用"
// InitSettingsDialog puts a prefix before the caption control IDC_FIELD_CAPTION + n of a field
// with this flag. The prefix is the string IDS_FULL_WIDTH_KV5200T24 for that model and
// IDS_FULL_WIDTH_KV5200T for the others, followed by a space.
constexpr BYTE kFullWidthCaption = 0x02;  // caption prefixed with the model's full width
// Each history flag marks one of T1, T2 and T3. HistoryLimit finds the three fields by flag, not
// by their position in the table, so the rows may lie anywhere.
constexpr BYTE kHistory1 = 0x04;          // history control T1, T2, T3
constexpr BYTE kHistory2 = 0x08;
constexpr BYTE kHistory3 = 0x10;
// Tests whether a field is one of the three history fields. Those fields get a range computed from
// the other two instead of their fixed maximum.
constexpr BYTE kHistoryFields = kHistory1 | kHistory2 | kHistory3;

// One field: where it lies in the device settings, its range for the first
// model of its layout (KV-730Ne, KV-5200T) and for the other (KV-8800T,
// KV-5200T 24dpm).
struct FieldSpec {
  // Chooses how ShowTable, ShownValue and InitSettingsDialog treat the field's controls. Spin is
  // an edit box with an up-down control, Radio is a pair of buttons, and List is a combo box.
  FieldKind kind;
  // Byte offset from the start of the image's device settings. ReadField and WriteField add it to
  // &image.device, and FieldWithOffset compares it with offsetof(DeviceSettings,
  // ...headWarnDistance).
  WORD offset;
  // ReadField and WriteField treat sizeof(SHORT) as a 16-bit value and copy LONG-sized bytes for
  // any other size.
  BYTE size;  // 2 or 4
  SHORT minimum, maximum;
  // FillTable uses this pair instead of minimum and maximum when the model is kModelKV8800T or
  // kModelKV5200T24.
  SHORT otherMinimum, otherMaximum;
  BYTE flags;
};

// Expands to the offset and size pair of a specAD member. Each row then lists kind, offset, size,
// the two ranges and the flags in FieldSpec's member order.
#define AD(field) \
  WORD{offsetof(DeviceSettings, specAD.field)}, BYTE { sizeof(PrinterSpecAD::field) }
// The same pair for a member of specB.
#define B(field) \
  WORD{offsetof(DeviceSettings, specB.field)}, BYTE { sizeof(PrinterSpecB::field) }

// FillTable binds row n to the controls IDC_FIELD_FIRST + n and IDC_FIELD_SECOND + n, so the row
// order must match the template's control numbering. For example, historyT1 ranges over 0..99 on
// the KV-730Ne and 0..39 on the KV-8800T.
constexpr FieldSpec kMaintenanceADFields[] = {
    {FieldKind::Radio, AD(historyControl), 0, 1, 0, 1, 0},
    {FieldKind::Radio, AD(autoFeedAfterIssue), 0, 1, 0, 1, 0},
    {FieldKind::Radio, AD(startErrorDisplay), 0, 1, 0, 1, 0},
    {FieldKind::Spin, AD(historyT1), 0, 99, 0, 39, kHistory1},
    {FieldKind::Spin, AD(historyT2), 0, 99, 0, 33, kHistory2},
    {FieldKind::Spin, AD(historyT3), 0, 99, 0, 64, kHistory3},
    {FieldKind::Spin, AD(densityRateWarm), 0, 40, 0, 40, 0},
    {FieldKind::Spin, AD(densityRateColdDirect), -40, 40, -40, 40, 0},
    {FieldKind::Spin, AD(densityRateColdTransfer), -40, 40, -40, 40, 0},
    {FieldKind::Spin, AD(headWarnDistance), 1, 250, 1, 250, 0},
    {FieldKind::Spin, AD(gapSensorOffset), 240, 1600, 360, 2400, 0},
    {FieldKind::Spin, AD(markSensorOffset), 240, 1600, 360, 2400, 0},
    {FieldKind::Spin, AD(platformOffset), 0, 320, 0, 320, 0},
    {FieldKind::Spin, AD(cutterOffset), 0, 320, 0, 320, 0},
    {FieldKind::Spin, AD(paperOutSensitivity), 0, 99, 0, 99, 0},
    {FieldKind::Spin, AD(peelSensorSensitivity), 0, 99, 0, 99, 0},
    {FieldKind::Spin, AD(ribbonSensorSensitivity), 0, 99, 0, 99, 0},
    {FieldKind::Spin, AD(extRewindTorque), 0, 100, 0, 100, 0},
    {FieldKind::Spin, AD(historyT0), 0, 99, 0, 99, kOnlyKV8800T},
    {FieldKind::Spin, AD(autoCutterOffset), 0, 1200, 0, 1200, kOnlyKV8800T},
    {FieldKind::Spin, AD(cutterSensorSensitivity), 0, 99, 0, 99, kOnlyKV8800T},
};

// The two List rows hold an index 0..4 into kRewindTimes. Rows flagged kOnlyKV8800T are disabled
// on other models, and Save writes 0 for them there.
constexpr FieldSpec kAdvancedADFields[] = {
    {FieldKind::Spin, AD(gapPlusTolerance), 0, 300, 0, 300, 0},
    {FieldKind::Spin, AD(gapMinusTolerance), 0, 300, 0, 300, 0},
    {FieldKind::Spin, AD(gapMeasureMinWidth), 0, 255, 0, 255, 0},
    {FieldKind::Spin, AD(measureSpeed), 40, 90, 40, 90, 0},
    {FieldKind::Spin, AD(gapDetectLevel), 0, 255, 0, 255, 0},
    {FieldKind::Spin, AD(markDetectLevel), 0, 255, 0, 255, 0},
    {FieldKind::Spin, AD(slowUpSteps), 1, 300, 1, 300, 0},
    {FieldKind::Spin, AD(slowUpStartSpeed), 1, 255, 1, 255, 0},
    {FieldKind::Spin, AD(startDensityFactor), 1, 200, 1, 200, 0},
    {FieldKind::Spin, AD(platenPreFeed), 1, 300, 0, 300, 0},
    {FieldKind::Spin, AD(lengthErrorMargin), 0, 9999, 0, 9999, 0},
    {FieldKind::Spin, AD(peelStopTime), 1, 300, 1, 255, 0},
    {FieldKind::Spin, AD(feedTorqueWide), 0, 99, 0, 99, 0},
    {FieldKind::Spin, AD(feedTorqueNarrow), 0, 99, 0, 99, 0},
    {FieldKind::Spin, AD(motorTorqueWide), 0, 99, 0, 99, 0},
    {FieldKind::Spin, AD(motorTorqueNarrow), 0, 99, 0, 99, 0},
    {FieldKind::Spin, AD(reverseTorqueWide), 0, 99, 0, 99, 0},
    {FieldKind::Spin, AD(reverseTorqueNarrow), 0, 99, 0, 99, 0},
    {FieldKind::Spin, AD(peelOffsetWide), -99, 100, -99, 100, 0},
    {FieldKind::Spin, AD(peelOffsetNarrow), -99, 100, -99, 100, 0},
    {FieldKind::Spin, AD(preFeedTorqueWide), 0, 99, 0, 99, 0},
    {FieldKind::Spin, AD(preFeedTorqueNarrow), 0, 99, 0, 99, 0},
    {FieldKind::Spin, AD(preFeedWide), 0, 99, 0, 99, 0},
    {FieldKind::Spin, AD(preFeedNarrow), 0, 99, 0, 99, 0},
    {FieldKind::Radio, AD(forcedIssueExtRewinder), 0, 1, 0, 1, 0},
    {FieldKind::Spin, AD(slowUpStepsTransfer), 1, 300, 1, 300, kOnlyKV8800T},
    {FieldKind::Spin, AD(speedTorqueFactor), 0, 999, 0, 999, kOnlyKV8800T},
    {FieldKind::Spin, AD(transferTorqueFactor), 0, 999, 0, 999, kOnlyKV8800T},
    {FieldKind::Spin, AD(rewindSwitchWidth), 0, 99, 0, 99, kOnlyKV8800T},
    {FieldKind::Spin, AD(startSpeedCount), 600, 3000, 600, 3000, kOnlyKV8800T},
    {FieldKind::Spin, AD(speedMinusCount), 1, 999, 1, 999, kOnlyKV8800T},
    {FieldKind::List, AD(rewindTimeWide), 0, 4, 0, 4, kOnlyKV8800T},
    {FieldKind::List, AD(rewindTimeNarrow), 0, 4, 0, 4, kOnlyKV8800T},
    {FieldKind::Radio, AD(speedAdjust), 0, 1, 0, 1, kOnlyKV8800T},
};

// The second range of each row applies to the KV-5200T 24dpm. For example, gapSensorOffset ranges
// over 400..1600 on the KV-5200T and 800..3200 on the 24dpm model.
constexpr FieldSpec kIssueBFields[] = {
    {FieldKind::Radio, B(historyControl), 0, 1, 0, 1, 0},
    {FieldKind::Radio, B(startErrorDisplay), 0, 1, 0, 1, 0},
    {FieldKind::Radio, B(autoFeedAfterIssue), 0, 1, 0, 1, 0},
    {FieldKind::Radio, B(extRewinderType), 0, 1, 0, 1, 0},
    {FieldKind::Radio, B(feedPositionBase), 0, 1, 0, 1, 0},
    {FieldKind::Spin, B(historyT1), 0, 99, 0, 99, kHistory1},
    {FieldKind::Spin, B(historyT2), 0, 99, 0, 99, kHistory2},
    {FieldKind::Spin, B(historyT3), 0, 99, 0, 99, kHistory3},
    {FieldKind::Spin, B(historyT0), 0, 99, 0, 99, 0},
    {FieldKind::Spin, B(densityTempRate), 0, 40, 0, 40, 0},
    {FieldKind::Spin, B(ribbonSaveRatio), 0, 10, 0, 10, 0},
    {FieldKind::Spin, B(gapSensorOffset), 400, 1600, 800, 3200, 0},
    {FieldKind::Spin, B(markSensorOffset), 400, 1600, 800, 3200, 0},
    {FieldKind::Spin, B(platformOffset), 0, 320, 0, 640, 0},
    {FieldKind::Spin, B(cutterOffset), 0, 320, 0, 640, 0},
    {FieldKind::Spin, B(autoCutterOffset), 0, 1200, 0, 2400, 0},
    {FieldKind::Spin, B(peelPreFeed), 0, 500, 0, 999, 0},
    {FieldKind::Spin, B(bottomCutterOffset), 0, 480, 0, 960, 0},
};

// This table holds headWarnDistance, so WarningField finds it. The body dialog therefore reads and
// sends the head-warning distance, with a range of 1..175 on the 24dpm model.
constexpr FieldSpec kBodyBFields[] = {
    {FieldKind::Spin, B(paperOutSensitivity), 0, 99, 0, 99, 0},
    {FieldKind::Spin, B(peelSensorSensitivity), 0, 99, 0, 99, 0},
    {FieldKind::Spin, B(ribbonSensorSensitivity), 0, 99, 0, 99, 0},
    {FieldKind::Spin, B(headWarnDistance), 1, 250, 1, 175, 0},
};

// The rows flagged kFullWidthCaption get their caption prefixed with the model's full-width text
// when the dialog opens.
constexpr FieldSpec kMotorBFields[] = {
    {FieldKind::Spin, B(extRewindTorqueRange), 0, 99, 0, 99, 0},
    {FieldKind::Spin, B(intRewindTorqueWide), 1, 99, 1, 99, kFullWidthCaption},
    {FieldKind::Spin, B(intRewindTorqueNarrow), 1, 99, 1, 99, 0},
    {FieldKind::Spin, B(frontRewinderTorqueWide), 0, 99, 0, 99, kFullWidthCaption},
    {FieldKind::Spin, B(frontRewinderTorqueNarrow), 0, 99, 0, 99, 0},
    {FieldKind::Spin, B(bottomRewinderTorqueWide), 0, 99, 0, 99, kFullWidthCaption},
    {FieldKind::Spin, B(bottomRewinderTorqueNarrow), 0, 99, 0, 99, 0},
};

// Layout-B fields of the advanced issue settings. Several of the 24dpm ranges are doubled, for
// example slowUpSteps goes from 1..300 to 1..600.
constexpr FieldSpec kAdvancedIssueBFields[] = {
    {FieldKind::Radio, B(forcedIssueExtRewinder), 0, 1, 0, 1, 0},
    {FieldKind::Spin, B(gapPlusTolerance), 0, 300, 0, 300, 0},
    {FieldKind::Spin, B(gapMinusTolerance), 0, 300, 0, 300, 0},
    {FieldKind::Spin, B(gapMeasureMinWidth), 0, 255, 0, 255, 0},
    {FieldKind::Spin, B(gapDetectLevel), 0, 255, 0, 255, 0},
    {FieldKind::Spin, B(markDetectLevel), 0, 255, 0, 255, 0},
    {FieldKind::Spin, B(slowUpSteps), 1, 300, 1, 600, 0},
    {FieldKind::Spin, B(slowUpStartSpeed), 1, 255, 1, 255, 0},
    {FieldKind::Spin, B(backfeedPeel), 0, 100, 0, 200, 0},
    {FieldKind::Spin, B(backfeedAutoCut), 0, 99, 0, 200, 0},
    {FieldKind::Spin, B(backfeedSaveContinuous), 0, 100, 0, 200, 0},
    {FieldKind::Spin, B(backfeedSavePeel), 0, 100, 0, 200, 0},
    {FieldKind::Spin, B(startDensityFactor), 1, 200, 1, 200, 0},
    {FieldKind::Spin, B(platenPreFeed), 1, 300, 1, 600, 0},
    {FieldKind::Spin, B(lengthErrorMargin), 0, 9999, 0, 9999, 0},
    {FieldKind::Spin, B(peelStopTime), 1, 300, 1, 300, 0},
    {FieldKind::Spin, B(ribbonErrorCount), 2, 200, 2, 200, 0},
    {FieldKind::Spin, B(backfeedMaxLength), 43, 99, 43, 99, 0},
    {FieldKind::Spin, B(cutterSpeedRate), 1, 100, 1, 100, 0},
    {FieldKind::Spin, B(cutAdjust1), 0, 100, 0, 100, 0},
    {FieldKind::Spin, B(cutAdjust2), 0, 100, 0, 100, 0},
    {FieldKind::Spin, B(cutAdjust3), 0, 100, 0, 100, 0},
    {FieldKind::Spin, B(saverDelayContinuous), 0, 999, 0, 999, 0},
    {FieldKind::Spin, B(saverDelayEnd), 0, 999, 0, 999, 0},
};

// Layout-B fields of the advanced motor settings. Every row has the same range on both models of
// the layout.
constexpr FieldSpec kAdvancedMotorBFields[] = {
    {FieldKind::Spin, B(reverseTorqueAdjust), -60, 60, -60, 60, 0},
    {FieldKind::Spin, B(reverseTorqueContinuous), 1, 99, 1, 99, 0},
    {FieldKind::Spin, B(reverseSpeed), 1, 99, 1, 99, 0},
    {FieldKind::Spin, B(forwardDelay), 1, 99, 1, 99, 0},
    {FieldKind::Spin, B(forwardDelayContinuous), 1, 99, 1, 99, 0},
    {FieldKind::Spin, B(reverseDelay), 1, 99, 1, 99, 0},
    {FieldKind::Spin, B(frontTorqueMax), 1, 99, 1, 99, 0},
    {FieldKind::Spin, B(frontTorqueMin), 1, 99, 1, 99, 0},
    {FieldKind::Spin, B(frontTorqueAdjust), -40, 40, -40, 40, 0},
    {FieldKind::Spin, B(slowUpTorqueSplit), 1, 99, 1, 99, 0},
    {FieldKind::Spin, B(slowUpTorqueSplitFeed), 1, 99, 1, 99, 0},
    {FieldKind::Spin, B(feedTorqueDrop1), 0, 30, 0, 30, 0},
    {FieldKind::Spin, B(feedTorqueDrop2), 0, 30, 0, 30, 0},
    {FieldKind::Spin, B(feedTorqueDrop3), 0, 30, 0, 30, 0},
    {FieldKind::Spin, B(ribbonStartBoost), 1, 99, 1, 99, 0},
    {FieldKind::Spin, B(saveFrontTorqueLarge), 1, 99, 1, 99, 0},
    {FieldKind::Spin, B(saveFrontTorqueSmall), 1, 99, 1, 99, 0},
    {FieldKind::Spin, B(saveRearTorqueLarge), 1, 99, 1, 99, 0},
    {FieldKind::Spin, B(saveRearTorqueSmall), 1, 99, 1, 99, 0},
    {FieldKind::Spin, B(rearTorqueLarge), 1, 99, 1, 99, 0},
    {FieldKind::Spin, B(rearTorqueSmall), 1, 99, 1, 99, 0},
    {FieldKind::Spin, B(rearTorqueBackfeed), 1, 99, 1, 99, 0},
    {FieldKind::Spin, B(rearTorqueStop), 1, 99, 1, 99, 0},
    {FieldKind::Spin, B(tempTorqueChange), 1, 99, 1, 99, 0},
    {FieldKind::Spin, B(intReverseTorque), 1, 99, 1, 99, 0},
    {FieldKind::Spin, B(intReverseTorqueFeed), 1, 99, 1, 99, 0},
    {FieldKind::Spin, B(intReverseTorqueFeedNarrow), 1, 99, 1, 99, 0},
    {FieldKind::Spin, B(intReverseTorquePreFeed), 1, 99, 1, 99, 0},
    {FieldKind::Spin, B(intReverseTorquePreFeedNarrow), 1, 99, 1, 99, 0},
};

#undef AD
#undef B

// Says what a dialog reads from the printer once it is shown. None reads nothing, Distances reads
// the head, body and warning distances, and DistancesAndCutter also reads the cut count.
enum class Counters { None, Distances, DistancesAndCutter };

// Links a dialog to its template, its field table and its counters.
struct DialogSpec {
  // Must equal the entry's position in kDialogs. OpenSettingsDialog indexes kDialogs by
  // static_cast<int>(which), while InitMaintenanceDialogState stores each table under spec.dialog.
  MaintenanceDialog dialog;
  int templateId;
  std::span<const FieldSpec> fields;
  Counters counters;
};

// Entries follow the order of MaintenanceDialog, one per value, kMaintenanceDialogCount in all.
constexpr DialogSpec kDialogs[kMaintenanceDialogCount] = {
    {MaintenanceDialog::Maintenance, IDD_MAINTENANCE, kMaintenanceADFields, Counters::Distances},
    {MaintenanceDialog::AdvancedMaintenance, IDD_ADVANCED_MAINTENANCE, kAdvancedADFields, Counters::None},
    {MaintenanceDialog::Issue, IDD_ISSUE_SETTINGS, kIssueBFields, Counters::None},
    {MaintenanceDialog::Body, IDD_BODY_SETTINGS, kBodyBFields, Counters::DistancesAndCutter},
    {MaintenanceDialog::Motor, IDD_MOTOR_SETTINGS, kMotorBFields, Counters::None},
    {MaintenanceDialog::AdvancedIssue, IDD_ADVANCED_ISSUE_SETTINGS, kAdvancedIssueBFields, Counters::None},
    {MaintenanceDialog::AdvancedMotor, IDD_ADVANCED_MOTOR_SETTINGS, kAdvancedMotorBFields, Counters::None},
};
// FillTable writes table.fields[n] for every row of a table, so a table longer than
// kMaxMaintenanceFields would run past the array. This check stops the build for the tables it
// names.
static_assert(std::size(kMaintenanceADFields) <= kMaxMaintenanceFields &&
              std::size(kAdvancedADFields) <= kMaxMaintenanceFields &&
              std::size(kIssueBFields) <= kMaxMaintenanceFields &&
              std::size(kAdvancedIssueBFields) <= kMaxMaintenanceFields &&
              std::size(kAdvancedMotorBFields) <= kMaxMaintenanceFields);

// Added to every List combo box in this order, so the combo index equals the stored value 0..4.
constexpr LPCWSTR kRewindTimes[] = {u"100ms", u"120ms", u"140ms", u"160ms", u"180ms"};

// Torque presets of the advanced menu: six layout-B fields.
struct TorquePreset {
  // Number of the question asked before the preset is applied. The preset changes nothing unless
  // the answer is Yes.
  UINT question;
  // Values copied one-for-one into the same-named specB members by ApplyTorquePreset.
  SHORT reverseTorqueAdjust, reverseSpeed, frontTorqueAdjust, rearTorqueLarge, rearTorqueSmall, rearTorqueStop;
};
// The three presets differ only in their question and in the values given to the six fields.
constexpr TorquePreset kStandardTorque = {IDS_STANDARD_TORQUE, 20, 60, 0, 85, 67, 45};
constexpr TorquePreset kWaxTorque = {IDS_WAX_TORQUE, 20, 60, -10, 70, 60, 30};
constexpr TorquePreset kResinTorque = {IDS_RESIN_TORQUE, 20, 60, 0, 70, 60, 30};

// Layout B stores the settings in specB, and the other layout stores them in specAD.
bool IsLayoutB(int model) { return kModels[model].layout == SpecLayout::B; }

int ModelOfContext(const SheetContext& context) { return ModelIndex(context.working); }

// Uses memcpy so that the offset needs no alignment for the field's type. A 2-byte field is
// sign-extended, so a stored SHORT of -40 reads as LONG -40.
LONG ReadField(const SettingsImage& image, const FieldSpec& field) {
  const BYTE* at = reinterpret_cast<const BYTE*>(&image.device) + field.offset;
  if (field.size == sizeof(SHORT)) {
    SHORT value;
    std::memcpy(&value, at, sizeof value);
    return value;
  }
  LONG value;
  std::memcpy(&value, at, sizeof value);
  return value;
}

// A 2-byte field gets the value narrowed to SHORT. This keeps it unchanged as long as the value
// lies within the table's ranges, which reach at most 9999.
void WriteField(SettingsImage& image, const FieldSpec& field, LONG value) {
  BYTE* at = reinterpret_cast<BYTE*>(&image.device) + field.offset;
  if (field.size == sizeof(SHORT)) {
    const SHORT narrow = static_cast<SHORT>(value);
    std::memcpy(at, &narrow, sizeof narrow);
  } else {
    std::memcpy(at, &value, sizeof value);
  }
}

// The table of one dialog from the working image, with the model's ranges;
// a stored value out of range is shown within it.
void FillTable(const DialogSpec& spec, const SettingsImage& image, int model, MaintenanceTable& table) {
  // Picks the second range pair for the KV-8800T and the KV-5200T 24dpm, and the first pair for
  // every other model.
  const bool other = model == kModelKV8800T || model == kModelKV5200T24;
  table.count = static_cast<int>(spec.fields.size());
  for (size_t n = 0; n < spec.fields.size(); ++n) {
    const FieldSpec& field = spec.fields[n];
    MaintenanceControl& control = table.fields[n];
    // Row 3, for example, gets IDC_FIELD_FIRST + 3 as its control and IDC_FIELD_SECOND + 3 as its
    // partner.
    control.control = IDC_FIELD_FIRST + static_cast<int>(n);
    control.partner = IDC_FIELD_SECOND + static_cast<int>(n);
    control.minimum = other ? field.otherMinimum : field.minimum;
    control.maximum = other ? field.otherMaximum : field.maximum;
    // A stored value outside the model's range is shown at the nearest end. For example,
    // gapSensorOffset 5000 with range 240..1600 becomes 1600. std::clamp needs minimum <= maximum,
    // which every row keeps.
    control.value = std::clamp(ReadField(image, field), control.minimum, control.maximum);
  }
}

// ---- Messages -------------------------------------------------------------

// A numbered text: the maintenance library's own, else this part's string table.
std::u16string MessageTextOf(UINT number) {
  // Text from the library comes first. A null result falls through to this module's string table.
  if (LPCWSTR text = mt::MessageText(number)) return text;
  // The buffer starts zero-filled, so a number with no string gives empty text. A longer string is
  // cut to 511 characters.
  WCHAR buffer[512] = {};
  LoadStringW(driverInstance, number, buffer, static_cast<int>(std::size(buffer)));
  return buffer;
}

enum class Box { Error, Information, Question, QuestionYes };

UINT StyleOf(Box box) {
  switch (box) {
    case Box::Error: return mt::kErrorBoxStyle;
    case Box::Information: return mt::kInformationBoxStyle;
    // The second button becomes the default, so pressing Enter does not confirm. QuestionYes keeps
    // the library's question style as it is.
    case Box::Question: return mt::kQuestionBoxStyle | MB_DEFBUTTON2;
    case Box::QuestionYes: return mt::kQuestionBoxStyle;
  }
  return mt::kErrorBoxStyle;
}

int Show(HWND owner, const SheetContext& context, const std::u16string& text, Box box) {
  // Every box carries the printer name as its caption.
  return MessageBoxW(owner, text.c_str(), context.printerName, StyleOf(box));
}
int Show(HWND owner, const SheetContext& context, UINT number, Box box) {
  return Show(owner, context, MessageTextOf(number), box);
}
bool Ask(HWND owner, const SheetContext& context, UINT number) {
  // Only IDYES counts as consent. Any other result, including closing the box, counts as No.
  return Show(owner, context, number, Box::Question) == IDYES;
}
// A failed exchange: its message (458 for a rejection, 497 and the others as
// an error).
void ShowFailure(HWND owner, const SheetContext& context, UINT message) {
  // Zero means the exchange succeeded and shows nothing, so callers may pass any exchange result
  // straight through, as Save does.
  if (message) Show(owner, context, message, Box::Error);
}

// ---- Settings dialogs -------------------------------------------------------

struct SettingsRun {
  // The run lives on OpenSettingsDialog's stack for as long as the modal dialog runs. Its address
  // is kept in DWLP_USER.
  SheetContext* context;
  HWND page;
  const DialogSpec* spec;
  int model;
  // Save compares the value against this so that the body dialog sends the warning distance only
  // when the user changed it.
  LONG shownWarningKm;  // the head-break warning distance shown at opening
};

// Null until WM_INITDIALOG stores the run, so SettingsDialogProc ignores messages that arrive
// before that.
SettingsRun* RunOf(HWND dialog) { return reinterpret_cast<SettingsRun*>(GetWindowLongPtrW(dialog, DWLP_USER)); }

MaintenanceTable& TableOf(const SettingsRun& run) {
  // The table lives in the sheet's context and not in the run, so its values survive between
  // openings until InitMaintenanceDialogState fills it again.
  return run.context->maintenance.tables[static_cast<int>(run.spec->dialog)];
}

// The number an edit box shows; false when it shows none.
bool EditNumber(HWND dialog, int id, LONG& value) {
  // Accepts an optional minus sign followed by decimal digits and nothing else. For example, "-12"
  // gives -12, while "", "-" and "1a" give false and leave value untouched.
  WCHAR text[16] = {};
  GetDlgItemTextW(dialog, id, text, static_cast<int>(std::size(text)));
  const WCHAR* at = text;
  bool negative = false;
  if (*at == u'-') negative = true, ++at;
  if (*at < u'0' || *at > u'9') return false;
  LONG number = 0;
  // The value is capped at 99999 so that a long digit string cannot overflow. For example,
  // "123456" reads as 99999.
  for (; *at >= u'0' && *at <= u'9'; ++at) number = std::min<LONG>(number * 10 + (*at - u'0'), 99999);
  if (*at) return false;
  value = negative ? -number : number;
  return true;
}

void SetEditNumber(HWND dialog, int id, LONG value) {
  WCHAR text[16];
  wsprintfW(text, u"%d", static_cast<int>(value));
  SetDlgItemTextW(dialog, id, text);
}

// The value a spin field stands for: its text within the range, or the
// table's value when the text is no number.
LONG SpinValue(HWND dialog, const MaintenanceControl& control, LONG maximum) {
  // Starts from the table's value so that text that is no number falls back to it. For example,
  // range 0..99 with text "abc" and a stored 12 gives 12.
  LONG value = control.value;
  EditNumber(dialog, control.control, value);
  // The upper bound is never below minimum, even when a history limit falls under it. For example,
  // text "150" with maximum 40 gives 40.
  return std::clamp(value, control.minimum, std::max(control.minimum, maximum));
}

// Matches either the control or its partner, so a notification from the up-down control and a
// command from the edit box both find the same row. Controls such as OK give -1.
int FieldIndexOfControl(const SettingsRun& run, int id) {
  const MaintenanceTable& table = TableOf(run);
  for (int n = 0; n < table.count; ++n)
    if (table.fields[n].control == id || table.fields[n].partner == id) return n;
  return -1;
}

// The upper limit of a history field from the other two as they stand:
// T1 + T2 + T3 <= 99 on the KV-730Ne, 2 T1 + 2 T2 + T3 <= 100 otherwise.
LONG HistoryLimit(HWND dialog, const SettingsRun& run, int index) {
  // Callers pass only the index of a history field, so self always ends up at 0, 1 or 2 before
  // t[self] is used.
  const MaintenanceTable& table = TableOf(run);
  LONG t[3] = {};
  int self = -1;
  for (int n = 0; n < table.count; ++n) {
    const BYTE flags = run.spec->fields[n].flags & kHistoryFields;
    // Maps the field's history bit to a slot in t. Slot 0 is T1, slot 1 is T2 and slot 2 is T3.
    const int which = flags == kHistory1 ? 0 : flags == kHistory2 ? 1 : flags == kHistory3 ? 2 : -1;
    if (which < 0) continue;
    // Each of the three is read as it is shown, capped only at its own maximum and not at its
    // history limit.
    t[which] = SpinValue(dialog, table.fields[n], table.fields[n].maximum);
    if (n == index) self = which;
  }
  const MaintenanceControl& control = table.fields[index];
  LONG limit;
  // On the KV-730Ne the field gets whatever the other two leave of 99. For example, T1 = 30, T2 =
  // 20, T3 = 10 gives T1 a limit of 99 - 30 = 69.
  if (run.model == kModelKV730Ne)
    limit = 99 - (t[0] + t[1] + t[2] - t[self]);
  else if (self == 2)
    limit = 100 - 2 * (t[0] + t[1]);
  else
    limit = (100 - 2 * t[1 - self] - t[2]) / 2;
  // A negative limit, which arises when the other two already use up the budget, becomes the
  // field's minimum. The result never exceeds the field's own maximum, for example 39 for T1 on
  // the KV-8800T.
  return std::clamp(limit, control.minimum, control.maximum);
}

// Brings a spin field within its range (for a history field: its limit now)
// and tells its up-down control the range.
void KeepInRange(HWND dialog, const SettingsRun& run, int index) {
  const MaintenanceControl& control = TableOf(run).fields[index];
  const bool history = run.spec->fields[index].flags & kHistoryFields;
  // A history field's bound is recomputed from the other two on every call. Any other field uses
  // its fixed maximum.
  const LONG maximum = history ? HistoryLimit(dialog, run, index) : control.maximum;
  // The up-down control takes the minimum in wParam and the maximum in lParam, so its arrows stop
  // at the current bound.
  SendDlgItemMessageW(dialog, control.partner, UDM_SETRANGE32, static_cast<WPARAM>(control.minimum), maximum);
  LONG shown = 0;
  const bool number = EditNumber(dialog, control.control, shown);
  const LONG value = SpinValue(dialog, control, maximum);
  // The edit is rewritten only when its text is no number or differs from the value in range. An
  // edit that already shows the right number stays as it is.
  if (!number || shown != value) SetEditNumber(dialog, control.control, value);
}

void ShowTable(HWND dialog, const SettingsRun& run) {
  const MaintenanceTable& table = TableOf(run);
  for (int n = 0; n < table.count; ++n) {
    const MaintenanceControl& control = table.fields[n];
    switch (run.spec->fields[n].kind) {
      case FieldKind::Spin:
        // Spin fields get their range first and then their position, so that the position lies
        // within the new range.
        SendDlgItemMessageW(dialog, control.partner, UDM_SETRANGE32, static_cast<WPARAM>(control.minimum),
                            control.maximum);
        SendDlgItemMessageW(dialog, control.partner, UDM_SETPOS32, 0, control.value);
        SetEditNumber(dialog, control.control, control.value);
        break;
      case FieldKind::Radio:
        // A nonzero value checks the first button and zero checks the partner, so that exactly one
        // of the two is checked.
        CheckDlgButton(dialog, control.control, control.value ? BST_CHECKED : BST_UNCHECKED);
        CheckDlgButton(dialog, control.partner, control.value ? BST_UNCHECKED : BST_CHECKED);
        break;
      case FieldKind::List:
        // The value is used as the combo index, which matches the order in which kRewindTimes was
        // added.
        SendDlgItemMessageW(dialog, control.control, CB_SETCURSEL, static_cast<WPARAM>(control.value), 0);
        break;
    }
  }
}

// What the dialog shows, for one field.
LONG ShownValue(HWND dialog, const SettingsRun& run, int n) {
  const MaintenanceControl& control = TableOf(run).fields[n];
  switch (run.spec->fields[n].kind) {
    case FieldKind::Spin: {
      const bool history = run.spec->fields[n].flags & kHistoryFields;
      // History fields are capped at their current limit, so Save never stores a combination above
      // the budget.
      return SpinValue(dialog, control, history ? HistoryLimit(dialog, run, n) : control.maximum);
    }
    case FieldKind::Radio: return IsDlgButtonChecked(dialog, control.control) == BST_CHECKED ? 1 : 0;
    case FieldKind::List: {
      // With no selection CB_GETCURSEL returns CB_ERR, which is -1. The range check below then
      // falls back to the table's value.
      const LRESULT selection = SendDlgItemMessageW(dialog, control.control, CB_GETCURSEL, 0, 0);
      return selection >= control.minimum && selection <= control.maximum ? static_cast<LONG>(selection)
                                                                          : control.value;
    }
  }
  return control.value;
}

// Fills three controls, firstId to firstId + 2, with kilometres, metres and millimetres, each
// padded to three digits. For example, 5 km 42 m 7 mm shows "005", "042", "007", and a null
// distance shows kTextUnknownValue in all three.
void ShowDistance(HWND dialog, int firstId, const mt::Distance* distance) {
  const int parts[3] = {distance ? distance->kilometres : 0, distance ? distance->metres : 0,
                        distance ? distance->millimetres : 0};
  for (int k = 0; k < 3; ++k) {
    WCHAR text[16];
    if (distance)
      wsprintfW(text, u"%03d", parts[k]);
    else
      std::char_traits<char16_t>::copy(text, mt::kTextUnknownValue, std::size(mt::kTextUnknownValue));
    SetDlgItemTextW(dialog, firstId + k, text);
  }
}

// The stored last body distance of the model's layout.
struct BodyFields {
  SHORT* km;
  SHORT* m;
  SHORT* mm;
};
// Returns pointers into the given image, so they stay valid only as long as that image.
BodyFields BodyDistanceOf(SettingsImage& image, int model) {
  if (IsLayoutB(model))
    return {&image.device.specB.bodyDistanceKm, &image.device.specB.bodyDistanceM, &image.device.specB.bodyDistanceMm};
  return {&image.device.specAD.bodyDistanceKm, &image.device.specAD.bodyDistanceM, &image.device.specAD.bodyDistanceMm};
}

long long DistanceMm(const mt::Distance& distance) {
  // For example, 1 km 250 m 40 mm gives 1,250,040 mm. The long long arithmetic keeps large
  // kilometre counts from overflowing.
  return distance.kilometres * 1000000LL + distance.metres * 1000LL + distance.millimetres;
}

void SetBodyDistance(SettingsImage& image, int model, const mt::Distance& distance) {
  BodyFields fields = BodyDistanceOf(image, model);
  *fields.km = static_cast<SHORT>(distance.kilometres);
  *fields.m = static_cast<SHORT>(distance.metres);
  *fields.mm = static_cast<SHORT>(distance.millimetres);
}

// The received distance goes into the working image and is stored at once,
// into the stored settings as they are (or, with none stored yet, the image
// the sheet began with): the sheet's other changes stay the user's to
// confirm or cancel.
void KeepBodyDistance(HWND dialog, SettingsRun& run, const mt::Distance& received) {
  SheetContext& context = *run.context;
  SetBodyDistance(context.working, run.model, received);
  ShowDistance(dialog, IDC_BODY_KM, &received);
  // If no image can be allocated, only the working image and the display take the new distance.
  ImagePtr stored = AllocateImage();
  if (!stored) return;
  DWORD type = 0, read = 0;
  // The stored settings are used only when they are REG_BINARY of exactly kDeviceSettingsSize
  // bytes. Otherwise the device part of the image the sheet began with stands in for them.
  if (GetPrinterDataW(context.printer, const_cast<LPWSTR>(kPrivateDevmodeValue), &type,
                      reinterpret_cast<LPBYTE>(&stored->device), kDeviceSettingsSize, &read) != ERROR_SUCCESS ||
      type != REG_BINARY || read != kDeviceSettingsSize)
    stored->device = context.initial.device;
  // Only the body distance changes in this copy, so the other stored fields stay as they were
  // stored, whatever the sheet has edited.
  SetBodyDistance(*stored, run.model, received);
  StoreDeviceSettings(*stored, context.printer);
}

std::u16string FormatDistances(UINT number, const mt::Distance& first, const mt::Distance* second) {
  WCHAR text[768];
  // The message is used as a wsprintfW format with three integers (km, m, mm) or six (received,
  // then stored).
  const std::u16string format = MessageTextOf(number);
  if (second)
    wsprintfW(text, format.c_str(), first.kilometres, first.metres, first.millimetres, second->kilometres,
              second->metres, second->millimetres);
  else
    wsprintfW(text, format.c_str(), first.kilometres, first.metres, first.millimetres);
  return text;
}

// The body distance received against the one stored last: a shorter one is
// written back to the printer or kept only when the user says so.
void ReconcileBodyDistance(HWND dialog, SettingsRun& run, const mt::Distance& received) {
  const SheetContext& context = *run.context;
  // The last stored distance comes from the working image, in the model's layout.
  BodyFields fields = BodyDistanceOf(run.context->working, run.model);
  const mt::Distance stored{*fields.km, *fields.m, *fields.mm};
  // A received distance equal to or longer than the stored one is kept without asking. For
  // example, with 2 km 0 m 0 mm stored, a reply of 1 km 999 m 0 mm (1,999,000 mm against 2,000,000
  // mm) leads to the questions below.
  if (DistanceMm(received) >= DistanceMm(stored)) return KeepBodyDistance(dialog, run, received);
  // Yes sends the stored distance back to the printer and shows it, and the working image keeps it
  // unchanged.
  if (Show(dialog, context, FormatDistances(IDS_BODY_DISTANCE_SHORTER, received, &stored), Box::QuestionYes) == IDYES) {
    mt::DistanceReply written;
    const UINT message = mt::DistanceExchange(
        context.printerName, run.model,
        mt::BodyDistanceRequest(run.model, stored.kilometres, stored.metres, stored.millimetres), written);
    if (message) return ShowFailure(dialog, context, message);
    ShowDistance(dialog, IDC_BODY_KM, &stored);
    return;
  }
  // No to the first question leads to this second one. Yes keeps and stores the shorter received
  // distance. No leaves the image and the body display as they were.
  if (Show(dialog, context, FormatDistances(IDS_KEEP_RECEIVED_DISTANCE, received, nullptr), Box::QuestionYes) == IDYES)
    KeepBodyDistance(dialog, run, received);
}

// Finds a row by its byte offset, or returns -1. For example, the issue table has no
// headWarnDistance, so no warning distance is read or sent there.
int FieldWithOffset(const SettingsRun& run, size_t offset) {
  for (size_t n = 0; n < run.spec->fields.size(); ++n)
    if (run.spec->fields[n].offset == offset) return static_cast<int>(n);
  return -1;
}
int WarningField(const SettingsRun& run) {
  // Among the tables in kDialogs, the maintenance table of the KV-730Ne and KV-8800T and the body
  // table of the KV-5200T models hold this field.
  return FieldWithOffset(run, IsLayoutB(run.model) ? offsetof(DeviceSettings, specB.headWarnDistance)
                                                   : offsetof(DeviceSettings, specAD.headWarnDistance));
}

void ShowCutCount(HWND dialog, const std::u16string& cuts) {
  LONG count = 0;
  // Collects only the digits of the reply and skips any other characters.
  for (char16_t c : cuts)
    if (c >= u'0' && c <= u'9') count = count * 10 + (c - u'0');
  WCHAR digits[16], text[16];
  // Keeps the low eight digits, zero-padded. For example, "1234567" becomes "01234567" and is
  // shown as "01,234,567".
  wsprintfW(digits, u"%08d", static_cast<int>(count % 100000000));
  wsprintfW(text, u"%.2s,%.3s,%.3s", digits, digits + 2, digits + 5);
  SetDlgItemTextW(dialog, IDC_CUT_COUNT, text);
}

// The counters at opening: distances (with the warning distance and the body
// distance reconciled) and, in the body settings, the cutter count.
void ReadCounters(HWND dialog, SettingsRun& run) {
  const SheetContext& context = *run.context;
  mt::DistanceReply distances;
  // As used throughout this file, a zero result means the exchange succeeded and filled the reply.
  const UINT message =
      mt::DistanceExchange(context.printerName, run.model, mt::DistanceReadRequest(run.model), distances);
  if (message) {
    ShowFailure(dialog, context, message);
  } else {
    ShowDistance(dialog, IDC_HEAD_KM, &distances.head);
    const int warning = WarningField(run);
    if (warning >= 0) {
      const MaintenanceControl& control = TableOf(run).fields[warning];
      // The printer's warning distance is brought into the field's range, shown in its edit, and
      // remembered, so Save can tell whether the user changed it.
      run.shownWarningKm = std::clamp<LONG>(distances.warningKm, control.minimum, control.maximum);
      SetEditNumber(dialog, control.control, run.shownWarningKm);
    }
    // Reconciling happens only after a successful read, because it needs the received body
    // distance.
    ReconcileBodyDistance(dialog, run, distances.body);
  }
  // The cut count is read even when the distance exchange failed.
  if (run.spec->counters != Counters::DistancesAndCutter) return;
  mt::CutterDisplay cutter;
  const UINT cutterMessage = mt::CutterExchange(context.printerName, run.model, mt::kCutterRead, '0', cutter);
  if (cutterMessage)
    ShowFailure(dialog, context, cutterMessage);
  else
    ShowCutCount(dialog, cutter.cuts);
}

void SetBusy(HWND dialog, bool busy) {
  // OK, Cancel and the three clear items stay disabled while the cut-count exchange runs, so the
  // dialog cannot end or start another exchange meanwhile.
  for (int id : {IDOK, IDCANCEL}) EnableWindow(GetDlgItem(dialog, id), !busy);
  if (HMENU menu = GetMenu(dialog))
    for (UINT id : {ID_CLEAR_HEAD_DISTANCE, ID_CLEAR_BODY_DISTANCE, ID_CLEAR_CUT_COUNT})
      EnableMenuItem(menu, id, MF_BYCOMMAND | (busy ? MF_GRAYED : MF_ENABLED));
}

void ClearHeadDistance(HWND dialog, const SettingsRun& run) {
  const SheetContext& context = *run.context;
  // One confirmation is enough here. The head distance shown afterwards is the one the printer
  // returns.
  if (!Ask(dialog, context, IDS_CLEAR_HEAD_DISTANCE)) return;
  mt::DistanceReply distances;
  const UINT message =
      mt::DistanceExchange(context.printerName, run.model, mt::ClearHeadDistanceRequest(run.model), distances);
  if (message) return ShowFailure(dialog, context, message);
  ShowDistance(dialog, IDC_HEAD_KM, &distances.head);
  Show(dialog, context, IDS_HEAD_DISTANCE_CLEARED, Box::Information);
}

void ClearBodyDistance(HWND dialog, const SettingsRun& run) {
  const SheetContext& context = *run.context;
  // Both questions need Yes; a No to either one sends nothing.
  if (!Ask(dialog, context, IDS_CLEAR_BODY_DISTANCE) || !Ask(dialog, context, IDS_CLEAR_BODY_DISTANCE_AGAIN)) return;
  mt::DistanceReply distances;
  const UINT message =
      mt::DistanceExchange(context.printerName, run.model, mt::ClearBodyDistanceRequest(run.model), distances);
  if (message) return ShowFailure(dialog, context, message);
  // Only dialogs with counters have the body-distance controls to update.
  const bool shown = run.spec->counters != Counters::None;
  if (shown) ShowDistance(dialog, IDC_BODY_KM, &distances.body);
  Show(dialog, context, IDS_BODY_DISTANCE_CLEARED, Box::Information);
  // The advanced dialog shows no distances and ends here, its fields unsaved.
  if (!shown) EndDialog(dialog, IDCANCEL);
}

void ClearCutCount(HWND dialog, const SettingsRun& run) {
  const SheetContext& context = *run.context;
  if (!Ask(dialog, context, IDS_CLEAR_CUT_COUNT)) return;
  SetBusy(dialog, true);
  mt::CutterDisplay cutter;
  const UINT message = mt::CutterExchange(context.printerName, run.model, mt::kCutterClearCount, '0', cutter);
  SetBusy(dialog, false);
  if (message) return ShowFailure(dialog, context, message);
  ShowCutCount(dialog, cutter.cuts);
  Show(dialog, context, IDS_CUT_COUNT_CLEARED, Box::Information);
}

void OpenPrinterInformation(HWND dialog, const SettingsRun& run) {
  if (!Ask(dialog, *run.context, IDS_READ_PRINTER_INFORMATION)) return;
  if (run.context->maintenance.openPrinterInformation)
    run.context->maintenance.openPrinterInformation(dialog, *run.context);
}

// "保存": every field into the printer spec; the sheet is marked changed.
// The fields of the group "KV-8800T専用" are kept only by the KV-8800T and
// set to 0 for the KV-730Ne.
void Save(HWND dialog, SettingsRun& run) {
  SheetContext& context = *run.context;
  for (size_t n = 0; n < run.spec->fields.size(); ++n) {
    const FieldSpec& field = run.spec->fields[n];
    // Fields of the group "KV-8800T専用" are written as 0 on any other model, whatever their
    // controls show.
    const bool unused = (field.flags & kOnlyKV8800T) && run.model != kModelKV8800T;
    WriteField(context.working, field, unused ? 0 : ShownValue(dialog, run, static_cast<int>(n)));
  }
  // Refilling from the image makes the table hold the values just stored, so the next opening
  // shows them.
  FillTable(*run.spec, context.working, run.model, TableOf(run));
  MarkPageChanged(run.page, context);

  const int warning = WarningField(run);
  // Dialogs without the warning field end the save here.
  if (warning < 0) return;
  const LONG warningKm = TableOf(run).fields[warning].value;
  const bool body = run.spec->dialog == MaintenanceDialog::Body;
  // The body dialog sends the warning distance only when it differs from the value shown at
  // opening or read from the printer. The maintenance dialog sends it on every save. For example,
  // a body dialog that showed 100 and still shows 100 sends nothing.
  if (body && warningKm == run.shownWarningKm) return;
  mt::DistanceReply distances;
  const UINT message =
      mt::DistanceExchange(context.printerName, run.model, mt::WarningDistanceRequest(run.model, warningKm), distances);
  // Shows nothing when the exchange succeeded.
  ShowFailure(dialog, context, message);
  if (message && body) Show(dialog, context, IDS_WARNING_DISTANCE_NOT_SENT, Box::Error);
}

// Private message posted to the dialog itself once it is set up.
constexpr UINT kReadCountersMessage = WM_APP + 1;

void InitSettingsDialog(HWND dialog, SettingsRun& run) {
  // The run pointer is stored first, so every later message to this dialog finds it through RunOf.
  SetWindowLongPtrW(dialog, DWLP_USER, reinterpret_cast<LONG_PTR>(&run));
  const MaintenanceTable& table = TableOf(run);
  for (int n = 0; n < table.count; ++n) {
    const FieldSpec& field = run.spec->fields[n];
    const MaintenanceControl& control = table.fields[n];
    // Four characters are enough for every range in the tables, for example "9999" or "-40".
    if (field.kind == FieldKind::Spin) SendDlgItemMessageW(dialog, control.control, EM_LIMITTEXT, 4, 0);
    // Each combo box gets the five items in kRewindTimes order, so an index stands for the same
    // item everywhere.
    if (field.kind == FieldKind::List)
      for (LPCWSTR item : kRewindTimes)
        SendDlgItemMessageW(dialog, control.control, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item));
    if (field.flags & kFullWidthCaption) {
      WCHAR caption[64] = {}, prefix[16] = {};
      LoadStringW(driverInstance, run.model == kModelKV5200T24 ? IDS_FULL_WIDTH_KV5200T24 : IDS_FULL_WIDTH_KV5200T,
                  prefix, static_cast<int>(std::size(prefix)));
      // The caption of row n is the control IDC_FIELD_CAPTION + n, read up to 63 characters before
      // the prefix is added.
      GetDlgItemTextW(dialog, IDC_FIELD_CAPTION + n, caption, static_cast<int>(std::size(caption)));
      SetDlgItemTextW(dialog, IDC_FIELD_CAPTION + n, (std::u16string(prefix) + u" " + caption).c_str());
    }
    // On models other than the KV-8800T, the field's control, partner and caption are all
    // disabled.
    if ((field.flags & kOnlyKV8800T) && run.model != kModelKV8800T)
      for (int id : {control.control, control.partner, IDC_FIELD_CAPTION + n})
        EnableWindow(GetDlgItem(dialog, id), FALSE);
  }
  if (run.model != kModelKV8800T) EnableWindow(GetDlgItem(dialog, IDC_KV8800T_GROUP), FALSE);
  ShowTable(dialog, run);
  const int warning = WarningField(run);
  // A first value for the warning distance; ReadCounters replaces it when the printer answers.
  if (warning >= 0) run.shownWarningKm = table.fields[warning].value;
  // Without advanced access, the body dialog loses its "clear body distance" menu item.
  if (run.spec->dialog == MaintenanceDialog::Body && !run.context->maintenance.advanced)
    if (HMENU menu = GetMenu(dialog)) {
      DeleteMenu(menu, ID_CLEAR_BODY_DISTANCE, MF_BYCOMMAND);
      DrawMenuBar(dialog);
    }
  // Dialogs with counters show kTextUnknownValue until the printer answers.
  if (run.spec->counters == Counters::None) return;
  ShowDistance(dialog, IDC_HEAD_KM, nullptr);
  ShowDistance(dialog, IDC_BODY_KM, nullptr);
  if (run.spec->counters == Counters::DistancesAndCutter) SetDlgItemTextW(dialog, IDC_CUT_COUNT, mt::kTextUnknownValue);
  // Read once the dialog is up, so that the "???" shows meanwhile.
  PostMessageW(dialog, kReadCountersMessage, 0, 0);
}

INT_PTR CALLBACK SettingsDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    // lParam is the SettingsRun passed by OpenSettingsDialog.
    InitSettingsDialog(dialog, *reinterpret_cast<SettingsRun*>(lParam));
    return TRUE;
  }
  SettingsRun* run = RunOf(dialog);
  if (!run) return FALSE;
  switch (message) {
    case kReadCountersMessage: ReadCounters(dialog, *run); return TRUE;
    case WM_NOTIFY: {
      const auto* header = reinterpret_cast<const NMHDR*>(lParam);
      // The range is set before the up-down control applies the step, so a history field's arrows
      // stop at its limit. Returning FALSE lets the step go ahead.
      if (header->code != UDN_DELTAPOS) return FALSE;
      const int n = FieldIndexOfControl(*run, static_cast<int>(header->idFrom));
      if (n >= 0 && (run->spec->fields[n].flags & kHistoryFields)) KeepInRange(dialog, *run, n);
      return FALSE;
    }
    case WM_COMMAND: {
      const int id = LOWORD(wParam);
      const int code = HIWORD(wParam);
      switch (id) {
        case IDOK:
          // The fields are saved before the dialog ends, because Save reads them from the dialog's
          // controls.
          Save(dialog, *run);
          EndDialog(dialog, IDOK);
          return TRUE;
        case IDCANCEL: EndDialog(dialog, IDCANCEL); return TRUE;
        case ID_CLEAR_HEAD_DISTANCE: ClearHeadDistance(dialog, *run); return TRUE;
        case ID_CLEAR_BODY_DISTANCE: ClearBodyDistance(dialog, *run); return TRUE;
        case ID_CLEAR_CUT_COUNT: ClearCutCount(dialog, *run); return TRUE;
        case ID_PRINTER_INFORMATION: OpenPrinterInformation(dialog, *run); return TRUE;
      }
      // The remaining commands are edit notifications, and only spin fields act on them.
      const int n = FieldIndexOfControl(*run, id);
      if (n < 0 || run->spec->fields[n].kind != FieldKind::Spin) return FALSE;
      const bool history = run->spec->fields[n].flags & kHistoryFields;
      // Every spin field is brought into range when it loses focus. History fields also get their
      // current limit when they gain focus, so the arrows are right from the first step.
      if (code == EN_KILLFOCUS || (code == EN_SETFOCUS && history)) KeepInRange(dialog, *run, n);
      return TRUE;
    }
  }
  return FALSE;
}

void OpenSettingsDialog(HWND owner, HWND page, SheetContext& context, MaintenanceDialog which) {
  // shownWarningKm starts at 0 and is set by InitSettingsDialog.
  SettingsRun run{&context, page, &kDialogs[static_cast<int>(which)], ModelOfContext(context), 0};
  // The dialog is modal, so run stays alive on this stack frame until it ends.
  IsolationAwareDialogBoxParamW(driverInstance, MAKEINTRESOURCEW(run.spec->templateId), owner, SettingsDialogProc,
                  reinterpret_cast<LPARAM>(&run));
}

// ---- Menus of the KV-5200T models -----------------------------------------

struct MenuRun {
  SheetContext* context;
  HWND page;
};

// Marks the page changed and refills every table from the working image, so any settings dialog
// opened afterwards shows the new values.
void SpecChanged(const MenuRun& run) {
  MarkPageChanged(run.page, *run.context);
  InitMaintenanceDialogState(*run.context);
}

// Every layout-B field to its default, the last body distance kept.
void InitialiseSpec(HWND dialog, const MenuRun& run) {
  SheetContext& context = *run.context;
  if (!Ask(dialog, context, IDS_INITIALISE_SPEC)) return;
  const ModelInfo& model = kModels[ModelOfContext(context)];
  PrinterSpecB& spec = context.working.device.specB;
  // A model without layout-B defaults gets a value-initialised PrinterSpecB.
  PrinterSpecB defaults = model.specBDefaults ? *model.specBDefaults : PrinterSpecB{};
  // The last body distance is copied over the defaults, so initialising the spec does not lose it.
  defaults.bodyDistanceKm = spec.bodyDistanceKm;
  defaults.bodyDistanceM = spec.bodyDistanceM;
  defaults.bodyDistanceMm = spec.bodyDistanceMm;
  spec = defaults;
  SpecChanged(run);
  Show(dialog, context, IDS_SPEC_INITIALISED, Box::Information);
}

void ApplyTorquePreset(HWND dialog, const MenuRun& run, const TorquePreset& preset) {
  SheetContext& context = *run.context;
  if (!Ask(dialog, context, preset.question)) return;
  PrinterSpecB& spec = context.working.device.specB;
  // Only these six fields change; the rest of specB stays as it was.
  spec.reverseTorqueAdjust = preset.reverseTorqueAdjust;
  spec.reverseSpeed = preset.reverseSpeed;
  spec.frontTorqueAdjust = preset.frontTorqueAdjust;
  spec.rearTorqueLarge = preset.rearTorqueLarge;
  spec.rearTorqueSmall = preset.rearTorqueSmall;
  spec.rearTorqueStop = preset.rearTorqueStop;
  SpecChanged(run);
  Show(dialog, context, IDS_TORQUE_CHANGED, Box::Information);
}

INT_PTR CALLBACK MenuDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    SetWindowLongPtrW(dialog, DWLP_USER, lParam);
    return TRUE;
  }
  auto* run = reinterpret_cast<MenuRun*>(GetWindowLongPtrW(dialog, DWLP_USER));
  if (!run || message != WM_COMMAND) return FALSE;
  // The menu dialog is the owner, and the page is the one marked changed by a save.
  const auto open = [&](MaintenanceDialog which) { OpenSettingsDialog(dialog, run->page, *run->context, which); };
  switch (LOWORD(wParam)) {
    case IDC_MENU_ISSUE: open(MaintenanceDialog::Issue); return TRUE;
    case IDC_MENU_BODY: open(MaintenanceDialog::Body); return TRUE;
    case IDC_MENU_MOTOR: open(MaintenanceDialog::Motor); return TRUE;
    case IDC_MENU_ADVANCED_ISSUE: open(MaintenanceDialog::AdvancedIssue); return TRUE;
    case IDC_MENU_ADVANCED_MOTOR: open(MaintenanceDialog::AdvancedMotor); return TRUE;
    case IDC_MENU_INITIALISE: InitialiseSpec(dialog, *run); return TRUE;
    case IDC_MENU_STANDARD_TORQUE: ApplyTorquePreset(dialog, *run, kStandardTorque); return TRUE;
    case IDC_MENU_WAX_TORQUE: ApplyTorquePreset(dialog, *run, kWaxTorque); return TRUE;
    case IDC_MENU_RESIN_TORQUE: ApplyTorquePreset(dialog, *run, kResinTorque); return TRUE;
    case IDCANCEL: EndDialog(dialog, IDCANCEL); return TRUE;
  }
  return FALSE;
}

// ---- Access-code dialog ---------------------------------------------------

struct AccessRun {
  SheetContext* context;
  HWND page;
};

// Opens what the code gives access to.
void OpenMaintenance(HWND dialog, const AccessRun& run, mt::AccessLevel level) {
  SheetContext& context = *run.context;
  // The service level opens the advanced dialog or menu, and any other accepted level opens the
  // normal one.
  const bool advanced = level == mt::AccessLevel::Service;
  // The tables are filled from the working image before any settings dialog can open.
  InitMaintenanceDialogState(context);
  // Models outside layout B go straight to a settings dialog, while layout-B models get a menu of
  // dialogs.
  if (!IsLayoutB(ModelOfContext(context))) {
    OpenSettingsDialog(dialog, run.page, context,
                       advanced ? MaintenanceDialog::AdvancedMaintenance : MaintenanceDialog::Maintenance);
    return;
  }
  // Kept for the body dialog, which decides from it whether to offer clearing the body distance.
  context.maintenance.advanced = advanced;
  MenuRun menu{&context, run.page};
  IsolationAwareDialogBoxParamW(driverInstance, MAKEINTRESOURCEW(advanced ? IDD_ADVANCED_MAINTENANCE_MENU : IDD_MAINTENANCE_MENU),
                  dialog, MenuDialogProc, reinterpret_cast<LPARAM>(&menu));
}

void SubmitAccessCode(HWND dialog, const AccessRun& run) {
  // Two characters more than the edit's limit, so any text it can hold fits together with its
  // terminator.
  WCHAR typed[mt::kMaxAccessCodeChars + 2] = {};
  GetDlgItemTextW(dialog, IDC_ACCESS_CODE, typed, static_cast<int>(std::size(typed)));
  const mt::AccessLevel level = mt::CheckAccessCode(run.context->printerName, typed);
  // The typed code is wiped from the buffer right after the check.
  std::fill(std::begin(typed), std::end(typed), u'\0');
  // A wrong code leaves the dialog open with the text selected for typing again.
  if (level == mt::AccessLevel::None) {
    Show(dialog, *run.context, IDS_WRONG_ACCESS_CODE, Box::Error);
    HWND edit = GetDlgItem(dialog, IDC_ACCESS_CODE);
    SetFocus(edit);
    SendMessageW(edit, EM_SETSEL, 0, -1);
    return;
  }
  // The access dialog is hidden while the maintenance dialogs it owns run modally. It ends only
  // after they have all closed.
  ShowWindow(dialog, SW_HIDE);
  OpenMaintenance(dialog, run, level);
  EndDialog(dialog, IDOK);
}

INT_PTR CALLBACK AccessDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    SetWindowLongPtrW(dialog, DWLP_USER, lParam);
    SendDlgItemMessageW(dialog, IDC_ACCESS_CODE, EM_LIMITTEXT, mt::kMaxAccessCodeChars, 0);
    return TRUE;
  }
  auto* run = reinterpret_cast<AccessRun*>(GetWindowLongPtrW(dialog, DWLP_USER));
  if (!run || message != WM_COMMAND) return FALSE;
  if (LOWORD(wParam) == IDOK) {
    SubmitAccessCode(dialog, *run);
    return TRUE;
  }
  if (LOWORD(wParam) == IDCANCEL) {
    EndDialog(dialog, IDCANCEL);
    return TRUE;
  }
  return FALSE;
}

// ---- Program installation -------------------------------------------------

struct InstallRun {
  SheetContext* context;
};

void BrowseProgram(HWND dialog) {
  WCHAR path[MAX_PATH] = {}, title[128] = {}, filter[128] = {};
  GetDlgItemTextW(dialog, IDC_INSTALL_PATH, path, MAX_PATH);
  LoadStringW(driverInstance, IDS_INSTALL_TITLE, title, static_cast<int>(std::size(title)));
  // The filter string uses '|' as its separator. Reading at most size - 1 characters leaves a zero
  // after the last one, so "A|*.x|" becomes "A", "*.x" and the double terminator that
  // GetOpenFileNameW needs.
  const int length = LoadStringW(driverInstance, IDS_INSTALL_FILTER, filter, static_cast<int>(std::size(filter)) - 1);
  for (int k = 0; k < length; ++k)
    if (filter[k] == u'|') filter[k] = 0;
  OPENFILENAMEW choice = {};
  choice.lStructSize = sizeof choice;
  choice.hwndOwner = dialog;
  choice.lpstrFilter = filter;
  choice.nFilterIndex = 1;
  choice.lpstrFile = path;
  choice.nMaxFile = MAX_PATH;
  choice.lpstrTitle = title;
  // The file must exist, the read-only box is hidden, and the current directory is restored
  // afterwards.
  choice.Flags = OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY | OFN_NOCHANGEDIR;
  // Cancelling the file box leaves the path in the edit as it was.
  if (!GetOpenFileNameW(&choice)) return;
  SetDlgItemTextW(dialog, IDC_INSTALL_PATH, path);
  // With lParam TRUE, wParam is the window to focus, so focus moves to OK.
  SendMessageW(dialog, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(GetDlgItem(dialog, IDOK)), TRUE);
}

// The path is kept for the next time when it fits its field whole.
void RememberPath(SheetContext& context, const WCHAR* path) {
  const size_t length = std::char_traits<char16_t>::length(path);
  // A path of kFirmwarePathChars characters or more is not kept, and the earlier path stays. A
  // shorter one is stored with zeros after it.
  if (length >= kFirmwarePathChars) return;
  std::fill(std::begin(context.working.device.firmwareFilePath), std::end(context.working.device.firmwareFilePath),
            u'\0');
  std::char_traits<char16_t>::copy(context.working.device.firmwareFilePath, path, length);
}

void ExecuteInstallation(HWND dialog, SheetContext& context) {
  WCHAR path[MAX_PATH] = {};
  GetDlgItemTextW(dialog, IDC_INSTALL_PATH, path, MAX_PATH);
  // The installation runs only after Yes to the confirmation message, in the box style the library
  // gives it.
  if (MessageBoxW(dialog, MessageTextOf(mt::kMsgConfirmSend).c_str(), context.printerName,
                  mt::MessageBoxStyle(mt::kMsgConfirmSend)) == IDYES) {
    const mt::InstallResult result = mt::InstallProgram(context.printerName, ModelOfContext(context), path);
    // Every result except "file not found" remembers the path, including failed transfers.
    if (result.message != mt::kMsgFileNotFound) RememberPath(context, path);
    if (result.message)
      MessageBoxW(dialog, MessageTextOf(result.message).c_str(), context.printerName,
                  mt::MessageBoxStyle(result.message));
  }
  // The dialog ends whether or not anything was sent.
  EndDialog(dialog, IDOK);
}

INT_PTR CALLBACK InstallDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    SetWindowLongPtrW(dialog, DWLP_USER, lParam);
    auto* run = reinterpret_cast<InstallRun*>(lParam);
    const WCHAR* last = run->context->working.device.firmwareFilePath;
    // One character longer than the stored field and zero-filled, so a stored path that fills the
    // whole field still ends terminated.
    WCHAR path[kFirmwarePathChars + 1] = {};
    std::char_traits<char16_t>::copy(path, last, kFirmwarePathChars);
    // The edit allows MAX_PATH - 1 characters, which fits the MAX_PATH buffers of BrowseProgram
    // and ExecuteInstallation.
    SendDlgItemMessageW(dialog, IDC_INSTALL_PATH, EM_LIMITTEXT, MAX_PATH - 1, 0);
    SetDlgItemTextW(dialog, IDC_INSTALL_PATH, path);
    return TRUE;
  }
  auto* run = reinterpret_cast<InstallRun*>(GetWindowLongPtrW(dialog, DWLP_USER));
  if (!run || message != WM_COMMAND) return FALSE;
  switch (LOWORD(wParam)) {
    case IDC_INSTALL_BROWSE: BrowseProgram(dialog); return TRUE;
    case IDOK: ExecuteInstallation(dialog, *run->context); return TRUE;
    case IDCANCEL: EndDialog(dialog, IDCANCEL); return TRUE;
  }
  return FALSE;
}

}  // namespace

// Fills all seven tables with the current model's ranges, including the tables of the layout the
// model does not use.
void InitMaintenanceDialogState(SheetContext& context) {
  MaintenanceDialogState& state = context.maintenance;
  const int model = ModelOfContext(context);
  for (const DialogSpec& spec : kDialogs)
    FillTable(spec, context.working, model, state.tables[static_cast<int>(spec.dialog)]);
}

// The access-code dialog comes first. What opens after it depends on the level the code grants.
void OpenMaintenanceSettings(HWND page, SheetContext& context) {
  AccessRun run{&context, page};
  IsolationAwareDialogBoxParamW(driverInstance, MAKEINTRESOURCEW(IDD_ACCESS_CODE), page, AccessDialogProc,
                  reinterpret_cast<LPARAM>(&run));
}

void OpenProgramInstallation(HWND page, SheetContext& context) {
  // The run lives on this stack frame for as long as the modal installation dialog runs.
  InstallRun run{&context};
  IsolationAwareDialogBoxParamW(driverInstance, MAKEINTRESOURCEW(IDD_PROGRAM_INSTALLATION), page, InstallDialogProc,
                  reinterpret_cast<LPARAM>(&run));
}

}  // namespace kv::ui
