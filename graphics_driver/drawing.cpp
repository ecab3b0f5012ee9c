// Drawing calls. GDI draws on the device surface through these hooks and
// the engine renders each call onto the page bitmap; the driver decides how
// colour becomes black and white (the stretch mode, colour bitmaps
// halftoned into a 1-bit bitmap first, the settings' colour adjustment) and
// draws solid-colour pattern fills itself with its dither brush. A call
// whose surface is not the device surface of a valid context goes to the
// engine as it came.
#include <algorithm>
#include <limits>

#include "driver.h"

namespace {

// ROP4 codes, the same foreground and background ROP3.
constexpr ROP4 kPatternCopy = 0xF0F0;
constexpr ROP4 kSourceCopy = 0xCCCC;
constexpr ROP4 kSourceAnd = 0x8888;
constexpr ROP4 kSourcePaint = 0xEEEE;
// R2_COPYPEN for foreground and background.
constexpr MIX kCopyPen = R2_COPYPEN << 8 | R2_COPYPEN;
constexpr ULONG kNotSolid = 0xFFFFFFFF;

// The common prologue: the page bitmap stands in for the device surface.
// Colour surfaces draw one band at a time; GDI hands every coordinate of a
// band's calls, brush and halftone origins included, in the band's own
// coordinates, so they reach the engine as they came.
struct Prologue {
  PPDEV pdev;  // null: not the device surface of a valid context
  SURFOBJ* target;
};

PPDEV DrawingContext(SURFOBJ* pso) {
  PPDEV pdev = pso ? reinterpret_cast<PPDEV>(pso->dhpdev) : nullptr;
  return IsPdev(pdev) && pdev->page && pso->hsurf == pdev->deviceSurface ? pdev : nullptr;
}

Prologue Begin(SURFOBJ* pso) {
  PPDEV pdev = DrawingContext(pso);
  return {pdev, pdev ? pdev->page : pso};
}

// A source read from the device surface is read from the page bitmap.
SURFOBJ* SourceOf(SURFOBJ* pso) {
  PPDEV pdev = DrawingContext(pso);
  return pdev ? pdev->page : pso;
}

bool IsMonochrome(const PDEV* pdev) { return pdev->depth == DEPTH_MONOCHROME; }

// On the grey surface a solid colour, or a colour the driver realized, is
// drawn as its grey index: pure black or white under black-or-white solids.
void UseGreyIndex(const Prologue& call, BRUSHOBJ* pbo) {
  BYTE grey;
  if (!call.pdev || call.pdev->depth != DEPTH_GREY || !BrushGrey(pbo, &grey)) return;
  if (call.pdev->modeFlags & MODE_BLACK_OR_WHITE_SOLIDS) grey = grey == 255 ? 255 : 0;
  pbo->iSolidColor = grey;
}

COLORADJUSTMENT* ColorAdjustment(PPDEV pdev, COLORADJUSTMENT* pca) {
  return !pca && (pdev->modeFlags & MODE_DEFAULT_COLOR_ADJUSTMENT) ? &pdev->colorAdjustment : pca;
}

// A 1-bit source whose two colours, as the translation gives them, are
// black and white. Without a translation its indices are the device's own
// black and white.
bool IsBlackAndWhiteSource(SURFOBJ* pso, XLATEOBJ* pxlo) {
  if (!pso || pso->iBitmapFormat != BMF_1BPP) return false;
  if (!pxlo || (pxlo->flXlate & XO_TRIVIAL)) return true;
  ULONG colors[2];
  if (XLATEOBJ_cGetPalette(pxlo, XO_SRCPALETTE, 2, colors) != 2) return false;
  const ULONG first = colors[0] & 0xFFFFFF, second = colors[1] & 0xFFFFFF;
  return (first == 0x000000 && second == 0xFFFFFF) || (first == 0xFFFFFF && second == 0x000000);
}

RECTL Intersect(const RECTL& a, const RECTL& b) {
  return {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
}

void Fill(PPDEV pdev, const RECTL& rect, BYTE grey) {
  const BITMAP_BITS page = {static_cast<BYTE*>(pdev->page->pvScan0), pdev->page->lDelta, pdev->page->sizlBitmap};
  FillWithBrush(&page, &rect, &pdev->ditherTable[grey]);
}

// Fills a clip region that is one rectangle or many, each rectangle within
// the bounds of the call.
BOOL FillClip(PPDEV pdev, CLIPOBJ* pco, BYTE grey, const RECTL& bounds) {
  if (pco->iDComplexity == DC_RECT) {
    Fill(pdev, Intersect(pco->rclBounds, bounds), grey);
    return TRUE;
  }
  CLIPOBJ_cEnumStart(pco, FALSE, CT_RECTANGLES, CD_ANY, 0);
  ENUMRECTS one;
  BOOL more;
  do {
    one.c = 0;
    more = CLIPOBJ_bEnum(pco, sizeof(one), reinterpret_cast<ULONG*>(&one));
    if (one.c > 0) Fill(pdev, Intersect(one.arcl[0], bounds), grey);
  } while (more);
  return TRUE;
}

constexpr LONG kLongMin = std::numeric_limits<LONG>::min(), kLongMax = std::numeric_limits<LONG>::max();
constexpr RECTL kEverywhere = {kLongMin, kLongMin, kLongMax, kLongMax};

// The source rectangle of an unstretched blit: the destination's size at
// the source point, cut to the source bitmap, the destination shrinking
// with it. False when nothing is left.
bool CutToSource(const SURFOBJ* source, const RECTL& dest, const POINTL& at, RECTL* cutDest, RECTL* cutSource) {
  LONGLONG destLeft = dest.left, destTop = dest.top, destRight = dest.right, destBottom = dest.bottom;
  LONGLONG left = at.x, top = at.y, right = at.x + (destRight - destLeft), bottom = at.y + (destBottom - destTop);
  if (left < 0) destLeft -= left, left = 0;
  if (top < 0) destTop -= top, top = 0;
  if (right > source->sizlBitmap.cx) destRight -= right - source->sizlBitmap.cx, right = source->sizlBitmap.cx;
  if (bottom > source->sizlBitmap.cy) destBottom -= bottom - source->sizlBitmap.cy, bottom = source->sizlBitmap.cy;
  if (left >= right || top >= bottom) return false;
  *cutDest = {static_cast<LONG>(destLeft), static_cast<LONG>(destTop), static_cast<LONG>(destRight),
              static_cast<LONG>(destBottom)};
  *cutSource = {static_cast<LONG>(left), static_cast<LONG>(top), static_cast<LONG>(right), static_cast<LONG>(bottom)};
  return true;
}

// A source that is not 1 bit per pixel, halftoned into a temporary 1-bit
// bitmap the size of the destination (mirrored as the destination is), which
// is then drawn onto the page with the caller's ROP: a ROP on the page meets
// black and white only.
BOOL DrawHalftoned(PPDEV pdev, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo, COLORADJUSTMENT* pca,
                   POINTL* pptlHTOrg, const RECTL& dest, RECTL* prclSrc, POINTL* pptlMask, BRUSHOBJ* pbo,
                   ROP4 rop4) {
  const RECTL bounds = {std::min(dest.left, dest.right), std::min(dest.top, dest.bottom),
                        std::max(dest.left, dest.right), std::max(dest.top, dest.bottom)};
  const LONGLONG width = LONGLONG{bounds.right} - bounds.left, height = LONGLONG{bounds.bottom} - bounds.top;
  if (width == 0 || height == 0) return TRUE;
  if (width > kLongMax || height > kLongMax) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const SIZEL size = {static_cast<LONG>(width), static_cast<LONG>(height)};
  HSURF bitmap = reinterpret_cast<HSURF>(EngCreateBitmap(size, 0, BMF_1BPP, BMF_TOPDOWN, nullptr));
  if (!bitmap) return FALSE;
  BOOL drawn = FALSE;
  SURFOBJ* halftoned = EngAssociateSurface(bitmap, pdev->hdev, 0) ? EngLockSurface(bitmap) : nullptr;
  if (halftoned) {
    // The halftone keeps the page's phase: the bitmap lies at the
    // destination's corner.
    POINTL origin = pptlHTOrg ? *pptlHTOrg : POINTL{0, 0};
    origin = {origin.x - bounds.left, origin.y - bounds.top};
    RECTL into = {dest.left - bounds.left, dest.top - bounds.top, dest.right - bounds.left, dest.bottom - bounds.top};
    RECTL whole = {0, 0, size.cx, size.cy};
    RECTL onto = bounds;
    drawn = EngStretchBlt(halftoned, psoSrc, nullptr, nullptr, pxlo, pca, &origin, &into, prclSrc, nullptr, HALFTONE) &&
            EngStretchBltROP(pdev->page, halftoned, psoMask, pco, nullptr, pca, pptlHTOrg, &onto, &whole, pptlMask,
                             COLORONCOLOR, pbo, rop4);
    EngUnlockSurface(halftoned);
  }
  EngDeleteSurface(bitmap);
  return drawn;
}

}  // namespace

ULONG StretchMode(const PDEV* pdev, SURFOBJ* psoSrc, XLATEOBJ* pxlo, ULONG requested) {
  if (pdev->modeFlags & MODE_FOLLOW_APPLICATION) return requested;
  if (pdev->modeFlags & MODE_COLOR_ON_COLOR) return COLORONCOLOR;
  if (pdev->modeFlags & MODE_HALFTONE_STRETCH) return HALFTONE;
  return IsBlackAndWhiteSource(psoSrc, pxlo) && requested != HALFTONE ? requested : HALFTONE;
}

BOOL APIENTRY DrvBitBlt(SURFOBJ* psoTrg, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo,
                        RECTL* prclTrg, POINTL* pptlSrc, POINTL* pptlMask, BRUSHOBJ* pbo, POINTL* pptlBrush,
                        ROP4 rop4) {
  Prologue call = Begin(psoTrg);
  SURFOBJ* source = SourceOf(psoSrc);
  PPDEV pdev = call.pdev;
  if (pdev && IsMonochrome(pdev) && (pdev->modeFlags & MODE_HALFTONE_FILLS) && prclTrg) {
    BYTE grey;
    if (rop4 == kPatternCopy && pbo && pco) {
      // Through a clip region only a solid colour is filled, as DrvPaint
      // fills it, within the target rectangle.
      const bool trivial = pco->iDComplexity == DC_TRIVIAL;
      if ((trivial || pbo->iSolidColor != kNotSolid) && BrushGrey(pbo, &grey)) {
        if (trivial) Fill(pdev, *prclTrg, grey);
        else FillClip(pdev, pco, grey, *prclTrg);
        return TRUE;
      }
    }
    if (source && pptlSrc && source->iBitmapFormat != BMF_1BPP &&
        (rop4 == kSourceAnd || rop4 == kSourceCopy || rop4 == kSourcePaint)) {
      RECTL dest, sourceRect;
      if (!CutToSource(source, *prclTrg, *pptlSrc, &dest, &sourceRect)) return TRUE;
      return DrawHalftoned(pdev, source, nullptr, pco, pxlo, ColorAdjustment(pdev, nullptr), nullptr, dest,
                           &sourceRect, nullptr, nullptr, rop4);
    }
  }
  UseGreyIndex(call, pbo);
  return EngBitBlt(call.target, source, psoMask, pco, pxlo, prclTrg, pptlSrc, pptlMask, pbo, pptlBrush,
                   rop4);
}

// A black-and-white bitmap is copied as it is unless the settings choose a
// stretch mode; anything else is stretched onto the page with HALFTONE (or
// COLORONCOLOR) and the settings' colour adjustment.
BOOL APIENTRY DrvCopyBits(SURFOBJ* psoDest, SURFOBJ* psoSrc, CLIPOBJ* pco, XLATEOBJ* pxlo, RECTL* prclDest,
                          POINTL* pptlSrc) {
  Prologue call = Begin(psoDest);
  SURFOBJ* source = SourceOf(psoSrc);
  PPDEV pdev = call.pdev;
  const bool stretchModeChosen = pdev && (pdev->modeFlags & (MODE_HALFTONE_STRETCH | MODE_COLOR_ON_COLOR));
  if (!pdev || !prclDest || !pptlSrc || !source || (IsBlackAndWhiteSource(source, pxlo) && !stretchModeChosen))
    return EngCopyBits(call.target, source, pco, pxlo, prclDest, pptlSrc);
  RECTL dest, sourceRect;
  if (!CutToSource(source, *prclDest, *pptlSrc, &dest, &sourceRect)) return TRUE;
  return EngStretchBlt(call.target, source, nullptr, pco, pxlo, ColorAdjustment(pdev, nullptr), nullptr, &dest,
                       &sourceRect, nullptr, (pdev->modeFlags & MODE_COLOR_ON_COLOR) ? COLORONCOLOR : HALFTONE);
}

BOOL APIENTRY DrvStretchBlt(SURFOBJ* psoDest, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo,
                            COLORADJUSTMENT* pca, POINTL* pptlHTOrg, RECTL* prclDest, RECTL* prclSrc,
                            POINTL* pptlMask, ULONG iMode) {
  Prologue call = Begin(psoDest);
  SURFOBJ* source = SourceOf(psoSrc);
  if (!call.pdev)
    return EngStretchBlt(psoDest, source, psoMask, pco, pxlo, pca, pptlHTOrg, prclDest, prclSrc, pptlMask, iMode);
  return EngStretchBlt(call.target, source, psoMask, pco, pxlo, ColorAdjustment(call.pdev, pca),
                       pptlHTOrg, prclDest, prclSrc, pptlMask,
                       StretchMode(call.pdev, source, pxlo, iMode));
}

// Sources that are not 1 bit per pixel are always halftoned; where the
// engine's own halftone cannot serve the ROP (any ROP but source copy, and
// every ROP before Windows Vista) the driver halftones into a 1-bit bitmap
// first.
BOOL APIENTRY DrvStretchBltROP(SURFOBJ* psoDest, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo,
                               COLORADJUSTMENT* pca, POINTL* pptlHTOrg, RECTL* prclDest, RECTL* prclSrc,
                               POINTL* pptlMask, ULONG iMode, BRUSHOBJ* pbo, DWORD rop4) {
  Prologue call = Begin(psoDest);
  SURFOBJ* source = SourceOf(psoSrc);
  PPDEV pdev = call.pdev;
  if (!pdev)
    return EngStretchBltROP(psoDest, source, psoMask, pco, pxlo, pca, pptlHTOrg, prclDest, prclSrc, pptlMask, iMode,
                            pbo, rop4);
  pca = ColorAdjustment(pdev, pca);
  UseGreyIndex(call, pbo);
  ULONG mode = StretchMode(pdev, source, pxlo, iMode);
  if (source && source->iBitmapFormat != BMF_1BPP) {
    if (IsMonochrome(pdev) && prclDest && (!kv::IsVistaOrLater() || rop4 != kSourceCopy))
      return DrawHalftoned(pdev, source, psoMask, pco, pxlo, pca, pptlHTOrg, *prclDest, prclSrc, pptlMask, pbo,
                           rop4);
    mode = HALFTONE;
  }
  return EngStretchBltROP(call.target, source, psoMask, pco, pxlo, pca, pptlHTOrg, prclDest, prclSrc, pptlMask, mode,
                          pbo, rop4);
}

BOOL APIENTRY DrvPlgBlt(SURFOBJ* psoTrg, SURFOBJ* psoSrc, SURFOBJ* psoMsk, CLIPOBJ* pco, XLATEOBJ* pxlo,
                        COLORADJUSTMENT* pca, POINTL* pptlBrushOrg, POINTFIX* pptfx, RECTL* prcl, POINTL* pptl,
                        ULONG iMode) {
  Prologue call = Begin(psoTrg);
  SURFOBJ* source = SourceOf(psoSrc);
  if (!call.pdev)
    return EngPlgBlt(psoTrg, source, psoMsk, pco, pxlo, pca, pptlBrushOrg, pptfx, prcl, pptl, iMode);
  ULONG mode = (call.pdev->modeFlags & MODE_FOLLOW_APPLICATION) ? iMode : HALFTONE;
  return EngPlgBlt(call.target, source, psoMsk, pco, pxlo, ColorAdjustment(call.pdev, pca), pptlBrushOrg,
                   pptfx, prcl, pptl, mode);
}

// A solid colour painted with the copy pen through a clip of one or more
// rectangles is filled with the driver's dither brush.
BOOL APIENTRY DrvPaint(SURFOBJ* pso, CLIPOBJ* pco, BRUSHOBJ* pbo, POINTL* pptlBrushOrg, MIX mix) {
  Prologue call = Begin(pso);
  PPDEV pdev = call.pdev;
  BYTE grey;
  if (pdev && IsMonochrome(pdev) && (pdev->modeFlags & MODE_HALFTONE_FILLS) && mix == kCopyPen && pco &&
      (pco->iDComplexity == DC_RECT || pco->iDComplexity == DC_COMPLEX) && BrushGrey(pbo, &grey))
    return FillClip(pdev, pco, grey, kEverywhere);
  UseGreyIndex(call, pbo);
  return EngPaint(call.target, pco, pbo, pptlBrushOrg, mix);
}

BOOL APIENTRY DrvAlphaBlend(SURFOBJ* psoDest, SURFOBJ* psoSrc, CLIPOBJ* pco, XLATEOBJ* pxlo, RECTL* prclDest,
                            RECTL* prclSrc, BLENDOBJ* pBlendObj) {
  return EngAlphaBlend(Begin(psoDest).target, SourceOf(psoSrc), pco, pxlo, prclDest, prclSrc, pBlendObj);
}

BOOL APIENTRY DrvGradientFill(SURFOBJ* psoDest, CLIPOBJ* pco, XLATEOBJ* pxlo, TRIVERTEX* pVertex, ULONG nVertex,
                              PVOID pMesh, ULONG nMesh, RECTL* prclExtents, POINTL* pptlDitherOrg, ULONG ulMode) {
  Prologue call = Begin(psoDest);
  return EngGradientFill(call.target, pco, pxlo, pVertex, nVertex, pMesh, nMesh, prclExtents,
                         pptlDitherOrg, ulMode);
}

BOOL APIENTRY DrvTransparentBlt(SURFOBJ* psoDst, SURFOBJ* psoSrc, CLIPOBJ* pco, XLATEOBJ* pxlo, RECTL* prclDst,
                                RECTL* prclSrc, ULONG iTransColor, ULONG ulReserved) {
  return EngTransparentBlt(Begin(psoDst).target, SourceOf(psoSrc), pco, pxlo, prclDst, prclSrc, iTransColor,
                           ulReserved);
}

BOOL APIENTRY DrvTextOut(SURFOBJ* pso, STROBJ* pstro, FONTOBJ* pfo, CLIPOBJ* pco, RECTL* prclExtra,
                         RECTL* prclOpaque, BRUSHOBJ* pboFore, BRUSHOBJ* pboOpaque, POINTL* pptlOrg, MIX mix) {
  Prologue call = Begin(pso);
  UseGreyIndex(call, pboFore);
  UseGreyIndex(call, pboOpaque);
  return EngTextOut(call.target, pstro, pfo, pco, prclExtra, prclOpaque, pboFore, pboOpaque, pptlOrg,
                    mix);
}

BOOL APIENTRY DrvFillPath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, BRUSHOBJ* pbo, POINTL* pptlBrushOrg, MIX mix,
                          FLONG flOptions) {
  Prologue call = Begin(pso);
  UseGreyIndex(call, pbo);
  return EngFillPath(call.target, ppo, pco, pbo, pptlBrushOrg, mix, flOptions);
}

BOOL APIENTRY DrvStrokePath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, XFORMOBJ* pxo, BRUSHOBJ* pbo,
                            POINTL* pptlBrushOrg, LINEATTRS* plineattrs, MIX mix) {
  Prologue call = Begin(pso);
  UseGreyIndex(call, pbo);
  return EngStrokePath(call.target, ppo, pco, pxo, pbo, pptlBrushOrg, plineattrs, mix);
}

BOOL APIENTRY DrvStrokeAndFillPath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, XFORMOBJ* pxo, BRUSHOBJ* pboStroke,
                                   LINEATTRS* plineattrs, BRUSHOBJ* pboFill, POINTL* pptlBrushOrg, MIX mixFill,
                                   FLONG flOptions) {
  Prologue call = Begin(pso);
  UseGreyIndex(call, pboStroke);
  UseGreyIndex(call, pboFill);
  return EngStrokeAndFillPath(call.target, ppo, pco, pxo, pboStroke, plineattrs, pboFill,
                              pptlBrushOrg, mixFill, flOptions);
}

BOOL APIENTRY DrvLineTo(SURFOBJ* pso, CLIPOBJ* pco, BRUSHOBJ* pbo, LONG x1, LONG y1, LONG x2, LONG y2,
                        RECTL* prclBounds, MIX mix) {
  Prologue call = Begin(pso);
  UseGreyIndex(call, pbo);
  return EngLineTo(call.target, pco, pbo, x1, y1, x2, y2, prclBounds, mix);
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
