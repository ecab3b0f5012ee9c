// Reading the page back (portrait and both rotations), the line encoding and
// the image block, checked against pixel-by-pixel reference definitions.
#include <gtest/gtest.h>

#include <cstring>
#include <tuple>
#include <vector>

#include "raster.h"
#include "raster_reference.h"

using namespace raster_reference;

namespace {

struct DeliveredRow {
  std::vector<BYTE> bytes;
  ULONG widthDots;
};

// Keeps each row as printed dots.
void Collect(PVOID context, const BYTE* row, ULONG widthDots, BYTE flip) {
  std::vector<BYTE> bytes(row, row + (widthDots + 7) / 8);
  for (auto& b : bytes) b ^= flip;
  static_cast<std::vector<DeliveredRow>*>(context)->push_back({bytes, widthDots});
}

PAGE_IMAGE ImageOf(const Bitmap& bitmap, PAGE_ROTATION rotation) {
  return {bitmap.bits.data(), static_cast<LONG>(bitmap.stride), bitmap.width, bitmap.height, rotation};
}

struct ReadCase {
  ULONG width, height, stride;
  int rotation;
  ULONG limitDots;
};

class ReadPageRowsTest : public ::testing::TestWithParam<ReadCase> {};

TEST_P(ReadPageRowsTest, RowsMatchThePixelsInPrinterOrder) {
  const ReadCase& c = GetParam();
  Bitmap bitmap(c.width, c.height, c.stride);
  bitmap.Randomize(c.width * 31 + c.height);
  PAGE_ROTATION rotation = c.rotation == 0 ? PAGE_PORTRAIT : c.rotation == 90 ? PAGE_ROTATE_90 : PAGE_ROTATE_270;
  PAGE_IMAGE image = ImageOf(bitmap, rotation);
  std::vector<BYTE> scratch(RASTER_SCRATCH_SIZE);
  std::vector<DeliveredRow> rows;
  ReadPageRows(&image, c.limitDots, scratch.data(), Collect, &rows);

  std::vector<Dots> expected = ExpectedRows(bitmap, c.rotation);
  ASSERT_EQ(rows.size(), expected.size());
  // A row turned by 270 degrees runs over whole bytes, led by the white
  // rounding pixels.
  ULONG fullWidth = c.rotation == 0 ? c.width : c.rotation == 90 ? c.height : (c.height + 7) / 8 * 8;
  for (size_t r = 0; r < rows.size(); ++r) {
    ASSERT_EQ(rows[r].widthDots, std::min(fullWidth, c.limitDots)) << "row " << r;
    // Portrait rows end at W; landscape rows run over whole bytes, the white
    // rounding pixels included.
    ULONG checked = c.rotation == 0 ? rows[r].widthDots : (rows[r].widthDots + 7) / 8 * 8;
    for (ULONG i = 0; i < checked; ++i) {
      bool dot = (rows[r].bytes[i / 8] >> (7 - i % 8)) & 1;
      ASSERT_EQ(dot, i < expected[r].size() && expected[r][i]) << "row " << r << " dot " << i;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Pages, ReadPageRowsTest,
    ::testing::Values(ReadCase{640, 440, 0, 0, 640},    // portrait, exact head width
                      ReadCase{637, 13, 84, 0, 640},    // odd width, wider stride
                      ReadCase{100, 5, 0, 0, 64},       // cut to the limit
                      ReadCase{441, 640, 0, 90, 640},   // 441 columns: 441 rows, none for the rounding
                      ReadCase{441, 637, 0, 90, 2688},  // height not a multiple of 8
                      ReadCase{441, 637, 0, 270, 2688},
                      ReadCase{1100, 21, 0, 90, 2688},  // several passes of column bytes
                      ReadCase{1100, 21, 0, 270, 2688},
                      ReadCase{300, 1000, 0, 270, 120}));  // columns cut to the limit, from the bottom

TEST(ReadPageRows, LandscapeRoundingPixelsAreWhiteWhateverTheBitmapHolds) {
  // Rows below H are not read: the bitmap's extra rows may hold anything.
  Bitmap bitmap(16, 16);
  std::memset(bitmap.bits.data(), 0x00, bitmap.bits.size());  // all black, extra rows included
  PAGE_IMAGE image = ImageOf(bitmap, PAGE_ROTATE_270);
  image.height = 13;
  std::vector<BYTE> scratch(RASTER_SCRATCH_SIZE);
  std::vector<DeliveredRow> rows;
  ReadPageRows(&image, 2688, scratch.data(), Collect, &rows);
  ASSERT_EQ(rows.size(), 16u);
  // Bottom first: three white rounding pixels, then 13 black ones.
  EXPECT_EQ(rows[0].bytes, (std::vector<BYTE>{0x1F, 0xFF}));
  image.rotation = PAGE_ROTATE_90;
  rows.clear();
  ReadPageRows(&image, 2688, scratch.data(), Collect, &rows);
  EXPECT_EQ(rows[0].bytes, (std::vector<BYTE>{0xFF, 0xF8}));
}

struct EncodeCase {
  ULONG headBytes, leftDots, widthDots;
};

class EncodeLineTest : public ::testing::TestWithParam<EncodeCase> {};

TEST_P(EncodeLineTest, DecodesToTheRowPlacedAtTheLeftMargin) {
  const EncodeCase& c = GetParam();
  std::mt19937 random(c.leftDots * 7 + c.widthDots);
  std::vector<BYTE> row((c.widthDots + 7) / 8);
  for (auto& b : row) b = static_cast<BYTE>(random());

  LINE_LAYOUT layout = {c.headBytes, c.leftDots};
  std::vector<BYTE> line(2 + c.headBytes, 0xEE);
  EncodeLine(&layout, row.data(), c.widthDots, 0x00, line.data());
  EXPECT_EQ(line[0], 0);
  EXPECT_EQ(line[1], 0);
  // The row's widthDots dots, and none of the bits that pad its last byte
  // (random here, as a bitmap's padding may be).
  Dots dots(c.widthDots);
  for (ULONG i = 0; i < dots.size(); ++i) dots[i] = static_cast<BYTE>((row[i / 8] >> (7 - i % 8)) & 1);
  EXPECT_EQ(DecodeLine(line.data(), c.headBytes), PlaceRow(dots, c.widthDots, c.leftDots, c.headBytes));
}

INSTANTIATE_TEST_SUITE_P(Lines, EncodeLineTest,
                         ::testing::Values(EncodeCase{80, 0, 640}, EncodeCase{80, 0, 400},
                                           EncodeCase{80, 3, 632},     // the shifted row spills into one more byte
                                           EncodeCase{80, 3, 640},     // and is cut at the head
                                           EncodeCase{80, 8, 637}, EncodeCase{80, 0, 637},
                                           EncodeCase{80, 5, 9}, EncodeCase{192, 13, 1000},
                                           EncodeCase{336, 21, 2688},  // row cut at the head
                                           EncodeCase{120, 900, 100},  // margin beyond the head
                                           EncodeCase{120, 957, 100},  // the spill byte past the head
                                           EncodeCase{120, 0, 3000}));

TEST(EncodeLine, LastDotOfAFullByteSurvivesAnOddLeftMargin) {
  // 16 dots, the last one set, three dots in: it lands on dot 18, in the
  // byte the shift spills into. Padding bits of a 13-dot row do not print.
  struct {
    ULONG widthDots;
    std::vector<BYTE> row;
    ULONG printedDot;
  } cases[] = {{16, {0x00, 0x01}, 18}, {13, {0x00, 0x0F}, 15}};
  for (const auto& c : cases) {
    LINE_LAYOUT layout = {80, 3};
    std::vector<BYTE> line(82);
    EncodeLine(&layout, c.row.data(), c.widthDots, 0x00, line.data());
    Dots expected(640, 0);
    expected[c.printedDot] = 1;
    EXPECT_EQ(DecodeLine(line.data(), 80), expected) << c.widthDots << " dots";
  }
}

TEST(EncodeLine, SingleDotsLandWherePairsTakenLastFirstPutThem) {
  // A dot at x of an 80-byte line: composed byte x / 8, bit 7 - x % 8.
  struct {
    ULONG x;
    size_t index;  // in the transmitted bytes after the two zeros
    BYTE value;
  } cases[] = {{0, 78, 0x01}, {7, 78, 0x80}, {8, 79, 0x01}, {16, 76, 0x01}, {639, 1, 0x80}, {632, 1, 0x01}};
  for (const auto& c : cases) {
    std::vector<BYTE> row(80, 0);
    row[c.x / 8] = static_cast<BYTE>(0x80 >> (c.x % 8));
    LINE_LAYOUT layout = {80, 0};
    std::vector<BYTE> line(82);
    EncodeLine(&layout, row.data(), 640, 0x00, line.data());
    for (size_t i = 0; i < 80; ++i)
      EXPECT_EQ(line[2 + i], i == c.index ? c.value : 0) << "dot " << c.x << " byte " << i;
  }
}

struct CapturedStream {
  std::vector<BYTE> bytes;
};

BOOL Capture(PVOID context, const BYTE* data, DWORD count, LPDWORD written) {
  auto* stream = static_cast<CapturedStream*>(context);
  stream->bytes.insert(stream->bytes.end(), data, data + count);
  *written = count;
  return TRUE;
}

TEST(WriteImageBlock, HeaderPaddingRowsTopMarginAndEnd) {
  Bitmap bitmap(640, 12);
  bitmap.Randomize(5);
  PAGE_IMAGE image = ImageOf(bitmap, PAGE_PORTRAIT);
  IMAGE_BLOCK_LAYOUT layout = {{'7', '3', '2', '0', '0', 'D', 'T', 'I'}, {80, 0}, 3, 4};
  std::vector<BYTE> buffer(OUTPUT_BUFFER_SIZE), scratch(RASTER_SCRATCH_SIZE);
  CapturedStream stream;
  OUTPUT_BUFFER output = {buffer.data(), 0, Capture, &stream, FALSE, FALSE, ERROR_SUCCESS};
  ASSERT_TRUE(WriteImageBlock(&output, &layout, &image, scratch.data()));
  ASSERT_TRUE(FlushOutput(&output));

  const std::vector<BYTE>& s = stream.bytes;
  const BYTE header[] = {0x02, '7', '3', '2', '0', '0', 'D', 'T', 'I', 0, 0, 0, 0};
  ASSERT_EQ(s.size(), sizeof(header) + (3 + 12 + 4) * 82 + 1);
  EXPECT_TRUE(std::equal(header, header + sizeof(header), s.begin()));
  EXPECT_EQ(s.back(), 0x03);
  std::vector<Dots> rows = ExpectedRows(bitmap, 0);
  for (size_t line = 0; line < 19; ++line) {
    const BYTE* bytes = s.data() + sizeof(header) + line * 82;
    if (line < 3 || line >= 15) {
      EXPECT_TRUE(std::all_of(bytes, bytes + 82, [](BYTE b) { return b == 0; })) << "blank line " << line;
    } else {
      EXPECT_EQ(DecodeLine(bytes, 80), rows[line - 3]) << "row line " << line;
    }
  }
}

// Every form of the code (the vector levels the processor has) sends the
// same lines: the rows placed at the left margin, cut at the head.
struct BlockCase {
  ULONG width, height;
  int rotation;
  ULONG headBytes, leftDots;
};

class ImageBlockTest : public ::testing::TestWithParam<std::tuple<RASTER_VECTORS, BlockCase>> {
 protected:
  void TearDown() override { LimitRasterVectors(RASTER_AVX512); }
};

TEST_P(ImageBlockTest, LinesAreTheRowsAtTheMarginAtEveryVectorLevel) {
  const auto& [level, c] = GetParam();
  if (LimitRasterVectors(level) != level) GTEST_SKIP() << "the processor lacks these vector instructions";
  Bitmap bitmap(c.rotation == 0 ? c.width : (c.width + 31) / 32 * 32, c.rotation == 0 ? c.height : (c.height + 7) / 8 * 8);
  bitmap.Randomize(c.width + c.height * 3 + c.leftDots);
  bitmap.width = c.width;  // the page: the bitmap's extra columns and rows are not sent
  bitmap.height = c.height;
  PAGE_ROTATION rotation = c.rotation == 0 ? PAGE_PORTRAIT : c.rotation == 90 ? PAGE_ROTATE_90 : PAGE_ROTATE_270;
  PAGE_IMAGE image = ImageOf(bitmap, rotation);
  IMAGE_BLOCK_LAYOUT layout = {{'5', '2', '2', '0', '0', 'D', 'T', 'I'}, {c.headBytes, c.leftDots}, 2, 3};
  std::vector<BYTE> buffer(OUTPUT_BUFFER_SIZE), scratch(RASTER_SCRATCH_SIZE);
  CapturedStream stream;
  OUTPUT_BUFFER output = {buffer.data(), 0, Capture, &stream, FALSE, FALSE, ERROR_SUCCESS};
  ASSERT_TRUE(WriteImageBlock(&output, &layout, &image, scratch.data()));
  ASSERT_TRUE(FlushOutput(&output));

  std::vector<Dots> rows = ExpectedRows(bitmap, c.rotation);
  const size_t lineBytes = 2 + c.headBytes, header = 13;
  ASSERT_EQ(stream.bytes.size(), header + (2 + rows.size() + 3) * lineBytes + 1);
  Dots blank(c.headBytes * 8, 0);
  for (size_t line = 0; line < 2 + rows.size() + 3; ++line) {
    const BYTE* bytes = stream.bytes.data() + header + line * lineBytes;
    ASSERT_EQ(bytes[0] | bytes[1], 0) << "line " << line;
    bool pageRow = line >= 2 && line < 2 + rows.size();
    ASSERT_EQ(DecodeLine(bytes, c.headBytes),
              pageRow ? PlaceRow(rows[line - 2], c.headBytes * 8, c.leftDots, c.headBytes) : blank)
        << "line " << line;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Pages, ImageBlockTest,
    ::testing::Combine(::testing::Values(RASTER_SSE2, RASTER_AVX2, RASTER_AVX512),
                       ::testing::Values(BlockCase{637, 13, 0, 80, 3}, BlockCase{640, 40, 0, 80, 0},
                                         BlockCase{441, 637, 90, 80, 0}, BlockCase{441, 637, 270, 80, 13},
                                         BlockCase{1100, 21, 90, 192, 5}, BlockCase{1100, 21, 270, 192, 0},
                                         BlockCase{300, 1000, 270, 16, 3}, BlockCase{600, 2688, 90, 336, 0},
                                         BlockCase{517, 130, 90, 120, 1000},
                                         BlockCase{300, 570, 270, 72, 2})));

}  // namespace
