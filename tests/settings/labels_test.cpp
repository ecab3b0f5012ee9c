// The combined label list and the attributes of labels by identifier.
#include <cstring>

#include "settings_fixture.h"

namespace settings_test {
namespace {

using kv::LabelRecord;
using kv::SettingsImage;

// The record starts zeroed, so a name shorter than its field ends with a terminator, and an empty
// name leaves the slot unnamed. Each attribute is given a value that the attribute tests can tell
// apart from a built-in label's answer or from a fallback.
LabelRecord UserLabel(const char16_t* name, LONG labelId, LONG width, LONG length) {
  LabelRecord label{};
  std::u16string_view text(name);
  std::copy(text.begin(), text.end(), label.name);
  label.labelId = labelId;
  label.width = width;
  label.length = length;
  label.marginLeft = 11;
  label.marginTop = 12;
  label.marginRight = 13;
  label.marginBottom = 14;
  label.gap = 31;
  label.labelType = 1;
  label.sensorType = 1;
  label.speed = 120;
  label.density = 44;
  label.sensorDetect = 0;
  label.issueMode = 3;
  label.feedAtJobEnd = 0;
  label.ribbonWidth = 70;
  label.cutEveryUnit = 1;
  label.cutUnit = 5;
  label.backfeedLongLabels = 0;
  label.headCheck = 0;
  label.headCheckTiming = 1;
  label.headCheckCount = 25;
  return label;
}

// KV-730Ne defaults (no printer: the first model) with user labels in slots
// 1 and 3; slot 5 holds a label whose name is empty.
class LabelList : public ::testing::Test {
 protected:
  void SetUp() override {
    kv::BuildDefaultSettings(image, nullptr, u"KV730");
    image.device.userLabels[1] = UserLabel(u"Alpha", 261, 500, 300);
    image.device.userLabels[3] = UserLabel(u"Beta", 263, 600, 320);
    image.device.userLabels[5] = UserLabel(u"", 265, 700, 340);
  }
  // The buffer is pre-filled with '#', so anything LabelNameAt did not overwrite would show in the
  // result. chars is the buffer size handed to it, counted in characters.
  std::u16string NameAt(int index, int chars = kv::kLabelNameChars) {
    WCHAR buffer[64];
    std::fill(std::begin(buffer), std::end(buffer), u'#');
    kv::LabelNameAt(image, index, buffer, chars);
    return buffer;
  }
  SettingsImage image;
};

// The list starts with the catalogue, whose four entries are 257, 258, 259 and then the custom
// label 256. Named user slots follow in slot order, so slots 1 and 3 become indices 4 and 5.
// Indices 6 and -1 lie outside the list and give -1, an empty name and a zero size.
TEST_F(LabelList, CatalogueThenNonEmptySlotsInOrder) {
  EXPECT_EQ(kv::CatalogueCount(image), 4);
  const struct {
    int index;
    LONG labelId;
    const char16_t* name;
    LONG width, length;
  } cases[] = {
      {0, 257, u"幅80mm×長さ55mmラベル", 800, 550}, {1, 258, u"幅60mm×長さ40mmラベル", 600, 400},
      {2, 259, u"幅40mm×長さ28mmラベル", 400, 280}, {3, 256, u"カスタムラベル", 800, 550},
      {4, 261, u"Alpha", 500, 300},                {5, 263, u"Beta", 600, 320},
      {6, -1, u"", 0, 0},                          {-1, -1, u"", 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.index);
    EXPECT_EQ(kv::LabelIdAt(image, c.index), c.labelId);
    EXPECT_EQ(NameAt(c.index), c.name);
    kv::LabelSize size = kv::LabelSizeAt(image, c.index);
    EXPECT_EQ(size.width, c.width);
    EXPECT_EQ(size.length, c.length);
    // Only entries that exist are looked up back by identifier, since -1 names no label.
    if (c.labelId >= 0) {
      EXPECT_EQ(kv::LabelIndexOf(image, c.labelId), c.index);
    }
  }
  // UserSlotOf maps the n-th user entry to its slot. Entry 0 is slot 1 and entry 1 is slot 3;
  // there is no entry 2, and -1 is rejected.
  EXPECT_EQ(kv::UserSlotOf(image, 0), 1);
  EXPECT_EQ(kv::UserSlotOf(image, 1), 3);
  EXPECT_EQ(kv::UserSlotOf(image, 2), -1);
  EXPECT_EQ(kv::UserSlotOf(image, -1), -1);
  EXPECT_EQ(kv::LabelIndexOf(image, 999), -1);
}

// Slot 5 has identifier 265 but an empty name, so it is left out of the list. Attribute lookups go
// by identifier and still find it; margins do not.
TEST_F(LabelList, EmptyNamedSlotIsOutOfTheListButItsAttributesAreFound) {
  EXPECT_EQ(kv::LabelIndexOf(image, 265), -1);
  EXPECT_EQ(kv::LabelSpeed(image, 265), 120);
  EXPECT_EQ(kv::LabelGap(image, 265), 31);
  kv::Margins margins = kv::LabelMargins(image, 265);  // margins need a named label
  // An unknown label gets -1 on each side, so the four margins sum to -4.
  EXPECT_EQ(margins.left + margins.top + margins.right + margins.bottom, -4);
}

// Clearing slot 1's name drops Alpha from the list. Beta moves from index 5 to 4 and keeps its
// identifier, 263.
TEST_F(LabelList, RemovingALabelShiftsTheLaterOnesButNotTheirIdentifiers) {
  image.device.userLabels[1].name[0] = 0;
  EXPECT_EQ(kv::LabelIndexOf(image, 263), 4);
  EXPECT_EQ(kv::LabelIdAt(image, 4), 263);
  EXPECT_EQ(kv::LabelIndexOf(image, 261), -1);
}

// A named user slot with a catalogue identifier hides the catalogue entry from LabelIndexOf. The
// lookup returns the user entry at index 4 instead of 1.
TEST_F(LabelList, UserLabelWinsOverCatalogueEntryWithItsIdentifier) {
  image.device.userLabels[0] = UserLabel(u"Shadow", 258, 100, 100);
  EXPECT_EQ(kv::LabelIndexOf(image, 258), 4);
  // The size follows the identifier: 258 is a built-in label.
  EXPECT_EQ(kv::LabelSizeAt(image, 4).width, 600);
}

// Index 3 is the custom label, and its size is read from the devmode's custom record.
TEST_F(LabelList, CustomSizeComesFromTheDevmode) {
  image.devmode.customLabel.width = 432;
  image.devmode.customLabel.length = 1234;
  kv::LabelSize size = kv::LabelSizeAt(image, 3);
  EXPECT_EQ(size.width, 432);
  EXPECT_EQ(size.length, 1234);
}

// chars counts the terminator. A size of 3 yields two characters, 1 yields only the terminator,
// and 0 writes nothing. A slot name with no terminator yields exactly kLabelNameChars characters,
// even when the buffer is larger.
TEST_F(LabelList, NamesAreCutToTheBufferAndUnterminatedSlotNamesToTheirField) {
  EXPECT_EQ(NameAt(4, 3), u"Al");
  EXPECT_EQ(NameAt(0, 1), u"");
  std::fill(std::begin(image.device.userLabels[1].name), std::end(image.device.userLabels[1].name), u'x');
  EXPECT_EQ(NameAt(4, 64), std::u16string(kv::kLabelNameChars, u'x'));
  WCHAR untouched[2] = {u'#', 0};
  kv::LabelNameAt(image, 4, untouched, 0);
  EXPECT_EQ(untouched[0], u'#');
}

// Identifier 256 takes the devmode's custom margins. Built-in labels have zero margins, a user
// label has its slot's margins, and an unknown identifier gets -1 on every side.
TEST_F(LabelList, MarginsByIdentifier) {
  image.devmode.customLabel.marginLeft = 5;
  image.devmode.customLabel.marginTop = 6;
  image.devmode.customLabel.marginRight = 7;
  image.devmode.customLabel.marginBottom = 8;
  const struct {
    LONG labelId;
    kv::Margins margins;
  } cases[] = {
      {256, {5, 6, 7, 8}}, {257, {0, 0, 0, 0}}, {259, {0, 0, 0, 0}}, {263, {11, 12, 13, 14}}, {777, {-1, -1, -1, -1}},
  };
  for (const auto& c : cases) {
    kv::Margins margins = kv::LabelMargins(image, c.labelId);
    EXPECT_EQ(margins.left, c.margins.left) << c.labelId;
    EXPECT_EQ(margins.top, c.margins.top) << c.labelId;
    EXPECT_EQ(margins.right, c.margins.right) << c.labelId;
    EXPECT_EQ(margins.bottom, c.margins.bottom) << c.labelId;
  }
  // CurrentMargins looks up whichever label the devmode's labelId selects.
  image.devmode.labelId = 777;
  EXPECT_EQ(kv::CurrentMargins(image).top, -1);
  image.devmode.labelId = 263;
  EXPECT_EQ(kv::CurrentMargins(image).top, 12);
}

// Each getter is checked for four identifiers: a built-in label (258, from the first model's
// tables), the custom label (256, from the devmode's record with speed changed to 111), a user
// label (261), and an unknown identifier. The unknown identifier's fallback differs from attribute
// to attribute.
TEST_F(LabelList, AttributesByIdentifierWithTheirFallbacks) {
  image.devmode.customLabel = UserLabel(u"custom", 256, 800, 550);
  image.devmode.customLabel.speed = 111;
  using Getter = LONG (*)(const SettingsImage&, LONG);
  const struct {
    const char* name;
    Getter get;
    LONG builtIn, custom, user, fallback;
  } getters[] = {
      {"gap", kv::LabelGap, 20, 31, 31, 0},
      {"speed", kv::LabelSpeed, 100, 111, 120, 0},
      {"density", kv::LabelDensity, 58, 44, 44, -1},
      {"label type", kv::LabelType, 0, 1, 1, 0},
      {"sensor type", kv::LabelSensorType, 0, 1, 1, -1},
      {"sensor detection", kv::LabelSensorDetect, 1, 0, 0, -1},
      {"issue mode", kv::LabelIssueMode, 0, 3, 3, 0},
      {"feed at job end", kv::LabelFeedAtJobEnd, 1, 0, 0, 1},
      {"ribbon width", kv::LabelRibbonWidth, 0, 70, 70, 0},
      {"cut every unit", kv::LabelCutEveryUnit, 1, 1, 1, 1},
      {"cut unit", kv::LabelCutUnit, 1, 5, 5, 1},
      {"back-feed", kv::LabelBackfeedLongLabels, 1, 0, 0, 1},
      {"head check", kv::LabelHeadCheck, 1, 0, 0, 1},
      {"check timing", kv::LabelHeadCheckTiming, 0, 1, 1, 0},
      {"check count", kv::LabelHeadCheckCount, 1, 25, 25, 1},
  };
  for (const auto& g : getters) {
    EXPECT_EQ(g.get(image, 258), g.builtIn) << g.name;
    EXPECT_EQ(g.get(image, 256), g.custom) << g.name;
    EXPECT_EQ(g.get(image, 261), g.user) << g.name;
    EXPECT_EQ(g.get(image, 4242), g.fallback) << g.name;
  }
}

// Any flag other than 1 counts as off. For 0, 2 and -1 alike the cut unit reads 9999 instead of
// the slot's 5.
TEST_F(LabelList, CutUnitIs9999WheneverCuttingEveryUnitIsOff) {
  for (LONG flag : {0, 2, -1}) {
    image.device.userLabels[1].cutEveryUnit = flag;
    EXPECT_EQ(kv::LabelCutUnit(image, 261), 9999) << flag;
  }
}

class ModelLabels : public SpoolerTest {};

// Rows are in model index order. The three built-in labels share the model's speed and density,
// and the resolution, head width and custom size limits all come from the model as well.
TEST_F(ModelLabels, BuiltInAttributesAndLimitsFollowTheModel) {
  const struct {
    LONG speed, density;
    kv::Resolution resolution;
    LONG headMm, headDots;
    kv::SizeLimits limits;
  } models[] = {
      {100, 58, {203, 203, 287, 8}, 80, 640, {200, 230, 800, 5000}},
      {150, 70, {305, 305, 431, 12}, 128, 1536, {200, 10, 1280, 5000}},
      {80, 70, {610, 610, 863, 24}, 112, 2688, {200, 10, 1120, 2500}},
      {100, 60, {305, 305, 431, 12}, 80, 960, {200, 230, 800, 5000}},
  };
  for (int model = 0; model < kv::kModelCount; ++model) {
    SCOPED_TRACE(model);
    SettingsImage image = Defaults(model);
    const auto& expected = models[model];
    for (LONG labelId : {257, 258, 259}) {
      EXPECT_EQ(kv::LabelSpeed(image, labelId), expected.speed);
      EXPECT_EQ(kv::LabelDensity(image, labelId), expected.density);
    }
    kv::Resolution resolution = kv::ResolutionOf(image);
    EXPECT_EQ(resolution.xDpi, expected.resolution.xDpi);
    EXPECT_EQ(resolution.yDpi, expected.resolution.yDpi);
    EXPECT_EQ(resolution.diagonalDpi, expected.resolution.diagonalDpi);
    EXPECT_EQ(resolution.dotsPerMm, expected.resolution.dotsPerMm);
    EXPECT_EQ(kv::HeadWidthMm(image), expected.headMm);
    EXPECT_EQ(kv::HeadWidthDots(image), expected.headDots);
    kv::SizeLimits limits = kv::CustomSizeLimits(image);
    EXPECT_EQ(limits.minWidth, expected.limits.minWidth);
    EXPECT_EQ(limits.minLength, expected.limits.minLength);
    EXPECT_EQ(limits.maxWidth, expected.limits.maxWidth);
    EXPECT_EQ(limits.maxLength, expected.limits.maxLength);
  }
}

// A negative or too-large model index reads as the first entry of kModels; the test compares
// addresses, not contents.
TEST(Model, DamagedModelIndexReadsAsTheFirstModel) {
  SettingsImage image{};
  for (LONG index : {-1, 4, 1000}) {
    image.device.modelIndex = index;
    EXPECT_EQ(&kv::ModelOf(image), &kv::kModels[0]) << index;
  }
}

}  // namespace
}  // namespace settings_test
