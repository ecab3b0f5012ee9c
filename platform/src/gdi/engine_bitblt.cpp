// Block transfers on engine bitmaps: any ROP3 of a solid brush, a source
// bitmap (with an index translation table) and the destination, clipped to
// a rectangle.
#include <algorithm>

#include "engine.h"

namespace platform::gdi {
namespace {

constexpr ULONG kNotSolid = 0xFFFFFFFF;

bool UsesSource(BYTE rop3) { return ((rop3 >> 2) ^ rop3) & 0x33; }
bool UsesPattern(BYTE rop3) { return ((rop3 >> 4) ^ rop3) & 0x0F; }

// The ROP3 truth table applied bit by bit: bit (P << 2 | S << 1 | D) of the
// code is the result for that combination.
ULONG ApplyRop3(BYTE rop3, ULONG p, ULONG s, ULONG d) {
  ULONG result = 0;
  for (int term = 0; term < 8; ++term) {
    if (!(rop3 & (1 << term))) continue;
    result |= ((term & 4) ? p : ~p) & ((term & 2) ? s : ~s) & ((term & 1) ? d : ~d);
  }
  return result;
}

bool IsBitmap(const Surface* surface) { return surface && surface->so.iType == STYPE_BITMAP && surface->so.pvScan0; }

}  // namespace
}  // namespace platform::gdi

using namespace platform::gdi;

extern "C" {

BOOL APIENTRY EngBitBlt(SURFOBJ* psoTrg, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo,
                        RECTL* prclTrg, POINTL* pptlSrc, POINTL* pptlMask, BRUSHOBJ* pbo, POINTL* pptlBrush,
                        ROP4 rop4) {
  Surface* target = SurfaceOf(psoTrg);
  if (!IsBitmap(target) || !prclTrg) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  BYTE rop3 = static_cast<BYTE>(ROP4_FOREGROUND(rop4));
  // Masked blits, pattern brushes and clip regions of more than one
  // rectangle are not drawn by this engine.
  if (ROP4_BACKGROUND(rop4) != rop3 || (pco && pco->iDComplexity == DC_COMPLEX)) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return FALSE;
  }
  ULONG pattern = 0;
  if (UsesPattern(rop3)) {
    if (!pbo) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    if (pbo->iSolidColor == kNotSolid) {
      SetLastError(ERROR_NOT_SUPPORTED);
      return FALSE;
    }
    pattern = pbo->iSolidColor;
  }
  Surface* source = nullptr;
  const ULONG* table = nullptr;
  ULONG tableSize = 0;
  if (UsesSource(rop3)) {
    source = SurfaceOf(psoSrc);
    if (!IsBitmap(source) || !pptlSrc) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    if (pxlo && !(pxlo->flXlate & XO_TRIVIAL)) {
      if (!(pxlo->flXlate & XO_TABLE) || !pxlo->pulXlate || source->bitsPerPixel > 8) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return FALSE;
      }
      table = pxlo->pulXlate;
      tableSize = pxlo->cEntries;
    }
  }

  RECTL area = {std::min(prclTrg->left, prclTrg->right), std::min(prclTrg->top, prclTrg->bottom),
                std::max(prclTrg->left, prclTrg->right), std::max(prclTrg->top, prclTrg->bottom)};
  LONG sourceDx = source ? pptlSrc->x - area.left : 0;
  LONG sourceDy = source ? pptlSrc->y - area.top : 0;
  RECTL clip = {0, 0, psoTrg->sizlBitmap.cx, psoTrg->sizlBitmap.cy};
  if (pco && pco->iDComplexity == DC_RECT) {
    clip.left = std::max(clip.left, pco->rclBounds.left);
    clip.top = std::max(clip.top, pco->rclBounds.top);
    clip.right = std::min(clip.right, pco->rclBounds.right);
    clip.bottom = std::min(clip.bottom, pco->rclBounds.bottom);
  }
  if (source) {  // only pixels that exist in the source are drawn
    clip.left = std::max(clip.left, -sourceDx);
    clip.top = std::max(clip.top, -sourceDy);
    clip.right = std::min(clip.right, source->so.sizlBitmap.cx - sourceDx);
    clip.bottom = std::min(clip.bottom, source->so.sizlBitmap.cy - sourceDy);
  }
  area.left = std::max(area.left, clip.left);
  area.top = std::max(area.top, clip.top);
  area.right = std::min(area.right, clip.right);
  area.bottom = std::min(area.bottom, clip.bottom);

  ULONG valueMask = target->bitsPerPixel == 32 ? 0xFFFFFFFF : (1u << target->bitsPerPixel) - 1;
  for (LONG y = area.top; y < area.bottom; ++y) {
    for (LONG x = area.left; x < area.right; ++x) {
      ULONG s = 0;
      if (source) {
        s = ReadPixel(source->so, x + sourceDx, y + sourceDy);
        if (table) s = s < tableSize ? table[s] : 0;
      }
      ULONG d = ReadPixel(*psoTrg, x, y);
      WritePixel(*psoTrg, x, y, ApplyRop3(rop3, pattern, s, d) & valueMask);
    }
  }
  return TRUE;
}

BOOL APIENTRY EngCopyBits(SURFOBJ* psoDest, SURFOBJ* psoSrc, CLIPOBJ* pco, XLATEOBJ* pxlo, RECTL* prclDest,
                          POINTL* pptlSrc) {
  constexpr ROP4 kSourceCopy = 0xCCCC;
  return EngBitBlt(psoDest, psoSrc, nullptr, pco, pxlo, prclDest, pptlSrc, nullptr, nullptr, nullptr, kSourceCopy);
}

}  // extern "C"
