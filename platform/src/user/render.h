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
  RECT clip{};                   // nothing is drawn outside it; the whole canvas at first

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
// Where the tabs of a tab control are, in its client coordinates, item by
// item: drawing, clicks and automation share them.
std::vector<RECT> TabItemRects(const WindowPtr& w);
bool WritePng(const Canvas& canvas, const std::string& path);
std::vector<unsigned char> EncodePng(const Canvas& canvas);  // empty on failure
// Draws the window and everything in it, with its frame when it is a
// top-level window.
Canvas DrawWindow(HWND hwnd);
// Where a point of a top-level window's picture falls: HTCLIENT with the
// point moved to client coordinates, HTCLOSE and HTHELP on the caption's
// boxes, HTCAPTION or HTBORDER elsewhere on the frame, HTNOWHERE outside.
LRESULT HitPicture(HWND hwnd, POINT& point);
// Where a top-level window's client area starts in its picture (after the
// frame, caption and menu bar).
POINT PictureClientOrigin(HWND hwnd);
// Rows of lists and lines of edits: their height in the control's font, and
// how many fit in it.
int RowHeight(const WindowPtr& window);
int VisibleRows(const WindowPtr& window);
// The rectangle of a combo box's selection field and of its dropped list,
// in its own client coordinates.
RECT ComboFieldRect(const WindowPtr& combo);
RECT ComboListRect(const WindowPtr& combo);
// The part of a window's rectangle (in its parent's coordinates) that a
// click reaches: all of it, except a closed combo box, which is only its
// field, as the controls below its list must stay reachable.
RECT ClickableRect(const WindowPtr& window);
// The lines of an edit control as it shows them: [start, end) of each in
// its text, without the line breaks; wrapped at its width unless it
// scrolls sideways.
struct EditLine {
  size_t start, end;
};
std::vector<EditLine> EditLines(const WindowPtr& edit);
// What a click at height y on a vertical scroll bar does: SB_LINEUP,
// SB_LINEDOWN, SB_PAGEUP, SB_PAGEDOWN, or SB_ENDSCROLL on the thumb.
int ScrollBarHit(RECT bar, int y, int first, int visible, int total);
constexpr int kScrollBarWidth = 17, kMenuBarHeight = 19;

}  // namespace platform::user
