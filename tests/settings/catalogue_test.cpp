// Defaults of every model, read back at the byte offsets of the persisted
// format, and the fixed catalogue.
#include <cstdlib>
#include <cstring>
#include <span>
#include <vector>

#include "settings/dither_patterns.h"
#include "settings_fixture.h"

namespace settings_test {
namespace {

using kv::SettingsImage;

// A value of the device settings at its offset there: s16 or s32.
LONG DeviceValue(const SettingsImage& image, size_t offset, size_t size) {
  // Offsets count from the start of image.device, not from the start of the image, so each table
  // row names a position inside the device settings block. The bytes are copied with memcpy rather
  // than read through a cast because an offset need not be aligned for SHORT or LONG.
  const BYTE* bytes = reinterpret_cast<const BYTE*>(&image.device) + offset;
  // Size 2 is read as a signed SHORT and widened, so a stored -2 comes back as -2. Any other size
  // falls through to a 4-byte read, so only 2 and 4 are meaningful in the tables.
  if (size == 2) {
    SHORT value;
    std::memcpy(&value, bytes, 2);
    return value;
  }
  LONG value;
  std::memcpy(&value, bytes, 4);
  return value;
}

// One row per persisted field: its byte offset and width in the device settings, then the expected
// default for each of the four models in model-index order.
struct SpecDefault {
  size_t offset, size;
  // Kept in the same order as the model indices, so the test can pick a column by building an
  // array of these four members and indexing it with the model.
  LONG kv730, kv5200, kv5200x24, kv8800;
};

// Layout A/D (offsets 156-287): KV-730Ne / KV-8800T values; the KV-5200T
// models fill only the copies of the history settings there.
constexpr SpecDefault kLayoutADDefaults[] = {
    {156, 2, 10, 0, 0, 10},     {158, 2, 10, 0, 0, 10},    {160, 2, 60, 0, 0, 90},    {162, 2, 70, 0, 0, 70},
    {164, 2, 70, 0, 0, 70},     {166, 2, 35, 0, 0, 35},    {168, 2, 10, 0, 0, 120},   {170, 2, 90, 0, 0, 90},
    {172, 2, 65, 0, 0, 65},     {174, 2, 16, 0, 0, 0},     {176, 2, 200, 0, 0, 200},  {178, 2, 50, 0, 0, 50},
    {180, 2, 60, 0, 0, 60},     {182, 2, 40, 0, 0, 40},    {184, 2, 60, 0, 0, 60},    {186, 2, 40, 0, 0, 40},
    {188, 2, 45, 0, 0, 45},     {190, 2, 45, 0, 0, 45},    {192, 2, -2, 0, 0, -2},    {194, 2, -4, 0, 0, -4},
    {196, 2, 20, 0, 0, 20},     {198, 2, 1, 0, 0, 1},      {200, 2, 0, 0, 0, 0},      {202, 2, 0, 0, 0, 0},
    {204, 4, 0, 0, 0, 0},       {208, 4, 1, 1, 1, 1},      {212, 2, 15, 13, 13, 14},  {214, 2, 2, 3, 3, 2},
    {216, 2, 3, 7, 7, 14},      {218, 2, 10, 0, 0, 7},     {220, 2, 10, 0, 0, 10},    {222, 2, 0, 0, 0, 0},
    {224, 4, 0, 0, 0, 0},       {228, 4, 1, 0, 0, 1},      {232, 2, 30, 0, 0, 60},    {234, 2, 365, 0, 0, 548},
    {236, 2, 365, 0, 0, 548},   {238, 2, 90, 0, 0, 158},   {240, 2, 165, 0, 0, 248},  {242, 2, 80, 0, 0, 80},
    {244, 2, 75, 0, 0, 75},     {246, 2, 60, 0, 0, 60},    {248, 2, 60, 0, 0, 48},    {250, 2, 0, 0, 0, 0},
    {252, 2, 0, 0, 0, 0},       {254, 2, 0, 0, 0, 0},      {256, 2, -5, 0, 0, 7},     {258, 2, 0, 0, 0, 0},
    {260, 2, 0, 0, 0, 24},      {262, 2, 0, 0, 0, 5},      {264, 2, 0, 0, 0, 750},    {266, 2, 0, 0, 0, 40},
    {268, 2, 0, 0, 0, 0},       {270, 2, 0, 0, 0, 3},      {272, 2, 0, 0, 0, 5},      {274, 2, 0, 0, 0, 305},
    {276, 2, 0, 0, 0, 75},      {278, 2, 0, 0, 0, 0},      {280, 4, 0, 0, 0, 0},      {284, 2, 0, 0, 0, 2200},
    {286, 2, 0, 0, 0, 1},
};

// Layout B (offsets 288-471): KV-5200T / 24dpm values; zero for the others.
constexpr SpecDefault kLayoutBDefaults[] = {
    {288, 4, 0, 1, 1, 0},       {292, 2, 0, 13, 13, 0},    {294, 2, 0, 3, 3, 0},      {296, 2, 0, 7, 7, 0},
    {298, 2, 0, 0, 0, 0},       {300, 4, 0, 1, 1, 0},      {304, 4, 0, 0, 0, 0},      {308, 2, 0, 1010, 2020, 0},
    {310, 2, 0, 1010, 2020, 0}, {312, 2, 0, 135, 270, 0},  {314, 2, 0, 220, 440, 0},  {316, 2, 0, 80, 80, 0},
    {318, 2, 0, 75, 75, 0},     {320, 2, 0, 60, 60, 0},    {322, 2, 0, 0, 0, 0},      {324, 2, 0, 0, 0, 0},
    {326, 2, 0, 0, 0, 0},       {328, 2, 0, 60, 20, 0},    {330, 2, 0, 10, 10, 0},    {332, 2, 0, 10, 10, 0},
    {334, 2, 0, 60, 60, 0},     {336, 2, 0, 70, 70, 0},    {338, 2, 0, 35, 35, 0},    {340, 2, 0, 200, 400, 0},
    {342, 2, 0, 90, 90, 0},     {344, 2, 0, 25, 25, 0},    {346, 2, 0, 16, 32, 0},    {348, 2, 0, 200, 200, 0},
    {350, 2, 0, 50, 50, 0},     {352, 4, 0, 0, 0, 0},      {356, 2, 0, 40, 40, 0},    {358, 2, 0, 7, 7, 0},
    {360, 2, 0, 10, 10, 0},     {362, 2, 0, 463, 926, 0},  {364, 4, 0, 0, 0, 0},      {368, 2, 0, 0, 0, 0},
    {370, 2, 0, 415, 830, 0},   {372, 4, 0, 0, 0, 0},      {376, 2, 0, 10, 10, 0},    {378, 2, 0, 26, 26, 0},
    {380, 2, 0, 19, 19, 0},     {382, 2, 0, 80, 80, 0},    {384, 2, 0, 60, 60, 0},    {386, 2, 0, 19, 19, 0},
    {388, 2, 0, 17, 17, 0},     {390, 2, 0, 2, 4, 0},      {392, 2, 0, 0, 0, 0},      {394, 2, 0, 0, 0, 0},
    {396, 2, 0, 0, 0, 0},       {398, 2, 0, 10, 10, 0},    {400, 2, 0, 50, 50, 0},    {402, 2, 0, 26, 26, 0},
    {404, 2, 0, 5, 5, 0},       {406, 2, 0, 75, 75, 0},    {408, 2, 0, 30, 30, 0},    {410, 2, 0, 10, 20, 0},
    {412, 2, 0, 80, 160, 0},    {414, 2, 0, 20, 20, 0},    {416, 2, 0, 20, 20, 0},    {418, 2, 0, 60, 60, 0},
    {420, 2, 0, 10, 10, 0},     {422, 2, 0, 1, 1, 0},      {424, 2, 0, 1, 1, 0},      {426, 2, 0, 58, 58, 0},
    {428, 2, 0, 16, 16, 0},     {430, 2, 0, 0, 0, 0},      {432, 2, 0, 50, 50, 0},    {434, 2, 0, 90, 90, 0},
    {436, 2, 0, 20, 20, 0},     {438, 2, 0, 0, 0, 0},      {440, 2, 0, 20, 20, 0},    {442, 2, 0, 1, 1, 0},
    {444, 2, 0, 17, 17, 0},     {446, 2, 0, 5, 5, 0},      {448, 2, 0, 60, 60, 0},    {450, 2, 0, 45, 45, 0},
    {452, 2, 0, 85, 85, 0},     {454, 2, 0, 67, 67, 0},    {456, 2, 0, 45, 45, 0},    {458, 2, 0, 45, 45, 0},
    {460, 2, 0, 5, 5, 0},       {462, 2, 0, 35, 35, 0},    {464, 2, 0, 30, 30, 0},    {466, 2, 0, 20, 20, 0},
    {468, 2, 0, 35, 35, 0},     {470, 2, 0, 10, 10, 0},
};

// The tests of this group build their images through the SpoolerTest helpers Defaults, Open and
// LoadPrinterSettings rather than filling SettingsImage by hand.
class DefaultSettings : public SpoolerTest {};

// Every row of both tables is checked for every model, so a field moved by two bytes, or a default
// changed for one model only, fails with the model and offset in the message.
TEST_F(DefaultSettings, PrinterSpecOfEveryModelAtItsOffsets) {
  for (int model = 0; model < kv::kModelCount; ++model) {
    SettingsImage image = Defaults(model);
    // The defaults must be built for the model asked for, or every value below would be compared
    // against the wrong column.
    EXPECT_EQ(image.device.modelIndex, model);
    // Both tables run through one loop as spans, so rows can be added to either table without
    // touching the test.
    for (std::span<const SpecDefault> table : {std::span<const SpecDefault>(kLayoutADDefaults), std::span<const SpecDefault>(kLayoutBDefaults)}) {
      for (const SpecDefault& row : table) {
        // Index 0 is the kv730 column and 3 the kv8800 column; for example, row {160, 2, 60, 0, 0,
        // 90} expects 60 for model 0, 0 for models 1 and 2, and 90 for model 3.
        const LONG expected[] = {row.kv730, row.kv5200, row.kv5200x24, row.kv8800};
        EXPECT_EQ(DeviceValue(image, row.offset, row.size), expected[model]) << "model " << model << " offset "
                                                                           << row.offset;
      }
    }
  }
}

// Only the custom label values that differ between models are tabled here; the values the models
// share are written inline in expectedLabel.
struct CustomDefault {
  const char16_t* name;
  LONG width, length, speed, density;
};

TEST_F(DefaultSettings, CustomLabelAndPrivatePartOfEveryModel) {
  // Rows in model-index order; for example, model 1 expects a 1280 by 600 custom label at speed
  // 150 and density 70. The name is the same in all four rows.
  const CustomDefault custom[] = {{u"カスタムラベル", 800, 550, 100, 58},
                                  {u"カスタムラベル", 1280, 600, 150, 70},
                                  {u"カスタムラベル", 1120, 600, 80, 70},
                                  {u"カスタムラベル", 800, 550, 100, 60}};
  for (int model = 0; model < kv::kModelCount; ++model) {
    SCOPED_TRACE(model);
    SettingsImage image = Defaults(model);
    const kv::DriverDevmode& dm = image.devmode;
    const kv::LabelRecord& label = dm.customLabel;
    // The name is compared only up to its first zero, so bytes after the terminator are not
    // checked.
    EXPECT_EQ(std::u16string(label.name), custom[model].name);
    // Read into one array so the 22 fields can be compared in a single step against expectedLabel,
    // position for position.
    const LONG labelFields[] = {label.labelId,      label.width,        label.length,      label.marginLeft,
                                label.marginTop,    label.marginRight,  label.marginBottom, label.gap,
                                label.labelType,    label.sensorType,   label.speed,        label.density,
                                label.sensorDetect, label.issueMode,    label.feedAtJobEnd, label.ribbonWidth,
                                label.cutEveryUnit, label.cutUnit,      label.backfeedLongLabels, label.headCheck,
                                label.headCheckTiming, label.headCheckCount};
    // Pairs with labelFields by position: labelId 256, width, length, four zero margins, then gap
    // 20, and so on to headCheckCount 1. std::equal reports only that some field differs, not
    // which one.
    const LONG expectedLabel[] = {256, custom[model].width, custom[model].length, 0, 0, 0, 0, 20, 0, 0,
                                  custom[model].speed, custom[model].density, 1, 0, 1, 0, 1, 1, 1, 1, 0, 1};
    EXPECT_TRUE(std::equal(std::begin(labelFields), std::end(labelFields), std::begin(expectedLabel)));

    const LONG privateFields[] = {dm.labelId, dm.mediaType, dm.paperSource, dm.orientation, dm.copies,
                                  dm.pagesPerSheet, dm.pageBorder, dm.reverseOrder, dm.booklet, dm.collate,
                                  dm.shiftDown, dm.shiftRight, dm.surfaceMode, dm.resolutionIndex,
                                  dm.ditherPattern, dm.bitmapPattern, dm.landscapeRotation, dm.halftoneText,
                                  dm.bgrOrder, dm.drawAreaMode, dm.graphicsMode, dm.outputFormat,
                                  dm.reservedFlag1, dm.stretchMode, dm.reservedFlag2};
    // The fourteenth entry is the model itself, so each model's default resolutionIndex equals its
    // model index; every other private default is the same for all models.
    const LONG expectedPrivate[] = {256, 1, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, model, 1, 1, 0, 1, 0, 1, 1, 0, 0, 0, 0};
    EXPECT_TRUE(std::equal(std::begin(privateFields), std::end(privateFields), std::begin(expectedPrivate)));
    // The signature must already be present in the defaults, since CheckDevmode reports a missing
    // one with its own bit.
    EXPECT_EQ(dm.signature, kv::kDevmodeSignature);

    const COLORADJUSTMENT& ca = dm.colorAdjustment;
    // caSize 24 is the size of COLORADJUSTMENT. The merge test in the devmode tests refuses an
    // adjustment whose caSize is 26.
    EXPECT_EQ(ca.caSize, 24);
    // Only the sum is checked: three gammas of 10000 pass, but so would any other split that adds
    // up to 30000.
    EXPECT_EQ(ca.caRedGamma + ca.caGreenGamma + ca.caBlueGamma, 30000);
    EXPECT_EQ(ca.caReferenceWhite, 10000);
    // The OR of these fields is zero only if every one of them is zero.
    EXPECT_EQ(ca.caFlags | ca.caIlluminantIndex | ca.caReferenceBlack | ca.caContrast | ca.caBrightness |
                  ca.caColorfulness | ca.caRedGreenTint,
              0);

    const kv::DeviceSettings& device = image.device;
    // Only the sum of the four selectors is checked, for example all four at 1;
    // FeatureHandlingCodes shows how each selector value maps to a code.
    EXPECT_EQ(device.nupHandling + device.pageOrderHandling + device.collateHandling + device.copiesHandling, 4);
    EXPECT_EQ(device.halftoneInfo.HTFlags, 2u);
    EXPECT_EQ(device.halftoneInfo.HTPatternSize, 7u);
    EXPECT_EQ(device.halftoneInfo.ColorInfo.Cyan.Y, 65534);
    EXPECT_EQ(device.halftoneInfo.ColorInfo.AlignmentWhite.Y, 10000);
    EXPECT_EQ(device.halftoneInfo.ColorInfo.MagentaInYellowDye, 248);
    // A zero first character marks an empty path and, in the loop below, an unused user label
    // slot.
    EXPECT_EQ(device.firmwareFilePath[0], 0);
    for (const kv::LabelRecord& slot : device.userLabels) EXPECT_EQ(slot.name[0], 0);
  }
}

// A printer with an unknown driver must fall back to the complete model 0 defaults, not to a
// partly filled image.
TEST_F(DefaultSettings, UnknownDriverGetsTheCompleteDefaultsOfTheFirstModel) {
  SettingsImage other;
  kv::LoadPrinterSettings(other, Open(kOtherPrinter), kOtherPrinter);
  SettingsImage first = Defaults(kv::kModelKV730Ne);
  // Model index 0 is the fallback; kModelKV730Ne is the constant used for the same model on the
  // next line.
  EXPECT_EQ(other.device.modelIndex, 0);
  // Everything but the device name is the first model's.
  EXPECT_EQ(std::memcmp(&other.device, &first.device, sizeof other.device), 0);
  // Starts at the image's own address and skips the dmDeviceName bytes that DEVMODEW begins with,
  // then compares the remaining kDriverDevmodeSize bytes; the device name is checked separately
  // below.
  EXPECT_EQ(std::memcmp(reinterpret_cast<BYTE*>(&other) + sizeof(DEVMODEW::dmDeviceName),
                        reinterpret_cast<BYTE*>(&first) + sizeof(DEVMODEW::dmDeviceName),
                        kv::kDriverDevmodeSize - sizeof(DEVMODEW::dmDeviceName)),
            0);
  // The name is the printer's own, not the model 0 default name, because the defaults were loaded
  // for kOtherPrinter.
  EXPECT_EQ(std::u16string(other.devmode.dm.dmDeviceName), kOtherPrinter);
}

TEST(Catalogue, ModelsAndTheirLabels) {
  struct Expected {
    const char16_t* names[3];
    // Four width and length pairs: the three built-in labels, then the custom label, which matches
    // the first built-in size of each model.
    LONG sizes[4][2];
    // Bytes per raster line, that is the head width in dots divided by 8; for example, 80 bytes
    // means a 640-dot line.
    LONG rasterLineBytes;
  };
  const Expected expected[] = {
      {{u"幅80mm×長さ55mmラベル", u"幅60mm×長さ40mmラベル", u"幅40mm×長さ28mmラベル"},
       {{800, 550}, {600, 400}, {400, 280}, {800, 550}}, 80},
      {{u"幅128mm×長さ60mmラベル", u"幅80mm×長さ55mmラベル", u"幅40mm×長さ28mmラベル"},
       {{1280, 600}, {800, 550}, {400, 280}, {1280, 600}}, 192},
      {{u"幅112mm×長さ60mmラベル", u"幅80mm×長さ55mmラベル", u"幅40mm×長さ28mmラベル"},
       {{1120, 600}, {800, 550}, {400, 280}, {1120, 600}}, 336},
      {{u"幅80mm×長さ55mmラベル", u"幅60mm×長さ40mmラベル", u"幅40mm×長さ28mmラベル"},
       {{800, 550}, {600, 400}, {400, 280}, {800, 550}}, 120},
  };
  for (int model = 0; model < kv::kModelCount; ++model) {
    const kv::ModelInfo& info = kv::kModels[model];
    for (int index = 0; index < 4; ++index) {
      const kv::CatalogueEntry& entry = info.labels[index];
      // Entries 0 to 2 carry ids 257, 258 and 259; entry 3 is the custom label with id 256, the
      // same id the custom defaults use.
      EXPECT_EQ(entry.labelId, index < 3 ? 257 + index : 256);
      EXPECT_EQ(std::u16string(entry.name), index < 3 ? expected[model].names[index] : u"カスタムラベル");
      EXPECT_EQ(entry.width, expected[model].sizes[index][0]);
      EXPECT_EQ(entry.length, expected[model].sizes[index][1]);
    }
    // The entry after the custom label has an empty name; only its first character is checked.
    EXPECT_EQ(info.labels[4].name[0], 0);
    // The head width in dots must be the product of millimetres and dots per millimetre. The next
    // check divides it by 8 with integer division, so a width that is not a multiple of 8 would
    // lose its remaining dots there.
    EXPECT_EQ(info.headWidthDots, info.headWidthMm * info.dotsPerMm);
    EXPECT_EQ(info.headWidthDots / 8, expected[model].rasterLineBytes);
  }
  // Media values 1 to 3 map to indices 0 to 2; 0 and 4, just outside that range, give -1.
  EXPECT_EQ(kv::MediaIndexOf(1), 0);
  EXPECT_EQ(kv::MediaIndexOf(3), 2);
  EXPECT_EQ(kv::MediaIndexOf(0), -1);
  EXPECT_EQ(kv::MediaIndexOf(4), -1);
  // The same 9999 is the largest copy count MergeDevmode takes; 10000 falls back to 1 in the merge
  // tests.
  EXPECT_EQ(kv::MaxCopies(), 9999);
}

TEST(Catalogue, DitherPatterns) {
  // Pattern 0 is a single fixed threshold, so its data holds the one value 128.
  EXPECT_EQ(kv::kDitherPatterns[0].kind, kv::kPatternThreshold);
  EXPECT_EQ(kv::kDitherPatterns[0].data[0], 128);
  EXPECT_EQ(kv::kDitherPatterns[1].kind, kv::kPatternMatrix8);
  EXPECT_EQ(kv::kDitherPatterns[2].kind, kv::kPatternMatrix8);
  EXPECT_EQ(kv::kDitherPatterns[3].kind, kv::kPatternGreyTable);
  // Each 8 x 8 matrix holds every fourth threshold from 1 up once.
  for (int pattern : {1, 2}) {
    std::span<const BYTE> matrix = kv::kDitherPatterns[pattern].data;
    // An 8 by 8 matrix has 64 cells. The thresholds 1, 4, 8 and so on up to 252 are exactly 64
    // values, so each appears once and no cell is left for any other value.
    ASSERT_EQ(matrix.size(), 64u);
    std::vector<int> seen(256);
    // A BYTE is always below 256, so the 256 counters cover every possible threshold.
    for (BYTE threshold : matrix) ++seen[threshold];
    EXPECT_EQ(seen[1], 1);
    for (int value = 4; value < 256; value += 4) EXPECT_EQ(seen[value], 1) << pattern << " " << value;
  }
  // The grey table has 256 bytes, which is 32 groups of 8 rows, group g starting at byte 8 × g.
  std::span<const BYTE> lineArt = kv::kDitherPatterns[3].data;
  ASSERT_EQ(lineArt.size(), 256u);
  // Group 16 starts at 8 × 16 = 128.
  EXPECT_EQ(lineArt[8 * 16], 0xcb);   // group 16, row 0
  EXPECT_EQ(lineArt[255], 0xff);      // group 31, row 7
}

// Numbers written as text, decimal or hexadecimal, separated by spaces and
// commas.
std::vector<BYTE> Numbers(const char* text, int base) {
  std::vector<BYTE> numbers;
  // strtoul sets end just past each number it reads, and the loop continues from there.
  for (char* end = nullptr; *text; text = end) {
    while (*text == ' ' || *text == ',') ++text;
    // Stops on trailing separators so no extra zero is pushed at the end.
    if (!*text) break;
    // Values above 255 are cut to their low byte by the cast; base 16 lets strings like "8a" and
    // "ff" be read.
    numbers.push_back(static_cast<BYTE>(std::strtoul(text, &end, base)));
  }
  return numbers;
}

// The rendering tables as printed in the pattern tables, row by row, so that
// a changed or moved threshold fails here and not only in a picture.
TEST(Catalogue, DitherTablesByteForByte) {
  // 64 values, 8 to a row, two spaces between rows.
  const std::vector<BYTE> coarse = Numbers(
      "104 88 96 120 148 164 156 132  32 24 16 72 220 228 236 180  40 1 8 80 212 252 244 172 "
      "64 48 56 112 188 204 196 140  144 160 152 128 108 92 100 124  216 224 232 176 36 28 20 76 "
      "208 248 240 168 44 4 12 84  184 200 192 136 68 52 60 116",
      10);
  const std::vector<BYTE> fine = Numbers(
      "64 128 96 160 72 136 104 168  192 1 224 32 200 8 232 40  112 176 80 144 120 184 88 152 "
      "240 48 208 16 248 56 216 24  76 140 108 172 68 132 100 164  204 12 236 44 196 4 228 36 "
      "124 188 92 156 116 180 84 148  252 60 220 28 244 52 212 20",
      10);
  // 32 groups of 8 hexadecimal bytes, a comma after each group, matching the 256-byte size checked
  // in DitherPatterns.
  const std::vector<BYTE> lineArt = Numbers(
      "00 00 00 00 00 00 00 00, 00 02 00 00 00 20 00 00, 00 40 00 04 00 40 00 04, 00 8a 00 54 00 8a 00 54, "
      "00 6d 00 55 00 d6 00 aa, 00 6d 00 77 00 d6 00 dd, 00 6d 00 dd 00 6b 00 dd, 00 77 00 dd 00 77 00 dd, "
      "33 8c 33 c8 33 8c 33 c8, 00 6f 00 ff 00 f6 00 ff, 00 ff 00 ff 00 ff 00 ff, 80 ff 00 ff 08 ff 00 ff, "
      "88 ff 00 ff 22 ff 00 ff, 88 ff 10 ff 22 ff 01 ff, 55 77 55 dd 55 77 55 dd, 2a ff a2 ff 8a ff a8 ff, "
      "cb f9 2f e5 bc 9f f2 5e, 2a ff a2 ff 8a ff a8 ff, 2a ff aa ff a2 ff aa ff, bb 77 dd ee bb 77 dd ee, "
      "aa ff aa ff aa ff aa ff, f3 7e cb f9 3f e7 6c 9f, f9 3f e7 fc 9f f3 7e cf, f9 3f f7 fc 9f f3 7f cf, "
      "ef fd af 77 fe df fa 77, ef fd bf e7 fe df fb 7e, ef fd bf f7 fe df fb 7f, bf df fb fd bf df fb fd, "
      "f7 ff 7f ef fd ff df fe, bf ff fb ff bf ff fb ff, ff ef df ff ff fe fd ff, ff ff df ff ff ff fd ff",
      16);
  // Each expected pattern pairs a table index with its kind and its full data, so a change to
  // either the kind or any byte fails.
  struct {
    int index;
    BYTE kind;
    std::vector<BYTE> data;
  } patterns[] = {{0, kv::kPatternThreshold, {128}},
                  {1, kv::kPatternMatrix8, coarse},
                  {2, kv::kPatternMatrix8, fine},
                  {3, kv::kPatternGreyTable, lineArt}};
  for (const auto& p : patterns) {
    const kv::DitherPattern& pattern = kv::kDitherPatterns[p.index];
    EXPECT_EQ(pattern.kind, p.kind) << "pattern " << p.index;
    // Comparing whole vectors also catches a table that is longer or shorter than expected, not
    // only a changed byte.
    EXPECT_EQ(std::vector<BYTE>(pattern.data.begin(), pattern.data.end()), p.data) << "pattern " << p.index;
  }
}

TEST(Catalogue, FeatureHandlingCodes) {
  // Value-initialized, so only the four selectors set below differ from zero.
  kv::SettingsImage image{};
  const struct {
    LONG selector, nup, pageOrder, collate, copies;
  } cases[] = {{0, 1, 1, 1, 3}, {1, 2, 2, 2, 2}, {7, 2, 2, 2, 2}, {-1, 2, 2, 2, 2}};
  for (const auto& c : cases) {
    // Chained assignment gives all four selectors the same value for each case.
    image.device.nupHandling = image.device.pageOrderHandling = c.selector;
    image.device.collateHandling = image.device.copiesHandling = c.selector;
    EXPECT_EQ(kv::NupHandlingCode(image), c.nup) << c.selector;
    EXPECT_EQ(kv::PageOrderHandlingCode(image), c.pageOrder) << c.selector;
    EXPECT_EQ(kv::CollateHandlingCode(image), c.collate) << c.selector;
    EXPECT_EQ(kv::CopiesHandlingCode(image), c.copies) << c.selector;
  }
}

}  // namespace
}  // namespace settings_test
