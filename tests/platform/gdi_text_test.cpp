// Text through the application side: glyphs of Japanese and Latin faces
// land inside the box their extent and metrics describe; the background
// box, the alignment and the current position.
#include <filesystem>

#include "gdi_canvas.h"

namespace {

using gdi_test::Canvas;

struct Sample {
  const char16_t* face;
  const char16_t* text;
  // The test skips the sample when this file is absent.
  const char* file;  // the font that stands for the face
};

TEST(EngineText, GlyphsLandInsideTheTextBox) {
  Sample samples[] = {{u"ＭＳ 明朝", u"日本語のラベル", "/usr/share/fonts/opentype/ipafont-mincho/ipam.ttf"},
                      {u"ＭＳ ゴシック", u"価格￥１２８０", "/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf"},
                      {u"Helvetica", u"Label 0123", "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"},
                      {u"Courier", u"CODE-39", "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf"}};
  for (const Sample& s : samples) {
    // GTEST_SKIP ends the whole test, so the samples after a missing font are skipped as well.
    if (!std::filesystem::exists(s.file)) GTEST_SKIP() << s.file << " is not installed";
    Canvas canvas(480, 100);
    ASSERT_TRUE(canvas.ok());
    // A height of -40 asks for a character height of 40 pixels.
    HFONT font = CreateFontW(-40, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                             CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH, s.face);
    SelectObject(canvas.dc(), font);
    SetBkMode(canvas.dc(), TRANSPARENT);
    int length = static_cast<int>(std::char_traits<char16_t>::length(s.text));
    SIZE extent = {};
    ASSERT_TRUE(GetTextExtentPoint32W(canvas.dc(), s.text, length, &extent));
    ASSERT_TRUE(TextOutW(canvas.dc(), 20, 30, s.text, length));
    int black = canvas.CountBlack(), outside = 0;
    for (int y = 0; y < canvas.height(); ++y)
      for (int x = 0; x < canvas.width(); ++x)
        if (canvas.Black(x, y) && (x < 18 || x >= 20 + extent.cx + 2 || y < 30 || y >= 30 + extent.cy)) ++outside;
    EXPECT_GT(black, extent.cx * 2) << "glyphs drawn";
    EXPECT_EQ(outside, 0) << "outside the box " << extent.cx << " x " << extent.cy;
    // This requires each character to be on average wider than a third of the 40-pixel height.
    EXPECT_GT(extent.cx, 40 * length / 3);
    // The font is deselected before it is deleted.
    SelectObject(canvas.dc(), GetStockObject(DEVICE_DEFAULT_FONT));
    DeleteObject(font);
  }
}

// An opaque background fills the character cells; the base line of
// TA_BASELINE text is where TA_TOP text has its top plus the ascent.
TEST(EngineText, BackgroundBoxAlignmentAndCurrentPosition) {
  if (!std::filesystem::exists("/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf")) GTEST_SKIP() << "no IPA Gothic";
  Canvas top(120, 60), baseline(120, 60);
  HFONT font = CreateFontW(-20, 0, 0, 0, FW_NORMAL, 0, 0, 0, SHIFTJIS_CHARSET, 0, 0, 0, 0, u"ＭＳ ゴシック");
  TEXTMETRICW metrics = {};
  for (Canvas* canvas : {&top, &baseline}) {
    SelectObject(canvas->dc(), font);
    SetBkMode(canvas->dc(), TRANSPARENT);
  }
  ASSERT_TRUE(GetTextMetricsW(top.dc(), &metrics));
  // The cell height, ascent plus descent, must be at least the 20-pixel character height asked
  // for.
  EXPECT_GE(metrics.tmAscent + metrics.tmDescent, 20);
  ASSERT_TRUE(TextOutW(top.dc(), 10, 10, u"AB", 2));
  SetTextAlign(baseline.dc(), TA_BASELINE);
  // With TA_BASELINE, y names the base line, so moving it down by the ascent should reproduce the
  // TA_TOP drawing pixel for pixel.
  ASSERT_TRUE(TextOutW(baseline.dc(), 10, 10 + metrics.tmAscent, u"AB", 2));
  for (int y = 0; y < 60; ++y)
    for (int x = 0; x < 120; ++x) ASSERT_EQ(top.Black(x, y), baseline.Black(x, y)) << x << "," << y;

  Canvas opaque(120, 60);
  SelectObject(opaque.dc(), font);
  SetBkColor(opaque.dc(), RGB(0, 0, 0));
  SetTextColor(opaque.dc(), RGB(255, 255, 255));
  // With TA_UPDATECP, TextOutW ignores its coordinates and draws at the current position, (10,
  // 10), then advances that position by the text's width.
  SetTextAlign(opaque.dc(), TA_UPDATECP);
  MoveToEx(opaque.dc(), 10, 10, nullptr);
  SIZE extent = {};
  GetTextExtentPoint32W(opaque.dc(), u"AB", 2, &extent);
  ASSERT_TRUE(TextOutW(opaque.dc(), 0, 0, u"AB", 2));
  // A black background with white text makes the opaque cell black from (10, 10) to its opposite
  // corner and white just outside it.
  EXPECT_TRUE(opaque.Black(10, 10) && opaque.Black(10 + extent.cx - 1, 10 + extent.cy - 1)) << opaque.Picture();
  EXPECT_FALSE(opaque.Black(9, 10) || opaque.Black(10 + extent.cx, 10));
  EXPECT_LT(opaque.CountBlack(), extent.cx * extent.cy) << "white glyphs on the black cell";
  POINT position = {};
  // MoveToEx reports the previous position, which the text advanced to 10 + extent.cx.
  MoveToEx(opaque.dc(), 0, 0, &position);
  EXPECT_EQ(position.x, 10 + extent.cx);
  for (Canvas* canvas : {&top, &baseline, &opaque}) SelectObject(canvas->dc(), GetStockObject(DEVICE_DEFAULT_FONT));
  DeleteObject(font);
}

TEST(EngineText, BadArgumentsAreRefused) {
  Canvas canvas(16, 16);
  SetLastError(gdi_test::kUnset);
  // A null string with a nonzero count is refused.
  EXPECT_FALSE(TextOutW(canvas.dc(), 0, 0, nullptr, 3));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  SetLastError(gdi_test::kUnset);
  EXPECT_FALSE(TextOutW(reinterpret_cast<HDC>(0x10), 0, 0, u"A", 1));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

}  // namespace
