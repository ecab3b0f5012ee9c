// Lines, shapes and paths: fill rules, end points, pens and curves, drawn
// through memory contexts onto 1-bit DIB sections.
#include <cmath>
#include <set>
#include <utility>

#include "gdi_canvas.h"

namespace {

using gdi_test::Canvas;

// A five-pointed star drawn in one stroke: its centre is wound twice.
TEST(EnginePaths, SelfIntersectingStarUnderBothFillRules) {
  // The same star is drawn once under each fill rule, on a new canvas each time.
  for (int mode : {ALTERNATE, WINDING}) {
    Canvas canvas(41, 41);
    ASSERT_TRUE(canvas.ok());
    POINT star[5];
    for (int i = 0; i < 5; ++i) {
      // Each step turns by 4π/5, or 144 degrees, so each edge skips a vertex and the five edges
      // cross into a pentagram. Starting at -π/2 puts the first vertex at the top, (20, 1),
      // because y grows downwards.
      double a = -M_PI / 2 + i * 4 * M_PI / 5;
      star[i] = {20 + std::lround(19 * std::cos(a)), 20 + std::lround(19 * std::sin(a))};
    }
    // NULL_PEN leaves only the fill, so the result depends on the fill rule alone.
    SelectObject(canvas.dc(), GetStockObject(NULL_PEN));
    SelectObject(canvas.dc(), GetStockObject(BLACK_BRUSH));
    // Each canvas is new, so the previous mode returned is the default, ALTERNATE, in both
    // iterations.
    EXPECT_EQ(SetPolyFillMode(canvas.dc(), mode), ALTERNATE) << "the previous mode";
    ASSERT_TRUE(Polygon(canvas.dc(), star, 5));
    // (20, 21) lies in the inner pentagon, which the outline winds around twice: ALTERNATE treats
    // it as outside and leaves it white, while WINDING fills it.
    EXPECT_EQ(canvas.Black(20, 21), mode == WINDING) << (mode == WINDING ? "winding" : "alternate") << "\n" << canvas.Picture();
    EXPECT_TRUE(canvas.Black(20, 5)) << "the top point is filled either way";
    // Puts the stock pen and brush back before the canvas goes away.
    SelectObject(canvas.dc(), GetStockObject(BLACK_PEN));
    SelectObject(canvas.dc(), GetStockObject(WHITE_BRUSH));
  }
}

// A line covers its first point and stops before its last.
TEST(EnginePaths, LinesExcludeTheirLastPixel) {
  // pixels lists the exact set expected black. The cases cover both directions of a horizontal
  // line, a vertical line and a diagonal; a zero-length line draws nothing, because its first
  // point is also its excluded last point.
  struct Case {
    POINT from, to;
    std::set<std::pair<int, int>> pixels;
  } cases[] = {{{1, 1}, {6, 1}, {{1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 1}}},
               {{6, 1}, {1, 1}, {{6, 1}, {5, 1}, {4, 1}, {3, 1}, {2, 1}}},
               {{2, 0}, {2, 4}, {{2, 0}, {2, 1}, {2, 2}, {2, 3}}},
               {{0, 0}, {4, 4}, {{0, 0}, {1, 1}, {2, 2}, {3, 3}}},
               {{3, 3}, {3, 3}, {}}};
  for (const Case& c : cases) {
    Canvas canvas(8, 8);
    ASSERT_TRUE(canvas.ok());
    MoveToEx(canvas.dc(), c.from.x, c.from.y, nullptr);
    ASSERT_TRUE(LineTo(canvas.dc(), c.to.x, c.to.y));
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x)
        EXPECT_EQ(canvas.Black(x, y), c.pixels.count({x, y}) == 1) << c.from.x << "," << c.from.y << " to " << c.to.x
                                                                  << "," << c.to.y << "\n" << canvas.Picture();
  }
}

// The rectangle's right and bottom edges are exclusive: the pen's outline
// lies on left..right-1; without a pen the fill ends one pixel earlier.
TEST(EnginePaths, RectangleOutlineAndInterior) {
  Canvas outlined(10, 10), filled(10, 10);
  ASSERT_TRUE(outlined.ok() && filled.ok());
  // With the canvas's default pen and brush, only the one-pixel outline shows black.
  ASSERT_TRUE(Rectangle(outlined.dc(), 2, 2, 7, 7));
  SelectObject(filled.dc(), GetStockObject(NULL_PEN));
  SelectObject(filled.dc(), GetStockObject(BLACK_BRUSH));
  ASSERT_TRUE(Rectangle(filled.dc(), 2, 2, 7, 7));
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 10; ++x) {
      // The outline lies on x and y 2..6, that is left to right - 1, so inside marks that square
      // and border its edge.
      bool inside = x >= 2 && x <= 6 && y >= 2 && y <= 6;
      bool border = inside && (x == 2 || x == 6 || y == 2 || y == 6);
      EXPECT_EQ(outlined.Black(x, y), border) << x << "," << y << "\n" << outlined.Picture();
      // Without a pen the fill stops one pixel earlier, covering 2..5.
      EXPECT_EQ(filled.Black(x, y), x >= 2 && x <= 5 && y >= 2 && y <= 5) << x << "," << y << "\n" << filled.Picture();
    }
  SelectObject(filled.dc(), GetStockObject(BLACK_PEN));
  SelectObject(filled.dc(), GetStockObject(WHITE_BRUSH));
}

// A geometric pen covers its width around the line; flat caps stop at the
// end points, round ones go past them.
TEST(EnginePaths, WidePensCoverTheirWidth) {
  for (bool flat : {true, false}) {
    Canvas canvas(40, 20);
    ASSERT_TRUE(canvas.ok());
    LOGBRUSH black = {BS_SOLID, RGB(0, 0, 0), 0};
    // Width 5 around y = 10 covers rows 8..12. A round cap reaches about 2.5 pixels past (10, 10),
    // so (8, 10) is black only with round caps, while (4, 10) lies beyond either cap.
    HPEN pen = ExtCreatePen(PS_GEOMETRIC | PS_SOLID | (flat ? PS_ENDCAP_FLAT : PS_ENDCAP_ROUND), 5, &black, 0, nullptr);
    ASSERT_NE(pen, nullptr);
    SelectObject(canvas.dc(), pen);
    MoveToEx(canvas.dc(), 10, 10, nullptr);
    ASSERT_TRUE(LineTo(canvas.dc(), 30, 10));
    for (int y = 0; y < 20; ++y) EXPECT_EQ(canvas.Black(20, y), y >= 8 && y <= 12) << y << "\n" << canvas.Picture();
    EXPECT_EQ(canvas.Black(8, 10), !flat) << canvas.Picture();
    EXPECT_FALSE(canvas.Black(4, 10));
    SelectObject(canvas.dc(), GetStockObject(BLACK_PEN));
    DeleteObject(pen);
  }
}

// Curves and ellipses stay inside their control points and boxes.
TEST(EnginePaths, CurvesAndEllipsesStayInsideTheirBoxes) {
  Canvas canvas(32, 24);
  ASSERT_TRUE(canvas.ok());
  // Collinear control points make the curve a straight line from x 0 to 9, and like LineTo it
  // stops before its last pixel, so x 0..8 are black.
  POINT straight[4] = {{0, 1}, {3, 1}, {6, 1}, {9, 1}};
  ASSERT_TRUE(PolyBezier(canvas.dc(), straight, 4));
  for (int x = 0; x < 12; ++x) EXPECT_EQ(canvas.Black(x, 1), x < 9) << x;
  SelectObject(canvas.dc(), GetStockObject(BLACK_BRUSH));
  // The box's right and bottom edges are exclusive, so the ellipse lies within x 4..27 and y 4..19
  // and touches each of those extremes.
  ASSERT_TRUE(Ellipse(canvas.dc(), 4, 4, 28, 20));
  SelectObject(canvas.dc(), GetStockObject(WHITE_BRUSH));
  // Starting at row 3 skips the Bézier drawn on row 1.
  for (int y = 3; y < 24; ++y)
    for (int x = 0; x < 32; ++x)
      if (x < 4 || x > 27 || y < 4 || y > 19) EXPECT_FALSE(canvas.Black(x, y)) << x << "," << y << "\n" << canvas.Picture();
  EXPECT_TRUE(canvas.Black(16, 12));
  EXPECT_TRUE(canvas.Black(4, 12) && canvas.Black(27, 12) && canvas.Black(16, 4) && canvas.Black(16, 19)) << canvas.Picture();
  SetLastError(gdi_test::kUnset);
  // PolyBezier needs one start point plus three points per curve, so 3 points are refused.
  EXPECT_FALSE(PolyBezier(canvas.dc(), straight, 3));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST(EnginePaths, RecordedPathsAreFilledAndStroked) {
  Canvas canvas(16, 16);
  ASSERT_TRUE(canvas.ok());
  SetLastError(gdi_test::kUnset);
  // StrokePath fails with ERROR_CAN_NOT_COMPLETE when no path has been recorded yet.
  EXPECT_FALSE(StrokePath(canvas.dc())) << "no path yet";
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CAN_NOT_COMPLETE));
  ASSERT_TRUE(BeginPath(canvas.dc()));
  MoveToEx(canvas.dc(), 2, 2, nullptr);
  LineTo(canvas.dc(), 12, 2);
  LineTo(canvas.dc(), 12, 12);
  LineTo(canvas.dc(), 2, 12);
  ASSERT_TRUE(CloseFigure(canvas.dc()));
  ASSERT_TRUE(EndPath(canvas.dc()));
  // Between BeginPath and EndPath, drawing calls only record the figure.
  EXPECT_EQ(canvas.CountBlack(), 0) << "recorded, not drawn";
  SelectObject(canvas.dc(), GetStockObject(BLACK_BRUSH));
  ASSERT_TRUE(StrokeAndFillPath(canvas.dc()));
  SelectObject(canvas.dc(), GetStockObject(WHITE_BRUSH));
  // The fill covers the interior and the one-pixel outline covers the closed edges, so both x and
  // y 12 are black as well.
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) EXPECT_EQ(canvas.Black(x, y), x >= 2 && x <= 12 && y >= 2 && y <= 12) << x << "," << y;
}

}  // namespace
