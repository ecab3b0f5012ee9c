// Fonts realized for GDI: a logical font (LOGFONTW) at a device's
// resolution becomes a face of the platform's glyph source at a pixel
// size, its metrics and a cache of 1-bit glyph bitmaps.
#pragma once
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "winddi.h"

namespace platform::gdi {

struct Glyph {
  std::vector<BYTE> storage;  // a GLYPHBITS with its bits
  LONG advanceX = 0, advanceY = 0;  // 26.6 fixed point, in the text's direction
  GLYPHBITS* Bits() { return reinterpret_cast<GLYPHBITS*>(storage.data()); }
};

struct FontInstance {
  std::string path;
  LONG em = 0;              // pixels per em
  LONG escapement = 0;      // tenths of a degree, counter-clockwise
  bool bold = false, italic = false;              // asked for
  bool synthesizeBold = false, synthesizeItalic = false;  // the file lacks them
  bool underline = false, strikeOut = false;
  LONG ascent = 0, descent = 0, internalLeading = 0, averageWidth = 0, maximumWidth = 0;
  LONG underlinePosition = 0, underlineThickness = 1;  // below the base line, pixels
  LOGFONTW logfont = {};
  std::map<char32_t, Glyph> glyphs;
};

// The realization of a logical font at a device resolution (dots per
// inch); cached for the life of the process.
FontInstance* RealizeFont(const LOGFONTW& logfont, LONG dpiY);
// The glyph of a character (FreeType's missing-glyph box when the face has
// none); null without the font file.
Glyph* GlyphOf(FontInstance& font, char32_t c);

}  // namespace platform::gdi
