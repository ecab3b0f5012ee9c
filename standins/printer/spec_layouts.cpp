// The spec record tables. KV-730Ne and KV-8800T share one field list, as do
// the two KV-5200T models, so each pair is written once with a column per
// model, and the per-model tables are picked from it at compile time.
#include "spec_layouts.h"

#include <array>
#include <cstddef>

namespace kvprinter {
namespace {

// S and U abbreviate the two value kinds; every row helper defaults to S, so only unsigned fields
// pass U explicitly.
constexpr FieldKind S = FieldKind::Signed;
constexpr FieldKind U = FieldKind::Unsigned;

// One model's placement of a field: its byte offset in the record, its width in bytes, its kind
// and, for a Constant, the digits it must hold.
struct Slot {
  std::uint16_t offset = 0;
  std::uint8_t width = 0;  // 0: the field is absent from this model's record
  FieldKind kind = S;
  std::int16_t constant = 0;
};

// A field name shared by a pair of models, with one Slot per model; a default Slot (width 0) marks
// the field absent from that model, and pick skips it.
struct PairRow {
  std::string_view name;
  Slot first;
  Slot second;
};

// Every fixed-digit row carries this name, so names in a picked layout are not unique.
constexpr std::string_view kConstant = "constant";

// The same offset, width and kind in both columns; both("gap", 16, 3) puts gap at bytes 16 to 18
// in both models.
constexpr PairRow both(std::string_view name, std::uint16_t offset, std::uint8_t width, FieldKind kind = S) {
  return {name, {offset, width, kind}, {offset, width, kind}};
}
// A signed field in the first model only; the second Slot stays default, with width 0.
constexpr PairRow first_only(std::string_view name, std::uint16_t offset, std::uint8_t width) {
  return {name, {offset, width, S}, {}};
}
// A signed field in the second model only; the first Slot stays default, with width 0.
constexpr PairRow second_only(std::string_view name, std::uint16_t offset, std::uint8_t width) {
  return {name, {}, {offset, width, S}};
}
// A Constant Slot; its row name comes from kConstant, and value is what the digits must equal.
constexpr Slot constant(std::uint16_t offset, std::uint8_t width, std::int16_t value) {
  return {offset, width, FieldKind::Constant, value};
}
// Both KV-5200T models: offsets and widths of the KV-5200T, then of the 24dpm.
constexpr PairRow wide(std::string_view name, std::uint16_t offset, std::uint16_t offset24, std::uint8_t width,
                       std::uint8_t width24, FieldKind kind = S) {
  // wide("labelLength", 12, 12, 4, 5, U) is 4 bytes at 12 on the KV-5200T but 5 on the 24dpm,
  // which pushes every later 24dpm field one byte on: gap lands at 16 and 17.
  return {name, {offset, width, kind}, {offset24, width24, kind}};
}
// Offsets differ between the two models but the width does not, so the width is passed twice to
// wide.
constexpr PairRow pair(std::string_view name, std::uint16_t offset, std::uint16_t offset24, std::uint8_t width) {
  return wide(name, offset, offset24, width, width);
}

// First column KV-730Ne, second KV-8800T.
constexpr auto kLayoutAD = std::to_array<PairRow>({
    both("labelWidth", 8, 4, U),
    both("labelLength", 12, 4, U),
    both("gap", 16, 3),
    both("speed", 19, 3),
    both("density", 22, 3),
    both("labelType", 25, 1),
    both("ext", 26, 1),
    both("peel", 27, 1),
    both("sensorDetection", 28, 1),
    both("sensorType", 29, 1),
    both("shiftRight", 30, 3),
    both("shiftDown", 33, 3),
    both("copies", 36, 4),
    both("historyControl", 40, 1),
    both("historyT1", 41, 3),
    both("historyT2", 44, 3),
    both("historyT3", 47, 3),
    both("gapSensorOffset", 50, 4),
    both("markSensorOffset", 54, 4),
    both("platformOffset", 58, 3),
    both("cutterOffset", 61, 3),
    both("densityRateWarm", 64, 3),
    both("densityRateColdTransfer", 67, 3),
    both("autoFeed", 70, 1),
    both("motorTorqueWide", 71, 2),
    both("motorTorqueNarrow", 73, 2),
    both("reverseTorqueWide", 75, 2),
    both("reverseTorqueNarrow", 77, 2),
    both("feedTorqueWide", 79, 2),
    both("feedTorqueNarrow", 81, 2),
    both("peelOffsetWide", 83, 4),
    both("peelOffsetNarrow", 87, 4),
    both("preFeedTorqueWide", 91, 2),
    both("preFeedTorqueNarrow", 93, 2),
    both("preFeedWide", 95, 4),
    both("preFeedNarrow", 99, 4),
    both("paperOutSensitivity", 103, 3),
    both("peelSensorSensitivity", 106, 3),
    both("ribbonSensorSensitivity", 109, 3),
    {kConstant, constant(112, 3, 10), constant(112, 3, 0)},
    both("startErrorDisplay", 115, 1),
    both("startDensityFactor", 116, 3),
    {kConstant, constant(119, 1, 0), constant(119, 1, 0)},
    {kConstant, constant(120, 2, 50), constant(120, 2, 0)},
    both("gapDetectLevel", 122, 3),
    both("gapPlusTolerance", 125, 3),
    both("gapMinusTolerance", 128, 3),
    both("gapMeasureMinWidth", 131, 3),
    {kConstant, constant(134, 1, 0), {}},
    {kConstant, constant(135, 2, 50), {}},
    second_only("slowUpStepsTransfer", 134, 3),
    both("markDetectLevel", 137, 3),
    both("measureSpeed", 140, 2),
    both("platenPreFeed", 142, 3),
    both("lengthErrorMargin", 145, 4),
    both("peelStopTime", 149, 3),
    both("slowUpSteps", 152, 3),
    both("slowUpStartSpeed", 155, 3),
    both("extRewindTorque", 158, 3),
    {kConstant, constant(161, 1, 0), {}},
    first_only("forcedIssueExtRewinder", 162, 1),
    first_only("densityRateColdDirect", 163, 3),
    {kConstant, constant(166, 6, 0), {}},
    second_only("speedTorqueFactor", 161, 3),
    second_only("transferTorqueFactor", 164, 3),
    second_only("rewindSwitchWidth", 167, 2),
    second_only("rewindTimeWide", 169, 1),
    second_only("rewindTimeNarrow", 170, 1),
    {kConstant, {}, constant(171, 1, 0)},
    both("headWidth", 172, 4),
    both("totalLines", 176, 4, U),
    second_only("cut", 180, 1),
    second_only("cutUnit", 181, 3),
    {kConstant, {}, constant(184, 1, 0)},
    second_only("historyT0", 185, 2),
    second_only("autoCutterOffset", 187, 4),
    second_only("headCheck", 191, 1),
    second_only("headCheckTiming", 192, 1),
    second_only("headCheckCount", 193, 4),
    second_only("cutterSensorSensitivity", 197, 3),
    second_only("speedAdjust", 200, 1),
    second_only("startSpeedCount", 201, 4),
    second_only("speedMinusCount", 205, 3),
});

// First column KV-5200T, second KV-5200T 24dpm.
constexpr auto kLayoutB = std::to_array<PairRow>({
    wide("labelWidth", 8, 8, 4, 4, U),
    wide("labelLength", 12, 12, 4, 5, U),
    wide("gap", 16, 17, 3, 4),
    pair("speed", 19, 21, 3),
    pair("density", 22, 24, 3),
    pair("labelType", 25, 27, 1),
    pair("ext", 26, 28, 1),
    pair("peel", 27, 29, 1),
    pair("cut", 28, 30, 1),
    {kConstant, constant(29, 1, 0), constant(31, 1, 0)},
    pair("sensorDetection", 30, 32, 1),
    pair("sensorType", 31, 33, 1),
    pair("autoFeed", 32, 34, 1),
    pair("extRewinderType", 33, 35, 1),
    pair("startErrorDisplay", 34, 36, 1),
    pair("shiftRight", 35, 37, 3),
    pair("shiftDown", 38, 40, 3),
    pair("copies", 41, 43, 4),
    pair("ribbonWidth", 45, 47, 3),
    pair("ribbonSaveRatio", 48, 50, 2),
    pair("cutUnit", 50, 52, 4),
    {kConstant, constant(54, 1, 0), constant(56, 1, 0)},
    pair("backFeedLongLabels", 55, 57, 1),
    pair("densityTempRate", 56, 58, 2),
    pair("peelPreFeed", 58, 60, 3),
    pair("historyControl", 61, 63, 1),
    pair("historyT1", 62, 64, 2),
    pair("historyT2", 64, 66, 2),
    pair("historyT3", 66, 68, 2),
    pair("historyT0", 68, 70, 2),
    pair("gapSensorOffset", 70, 72, 4),
    pair("markSensorOffset", 74, 76, 4),
    pair("platformOffset", 78, 80, 3),
    pair("cutterOffset", 81, 83, 3),
    pair("autoCutterOffset", 84, 86, 4),
    pair("paperOutSensitivity", 88, 90, 2),
    pair("peelSensorSensitivity", 90, 92, 2),
    pair("ribbonSensorSensitivity", 92, 94, 2),
    pair("headCheck", 94, 96, 1),
    pair("headCheckTiming", 95, 97, 1),
    pair("headCheckCount", 96, 98, 4),
    pair("startDensityFactor", 100, 102, 3),
    pair("gapDetectLevel", 103, 105, 3),
    pair("gapPlusTolerance", 106, 108, 3),
    pair("gapMinusTolerance", 109, 111, 3),
    pair("gapMeasureMinWidth", 112, 114, 3),
    pair("markDetectLevel", 115, 117, 3),
    pair("platenPreFeed", 118, 120, 3),
    pair("lengthErrorMargin", 121, 123, 4),
    pair("peelStopTime", 125, 127, 3),
    pair("slowUpSteps", 128, 130, 3),
    pair("slowUpStartSpeed", 131, 133, 3),
    pair("ribbonErrorCount", 134, 136, 3),
    pair("cutterSpeedRate", 137, 139, 3),
    pair("cutAdjust1", 140, 142, 3),
    pair("cutAdjust2", 143, 145, 3),
    pair("cutAdjust3", 146, 148, 3),
    pair("backfeedPeel", 149, 151, 3),
    wide("backfeedAutoCut", 152, 154, 2, 3),
    pair("backfeedMaxLength", 154, 157, 2),
    pair("backfeedSavePeel", 156, 159, 3),
    pair("frontRewinderTorqueWide", 159, 162, 3),
    pair("frontRewinderTorqueNarrow", 162, 165, 3),
    pair("bottomRewinderTorqueWide", 165, 168, 3),
    pair("bottomRewinderTorqueNarrow", 168, 171, 3),
    pair("extRewindTorqueRange", 171, 174, 3),
    pair("intRewindTorqueWide", 174, 177, 3),
    pair("intRewindTorqueNarrow", 177, 180, 3),
    pair("reverseTorqueAdjust", 180, 183, 3),
    pair("reverseTorqueContinuous", 183, 186, 2),
    pair("reverseSpeed", 185, 188, 2),
    pair("forwardDelay", 187, 190, 2),
    pair("forwardDelayContinuous", 189, 192, 2),
    pair("reverseDelay", 191, 194, 2),
    pair("frontTorqueMin", 193, 196, 2),
    pair("frontTorqueMax", 195, 198, 2),
    pair("frontTorqueAdjust", 197, 200, 3),
    pair("slowUpTorqueSplit", 200, 203, 2),
    pair("slowUpTorqueSplitFeed", 202, 205, 2),
    pair("feedTorqueDrop1", 204, 207, 2),
    pair("feedTorqueDrop2", 206, 209, 2),
    pair("feedTorqueDrop3", 208, 211, 2),
    pair("ribbonStartBoost", 210, 213, 2),
    pair("saveFrontTorqueLarge", 212, 215, 2),
    pair("saveFrontTorqueSmall", 214, 217, 2),
    pair("saveRearTorqueLarge", 216, 219, 2),
    pair("saveRearTorqueSmall", 218, 221, 2),
    pair("rearTorqueLarge", 220, 223, 2),
    pair("rearTorqueSmall", 222, 225, 2),
    pair("rearTorqueBackfeed", 224, 227, 2),
    pair("tempTorqueChange", 226, 229, 2),
    pair("rearTorqueStop", 228, 231, 2),
    pair("intReverseTorque", 230, 233, 2),
    pair("intReverseTorqueFeed", 232, 235, 2),
    pair("intReverseTorqueFeedNarrow", 234, 237, 2),
    pair("intReverseTorquePreFeed", 236, 239, 2),
    pair("intReverseTorquePreFeedNarrow", 238, 241, 2),
    {kConstant, constant(240, 1, 0), {}},
    pair("forcedIssueExtRewinder", 241, 243, 1),
    pair("backfeedSaveContinuous", 242, 244, 3),
    pair("saverDelayContinuous", 245, 247, 3),
    pair("saverDelayEnd", 248, 250, 3),
    {kConstant, constant(251, 1, 0), {}},
    pair("headWidth", 252, 253, 4),
    wide("totalLines", 256, 257, 4, 5, U),
});

// Counts the rows whose chosen column has a nonzero width; it is evaluated at compile time and
// used as pick's array size. For rows {both(...), second_only(...)} it gives 1 for the first
// column and 2 for the second.
template <std::size_t N>
constexpr std::size_t count_present(const std::array<PairRow, N>& rows, bool second) {
  std::size_t count = 0;
  // The comparison adds 0 or 1 per row.
  for (const PairRow& row : rows) count += (second ? row.second : row.first).width != 0;
  return count;
}

// Copies the present slots of one column, in table order, into an array of Count entries. With
// Count taken from count_present on the same rows and column, k ends exactly at Count and every
// entry is filled.
template <std::size_t Count, std::size_t N>
constexpr std::array<SpecField, Count> pick(const std::array<PairRow, N>& rows, bool second) {
  std::array<SpecField, Count> fields{};
  std::size_t k = 0;
  for (const PairRow& row : rows) {
    const Slot& slot = second ? row.second : row.first;
    // The row name is copied as is, so fixed-digit rows appear under the name "constant".
    if (slot.width != 0) fields[k++] = {row.name, slot.offset, slot.width, slot.kind, slot.constant};
  }
  return fields;
}

// Every byte after the header belongs to exactly one field, in order.
template <std::size_t Count>
constexpr bool covers(const std::array<SpecField, Count>& fields, std::size_t size) {
  // Bytes 0 to 7 are the header, so the first field must start at 8. Each later field must begin
  // where the previous one ended: labelWidth 8+4 gives labelLength at 12, and 12+4 gives gap at
  // 16.
  std::size_t next = 8;
  for (const SpecField& field : fields) {
    if (field.offset != next) return false;
    next += field.width;
  }
  // The last field must end exactly at the record size. For the KV-730Ne, totalLines at 176 with
  // width 4 ends at 180.
  return next == size;
}

// Each array's size comes from the same table and column it is picked from. Rows of the other
// model are skipped, so their offsets may interleave out of order in the shared table.
constexpr auto kLayout730 = pick<count_present(kLayoutAD, false)>(kLayoutAD, false);
constexpr auto kLayout8800 = pick<count_present(kLayoutAD, true)>(kLayoutAD, true);
constexpr auto kLayout5200 = pick<count_present(kLayoutB, false)>(kLayoutB, false);
constexpr auto kLayout5200x24 = pick<count_present(kLayoutB, true)>(kLayoutB, true);

// An edit to a table that leaves a gap, overlaps two fields or changes the total size now fails
// the build. For the KV-8800T, gapMeasureMinWidth ends at 134, slowUpStepsTransfer covers 134 to
// 136, and markDetectLevel starts at 137. For the KV-730Ne, the two constants at 134 and 135 fill
// the same span.
static_assert(covers(kLayout730, 180));
static_assert(covers(kLayout8800, 208));
static_assert(covers(kLayout5200, 260));
static_assert(covers(kLayout5200x24, 262));

}  // namespace

// The spans point at namespace-scope constexpr arrays, so they stay valid for the life of the
// program.
std::span<const SpecField> spec_layout(Model model) {
  switch (model) {
    case Model::Kv730Ne: return kLayout730;
    case Model::Kv5200T: return kLayout5200;
    case Model::Kv5200T24: return kLayout5200x24;
    case Model::Kv8800T: return kLayout8800;
  }
  // Reached only for a Model value outside the four cases; the caller then gets no fields.
  return {};
}

}  // namespace kvprinter
