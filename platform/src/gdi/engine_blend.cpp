// Blending and mapping: alpha blending, gradient fills of rectangles and
// triangles, transparent copies and parallelogram blits. Colours written
// onto a 1-bit target go through the device's halftone screen.
#include <algorithm>
#include <cmath>

#include "engine_raster.h"

namespace platform::gdi {
namespace {

// The source pixel under a destination pixel of a stretched copy.
struct NearestMap {
  // ValidStretch keeps both rectangles non-empty, so the divisions below never divide by zero.
  RECTL dest, src;
  // The centre of a destination pixel is scaled into the source and truncated. With dest 4 wide
  // and src 2 wide, offsets 0 to 3 map to 0.25, 0.75, 1.25 and 1.75, which are columns 0, 0, 1 and
  // 1; the last centre stays below the source width.
  LONG SourceX(LONG x) const {
    return src.left + static_cast<LONG>((static_cast<double>(x - dest.left) + 0.5) * (src.right - src.left) / (dest.right - dest.left));
  }
  LONG SourceY(LONG y) const {
    return src.top + static_cast<LONG>((static_cast<double>(y - dest.top) + 0.5) * (src.bottom - src.top) / (dest.bottom - dest.top));
  }
};

// Both rectangles must be non-empty once ordered, and the source rectangle must lie inside its
// surface. The destination may extend past its surface and is cut later.
bool ValidStretch(SURFOBJ* dst, SURFOBJ* src, RECTL* prclDst, RECTL* prclSrc) {
  if (!IsBitmap(dst) || !IsBitmap(src) || !prclDst || !prclSrc) return false;
  RECTL d = Ordered(*prclDst), s = Ordered(*prclSrc);
  return !IsEmpty(d) && !IsEmpty(s) && s.left >= 0 && s.top >= 0 && s.right <= src->sizlBitmap.cx &&
         s.bottom <= src->sizlBitmap.cy;
}

// Keeps the high byte of a 16-bit vertex channel: 0xFF00 becomes 0xFF and 0x80FF becomes 0x80.
BYTE Channel(COLOR16 value) { return static_cast<BYTE>(value >> 8); }

// Each channel is interpolated linearly and rounded: halfway from 0 to 255 is 127.5, which lround
// makes 128.
COLORREF Mix(const TRIVERTEX& a, const TRIVERTEX& b, double t) {
  auto channel = [t](COLOR16 x, COLOR16 y) { return static_cast<BYTE>(std::lround(Channel(x) + (Channel(y) - Channel(x)) * t)); };
  return RGB(channel(a.Red, b.Red), channel(a.Green, b.Green), channel(a.Blue, b.Blue));
}

}  // namespace
}  // namespace platform::gdi

using namespace platform::gdi;

extern "C" {

BOOL APIENTRY EngAlphaBlend(SURFOBJ* psoDest, SURFOBJ* psoSrc, CLIPOBJ* pco, XLATEOBJ* pxlo, RECTL* prclDest,
                            RECTL* prclSrc, BLENDOBJ* pBlendObj) {
  // Short-circuit order tests pBlendObj for null before its fields are read. Per-pixel alpha is
  // accepted only from 32-bit sources, whose top byte holds it.
  if (!ValidStretch(psoDest, psoSrc, prclDest, prclSrc) || !pBlendObj || !ReadableClip(pco) ||
      pBlendObj->BlendFunction.BlendOp != AC_SRC_OVER ||
      ((pBlendObj->BlendFunction.AlphaFormat & AC_SRC_ALPHA) && psoSrc->iBitmapFormat != BMF_32BPP)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const BLENDFUNCTION& blend = pBlendObj->BlendFunction;
  bool perPixel = blend.AlphaFormat & AC_SRC_ALPHA;
  // Source pixels become RGB through the source palette, and destination pixels are read and
  // written as RGB by the writer, so blending happens in RGB whatever the formats.
  Palette source = SourcePalette(pxlo, psoSrc->iBitmapFormat);
  ColorWriter writer(*psoDest, DestinationPalette(pxlo, *psoDest), {0, 0});
  NearestMap map{Ordered(*prclDest), Ordered(*prclSrc)};
  RECTL visible = Intersect(map.dest, SurfaceBounds(*psoDest));
  for (const RECTL& r : ClipRects(pco, ClipBounds(pco, visible)))
    for (LONG y = r.top; y < r.bottom; ++y)
      for (LONG x = r.left; x < r.right; ++x) {
        ULONG value = ReadPixel(*psoSrc, map.SourceX(x), map.SourceY(y));
        COLORREF s = RgbOfPixel(source, value), d = writer.Get(x, y);
        int constant = blend.SourceConstantAlpha;
        // Pixel alpha is scaled by the constant alpha: 128 under a constant of 128 gives 64.
        int alpha = perPixel ? static_cast<int>(value >> 24) * constant / 255 : constant;
        auto channel = [&](int shift) {
          int sc = (s >> shift) & 0xFF, dc = (d >> shift) & 0xFF;
          // With per-pixel alpha the source is treated as premultiplied: its colour is scaled by
          // the constant only. Alpha 128 and constant 255 put 200 over 100 as 200 + 100 * 127 /
          // 255 = 249. Without it, a constant of 128 gives (200 * 128 + 100 * 127) / 255 = 150.
          // Division truncates, and sums are capped at 255.
          int v = perPixel ? sc * constant / 255 + dc * (255 - alpha) / 255 : (sc * alpha + dc * (255 - alpha)) / 255;
          return static_cast<COLORREF>(std::min(v, 255)) << shift;
        };
        writer.Put(x, y, channel(0) | channel(8) | channel(16));
      }
  return TRUE;
}

BOOL APIENTRY EngGradientFill(SURFOBJ* psoDest, CLIPOBJ* pco, XLATEOBJ* pxlo, TRIVERTEX* pVertex, ULONG nVertex,
                              PVOID pMesh, ULONG nMesh, RECTL* prclExtents, POINTL* pptlDitherOrg, ULONG ulMode) {
  // Any mode above GRADIENT_FILL_TRIANGLE is refused; the two lower modes fill rectangles
  // horizontally or vertically.
  if (!IsBitmap(psoDest) || !pVertex || !pMesh || ulMode > GRADIENT_FILL_TRIANGLE || !ReadableClip(pco)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  ColorWriter writer(*psoDest, DestinationPalette(pxlo, *psoDest), pptlDitherOrg ? *pptlDitherOrg : POINTL{0, 0});
  RECTL bounds = ClipBounds(pco, SurfaceBounds(*psoDest));
  // Meshes are drawn in order; a vertex index out of range ends the call with FALSE and leaves
  // earlier meshes drawn.
  for (ULONG m = 0; m < nMesh; ++m) {
    if (ulMode != GRADIENT_FILL_TRIANGLE) {
      const GRADIENT_RECT& mesh = static_cast<const GRADIENT_RECT*>(pMesh)[m];
      if (mesh.UpperLeft >= nVertex || mesh.LowerRight >= nVertex) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
      }
      const TRIVERTEX &a = pVertex[mesh.UpperLeft], &b = pVertex[mesh.LowerRight];
      // Right and bottom are exclusive, so the lower-right vertex's own row and column are not
      // filled.
      RECTL area = Ordered({a.x, a.y, b.x, b.y});
      bool horizontal = ulMode == GRADIENT_FILL_RECT_H;
      // The signed span makes t run from 0 at a towards 1 at b even when b lies left of or above
      // a: with a.x = 10 and b.x = 0, x = 2 gives (2 - 10) / -10 = 0.8. A zero span leaves the
      // area empty, and the guard only stops a division by zero.
      double span = horizontal ? b.x - a.x : b.y - a.y;
      for (const RECTL& r : ClipRects(pco, Intersect(area, bounds)))
        for (LONG y = r.top; y < r.bottom; ++y)
          for (LONG x = r.left; x < r.right; ++x) {
            double t = span == 0 ? 0 : ((horizontal ? x - a.x : y - a.y) / span);
            writer.Put(x, y, Mix(a, b, std::clamp(t, 0.0, 1.0)));
          }
      continue;
    }
    const GRADIENT_TRIANGLE& mesh = static_cast<const GRADIENT_TRIANGLE*>(pMesh)[m];
    if (mesh.Vertex1 >= nVertex || mesh.Vertex2 >= nVertex || mesh.Vertex3 >= nVertex) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    const TRIVERTEX &a = pVertex[mesh.Vertex1], &b = pVertex[mesh.Vertex2], &c = pVertex[mesh.Vertex3];
    // This is twice the signed area; zero means the vertices are collinear and the triangle is
    // skipped.
    double area = static_cast<double>(b.x - a.x) * (c.y - a.y) - static_cast<double>(c.x - a.x) * (b.y - a.y);
    if (area == 0) continue;
    // One is added to the maxima because right and bottom are exclusive.
    RECTL box = {std::min({a.x, b.x, c.x}), std::min({a.y, b.y, c.y}), std::max({a.x, b.x, c.x}) + 1,
                 std::max({a.y, b.y, c.y}) + 1};
    for (const RECTL& r : ClipRects(pco, Intersect(box, bounds)))
      for (LONG y = r.top; y < r.bottom; ++y)
        for (LONG x = r.left; x < r.right; ++x) {
          // Each barycentric weight is a signed sub-triangle area over the whole, so the sign of
          // area cancels and either winding works. For a = (0,0), b = (4,0), c = (0,4) the area is
          // 16, and pixel (1,1) gets wa = 8/16, wb = 4/16 and wc = 0.25.
          double wa = (static_cast<double>(b.x - x) * (c.y - y) - static_cast<double>(c.x - x) * (b.y - y)) / area;
          double wb = (static_cast<double>(c.x - x) * (a.y - y) - static_cast<double>(a.x - x) * (c.y - y)) / area;
          double wc = 1 - wa - wb;
          // A negative weight puts the pixel outside; pixels on an edge have a zero weight and are
          // drawn.
          if (wa < 0 || wb < 0 || wc < 0) continue;
          auto channel = [&](COLOR16 TRIVERTEX::*field) {
            return static_cast<BYTE>(std::clamp<long>(std::lround(wa * Channel(a.*field) + wb * Channel(b.*field) + wc * Channel(c.*field)), 0, 255));
          };
          writer.Put(x, y, RGB(channel(&TRIVERTEX::Red), channel(&TRIVERTEX::Green), channel(&TRIVERTEX::Blue)));
        }
  }
  return TRUE;
}

// iTransColor is a source pixel value: such pixels leave the destination.
BOOL APIENTRY EngTransparentBlt(SURFOBJ* psoDst, SURFOBJ* psoSrc, CLIPOBJ* pco, XLATEOBJ* pxlo, RECTL* prclDst,
                                RECTL* prclSrc, ULONG iTransColor, ULONG ulReserved) {
  if (!ValidStretch(psoDst, psoSrc, prclDst, prclSrc) || !ReadableClip(pco)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  NearestMap map{Ordered(*prclDst), Ordered(*prclSrc)};
  for (const RECTL& r : ClipRects(pco, ClipBounds(pco, Intersect(map.dest, SurfaceBounds(*psoDst)))))
    for (LONG y = r.top; y < r.bottom; ++y)
      for (LONG x = r.left; x < r.right; ++x) {
        ULONG value = ReadPixel(*psoSrc, map.SourceX(x), map.SourceY(y));
        // The test uses the untranslated source value, and drawn pixels are translated and written
        // directly, not through a colour writer.
        if (value != iTransColor) WritePixel(*psoDst, x, y, Translate(pxlo, value));
      }
  return TRUE;
}

// The source rectangle's top left, top right and bottom left corners land
// on the three points; a destination pixel takes the source pixel its
// centre maps back to. HALFTONE on a 1-bit target goes through the screen.
BOOL APIENTRY EngPlgBlt(SURFOBJ* psoTrg, SURFOBJ* psoSrc, SURFOBJ* psoMsk, CLIPOBJ* pco, XLATEOBJ* pxlo,
                        COLORADJUSTMENT* pca, POINTL* pptlBrushOrg, POINTFIX* pptfx, RECTL* prcl, POINTL* pptl,
                        ULONG iMode) {
  // A mask, when given, must be a bitmap, but its format is not checked: any nonzero pixel lets
  // the source through.
  if (!IsBitmap(psoTrg) || !IsBitmap(psoSrc) || !pptfx || !prcl || (psoMsk && !IsBitmap(psoMsk)) ||
      !ReadableClip(pco)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // The source rectangle cut to its surface is what is spread over the whole parallelogram; an
  // empty one draws nothing and succeeds.
  RECTL src = Intersect(Ordered(*prcl), SurfaceBounds(*psoSrc));
  if (IsEmpty(src)) return TRUE;
  // The points are 28.4 fixed point, so dividing by 16 gives pixels: 0x50 becomes 5.0. a is the
  // first point, and u and v are the edges to the second and third points.
  double ax = pptfx[0].x / 16.0, ay = pptfx[0].y / 16.0;
  double ux = pptfx[1].x / 16.0 - ax, uy = pptfx[1].y / 16.0 - ay, vx = pptfx[2].x / 16.0 - ax, vy = pptfx[2].y / 16.0 - ay;
  // A zero cross product of the edges means a degenerate parallelogram, which draws nothing and
  // succeeds.
  double det = ux * vy - uy * vx;
  if (det == 0) return TRUE;
  // The four corners bound the target box, rounded outward and widened by one for the exclusive
  // right and bottom edges.
  double xs[4] = {ax, ax + ux, ax + vx, ax + ux + vx}, ys[4] = {ay, ay + uy, ay + vy, ay + uy + vy};
  RECTL box = {static_cast<LONG>(std::floor(*std::min_element(xs, xs + 4))), static_cast<LONG>(std::floor(*std::min_element(ys, ys + 4))),
               static_cast<LONG>(std::ceil(*std::max_element(xs, xs + 4))) + 1, static_cast<LONG>(std::ceil(*std::max_element(ys, ys + 4))) + 1};
  // Halftoning applies only to 1-bit targets; for any other target iMode is not consulted.
  bool halftone = iMode == HALFTONE && psoTrg->iBitmapFormat == BMF_1BPP;
  ToneCurves curves;
  if (halftone) BuildToneCurves(pca, *psoTrg, curves);
  Palette source = SourcePalette(pxlo, psoSrc->iBitmapFormat);
  ColorWriter writer(*psoTrg, DestinationPalette(pxlo, *psoTrg), pptlBrushOrg ? *pptlBrushOrg : POINTL{0, 0});
  POINTL maskPoint = pptl ? *pptl : POINTL{0, 0};
  LONG w = src.right - src.left, h = src.bottom - src.top;
  for (const RECTL& r : ClipRects(pco, ClipBounds(pco, Intersect(box, SurfaceBounds(*psoTrg)))))
    for (LONG y = r.top; y < r.bottom; ++y)
      for (LONG x = r.left; x < r.right; ++x) {
        double px = x - ax, py = y - ay;
        // Cramer's rule solves p = u * (ux, uy) + v * (vx, vy). With edges (10,0) and (0,5), det
        // is 50, and offset (3,2) gives u = 15/50 = 0.3 and v = 20/50 = 0.4. Only positions in [0,
        // 1) on both axes are inside.
        double u = (px * vy - py * vx) / det, v = (ux * py - uy * px) / det;
        if (u < 0 || v < 0 || u >= 1 || v >= 1) continue;
        // The min keeps a product that rounds up to the full width inside the rectangle; u = 0.3
        // with w = 20 picks column src.left + 6.
        LONG sx = src.left + std::min(static_cast<LONG>(u * w), w - 1), sy = src.top + std::min(static_cast<LONG>(v * h), h - 1);
        if (psoMsk) {
          // The mask point pairs with src's top left. A mask position outside the mask bitmap, or
          // holding 0, leaves the target pixel unchanged.
          LONG mx = maskPoint.x + sx - src.left, my = maskPoint.y + sy - src.top;
          if (mx < 0 || my < 0 || mx >= psoMsk->sizlBitmap.cx || my >= psoMsk->sizlBitmap.cy || !ReadPixel(*psoMsk, mx, my)) continue;
        }
        ULONG value = ReadPixel(*psoSrc, sx, sy);
        if (halftone) {
          COLORREF c = RgbOfPixel(source, value);
          // The colour is reduced to one grey level by the tone curves and written as grey RGB
          // through the writer.
          BYTE grey = curves.Grey(GetRValue(c), GetGValue(c), GetBValue(c));
          writer.Put(x, y, RGB(grey, grey, grey));
        } else {
          // Otherwise the source value is translated and written with no colour adjustment.
          WritePixel(*psoTrg, x, y, Translate(pxlo, value));
        }
      }
  return TRUE;
}

}  // extern "C"
