// What the engine's drawing routines share: rectangles, clip rectangles,
// colour translation, brush realizations, halftone screens and the raster
// operation that every routine ends in, applied span by span.
#pragma once
#include <vector>

#include "engine.h"

namespace platform::gdi {

constexpr ULONG kNotSolid = 0xFFFFFFFF;
constexpr ROP4 kSourceCopy = 0xCCCC;

inline bool UsesSource(BYTE rop3) { return ((rop3 >> 2) ^ rop3) & 0x33; }
inline bool UsesPattern(BYTE rop3) { return ((rop3 >> 4) ^ rop3) & 0x0F; }
// The ROP3 of an R2_ mix: the pen (or brush) takes the pattern's place.
BYTE Rop3OfMix(ULONG r2);
// The ROP4 of a MIX: foreground from its low byte, background from the next.
ROP4 Rop4OfMix(MIX mix);
// The ROP3 truth table applied bit by bit: bit (P << 2 | S << 1 | D) of the
// code is the result for that combination.
ULONG ApplyRop3(BYTE rop3, ULONG p, ULONG s, ULONG d);

// ---- Rectangles ---------------------------------------------------------------

RECTL Ordered(const RECTL& rect);
RECTL Intersect(const RECTL& a, const RECTL& b);
inline bool IsEmpty(const RECTL& r) { return r.left >= r.right || r.top >= r.bottom; }
inline RECTL SurfaceBounds(const SURFOBJ& so) { return {0, 0, so.sizlBitmap.cx, so.sizlBitmap.cy}; }
// A live engine bitmap the engine can read and write.
bool IsBitmap(const SURFOBJ* pso);

// ---- Clip objects (engine_clip.cpp) -----------------------------------------

// The rectangles of a clip object inside bounds, top to bottom and left to
// right; a clip of the engine's that it cannot read counts as empty.
std::vector<RECTL> ClipRects(const CLIPOBJ* pco, const RECTL& bounds);
// Whether the engine can read a clip object: none, a rectangle, or a
// region of its own; false with ERROR_INVALID_PARAMETER otherwise.
bool ReadableClip(const CLIPOBJ* pco);
// The bounds a clip object allows within bounds.
RECTL ClipBounds(const CLIPOBJ* pco, const RECTL& bounds);

// ---- Colour translation (engine_xlate.cpp) -------------------------------------

// The palette a translation reports for its source or destination; without
// one, the default of the format.
Palette SourcePalette(const XLATEOBJ* pxlo, ULONG sourceFormat);
Palette DestinationPalette(const XLATEOBJ* pxlo, const SURFOBJ& target);
// A translation of the engine's between two palettes (DeleteXlate ends it).
XLATEOBJ* CreateXlateFromPalettes(const Palette& source, const Palette& destination);
// A source pixel value as a destination value.
ULONG Translate(const XLATEOBJ* pxlo, ULONG value);

// ---- Device information (engine_device.cpp) -------------------------------------

const Device* DeviceOf(const SURFOBJ& so);

// ---- Halftoning (engine_halftone.cpp) -------------------------------------------

// A threshold screen: size x size levels 1..255, a pixel is white where its
// grey is at least the threshold.
struct Screen {
  int size = 8;
  std::vector<BYTE> thresholds;
  BYTE At(LONG x, LONG y) const {
    LONG cx = x % size, cy = y % size;
    return thresholds[static_cast<size_t>((cy < 0 ? cy + size : cy) * size + (cx < 0 ? cx + size : cx))];
  }
};
// The screen of a device's halftone pattern size (GDIINFO.ulHTPatternSize).
const Screen& ScreenOf(ULONG patternSize);
// The screen of a target surface's device, or the default one.
const Screen& ScreenFor(const SURFOBJ& target);

// Tone curves of a colour adjustment and the device's gamma: each 8-bit
// source component to its adjusted 8-bit value, and the grey of three.
struct ToneCurves {
  BYTE red[256], green[256], blue[256];
  BYTE Grey(BYTE r, BYTE g, BYTE b) const;
  BYTE grey[256];  // the adjusted grey's contrast, brightness, negative, log filter
};
void BuildToneCurves(const COLORADJUSTMENT* pca, const SURFOBJ& target, ToneCurves& curves);

// Writes RGB colours onto a target: a 1-bit target gets them through the
// halftone screen anchored at the origin, others the nearest palette entry.
class ColorWriter {
 public:
  ColorWriter(SURFOBJ& target, const Palette& palette, POINTL origin);
  void Put(LONG x, LONG y, COLORREF color) const;
  COLORREF Get(LONG x, LONG y) const { return RgbOfPixel(palette_, ReadPixel(target_, x, y)); }

 private:
  SURFOBJ& target_;
  Palette palette_;
  const Screen& screen_;
  POINTL origin_;
  ULONG black_ = 0, white_ = 1;
};

// ---- Brushes (engine_brush.cpp) -----------------------------------------------

// The engine's realization of a brush in the target's format: pixel values,
// and a mask (1 where the brush draws its foreground) when it has one.
struct Realization {
  LONG width = 0, height = 0;
  std::vector<ULONG> pixels;
  std::vector<BYTE> mask;
};

// What a brush paints with: a solid value, or a realization anchored at the
// brush origin.
struct BrushPaint {
  bool solid = true;
  ULONG color = 0;
  const Realization* pattern = nullptr;
  POINTL origin = {0, 0};
  ULONG At(LONG x, LONG y) const;
  bool Foreground(LONG x, LONG y) const;  // true without a mask
};
// What a logical brush is, as the application side hands it to the engine.
struct BrushSpec {
  enum class Kind { Solid, Dither, Hatch, Pattern } kind = Kind::Solid;
  COLORREF color = 0;                 // solid, dithered or hatch colour
  COLORREF background = 0xFFFFFF;     // hatch background
  int hatch = 0;                      // HS_*
  const SURFOBJ* pattern = nullptr;   // pattern bitmap, alive while the brush is
  Palette patternPalette;
};

// The brush object of one drawing call on a target (a device surface or an
// engine bitmap) whose pixels have that palette. Drivers realize it through
// BRUSHOBJ_pvGetRbrush, the engine through ResolveBrush.
class EngineBrush {
 public:
  EngineBrush(const BrushSpec& spec, SURFOBJ* target, const Palette& palette);
  ~EngineBrush();
  EngineBrush(const EngineBrush&) = delete;
  EngineBrush& operator=(const EngineBrush&) = delete;
  BRUSHOBJ* get() const { return bo_; }

 private:
  BRUSHOBJ* bo_;
};

// Resolves the brush for drawing on a target; false with the last error set
// when it cannot be drawn.
bool ResolveBrush(BRUSHOBJ* pbo, const SURFOBJ& target, const POINTL* origin, BrushPaint& paint);

// ---- The raster operation (engine_bitblt.cpp) ---------------------------------------

struct RasterOp {
  SURFOBJ* target = nullptr;
  ULONG valueMask = 1;
  BYTE foreground = 0xCC, background = 0xCC;
  bool usesPattern = false;
  BrushPaint brush;
  const SURFOBJ* source = nullptr;
  POINTL sourceOffset = {0, 0};  // source point = target point + offset
  const XLATEOBJ* xlate = nullptr;
  const SURFOBJ* mask = nullptr;
  POINTL maskOffset = {0, 0};
  // Foreground and background differ: a mask or the brush's mask decides.
  bool Split() const { return foreground != background; }
  void Span(LONG y, LONG x0, LONG x1) const;
  void Rect(const RECTL& r) const;
};

// Prepares a raster operation; false with the last error set.
bool PrepareRasterOp(RasterOp& op, SURFOBJ* target, SURFOBJ* source, XLATEOBJ* pxlo, SURFOBJ* mask,
                     BRUSHOBJ* pbo, POINTL* brushOrigin, ROP4 rop4);

// ---- Paths (engine_pathobj.cpp) and their rasterisation (engine_fill.cpp) -----------

struct PointD {
  double x, y;  // in pixels; pixel centres at whole numbers
};
struct Contour {
  std::vector<PointD> points;
  bool closed = false;
};
// The figures of a path of the engine's, Bézier curves flattened; false
// with ERROR_INVALID_PARAMETER for any other.
bool FlattenPath(const PATHOBJ* ppo, std::vector<Contour>& out);
// Fills polygons (each closed implicitly) with the raster operation,
// inside the clip rectangles: a pixel is inside when its centre is, the
// left and top edges count and the right and bottom ones do not.
void FillPolygons(const std::vector<Contour>& polygons, bool winding, const std::vector<RECTL>& clip,
                  const RasterOp& op);
// A cosmetic line of one pixel from (x0, y0) up to but not including
// (x1, y1).
template <typename Plot>
void WalkLine(LONG x0, LONG y0, LONG x1, LONG y1, Plot&& plot) {
  LONG dx = x1 > x0 ? x1 - x0 : x0 - x1, dy = -(y1 > y0 ? y1 - y0 : y0 - y1);
  LONG sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1, error = dx + dy;
  while (x0 != x1 || y0 != y1) {
    plot(x0, y0);
    LONG twice = 2 * error;
    if (twice >= dy) error += dy, x0 += sx;
    if (twice <= dx) error += dx, y0 += sy;
  }
}

// ---- Strings of glyphs (engine_text.cpp) ---------------------------------------------

struct FontInstance;
// The string and font objects of one text call: glyphs of the font at their
// origins (device pixels on the base line), with the background box.
class TextObjects {
 public:
  TextObjects(FontInstance& font, const std::vector<char32_t>& chars, const std::vector<POINTL>& origins,
              const RECTL& background);
  ~TextObjects();
  TextObjects(const TextObjects&) = delete;
  TextObjects& operator=(const TextObjects&) = delete;
  STROBJ* String() const { return pstro_; }
  FONTOBJ* Font() const { return pfo_; }

 private:
  STROBJ* pstro_;
  FONTOBJ* pfo_;
};

// ---- Spans of filled areas ------------------------------------------------------------

// Calls the span function for each span of the area inside the clip.
struct SpanClip {
  std::vector<RECTL> rects;
  template <typename Fn>
  void Span(LONG y, LONG x0, LONG x1, Fn&& fn) const {
    for (const RECTL& r : rects) {
      if (y < r.top) break;
      if (y >= r.bottom) continue;
      LONG a = x0 > r.left ? x0 : r.left, b = x1 < r.right ? x1 : r.right;
      if (a < b) fn(y, a, b);
    }
  }
};

}  // namespace platform::gdi
