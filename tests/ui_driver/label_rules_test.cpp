// The rules between a label's fields: ranges by issue mode, the density
// limit with and without history control, when the feed check box is
// offered, typed numbers, the density-guide keywords.
#include <gtest/gtest.h>

#include <string>

#include "labels/label_rules.h"
#include "settings/catalogue.h"

namespace {

using namespace kv;
using namespace kv::ui;

// Builds a zeroed settings image for one model and loads that model's spec defaults. Every spec
// field that a test doesn't set therefore starts from the catalogue's values.
SettingsImage ImageOf(int model) {
  SettingsImage image = {};
  image.device.modelIndex = model;
  image.device.specAD = *kModels[model].specADDefaults;
  // The spec-B defaults are optional per model, so a model without them keeps an all-zero specB.
  // Spec-AD defaults are always copied.
  if (kModels[model].specBDefaults) image.device.specB = *kModels[model].specBDefaults;
  return image;
}

// Each case is checked against FieldRange with the field table of its own model. The same field
// can therefore get different bounds on different models and under different issue modes, such as
// speed 70–150 in continuous mode but 70–100 in peel mode on the KV730Ne.
TEST(LabelRules, RangesFollowTheIssueMode) {
  struct Case {
    int model, field;
    LONG issueMode, minimum, maximum;
  } cases[] = {
      {kModelKV730Ne, kSpeed, kIssueContinuous, 70, 150},  {kModelKV730Ne, kSpeed, kIssuePeel, 70, 100},
      {kModelKV5200T, kSpeed, kIssueCut, 70, 200},         {kModelKV5200T, kSpeed, kIssuePeel, 70, 100},
      {kModelKV5200T24, kSpeed, kIssueContinuous, 70, 100}, {kModelKV5200T24, kLength, kIssueCut, 10, 2500},
      {kModelKV8800T, kLength, kIssueCut, 330, 5000},      {kModelKV8800T, kLength, kIssueRewinder, 230, 5000},
      {kModelKV8800T, kGap, kIssueCut, 30, 9990},          {kModelKV8800T, kGap, kIssuePeel, 0, 9990},
      {kModelKV5200T, kGap, kIssueCut, 0, 9990},           {kModelKV5200T, kWidth, kIssueCut, 200, 1280},
      {kModelKV730Ne, kMarginLeft, kIssueCut, 0, 790},     {kModelKV8800T, kDensity, kIssuePeel, 1, 99},
  };
  for (const Case& c : cases) {
    const ValueRange range = FieldRange(kLabelFieldTables[c.model], c.model, c.field, c.issueMode);
    // The streamed model, field and mode name the failing case, because the table rows carry no
    // description.
    EXPECT_EQ(range.minimum, c.minimum) << c.model << " field " << c.field << " mode " << c.issueMode;
    EXPECT_EQ(range.maximum, c.maximum) << c.model << " field " << c.field << " mode " << c.issueMode;
  }
  // The number of issue modes depends on the model: three on the KV730Ne and four on the
  // KV5200T24.
  EXPECT_EQ(IssueModeCount(kModelKV730Ne), 3);
  EXPECT_EQ(IssueModeCount(kModelKV5200T24), 4);
}

// The history fields and the warm density rate are written into a fresh image for each row, so no
// row depends on another. The expected limits in the trailing notes are truncated quotients: 6000
// / 70 gives 85 and 5000 / 61 gives 81.
TEST(LabelRules, DensityLimit) {
  struct Case {
    const char* what;
    int model;
    LONG speed, labelType, history, t1, t2, t3, warm, limit;
  } cases[] = {
      {"730 direct between table steps", kModelKV730Ne, 105, 0, 0, 15, 2, 3, 10, 60},
      {"730 direct at the top", kModelKV730Ne, 150, 0, 0, 15, 2, 3, 10, 66},
      {"730 transfer at 90", kModelKV730Ne, 90, 1, 0, 15, 2, 3, 10, 56},
      {"730 transfer above 90", kModelKV730Ne, 95, 1, 0, 15, 2, 3, 10, 53},  // 558 + (504 - 558) * 5 / 10
      {"730 transfer at 150", kModelKV730Ne, 150, 1, 0, 15, 2, 3, 10, 63},
      {"730 history", kModelKV730Ne, 100, 0, 1, 15, 2, 3, 10, 85},            // 6000 / 70
      {"730 history divisor 0", kModelKV730Ne, 100, 0, 1, 50, 2, 3, 10, 99},
      {"730 history divisor negative", kModelKV730Ne, 100, 0, 1, 60, 2, 3, 10, 99},
      {"5200 history", kModelKV5200T, 150, 0, 1, 13, 3, 7, 10, 81},           // 5000 / 61
      {"5200 slow without history", kModelKV5200T24, 75, 0, 0, 13, 3, 7, 10, 49},
      {"5200 history divisor 0", kModelKV5200T, 150, 0, 1, 40, 5, 10, 10, 99},
      {"5200 history small divisor", kModelKV5200T, 150, 0, 1, 45, 4, 1, 0, 99},  // 5000 / 1 capped
      {"8800 without history", kModelKV8800T, 100, 1, 0, 14, 2, 14, 7, 55},
      {"8800 history", kModelKV8800T, 100, 0, 1, 14, 2, 14, 7, 86},  // (5512500 / 54) / 1175
      {"8800 history divisor negative", kModelKV8800T, 100, 0, 1, 39, 33, 64, 7, 99},
      {"8800 history warm rate at -40", kModelKV8800T, 100, 0, 1, 14, 2, 14, -40, 99},
  };
  for (const Case& c : cases) {
    SettingsImage image = ImageOf(c.model);
    image.device.specAD.historyControl = c.history;
    image.device.specAD.historyT1 = static_cast<SHORT>(c.t1);
    image.device.specAD.historyT2 = static_cast<SHORT>(c.t2);
    image.device.specAD.historyT3 = static_cast<SHORT>(c.t3);
    image.device.specAD.densityRateWarm = static_cast<SHORT>(c.warm);
    // The label type is passed apart from the image, so direct (0) and transfer (1) rows at the
    // same speed can expect different limits.
    EXPECT_EQ(DensityLimit(image, c.speed, c.labelType), c.limit) << c.what;
  }
}

// Whether the feed-at-job-end box is offered depends on the issue mode, on auto-feed and, on the
// 5200 models, on the external rewinder type and the forced-issue setting.
TEST(LabelRules, FeedAtJobEndOffered) {
  struct Case {
    int model;
    LONG autoFeed, rewinderType, forced, issueMode;
    bool offered;
  } cases[] = {
      {kModelKV730Ne, 0, 0, 0, kIssueContinuous, true}, {kModelKV730Ne, 1, 0, 0, kIssueContinuous, false},
      {kModelKV730Ne, 0, 0, 0, kIssuePeel, false},      {kModelKV730Ne, 0, 1, 0, kIssueRewinder, true},
      {kModelKV730Ne, 1, 0, 0, kIssueRewinder, false},  {kModelKV8800T, 0, 0, 0, kIssueCut, true},
      {kModelKV5200T, 0, 0, 0, kIssueRewinder, true},   {kModelKV5200T, 0, 1, 0, kIssueRewinder, false},
      {kModelKV5200T, 0, 1, 1, kIssueRewinder, true},   {kModelKV5200T24, 1, 0, 0, kIssueRewinder, false},
      {kModelKV5200T24, 1, 0, 0, kIssueCut, false},     {kModelKV5200T, 0, 0, 0, kIssueCut, true},
  };
  for (const Case& c : cases) {
    SettingsImage image = ImageOf(c.model);
    // Each model answers from its own printer-spec layout.
    if (c.model == kModelKV5200T || c.model == kModelKV5200T24) {
      image.device.specB.autoFeedAfterIssue = c.autoFeed;
      image.device.specB.extRewinderType = c.rewinderType;
      image.device.specB.forcedIssueExtRewinder = c.forced;
      // The spec-AD auto-feed flag is set to the opposite of the spec-B value. A 5200 case that
      // read the wrong layout would then get the wrong answer and fail.
      image.device.specAD.autoFeedAfterIssue = !c.autoFeed;
    } else {
      image.device.specAD.autoFeedAfterIssue = c.autoFeed;
    }
    EXPECT_EQ(FeedAtJobEndOffered(image, c.issueMode), c.offered)
        << c.model << " " << c.autoFeed << c.rewinderType << c.forced << " mode " << c.issueMode;
  }
}

// Length fields hold tenths. In "12.34" one decimal is kept and the rest is dropped, giving 123,
// and ".5" gives 5. Other fields lose the point, the minus sign and non-ASCII digits.
TEST(LabelRules, TypedNumbers) {
  struct Case {
    std::u16string typed;
    bool length;
    std::u16string repaired;
    LONG value;
  } cases[] = {
      {u"12.34", true, u"12.34", 123}, {u"12", true, u"12", 120},     {u"1a2", true, u"12", 120},
      {u"1.2.3", true, u"1.23", 12},   {u".5", true, u".5", 5},       {u"", true, u"", 0},
      {u"7.", true, u"7.", 70},        {u"1.5", false, u"15", 15},    {u"-80", false, u"80", 80},
      {u"９9", false, u"9", 9},        {u"99999999999999", false, u"99999999999999", 99999999},
  };
  for (const Case& c : cases) {
    WCHAR text[32];
    // The copy includes the terminator (size + 1). Thirty-two slots hold the longest typed text,
    // which has 14 characters.
    std::char_traits<char16_t>::copy(text, c.typed.c_str(), c.typed.size() + 1);
    // RepairNumberText is expected to return true exactly when it changed the text.
    EXPECT_EQ(RepairNumberText(text, c.length), c.repaired != c.typed);
    EXPECT_EQ(std::u16string(text), c.repaired);
    // The over-long digit string stays as typed but parses capped at 99999999.
    EXPECT_EQ(ParseFieldText(text, c.length), c.value) << std::string(c.repaired.begin(), c.repaired.end());
  }
  WCHAR shown[16];
  FormatFieldValue(123, true, shown, 16);
  EXPECT_EQ(std::u16string(shown), u"12.3");
  FormatFieldValue(5000, true, shown, 16);
  EXPECT_EQ(std::u16string(shown), u"500.0");
  // A three-slot buffer just fits "70" and its terminator.
  FormatFieldValue(70, false, shown, 3);
  EXPECT_EQ(std::u16string(shown), u"70");
}

TEST(LabelRules, DensityGuideKeywords) {
  // One slot more than the keyword length leaves room for the terminator.
  WCHAR keyword[kGuideKeywordChars + 1];
  DensityGuideKeyword(kModelKV730Ne, RibbonKind::Wax, keyword);
  EXPECT_EQ(std::u16string(keyword), u"熱転写でワックスリボン使用時の濃度目安表（KV-730Ne）");
  // The KV5200T24 shares the KV-5200T keyword.
  DensityGuideKeyword(kModelKV5200T24, RibbonKind::SemiResin, keyword);
  EXPECT_EQ(std::u16string(keyword), u"熱転写でセミレジンリボン使用時の濃度目安表（KV-5200T）");
  DensityGuideKeyword(kModelKV8800T, RibbonKind::Resin, keyword);
  EXPECT_EQ(std::u16string(keyword), u"熱転写でレジンリボン使用時の濃度目安表（KV-8800T）");
}

}  // namespace
