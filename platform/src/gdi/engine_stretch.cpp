// Stretching: a source rectangle onto a destination rectangle of any size
// (mirrored when the two disagree in direction), in the four stretch
// modes. The stretched source is made in the target's format for the
// visible part, then drawn with the ROP4, brush and mask like a block
// transfer. HALFTONE averages the source area under each destination
// pixel, applies the colour adjustment and the device's gamma and, on a
// 1-bit target, thresholds against the device's halftone screen anchored
// at the halftone origin.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine_raster.h"

namespace platform::gdi {
namespace {

// The source pixels under each destination pixel of one axis, with 16-bit
// weights that add up to 65536.
struct Axis {
  std::vector<LONG> first;   // per visible destination pixel: first tap
  std::vector<LONG> count;
  std::vector<LONG> index;   // source coordinate of each tap
  std::vector<ULONG> weight;
  std::vector<LONG> nearest;
};

// Destination pixels [visible0, visible1) of a destination span of dn
// pixels starting at d0 over source pixels [s0, s0 + sn), mirrored when
// asked; source coordinates are held inside [0, limit).
Axis MakeAxis(LONG d0, LONG dn, LONG s0, LONG sn, bool mirrored, LONG visible0, LONG visible1, LONG limit) {
  Axis axis;
  double scale = static_cast<double>(sn) / dn;
  for (LONG d = visible0; d < visible1; ++d) {
    LONG i = d - d0;
    if (mirrored) i = dn - 1 - i;
    double a = i * scale, b = (i + 1) * scale;
    auto clampIndex = [&](LONG k) { return std::clamp<LONG>(s0 + k, 0, limit - 1); };
    axis.nearest.push_back(clampIndex(static_cast<LONG>((i + 0.5) * scale)));
    axis.first.push_back(static_cast<LONG>(axis.index.size()));
    LONG k0 = static_cast<LONG>(std::floor(a)), k1 = std::max(k0 + 1, static_cast<LONG>(std::ceil(b)));
    ULONG total = 0;
    size_t largest = axis.index.size();
    for (LONG k = k0; k < k1; ++k) {
      double overlap = std::min(b, k + 1.0) - std::max(a, static_cast<double>(k));
      ULONG w = static_cast<ULONG>(std::lround(std::max(overlap, 0.0) / (b - a) * 65536));
      axis.index.push_back(clampIndex(k));
      axis.weight.push_back(w);
      if (w > axis.weight[largest]) largest = axis.weight.size() - 1;
      total += w;
    }
    axis.weight[largest] += 65536 - total;  // rounding goes to the largest share
    axis.count.push_back(k1 - k0);
  }
  return axis;
}

// The adjusted grey (or colour) of every source pixel the axes reach.
struct Plane {
  LONG left = 0, top = 0, width = 0;
  int channels = 1;
  std::vector<BYTE> values;
  const BYTE* Row(LONG y) const { return values.data() + static_cast<size_t>(y - top) * width * channels; }
};

Plane MakePlane(const SURFOBJ& source, const Palette& palette, const Axis& xs, const Axis& ys,
                const ToneCurves& curves, int channels) {
  Plane plane;
  plane.channels = channels;
  auto [xmin, xmax] = std::minmax_element(xs.index.begin(), xs.index.end());
  auto [ymin, ymax] = std::minmax_element(ys.index.begin(), ys.index.end());
  plane.left = *xmin;
  plane.top = *ymin;
  plane.width = *xmax - *xmin + 1;
  LONG height = *ymax - *ymin + 1;
  plane.values.resize(static_cast<size_t>(plane.width) * height * channels);
  std::vector<COLORREF> lookup;  // indexed sources: the colour of each index
  if (palette.mode == PAL_INDEXED)
    for (ULONG i = 0; i < palette.colors.size(); ++i) lookup.push_back(RgbOfPixel(palette, i));
  bool bgrBytes = palette.mode == PAL_BGR && (source.iBitmapFormat == BMF_24BPP || source.iBitmapFormat == BMF_32BPP);
  int step = source.iBitmapFormat == BMF_24BPP ? 3 : 4;
  BYTE* out = plane.values.data();
  for (LONG y = plane.top; y < plane.top + height; ++y) {
    const BYTE* row = static_cast<const BYTE*>(source.pvScan0) + static_cast<ptrdiff_t>(y) * source.lDelta;
    for (LONG x = plane.left; x < plane.left + plane.width; ++x) {
      BYTE r, g, b;
      if (bgrBytes) {
        const BYTE* p = row + static_cast<ptrdiff_t>(x) * step;
        b = p[0], g = p[1], r = p[2];
      } else {
        ULONG value = ReadPixel(source, x, y);
        COLORREF c = lookup.empty() ? RgbOfPixel(palette, value) : lookup[std::min<size_t>(value, lookup.size() - 1)];
        r = GetRValue(c), g = GetGValue(c), b = GetBValue(c);
      }
      if (channels == 1) {
        *out++ = curves.Grey(r, g, b);
      } else {
        *out++ = curves.grey[curves.red[r]];
        *out++ = curves.grey[curves.green[g]];
        *out++ = curves.grey[curves.blue[b]];
      }
    }
  }
  return plane;
}

bool IsGreyRamp(const Palette& palette) {
  if (palette.mode != PAL_INDEXED || palette.colors.size() != 256) return false;
  for (ULONG i = 0; i < 256; ++i)
    if (palette.colors[i] != i * 0x010101) return false;
  return true;
}

// HALFTONE into the stretched bitmap (visible area at its origin).
void Halftone(SURFOBJ& out, const RECTL& visible, const SURFOBJ& source, const XLATEOBJ* pxlo,
              const SURFOBJ& target, const COLORADJUSTMENT* pca, POINTL origin, const Axis& xs, const Axis& ys,
              LONG shift) {
  ToneCurves curves;
  BuildToneCurves(pca, target, curves);
  Palette palette = DestinationPalette(pxlo, target);
  bool mono = target.iBitmapFormat == BMF_1BPP, grey = IsGreyRamp(palette);
  int channels = mono || grey ? 1 : 3;
  Plane plane = MakePlane(source, SourcePalette(pxlo, source.iBitmapFormat), xs, ys, curves, channels);
  const Screen& screen = ScreenFor(target);
  ULONG black = NearestPaletteColor(palette, RGB(0, 0, 0)), white = NearestPaletteColor(palette, RGB(255, 255, 255));
  LONG width = visible.right - visible.left;
  std::vector<ULONG> accumulated(static_cast<size_t>(plane.width) * channels);
  std::vector<BYTE> values(static_cast<size_t>(width) * channels);
  for (LONG row = 0; row < visible.bottom - visible.top; ++row) {
    std::fill(accumulated.begin(), accumulated.end(), 0);
    for (LONG t = ys.first[row]; t < ys.first[row] + ys.count[row]; ++t) {
      const BYTE* src = plane.Row(ys.index[t]);
      ULONG w = ys.weight[t];
      if (!w) continue;
      for (size_t i = 0; i < accumulated.size(); ++i) accumulated[i] += src[i] * w;
    }
    for (LONG column = 0; column < width; ++column)
      for (int c = 0; c < channels; ++c) {
        unsigned long long sum = 0;
        for (LONG t = xs.first[column]; t < xs.first[column] + xs.count[column]; ++t)
          sum += static_cast<unsigned long long>(accumulated[static_cast<size_t>(xs.index[t] - plane.left) * channels + c]) * xs.weight[t];
        values[static_cast<size_t>(column) * channels + c] = static_cast<BYTE>((sum + (1ull << 31)) >> 32);
      }
    LONG y = visible.top + row;
    BYTE* line = static_cast<BYTE*>(out.pvScan0) + static_cast<ptrdiff_t>(row) * out.lDelta;
    for (LONG column = 0; column < width; ++column) {
      LONG x = visible.left + column;
      if (mono) {
        bool on = values[column] >= screen.At(x - origin.x, y - origin.y);
        LONG bit = column + shift;
        BYTE m = static_cast<BYTE>(0x80 >> (bit & 7));
        line[bit >> 3] = static_cast<BYTE>(((on ? white : black) & 1) ? line[bit >> 3] | m : line[bit >> 3] & ~m);
      } else if (grey) {
        WritePixel(out, column + shift, row, values[column]);
      } else {
        const BYTE* v = &values[static_cast<size_t>(column) * 3];
        WritePixel(out, column + shift, row, NearestPaletteColor(palette, RGB(v[0], v[1], v[2])));
      }
    }
  }
}

// The other modes sample the translated source: the nearest pixel, or when
// shrinking in BLACKONWHITE (WHITEONBLACK) the AND (OR) of every pixel.
void Sample(SURFOBJ& out, const RECTL& visible, const SURFOBJ& source, const XLATEOBJ* pxlo, ULONG mode,
            const Axis& xs, const Axis& ys, LONG shift) {
  bool combine = mode == BLACKONWHITE || mode == WHITEONBLACK;
  for (LONG row = 0; row < visible.bottom - visible.top; ++row)
    for (LONG column = 0; column < visible.right - visible.left; ++column) {
      ULONG value;
      if (!combine || (ys.count[row] == 1 && xs.count[column] == 1)) {
        value = Translate(pxlo, ReadPixel(source, xs.nearest[column], ys.nearest[row]));
      } else {
        value = mode == BLACKONWHITE ? 0xFFFFFFFF : 0;
        for (LONG ty = ys.first[row]; ty < ys.first[row] + ys.count[row]; ++ty)
          for (LONG tx = xs.first[column]; tx < xs.first[column] + xs.count[column]; ++tx) {
            ULONG v = Translate(pxlo, ReadPixel(source, xs.index[tx], ys.index[ty]));
            value = mode == BLACKONWHITE ? value & v : value | v;
          }
      }
      WritePixel(out, column + shift, row, value);
    }
}

struct TempBitmap {
  HBITMAP handle = nullptr;
  SURFOBJ* so = nullptr;
  TempBitmap(SIZEL size, ULONG format) {
    handle = EngCreateBitmap(size, 0, format, BMF_TOPDOWN, nullptr);
    if (handle) so = EngLockSurface(reinterpret_cast<HSURF>(handle));
  }
  ~TempBitmap() {
    if (handle) EngDeleteSurface(reinterpret_cast<HSURF>(handle));
  }
};

BOOL StretchWithRop(SURFOBJ* psoDest, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo,
                    COLORADJUSTMENT* pca, POINTL* pptlHTOrg, RECTL* prclDest, RECTL* prclSrc, POINTL* pptlMask,
                    ULONG iMode, BRUSHOBJ* pbo, ROP4 rop4) {
  if (!IsBitmap(psoDest) || !IsBitmap(psoSrc) || !prclDest || !prclSrc || iMode < BLACKONWHITE || iMode > HALFTONE ||
      (psoMask && (!IsBitmap(psoMask) || psoMask->iBitmapFormat != BMF_1BPP)) || !ReadableClip(pco)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  RECTL dest = Ordered(*prclDest), src = Ordered(*prclSrc);
  bool mirrorX = (prclDest->right < prclDest->left) != (prclSrc->right < prclSrc->left);
  bool mirrorY = (prclDest->bottom < prclDest->top) != (prclSrc->bottom < prclSrc->top);
  LONG dw = dest.right - dest.left, dh = dest.bottom - dest.top, sw = src.right - src.left, sh = src.bottom - src.top;
  RECTL visible = ClipBounds(pco, Intersect(dest, SurfaceBounds(*psoDest)));
  if (IsEmpty(visible) || sw <= 0 || sh <= 0) return TRUE;
  Axis xs = MakeAxis(dest.left, dw, src.left, sw, mirrorX, visible.left, visible.right, psoSrc->sizlBitmap.cx);
  Axis ys = MakeAxis(dest.top, dh, src.top, sh, mirrorY, visible.top, visible.bottom, psoSrc->sizlBitmap.cy);
  // The stretched bitmap starts at the same bit of its byte as the target,
  // so that a copy moves whole bytes.
  LONG shift = psoDest->iBitmapFormat == BMF_1BPP ? (visible.left & 7) : 0;
  TempBitmap stretched({visible.right - visible.left + shift, visible.bottom - visible.top}, psoDest->iBitmapFormat);
  if (!stretched.so) return FALSE;
  if (iMode == HALFTONE)
    Halftone(*stretched.so, visible, *psoSrc, pxlo, *psoDest, pca, pptlHTOrg ? *pptlHTOrg : POINTL{0, 0}, xs, ys, shift);
  else
    Sample(*stretched.so, visible, *psoSrc, pxlo, iMode, xs, ys, shift);
  std::unique_ptr<TempBitmap> mask;
  if (psoMask) {  // the mask covers the source rectangle from its own point
    POINTL at = pptlMask ? *pptlMask : POINTL{0, 0};
    mask = std::make_unique<TempBitmap>(SIZEL{visible.right - visible.left, visible.bottom - visible.top}, BMF_1BPP);
    if (!mask->so) return FALSE;
    for (LONG row = 0; row < visible.bottom - visible.top; ++row)
      for (LONG column = 0; column < visible.right - visible.left; ++column) {
        LONG mx = xs.nearest[column] - src.left + at.x, my = ys.nearest[row] - src.top + at.y;
        bool inside = mx >= 0 && my >= 0 && mx < psoMask->sizlBitmap.cx && my < psoMask->sizlBitmap.cy;
        WritePixel(*mask->so, column, row, inside ? ReadPixel(*psoMask, mx, my) : 0);
      }
  }
  RasterOp op;
  if (!PrepareRasterOp(op, psoDest, stretched.so, nullptr, mask ? mask->so : nullptr, pbo, pptlHTOrg, rop4))
    return FALSE;
  op.sourceOffset = {shift - visible.left, -visible.top};
  op.maskOffset = {-visible.left, -visible.top};
  for (const RECTL& r : ClipRects(pco, visible)) op.Rect(r);
  return TRUE;
}

}  // namespace
}  // namespace platform::gdi

using namespace platform::gdi;

extern "C" {

// With a mask, pixels where it is 0 keep the destination.
BOOL APIENTRY EngStretchBlt(SURFOBJ* psoDest, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo,
                            COLORADJUSTMENT* pca, POINTL* pptlHTOrg, RECTL* prclDest, RECTL* prclSrc,
                            POINTL* pptlMask, ULONG iMode) {
  return StretchWithRop(psoDest, psoSrc, psoMask, pco, pxlo, pca, pptlHTOrg, prclDest, prclSrc, pptlMask, iMode,
                        nullptr, psoMask ? 0xAACC : kSourceCopy);
}

BOOL APIENTRY EngStretchBltROP(SURFOBJ* psoDest, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo,
                               COLORADJUSTMENT* pca, POINTL* pptlHTOrg, RECTL* prclDest, RECTL* prclSrc,
                               POINTL* pptlMask, ULONG iMode, BRUSHOBJ* pbo, DWORD rop4) {
  return StretchWithRop(psoDest, psoSrc, psoMask, pco, pxlo, pca, pptlHTOrg, prclDest, prclSrc, pptlMask, iMode,
                        pbo, rop4 & 0xFFFF);
}

}  // extern "C"
