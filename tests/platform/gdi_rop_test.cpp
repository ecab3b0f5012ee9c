// Raster operations of the engine through memory contexts: every ternary
// ROP over pattern, source and destination, the ROP4 split by a mask, brush
// anchoring and hatch backgrounds.
#include "gdi_canvas.h"

namespace {

using gdi_test::Canvas;

// A pattern brush of an 8 x 8 monochrome bitmap, rows as bytes.
struct PatternBrush {
  HBITMAP bitmap;
  HBRUSH brush;
  explicit PatternBrush(const BYTE (&rows)[8]) {
    WORD words[8];
    for (int i = 0; i < 8; ++i) words[i] = rows[i];  // rows of device bitmaps are word-aligned
    bitmap = CreateBitmap(8, 8, 1, 1, words);
    brush = CreatePatternBrush(bitmap);
  }
  ~PatternBrush() {
    DeleteObject(brush);
    DeleteObject(bitmap);
  }
};

// With P = 11110000, S = 11001100 and D = 10101010 every bit position is
// one combination, so the result byte is the ROP3 code itself.
TEST(EngineRops, EveryTernaryRopCombinesPatternSourceAndDestination) {
  Canvas destination(8, 1), source(8, 1);
  ASSERT_TRUE(destination.ok() && source.ok());
  source.Row(0)[0] = 0xCC;
  const BYTE rows[8] = {0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0};
  PatternBrush pattern(rows);
  SelectObject(destination.dc(), pattern.brush);
  for (int rop3 = 0; rop3 < 256; ++rop3) {
    destination.Row(0)[0] = 0xAA;
    ASSERT_TRUE(BitBlt(destination.dc(), 0, 0, 8, 1, source.dc(), 0, 0, static_cast<DWORD>(rop3) << 16)) << rop3;
    EXPECT_EQ(destination.Row(0)[0], rop3) << "ROP3 " << rop3;
  }
  SelectObject(destination.dc(), GetStockObject(WHITE_BRUSH));
}

// Mask 1 bits take the foreground ROP (SRCCOPY), 0 bits the background
// (DSTINVERT).
TEST(EngineRops, MaskSplitsTheRop4IntoForegroundAndBackground) {
  Canvas destination(8, 1), source(8, 1);
  ASSERT_TRUE(destination.ok() && source.ok());
  destination.Row(0)[0] = 0x0F;
  source.Row(0)[0] = 0x33;
  WORD maskRow = 0xF0;
  HBITMAP mask = CreateBitmap(8, 1, 1, 1, &maskRow);
  ASSERT_TRUE(MaskBlt(destination.dc(), 0, 0, 8, 1, source.dc(), 0, 0, mask, 0, 0, MAKEROP4(SRCCOPY, DSTINVERT)));
  EXPECT_EQ(destination.Row(0)[0], 0x30);
  DeleteObject(mask);

  // The engine refuses a split ROP4 with neither a mask nor a brush mask.
  SIZEL size = {8, 1};
  HBITMAP engineBitmap = EngCreateBitmap(size, 0, BMF_1BPP, BMF_TOPDOWN, nullptr);
  SURFOBJ* so = EngLockSurface(reinterpret_cast<HSURF>(engineBitmap));
  RECTL area = {0, 0, 8, 1};
  POINTL origin = {0, 0};
  SetLastError(gdi_test::kUnset);
  EXPECT_FALSE(EngBitBlt(so, so, nullptr, nullptr, nullptr, &area, &origin, nullptr, nullptr, nullptr, 0xAACC));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EngDeleteSurface(reinterpret_cast<HSURF>(engineBitmap));
}

TEST(EngineRops, PatternsAreAnchoredAtTheBrushOrigin) {
  Canvas canvas(16, 16);
  ASSERT_TRUE(canvas.ok());
  const BYTE dot[8] = {0x7F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};  // black at (0, 0) only
  PatternBrush pattern(dot);
  SelectObject(canvas.dc(), pattern.brush);
  SetBrushOrgEx(canvas.dc(), 3, 2, nullptr);
  ASSERT_TRUE(PatBlt(canvas.dc(), 0, 0, 16, 16, PATCOPY));
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x)
      EXPECT_EQ(canvas.Black(x, y), (x % 8 == 3 && y % 8 == 2)) << x << "," << y << "\n" << canvas.Picture();
  SelectObject(canvas.dc(), GetStockObject(WHITE_BRUSH));
}

// A hatch draws its lines in its colour and its background in the
// background colour, or leaves the background alone when transparent.
TEST(EngineRops, HatchBackgroundFollowsTheBackgroundMode) {
  for (int mode : {OPAQUE, TRANSPARENT}) {
    Canvas canvas(8, 8, 1, 0x00);
    ASSERT_TRUE(canvas.ok());
    HBRUSH hatch = CreateHatchBrush(HS_HORIZONTAL, RGB(0, 0, 0));
    SelectObject(canvas.dc(), hatch);
    SetBkColor(canvas.dc(), RGB(255, 255, 255));
    SetBkMode(canvas.dc(), mode);
    ASSERT_TRUE(PatBlt(canvas.dc(), 0, 0, 8, 8, PATCOPY));
    EXPECT_EQ(canvas.CountBlack(), mode == OPAQUE ? 8 : 64) << canvas.Picture();
    SelectObject(canvas.dc(), GetStockObject(WHITE_BRUSH));
    DeleteObject(hatch);
  }
}

TEST(EngineRops, SelectedObjectsCannotBeDeleted) {
  Canvas canvas(8, 8);
  HBRUSH brush = CreateSolidBrush(RGB(0, 0, 0));
  SelectObject(canvas.dc(), brush);
  SetLastError(gdi_test::kUnset);
  EXPECT_FALSE(DeleteObject(brush));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  SelectObject(canvas.dc(), GetStockObject(WHITE_BRUSH));
  EXPECT_TRUE(DeleteObject(brush));
  SetLastError(gdi_test::kUnset);
  EXPECT_FALSE(DeleteObject(brush));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

}  // namespace
