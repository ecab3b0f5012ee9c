// Drawing as an application draws, through CreateDCW and the GDI stand-in
// into the driver's hooks, read back from the raster lines the job carries.
#include <cstring>
#include <vector>

#include "driver_fixture.h"
#include "raster_reference.h"
#include "settings/dither_patterns.h"

namespace driver_test {
namespace {

using namespace raster_reference;

// The default label of the KV-730Ne: 640 x 440 dots without margins.
constexpr LONG kWidth = 640, kHeight = 440;

bool CoarseBlack(LONG x, LONG y, BYTE grey) { return grey < kv::kCoarseMatrix[(y % 8) * 8 + x % 8]; }

// A 24-bit or 1-bit top-down DIB.
struct Dib {
  struct {
    BITMAPINFOHEADER header;
    RGBQUAD colors[2];
  } info = {};
  std::vector<BYTE> bits;
  Dib(LONG width, LONG height, WORD bpp) {
    info.header = {sizeof(BITMAPINFOHEADER), width, -height, 1, bpp, BI_RGB, 0, 0, 0, 0, 0};
    bits.assign(static_cast<size_t>((width * bpp + 31) / 32 * 4) * height, 0);
  }
  const BITMAPINFO* Info() const { return reinterpret_cast<const BITMAPINFO*>(&info); }
};

class ApplicationDrawingTest : public DriverTest {
 protected:
  void TearDown() override {
    if (hdc_) DeleteDC(hdc_);
    DriverTest::TearDown();
  }

  // A KV-730Ne printer with the given settings, a document and its page.
  template <typename Change>
  void StartPage(Change change) {
    Configure(0, change);
    hdc_ = CreateDCW(nullptr, kPrinters[0], nullptr, nullptr);
    ASSERT_NE(hdc_, nullptr) << GetLastError();
    DOCINFOW document = {sizeof(DOCINFOW), u"drawing", nullptr, nullptr, 0};
    jobId_ = StartDocW(hdc_, &document);
    ASSERT_GT(jobId_, 0) << GetLastError();
    ASSERT_EQ(::StartPage(hdc_), 1);
  }
  void StartPage() {
    StartPage([](kv::SettingsImage&) {});
  }

  // Ends the page and the document; the page as the printer prints it.
  Bitmap PrintedPage() {
    Bitmap page(kWidth, kHeight);
    EXPECT_EQ(EndPage(hdc_), 1);
    EXPECT_GT(EndDoc(hdc_), 0);
    std::vector<Record> records = ParseStream(JobBytes(static_cast<DWORD>(jobId_)));
    if (records.size() < 2 || records[1].lines.size() != static_cast<size_t>(kHeight)) {
      ADD_FAILURE() << "no image block of " << kHeight << " lines: " << Commands(records);
      return page;
    }
    for (LONG y = 0; y < kHeight; ++y) {
      Dots dots = DecodeLine(records[1].lines[kHeight - 1 - y].data(), kWidth / 8);
      for (LONG x = 0; x < kWidth; ++x) page.SetBlack(x, y, dots[x]);
    }
    return page;
  }

  void Fill(int left, int top, int right, int bottom, COLORREF color) {
    HBRUSH brush = CreateSolidBrush(color);
    HGDIOBJ previous = SelectObject(hdc_, brush);
    EXPECT_TRUE(PatBlt(hdc_, left, top, right - left, bottom - top, PATCOPY));
    SelectObject(hdc_, previous);
    DeleteObject(brush);
  }

  HDC hdc_ = nullptr;
  int jobId_ = 0;
};

int BlackIn(const Bitmap& page, LONG left, LONG top, LONG right, LONG bottom) {
  int black = 0;
  for (LONG y = top; y < bottom; ++y)
    for (LONG x = left; x < right; ++x) black += page.Black(x, y);
  return black;
}

TEST_F(ApplicationDrawingTest, GreyFillsAreTheDitherPatternAnchoredToThePage) {
  // With halftone fills the driver fills from the bitmap's origin whatever
  // the brush origin; without, the engine draws GDI's dither brush from
  // DrvDitherColor at the brush origin.
  struct {
    const char* name;
    LONG halftoneText;
    int brushOriginX;
    int shift;  // of the pattern against the page
  } cases[] = {{"halftone fills", 1, 3, 0}, {"GDI's dither brush", 0, 0, 0}, {"GDI's brush moved", 0, 3, 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    StartPage([&](kv::SettingsImage& image) { image.devmode.halftoneText = c.halftoneText; });
    SetBrushOrgEx(hdc_, c.brushOriginX, 0, nullptr);
    // Two rectangles that meet inside an 8 x 8 cell.
    Fill(5, 3, 43, 60, RGB(128, 128, 128));
    Fill(43, 3, 101, 60, RGB(128, 128, 128));
    Bitmap page = PrintedPage();
    for (LONG y = 0; y < 70; ++y)
      for (LONG x = 0; x < 110; ++x) {
        bool inside = x >= 5 && x < 101 && y >= 3 && y < 60;
        ASSERT_EQ(page.Black(x, y), inside && CoarseBlack(x + 8 - c.shift, y, 128)) << x << ", " << y;
      }
    EXPECT_EQ(BlackIn(page, 8 + c.shift, 8, 16 + c.shift, 16), 31);
    EXPECT_EQ(BlackIn(page, 0, 60, kWidth, kHeight), 0);
    DeleteDC(hdc_);
    hdc_ = nullptr;
  }
}

TEST_F(ApplicationDrawingTest, FillsThroughAClipRegionStayInsideIt) {
  StartPage();
  // Two rectangles: a complex clip region.
  HRGN region = CreateRectRgn(10, 10, 20, 20);
  HRGN other = CreateRectRgn(30, 12, 41, 15);
  ASSERT_EQ(CombineRgn(region, region, other, RGN_OR), COMPLEXREGION);
  ASSERT_NE(SelectClipRgn(hdc_, region), ERROR);
  Fill(0, 0, 36, 100, RGB(0, 0, 0));  // solid black, up to column 35
  Fill(0, 0, 100, 100, RGB(128, 128, 128));  // a dithered grey over it: nothing changes in the black
  DeleteObject(other);
  DeleteObject(region);
  Bitmap page = PrintedPage();
  for (LONG y = 0; y < 50; ++y)
    for (LONG x = 0; x < 50; ++x) {
      bool first = x >= 10 && x < 20 && y >= 10 && y < 20, second = x >= 30 && x < 41 && y >= 12 && y < 15;
      // The grey covers the black: only the pattern shows.
      bool expected = (first || second) && CoarseBlack(x, y, 128);
      ASSERT_EQ(page.Black(x, y), expected) << x << ", " << y;
    }
  EXPECT_EQ(BlackIn(page, 50, 0, kWidth, kHeight) + BlackIn(page, 0, 50, 50, kHeight), 0);
}

TEST_F(ApplicationDrawingTest, SolidFillsThroughAClipRegionStopAtTheTargetRectangle) {
  StartPage();
  HRGN region = CreateRectRgn(10, 10, 20, 20);
  HRGN other = CreateRectRgn(30, 12, 41, 15);
  ASSERT_EQ(CombineRgn(region, region, other, RGN_OR), COMPLEXREGION);
  ASSERT_NE(SelectClipRgn(hdc_, region), ERROR);
  Fill(15, 0, 36, 100, RGB(0, 0, 0));
  DeleteObject(other);
  DeleteObject(region);
  Bitmap page = PrintedPage();
  EXPECT_EQ(BlackIn(page, 0, 0, kWidth, kHeight), 5 * 10 + 6 * 3);
  EXPECT_EQ(BlackIn(page, 15, 10, 20, 20), 50);
  EXPECT_EQ(BlackIn(page, 30, 12, 36, 15), 18);
}

TEST_F(ApplicationDrawingTest, StretchedPhotographsAreHalftonedAndBlackAndWhiteImagesKeepTheirMode) {
  StartPage();
  SetStretchBltMode(hdc_, COLORONCOLOR);
  // A dark grey photograph, doubled in size: the nearest colour would be
  // black throughout.
  Dib photo(50, 50, 24);
  std::memset(photo.bits.data(), 0x60, photo.bits.size());
  ASSERT_NE(StretchDIBits(hdc_, 0, 0, 100, 100, 0, 0, 50, 50, photo.bits.data(), photo.Info(), DIB_RGB_COLORS,
                          SRCCOPY),
            0)
      << GetLastError();
  // A black-and-white image doubled, pixel for pixel.
  Dib logo(16, 16, 1);
  logo.info.colors[1] = {255, 255, 255, 0};
  for (LONG y = 0; y < 16; ++y) logo.bits[y * 4] = logo.bits[y * 4 + 1] = static_cast<BYTE>(0x3C ^ (y * 0x11));
  ASSERT_NE(StretchDIBits(hdc_, 200, 0, 32, 32, 0, 0, 16, 16, logo.bits.data(), logo.Info(), DIB_RGB_COLORS,
                          SRCCOPY),
            0)
      << GetLastError();
  Bitmap page = PrintedPage();
  int black = BlackIn(page, 0, 0, 100, 100);
  EXPECT_GT(black, 100 * 100 / 8);
  EXPECT_LT(black, 100 * 100 * 7 / 8);
  for (LONG y = 0; y < 32; ++y)
    for (LONG x = 0; x < 32; ++x) {
      bool indexZero = !((logo.bits[(y / 2) * 4 + x / 16] >> (7 - (x / 2) % 8)) & 1);
      ASSERT_EQ(page.Black(200 + x, y), indexZero) << x << ", " << y;
    }
}

TEST_F(ApplicationDrawingTest, OneBitImagesAreCopiedWhenBlackAndWhiteAndHalftonedOtherwise) {
  struct {
    const char* name;
    RGBQUAD colors[2];
    bool halftoned;
  } cases[] = {{"black and white", {{0, 0, 0, 0}, {255, 255, 255, 0}}, false},
               {"white and black", {{255, 255, 255, 0}, {0, 0, 0, 0}}, false},
               {"red and white", {{0, 0, 255, 0}, {255, 255, 255, 0}}, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    StartPage();
    // Index 0 in the left half and in a checkered strip, index 1 elsewhere.
    Dib logo(64, 64, 1);
    logo.info.colors[0] = c.colors[0];
    logo.info.colors[1] = c.colors[1];
    for (LONG y = 0; y < 64; ++y)
      for (LONG x = 0; x < 8; ++x) logo.bits[y * 8 + x] = x < 4 ? 0x00 : y < 8 ? 0x55 : 0xFF;
    ASSERT_NE(SetDIBitsToDevice(hdc_, 16, 16, 64, 64, 0, 0, 0, 64, logo.bits.data(), logo.Info(), DIB_RGB_COLORS), 0)
        << GetLastError();
    Bitmap page = PrintedPage();
    const bool zeroIsBlack = c.colors[0].rgbRed == 0;
    if (c.halftoned) {
      int red = BlackIn(page, 16, 16, 48, 80);
      EXPECT_GT(red, 32 * 64 / 8);
      EXPECT_LT(red, 32 * 64 * 7 / 8);
      EXPECT_EQ(BlackIn(page, 48, 24, 80, 80), 0);
    } else {
      for (LONG y = 0; y < 64; ++y)
        for (LONG x = 0; x < 64; ++x) {
          bool indexZero = !((logo.bits[y * 8 + x / 8] >> (7 - x % 8)) & 1);
          ASSERT_EQ(page.Black(16 + x, 16 + y), indexZero == zeroIsBlack) << x << ", " << y;
        }
    }
    DeleteDC(hdc_);
    hdc_ = nullptr;
  }
}

}  // namespace
}  // namespace driver_test
