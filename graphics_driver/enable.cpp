// The driver's entry into GDI: its exports, the function table, and the
// device context's creation, completion, reset and release.
#include <cstring>
#include <iterator>
#include <type_traits>

#include "driver.h"

#define DRIVER_EXPORT extern "C" __attribute__((visibility("default")))

DRIVER_EXPORT VOID APIENTRY DrvDisableDriver(VOID);

namespace {

// Table entries are stored untyped; GDI calls each through its own type.
#define DRV_ENTRY(name) {INDEX_##name, reinterpret_cast<PFN>(reinterpret_cast<ULONG_PTR>(&name))}

// In the order GDI receives them.
const DRVFN kFunctionTable[] = {
    DRV_ENTRY(DrvDisableDriver),    DRV_ENTRY(DrvEnablePDEV),        DRV_ENTRY(DrvResetPDEV),
    DRV_ENTRY(DrvCompletePDEV),     DRV_ENTRY(DrvDisablePDEV),       DRV_ENTRY(DrvEnableSurface),
    DRV_ENTRY(DrvDisableSurface),   DRV_ENTRY(DrvBitBlt),            DRV_ENTRY(DrvStretchBlt),
    DRV_ENTRY(DrvCopyBits),         DRV_ENTRY(DrvDitherColor),       DRV_ENTRY(DrvAlphaBlend),
    DRV_ENTRY(DrvGradientFill),     DRV_ENTRY(DrvPlgBlt),            DRV_ENTRY(DrvStretchBltROP),
    DRV_ENTRY(DrvTransparentBlt),   DRV_ENTRY(DrvSynchronize),       DRV_ENTRY(DrvSynchronizeSurface),
    DRV_ENTRY(DrvTextOut),          DRV_ENTRY(DrvGetGlyphMode),      DRV_ENTRY(DrvRealizeBrush),
    DRV_ENTRY(DrvPaint),            DRV_ENTRY(DrvFillPath),          DRV_ENTRY(DrvStrokeAndFillPath),
    DRV_ENTRY(DrvLineTo),           DRV_ENTRY(DrvStrokePath),        DRV_ENTRY(DrvStartDoc),
    DRV_ENTRY(DrvStartPage),        DRV_ENTRY(DrvSendPage),          DRV_ENTRY(DrvEndDoc),
    DRV_ENTRY(DrvStartBanding),     DRV_ENTRY(DrvNextBand),          DRV_ENTRY(DrvQueryFont),
    DRV_ENTRY(DrvQueryFontTree),    DRV_ENTRY(DrvQueryFontData),     DRV_ENTRY(DrvEscape),
};
static_assert(std::size(kFunctionTable) == 36);

// The entry points keep the engine's signatures.
static_assert(std::is_same_v<decltype(&DrvEnablePDEV), PFN_DrvEnablePDEV>);
static_assert(std::is_same_v<decltype(&DrvResetPDEV), PFN_DrvResetPDEV>);
static_assert(std::is_same_v<decltype(&DrvEnableSurface), PFN_DrvEnableSurface>);
static_assert(std::is_same_v<decltype(&DrvStartDoc), PFN_DrvStartDoc>);
static_assert(std::is_same_v<decltype(&DrvEndDoc), PFN_DrvEndDoc>);
static_assert(std::is_same_v<decltype(&DrvNextBand), PFN_DrvNextBand>);
static_assert(std::is_same_v<decltype(&DrvEscape), PFN_DrvEscape>);
static_assert(std::is_same_v<decltype(&DrvBitBlt), PFN_DrvBitBlt>);
static_assert(std::is_same_v<decltype(&DrvStretchBltROP), PFN_DrvStretchBltROP>);
static_assert(std::is_same_v<decltype(&DrvStrokeAndFillPath), PFN_DrvStrokeAndFillPath>);
static_assert(std::is_same_v<decltype(&DrvQueryFontData), PFN_DrvQueryFontData>);

constexpr DWORD kUserModeDriver = 1;

COLOR_DEPTH DepthOf(const kv::DriverDevmode& devmode) {
  switch (devmode.surfaceMode) {
    case 1: return DEPTH_GREY;
    case 2:
    case 3: return devmode.bgrOrder == 1 ? DEPTH_COLOR_BGR : DEPTH_COLOR_RGB;
    default: return DEPTH_MONOCHROME;
  }
}

FLONG ModeFlagsOf(const kv::DriverDevmode& devmode) {
  FLONG flags = MODE_DEFAULT_COLOR_ADJUSTMENT;
  if (devmode.surfaceMode == 0 || devmode.surfaceMode == 1) flags |= MODE_BLACK_OR_WHITE_SOLIDS;
  if (devmode.halftoneText == 1) flags |= MODE_HALFTONE_FILLS;
  switch (devmode.stretchMode) {
    case 1: flags |= MODE_FOLLOW_APPLICATION; break;
    case 2: flags |= MODE_HALFTONE_STRETCH; break;
    case 3: flags |= MODE_COLOR_ON_COLOR; break;
    default: break;  // automatic
  }
  return flags;
}

// The rendering pattern; settings are repaired into range when resolved, the
// check only keeps a stray index from reading past the catalogue.
kv::DitherPattern RenderingPattern(const kv::DriverDevmode& devmode) {
  constexpr LONG kCoarse = 1;
  LONG index = devmode.ditherPattern;
  return kv::kDitherPatterns[index >= 0 && index < kv::kDitherPatternCount ? index : kCoarse];
}

void FreePdev(PPDEV pdev) {
  pdev->tag = 0;
  pdev->trailingTag = 0;
  GlobalFree(pdev);
}

}  // namespace

bool IsPdev(const PDEV* pdev) {
  return pdev && pdev->tag == PDEV_TAG && pdev->size == sizeof(PDEV) && pdev->trailingTag == PDEV_TAG;
}

PPDEV ValidPdev(DHPDEV dhpdev) {
  auto pdev = reinterpret_cast<PPDEV>(dhpdev);
  if (!IsPdev(pdev)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return pdev;
}

PPDEV PdevOfSurface(SURFOBJ* pso) { return ValidPdev(pso ? pso->dhpdev : nullptr); }

// The driver keeps no process-wide state, so loading and unloading need no
// work (the critical section a loader could set up would serve nothing).
DRIVER_EXPORT BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }

// The smallest buffer is the engine's DRVENABLEDATA on this platform.
DRIVER_EXPORT BOOL APIENTRY DrvEnableDriver(ULONG iEngineVersion, ULONG cj, DRVENABLEDATA* pded) {
  if (iEngineVersion < DDI_DRIVER_VERSION_NT4 || cj < sizeof(DRVENABLEDATA)) {
    SetLastError(ERROR_BAD_DRIVER_LEVEL);
    return FALSE;
  }
  if (!pded) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  pded->iDriverVersion = DDI_DRIVER_VERSION_NT5;
  pded->c = static_cast<ULONG>(std::size(kFunctionTable));
  pded->pdrvfn = const_cast<DRVFN*>(kFunctionTable);
  return TRUE;
}

DRIVER_EXPORT VOID APIENTRY DrvDisableDriver(VOID) {}

DRIVER_EXPORT BOOL APIENTRY DrvQueryDriverInfo(DWORD dwMode, PVOID pBuffer, DWORD cbBuf, PDWORD pcbNeeded) {
  if (dwMode != DRVQUERY_USERMODE || !pcbNeeded) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *pcbNeeded = sizeof(DWORD);
  if (!pBuffer || cbBuf < sizeof(DWORD)) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  *static_cast<DWORD*>(pBuffer) = kUserModeDriver;
  return TRUE;
}

DHPDEV APIENTRY DrvEnablePDEV(DEVMODEW* pdm, LPWSTR pwszLogAddress, ULONG cPat, HSURF* phsurfPatterns,
                              ULONG cjCaps, ULONG* pdevcaps, ULONG cjDevInfo, DEVINFO* pdi, HDEV hdev,
                              LPWSTR pwszDeviceName, HANDLE hDriver) {
  WCHAR printerName[NAME_CHARS];
  if (!kv::QueryPrinterInfo(hDriver, kv::kInfoPrinterName, printerName, sizeof(printerName))) return nullptr;

  auto pdev = static_cast<PPDEV>(GlobalAlloc(GPTR, sizeof(PDEV)));
  if (!pdev) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  kv::ResolveRequest request = {};
  request.output = &pdev->settings;
  request.outputSize = sizeof(pdev->settings);
  request.input = pdm;
  request.inputSize = pdm ? DWORD{pdm->dmSize} + pdm->dmDriverExtra : 0;
  request.printer = hDriver;
  request.printerName = printerName;
  request.callerCode = 1;
  request.mode = kv::kResolveCopyImage | kv::kResolveMergeAlt;
  if (!kv::ResolveSettings(request)) {
    GlobalFree(pdev);
    return nullptr;
  }

  pdev->tag = PDEV_TAG;
  pdev->size = sizeof(PDEV);
  pdev->trailingTag = PDEV_TAG;
  pdev->image = &pdev->settings;
  const kv::DriverDevmode& devmode = pdev->settings.devmode;
  pdev->orientation = devmode.orientation;
  pdev->rotation = devmode.orientation == DMORIENT_PORTRAIT ? PAGE_PORTRAIT
                   : devmode.landscapeRotation == 1       ? PAGE_ROTATE_270
                                                          : PAGE_ROTATE_90;
  pdev->resolution = kv::ResolutionOf(pdev->settings);
  static_assert(sizeof(pdev->halftoneInfo) == sizeof(pdev->settings.device.halftoneInfo));
  std::memcpy(&pdev->halftoneInfo, &pdev->settings.device.halftoneInfo, sizeof(pdev->halftoneInfo));
  pdev->colorAdjustment = devmode.colorAdjustment;
  pdev->ditherPattern = RenderingPattern(devmode);
  pdev->modeFlags = ModeFlagsOf(devmode);
  pdev->copyCount = devmode.copies;
  pdev->depth = DepthOf(devmode);
  ComputePageGeometry(pdev);

  pdev->printer = hDriver;
  pdev->hdev = hdev;
  pdev->palette = CreateDevicePalette(pdev->depth);
  if (!pdev->palette) {
    FreePdev(pdev);
    return nullptr;
  }
  lstrcpynW(pdev->printerName, printerName, NAME_CHARS);
  if (pwszLogAddress) lstrcpynW(pdev->logAddress, pwszLogAddress, NAME_CHARS);

  WriteGdiInfo(pdev, pdevcaps, cjCaps);
  WriteDevInfo(pdev, pdev->palette, pdi, cjDevInfo);
  if (phsurfPatterns) std::memset(phsurfPatterns, 0, cPat * sizeof(HSURF));
  return reinterpret_cast<DHPDEV>(pdev);
}

VOID APIENTRY DrvCompletePDEV(DHPDEV dhpdev, HDEV hdev) {
  if (PPDEV pdev = ValidPdev(dhpdev)) pdev->hdev = hdev;
}

VOID APIENTRY DrvDisablePDEV(DHPDEV dhpdev) {
  PPDEV pdev = ValidPdev(dhpdev);
  if (!pdev) return;
  ReleaseSurface(pdev);
  EngDeletePalette(pdev->palette);
  FreePdev(pdev);
}

// A new context takes over the job between pages; a page still open on the
// old one is ended without its image. The job-started mark goes with the
// page counters, so the new context ends the job with its feed or cut. The
// old context is disabled without ending the document, so it sends no feed;
// it keeps its own marks in case the new context cannot be completed and
// the old one goes on with the job. When the old context's bytes did not
// all reach the spool job the reset fails, and the old context keeps the
// failure for its document.
BOOL APIENTRY DrvResetPDEV(DHPDEV dhpdevOld, DHPDEV dhpdevNew) {
  PPDEV old = ValidPdev(dhpdevOld);
  PPDEV next = ValidPdev(dhpdevNew);
  if (!old || !next) return FALSE;
  if (old->pageOpen) EndPageRecords(old);
  if (!FlushOutput(&old->output)) return FALSE;
  next->documentPages = old->documentPages;
  next->jobStarted = old->jobStarted;
  std::memcpy(next->logAddress, old->logAddress, sizeof(next->logAddress));
  if (old->documentName[0]) std::memcpy(next->documentName, old->documentName, sizeof(next->documentName));
  if (old->jobId) next->jobId = old->jobId;
  return TRUE;
}
