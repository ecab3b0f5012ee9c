// Dialog templates made in memory.
#include "template.h"

#include <algorithm>

namespace platform::user {

// Version 1 and signature 0xFFFF open the DLGTEMPLATEEX header, followed by help id 0, the
// extended style and the style. DS_SETFONT is always added, so the font fields written at the end
// always follow the caption.
TemplateBuilder::TemplateBuilder(DWORD style, DWORD exStyle, RECT units, const std::u16string& caption,
                                 const FontSpec& font) {
  Word(1), Word(0xFFFF);
  Dword(0), Dword(exStyle), Dword(style | DS_SETFONT);
  // The offset of the 16-bit control count, written as 0 here, which Add patches for each control.
  countAt_ = bytes_.size();
  Word(0);
  Word(static_cast<unsigned>(units.left)), Word(static_cast<unsigned>(units.top));
  Word(static_cast<unsigned>(units.right - units.left)), Word(static_cast<unsigned>(units.bottom - units.top));
  Word(0), Word(0);  // no menu, the dialog class
  Text(caption);
  Word(static_cast<unsigned>(font.points)), Word(static_cast<unsigned>(font.weight));
  bytes_.push_back(font.italic ? 1 : 0);
  bytes_.push_back(SHIFTJIS_CHARSET);
  Text(font.face);
}

void TemplateBuilder::Add(DWORD style, RECT units, DWORD id, const char16_t* cls, const std::u16string& text) {
  while (bytes_.size() % 4) bytes_.push_back(0);
  Dword(0), Dword(0), Dword(style | WS_CHILD);
  Word(static_cast<unsigned>(units.left)), Word(static_cast<unsigned>(units.top));
  Word(static_cast<unsigned>(units.right - units.left)), Word(static_cast<unsigned>(units.bottom - units.top));
  Dword(id);
  Text(cls);
  Text(text);
  // A zero length for the control's creation data, so no extra bytes follow.
  Word(0);
  // The control count is read and written back little-endian as 16 bits. For example, bytes 0x02
  // 0x00 become 0x03 0x00 after the third control.
  unsigned count = bytes_[countAt_] | (bytes_[countAt_ + 1] << 8);
  bytes_[countAt_] = static_cast<unsigned char>((count + 1) & 0xFF);
  bytes_[countAt_ + 1] = static_cast<unsigned char>((count + 1) >> 8);
}

void TemplateBuilder::Word(unsigned value) {
  bytes_.push_back(static_cast<unsigned char>(value & 0xFF));
  bytes_.push_back(static_cast<unsigned char>((value >> 8) & 0xFF));
}

void TemplateBuilder::Dword(DWORD value) {
  Word(value & 0xFFFF);
  Word(value >> 16);
}

void TemplateBuilder::Text(const std::u16string& text) {
  for (char16_t c : text) Word(c);
  Word(0);
}

int TextWidthUnits(const std::u16string& text, const FontSpec& font) {
  int baseX = 0, baseY = 0;
  MeasureFont(font, baseX, baseY);
  int pixels = TextWidthPixels(text, font);
  // Dialog units are a quarter of the average character width, so pixels times 4 are divided by
  // baseX and rounded up. For example, 30 pixels with baseX 7 gives (120 + 6) / 7 = 18.
  return (pixels * 4 + baseX - 1) / std::max(1, baseX);
}

}  // namespace platform::user
