// Grey levels, the dither brushes of every pattern kind, the pattern fill of
// a 1-bit bitmap, and the stretch-mode choice, against hand-worked values.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <memory>
#include <vector>

#include "driver.h"

namespace {

// The expected values match floor((5R + 9G + 2B) / 16). Pure red gives 1275 / 16 = 79.7, kept as
// 79. (255, 255, 254) gives 4078 / 16 = 254.9, kept as 254.
TEST(GreyLevel, WeighsRedGreenAndBlueFiveNineAndTwo) {
  struct {
    ULONG rgb;
    BYTE grey;
  } cases[] = {{RGB(0, 0, 0), 0},       {RGB(255, 255, 255), 255}, {RGB(128, 128, 128), 128},
               {RGB(255, 0, 0), 79},    {RGB(0, 255, 0), 143},     {RGB(0, 0, 255), 31},
               {RGB(127, 127, 127), 127}, {RGB(255, 255, 254), 254}};
  for (const auto& c : cases) EXPECT_EQ(GreyLevel(c.rgb), c.grey) << std::hex << c.rgb;
}

using Rows = std::array<BYTE, DITHER_BRUSH_ROWS>;

// The brush as 16 rows of one byte each, checking that both bytes of every
// row are that byte.
Rows EightPixelRows(const kv::DitherPattern& pattern, BYTE grey) {
  // A row whose two bytes differ is recorded as a failure, but the first byte is still returned.
  DITHER_BRUSH brush;
  BuildDitherBrush(pattern, grey, &brush);
  Rows rows;
  for (int r = 0; r < DITHER_BRUSH_ROWS; ++r) {
    EXPECT_EQ(brush.rows[r][0], brush.rows[r][1]) << "row " << r;
    rows[r] = brush.rows[r][0];
  }
  return rows;
}

Rows Repeated(std::array<BYTE, 8> rows) {
  Rows all;
  // The 8-row pattern repeats twice down the 16 rows (r % 8).
  for (int r = 0; r < DITHER_BRUSH_ROWS; ++r) all[r] = rows[r % 8];
  return all;
}

// A set bit is white. With no pattern, 128 and above is white and 127 is black. Coarse is all
// white at 252. Fine at grey 1 has one white pixel. Line art at 254 still has two black pixels and
// is only all white at 255.
TEST(DitherBrush, EachPatternKindAtTheEdgesOfItsLevels) {
  const kv::DitherPattern& none = kv::kDitherPatterns[0];
  const kv::DitherPattern& coarse = kv::kDitherPatterns[1];
  const kv::DitherPattern& fine = kv::kDitherPatterns[2];
  const kv::DitherPattern& lineArt = kv::kDitherPatterns[3];
  struct {
    const char* name;
    const kv::DitherPattern& pattern;
    BYTE grey;
    Rows rows;
  } cases[] = {
      {"threshold 128", none, 128, Repeated({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF})},
      {"threshold 127", none, 127, Repeated({0, 0, 0, 0, 0, 0, 0, 0})},
      // Coarse at 128: black where the threshold lies above 128.
      {"coarse 128", coarse, 128, Repeated({0xF0, 0xF0, 0xF0, 0xF0, 0x1F, 0x0F, 0x0F, 0x0F})},
      {"coarse 0", coarse, 0, Repeated({0, 0, 0, 0, 0, 0, 0, 0})},
      {"coarse 252", coarse, 252, Repeated({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF})},
      {"fine 1", fine, 1, Repeated({0, 0x40, 0, 0, 0, 0, 0, 0})},
      {"line art 0", lineArt, 0, Repeated({0, 0, 0, 0, 0, 0, 0, 0})},
      {"line art 15", lineArt, 15, Repeated({0x00, 0x02, 0x00, 0x00, 0x00, 0x20, 0x00, 0x00})},
      {"line art 254", lineArt, 254, Repeated({0xFF, 0xFF, 0xDF, 0xFF, 0xFF, 0xFF, 0xFD, 0xFF})},
      {"line art 255", lineArt, 255, Repeated({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF})},
  };
  for (const auto& c : cases) EXPECT_EQ(EightPixelRows(c.pattern, c.grey), c.rows) << c.name;
}

// Cleared bits are counted as black in each of the four 8 x 8 cells of the 16 x 16 brush. At 128,
// the coarse rows F0 F0 F0 F0 1F 0F 0F 0F hold 33 set bits, leaving 31 black.
TEST(DitherBrush, CoarseGrey128HasThirtyOneBlackPixelsInEveryCell) {
  DITHER_BRUSH brush;
  BuildDitherBrush(kv::kDitherPatterns[1], 128, &brush);
  for (int cellY = 0; cellY < 2; ++cellY) {
    for (int cellX = 0; cellX < 2; ++cellX) {
      int black = 0;
      for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) black += !((brush.rows[cellY * 8 + y][cellX] >> (7 - x)) & 1);
      EXPECT_EQ(black, 31) << "cell " << cellX << ", " << cellY;
    }
  }
}

// Byte 0 of a row holds matrix columns 0 to 7 and byte 1 holds columns 8 to 15. Thresholds 0 to 95
// fill rows 0 to 5. In row 6, thresholds 96 to 100 light the top five bits of byte 0 (0xF8).
TEST(DitherBrush, SixteenBySixteenMatrixKeepsItsTwoHalvesApart) {
  // Thresholds 0 to 255 row by row: at grey 100 the first 101 pixels are white.
  std::array<BYTE, 256> thresholds;
  for (int i = 0; i < 256; ++i) thresholds[i] = static_cast<BYTE>(i);
  DITHER_BRUSH brush;
  BuildDitherBrush({kv::kPatternMatrix16, thresholds}, 100, &brush);
  for (int r = 0; r < 6; ++r) EXPECT_EQ(brush.rows[r][0] << 8 | brush.rows[r][1], 0xFFFF) << "row " << r;
  EXPECT_EQ(brush.rows[6][0], 0xF8);  // 96 to 100
  EXPECT_EQ(brush.rows[6][1], 0x00);
  for (int r = 7; r < 16; ++r) EXPECT_EQ(brush.rows[r][0] | brush.rows[r][1], 0) << "row " << r;
}

TEST(DitherTable, HoldsTheBrushOfEveryLevel) {
  auto table = std::make_unique<DITHER_BRUSH[]>(DITHER_LEVELS);
  BuildDitherTable(kv::kDitherPatterns[2], table.get());
  // The table is sampled at every 17th grey level, starting at 0.
  for (int grey = 0; grey < DITHER_LEVELS; grey += 17) {
    DITHER_BRUSH brush;
    BuildDitherBrush(kv::kDitherPatterns[2], static_cast<BYTE>(grey), &brush);
    EXPECT_EQ(std::memcmp(&brush, &table[grey], sizeof(brush)), 0) << "grey " << grey;
  }
}

// A 1-bit bitmap that remembers what it held before a fill.
struct TestBitmap {
  LONG width, height, delta;
  std::vector<BYTE> bits, before;

  // The stride rounds the width up to whole 32-bit words: 70 pixels need 9 bytes but take 12. The
  // varied fill makes any stray write show.
  TestBitmap(LONG w, LONG h) : width(w), height(h), delta((w + 31) / 32 * 4), bits(delta * h) {
    for (size_t i = 0; i < bits.size(); ++i) bits[i] = static_cast<BYTE>(i * 37 + 11);
    before = bits;
  }
  BITMAP_BITS Bits() { return {bits.data(), delta, {width, height}}; }
  // Pixel x is bit 7 - x % 8 of its byte, most significant bit first.
  static bool Bit(const std::vector<BYTE>& b, LONG delta, LONG x, LONG y) { return (b[y * delta + x / 8] >> (7 - x % 8)) & 1; }
  bool Now(LONG x, LONG y) const { return Bit(bits, delta, x, y); }
  bool Before(LONG x, LONG y) const { return Bit(before, delta, x, y); }
};

// Distinct bytes in every row and both halves, so that a wrong row or byte
// of the brush shows.
DITHER_BRUSH Striped() {
  DITHER_BRUSH brush;
  for (int r = 0; r < DITHER_BRUSH_ROWS; ++r) {
    // Each row XORs a different multiple into each byte, so the 32 bytes differ.
    brush.rows[r][0] = static_cast<BYTE>(0x5A ^ (r * 0x11));
    brush.rows[r][1] = static_cast<BYTE>(0xC3 ^ (r * 0x07));
  }
  return brush;
}

bool BrushPixel(const DITHER_BRUSH& brush, LONG x, LONG y) {
  // The brush is anchored to the bitmap's origin, not the rectangle. Example: pixel (17, 17) reads
  // row 1, byte 0, bit 6.
  return (brush.rows[y % 16][(x / 8) % 2] >> (7 - x % 8)) & 1;
}

// The fill at every vector level the processor has.
class FillWithBrushTest : public ::testing::TestWithParam<RASTER_VECTORS> {
 protected:
  void SetUp() override {
    // The test is skipped when the level LimitRasterVectors reports back differs from the one
    // asked for.
    if (LimitRasterVectors(GetParam()) != GetParam()) GTEST_SKIP() << "the processor lacks these vector instructions";
  }
  // The highest level is restored so that later tests are not held to a lower one.
  void TearDown() override { LimitRasterVectors(RASTER_AVX512); }
};

// The rectangle is clipped to the bitmap. Empty, inverted or fully outside rectangles change
// nothing. Every pixel in the clipped area takes the brush pixel at its absolute position, and
// every other pixel keeps its old value. The wide cases run through rows long enough to take
// several vector-width steps.
TEST_P(FillWithBrushTest, FillsInsideTheRectangleOnlyAnchoredToTheOrigin) {
  const DITHER_BRUSH brush = Striped();
  struct {
    const char* name;
    LONG width, height;
    RECTL rect;
    RECTL filled;  // the pixels that change, right and bottom exclusive
  } cases[] = {
      {"inside one byte", 70, 37, {3, 2, 7, 5}, {3, 2, 7, 5}},
      {"across bytes", 70, 37, {5, 1, 59, 19}, {5, 1, 59, 19}},
      {"whole bytes", 70, 37, {8, 0, 48, 3}, {8, 0, 48, 3}},
      {"from an odd byte", 70, 37, {9, 0, 47, 3}, {9, 0, 47, 3}},
      {"one pixel", 70, 37, {17, 17, 18, 18}, {17, 17, 18, 18}},
      {"past every edge", 70, 37, {-9, -4, 200, 90}, {0, 0, 70, 37}},
      {"the last column and row", 70, 37, {69, 36, 70, 37}, {69, 36, 70, 37}},
      {"rows of several vector widths", 1100, 5, {13, 1, 1090, 4}, {13, 1, 1090, 4}},
      {"a whole wide bitmap", 1030, 3, {-1, -1, 1031, 3}, {0, 0, 1030, 3}},
      {"ending on a vector's last byte", 1030, 3, {520, 0, 1024, 2}, {520, 0, 1024, 2}},
      {"whole rows from row 5", 640, 100, {0, 5, 640, 90}, {0, 5, 640, 90}},
      {"whole rows, many copies", 2688, 300, {-3, 1, 3000, 299}, {0, 1, 2688, 299}},
      {"whole rows with a padded last byte", 636, 40, {0, 0, 636, 40}, {0, 0, 636, 40}},
      {"empty", 70, 37, {10, 10, 10, 20}, {0, 0, 0, 0}},
      {"inverted", 70, 37, {20, 10, 10, 20}, {0, 0, 0, 0}},
      {"outside", 70, 37, {70, 0, 90, 10}, {0, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TestBitmap bitmap(c.width, c.height);
    BITMAP_BITS bits = bitmap.Bits();
    FillWithBrush(&bits, &c.rect, &brush);
    for (LONG y = 0; y < bitmap.height; ++y) {
      for (LONG x = 0; x < bitmap.width; ++x) {
        bool inside = x >= c.filled.left && x < c.filled.right && y >= c.filled.top && y < c.filled.bottom;
        ASSERT_EQ(bitmap.Now(x, y), inside ? BrushPixel(brush, x, y) : bitmap.Before(x, y)) << x << ", " << y;
      }
    }
    // Padding bytes of the rows are left alone.
    for (LONG y = 0; y < bitmap.height; ++y)
      for (LONG i = (bitmap.width + 7) / 8; i < bitmap.delta; ++i)
        ASSERT_EQ(bitmap.bits[y * bitmap.delta + i], bitmap.before[y * bitmap.delta + i]);
  }
}

// One fill and three touching fills give identical bits, because the brush is anchored to the
// bitmap origin rather than to each rectangle.
TEST_P(FillWithBrushTest, AdjacentRectanglesJoinWithoutASeam) {
  DITHER_BRUSH coarse;
  BuildDitherBrush(kv::kDitherPatterns[1], 128, &coarse);
  TestBitmap once(100, 40), twice(100, 40);
  BITMAP_BITS onceBits = once.Bits(), twiceBits = twice.Bits();
  RECTL whole = {3, 5, 97, 38}, left = {3, 5, 45, 38}, right = {45, 5, 97, 21}, below = {45, 21, 97, 38};
  FillWithBrush(&onceBits, &whole, &coarse);
  for (const RECTL* part : {&left, &right, &below}) FillWithBrush(&twiceBits, part, &coarse);
  EXPECT_EQ(once.bits, twice.bits);
}

// Each fill test runs at the SSE2 level and at the AVX512 level.
INSTANTIATE_TEST_SUITE_P(VectorLevels, FillWithBrushTest, ::testing::Values(RASTER_SSE2, RASTER_AVX512));

// With no mode flag, a 24-bit source is halftoned even when COLORONCOLOR is asked, while a 1-bit
// source gets the mode asked. MODE_FOLLOW_APPLICATION returns the requested mode.
// MODE_HALFTONE_STRETCH forces HALFTONE, and MODE_COLOR_ON_COLOR forces COLORONCOLOR.
TEST(StretchMode, FollowsTheSettingsAndTheSource) {
  // Sources: a 1-bit bitmap without translation (the device's black and
  // white) and a 24-bit one.
  SURFOBJ blackAndWhite = {}, photo = {};
  blackAndWhite.iBitmapFormat = BMF_1BPP;
  photo.iBitmapFormat = BMF_24BPP;
  struct {
    FLONG flags;
    SURFOBJ* source;
    ULONG requested, chosen;
  } cases[] = {
      {0, &photo, COLORONCOLOR, HALFTONE},  // automatic: colour is halftoned
      {0, &photo, HALFTONE, HALFTONE},
      {0, &blackAndWhite, COLORONCOLOR, COLORONCOLOR},  // automatic: black and white as asked
      {0, &blackAndWhite, BLACKONWHITE, BLACKONWHITE},
      {0, &blackAndWhite, HALFTONE, HALFTONE},
      {MODE_FOLLOW_APPLICATION, &photo, COLORONCOLOR, COLORONCOLOR},
      {MODE_FOLLOW_APPLICATION, &photo, WHITEONBLACK, WHITEONBLACK},
      {MODE_HALFTONE_STRETCH, &blackAndWhite, COLORONCOLOR, HALFTONE},
      {MODE_COLOR_ON_COLOR, &photo, HALFTONE, COLORONCOLOR},
      {MODE_COLOR_ON_COLOR, &blackAndWhite, BLACKONWHITE, COLORONCOLOR},
  };
  // The PDEV is value-initialized, and only modeFlags changes between cases.
  auto pdev = std::make_unique<PDEV>();
  for (const auto& c : cases) {
    pdev->modeFlags = MODE_DEFAULT_COLOR_ADJUSTMENT | MODE_BLACK_OR_WHITE_SOLIDS | c.flags;
    // Passing nullptr as the translation stands for a source drawn without colour translation.
    EXPECT_EQ(StretchMode(pdev.get(), c.source, nullptr, c.requested), c.chosen)
        << "flags " << c.flags << ", " << (c.source == &photo ? "24-bit" : "1-bit") << ", asked " << c.requested;
  }
}

}  // namespace
