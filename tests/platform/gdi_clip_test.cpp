// Clip objects: complexity, enumeration in the four directions, painting
// through them, and the clip regions of device contexts.
#include <vector>

#include "gdi_canvas.h"
#include "platform/gdi.h"

namespace {

using gdi_test::Canvas;
using gdi_test::kUnset;

// RECTL has no comparison of its own, and the tests below need one.
bool operator==(const RECTL& a, const RECTL& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// Starts an enumeration that must report three rectangles and collects them one per call; it stops
// after 10 so an enumeration that keeps saying more cannot loop forever.
std::vector<RECTL> Enumerate(CLIPOBJ* pco, ULONG direction) {
  std::vector<RECTL> out;
  EXPECT_EQ(CLIPOBJ_cEnumStart(pco, TRUE, CT_RECTANGLES, direction, 0), 3u);
  // sizeof(one) gives room for the count and a single rectangle, so every call returns at most
  // one.
  ENUMRECTS one;  // room for one rectangle per call
  bool more;
  do {
    more = CLIPOBJ_bEnum(pco, sizeof(one), reinterpret_cast<ULONG*>(&one));
    for (ULONG i = 0; i < one.c; ++i) out.push_back(one.arcl[i]);
  } while (more && out.size() < 10);
  return out;
}

TEST(EngineClip, ComplexClipsEnumerateInEveryDirection) {
  // Two rectangles side by side above a third; the overlap is merged.
  RECTL rects[] = {{0, 0, 4, 2}, {6, 0, 8, 2}, {2, 4, 6, 6}, {3, 4, 5, 6}};
  // The fourth rectangle lies inside the third, so the clip is merged to three rectangles.
  CLIPOBJ* pco = platform::gdi::CreateRegionClip(rects, 4);
  ASSERT_NE(pco, nullptr);
  EXPECT_EQ(pco->iDComplexity, DC_COMPLEX);
  EXPECT_EQ(pco->iFComplexity, FC_RECT4);
  EXPECT_TRUE(pco->rclBounds == (RECTL{0, 0, 8, 6}));
  RECTL a = {0, 0, 4, 2}, b = {6, 0, 8, 2}, c = {2, 4, 6, 6};
  struct Case {
    ULONG direction;
    std::vector<RECTL> order;
  } cases[] = {{CD_RIGHTDOWN, {a, b, c}}, {CD_LEFTDOWN, {b, a, c}}, {CD_RIGHTUP, {c, a, b}}, {CD_LEFTUP, {c, b, a}}};
  for (const Case& cs : cases) {
    std::vector<RECTL> got = Enumerate(pco, cs.direction);
    ASSERT_EQ(got.size(), cs.order.size()) << "direction " << cs.direction;
    for (size_t i = 0; i < got.size(); ++i) EXPECT_TRUE(got[i] == cs.order[i]) << "direction " << cs.direction << " #" << i;
  }
  SetLastError(kUnset);
  // Path enumeration is not supported here, so the start fails with 0xFFFFFFFF and
  // ERROR_INVALID_PARAMETER.
  EXPECT_EQ(CLIPOBJ_cEnumStart(pco, TRUE, TC_PATHOBJ, CD_ANY, 0), 0xFFFFFFFFu);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EngDeleteClip(pco);

  // One rectangle makes a DC_RECT clip, while EngCreateClip alone is DC_TRIVIAL.
  CLIPOBJ* single = platform::gdi::CreateRegionClip(rects, 1);
  CLIPOBJ* none = EngCreateClip();
  EXPECT_EQ(single->iDComplexity, DC_RECT);
  EXPECT_EQ(none->iDComplexity, DC_TRIVIAL);
  ULONG buffer[8];
  SetLastError(kUnset);
  EXPECT_FALSE(CLIPOBJ_bEnum(none, sizeof(buffer), buffer)) << "enumeration never started";
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EngDeleteClip(single);
  EngDeleteClip(none);
}

// Right and bottom edges of clip rectangles are exclusive.
TEST(EngineClip, PaintFillsTheClipRectanglesOnly) {
  SIZEL size = {32, 32};
  HBITMAP bitmap = EngCreateBitmap(size, 0, BMF_1BPP, BMF_TOPDOWN, nullptr);  // all 0: black
  SURFOBJ* so = EngLockSurface(reinterpret_cast<HSURF>(bitmap));
  RECTL rects[] = {{10, 10, 20, 20}, {22, 2, 30, 4}};
  CLIPOBJ* pco = platform::gdi::CreateRegionClip(rects, 2);
  // Colour index 1 is white on this one-bit surface.
  BRUSHOBJ white = {1, nullptr, 0};
  // R2_COPYPEN in both bytes of the mix copies the brush for foreground and background alike.
  ASSERT_TRUE(EngPaint(so, pco, &white, nullptr, R2_COPYPEN | R2_COPYPEN << 8));
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) {
      // With exclusive right and bottom edges, {10,10,20,20} covers columns and rows 10 to 19.
      bool inside = (x >= 10 && x <= 19 && y >= 10 && y <= 19) || (x >= 22 && x <= 29 && y >= 2 && y <= 3);
      const BYTE* row = static_cast<const BYTE*>(so->pvScan0) + y * so->lDelta;
      EXPECT_EQ((row[x / 8] >> (7 - x % 8)) & 1, inside ? 1 : 0) << x << "," << y;
    }
  EngDeleteClip(pco);
  EngDeleteSurface(reinterpret_cast<HSURF>(bitmap));
}

TEST(EngineClip, ContextClipRegionsLimitDrawing) {
  Canvas canvas(16, 16);
  ASSERT_TRUE(canvas.ok());
  HRGN first = CreateRectRgn(0, 0, 8, 8), second = CreateRectRgn(4, 4, 12, 12);
  // XOR of two overlapping squares leaves two L-shaped pieces, which cannot be one rectangle.
  EXPECT_EQ(CombineRgn(first, first, second, RGN_XOR), COMPLEXREGION);
  EXPECT_EQ(SelectClipRgn(canvas.dc(), first), COMPLEXREGION);
  // Further cuts the clip to rows above 10.
  EXPECT_EQ(IntersectClipRect(canvas.dc(), 0, 0, 16, 10), COMPLEXREGION);
  RECT box;
  EXPECT_EQ(GetClipBox(canvas.dc(), &box), COMPLEXREGION);
  // The XOR spans columns 0 to 12, and the intersection limits it to 10 rows.
  EXPECT_EQ(box.right, 12);
  EXPECT_EQ(box.bottom, 10);
  // BLACKNESS blackens only where the clip lets it on the white canvas.
  ASSERT_TRUE(PatBlt(canvas.dc(), 0, 0, 16, 16, BLACKNESS));
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) {
      bool inFirst = x < 8 && y < 8, inSecond = x >= 4 && x < 12 && y >= 4 && y < 12;
      EXPECT_EQ(canvas.Black(x, y), inFirst != inSecond && y < 10) << x << "," << y << "\n" << canvas.Picture();
    }
  EXPECT_EQ(SelectClipRgn(canvas.dc(), nullptr), SIMPLEREGION);
  SetLastError(kUnset);
  // A mode outside the RGN_ constants is refused with ERROR.
  EXPECT_EQ(CombineRgn(first, first, second, 9), ERROR);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  DeleteObject(first);
  DeleteObject(second);
}

}  // namespace
