// The reference page and the PNG picture of drawn pages.
#pragma once
#include <windows.h>

#include <string>
#include <vector>

namespace kvrender {

// Draws the reference page on a printer context: texts in the device's
// default fonts and in named faces, lines of several widths, a grey ramp,
// shapes, a colour photograph, a 1-bit logo and bars. With rampOnly, only
// the grey ramp and its caption (for the other dither patterns).
bool DrawReferencePage(HDC hdc, const std::u16string& caption, bool rampOnly);

// Pages as grey pixels (0 black, 255 white), stacked top to bottom.
struct Picture {
  int width = 0, height = 0;
  std::vector<unsigned char> grey;
  // Adds a page below the others, with a grey gap between pages.
  void Append(int pageWidth, int pageHeight, const std::vector<unsigned char>& page);
};
bool WritePng(const Picture& picture, const std::string& path);

}  // namespace kvrender
