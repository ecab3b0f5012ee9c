// Block transfers on engine bitmaps: all 256 ROP3s of a brush (solid or
// realized, anchored at the brush origin), a source bitmap through its
// colour translation and the destination; the ROP4's foreground and
// background split by a mask (or the brush's own mask); clipped to any clip
// object. EngCopyBits and EngPaint are the same operation.
#include <algorithm>
#include <cstring>

#include "engine_raster.h"

namespace platform::gdi {
namespace {

// Bit (P<<2 | S<<1 | D) of a ROP3 is its result for those inputs, so each even bit and the odd bit
// above it differ only in D. Shifting by one and XOR-ing compares every such pair, and 0x55 keeps
// one result per pair. For 0xF0, 0xF0 ^ 0x78 = 0x88, which masks to 0, so D is ignored; for 0xAA
// every pair differs.
bool DependsOnDestination(BYTE rop3) { return ((rop3 >> 1) ^ rop3) & 0x55; }

// Writes one value over a span; whole bytes at once where the format allows.
void FillSpan(SURFOBJ& so, LONG y, LONG x0, LONG x1, ULONG value) {
  // Callers pass x0 < x1 inside the surface; the signed product keeps the row start right for a
  // negative lDelta.
  BYTE* row = static_cast<BYTE*>(so.pvScan0) + static_cast<ptrdiff_t>(y) * so.lDelta;
  // One byte per pixel, so the span is exactly x1 - x0 bytes starting at byte x0.
  if (so.iBitmapFormat == BMF_8BPP) {
    std::memset(row + x0, static_cast<int>(value), static_cast<size_t>(x1 - x0));
    return;
  }
  // Formats other than 8 and 1 bits per pixel fall back to one write per pixel.
  if (so.iBitmapFormat != BMF_1BPP) {
    for (LONG x = x0; x < x1; ++x) WritePixel(so, x, y, value);
    return;
  }
  // Only bit 0 of the value matters on a 1-bit surface; it becomes a byte of all ones or zeros
  // that the edge masks then cut down.
  BYTE fill = value & 1 ? 0xFF : 0x00;
  // Pixels are packed most significant bit first. For x0 = 3 and x1 = 13, first = 0 and last = 1,
  // leftMask = 0x1F covers pixels 3 to 7, and rightMask = 0xF8 covers pixels 8 to 12.
  LONG first = x0 >> 3, last = (x1 - 1) >> 3;
  BYTE leftMask = static_cast<BYTE>(0xFF >> (x0 & 7));
  BYTE rightMask = static_cast<BYTE>(0xFF << (7 - ((x1 - 1) & 7)));
  // When both ends fall in one byte, only the bits that both masks keep are changed.
  if (first == last) {
    BYTE mask = leftMask & rightMask;
    row[first] = static_cast<BYTE>((row[first] & ~mask) | (fill & mask));
    return;
  }
  row[first] = static_cast<BYTE>((row[first] & ~leftMask) | (fill & leftMask));
  if (last > first + 1) std::memset(row + first + 1, fill, static_cast<size_t>(last - first - 1));
  row[last] = static_cast<BYTE>((row[last] & ~rightMask) | (fill & rightMask));
}

// Copies a span between bitmaps of one format without translation: whole
// bytes where the format and the alignment allow; false otherwise.
bool CopySpan(SURFOBJ& target, const SURFOBJ& source, LONG y, LONG x0, LONG x1, POINTL offset) {
  ULONG bpp = BitsPerPixel(target.iBitmapFormat);
  BYTE* row = static_cast<BYTE*>(target.pvScan0) + static_cast<ptrdiff_t>(y) * target.lDelta;
  const BYTE* from = static_cast<const BYTE*>(source.pvScan0) + static_cast<ptrdiff_t>(y + offset.y) * source.lDelta;
  // Byte-sized pixels copy as one memcpy. EngBitBlt replaces a source sharing the target's pvBits
  // with a temporary copy before any span runs.
  if (bpp >= 8) {
    std::memcpy(row + static_cast<ptrdiff_t>(x0) * (bpp / 8), from + static_cast<ptrdiff_t>(x0 + offset.x) * (bpp / 8),
                static_cast<size_t>(x1 - x0) * (bpp / 8));
    return true;
  }
  // Four-bit pixels, and 1-bit spans whose source and target start at different bit positions in a
  // byte, would need shifting. Returning false sends the caller to its per-pixel loop.
  if (bpp != 1 || ((x0 + offset.x) & 7) != (x0 & 7)) return false;
  from += (x0 + offset.x) >> 3;
  row += x0 >> 3;
  // bytes is the offset of the last touched byte from the first. The masks, built as in FillSpan,
  // keep bits outside [x0, x1) unchanged.
  LONG bytes = ((x1 - 1) >> 3) - (x0 >> 3);
  BYTE leftMask = static_cast<BYTE>(0xFF >> (x0 & 7));
  BYTE rightMask = static_cast<BYTE>(0xFF << (7 - ((x1 - 1) & 7)));
  if (bytes == 0) {
    BYTE mask = leftMask & rightMask;
    row[0] = static_cast<BYTE>((row[0] & ~mask) | (from[0] & mask));
    return true;
  }
  row[0] = static_cast<BYTE>((row[0] & ~leftMask) | (from[0] & leftMask));
  if (bytes > 1) std::memcpy(row + 1, from + 1, static_cast<size_t>(bytes - 1));
  row[bytes] = static_cast<BYTE>((row[bytes] & ~rightMask) | (from[bytes] & rightMask));
  return true;
}

}  // namespace

// R2 codes run from 1 to 16, and the code minus one is a truth table over P and D. The loop
// spreads it over the eight ROP3 terms and ignores S. Code 13 gives 0b1100, set where P is 1, so
// terms 4 to 7 are set and the result is 0xF0. Code 6 gives 0b0101, set where D is 0, so the
// result is 0x55.
BYTE Rop3OfMix(ULONG r2) {
  ULONG table = (r2 - 1) & 0x0F;  // bit (P << 1 | D) of the R2 code
  BYTE rop3 = 0;
  for (int term = 0; term < 8; ++term) {
    int p = (term >> 2) & 1, d = term & 1;
    if ((table >> (p << 1 | d)) & 1) rop3 |= static_cast<BYTE>(1 << term);
  }
  return rop3;
}

ROP4 Rop4OfMix(MIX mix) {
  BYTE foreground = Rop3OfMix(mix & 0xFF);
  // A zero background byte in the MIX means no separate background, so both bytes of the ROP4 are
  // equal.
  BYTE background = (mix >> 8) & 0xFF ? Rop3OfMix((mix >> 8) & 0xFF) : foreground;
  return static_cast<ROP4>(foreground) | static_cast<ROP4>(background) << 8;
}

ULONG ApplyRop3(BYTE rop3, ULONG p, ULONG s, ULONG d) {
  switch (rop3) {  // the common ones directly
    case 0x00: return 0;
    case 0xFF: return 0xFFFFFFFF;
    case 0xF0: return p;
    case 0xCC: return s;
    case 0xAA: return d;
    case 0x55: return ~d;
    case 0x88: return s & d;
    case 0xEE: return s | d;
    case 0x66: return s ^ d;
    case 0x5A: return p ^ d;
    default: break;
  }
  // Any other code is evaluated as a sum of minterms. Each set bit contributes P, S and D, or
  // their complements, as its term's bits say, across all 32 bits at once. For 0xC0 (terms 6 and
  // 7) this is P&S&~D | P&S&D = P&S.
  ULONG result = 0;
  for (int term = 0; term < 8; ++term) {
    if (!(rop3 & (1 << term))) continue;
    result |= ((term & 4) ? p : ~p) & ((term & 2) ? s : ~s) & ((term & 1) ? d : ~d);
  }
  return result;
}

// A surface counts only if its SURFOBJ is a live table entry of type STYPE_BITMAP with memory at
// pvScan0.
bool IsBitmap(const SURFOBJ* pso) {
  Surface* surface = SurfaceOf(pso);
  return surface && pso->iType == STYPE_BITMAP && pso->pvScan0;
}

// Fills op and fails before anything is drawn. Source, translation, brush and mask are checked
// only when the ROP4 uses them, so arguments it does not use may be null.
bool PrepareRasterOp(RasterOp& op, SURFOBJ* target, SURFOBJ* source, XLATEOBJ* pxlo, SURFOBJ* mask,
                     BRUSHOBJ* pbo, POINTL* brushOrigin, ROP4 rop4) {
  if (!IsBitmap(target)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  op.target = target;
  ULONG bpp = BitsPerPixel(target->iBitmapFormat);
  // The shift is skipped at 32 bits because 1u << 32 is undefined. 24 bits gives 0xFFFFFF, and a
  // format of 0 bits gives a mask of 0.
  op.valueMask = bpp == 32 ? 0xFFFFFFFF : (1u << bpp) - 1;
  op.foreground = static_cast<BYTE>(ROP4_FOREGROUND(rop4));
  op.background = static_cast<BYTE>(ROP4_BACKGROUND(rop4));
  op.usesPattern = UsesPattern(op.foreground) || UsesPattern(op.background);
  bool usesSource = UsesSource(op.foreground) || UsesSource(op.background);
  if (op.usesPattern && !ResolveBrush(pbo, *target, brushOrigin, op.brush)) return false;
  if (usesSource) {
    if (!IsBitmap(source)) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return false;
    }
    op.source = source;
    op.xlate = pxlo;
  }
  // With a split ROP4 each pixel picks foreground or background, either from a 1-bit mask bitmap
  // or, without one, from a patterned brush's own mask; anything else is refused.
  if (op.Split()) {
    if (mask) {
      if (!IsBitmap(mask) || mask->iBitmapFormat != BMF_1BPP) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
      }
      op.mask = mask;
    } else if (!op.usesPattern || op.brush.solid || op.brush.pattern->mask.empty()) {
      SetLastError(ERROR_INVALID_PARAMETER);  // a split ROP4 needs a mask
      return false;
    }
  }
  return true;
}

void RasterOp::Span(LONG y, LONG x0, LONG x1) const {
  if (x0 >= x1) return;
  // When the result reads neither destination, source nor a varying pattern, it is the same for
  // every pixel and is computed once. S and D are passed as 0 because this ROP does not read them.
  if (!source && !Split() && !DependsOnDestination(foreground) && (!usesPattern || brush.solid)) {
    FillSpan(*target, y, x0, x1, ApplyRop3(foreground, brush.color, 0, 0) & valueMask);
    return;
  }
  // A plain source copy between bitmaps of the same format, with no colour change, moves bytes
  // directly. When CopySpan declines, control falls through to the loop.
  if (source && !Split() && foreground == 0xCC && (!xlate || (xlate->flXlate & XO_TRIVIAL)) &&
      source->iBitmapFormat == target->iBitmapFormat && CopySpan(*target, *source, y, x0, x1, sourceOffset))
    return;
  for (LONG x = x0; x < x1; ++x) {
    BYTE rop = foreground;
    if (Split()) {
      // A nonzero mask pixel selects the foreground ROP3 and a zero pixel the background one.
      bool fore = mask ? ReadPixel(*mask, x + maskOffset.x, y + maskOffset.y) != 0 : brush.Foreground(x, y);
      rop = fore ? foreground : background;
    }
    ULONG p = usesPattern ? brush.At(x, y) : 0;
    ULONG s = source ? Translate(xlate, ReadPixel(*source, x + sourceOffset.x, y + sourceOffset.y)) : 0;
    ULONG d = ReadPixel(*target, x, y);
    // valueMask keeps complemented results within the pixel width: ~d of 0x12 on 8 bits writes
    // 0xED.
    WritePixel(*target, x, y, ApplyRop3(rop, p, s, d) & valueMask);
  }
}

// Rows run from top up to but not including bottom, and columns likewise.
void RasterOp::Rect(const RECTL& r) const {
  for (LONG y = r.top; y < r.bottom; ++y) Span(y, r.left, r.right);
}

}  // namespace platform::gdi

using namespace platform::gdi;

extern "C" {

// The target rectangle, the clip, the ROP4's resources and then the source point are all checked
// before any pixel is drawn.
BOOL APIENTRY EngBitBlt(SURFOBJ* psoTrg, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo,
                        RECTL* prclTrg, POINTL* pptlSrc, POINTL* pptlMask, BRUSHOBJ* pbo, POINTL* pptlBrush,
                        ROP4 rop4) {
  if (!prclTrg) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (!ReadableClip(pco)) return FALSE;
  RasterOp op;
  if (!PrepareRasterOp(op, psoTrg, psoSrc, pxlo, psoMask, pbo, pptlBrush, rop4)) return FALSE;
  if ((op.source && !pptlSrc)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // bounds is the target rectangle cut to the surface, and below to the source and mask extents,
  // all in target coordinates.
  RECTL area = Ordered(*prclTrg);
  RECTL bounds = Intersect(area, SurfaceBounds(*psoTrg));
  HBITMAP copy = nullptr;
  if (op.source) {  // only pixels that exist in the source are drawn
    // Target pixel x reads source pixel x + offset.x. For a target left edge of 10 and a source x
    // of 2 the offset is -8, so a source 100 pixels wide covers target x from 8 to 108.
    op.sourceOffset = {pptlSrc->x - area.left, pptlSrc->y - area.top};
    RECTL sourceArea = {-op.sourceOffset.x, -op.sourceOffset.y, psoSrc->sizlBitmap.cx - op.sourceOffset.x,
                        psoSrc->sizlBitmap.cy - op.sourceOffset.y};
    bounds = Intersect(bounds, sourceArea);
    // A source that is the target itself is read from a copy, so that an
    // overlapping move reads pixels before they are overwritten.
    if (psoSrc->pvBits == psoTrg->pvBits && !IsEmpty(bounds)) {
      // Only the pixels that will be read are copied, one by one, into a top-down bitmap of the
      // same format.
      SIZEL size = {bounds.right - bounds.left, bounds.bottom - bounds.top};
      copy = EngCreateBitmap(size, 0, psoSrc->iBitmapFormat, BMF_TOPDOWN, nullptr);
      // If the copy cannot be made, nothing is drawn.
      if (!copy) return FALSE;
      SURFOBJ* so = EngLockSurface(reinterpret_cast<HSURF>(copy));
      for (LONG y = 0; y < size.cy; ++y)
        for (LONG x = 0; x < size.cx; ++x)
          WritePixel(*so, x, y, ReadPixel(*psoSrc, bounds.left + x + op.sourceOffset.x, bounds.top + y + op.sourceOffset.y));
      op.source = so;
      // The copy holds exactly bounds, so target x = bounds.left reads copy x = 0.
      op.sourceOffset = {-bounds.left, -bounds.top};
    }
  }
  if (op.mask) {
    // Without a mask point, the mask's top left lines up with the target rectangle's top left.
    POINTL maskPoint = pptlMask ? *pptlMask : POINTL{0, 0};
    op.maskOffset = {maskPoint.x - area.left, maskPoint.y - area.top};
    bounds = Intersect(bounds, {-op.maskOffset.x, -op.maskOffset.y, psoMask->sizlBitmap.cx - op.maskOffset.x,
                                psoMask->sizlBitmap.cy - op.maskOffset.y});
  }
  // Each clip rectangle inside bounds is drawn, and the temporary copy is freed only after all of
  // them.
  for (const RECTL& r : ClipRects(pco, bounds)) op.Rect(r);
  if (copy) EngDeleteSurface(reinterpret_cast<HSURF>(copy));
  return TRUE;
}

BOOL APIENTRY EngCopyBits(SURFOBJ* psoDest, SURFOBJ* psoSrc, CLIPOBJ* pco, XLATEOBJ* pxlo, RECTL* prclDest,
                          POINTL* pptlSrc) {
  // Forwards with no mask, brush or brush origin; the source point and translation pass through
  // unchanged.
  return EngBitBlt(psoDest, psoSrc, nullptr, pco, pxlo, prclDest, pptlSrc, nullptr, nullptr, nullptr, kSourceCopy);
}

// The area is the clip object's; without one, the whole surface.
BOOL APIENTRY EngPaint(SURFOBJ* pso, CLIPOBJ* pco, BRUSHOBJ* pbo, POINTL* pptlBrushOrg, MIX mix) {
  if (!ReadableClip(pco)) return FALSE;
  RasterOp op;
  // A MIX gives a ROP4 over pattern and destination only, so no source is needed.
  if (!PrepareRasterOp(op, pso, nullptr, nullptr, nullptr, pbo, pptlBrushOrg, Rop4OfMix(mix))) return FALSE;
  RECTL bounds = SurfaceBounds(*pso);
  for (const RECTL& r : ClipRects(pco, ClipBounds(pco, bounds))) op.Rect(r);
  return TRUE;
}

}  // extern "C"
