// Spec records: one field table per printer-spec layout, each row giving
// its offset and width for the layout's two models.
#include "settings/spec_record.h"

#include <cstdio>
#include <cstring>
#include <span>

#include "settings/settings.h"

namespace kv {
namespace {

// What the fields of a record are made from, read when the record is built.
struct RecordInputs {
  // Both references point into image.device inside BuildSpecRecord, so a RecordInputs must not
  // outlive the SettingsImage it was built from.
  const PrinterSpecAD& ad;
  const PrinterSpecB& b;
  // These three are already in dots, converted from tenths of a millimetre by LabelDots, rather
  // than the label's stored units.
  LONG widthDots, lengthDots, gapDots;
  LONG speed, density, labelType, sensorDetect, sensorType;
  // ext, peel and cut are 0/1 flags derived from issueMode (2, 1 and 3 respectively), so at most
  // one of them is 1 and all are 0 for any other mode.
  LONG issueMode, ext, peel, cut;
  LONG shiftRight, shiftDown, copies;
  LONG ribbonWidth, cutUnit, backfeedLongLabels;
  LONG headCheck, headCheckTiming, headCheckCount;
  // totalLines is PageLineCount's total, i.e. the page height in dots padded up to the model's
  // line multiple.
  LONG headWidth, totalLines;
};

using FieldValue = LONG (*)(const RecordInputs&);

// Each instantiation is an ordinary function matching FieldValue, which lets a pointer-to-member
// be baked into the constexpr tables below as a plain function pointer.
template <auto Member>
LONG Input(const RecordInputs& in) {
  return in.*Member;
}
template <auto Member>
LONG AD(const RecordInputs& in) {
  // Reads a field from the device's layout A/D spec block; used only by kFieldsAD rows.
  return in.ad.*Member;
}
template <auto Member>
LONG B(const RecordInputs& in) {
  // Reads a field from the device's layout B spec block; used only by kFieldsB rows.
  return in.b.*Member;
}
// Ignores the inputs and always yields Value, for record digits that carry a fixed number instead
// of a setting.
template <LONG Value>
LONG Constant(const RecordInputs&) {
  return Value;
}

// An issue with the external rewinder does not feed by itself unless it is
// forced to.
LONG AutoFeedAD(const RecordInputs& in) {
  // Example: issueMode 2 with forcedIssueExtRewinder 0 writes 0; issueMode 2 with
  // forcedIssueExtRewinder 1, or any other mode, writes the device's autoFeedAfterIssue.
  if (in.issueMode == 2 && in.ad.forcedIssueExtRewinder == 0) return 0;
  return in.ad.autoFeedAfterIssue;
}
// On the KV-5200T models only the bottom-mounted rewinder stops it.
LONG AutoFeedB(const RecordInputs& in) {
  // All three conditions must hold to force 0: with extRewinderType other than 1 the device's
  // autoFeedAfterIssue is written even for issueMode 2.
  if (in.issueMode == 2 && in.b.extRewinderType == 1 && in.b.forcedIssueExtRewinder == 0) return 0;
  return in.b.autoFeedAfterIssue;
}
// The bottom-mounted rewinder's cutter is the feed reference when chosen.
LONG CutterOffsetB(const RecordInputs& in) {
  // Example: issueMode 2, extRewinderType 1, feedPositionBase 1 writes bottomCutterOffset;
  // changing any one of them falls back to cutterOffset.
  if (in.issueMode == 2 && in.b.extRewinderType == 1 && in.b.feedPositionBase == 1) return in.b.bottomCutterOffset;
  return in.b.cutterOffset;
}
// Collapses any nonzero speedAdjust to 1 so the value always fits its one-digit field.
LONG SpeedAdjustFlag(const RecordInputs& in) { return in.ad.speedAdjust != 0 ? 1 : 0; }

// A row: offset and width for each of the layout's two models (width 0:
// the model's record has no such field).
struct SpecField {
  // Index 0 or 1 is chosen by RecordLayout::slot; the offset counts from the start of the record,
  // header included.
  SHORT offset[2];
  // Number of ASCII digits written; 0 means the row is skipped for that model, both when writing
  // and in FieldsFillRecord.
  BYTE width[2];
  FieldValue value;
  // Selects how WriteDecimalField narrows the value to 16 bits: WORD (0..65535) when true, SHORT
  // (-32768..32767) when false.
  bool isUnsigned;
};

// Same offset and width in both models of the layout.
constexpr SpecField Both(SHORT offset, BYTE width, FieldValue value, bool isUnsigned = false) {
  return {{offset, offset}, {width, width}, value, isUnsigned};
}
// First and Second give the other slot width 0, so the row exists for one model only.
constexpr SpecField First(SHORT offset, BYTE width, FieldValue value) { return {{offset, 0}, {width, 0}, value, false}; }
constexpr SpecField Second(SHORT offset, BYTE width, FieldValue value) { return {{0, offset}, {0, width}, value, false}; }
// For rows whose position or width differs between the two models, as in layout B where the 24dpm
// record shifts by one to three bytes.
constexpr SpecField Each(SHORT offset0, SHORT offset1, BYTE width0, BYTE width1, FieldValue value,
                         bool isUnsigned = false) {
  return {{offset0, offset1}, {width0, width1}, value, isUnsigned};
}

// Names the trailing bool argument at call sites so unsigned rows read clearly.
constexpr bool kUnsigned = true;

// Layout A/D: first the KV-730Ne (180 bytes), second the KV-8800T (208).
constexpr SpecField kFieldsAD[] = {
    Both(8, 4, Input<&RecordInputs::widthDots>, kUnsigned),
    Both(12, 4, Input<&RecordInputs::lengthDots>, kUnsigned),
    Both(16, 3, Input<&RecordInputs::gapDots>),
    Both(19, 3, Input<&RecordInputs::speed>),
    Both(22, 3, Input<&RecordInputs::density>),
    Both(25, 1, Input<&RecordInputs::labelType>),
    Both(26, 1, Input<&RecordInputs::ext>),
    Both(27, 1, Input<&RecordInputs::peel>),
    Both(28, 1, Input<&RecordInputs::sensorDetect>),
    Both(29, 1, Input<&RecordInputs::sensorType>),
    Both(30, 3, Input<&RecordInputs::shiftRight>),
    Both(33, 3, Input<&RecordInputs::shiftDown>),
    Both(36, 4, Input<&RecordInputs::copies>),
    Both(40, 1, AD<&PrinterSpecAD::historyControl>),
    Both(41, 3, AD<&PrinterSpecAD::historyT1>),
    Both(44, 3, AD<&PrinterSpecAD::historyT2>),
    Both(47, 3, AD<&PrinterSpecAD::historyT3>),
    Both(50, 4, AD<&PrinterSpecAD::gapSensorOffset>),
    Both(54, 4, AD<&PrinterSpecAD::markSensorOffset>),
    Both(58, 3, AD<&PrinterSpecAD::platformOffset>),
    Both(61, 3, AD<&PrinterSpecAD::cutterOffset>),
    Both(64, 3, AD<&PrinterSpecAD::densityRateWarm>),
    Both(67, 3, AD<&PrinterSpecAD::densityRateColdTransfer>),
    Both(70, 1, AutoFeedAD),
    Both(71, 2, AD<&PrinterSpecAD::motorTorqueWide>),
    Both(73, 2, AD<&PrinterSpecAD::motorTorqueNarrow>),
    Both(75, 2, AD<&PrinterSpecAD::reverseTorqueWide>),
    Both(77, 2, AD<&PrinterSpecAD::reverseTorqueNarrow>),
    Both(79, 2, AD<&PrinterSpecAD::feedTorqueWide>),
    Both(81, 2, AD<&PrinterSpecAD::feedTorqueNarrow>),
    Both(83, 4, AD<&PrinterSpecAD::peelOffsetWide>),
    Both(87, 4, AD<&PrinterSpecAD::peelOffsetNarrow>),
    Both(91, 2, AD<&PrinterSpecAD::preFeedTorqueWide>),
    Both(93, 2, AD<&PrinterSpecAD::preFeedTorqueNarrow>),
    Both(95, 4, AD<&PrinterSpecAD::preFeedWide>),
    Both(99, 4, AD<&PrinterSpecAD::preFeedNarrow>),
    Both(103, 3, AD<&PrinterSpecAD::paperOutSensitivity>),
    Both(106, 3, AD<&PrinterSpecAD::peelSensorSensitivity>),
    Both(109, 3, AD<&PrinterSpecAD::ribbonSensorSensitivity>),
    First(112, 3, Constant<10>),
    Second(112, 3, Constant<0>),
    Both(115, 1, AD<&PrinterSpecAD::startErrorDisplay>),
    Both(116, 3, AD<&PrinterSpecAD::startDensityFactor>),
    Both(119, 1, Constant<0>),
    First(120, 2, Constant<50>),
    Second(120, 2, Constant<0>),
    Both(122, 3, AD<&PrinterSpecAD::gapDetectLevel>),
    Both(125, 3, AD<&PrinterSpecAD::gapPlusTolerance>),
    Both(128, 3, AD<&PrinterSpecAD::gapMinusTolerance>),
    Both(131, 3, AD<&PrinterSpecAD::gapMeasureMinWidth>),
    First(134, 1, Constant<0>),
    First(135, 2, Constant<50>),
    Second(134, 3, AD<&PrinterSpecAD::slowUpStepsTransfer>),
    Both(137, 3, AD<&PrinterSpecAD::markDetectLevel>),
    Both(140, 2, AD<&PrinterSpecAD::measureSpeed>),
    Both(142, 3, AD<&PrinterSpecAD::platenPreFeed>),
    Both(145, 4, AD<&PrinterSpecAD::lengthErrorMargin>),
    Both(149, 3, AD<&PrinterSpecAD::peelStopTime>),
    Both(152, 3, AD<&PrinterSpecAD::slowUpSteps>),
    Both(155, 3, AD<&PrinterSpecAD::slowUpStartSpeed>),
    Both(158, 3, AD<&PrinterSpecAD::extRewindTorque>),
    First(161, 1, Constant<0>),
    First(162, 1, AD<&PrinterSpecAD::forcedIssueExtRewinder>),
    First(163, 3, AD<&PrinterSpecAD::densityRateColdDirect>),
    First(166, 6, Constant<0>),
    Second(161, 3, AD<&PrinterSpecAD::speedTorqueFactor>),
    Second(164, 3, AD<&PrinterSpecAD::transferTorqueFactor>),
    Second(167, 2, AD<&PrinterSpecAD::rewindSwitchWidth>),
    Second(169, 1, AD<&PrinterSpecAD::rewindTimeWide>),
    Second(170, 1, AD<&PrinterSpecAD::rewindTimeNarrow>),
    Second(171, 1, Constant<0>),
    Both(172, 4, Input<&RecordInputs::headWidth>),
    Both(176, 4, Input<&RecordInputs::totalLines>, kUnsigned),
    Second(180, 1, Input<&RecordInputs::cut>),
    Second(181, 3, Input<&RecordInputs::cutUnit>),
    Second(184, 1, Constant<0>),
    Second(185, 2, AD<&PrinterSpecAD::historyT0>),
    Second(187, 4, AD<&PrinterSpecAD::autoCutterOffset>),
    Second(191, 1, Input<&RecordInputs::headCheck>),
    Second(192, 1, Input<&RecordInputs::headCheckTiming>),
    Second(193, 4, Input<&RecordInputs::headCheckCount>),
    Second(197, 3, AD<&PrinterSpecAD::cutterSensorSensitivity>),
    Second(200, 1, SpeedAdjustFlag),
    Second(201, 4, AD<&PrinterSpecAD::startSpeedCount>),
    Second(205, 3, AD<&PrinterSpecAD::speedMinusCount>),
};

// Layout B: first the KV-5200T (260 bytes), second the KV-5200T 24dpm
// (262), whose record widens four fields and lacks two constant digits.
// Two pairs go out of their storage order: frontTorqueMin before
// frontTorqueMax, tempTorqueChange before rearTorqueStop.
constexpr SpecField kFieldsB[] = {
    Each(8, 8, 4, 4, Input<&RecordInputs::widthDots>, kUnsigned),
    Each(12, 12, 4, 5, Input<&RecordInputs::lengthDots>, kUnsigned),
    Each(16, 17, 3, 4, Input<&RecordInputs::gapDots>),
    Each(19, 21, 3, 3, Input<&RecordInputs::speed>),
    Each(22, 24, 3, 3, Input<&RecordInputs::density>),
    Each(25, 27, 1, 1, Input<&RecordInputs::labelType>),
    Each(26, 28, 1, 1, Input<&RecordInputs::ext>),
    Each(27, 29, 1, 1, Input<&RecordInputs::peel>),
    Each(28, 30, 1, 1, Input<&RecordInputs::cut>),
    Each(29, 31, 1, 1, Constant<0>),
    Each(30, 32, 1, 1, Input<&RecordInputs::sensorDetect>),
    Each(31, 33, 1, 1, Input<&RecordInputs::sensorType>),
    Each(32, 34, 1, 1, AutoFeedB),
    Each(33, 35, 1, 1, B<&PrinterSpecB::extRewinderType>),
    Each(34, 36, 1, 1, B<&PrinterSpecB::startErrorDisplay>),
    Each(35, 37, 3, 3, Input<&RecordInputs::shiftRight>),
    Each(38, 40, 3, 3, Input<&RecordInputs::shiftDown>),
    Each(41, 43, 4, 4, Input<&RecordInputs::copies>),
    Each(45, 47, 3, 3, Input<&RecordInputs::ribbonWidth>),
    Each(48, 50, 2, 2, B<&PrinterSpecB::ribbonSaveRatio>),
    Each(50, 52, 4, 4, Input<&RecordInputs::cutUnit>),
    Each(54, 56, 1, 1, Constant<0>),
    Each(55, 57, 1, 1, Input<&RecordInputs::backfeedLongLabels>),
    Each(56, 58, 2, 2, B<&PrinterSpecB::densityTempRate>),
    Each(58, 60, 3, 3, B<&PrinterSpecB::peelPreFeed>),
    Each(61, 63, 1, 1, B<&PrinterSpecB::historyControl>),
    Each(62, 64, 2, 2, B<&PrinterSpecB::historyT1>),
    Each(64, 66, 2, 2, B<&PrinterSpecB::historyT2>),
    Each(66, 68, 2, 2, B<&PrinterSpecB::historyT3>),
    Each(68, 70, 2, 2, B<&PrinterSpecB::historyT0>),
    Each(70, 72, 4, 4, B<&PrinterSpecB::gapSensorOffset>),
    Each(74, 76, 4, 4, B<&PrinterSpecB::markSensorOffset>),
    Each(78, 80, 3, 3, B<&PrinterSpecB::platformOffset>),
    Each(81, 83, 3, 3, CutterOffsetB),
    Each(84, 86, 4, 4, B<&PrinterSpecB::autoCutterOffset>),
    Each(88, 90, 2, 2, B<&PrinterSpecB::paperOutSensitivity>),
    Each(90, 92, 2, 2, B<&PrinterSpecB::peelSensorSensitivity>),
    Each(92, 94, 2, 2, B<&PrinterSpecB::ribbonSensorSensitivity>),
    Each(94, 96, 1, 1, Input<&RecordInputs::headCheck>),
    Each(95, 97, 1, 1, Input<&RecordInputs::headCheckTiming>),
    Each(96, 98, 4, 4, Input<&RecordInputs::headCheckCount>),
    Each(100, 102, 3, 3, B<&PrinterSpecB::startDensityFactor>),
    Each(103, 105, 3, 3, B<&PrinterSpecB::gapDetectLevel>),
    Each(106, 108, 3, 3, B<&PrinterSpecB::gapPlusTolerance>),
    Each(109, 111, 3, 3, B<&PrinterSpecB::gapMinusTolerance>),
    Each(112, 114, 3, 3, B<&PrinterSpecB::gapMeasureMinWidth>),
    Each(115, 117, 3, 3, B<&PrinterSpecB::markDetectLevel>),
    Each(118, 120, 3, 3, B<&PrinterSpecB::platenPreFeed>),
    Each(121, 123, 4, 4, B<&PrinterSpecB::lengthErrorMargin>),
    Each(125, 127, 3, 3, B<&PrinterSpecB::peelStopTime>),
    Each(128, 130, 3, 3, B<&PrinterSpecB::slowUpSteps>),
    Each(131, 133, 3, 3, B<&PrinterSpecB::slowUpStartSpeed>),
    Each(134, 136, 3, 3, B<&PrinterSpecB::ribbonErrorCount>),
    Each(137, 139, 3, 3, B<&PrinterSpecB::cutterSpeedRate>),
    Each(140, 142, 3, 3, B<&PrinterSpecB::cutAdjust1>),
    Each(143, 145, 3, 3, B<&PrinterSpecB::cutAdjust2>),
    Each(146, 148, 3, 3, B<&PrinterSpecB::cutAdjust3>),
    Each(149, 151, 3, 3, B<&PrinterSpecB::backfeedPeel>),
    Each(152, 154, 2, 3, B<&PrinterSpecB::backfeedAutoCut>),
    Each(154, 157, 2, 2, B<&PrinterSpecB::backfeedMaxLength>),
    Each(156, 159, 3, 3, B<&PrinterSpecB::backfeedSavePeel>),
    Each(159, 162, 3, 3, B<&PrinterSpecB::frontRewinderTorqueWide>),
    Each(162, 165, 3, 3, B<&PrinterSpecB::frontRewinderTorqueNarrow>),
    Each(165, 168, 3, 3, B<&PrinterSpecB::bottomRewinderTorqueWide>),
    Each(168, 171, 3, 3, B<&PrinterSpecB::bottomRewinderTorqueNarrow>),
    Each(171, 174, 3, 3, B<&PrinterSpecB::extRewindTorqueRange>),
    Each(174, 177, 3, 3, B<&PrinterSpecB::intRewindTorqueWide>),
    Each(177, 180, 3, 3, B<&PrinterSpecB::intRewindTorqueNarrow>),
    Each(180, 183, 3, 3, B<&PrinterSpecB::reverseTorqueAdjust>),
    Each(183, 186, 2, 2, B<&PrinterSpecB::reverseTorqueContinuous>),
    Each(185, 188, 2, 2, B<&PrinterSpecB::reverseSpeed>),
    Each(187, 190, 2, 2, B<&PrinterSpecB::forwardDelay>),
    Each(189, 192, 2, 2, B<&PrinterSpecB::forwardDelayContinuous>),
    Each(191, 194, 2, 2, B<&PrinterSpecB::reverseDelay>),
    Each(193, 196, 2, 2, B<&PrinterSpecB::frontTorqueMin>),
    Each(195, 198, 2, 2, B<&PrinterSpecB::frontTorqueMax>),
    Each(197, 200, 3, 3, B<&PrinterSpecB::frontTorqueAdjust>),
    Each(200, 203, 2, 2, B<&PrinterSpecB::slowUpTorqueSplit>),
    Each(202, 205, 2, 2, B<&PrinterSpecB::slowUpTorqueSplitFeed>),
    Each(204, 207, 2, 2, B<&PrinterSpecB::feedTorqueDrop1>),
    Each(206, 209, 2, 2, B<&PrinterSpecB::feedTorqueDrop2>),
    Each(208, 211, 2, 2, B<&PrinterSpecB::feedTorqueDrop3>),
    Each(210, 213, 2, 2, B<&PrinterSpecB::ribbonStartBoost>),
    Each(212, 215, 2, 2, B<&PrinterSpecB::saveFrontTorqueLarge>),
    Each(214, 217, 2, 2, B<&PrinterSpecB::saveFrontTorqueSmall>),
    Each(216, 219, 2, 2, B<&PrinterSpecB::saveRearTorqueLarge>),
    Each(218, 221, 2, 2, B<&PrinterSpecB::saveRearTorqueSmall>),
    Each(220, 223, 2, 2, B<&PrinterSpecB::rearTorqueLarge>),
    Each(222, 225, 2, 2, B<&PrinterSpecB::rearTorqueSmall>),
    Each(224, 227, 2, 2, B<&PrinterSpecB::rearTorqueBackfeed>),
    Each(226, 229, 2, 2, B<&PrinterSpecB::tempTorqueChange>),
    Each(228, 231, 2, 2, B<&PrinterSpecB::rearTorqueStop>),
    Each(230, 233, 2, 2, B<&PrinterSpecB::intReverseTorque>),
    Each(232, 235, 2, 2, B<&PrinterSpecB::intReverseTorqueFeed>),
    Each(234, 237, 2, 2, B<&PrinterSpecB::intReverseTorqueFeedNarrow>),
    Each(236, 239, 2, 2, B<&PrinterSpecB::intReverseTorquePreFeed>),
    Each(238, 241, 2, 2, B<&PrinterSpecB::intReverseTorquePreFeedNarrow>),
    First(240, 1, Constant<0>),
    Each(241, 243, 1, 1, B<&PrinterSpecB::forcedIssueExtRewinder>),
    Each(242, 244, 3, 3, B<&PrinterSpecB::backfeedSaveContinuous>),
    Each(245, 247, 3, 3, B<&PrinterSpecB::saverDelayContinuous>),
    Each(248, 250, 3, 3, B<&PrinterSpecB::saverDelayEnd>),
    First(251, 1, Constant<0>),
    Each(252, 253, 4, 4, Input<&RecordInputs::headWidth>),
    Each(256, 257, 4, 5, Input<&RecordInputs::totalLines>, kUnsigned),
};

// Pairs a field table with the slot to read from it, letting two models share one table.
struct RecordLayout {
  std::span<const SpecField> fields;
  int slot;  // which of the row's two models
};
// Indexed by the model's position in kModels, so the order here must match kModels;
// BuildSpecRecord computes that index by pointer difference.
constexpr RecordLayout kRecordLayouts[kModelCount] = {
    {kFieldsAD, 0},  // KV-730Ne
    {kFieldsB, 0},   // KV-5200T
    {kFieldsB, 1},   // KV-5200T 24dpm
    {kFieldsAD, 1},  // KV-8800T
};

// A model's fields follow each other without gap or overlap from the end of
// the header to the end of its record.
constexpr bool FieldsFillRecord(int model) {
  // Walks the rows in table order, so each model's rows must appear in ascending offset order even
  // where they go out of the device struct's storage order.
  const RecordLayout& layout = kRecordLayouts[model];
  // Fields start right after the 8-byte header that WriteRecordHeader writes (5 prefix bytes plus
  // 3 command characters).
  DWORD next = kRecordHeaderSize;
  for (const SpecField& field : layout.fields) {
    // Rows with width 0 belong to the other model and take no space in this one.
    if (field.width[layout.slot] == 0) continue;
    // Any gap, overlap or out-of-order row makes the offset differ from the running end, failing
    // the check.
    if (static_cast<DWORD>(field.offset[layout.slot]) != next) return false;
    next += field.width[layout.slot];
  }
  // Example: layout A/D slot 0 ends with 172+4 and 176+4, giving 180, which must equal the
  // KV-730Ne record size; slot 1 ends at 205+3 = 208 for the KV-8800T.
  return next == kModels[model].specRecordSize && next <= kMaxSpecRecordSize;
}
// Evaluated at compile time, so an edit to a table or to a model's record size that leaves a hole
// or overlap breaks the build rather than producing a malformed record.
static_assert(FieldsFillRecord(kModelKV730Ne) && FieldsFillRecord(kModelKV5200T) &&
              FieldsFillRecord(kModelKV5200T24) && FieldsFillRecord(kModelKV8800T));

// In 64 bits: damaged geometry must not overflow on the way.
LONGLONG Dots(const ModelInfo& model, LONGLONG tenthsOfMm) { return (model.dotsPerMm * tenthsOfMm + 5) / 10; }

}  // namespace

// Fills exactly the first 8 bytes of out with no terminator; out must have room for them.
void WriteRecordHeader(const SettingsImage& image, const char* command, BYTE* out) {
  std::memcpy(out, ModelOf(image).recordPrefix, 5);
  std::memcpy(out + 5, command, 3);
}

void WriteDecimalField(BYTE* out, DWORD width, LONG value, bool isUnsigned) {
  char text[32];
  // The value is first narrowed to 16 bits, so for example an unsigned 70000 becomes 4464.
  int number = isUnsigned ? static_cast<int>(static_cast<WORD>(value)) : static_cast<int>(static_cast<SHORT>(value));
  // Zero-pads to the field width: 7 in width 3 gives "007" and -5 gives "-05".
  std::snprintf(text, sizeof text, "%0*d", static_cast<int>(width), number);
  // Only the first width characters are copied, so a number with more digits than the field keeps
  // its leading digits and loses the rest, e.g. 1234 in width 3 gives "123".
  std::memcpy(out, text, width);
}

LONG LabelDots(const SettingsImage& image, LONG tenthsOfMm) {
  // Narrows the 64-bit result of Dots back to LONG.
  return static_cast<LONG>(Dots(ModelOf(image), tenthsOfMm));
}

PageLines PageLineCount(const SettingsImage& image, LONG labelId) {
  const ModelInfo& model = ModelOf(image);
  // The label's length and its top margin are both in tenths of a millimetre.
  LONG length = LabelSizeAt(image, LabelIndexOf(image, labelId)).length;
  LONG marginTop = LabelMargins(image, labelId).top;
  // Margin and body are rounded to dots separately, so top + body can differ by a dot from
  // converting the whole length at once.
  LONGLONG top = Dots(model, marginTop);
  LONGLONG body = Dots(model, LONGLONG{length} - marginTop);
  // lineMultiple must be nonzero. Example: top 25, body 403 and lineMultiple 8 give a remainder of
  // 4, padding of 4 and a total of 432.
  LONGLONG rest = (top + body) % model.lineMultiple;
  // A remainder that is not positive (exact multiple, or a negative sum) adds no padding.
  LONGLONG padding = rest > 0 ? model.lineMultiple - rest : 0;
  return {static_cast<LONG>(top), static_cast<LONG>(body), static_cast<LONG>(padding),
          static_cast<LONG>(top + body + padding)};
}

// Record size depends only on the model, not on the label or the command.
DWORD SpecRecordSize(const SettingsImage& image) { return ModelOf(image).specRecordSize; }

DWORD BuildSpecRecord(const SettingsImage& image, LONG labelId, SpecCommand command, BYTE* out, DWORD outSize) {
  DWORD size = SpecRecordSize(image);
  // A null or short buffer returns 0 with ERROR_INSUFFICIENT_BUFFER and leaves out untouched; on
  // success the return value is the model's record size.
  if (!out || outSize < size) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::memset(out, 0, size);
  // Any command other than SpecCommand::PRS is written as "FES".
  WriteRecordHeader(image, command == SpecCommand::PRS ? "PRS" : "FES", out);

  // The driver devmode supplies the print shift and copy count; all other inputs come from the
  // label settings or the device spec blocks.
  const DriverDevmode& own = image.devmode;
  LabelSize label = LabelSizeAt(image, LabelIndexOf(image, labelId));
  // Read once and used both for the ext/peel/cut flags and by AutoFeedAD, AutoFeedB and
  // CutterOffsetB.
  LONG issueMode = LabelIssueMode(image, labelId);
  // All inputs are gathered before any field is written, so every row's value function sees the
  // same snapshot.
  const RecordInputs inputs = {
      .ad = image.device.specAD,
      .b = image.device.specB,
      .widthDots = LabelDots(image, label.width),
      .lengthDots = LabelDots(image, label.length),
      .gapDots = LabelDots(image, LabelGap(image, labelId)),
      .speed = LabelSpeed(image, labelId),
      .density = LabelDensity(image, labelId),
      .labelType = LabelType(image, labelId),
      .sensorDetect = LabelSensorDetect(image, labelId),
      .sensorType = LabelSensorType(image, labelId),
      .issueMode = issueMode,
      .ext = issueMode == 2,
      .peel = issueMode == 1,
      .cut = issueMode == 3,
      .shiftRight = own.shiftRight,
      .shiftDown = own.shiftDown,
      .copies = own.copies,
      .ribbonWidth = LabelRibbonWidth(image, labelId),
      .cutUnit = LabelCutUnit(image, labelId),
      .backfeedLongLabels = LabelBackfeedLongLabels(image, labelId),
      .headCheck = LabelHeadCheck(image, labelId),
      .headCheckTiming = LabelHeadCheckTiming(image, labelId),
      .headCheckCount = LabelHeadCheckCount(image, labelId),
      .headWidth = HeadWidthDots(image),
      .totalLines = PageLineCount(image, labelId).total,
  };
  // Requires ModelOf to return an element of kModels, since the pointer difference is used as the
  // index into kRecordLayouts.
  const RecordLayout& layout = kRecordLayouts[&ModelOf(image) - kModels];
  // Rows are written in table order; rows with width 0 for this model's slot write nothing.
  for (const SpecField& field : layout.fields) {
    BYTE width = field.width[layout.slot];
    if (width) WriteDecimalField(out + field.offset[layout.slot], width, field.value(inputs), field.isUnsigned);
  }
  return size;
}

DWORD FrameRecord(const BYTE* record, DWORD size, BYTE* out, DWORD outSize) {
  // The framed record needs two more bytes than the record itself; a short or null buffer returns
  // 0 with ERROR_INSUFFICIENT_BUFFER.
  if (!out || outSize < size + 2) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  out[0] = kRecordStart;
  std::memcpy(out + 1, record, size);
  out[size + 1] = kRecordEnd;
  // Example: a 180-byte KV-730Ne record frames to 182 bytes, start byte at 0 and end byte at 181.
  return size + 2;
}

}  // namespace kv
