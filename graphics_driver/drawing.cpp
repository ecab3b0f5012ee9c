// Drawing calls, brushes and fonts. A drawing call on the device surface is
// drawn by the engine onto the page bitmap; a call whose surface does not
// belong to a valid context is passed to the engine unchanged.
#include "driver.h"

namespace {

// The page bitmap behind this driver's device surface; any other surface
// (a source bitmap, or a surface of no valid context) as it is.
SURFOBJ* DrawingSurface(SURFOBJ* pso) {
  PPDEV pdev = pso ? reinterpret_cast<PPDEV>(pso->dhpdev) : nullptr;
  if (!IsPdev(pdev)) return pso;
  return pso->hsurf == pdev->deviceSurface && pdev->page ? pdev->page : pso;
}

}  // namespace

BOOL APIENTRY DrvBitBlt(SURFOBJ* psoTrg, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo,
                        RECTL* prclTrg, POINTL* pptlSrc, POINTL* pptlMask, BRUSHOBJ* pbo, POINTL* pptlBrush,
                        ROP4 rop4) {
  return EngBitBlt(DrawingSurface(psoTrg), DrawingSurface(psoSrc), psoMask, pco, pxlo, prclTrg, pptlSrc, pptlMask,
                   pbo, pptlBrush, rop4);
}

BOOL APIENTRY DrvCopyBits(SURFOBJ* psoDest, SURFOBJ* psoSrc, CLIPOBJ* pco, XLATEOBJ* pxlo, RECTL* prclDest,
                          POINTL* pptlSrc) {
  return EngCopyBits(DrawingSurface(psoDest), DrawingSurface(psoSrc), pco, pxlo, prclDest, pptlSrc);
}

BOOL APIENTRY DrvStretchBlt(SURFOBJ* psoDest, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo,
                            COLORADJUSTMENT* pca, POINTL* pptlHTOrg, RECTL* prclDest, RECTL* prclSrc,
                            POINTL* pptlMask, ULONG iMode) {
  return EngStretchBlt(DrawingSurface(psoDest), DrawingSurface(psoSrc), psoMask, pco, pxlo, pca, pptlHTOrg,
                       prclDest, prclSrc, pptlMask, iMode);
}

BOOL APIENTRY DrvStretchBltROP(SURFOBJ* psoDest, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo,
                               COLORADJUSTMENT* pca, POINTL* pptlHTOrg, RECTL* prclDest, RECTL* prclSrc,
                               POINTL* pptlMask, ULONG iMode, BRUSHOBJ* pbo, DWORD rop4) {
  return EngStretchBltROP(DrawingSurface(psoDest), DrawingSurface(psoSrc), psoMask, pco, pxlo, pca, pptlHTOrg,
                          prclDest, prclSrc, pptlMask, iMode, pbo, rop4);
}

BOOL APIENTRY DrvPlgBlt(SURFOBJ* psoTrg, SURFOBJ* psoSrc, SURFOBJ* psoMsk, CLIPOBJ* pco, XLATEOBJ* pxlo,
                        COLORADJUSTMENT* pca, POINTL* pptlBrushOrg, POINTFIX* pptfx, RECTL* prcl, POINTL* pptl,
                        ULONG iMode) {
  return EngPlgBlt(DrawingSurface(psoTrg), DrawingSurface(psoSrc), psoMsk, pco, pxlo, pca, pptlBrushOrg, pptfx, prcl,
                   pptl, iMode);
}

BOOL APIENTRY DrvAlphaBlend(SURFOBJ* psoDest, SURFOBJ* psoSrc, CLIPOBJ* pco, XLATEOBJ* pxlo, RECTL* prclDest,
                            RECTL* prclSrc, BLENDOBJ* pBlendObj) {
  return EngAlphaBlend(DrawingSurface(psoDest), DrawingSurface(psoSrc), pco, pxlo, prclDest, prclSrc, pBlendObj);
}

BOOL APIENTRY DrvGradientFill(SURFOBJ* psoDest, CLIPOBJ* pco, XLATEOBJ* pxlo, TRIVERTEX* pVertex, ULONG nVertex,
                              PVOID pMesh, ULONG nMesh, RECTL* prclExtents, POINTL* pptlDitherOrg, ULONG ulMode) {
  return EngGradientFill(DrawingSurface(psoDest), pco, pxlo, pVertex, nVertex, pMesh, nMesh, prclExtents,
                         pptlDitherOrg, ulMode);
}

BOOL APIENTRY DrvTransparentBlt(SURFOBJ* psoDst, SURFOBJ* psoSrc, CLIPOBJ* pco, XLATEOBJ* pxlo, RECTL* prclDst,
                                RECTL* prclSrc, ULONG iTransColor, ULONG ulReserved) {
  return EngTransparentBlt(DrawingSurface(psoDst), DrawingSurface(psoSrc), pco, pxlo, prclDst, prclSrc, iTransColor,
                           ulReserved);
}

BOOL APIENTRY DrvTextOut(SURFOBJ* pso, STROBJ* pstro, FONTOBJ* pfo, CLIPOBJ* pco, RECTL* prclExtra,
                         RECTL* prclOpaque, BRUSHOBJ* pboFore, BRUSHOBJ* pboOpaque, POINTL* pptlOrg, MIX mix) {
  return EngTextOut(DrawingSurface(pso), pstro, pfo, pco, prclExtra, prclOpaque, pboFore, pboOpaque, pptlOrg, mix);
}

BOOL APIENTRY DrvPaint(SURFOBJ* pso, CLIPOBJ* pco, BRUSHOBJ* pbo, POINTL* pptlBrushOrg, MIX mix) {
  return EngPaint(DrawingSurface(pso), pco, pbo, pptlBrushOrg, mix);
}

BOOL APIENTRY DrvFillPath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, BRUSHOBJ* pbo, POINTL* pptlBrushOrg, MIX mix,
                          FLONG flOptions) {
  return EngFillPath(DrawingSurface(pso), ppo, pco, pbo, pptlBrushOrg, mix, flOptions);
}

BOOL APIENTRY DrvStrokePath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, XFORMOBJ* pxo, BRUSHOBJ* pbo,
                            POINTL* pptlBrushOrg, LINEATTRS* plineattrs, MIX mix) {
  return EngStrokePath(DrawingSurface(pso), ppo, pco, pxo, pbo, pptlBrushOrg, plineattrs, mix);
}

BOOL APIENTRY DrvStrokeAndFillPath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, XFORMOBJ* pxo, BRUSHOBJ* pboStroke,
                                   LINEATTRS* plineattrs, BRUSHOBJ* pboFill, POINTL* pptlBrushOrg, MIX mixFill,
                                   FLONG flOptions) {
  return EngStrokeAndFillPath(DrawingSurface(pso), ppo, pco, pxo, pboStroke, plineattrs, pboFill, pptlBrushOrg,
                              mixFill, flOptions);
}

BOOL APIENTRY DrvLineTo(SURFOBJ* pso, CLIPOBJ* pco, BRUSHOBJ* pbo, LONG x1, LONG y1, LONG x2, LONG y2,
                        RECTL* prclBounds, MIX mix) {
  return EngLineTo(DrawingSurface(pso), pco, pbo, x1, y1, x2, y2, prclBounds, mix);
}

// Brushes: colours are taken as the nearest solid colour of the device, and
// the engine realizes patterns itself.
ULONG APIENTRY DrvDitherColor(DHPDEV dhpdev, ULONG iMode, ULONG rgb, ULONG* pul) {
  return ValidPdev(dhpdev) ? DCR_SOLID : 0;
}

BOOL APIENTRY DrvRealizeBrush(BRUSHOBJ* pbo, SURFOBJ* psoTarget, SURFOBJ* psoPattern, SURFOBJ* psoMask,
                              XLATEOBJ* pxlo, ULONG iHatch) {
  if (PdevOfSurface(psoTarget)) SetLastError(ERROR_NOT_SUPPORTED);
  return FALSE;
}

VOID APIENTRY DrvSynchronize(DHPDEV dhpdev, RECTL* prcl) {}

VOID APIENTRY DrvSynchronizeSurface(SURFOBJ* pso, RECTL* prcl, FLONG fl) {}

// Fonts: the printer has none of its own; GDI renders glyphs as bitmaps.
ULONG APIENTRY DrvGetGlyphMode(DHPDEV dhpdev, FONTOBJ* pfo) { return FO_GLYPHBITS; }

PIFIMETRICS APIENTRY DrvQueryFont(DHPDEV dhpdev, ULONG_PTR iFile, ULONG iFace, ULONG_PTR* pid) {
  ValidPdev(dhpdev);
  return nullptr;
}

PVOID APIENTRY DrvQueryFontTree(DHPDEV dhpdev, ULONG_PTR iFile, ULONG iFace, ULONG iMode, ULONG_PTR* pid) {
  ValidPdev(dhpdev);
  return nullptr;
}

LONG APIENTRY DrvQueryFontData(DHPDEV dhpdev, FONTOBJ* pfo, ULONG iMode, HGLYPH hg, GLYPHDATA* pgd, PVOID pv,
                               ULONG cjSize) {
  ValidPdev(dhpdev);
  return static_cast<LONG>(FD_ERROR);
}
