// The driver's brushes and drawing calls, played as GDI plays them through
// the function table of the loaded module, with brush, clip and translation
// objects made by the test; the page bitmap is read where it is drawn.
#include <cstring>
#include <memory>

#include "driver.h"
#include "driver_fixture.h"
#include "platform/gdi.h"
#include "platform/settings.h"

namespace driver_test {
namespace {

// Each ROP4 repeats its ternary ROP in both bytes, so the operation is the same whether or not a
// mask is involved.
constexpr ROP4 kPatternCopy = 0xF0F0, kSourceCopy = 0xCCCC, kSourceAnd = 0x8888;
// The copy-pen mix, given in both the foreground and background bytes.
constexpr MIX kCopyPen = 0x0D0D;

// Pixel (x, y) of grey 128 with the coarse pattern anchored at the origin.
bool CoarseBlack(LONG x, LONG y, BYTE grey = 128) { return grey < kv::kCoarseMatrix[(y % 8) * 8 + x % 8]; }

// The page bitmap of a context, where GDI's drawing lands.
struct Page {
  // This is the context's own page bitmap, not the surface handed to GDI. It is read straight from
  // memory after each call.
  SURFOBJ* so;
  // A bit of 0 is black. For x = 10 the dot is bit 5 (mask 0x20) of byte 1 of row y, and the row
  // starts y * lDelta bytes from pvScan0.
  bool Black(LONG x, LONG y) const {
    return !((static_cast<const BYTE*>(so->pvScan0)[y * so->lDelta + x / 8] >> (7 - x % 8)) & 1);
  }
  LONG Width() const { return so->sizlBitmap.cx; }
  LONG Height() const { return so->sizlBitmap.cy; }
  // The pixels of a rectangle as a 0/1 string row by row, for comparison.
  std::vector<bool> Pixels(const RECTL& r) const {
    // Pixels are pushed left to right and then top to bottom, so the dot (x, y) sits at index (y -
    // top) * width + (x - left).
    std::vector<bool> pixels;
    for (LONG y = r.top; y < r.bottom; ++y)
      for (LONG x = r.left; x < r.right; ++x) pixels.push_back(Black(x, y));
    return pixels;
  }
  int BlackIn(const RECTL& r) const {
    // This counts the black dots inside r. The right and bottom edges are excluded.
    int black = 0;
    for (bool b : Pixels(r)) black += b;
    return black;
  }
  // Every bit is set to 1, which Black reads as white. This wipes the whole bitmap, padding
  // included, so the next call starts from a blank page.
  void Erase() const { std::memset(so->pvBits, 0xFF, so->cjBits); }
};

// A brush this driver realized for a colour GDI asked it to dither.
struct RealizedBrush {
  // The realization holds the hatch value asked for (a dither flag plus the grey as RGB), the grey
  // itself and the valid mark.
  REALIZED_BRUSH realization;
  // An iSolidColor of 0xFFFFFFFF marks the brush as not solid, so the driver has to take the
  // colour from pvRbrush, which points at the realization above.
  BRUSHOBJ bo;
  explicit RealizedBrush(BYTE grey)
      : realization{static_cast<ULONG>(RB_DITHERCOLOR | RGB(grey, grey, grey)), grey, REALIZED_BRUSH_VALID},
        bo{0xFFFFFFFF, &realization, 0} {}
};

// An engine bitmap the test fills, released with the test.
struct Bitmap {
  // The bitmap is created with a stride of 0, which lets the engine choose lDelta. It is top-down,
  // so row 0 is the first row in memory.
  HSURF handle = nullptr;
  SURFOBJ* so = nullptr;
  Bitmap(LONG width, LONG height, ULONG format) {
    handle = reinterpret_cast<HSURF>(EngCreateBitmap({width, height}, 0, format, BMF_TOPDOWN, nullptr));
    so = EngLockSurface(handle);
  }
  ~Bitmap() {
    // The surface is unlocked before the handle is deleted.
    EngUnlockSurface(so);
    EngDeleteSurface(handle);
  }
  // This adds the row's offset from the stride; for 1-bit rows x / 8 then picks the byte.
  BYTE* Row(LONG y) const { return static_cast<BYTE*>(so->pvScan0) + y * so->lDelta; }
};

// Wraps an indexed engine palette of the given colours and deletes it with the test.
struct Palette {
  HPALETTE handle;
  explicit Palette(std::vector<ULONG> colors)
      : handle(EngCreatePalette(PAL_INDEXED, static_cast<ULONG>(colors.size()), colors.data(), 0, 0, 0)) {}
  ~Palette() { EngDeletePalette(handle); }
};

// Wraps a translation from a source palette and format to a destination palette, always made for a
// 1-bit destination.
struct Xlate {
  XLATEOBJ* xlo;
  Xlate(HPALETTE source, ULONG sourceFormat, HPALETTE destination)
      : xlo(platform::gdi::CreateXlate(source, sourceFormat, destination, BMF_1BPP)) {}
  ~Xlate() { platform::gdi::DeleteXlate(xlo); }
};

class DrawingTest : public DriverTest {
 protected:
  void TearDown() override {
    context_.reset();  // while the module is loaded
    DriverTest::TearDown();
  }
  // A KV-730Ne context on its default 80 x 55 mm label (640 x 440 dots),
  // with the given changes to the printer's settings.
  template <typename Change>
  bool Open(Change change) {
    // The settings must be written before the Context is built, because the context reads them
    // when it is enabled.
    Configure(0, change);
    context_ = std::make_unique<Context>(*this);
    return context_->Enable(0);
  }
  bool Open() {
    return Open([](kv::SettingsImage&) {});
  }
  // The page is reached through the driver's own PDEV, so each test sees the bitmap the driver
  // drew into.
  Page ThePage() const { return {reinterpret_cast<PPDEV>(context_->Pdev())->page}; }
  SURFOBJ* Surface() const { return context_->Surface(); }
  HPALETTE DevicePalette() const { return context_->DevInfo().hpalDefault; }

  template <typename Function>
  Function Drv(ULONG index) const {
    return Entry<Function>(index);
  }
  BOOL BitBlt(CLIPOBJ* clip, RECTL rect, BRUSHOBJ* brush, ROP4 rop = kPatternCopy) {
    // The brush origin is fixed at the page origin, so patterns are anchored at (0, 0) and
    // CoarseBlack can predict each dot.
    POINTL origin = {0, 0};
    return Drv<PFN_DrvBitBlt>(INDEX_DrvBitBlt)(Surface(), nullptr, nullptr, clip, nullptr, &rect, nullptr, nullptr,
                                              brush, &origin, rop);
  }
  BOOL CopyBits(SURFOBJ* source, XLATEOBJ* xlate, RECTL rect, POINTL from = {0, 0}) {
    return Drv<PFN_DrvCopyBits>(INDEX_DrvCopyBits)(Surface(), source, nullptr, xlate, &rect, &from);
  }
  BOOL StretchBltROP(SURFOBJ* source, XLATEOBJ* xlate, RECTL dest, RECTL from, ULONG mode, DWORD rop) {
    return Drv<PFN_DrvStretchBltROP>(INDEX_DrvStretchBltROP)(Surface(), source, nullptr, nullptr, xlate, nullptr,
                                                            nullptr, &dest, &from, nullptr, mode, nullptr, rop);
  }

  std::unique_ptr<Context> context_;
};

TEST_F(DrawingTest, DitherColorAnswersForEachSurfaceAndGraphicsMode) {
  struct Case {
    const char* name;
    LONG surfaceMode, graphicsMode, ditherPattern;
    ULONG rgb;
    ULONG result;
    std::vector<BYTE> firstRows;  // the first bytes of the dither words, in memory order
  } cases[] = {
      {"coarse grey 128", 0, 1, 1, RGB(128, 128, 128), DCR_DRIVER,
       {0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0,
        0x1F, 0x1F, 0x1F, 0x1F}},
      {"threshold grey 127", 0, 1, 0, RGB(127, 127, 127), DCR_DRIVER, {0, 0, 0, 0, 0, 0, 0, 0}},
      {"threshold grey 128", 0, 1, 0, RGB(128, 128, 128), DCR_DRIVER, {0xFF, 0xFF, 0xFF, 0xFF}},
      {"GDI halftone", 0, 2, 1, RGB(128, 128, 128), DCR_HALFTONE, {}},
      {"grey surface", 1, 1, 1, RGB(255, 0, 0), DCR_DRIVER, {79, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    // Each case opens its own context with its own settings and resets it at the end, so no brush
    // state carries over to the next case.
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(Open([&](kv::SettingsImage& image) {
      image.devmode.surfaceMode = c.surfaceMode;
      image.devmode.graphicsMode = c.graphicsMode;
      image.devmode.ditherPattern = c.ditherPattern;
    }));
    auto ditherColor = Drv<PFN_DrvDitherColor>(INDEX_DrvDitherColor);
    // Sixteen words give 64 bytes. Only the first firstRows.size() bytes are compared, and an
    // empty list (the halftone case) only checks the result code.
    ULONG words[16] = {};
    EXPECT_EQ(ditherColor(context_->Pdev(), DM_MONOCHROME, c.rgb, words), c.result);
    EXPECT_EQ(std::vector<BYTE>(reinterpret_cast<BYTE*>(words), reinterpret_cast<BYTE*>(words) + c.firstRows.size()),
              c.firstRows);
    if (c.result == DCR_DRIVER && c.surfaceMode == 0) {
      // Rows 8 to 15 repeat rows 0 to 7; the brush is the same before the
      // surface has its table.
      EXPECT_EQ(std::memcmp(words, words + 8, 32), 0);
      // With the surface disabled, the dither of the same colour must still come out as the same
      // 16 words.
      Drv<PFN_DrvDisableSurface>(INDEX_DrvDisableSurface)(context_->Pdev());
      ULONG again[16] = {};
      EXPECT_EQ(ditherColor(context_->Pdev(), DM_MONOCHROME, c.rgb, again), DCR_DRIVER);
      EXPECT_EQ(std::memcmp(words, again, sizeof(words)), 0);
    }
    context_.reset();
  }
}

TEST_F(DrawingTest, DitherColorOfAnInvalidContextFails) {
  ASSERT_TRUE(Open());
  // An all-zero PDEV carries none of the marks the driver checks, so the call must fail before the
  // output buffer is touched.
  PDEV forged = {};
  ULONG words[16];
  SetLastError(0);
  EXPECT_EQ(Drv<PFN_DrvDitherColor>(INDEX_DrvDitherColor)(reinterpret_cast<DHPDEV>(&forged), DM_MONOCHROME, 0, words),
            0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST_F(DrawingTest, RealizeBrushTakesOnlyColoursToDither) {
  ASSERT_TRUE(Open());
  auto realize = Drv<PFN_DrvRealizeBrush>(INDEX_DrvRealizeBrush);
  // A non-solid brush with no realization: every case below must fail before anything is realized.
  BRUSHOBJ brush = {0xFFFFFFFF, nullptr, 0};
  struct {
    const char* name;
    ULONG hatch;
    DWORD error;
  } cases[] = {
      {"hatch brush", HS_CROSS, ERROR_INVALID_PARAMETER},
      {"hatch 0", 0, ERROR_INVALID_PARAMETER},
      {"pattern brush", 0xFFFFFFFF, ERROR_INVALID_PARAMETER},
      // A brush the engine has no record of gets no memory for a realization.
      {"colour to dither", RB_DITHERCOLOR | RGB(128, 128, 128), ERROR_INSUFFICIENT_BUFFER},
  };
  for (const auto& c : cases) {
    SetLastError(0);
    EXPECT_FALSE(realize(&brush, Surface(), nullptr, nullptr, nullptr, c.hatch)) << c.name;
    EXPECT_EQ(GetLastError(), c.error) << c.name;
  }
  // A zeroed surface that is not the context's own is refused even when a colour to dither is
  // asked for.
  SURFOBJ stranger = {};
  SetLastError(0);
  EXPECT_FALSE(realize(&brush, &stranger, nullptr, nullptr, nullptr, RB_DITHERCOLOR));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST_F(DrawingTest, PatternFillOfGrey128IsTheCoarseCellAnchoredToTheBitmap) {
  ASSERT_TRUE(Open());
  RealizedBrush grey(128);
  // DC_TRIVIAL tells the driver to ignore the clip and fill the whole rectangle.
  CLIPOBJ trivial = {};
  trivial.iDComplexity = DC_TRIVIAL;
  // Two rectangles side by side, the seam inside an 8 x 8 cell.
  ASSERT_TRUE(BitBlt(&trivial, {5, 3, 43, 60}, &grey.bo));
  ASSERT_TRUE(BitBlt(&trivial, {43, 3, 101, 60}, &grey.bo));
  Page page = ThePage();
  // The scan runs beyond both rectangles to 110 x 70, so dots outside them must stay white.
  for (LONG y = 0; y < 70; ++y)
    for (LONG x = 0; x < 110; ++x) {
      bool inside = x >= 5 && x < 101 && y >= 3 && y < 60;
      ASSERT_EQ(page.Black(x, y), inside && CoarseBlack(x, y)) << x << ", " << y;
    }
  // Only whole cells inside the fill are counted: cellY runs 8 to 48 and cellX runs 8 to 88. The
  // test expects 31 black dots out of 64 in each cell.
  for (LONG cellY = 8; cellY + 8 <= 56; cellY += 8)
    for (LONG cellX = 8; cellX + 8 <= 96; cellX += 8)
      EXPECT_EQ(page.BlackIn({cellX, cellY, cellX + 8, cellY + 8}), 31) << cellX << ", " << cellY;
}

TEST_F(DrawingTest, PaintFillsTheClipRectanglesWithTheirRightAndBottomEdgesOut) {
  ASSERT_TRUE(Open());
  auto paint = Drv<PFN_DrvPaint>(INDEX_DrvPaint);
  RealizedBrush black(0);
  CLIPOBJ rect = {};
  rect.iDComplexity = DC_RECT;
  // The rectangle {10, 10, 20, 20} covers 10 x 10 = 100 dots, because its right and bottom edges
  // are excluded.
  rect.rclBounds = {10, 10, 20, 20};
  ASSERT_TRUE(paint(Surface(), &rect, &black.bo, nullptr, kCopyPen));
  Page page = ThePage();
  EXPECT_EQ(page.BlackIn({0, 0, page.Width(), page.Height()}), 100);
  EXPECT_EQ(page.BlackIn({10, 10, 20, 20}), 100);

  // A complex clip: every rectangle, enumerated one at a time.
  page.Erase();
  // The three parts give 3 x 2 = 6 dots, then 70 x 70 cut down to the 640 x 440 page, which is 10
  // x 10 = 100, then 4 x 1 = 4.
  const RECTL parts[] = {{0, 0, 3, 2}, {630, 430, 700, 500}, {100, 50, 104, 51}};
  CLIPOBJ* complex = platform::gdi::CreateRegionClip(parts, 3);
  // Several disjoint rectangles make a complex clip. The driver must enumerate them rather than
  // use the bounds.
  ASSERT_EQ(complex->iDComplexity, DC_COMPLEX);
  ASSERT_TRUE(paint(Surface(), complex, &black.bo, nullptr, kCopyPen));
  EngDeleteClip(complex);
  EXPECT_EQ(page.BlackIn({0, 0, page.Width(), page.Height()}), 6 + 100 + 4);
  EXPECT_EQ(page.BlackIn({630, 430, 640, 440}), 100);
}

TEST_F(DrawingTest, BlackAndWhiteBitmapsReachThePageUnchanged) {
  ASSERT_TRUE(Open());
  // A 67-dot width needs 9 bytes per row, and its last byte is only partly used, which tests the
  // ragged right edge.
  Bitmap source(67, 45, BMF_1BPP);
  for (LONG y = 0; y < 45; ++y)
    for (LONG x = 0; x < 9; ++x) source.Row(y)[x] = static_cast<BYTE>(x * 29 + y * 13 + 5);
  Palette blackFirst({0x000000, 0xFFFFFF}), whiteFirst({0xFFFFFF, 0x000000});
  struct {
    const char* name;
    HPALETTE palette;
    // With a white-first palette, a 0 bit in the source must come out white on the page.
    bool inverted;  // index 0 is white
  } cases[] = {{"no translation", nullptr, false},
               {"black and white", blackFirst.handle, false},
               {"white and black", whiteFirst.handle, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Page page = ThePage();
    page.Erase();
    // A null translation means the source bits are taken as they are.
    std::unique_ptr<Xlate> xlate = c.palette ? std::make_unique<Xlate>(c.palette, BMF_1BPP, DevicePalette()) : nullptr;
    ASSERT_TRUE(CopyBits(source.so, xlate ? xlate->xlo : nullptr, {100, 200, 167, 245}));
    for (LONG y = 0; y < 45; ++y)
      for (LONG x = 0; x < 67; ++x) {
        // A 0 bit in the source is index 0.
        bool indexZero = !((source.Row(y)[x / 8] >> (7 - x % 8)) & 1);
        ASSERT_EQ(page.Black(100 + x, 200 + y), indexZero != c.inverted) << x << ", " << y;
      }
    // The area above the destination must stay white, so nothing is written outside {100, 200,
    // 167, 245}.
    EXPECT_EQ(page.BlackIn({0, 0, 640, 200}), 0);
  }
}

TEST_F(DrawingTest, ARedAndWhiteBitmapIsHalftoned) {
  ASSERT_TRUE(Open());
  // Left half red (index 0), right half white.
  Bitmap source(64, 64, BMF_1BPP);
  // Eight bytes cover the 64 dots of a row: four bytes of index 0 followed by four bytes of index
  // 1.
  for (LONG y = 0; y < 64; ++y) std::memcpy(source.Row(y), "\x00\x00\x00\x00\xFF\xFF\xFF\xFF", 8);
  Palette redWhite({0xFF0000, 0xFFFFFF});
  Xlate xlate(redWhite.handle, BMF_1BPP, DevicePalette());
  ASSERT_TRUE(CopyBits(source.so, xlate.xlo, {0, 0, 64, 64})) << GetLastError();
  Page page = ThePage();
  // Red is grey 79 or so: some dots black, many not; white stays white.
  int red = page.BlackIn({0, 0, 32, 64});
  // For the 32 x 64 = 2048 red dots, the black count must lie strictly between 256 and 1792. That
  // is neither solid black nor white.
  EXPECT_GT(red, 32 * 64 / 8);
  EXPECT_LT(red, 32 * 64 * 7 / 8);
  EXPECT_EQ(page.BlackIn({32, 0, 64, 64}), 0);
}

// A 24-bit grey bitmap, 48 x 48.
void FillGrey(const Bitmap& bitmap, BYTE grey) {
  // Three bytes per dot, all the same value, give a neutral grey at every dot.
  for (LONG y = 0; y < bitmap.so->sizlBitmap.cy; ++y) std::memset(bitmap.Row(y), grey, bitmap.so->sizlBitmap.cx * 3);
}

TEST_F(DrawingTest, PhotographsAreHalftonedUnlessTheApplicationIsFollowed) {
  struct {
    const char* name;
    LONG stretchMode;
    bool halftoned;
  } cases[] = {{"automatic", 0, true}, {"follow application", 1, false}, {"halftone", 2, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(Open([&](kv::SettingsImage& image) { image.devmode.stretchMode = c.stretchMode; }));
    Bitmap photo(48, 48, BMF_24BPP);
    FillGrey(photo, 0x60);
    Xlate xlate(nullptr, BMF_24BPP, DevicePalette());
    // The destination is 96 x 96 from a 48 x 48 source, so each source dot covers 2 x 2 dots of
    // the page.
    RECTL dest = {0, 0, 96, 96}, from = {0, 0, 48, 48};
    ASSERT_TRUE(Drv<PFN_DrvStretchBlt>(INDEX_DrvStretchBlt)(Surface(), photo.so, nullptr, nullptr, xlate.xlo,
                                                            nullptr, nullptr, &dest, &from, nullptr, COLORONCOLOR))
        << GetLastError();
    int black = ThePage().BlackIn(dest);
    if (c.halftoned) {
      // A halftone of grey 0x60 must leave the dark grey mixed, with between 1152 and 8064 of the
      // 9216 dots black.
      EXPECT_GT(black, 96 * 96 / 8);
      EXPECT_LT(black, 96 * 96 * 7 / 8);
    } else {
      EXPECT_EQ(black, 96 * 96);  // the nearest colour of a dark grey
    }
    context_.reset();
  }
}

TEST_F(DrawingTest, StretchWithARopMeetsTheHalftonedSourceOnThePage) {
  // Before Windows Vista every ROP goes through the 1-bit bitmap, later
  // every ROP but source copy.
  for (const char* version : {"XP", "7"}) {
    SCOPED_TRACE(version);
    // The version is set before Open, so the context is built under the platform version being
    // tested.
    platform::SetWindowsVersion(version);
    ASSERT_TRUE(Open());
    Bitmap photo(40, 40, BMF_24BPP);
    FillGrey(photo, 0x80);
    Xlate xlate(nullptr, BMF_24BPP, DevicePalette());
    const RECTL dest = {0, 0, 80, 80}, from = {0, 0, 40, 40};
    Page page = ThePage();
    ASSERT_TRUE(StretchBltROP(photo.so, xlate.xlo, dest, from, COLORONCOLOR, kSourceCopy)) << GetLastError();
    // The source-copy result is kept as the halftone that the AND below must reproduce wherever
    // the stripes are white.
    std::vector<bool> halftoned = page.Pixels(dest);
    EXPECT_GT(page.BlackIn(dest), 80 * 80 / 8);
    EXPECT_LT(page.BlackIn(dest), 80 * 80 * 7 / 8);

    // Stripes on the page, then the source ANDed onto them: black where
    // either is black.
    page.Erase();
    Bitmap stripes(80, 80, BMF_1BPP);
    // Rows where y % 4 < 2 are all-zero bytes, which means black. Ten bytes cover the 80 dots of a
    // row.
    for (LONG y = 0; y < 80; ++y) std::memset(stripes.Row(y), y % 4 < 2 ? 0x00 : 0xFF, 10);
    ASSERT_TRUE(CopyBits(stripes.so, nullptr, dest));
    ASSERT_TRUE(StretchBltROP(photo.so, xlate.xlo, dest, from, COLORONCOLOR, kSourceAnd)) << GetLastError();
    std::vector<bool> anded = page.Pixels(dest);
    for (LONG y = 0; y < 80; ++y)
      for (LONG x = 0; x < 80; ++x)
        ASSERT_EQ(anded[y * 80 + x], y % 4 < 2 || halftoned[y * 80 + x]) << x << ", " << y;
    // The context is reset before the next version is set, so the next Open builds a fresh one.
    context_.reset();
  }
}

// A 24-bit grey ramp: column x has grey 4x.
void FillRamp(const Bitmap& bitmap) {
  // Across 64 columns the grey runs from 0 to 252 in steps of 4. Each dot's three bytes are set to
  // the same value.
  for (LONG y = 0; y < bitmap.so->sizlBitmap.cy; ++y)
    for (LONG x = 0; x < bitmap.so->sizlBitmap.cx; ++x) std::memset(bitmap.Row(y) + 3 * x, x * 4, 3);
}

TEST_F(DrawingTest, BitBltHalftonesAColourSourceThroughAOneBitBitmapAndAppliesTheRop) {
  // The test expects this setting to send a colour source through a 1-bit halftone before the ROP
  // is applied.
  ASSERT_TRUE(Open([](kv::SettingsImage& image) { image.devmode.halftoneText = 1; }));
  Bitmap ramp(64, 40, BMF_24BPP);
  FillRamp(ramp);
  Xlate xlate(nullptr, BMF_24BPP, DevicePalette());
  // There is no mask, clip, brush or brush origin: only the source, its translation and the ROP
  // take part.
  auto bitBlt = [&](RECTL dest, POINTL from, ROP4 rop) {
    return Drv<PFN_DrvBitBlt>(INDEX_DrvBitBlt)(Surface(), ramp.so, nullptr, nullptr, xlate.xlo, &dest, &from,
                                              nullptr, nullptr, nullptr, rop);
  };
  Page page = ThePage();
  // The ramp halftoned onto the page as a copy of the bitmap would be, with
  // the same phase.
  const RECTL dest = {101, 50, 165, 90};
  ASSERT_TRUE(CopyBits(ramp.so, xlate.xlo, dest));
  const std::vector<bool> halftoned = page.Pixels(dest);
  // Columns 0 to 7 (greys 0 to 28) must have more than 240 of their 320 dots black. Columns 56 to
  // 63 (greys 224 to 252) must have fewer than 80.
  EXPECT_GT(page.BlackIn({101, 50, 109, 90}), 8 * 40 * 3 / 4) << "the dark end";
  EXPECT_LT(page.BlackIn({157, 50, 165, 90}), 8 * 40 / 4) << "the light end";
  page.Erase();
  ASSERT_TRUE(bitBlt(dest, {0, 0}, kSourceCopy)) << GetLastError();
  // The source copy through BitBlt must match the CopyBits result dot for dot, so both must
  // halftone with the same phase.
  EXPECT_EQ(page.Pixels(dest), halftoned);

  // Onto stripes: AND keeps black where either is black, paint (OR) where
  // both are.
  Bitmap stripes(64, 40, BMF_1BPP);
  for (LONG y = 0; y < 40; ++y) std::memset(stripes.Row(y), y % 4 < 2 ? 0x00 : 0xFF, 8);
  // With 0 meaning black, a bitwise OR makes a dot black only where both the stripe and the source
  // are black.
  constexpr ROP4 kSourcePaint = 0xEEEE;
  for (ROP4 rop : {kSourceAnd, kSourcePaint}) {
    page.Erase();
    ASSERT_TRUE(CopyBits(stripes.so, nullptr, dest));
    ASSERT_TRUE(bitBlt(dest, {0, 0}, rop)) << GetLastError();
    std::vector<bool> result = page.Pixels(dest);
    for (LONG y = 0; y < 40; ++y)
      for (LONG x = 0; x < 64; ++x) {
        bool stripe = y % 4 < 2, source = halftoned[y * 64 + x];
        ASSERT_EQ(result[y * 64 + x], rop == kSourceAnd ? stripe || source : stripe && source)
            << std::hex << rop << std::dec << " " << x << ", " << y;
      }
  }

  // A source point near the bitmap's edge: the destination shrinks with the
  // source, and the halftone keeps the page's phase.
  page.Erase();
  // Starting at column 32 of the 64-wide ramp leaves 32 columns, which fill {200, 50, 232, 90} and
  // serve as the reference.
  ASSERT_TRUE(CopyBits(ramp.so, xlate.xlo, {200, 50, 232, 90}, {32, 0}));
  const std::vector<bool> rightHalf = page.Pixels({200, 50, 232, 90});
  page.Erase();
  // The requested 64-dot width runs past the source, so only the first 32 columns may be drawn and
  // {232, 264} must stay white.
  ASSERT_TRUE(bitBlt({200, 50, 264, 90}, {32, 0}, kSourceCopy));
  EXPECT_EQ(page.Pixels({200, 50, 232, 90}), rightHalf);
  EXPECT_EQ(page.BlackIn({232, 50, 264, 90}), 0);
}

TEST_F(DrawingTest, BitBltOfAColourSourceWithoutHalftoneFillsIsTheEnginesOwn) {
  // With halftone text off, the test expects the driver to leave the BitBlt to the engine.
  ASSERT_TRUE(Open([](kv::SettingsImage& image) { image.devmode.halftoneText = 0; }));
  Bitmap ramp(64, 40, BMF_24BPP);
  FillRamp(ramp);
  Xlate xlate(nullptr, BMF_24BPP, DevicePalette());
  RECTL dest = {101, 50, 165, 90};
  POINTL from = {0, 0};
  ASSERT_TRUE(Drv<PFN_DrvBitBlt>(INDEX_DrvBitBlt)(Surface(), ramp.so, nullptr, nullptr, xlate.xlo, &dest, &from,
                                                  nullptr, nullptr, nullptr, kSourceCopy));
  // Each grey becomes its nearest colour: whole columns black or white.
  Page page = ThePage();
  for (LONG x = 0; x < 64; ++x) {
    int black = page.BlackIn({101 + x, 50, 102 + x, 90});
    // Every dot in a column has the same grey, so a column has either 0 or all 40 of its dots
    // black.
    EXPECT_TRUE(black == 0 || black == 40) << "column " << x;
  }
}

// The settings' colour adjustment turning the picture into its negative
// shows where it is applied.
void UseNegative(kv::SettingsImage& image) { image.devmode.colorAdjustment.caFlags |= CA_NEGATIVE; }

TEST_F(DrawingTest, PlgBltHalftonesWithTheSettingsColourAdjustmentUnlessTheCallerGivesOne) {
  struct {
    const char* name;
    LONG stretchMode;
    bool callerAdjustment;
    ULONG mode;
    int minBlack, maxBlack;  // of 48 x 48
  } cases[] = {
      {"halftone, the settings' negative", 0, false, COLORONCOLOR, 0, 48 * 48 / 4},
      {"halftone, the caller's adjustment", 0, true, COLORONCOLOR, 48 * 48 * 3 / 4, 48 * 48 - 1},
      {"follow application", 1, true, COLORONCOLOR, 48 * 48, 48 * 48},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(Open([&](kv::SettingsImage& image) {
      UseNegative(image);
      image.devmode.stretchMode = c.stretchMode;
    }));
    Bitmap photo(48, 48, BMF_24BPP);
    FillGrey(photo, 0x30);
    Xlate xlate(nullptr, BMF_24BPP, DevicePalette());
    // This is the settings' own adjustment with the negative flag cleared, so it differs from the
    // settings only in that flag.
    COLORADJUSTMENT neutral = Settings(0).devmode.colorAdjustment;
    neutral.caFlags &= ~CA_NEGATIVE;
    // The parallelogram of an upright rectangle (28.4 fixed point).
    POINTFIX corners[3] = {{20 << 4, 30 << 4}, {68 << 4, 30 << 4}, {20 << 4, 78 << 4}};
    RECTL from = {0, 0, 48, 48};
    ASSERT_TRUE(Drv<PFN_DrvPlgBlt>(INDEX_DrvPlgBlt)(Surface(), photo.so, nullptr, nullptr, xlate.xlo,
                                                    c.callerAdjustment ? &neutral : nullptr, nullptr, corners, &from,
                                                    nullptr, c.mode))
        << GetLastError();
    // Grey 0x30 is dark. Under the settings' negative it turns light and at most 576 dots are
    // black. The caller's neutral adjustment keeps it dark with 1728 to 2303 black dots, and
    // following the application fills all 2304.
    int black = ThePage().BlackIn({20, 30, 68, 78});
    EXPECT_GE(black, c.minBlack);
    EXPECT_LE(black, c.maxBlack);
    context_.reset();
  }
}

TEST_F(DrawingTest, CopyBitsOfABlackAndWhiteSourceIsStretchedWhenTheSettingsChooseAStretchMode) {
  struct {
    const char* name;
    LONG stretchMode;
    bool copied;  // unchanged; otherwise halftoned with the settings' negative
  } cases[] = {{"automatic", 0, true},
               {"follow application", 1, true},
               {"halftone", 2, false},
               {"colour on colour", 3, true}};
  Bitmap source(40, 24, BMF_1BPP);
  // Bytes of 0x00 in rows 0 to 11 are black, and bytes of 0xFF in rows 12 to 23 are white. Five
  // bytes make 40 dots.
  for (LONG y = 0; y < 24; ++y) std::memset(source.Row(y), y < 12 ? 0x00 : 0xFF, 5);  // black above white
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(Open([&](kv::SettingsImage& image) {
      UseNegative(image);
      image.devmode.stretchMode = c.stretchMode;
    }));
    ASSERT_TRUE(CopyBits(source.so, nullptr, {8, 16, 48, 40})) << GetLastError();
    Page page = ThePage();
    // Each half is 40 x 12 = 480 dots. Under halftone the settings' negative swaps them, so the
    // top comes out white and the bottom black.
    EXPECT_EQ(page.BlackIn({8, 16, 48, 28}), c.copied ? 40 * 12 : 0);
    EXPECT_EQ(page.BlackIn({8, 28, 48, 40}), c.copied ? 0 : 40 * 12);
    context_.reset();
  }
}

}  // namespace
}  // namespace driver_test
