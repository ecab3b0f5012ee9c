// Gradients, alpha blending, transparent copies and parallelogram blits
// onto 8-bit grey DIB sections, where each pixel value is its grey.
#include "gdi_canvas.h"

namespace {

using gdi_test::Canvas;

TEST(EngineBlend, GradientRectanglesAndTriangles) {
  Canvas canvas(12, 12, 8, 0);
  ASSERT_TRUE(canvas.ok());
  // Vertex colours are 16 bits per channel, so 0xFF00 is grey 255 here; the rectangle spans (0,0)
  // to (10,2), and column x should be near x * 255 / 10, e.g. 102 at x = 4.
  TRIVERTEX ramp[2] = {{0, 0, 0, 0, 0, 0}, {10, 2, 0xFF00, 0xFF00, 0xFF00, 0}};
  GRADIENT_RECT rect = {0, 1};
  ASSERT_TRUE(GradientFill(canvas.dc(), ramp, 2, &rect, 1, GRADIENT_FILL_RECT_H));
  for (int x = 0; x < 10; ++x) EXPECT_NEAR(static_cast<int>(canvas.Pixel(x, 0)), x * 255 / 10, 1) << x;
  EXPECT_EQ(canvas.Pixel(10, 0), 0u) << "the right edge is exclusive";
  EXPECT_EQ(canvas.Pixel(0, 2), 0u) << "so is the bottom one";
  // All three corners are white, so every pixel inside is 255; at y = 10 the edge from (8,4) to
  // (0,11) is near x = 1.1, which puts (7,10) outside.
  TRIVERTEX corners[3] = {{0, 4, 0xFF00, 0xFF00, 0xFF00, 0}, {8, 4, 0xFF00, 0xFF00, 0xFF00, 0}, {0, 11, 0xFF00, 0xFF00, 0xFF00, 0}};
  GRADIENT_TRIANGLE triangle = {0, 1, 2};
  ASSERT_TRUE(GradientFill(canvas.dc(), corners, 3, &triangle, 1, GRADIENT_FILL_TRIANGLE));
  EXPECT_EQ(canvas.Pixel(1, 5), 255u);
  EXPECT_EQ(canvas.Pixel(7, 10), 0u) << "outside the triangle";
  // Vertex index 5 lies past the three vertices given, so the call is refused.
  GRADIENT_TRIANGLE wrong = {0, 1, 5};
  SetLastError(gdi_test::kUnset);
  EXPECT_FALSE(GradientFill(canvas.dc(), corners, 3, &wrong, 1, GRADIENT_FILL_TRIANGLE));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST(EngineBlend, AlphaTransparentAndParallelogramCopies) {
  // keyed and turned start at grey 100, so any pixel a copy leaves alone still reads 100.
  Canvas source(4, 1, 8, 0), blended(4, 1, 8, 0), keyed(4, 1, 8, 100), turned(4, 4, 8, 100);
  ASSERT_TRUE(source.ok() && blended.ok() && keyed.ok() && turned.ok());
  BYTE values[4] = {255, 7, 60, 7};
  std::memcpy(source.Row(0), values, 4);
  // A constant alpha of 128 blends source 255 over destination 0 to about 255 * 128 / 255 = 128.
  BLENDFUNCTION half = {AC_SRC_OVER, 0, 128, 0};
  ASSERT_TRUE(AlphaBlend(blended.dc(), 0, 0, 1, 1, source.dc(), 0, 0, 1, 1, half));
  EXPECT_NEAR(static_cast<int>(blended.Pixel(0, 0)), 128, 1);
  // RGB(7,7,7) matches grey 7, so source pixels 1 and 3 are skipped.
  ASSERT_TRUE(TransparentBlt(keyed.dc(), 0, 0, 4, 1, source.dc(), 0, 0, 4, 1, RGB(7, 7, 7)));
  EXPECT_EQ(keyed.Pixel(0, 0), 255u);
  EXPECT_EQ(keyed.Pixel(1, 0), 100u) << "the transparent colour leaves the destination";
  EXPECT_EQ(keyed.Pixel(2, 0), 60u);
  // The row turned to run down the first column: top left to (0, 0), top
  // right to (0, 4), bottom left to (-1, 0).
  POINT points[3] = {{0, 0}, {0, 4}, {-1, 0}};
  ASSERT_TRUE(PlgBlt(turned.dc(), points, source.dc(), 0, 0, 4, 1, nullptr, 0, 0));
  EXPECT_EQ(turned.Pixel(0, 0), 255u);
  EXPECT_EQ(turned.Pixel(0, 2), 60u);
  // The source row lands only in column 0, so column 1 keeps its 100.
  EXPECT_EQ(turned.Pixel(1, 0), 100u);
}

}  // namespace
