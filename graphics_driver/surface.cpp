// The drawing surface: the page bitmap GDI draws into, the device surface
// handed to GDI, and the context's work memory.
#include <cstring>

#include "driver.h"

namespace {

// Every drawing call on the device surface comes to the driver, which has
// the engine draw it on the page bitmap.
constexpr FLONG kSurfaceHooks = HOOK_BITBLT | HOOK_STRETCHBLT | HOOK_PLGBLT | HOOK_TEXTOUT | HOOK_PAINT |
                                HOOK_STROKEPATH | HOOK_FILLPATH | HOOK_STROKEANDFILLPATH | HOOK_LINETO |
                                HOOK_COPYBITS | HOOK_STRETCHBLTROP | HOOK_TRANSPARENTBLT | HOOK_ALPHABLEND |
                                HOOK_GRADIENTFILL;
constexpr DWORD kDitherTableSize = DITHER_LEVELS * sizeof(DITHER_BRUSH);

HSURF FailSurface(PPDEV pdev, DWORD error) {
  ReleaseSurface(pdev);
  SetLastError(error);
  return nullptr;
}

}  // namespace

void EraseBand(PPDEV pdev) {
  // White is all bits set at every depth: 1 on the monochrome bitmap, 255 grey.
  if (pdev->page) std::memset(pdev->page->pvBits, 0xFF, pdev->page->cjBits);
}

void ReleaseSurface(PPDEV pdev) {
  if (pdev->page) EngUnlockSurface(pdev->page);
  if (pdev->pageBitmap) EngDeleteSurface(reinterpret_cast<HSURF>(pdev->pageBitmap));
  if (pdev->deviceSurface) EngDeleteSurface(pdev->deviceSurface);
  if (pdev->workMemory) GlobalFree(pdev->workMemory);
  pdev->page = nullptr;
  pdev->pageBitmap = nullptr;
  pdev->deviceSurface = nullptr;
  pdev->workMemory = nullptr;
  pdev->scratch = nullptr;
  pdev->ditherTable = nullptr;
  pdev->output = {};
}

HSURF APIENTRY DrvEnableSurface(DHPDEV dhpdev) {
  PPDEV pdev = ValidPdev(dhpdev);
  if (!pdev) return nullptr;
  ReleaseSurface(pdev);

  // The bitmap holds one band: the whole page unless the surface is banded.
  const BAND& band = pdev->bands[0];
  pdev->pageBitmap = EngCreateBitmap({band.width, band.height}, band.stride, pdev->bitmapFormat, BMF_TOPDOWN, nullptr);
  if (!pdev->pageBitmap) return FailSurface(pdev, ERROR_NOT_ENOUGH_MEMORY);
  if (!EngAssociateSurface(reinterpret_cast<HSURF>(pdev->pageBitmap), pdev->hdev, 0))
    return FailSurface(pdev, ERROR_INVALID_PARAMETER);
  pdev->page = EngLockSurface(reinterpret_cast<HSURF>(pdev->pageBitmap));
  if (!pdev->page) return FailSurface(pdev, ERROR_NOT_ENOUGH_MEMORY);

  pdev->deviceSurface = EngCreateDeviceSurface(reinterpret_cast<DHSURF>(pdev), pdev->surfaceSize, pdev->bitmapFormat);
  if (!pdev->deviceSurface) return FailSurface(pdev, ERROR_NOT_ENOUGH_MEMORY);
  if (!EngAssociateSurface(pdev->deviceSurface, pdev->hdev, kSurfaceHooks))
    return FailSurface(pdev, ERROR_INVALID_PARAMETER);
  if (pdev->bandCount > 1 && !EngMarkBandingSurface(pdev->deviceSurface))
    return FailSurface(pdev, ERROR_INVALID_PARAMETER);

  pdev->workMemory =
      static_cast<BYTE*>(GlobalAlloc(GPTR, OUTPUT_BUFFER_SIZE + RASTER_SCRATCH_SIZE + kDitherTableSize));
  if (!pdev->workMemory) return FailSurface(pdev, ERROR_NOT_ENOUGH_MEMORY);
  pdev->scratch = pdev->workMemory + OUTPUT_BUFFER_SIZE;
  pdev->ditherTable = reinterpret_cast<DITHER_BRUSH*>(pdev->scratch + RASTER_SCRATCH_SIZE);
  BuildDitherTable(pdev->ditherPattern, pdev->ditherTable);
  OpenOutput(pdev);
  if (!TestPrintProcessorSuppression(pdev)) return FailSurface(pdev, ERROR_NOT_ENOUGH_MEMORY);
  EraseBand(pdev);
  return pdev->deviceSurface;
}

VOID APIENTRY DrvDisableSurface(DHPDEV dhpdev) {
  if (PPDEV pdev = ValidPdev(dhpdev)) ReleaseSurface(pdev);
}
