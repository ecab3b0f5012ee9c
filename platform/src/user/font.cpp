// Dialog fonts: handles for the fonts templates name, their metrics (dialog
// base units) and text drawing through FreeType, from the platform's glyph
// source; without the font files metrics fall back to fixed proportions.
#include <ft2build.h>
#include FT_FREETYPE_H

#include <list>
#include <mutex>

#include "../fonts/glyph_source.h"
#include "render.h"

namespace platform::user {
namespace {

// Turns font descriptions into handles, measures them in dialog units and draws text with
// FreeType, all under the lock it shares with the glyph source. A handle is the address of an
// entry in a list that is never freed or shrunk, so equal descriptions share one handle and
// handles stay valid for the life of the process. Each measuring or drawing call loads the face
// for the font's file and sets its pixel size first. When no face is found, metrics, widths and
// drawing use boxes of half or full pixel height, so the layout still works.
std::mutex& fontsLock = fonts::Lock();
std::list<FontSpec>& Handles() {
  static auto* handles = new std::list<FontSpec>;
  return *handles;
}

// Converts points to pixels at 96 pixels per inch, rounded: 9 points gives 12 and 10 points gives
// 13.
int PixelHeight(int points) { return (points * 96 + 36) / 72; }

// The face at the font's size, or null when the font file is missing.
FT_Face FaceOf(const FontSpec& font) {
  // The face is resized on every call, so callers use it only while they hold fontsLock.
  FT_Face face = fonts::Face(fonts::FontFileFor(font.face, false, false).path);
  if (face) FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(PixelHeight(font.points)));
  return face;
}

int Advance(FT_Face face, char32_t c) {
  if (FT_Load_Char(face, c, FT_LOAD_DEFAULT) != 0) return 0;
  // Advances are 26.6 fixed point, and adding 32 before the shift rounds to the nearest pixel; a
  // character the face cannot load counts as zero width.
  return static_cast<int>((face->glyph->advance.x + 32) >> 6);
}

std::u32string Decode(std::u16string_view text) {
  std::u32string out;
  for (size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    // A high surrogate followed by another unit is joined with it, so 0xD83D, 0xDE00 gives
    // 0x1F600; all other units pass through unchanged.
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size()) c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
    out += c;
  }
  return out;
}

}  // namespace

HFONT FontHandle(const FontSpec& spec) {
  std::lock_guard guard(fontsLock);
  // A handle is reused only when all four fields match.
  for (auto& known : Handles())
    if (known.face == spec.face && known.points == spec.points && known.weight == spec.weight && known.italic == spec.italic)
      return reinterpret_cast<HFONT>(&known);
  Handles().push_back(spec);
  // std::list never moves its elements on push_back, so earlier handles stay valid.
  return reinterpret_cast<HFONT>(&Handles().back());
}

// A handle not made by FontHandle is not found, and out is left untouched.
bool FontSpecOf(HFONT font, FontSpec& out) {
  std::lock_guard guard(fontsLock);
  for (auto& known : Handles()) {
    if (reinterpret_cast<HFONT>(&known) == font) {
      out = known;
      return true;
    }
  }
  return false;
}

FontSpec DefaultFont() { return FontSpec{u"ＭＳ Ｐゴシック", 9, FW_NORMAL, false}; }

// Windows measures the average width over the Latin letters and takes the
// font's full height.
void MeasureFont(const FontSpec& spec, int& averageWidth, int& height) {
  std::lock_guard guard(fontsLock);
  FT_Face face = FaceOf(spec);
  int pixels = PixelHeight(spec.points);
  if (!face) {
    // Without a face, a 12-pixel font gives an average width of 6 and a height of 14.
    averageWidth = (pixels + 1) / 2;
    height = pixels + pixels / 6;
    return;
  }
  int total = 0;
  for (char32_t c = U'A'; c <= U'Z'; ++c) total += Advance(face, c) + Advance(face, c + 32);
  // total covers 52 letters, so total / 26 is twice the average and (x + 1) / 2 halves it,
  // rounding: a total of 364 gives 14 and then 7.
  averageWidth = (total / 26 + 1) / 2;
  // The descender is negative, so the difference is the full height, and adding 63 rounds it up to
  // whole pixels.
  height = static_cast<int>((face->size->metrics.ascender - face->size->metrics.descender + 63) >> 6);
}

int TextWidthPixels(const std::u16string& text, const FontSpec& spec) {
  std::lock_guard guard(fontsLock);
  FT_Face face = FaceOf(spec);
  int width = 0;
  // The fallback widths match the boxes DrawText draws: half the pixel height below U+0100 and the
  // full height above.
  for (char32_t c : Decode(text)) width += face ? Advance(face, c) : (c < 0x100 ? PixelHeight(spec.points) / 2 : PixelHeight(spec.points));
  return width;
}

int LineHeight(const FontSpec& font) {
  int averageWidth = 0, height = 0;
  MeasureFont(font, averageWidth, height);
  return height;
}

int DrawText(Canvas& canvas, const FontSpec& font, int x, int y, std::u16string_view text, uint32_t color) {
  std::lock_guard guard(fontsLock);
  FT_Face face = FaceOf(font);
  int start = x;
  if (!face) {  // without the font: a box per character keeps the layout visible
    int pixels = PixelHeight(font.points);
    for (char32_t c : Decode(text)) {
      int w = c < 0x100 ? pixels / 2 : pixels;
      canvas.Frame(RECT{x + 1, y + 2, x + w - 1, y + pixels}, color);
      x += w;
    }
    return x - start;
  }
  // Glyph bitmaps are placed against the baseline, bitmap_top pixels above it and bitmap_left
  // pixels right of the pen.
  int baseline = y + static_cast<int>(face->size->metrics.ascender >> 6);
  for (char32_t c : Decode(text)) {
    // A character the face cannot render is skipped and does not move the pen.
    if (FT_Load_Char(face, c, FT_LOAD_RENDER) != 0) continue;
    FT_GlyphSlot glyph = face->glyph;
    const FT_Bitmap& bitmap = glyph->bitmap;
    for (unsigned row = 0; row < bitmap.rows; ++row)
      for (unsigned column = 0; column < bitmap.width; ++column) {
        int alpha = bitmap.buffer[row * static_cast<unsigned>(bitmap.pitch) + column];
        // Bold weights are simulated by blending each covered pixel a second time, one pixel to
        // the right.
        if (font.weight >= FW_BOLD && alpha) canvas.Blend(x + glyph->bitmap_left + static_cast<int>(column) + 1, baseline - glyph->bitmap_top + static_cast<int>(row), alpha, color);
        if (alpha) canvas.Blend(x + glyph->bitmap_left + static_cast<int>(column), baseline - glyph->bitmap_top + static_cast<int>(row), alpha, color);
      }
    x += static_cast<int>((glyph->advance.x + 32) >> 6);
  }
  return x - start;
}

}  // namespace platform::user
