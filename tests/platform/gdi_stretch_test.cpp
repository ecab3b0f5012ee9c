// Stretching: the four stretch modes when shrinking and growing, mirrored
// copies, and HALFTONE onto a 1-bit target (grey levels become the share of
// white dots, the colour adjustment moves them).
#include <vector>

#include "gdi_canvas.h"

namespace {

using gdi_test::Canvas;

// A 1-bit DIB of one row, black 0 and white 1, top-down.
struct MonoRow {
  // The header, colour table and bits follow each other in memory in the layout of a BITMAPINFO,
  // which lets info() pass the struct itself. Height -1 makes the DIB top-down, and biClrUsed 2
  // matches the two colours.
  BITMAPINFOHEADER header;
  RGBQUAD colors[2];
  DWORD bits;
  // The row byte goes into the DWORD's low byte, which the test reads as the first byte of the
  // single row; index 0 is black and index 1 is white.
  MonoRow(int width, BYTE row) : colors{{0, 0, 0, 0}, {255, 255, 255, 0}}, bits(row) {
    header = {sizeof(BITMAPINFOHEADER), width, -1, 1, 1, BI_RGB, 0, 0, 0, 2, 0};
  }
  const BITMAPINFO* info() const { return reinterpret_cast<const BITMAPINFO*>(this); }
};

std::string Row(const Canvas& canvas, int width) {
  std::string out;
  for (int x = 0; x < width; ++x) out += canvas.Black(x, 0) ? 'B' : 'W';
  return out;
}

TEST(EngineStretch, ModesWhenShrinkingGrowingAndMirroring) {
  // 0x50 is 0101 in its top four bits, and a 0 bit is black.
  MonoRow source(4, 0x50);  // B W B W
  struct Case {
    int mode;
    int width;  // negative: mirrored
    // When shrinking 4 to 2, BLACKONWHITE lets black win each pair, WHITEONBLACK lets white win,
    // and COLORONCOLOR keeps one pixel per pair, which here is the white one. Growing to 8 doubles
    // every pixel. A width of -4 mirrors the row.
    const char* expected;
  } cases[] = {{BLACKONWHITE, 2, "BB"},        {WHITEONBLACK, 2, "WW"},         {COLORONCOLOR, 2, "WW"},
               {COLORONCOLOR, 8, "BBWWBBWW"},  {BLACKONWHITE, 8, "BBWWBBWW"},   {COLORONCOLOR, -4, "WBWB"}};
  for (const Case& c : cases) {
    Canvas canvas(8, 1);
    ASSERT_TRUE(canvas.ok());
    SetStretchBltMode(canvas.dc(), c.mode);
    // A negative destination width draws leftwards from x, so starting at 4 puts the mirrored row
    // on x 0..3.
    int x = c.width < 0 ? -c.width : 0;
    EXPECT_EQ(StretchDIBits(canvas.dc(), x, 0, c.width, 1, 0, 0, 4, 1, &source.bits, source.info(), DIB_RGB_COLORS,
                            SRCCOPY),
              1);
    EXPECT_EQ(Row(canvas, std::abs(c.width)), c.expected) << "mode " << c.mode << " width " << c.width;
  }
}

// One grey pixel stretched over 32 x 32 gives 1024 dots. CountBlack therefore measures how dark
// HALFTONE renders that grey, optionally after the colour adjustment.
int BlackDotsOfGrey(BYTE grey, const COLORADJUSTMENT* adjustment = nullptr) {
  Canvas canvas(32, 32);
  EXPECT_TRUE(canvas.ok());
  BITMAPINFO info = {};
  info.bmiHeader = {sizeof(BITMAPINFOHEADER), 1, 1, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
  BYTE pixel[4] = {grey, grey, grey, 0};
  SetStretchBltMode(canvas.dc(), HALFTONE);
  if (adjustment) EXPECT_TRUE(SetColorAdjustment(canvas.dc(), adjustment));
  EXPECT_EQ(StretchDIBits(canvas.dc(), 0, 0, 32, 32, 0, 0, 1, 1, pixel, &info, DIB_RGB_COLORS, SRCCOPY), 1);
  return canvas.CountBlack();
}

TEST(EngineStretch, HalftoneTurnsGreyIntoAShareOfBlackDots) {
  EXPECT_EQ(BlackDotsOfGrey(0), 1024);
  EXPECT_EQ(BlackDotsOfGrey(255), 0);
  for (int grey : {64, 128, 192}) {
    // For example, grey 128 gives (127 * 1024) / 255 = 509 black dots expected, within a margin of
    // 40.
    int expected = (255 - grey) * 1024 / 255;
    EXPECT_NEAR(BlackDotsOfGrey(static_cast<BYTE>(grey)), expected, 40) << "grey " << grey;
  }
  // The fields are gamma 10000 for each channel, reference black 0, reference white 10000 and
  // brightness 50; the raised brightness should remove well over 100 black dots from mid-grey.
  COLORADJUSTMENT brighter = {sizeof(COLORADJUSTMENT), 0, 0, 10000, 10000, 10000, 0, 10000, 0, 50, 0, 0};
  EXPECT_LT(BlackDotsOfGrey(128, &brighter), BlackDotsOfGrey(128) - 100);
  COLORADJUSTMENT negative = brighter;
  negative.caBrightness = 0;
  // CA_NEGATIVE inverts black into white, so no black dots remain.
  negative.caFlags = CA_NEGATIVE;
  EXPECT_EQ(BlackDotsOfGrey(0, &negative), 0);
}

TEST(EngineStretch, BadRequestsAreRefused) {
  SIZEL size = {8, 8};
  HBITMAP bitmap = EngCreateBitmap(size, 0, BMF_1BPP, BMF_TOPDOWN, nullptr);
  SURFOBJ* so = EngLockSurface(reinterpret_cast<HSURF>(bitmap));
  RECTL dest = {0, 0, 8, 8}, src = {0, 0, 8, 8};
  SetLastError(gdi_test::kUnset);
  EXPECT_FALSE(EngStretchBlt(so, so, nullptr, nullptr, nullptr, nullptr, nullptr, &dest, &src, nullptr, 0));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  Canvas canvas(8, 8);
  // The red gamma of 100 is below the accepted range, while the other fields match the accepted
  // adjustment above.
  COLORADJUSTMENT wrong = {sizeof(COLORADJUSTMENT), 0, 0, 100, 10000, 10000, 0, 10000, 0, 0, 0, 0};
  SetLastError(gdi_test::kUnset);
  EXPECT_FALSE(SetColorAdjustment(canvas.dc(), &wrong)) << "red gamma below its range";
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  // 9 is not a stretch mode, so the call returns 0 and the mode stays as it was.
  EXPECT_EQ(SetStretchBltMode(canvas.dc(), 9), 0);
  EngDeleteSurface(reinterpret_cast<HSURF>(bitmap));
}

}  // namespace
