// GDI's brush requests: the dither of a colour (DrvDitherColor) and the
// realization of the colours the driver dithers itself (DrvRealizeBrush).
#include <cstring>

#include "driver.h"

namespace {

constexpr ULONG kNotSolid = 0xFFFFFFFF;

bool IsColorSurface(const PDEV* pdev) { return pdev->depth == DEPTH_COLOR_RGB || pdev->depth == DEPTH_COLOR_BGR; }

// GDI's dither brush is 32 pixels wide: each 16-pixel row twice, in bitmap
// byte order.
void WriteDitherWords(const DITHER_BRUSH& brush, ULONG* words) {
  for (int r = 0; r < DITHER_BRUSH_ROWS; ++r) {
    const BYTE row[4] = {brush.rows[r][0], brush.rows[r][1], brush.rows[r][0], brush.rows[r][1]};
    std::memcpy(&words[r], row, sizeof(row));
  }
}

}  // namespace

bool BrushGrey(BRUSHOBJ* pbo, BYTE* grey) {
  if (!pbo) return false;
  if (pbo->iSolidColor != kNotSolid) {
    ULONG rgb = BRUSHOBJ_ulGetBrushColor(pbo);
    if (rgb == kNotSolid) return false;
    *grey = GreyLevel(rgb);
    return true;
  }
  const auto* realized = static_cast<const REALIZED_BRUSH*>(BRUSHOBJ_pvGetRbrush(pbo));
  if (!realized || realized->valid != REALIZED_BRUSH_VALID) return false;
  *grey = static_cast<BYTE>(realized->grey);
  return true;
}

ULONG APIENTRY DrvDitherColor(DHPDEV dhpdev, ULONG iMode, ULONG rgb, ULONG* pul) {
  PPDEV pdev = ValidPdev(dhpdev);
  if (!pdev) return 0;
  if (pdev->image->devmode.graphicsMode == 2) return DCR_HALFTONE;
  if (IsColorSurface(pdev)) return DCR_SOLID;
  if (!pul) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const BYTE grey = GreyLevel(rgb);
  if (pdev->depth == DEPTH_GREY) {
    pul[0] = grey;
    return DCR_DRIVER;
  }
  // Without a surface there is no table yet.
  DITHER_BRUSH brush;
  if (pdev->ditherTable) brush = pdev->ditherTable[grey];
  else BuildDitherBrush(pdev->ditherPattern, grey, &brush);
  WriteDitherWords(brush, pul);
  return DCR_DRIVER;
}

// Only the colours GDI asks the driver to dither are realized here; hatch
// and pattern brushes are refused, and GDI realizes them itself.
BOOL APIENTRY DrvRealizeBrush(BRUSHOBJ* pbo, SURFOBJ* psoTarget, SURFOBJ* psoPattern, SURFOBJ* psoMask,
                              XLATEOBJ* pxlo, ULONG iHatch) {
  PPDEV pdev = PdevOfSurface(psoTarget);
  if (!pdev || IsColorSurface(pdev)) return FALSE;
  const LONG hatch = static_cast<LONG>(iHatch);
  if (hatch >= 0 || hatch == -1 || !pbo) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  auto* realized = static_cast<REALIZED_BRUSH*>(BRUSHOBJ_pvAllocRbrush(pbo, sizeof(REALIZED_BRUSH)));
  if (!realized) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  realized->color = iHatch;
  realized->grey = GreyLevel(iHatch & 0xFFFFFF);
  realized->valid = REALIZED_BRUSH_VALID;
  return TRUE;
}
