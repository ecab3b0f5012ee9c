// The rules that tie a label's fields together in the editor: the numeric
// fields of each model, the ranges the issue mode sets, the density limit,
// when the feed check box is offered, and how typed numbers are read.
#pragma once
#include <windows.h>

#include "settings/settings.h"

namespace kv::ui {

enum LabelField : int { kWidth, kLength, kGap, kMarginTop, kMarginLeft, kSpeed, kDensity, kLabelFieldCount };

enum IssueMode : LONG { kIssueContinuous = 0, kIssuePeel = 1, kIssueRewinder = 2, kIssueCut = 3 };

struct FieldLimits {
  LONG defaultValue, minimum, maximum;  // in the stored unit
  int chars;                            // what the edit box accepts
};
using FieldTable = FieldLimits[kLabelFieldCount];

// Numeric fields of the editor by model.
extern const FieldTable kLabelFieldTables[kModelCount];

struct ValueRange {
  LONG minimum, maximum;
  LONG Clamp(LONG value) const { return value < minimum ? minimum : value > maximum ? maximum : value; }
};

// Lengths are shown in millimetres with one decimal.
constexpr bool IsLengthField(int field) { return field <= kMarginLeft; }

// Issue modes the model offers: the automatic cutter needs a KV-5200T or the KV-8800T.
int IssueModeCount(int model);

// The range of a field while the label has that issue mode: peeling slows
// every model to 100 mm/s; automatic cutting on the KV-8800T needs at least
// 33 mm of length and 3 mm of gap.
ValueRange FieldRange(const FieldTable& table, int model, int field, LONG issueMode);

// The highest density the head may use at that speed and label type, from
// the history-control values of the layout-A/D printer spec, 1 to 99.
LONG DensityLimit(const SettingsImage& image, LONG speed, LONG labelType);

// Thermal-transfer labels narrower than 40 mm cannot be peeled.
inline constexpr LONG kPeelTransferMinWidth = 400;
constexpr bool PeelTooNarrow(const LabelRecord& label) {
  return label.labelType == 1 && label.issueMode == kIssuePeel && label.width < kPeelTransferMinWidth;
}

// Whether "feed at job end" is offered for that issue mode.
bool FeedAtJobEndOffered(const SettingsImage& image, LONG issueMode);

// Removes what may not be typed: everything but digits, and in a length
// field also every decimal point after the first. True when text changed.
bool RepairNumberText(LPWSTR text, bool length);
// A number as typed (an empty text is 0): lengths in 0.1 mm, a text
// without a point counting whole millimetres and digits after the first
// decimal dropped. Very long texts stop growing far above any range.
LONG ParseFieldText(LPCWSTR text, bool length);
// "%d" or whole and tenth parts.
void FormatFieldValue(LONG value, bool length, LPWSTR text, int chars);

// The help keyword of a density-guide button for the image's model.
enum class RibbonKind { Wax, SemiResin, Resin };
inline constexpr int kGuideKeywordChars = 64;
void DensityGuideKeyword(int model, RibbonKind ribbon, WCHAR (&keyword)[kGuideKeywordChars + 1]);

}  // namespace kv::ui
