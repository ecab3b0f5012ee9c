// The field tables of the label editor and the rules between its fields.
#include "labels/label_rules.h"

#include <algorithm>
#include <cstdlib>
#include <string>

namespace kv::ui {
namespace {

// Speeds are in mm/s and lengths in tenths of a millimetre (330 is 33.0 mm). Divide answers
// kHighestDensity + 1, which DensityLimit then clamps to the cap.
constexpr LONG kPeelMaxSpeed = 100;
constexpr LONG kCutMinLength = 330;
constexpr LONG kCutMinGap = 30;
constexpr LONG kHighestDensity = 99;

// KV-730Ne densities by speed, from 70 to 150 mm/s in steps of 10: direct
// thermal in percent, thermal transfer in tenths.
constexpr LONG kDirectDensity730[] = {57, 58, 59, 60, 61, 63, 64, 65, 66};
constexpr LONG kTransferDensity730[] = {511, 539, 567, 504, 532, 560, 588, 616, 637};
// KV-8800T head energy factors by speed, from 70 to 150 mm/s.
constexpr LONG kEnergy8800[] = {47524, 50489, 53006, 55125, 56885, 58319, 59454, 60314, 60918};
// AtSpeed maps tens with (tens - 70) / 10, so 70 gives index 0 and 150 gives index 8, covering the
// nine entries.
constexpr LONG kTableLowSpeed = 70, kTableHighSpeed = 150;

// tens must be a multiple of 10 between 70 and 150; callers clamp and round down first.
LONG AtSpeed(const LONG (&table)[9], LONG tens) { return table[(tens - kTableLowSpeed) / 10]; }

// A divisor of the history formulas that maintenance values can drive to
// zero or below means no limit from the history control.
LONG Divide(long long dividend, long long divisor) {
  // The cap of 1000000 keeps the quotient inside LONG.
  return divisor <= 0 ? kHighestDensity + 1 : static_cast<LONG>(std::min<long long>(dividend / divisor, 1000000));
}

LONG Limit730(const PrinterSpecAD& spec, LONG speed, LONG labelType) {
  const LONG s = std::clamp(speed, kTableLowSpeed, kTableHighSpeed);
  // w is the speed rounded down to tens and f is the remainder; for example, 125 gives w 120 and f
  // 5.
  const LONG w = s / 10 * 10, f = s - w;
  LONG v;
  if (labelType == 1) {
    const auto T = [](LONG tens) { return AtSpeed(kTransferDensity730, tens); };
    // At 150 the general formula would read T(160), which is outside the table.
    if (s == 150 || s == 90) {
      v = T(s);
    } else if (s > 90 && s < 100) {
      // The table steps down from 90 to 100 mm/s; this stretch starts just below T(90).
      const LONG start = T(90) - 9;
      v = start + ((T(100) - start) * f) / 10;
    } else {
      // This interpolates linearly. For example, a transfer label at 125: T(120) = 560 and T(130)
      // = 588, so v = 560 + 28 * 5 / 10 = 574.
      v = T(w) + ((T(w + 10) - T(w)) * f) / 10;
    }
  } else {
    const auto D = [](LONG tens) { return 10 * AtSpeed(kDirectDensity730, tens); };
    // Direct values are scaled by 10 so both branches are in tenths; for example, 100 mm/s gives
    // D(100) = 600, and without history control the limit is 60.
    v = s == 150 ? D(150) : D(w) + ((D(w + 10) - D(w)) * f) / 10;
  }
  if (!spec.historyControl) return v / 10;
  // For example, v = 600 and historyT1 = 0 give 6000 / 100 = 60. A historyT1 of 50 or more makes
  // the divisor nonpositive.
  return Divide(10LL * v, 2LL * (50 - spec.historyT1));
}

long long HistoryDivisor(const PrinterSpecAD& spec) {
  // Large maintenance values can make this zero or negative.
  return 100LL - 2LL * spec.historyT1 - 2LL * spec.historyT2 - spec.historyT3;
}

LONG Limit5200(const PrinterSpecAD& spec, LONG speed) {
  const LONG t = speed >= 70 && speed <= 79 ? 49 : 50;
  // With history control the limit is 100 * t / divisor; a divisor of 100 gives t itself.
  return spec.historyControl ? Divide(100LL * t, HistoryDivisor(spec)) : t;
}

LONG Limit8800(const PrinterSpecAD& spec, LONG speed) {
  const LONG s = std::clamp(speed, kTableLowSpeed, kTableHighSpeed);
  // The speed is rounded down to tens, with no interpolation here.
  const LONG t = AtSpeed(kEnergy8800, s / 10 * 10);
  // For example, 100 mm/s reads 55125, which gives 55.
  if (!spec.historyControl) return t / 1000;
  const long long divisor = HistoryDivisor(spec);
  // Here a nonpositive divisor gives the cap directly, instead of Divide's value above it.
  if (divisor <= 0) return kHighestDensity;
  // For example, t = 55125, divisor 100 and densityRateWarm 0 give 55125 / 1000 = 55.
  return Divide(100LL * t / divisor, (spec.densityRateWarm + 40LL) * 25);
}

}  // namespace

//                                  default, min, max, characters
const FieldTable kLabelFieldTables[kModelCount] = {
    {{800, 200, 800, 5}, {550, 230, 5000, 5}, {20, 0, 9990, 5}, {0, 0, 4990, 5}, {0, 0, 790, 5},
     {100, 70, 150, 3}, {58, 1, 99, 3}},
    {{1280, 200, 1280, 5}, {600, 10, 5000, 5}, {20, 0, 9990, 5}, {0, 0, 4990, 5}, {0, 0, 790, 5},
     {150, 70, 200, 3}, {70, 1, 99, 3}},
    {{1120, 200, 1120, 5}, {600, 10, 2500, 5}, {20, 0, 9990, 5}, {0, 0, 4990, 5}, {0, 0, 790, 5},
     {80, 70, 100, 3}, {70, 1, 99, 3}},
    {{800, 200, 800, 5}, {550, 230, 5000, 5}, {20, 0, 9990, 5}, {0, 0, 4990, 5}, {0, 0, 790, 5},
     {100, 70, 150, 3}, {60, 1, 99, 3}},
};

int IssueModeCount(int model) { return model == kModelKV730Ne ? 3 : 4; }

ValueRange FieldRange(const FieldTable& table, int model, int field, LONG issueMode) {
  ValueRange range{table[field].minimum, table[field].maximum};
  // Peel caps speed at 100. Cut on the KV-8800T raises minimums only, so a table minimum that is
  // already higher is kept.
  if (field == kSpeed && issueMode == kIssuePeel) range.maximum = std::min(range.maximum, kPeelMaxSpeed);
  if (model == kModelKV8800T && issueMode == kIssueCut) {
    if (field == kLength) range.minimum = std::max(range.minimum, kCutMinLength);
    if (field == kGap) range.minimum = std::max(range.minimum, kCutMinGap);
  }
  return range;
}

LONG DensityLimit(const SettingsImage& image, LONG speed, LONG labelType) {
  // Every model reads the A/D copies; the KV-5200T defaults fill them too.
  const PrinterSpecAD& spec = image.device.specAD;
  LONG limit;
  switch (image.device.modelIndex) {
    case kModelKV5200T:
    case kModelKV5200T24: limit = Limit5200(spec, speed); break;
    case kModelKV8800T: limit = Limit8800(spec, speed); break;
    default: limit = Limit730(spec, speed, labelType); break;
  }
  // The clamp turns Divide's 100 into 99 and any limit below 1 into 1.
  return std::clamp(limit, LONG{1}, kHighestDensity);
}

bool FeedAtJobEndOffered(const SettingsImage& image, LONG issueMode) {
  const bool layoutB = ModelOf(image).layout == SpecLayout::B;
  const LONG autoFeed = layoutB ? image.device.specB.autoFeedAfterIssue : image.device.specAD.autoFeedAfterIssue;
  // Continuous and cut offer the box unless auto-feed is 1. The rewinder needs auto-feed 0, and on
  // layout B also external rewinder type 0, or type 1 with forced issue. Every other mode, peel
  // among them, never offers it.
  switch (issueMode) {
    case kIssueContinuous:
    case kIssueCut: return autoFeed != 1;
    case kIssueRewinder: {
      if (autoFeed != 0) return false;
      if (!layoutB) return true;
      const PrinterSpecB& spec = image.device.specB;
      return spec.extRewinderType == 0 || (spec.extRewinderType == 1 && spec.forcedIssueExtRewinder == 1);
    }
    default: return false;
  }
}

// Digits are kept, and for lengths the first point; the text is rewritten in place. It answers
// true when anything was removed; for example, a length "1.2.3a" becomes "1.23".
bool RepairNumberText(LPWSTR text, bool length) {
  bool point = false, changed = false;
  WCHAR* out = text;
  for (const WCHAR* in = text; *in; ++in) {
    const bool keep = (*in >= u'0' && *in <= u'9') || (length && *in == u'.' && !point);
    if (*in == u'.' && keep) point = true;
    if (keep)
      *out++ = *in;
    else
      changed = true;
  }
  *out = 0;
  return changed;
}

LONG ParseFieldText(LPCWSTR text, bool length) {
  // Digits after whole reaches the ceiling are ignored, so whole * 10 + tenths stays within LONG.
  constexpr LONG kCeiling = 10000000;  // tenths of it still fit
  LONG whole = 0, tenths = 0;
  bool point = false, tenthRead = false;
  for (; *text; ++text) {
    if (*text == u'.') {
      point = true;
    } else if (*text >= u'0' && *text <= u'9') {
      if (!point) {
        if (whole < kCeiling) whole = whole * 10 + (*text - u'0');
      } else if (!tenthRead) {
        // Only the first digit after the point counts, and other characters are skipped. For
        // example, a length "12.34" gives 123, and a whole-number field "12.5" gives 12.
        tenths = *text - u'0';
        tenthRead = true;
      }
    }
  }
  return length ? whole * 10 + tenths : whole;
}

void FormatFieldValue(LONG value, bool length, LPWSTR text, int chars) {
  // For example, a length value of 123 is formatted as "12.3".
  std::string formatted =
      length ? std::to_string(value / 10) + "." + std::to_string(std::abs(value % 10)) : std::to_string(value);
  int at = 0;
  // The text is cut to chars - 1 characters and terminated; with chars 0, nothing is written.
  for (; at < chars - 1 && at < static_cast<int>(formatted.size()); ++at) text[at] = formatted[at];
  if (chars > 0) text[at] = 0;
}

void DensityGuideKeyword(int model, RibbonKind ribbon, WCHAR (&keyword)[kGuideKeywordChars + 1]) {
  static constexpr const char16_t* kRibbons[] = {u"熱転写でワックスリボン使用時の濃度目安表",
                                                 u"熱転写でセミレジンリボン使用時の濃度目安表",
                                                 u"熱転写でレジンリボン使用時の濃度目安表"};
  // Any model other than the KV-730Ne and the KV-8800T uses the KV-5200T part.
  const char16_t* modelPart = model == kModelKV730Ne   ? u"（KV-730Ne）"
                              : model == kModelKV8800T ? u"（KV-8800T）"
                                                       : u"（KV-5200T）";
  std::u16string text = kRibbons[static_cast<int>(ribbon)];
  text += modelPart;
  // The text is cut to kGuideKeywordChars, and the buffer holds one more for the null that the
  // copy includes.
  text.resize(std::min<size_t>(text.size(), kGuideKeywordChars));
  std::char_traits<char16_t>::copy(keyword, text.c_str(), text.size() + 1);
}

}  // namespace kv::ui
