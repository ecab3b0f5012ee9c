// Pictures of windows: a canvas of RGB pixels, text drawn with FreeType in
// the dialog fonts (IPA Gothic and Mincho stand for the Japanese system
// fonts), and PNG output. Kept apart from the window model so that the GDI
// text path can share the font part.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "window.h"

namespace platform::user {

struct Canvas {
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;  // 0xRRGGBB, rows from the top

  Canvas(int w, int h, uint32_t background);
  void Fill(RECT rect, uint32_t color);
  void Frame(RECT rect, uint32_t color);
  void Line(int x0, int y0, int x1, int y1, uint32_t color);
  void Blend(int x, int y, int alpha, uint32_t color);  // alpha 0..255
  void Set(int x, int y, uint32_t color) { Blend(x, y, 255, color); }
};

// Draws a line of text with its top at y; returns its width in pixels.
int DrawText(Canvas& canvas, const FontSpec& font, int x, int y, std::u16string_view text, uint32_t color);
int LineHeight(const FontSpec& font);
bool WritePng(const Canvas& canvas, const std::string& path);
std::vector<unsigned char> EncodePng(const Canvas& canvas);  // empty on failure
// Draws the window and everything in it, with its frame when it is a
// top-level window.
Canvas DrawWindow(HWND hwnd);
// Where a point of a top-level window's picture falls: HTCLIENT with the
// point moved to client coordinates, HTCLOSE and HTHELP on the caption's
// boxes, HTCAPTION or HTBORDER elsewhere on the frame, HTNOWHERE outside.
LRESULT HitPicture(HWND hwnd, POINT& point);

}  // namespace platform::user
