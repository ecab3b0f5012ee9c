// Font realization with FreeType: sizes from the logical height (negative:
// the em; positive: the cell), glyphs rendered in 1 bit per pixel with the
// face's hinting, bold and italic synthesized where the file lacks them,
// escapement as a rotation of glyphs and advances.
#include "font_instance.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <tuple>

#include "../fonts/glyph_source.h"

namespace platform::gdi {
namespace {

// Rounds a 26.6 fixed-point value up to whole pixels. For example, 100 becomes (100 + 63) >> 6 =
// 2.
LONG Ceil26(FT_Pos v) { return static_cast<LONG>((v + 63) >> 6); }

// Sets the face's size and the transform of the font; the caller holds the
// glyph source's lock and resets the transform afterwards.
void Prepare(FT_Face face, const FontInstance& font) {
  // The face's size is set from the em.
  FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(font.em));
  // Escapement is in tenths of a degree, converted here to radians.
  double angle = font.escapement / 10.0 * M_PI / 180.0;
  // Synthetic italic slants glyphs by 0.2 of their height.
  double shear = font.synthesizeItalic ? 0.2 : 0.0;
  double c = std::cos(angle), s = std::sin(angle);
  // Rotation after the shear; FreeType's y grows upwards.
  FT_Matrix matrix = {static_cast<FT_Fixed>(c * 0x10000), static_cast<FT_Fixed>((c * shear - s) * 0x10000),
                      static_cast<FT_Fixed>(s * 0x10000), static_cast<FT_Fixed>((s * shear + c) * 0x10000)};
  FT_Set_Transform(face, &matrix, nullptr);
}

}  // namespace

FontInstance* RealizeFont(const LOGFONTW& logfont, LONG dpiY) {
  static std::mutex lock;
  // Realized fonts are cached for the life of the process and never freed, so callers may keep the
  // pointer. Underline and strike-out share one key flag.
  static auto* cache = new std::map<std::tuple<std::u16string, LONG, LONG, LONG, bool, bool, bool>, std::unique_ptr<FontInstance>>;
  std::u16string face(logfont.lfFaceName, std::find(logfont.lfFaceName, logfont.lfFaceName + LF_FACESIZE, u'\0'));
  // Weights from FW_SEMIBOLD up count as bold.
  bool bold = logfont.lfWeight >= FW_SEMIBOLD, italic = logfont.lfItalic != 0;
  auto key = std::make_tuple(face, logfont.lfHeight, logfont.lfEscapement, dpiY, bold, italic,
                             logfont.lfUnderline || logfont.lfStrikeOut);
  std::lock_guard guard(lock);
  auto found = cache->find(key);
  if (found != cache->end()) return found->second.get();
  auto font = std::make_unique<FontInstance>();
  fonts::FontFile file = fonts::FontFileFor(face, bold, italic);
  font->path = file.path;
  font->bold = bold;
  font->italic = italic;
  font->synthesizeBold = bold && !file.bold;
  font->synthesizeItalic = italic && !file.italic;
  // Whole turns are removed, but the sign of the escapement is kept.
  font->escapement = logfont.lfEscapement % 3600;
  font->underline = logfont.lfUnderline != 0;
  font->strikeOut = logfont.lfStrikeOut != 0;
  font->logfont = logfont;
  // Taken while the cache lock is held, so the cache lock always comes before the glyph source's
  // lock.
  std::lock_guard faces(fonts::Lock());
  FT_Face ft = fonts::Face(font->path);
  LONG height = logfont.lfHeight;
  // A zero height means 12 points at dpiY, rounded. For example, at 96 dpi (1152 + 36) / 72 = 16,
  // so the height is -16.
  if (height == 0) height = -(12 * std::max<LONG>(dpiY, 1) + 36) / 72;  // 12 points
  height = std::clamp<LONG>(height, -4096, 4096);
  // A negative height, or a face that cannot be opened, is used directly as the em.
  if (height < 0 || !ft) {
    font->em = std::max<LONG>(std::abs(height), 1);
  } else {  // the cell height: ascender plus descender
    double cell = static_cast<double>(ft->ascender - ft->descender) / ft->units_per_EM;
    // For example, ascender minus descender of 2400 units over 2048 units per em gives a cell of
    // 1.17. A height of 20 then gives an em of 17.
    font->em = std::max<LONG>(static_cast<LONG>(std::lround(height / cell)), 1);
  }
  if (ft) {
    FT_Set_Pixel_Sizes(ft, 0, static_cast<FT_UInt>(font->em));
    const FT_Size_Metrics& m = ft->size->metrics;
    font->ascent = Ceil26(m.ascender);
    font->descent = Ceil26(-m.descender);
    font->maximumWidth = Ceil26(m.max_advance);
    double scale = static_cast<double>(font->em) / ft->units_per_EM;
    // The underline position is negated because FreeType measures it upwards from the baseline.
    // Both underline metrics are at least one pixel.
    font->underlinePosition = std::max<LONG>(1, static_cast<LONG>(std::lround(-ft->underline_position * scale)));
    font->underlineThickness = std::max<LONG>(1, static_cast<LONG>(std::lround(ft->underline_thickness * scale)));
    FT_Pos total = 0;
    for (char32_t c = U'a'; c <= U'z'; ++c)
      if (FT_Load_Char(ft, c, FT_LOAD_DEFAULT) == 0) total += ft->glyph->advance.x;
    // The average advance of a to z, in 26.6, is rounded to whole pixels. Letters that fail to
    // load add nothing but are still counted in the 26.
    font->averageWidth = static_cast<LONG>((total / 26 + 32) >> 6);
  } else {
    // Without a face, the metrics are fixed fractions of the em.
    font->ascent = font->em * 7 / 8;
    font->descent = font->em - font->ascent;
    font->averageWidth = font->maximumWidth = font->em / 2;
  }
  // Internal leading is the part of the cell above the em, and never negative.
  font->internalLeading = std::max<LONG>(0, font->ascent + font->descent - font->em);
  FontInstance* result = font.get();
  cache->emplace(key, std::move(font));
  return result;
}

Glyph* GlyphOf(FontInstance& font, char32_t c) {
  std::lock_guard guard(fonts::Lock());
  auto found = font.glyphs.find(c);
  if (found != font.glyphs.end()) return &found->second;
  FT_Face face = fonts::Face(font.path);
  if (!face) return nullptr;
  Prepare(face, font);
  // Bold, italic or rotated glyphs need outlines, because the emboldening and the transform act on
  // outlines.
  bool outline = font.synthesizeBold || font.synthesizeItalic || font.escapement;
  FT_Int32 flags = FT_LOAD_TARGET_MONO | (outline ? FT_LOAD_NO_BITMAP : 0);
  Glyph glyph;
  if (FT_Load_Char(face, c, flags) == 0) {
    FT_GlyphSlot slot = face->glyph;
    // Emboldening is em / 20 pixels, in 26.6, and at least one pixel. For example, an em of 40
    // gives 128, which is 2 pixels.
    FT_Pos strength = font.synthesizeBold ? std::max<FT_Pos>(64, font.em * 64 / 20) : 0;
    if (strength && slot->format == FT_GLYPH_FORMAT_OUTLINE) FT_Outline_Embolden(&slot->outline, strength);
    if (slot->format != FT_GLYPH_FORMAT_BITMAP) FT_Render_Glyph(slot, FT_RENDER_MODE_MONO);
    const FT_Bitmap& bitmap = slot->bitmap;
    LONG rowBytes = (static_cast<LONG>(bitmap.width) + 7) / 8;
    // The storage holds the GLYPHBITS header plus the packed rows, with at least one byte of bits,
    // zeroed.
    glyph.storage.assign(offsetof(GLYPHBITS, aj) + std::max<size_t>(1, static_cast<size_t>(rowBytes) * bitmap.rows), 0);
    GLYPHBITS* bits = glyph.Bits();
    // FreeType's bitmap_top counts upwards, so it is negated to give a row offset that grows
    // downwards.
    bits->ptlOrigin = {slot->bitmap_left, -slot->bitmap_top};
    bits->sizlBitmap = {static_cast<LONG>(bitmap.width), static_cast<LONG>(bitmap.rows)};
    for (unsigned row = 0; row < bitmap.rows; ++row) {
      const BYTE* from = bitmap.buffer + static_cast<ptrdiff_t>(row) * bitmap.pitch;
      BYTE* to = bits->aj + static_cast<size_t>(row) * rowBytes;
      if (bitmap.pixel_mode == FT_PIXEL_MODE_MONO) {
        std::memcpy(to, from, static_cast<size_t>(rowBytes));
      } else {  // a grey bitmap: pixels at least half covered
        for (unsigned x = 0; x < bitmap.width; ++x)
          if (from[x] >= 128) to[x >> 3] |= static_cast<BYTE>(0x80 >> (x & 7));
      }
    }
    // The advance grows by the emboldening strength so that thicker glyphs do not collide.
    // advanceY is negated into device direction.
    glyph.advanceX = static_cast<LONG>(slot->advance.x + strength);
    glyph.advanceY = static_cast<LONG>(-slot->advance.y);
  } else {
    // A character that fails to load becomes an empty glyph, which is cached like any other.
    glyph.storage.assign(offsetof(GLYPHBITS, aj) + 1, 0);
  }
  // The transform is cleared so the next user of this shared face starts untransformed.
  FT_Set_Transform(face, nullptr, nullptr);
  return &font.glyphs.emplace(c, std::move(glyph)).first->second;
}

}  // namespace platform::gdi
