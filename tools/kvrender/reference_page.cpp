// The reference page: every kind of drawing an application sends to the
// label printer, laid out in millimetres of the device.
#include <algorithm>
#include <cmath>
#include <vector>

#include "reference.h"

namespace kvrender {
namespace {

// Device dots per millimetre, and a length in millimetres as dots.
struct Layout {
  // Derived from LOGPIXELSX alone, so vertical lengths assume square dots.
  double dotsPerMm;
  int width, height;
  // Rounds to the nearest dot: at 203 dots per inch, 4 mm is 4 × 7.99 = 31.97, drawn as 32 dots.
  int Mm(double mm) const { return static_cast<int>(std::lround(mm * dotsPerMm)); }
};

void Text(HDC hdc, int x, int y, const std::u16string& text) { TextOutW(hdc, x, y, text.c_str(), static_cast<int>(text.size())); }

HFONT Font(const Layout& l, double mm, const char16_t* face, int weight = FW_NORMAL) {
  // A negative height asks GDI for the character height rather than the cell height, so mm is the
  // size of the glyphs themselves.
  return CreateFontW(-l.Mm(mm), 0, 0, 0, weight, 0, 0, 0, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                     DEFAULT_QUALITY, DEFAULT_PITCH, face);
}

// Draws a text in a font made for it.
void FontText(HDC hdc, const Layout& l, int x, int y, double mm, const char16_t* face, const std::u16string& text,
              int weight = FW_NORMAL) {
  HFONT font = Font(l, mm, face, weight);
  HGDIOBJ old = SelectObject(hdc, font);
  Text(hdc, x, y, text);
  // The old font goes back before DeleteObject, since a font still selected into the DC must not
  // be deleted.
  SelectObject(hdc, old);
  DeleteObject(font);
}

int Ramp(HDC hdc, const Layout& l, int y) {
  // Seventeen equal steps across the width between 4 mm margins; the integer division leaves any
  // leftover dots on the right unpainted.
  int steps = 17, x0 = l.Mm(4), w = (l.width - 2 * x0) / steps, h = l.Mm(8);
  for (int i = 0; i < steps; ++i) {
    // Steps of 16: 0, 16, …, 240, then 16 × 256 / 16 = 256, clamped to 255 so the last step is
    // white.
    int g = std::min(255, i * 256 / (steps - 1));
    HBRUSH brush = CreateSolidBrush(RGB(g, g, g));
    RECT box = {x0 + i * w, y, x0 + (i + 1) * w, y + h};
    FillRect(hdc, &box, brush);
    DeleteObject(brush);
  }
  // With the null brush, Rectangle draws only the outline in the current pen around all steps.
  HGDIOBJ old = SelectObject(hdc, GetStockObject(NULL_BRUSH));
  Rectangle(hdc, x0, y, x0 + steps * w, y + h);
  SelectObject(hdc, old);
  return y + h;
}

// A colourful scene, generated: sky, sun, hills, a house, a tree, a lake.
std::vector<BYTE> Photograph(int w, int h) {
  // Each 24-bit DIB row is padded to a multiple of 4 bytes; for 240 pixels that is exactly 720.
  std::vector<BYTE> bits(static_cast<size_t>((w * 3 + 3) / 4 * 4) * h);
  size_t stride = (w * 3 + 3) / 4 * 4;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      double fx = static_cast<double>(x) / w, fy = static_cast<double>(y) / h;  // fy 0 at the top
      // The sky starts as a vertical gradient, and every later test overwrites the colour, so the
      // order sets what lies in front: hills, then lake, house, door, roof, tree and trunk.
      double r = 90 + 100 * fy, g = 150 + 80 * fy, b = 235;
      double sun = std::hypot(fx - 0.8, fy - 0.2);
      if (sun < 0.08) r = 255, g = 220, b = 60;
      double hill = 0.55 + 0.08 * std::sin(fx * 9) + 0.04 * std::sin(fx * 23 + 1);
      if (fy > hill) {
        double shade = 0.7 + 0.3 * std::sin(fx * 60 + fy * 40);
        r = 40 * shade, g = 140 * shade, b = 50 * shade;
      }
      if (fy > 0.82 && fx < 0.45) r = 40, g = 90, b = 170 + 40 * std::sin(fx * 80);  // lake
      if (fx > 0.22 && fx < 0.42 && fy > 0.45 && fy < 0.7) r = 200, g = 60, b = 50;  // house
      if (fx > 0.28 && fx < 0.33 && fy > 0.58 && fy < 0.7) r = 90, g = 50, b = 20;   // door
      // A triangle whose half-width grows by 0.9 per unit downward from its apex at fy 0.3.
      if (fy > 0.3 && fy <= 0.45 && std::abs(fx - 0.32) < (fy - 0.3) * 0.9) r = 110, g = 40, b = 30;  // roof
      if (std::hypot(fx - 0.62, fy - 0.42) < 0.09) r = 20, g = 100, b = 30;                         // tree
      if (fx > 0.61 && fx < 0.635 && fy > 0.5 && fy < 0.66) r = 100, g = 70, b = 40;
      // A positive biHeight makes the DIB bottom-up, so image row y is stored at row h-1-y, with
      // bytes in blue, green, red order.
      BYTE* p = bits.data() + static_cast<size_t>(h - 1 - y) * stride + 3 * static_cast<size_t>(x);  // bottom-up
      p[0] = static_cast<BYTE>(std::clamp(b, 0.0, 255.0));
      p[1] = static_cast<BYTE>(std::clamp(g, 0.0, 255.0));
      p[2] = static_cast<BYTE>(std::clamp(r, 0.0, 255.0));
    }
  return bits;
}

// A 1-bit logo: a ring around two block letters.
std::vector<BYTE> Logo(int size) {
  // Rows of 1-bit pixels padded to 32 bits: a size of 48 gives 8-byte rows. All bits start set,
  // which the caller's palette maps to white.
  std::vector<BYTE> bits(static_cast<size_t>((size + 31) / 32 * 4) * size, 0xFF);
  size_t stride = (size + 31) / 32 * 4;
  // Clearing a bit selects palette entry 0, black; the leftmost pixel is the high bit of each
  // byte, and rows are stored bottom-up.
  auto set = [&](int x, int y) { bits[static_cast<size_t>(size - 1 - y) * stride + x / 8] &= static_cast<BYTE>(~(0x80 >> (x % 8))); };
  double c = (size - 1) / 2.0;
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      double d = std::hypot(x - c, y - c);
      bool ring = d > size * 0.42 && d < size * 0.48;
      double u = static_cast<double>(x) / size, v = static_cast<double>(y) / size;
      bool k = v > 0.28 && v < 0.72 && ((u > 0.22 && u < 0.3) || (std::abs((u - 0.3) - std::abs(v - 0.5) * 0.8) < 0.05 && u < 0.5));
      bool vee = v > 0.28 && v < 0.72 && std::abs(std::abs(u - 0.66) - (0.72 - v) * 0.35) < 0.04;
      if (ring || k || vee) set(x, y);
    }
  return bits;
}

void Bars(HDC hdc, const Layout& l, int x, int y) {
  // Bar and space widths in device dots, alternating and starting with a bar; spaces only advance
  // x.
  static const int kModules[] = {1, 1, 2, 1, 3, 2, 1, 1, 2, 3, 1, 2, 1, 1, 3, 1, 2, 2, 1, 3, 1, 1, 2, 1, 1, 3, 2, 1};
  int h = l.Mm(10);
  bool black = true;
  for (int module : kModules) {
    if (black) PatBlt(hdc, x, y, module, h, BLACKNESS);
    x += module;
    black = !black;
  }
  black = true;
  for (int module : kModules) {  // the same bars, twice as wide
    // The second run continues where the first ended, every bar shifted a further 3 mm to leave a
    // quiet gap.
    if (black) PatBlt(hdc, x + l.Mm(3), y, 2 * module, h, BLACKNESS);
    x += 2 * module;
    black = !black;
  }
}

}  // namespace

bool DrawReferencePage(HDC hdc, const std::u16string& caption, bool rampOnly) {
  // Layout lengths are device dots from the DC's own resolution and printable size, so the page
  // scales with the printer.
  Layout l = {GetDeviceCaps(hdc, LOGPIXELSX) / 25.4, GetDeviceCaps(hdc, HORZRES), GetDeviceCaps(hdc, VERTRES)};
  int x = l.Mm(4), y = l.Mm(3);
  // Transparent background keeps text from painting opaque boxes over anything beneath it.
  SetBkMode(hdc, TRANSPARENT);
  FontText(hdc, l, x, y, 4, u"ＭＳ ゴシック", u"参照ページ — " + caption, FW_BOLD);
  y += l.Mm(6);
  // Pages for the other dither patterns stop after the caption and ramp; the result is true
  // whenever the ramp ends below the top.
  if (rampOnly) return Ramp(hdc, l, y) > 0;

  // Texts in the device's default fonts and in named faces.
  HGDIOBJ old = SelectObject(hdc, GetStockObject(DEVICE_DEFAULT_FONT));
  Text(hdc, x, y, u"明朝（既定）：ラベルの参照ページ");
  y += l.Mm(5);
  SelectObject(hdc, GetStockObject(ANSI_VAR_FONT));
  Text(hdc, x, y, u"Helvetica: The quick brown fox 0123");
  y += l.Mm(5);
  SelectObject(hdc, GetStockObject(ANSI_FIXED_FONT));
  Text(hdc, x, y, u"Courier: ABCDEF 0123456789");
  SelectObject(hdc, old);
  y += l.Mm(5);
  FontText(hdc, l, x, y, 3, u"ＭＳ ゴシック", u"ゴシック：商品名 ＫＶ－８８００Ｔ ￥１２８０");
  y += l.Mm(5);
  FontText(hdc, l, x, y, 2, u"Arial", u"Arial 2 mm: small print stays readable, 12.5 x 40 mm");
  y += l.Mm(4);

  // Lines of 1, 2, 3, 5 and 8 dots.
  int lineLeft = x, lineRight = l.width / 2, top = y + l.Mm(1), column = 0;
  for (int width : {1, 2, 3, 5, 8}) {
    HPEN pen = CreatePen(PS_SOLID, width, RGB(0, 0, 0));
    HGDIOBJ previous = SelectObject(hdc, pen);
    y += l.Mm(2);
    MoveToEx(hdc, lineLeft, y, nullptr);
    LineTo(hdc, lineRight, y);
    int diagonal = lineRight + l.Mm(4) + column++ * l.Mm(6);
    MoveToEx(hdc, diagonal, top, nullptr);
    LineTo(hdc, diagonal + l.Mm(5), top + l.Mm(9));
    SelectObject(hdc, previous);
    DeleteObject(pen);
  }
  y += l.Mm(3);

  // The grey ramp.
  y = Ramp(hdc, l, y) + l.Mm(3);

  // Shapes: a hatched ellipse, a star filled by the winding rule, a curve,
  // a gradient and a patterned rectangle.
  int shape = (l.width - 2 * x) / 8;
  HBRUSH hatch = CreateHatchBrush(HS_DIAGCROSS, RGB(0, 0, 0));
  HGDIOBJ oldBrush = SelectObject(hdc, hatch);
  // Shapes share one row: shape is an eighth of the width between margins, and each x position is
  // given in tenths of it.
  Ellipse(hdc, x, y, x + shape * 7 / 5, y + shape);
  SelectObject(hdc, GetStockObject(GRAY_BRUSH));
  SetPolyFillMode(hdc, WINDING);
  POINT star[5];
  for (int i = 0; i < 5; ++i) {
    // Stepping 144° from the top visits the points of a pentagram; the winding rule fills its
    // central pentagon too.
    double a = -M_PI / 2 + i * 4 * M_PI / 5;
    star[i] = {x + shape * 21 / 10 + static_cast<LONG>(shape / 2 * std::cos(a)), y + shape / 2 + static_cast<LONG>(shape / 2 * std::sin(a))};
  }
  Polygon(hdc, star, 5);
  POINT curve[4] = {{x + shape * 28 / 10, y + shape}, {x + shape * 33 / 10, y - shape / 2}, {x + shape * 4, y + shape * 3 / 2}, {x + shape * 46 / 10, y}};
  PolyBezier(hdc, curve, 4);
  // Vertex colours are 16-bit per channel, so the rectangle runs from black on the left to white
  // on the right.
  TRIVERTEX vertices[2] = {{x + shape * 49 / 10, y, 0, 0, 0, 0}, {x + shape * 64 / 10, y + shape, 0xFF00, 0xFF00, 0xFF00, 0}};
  GRADIENT_RECT gradient = {0, 1};
  GradientFill(hdc, vertices, 2, &gradient, 1, GRADIENT_FILL_RECT_H);
  // Monochrome bitmap rows are word-aligned, so each row is one WORD; the upper four rows and
  // lower four swap halves.
  WORD checker[8] = {0xF0, 0xF0, 0xF0, 0xF0, 0x0F, 0x0F, 0x0F, 0x0F};
  HBITMAP patternBits = CreateBitmap(8, 8, 1, 1, checker);
  HBRUSH pattern = CreatePatternBrush(patternBits);
  SelectObject(hdc, pattern);
  Rectangle(hdc, x + shape * 67 / 10, y, x + shape * 8, y + shape);
  // The original brush returns before the hatch and pattern brushes are deleted; the pattern
  // bitmap goes after its brush.
  SelectObject(hdc, oldBrush);
  DeleteObject(hatch);
  DeleteObject(pattern);
  DeleteObject(patternBits);
  y += shape + l.Mm(3);

  // The photograph, halftoned, and the 1-bit logo at its size and tripled.
  int pw = 240, ph = 160;
  std::vector<BYTE> photo = Photograph(pw, ph);
  BITMAPINFO info = {};
  info.bmiHeader = {sizeof(BITMAPINFOHEADER), pw, ph, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
  // The photograph takes half the width and keeps the 3:2 source ratio: 800 dots wide gives 400 ×
  // 266.
  int photoWidth = l.width / 2, photoHeight = photoWidth * ph / pw;
  SetStretchBltMode(hdc, HALFTONE);
  StretchDIBits(hdc, x, y, photoWidth, photoHeight, 0, 0, pw, ph, photo.data(), &info, DIB_RGB_COLORS, SRCCOPY);
  int logoSize = 48;
  std::vector<BYTE> logo = Logo(logoSize);
  struct {
    BITMAPINFOHEADER header;
    RGBQUAD colors[2];
  } mono = {{sizeof(BITMAPINFOHEADER), logoSize, logoSize, 1, 1, BI_RGB, 0, 0, 0, 2, 0}, {{0, 0, 0, 0}, {255, 255, 255, 0}}};
  int logoX = x + photoWidth + l.Mm(4);
  SetDIBitsToDevice(hdc, logoX, y, logoSize, logoSize, 0, 0, 0, logoSize, logo.data(),
                    reinterpret_cast<BITMAPINFO*>(&mono), DIB_RGB_COLORS);
  // COLORONCOLOR copies or drops pixels without averaging, keeping the tripled logo's edges hard,
  // unlike the halftoned photograph.
  SetStretchBltMode(hdc, COLORONCOLOR);
  StretchDIBits(hdc, logoX + logoSize + l.Mm(2), y, logoSize * 3, logoSize * 3, 0, 0, logoSize, logoSize, logo.data(),
                reinterpret_cast<BITMAPINFO*>(&mono), DIB_RGB_COLORS, SRCCOPY);
  // The bars go 3 mm below the tripled logo.
  Bars(hdc, l, logoX, y + logoSize * 3 + l.Mm(3));
  return true;
}

}  // namespace kvrender
