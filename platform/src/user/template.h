// Dialog templates made in memory, in the layout resources carry
// (DLGTEMPLATEEX), for the platform's own dialogs: message boxes and the
// frame of property sheets.
#pragma once
#include <string>
#include <vector>

#include "window.h"

namespace platform::user {

class TemplateBuilder {
 public:
  TemplateBuilder(DWORD style, DWORD exStyle, RECT units, const std::u16string& caption, const FontSpec& font);
  // A control; the class is a name ("Button", "Static", ...).
  void Add(DWORD style, RECT units, DWORD id, const char16_t* cls, const std::u16string& text);
  const std::vector<unsigned char>& Bytes() const { return bytes_; }

 private:
  void Word(unsigned value);
  void Dword(DWORD value);
  void Text(const std::u16string& text);
  std::vector<unsigned char> bytes_;
  size_t countAt_ = 0;
};

// Width of a text in dialog units of a font, as the dialog will show it.
int TextWidthUnits(const std::u16string& text, const FontSpec& font);

}  // namespace platform::user
