// The graphics driver's device context: the per-printer-DC state GDI hands
// back to every entry point, and the operations its files share.
#pragma once
#include <windows.h>
#include <winddi.h>
#include <winspool.h>

#include "dither.h"
#include "output.h"
#include "page_stream.h"
#include "raster.h"
#include "settings/settings.h"
#include "settings/spec_record.h"

#define PDEV_TAG 0x8940
#define NAME_CHARS 260
#define MAX_BANDS 128
// A band of a banded surface stays below this many bytes.
#define BAND_BYTES_LIMIT (16u << 20)

// Mode flags of a context, from the private DEVMODE: how the drawing calls
// turn colour into black and white.
#define MODE_DEFAULT_COLOR_ADJUSTMENT 0x01  // blits without their own colour adjustment use the settings'
#define MODE_BLACK_OR_WHITE_SOLIDS 0x02     // grey surface: solid brushes pure white or pure black
#define MODE_HALFTONE_FILLS 0x04            // solid-colour pattern fills drawn with the driver's dither brush
#define MODE_FOLLOW_APPLICATION 0x08        // stretch calls keep the caller's stretch mode
#define MODE_HALFTONE_STRETCH 0x10          // stretch calls use HALFTONE
#define MODE_COLOR_ON_COLOR 0x20            // stretch calls use COLORONCOLOR

// Colour depth of the drawing surface, from `surfaceMode` (and `bgrOrder`).
typedef enum _COLOR_DEPTH {
  DEPTH_MONOCHROME = 0,  // 1 bit per pixel
  DEPTH_GREY = 1,        // 8 bits per pixel
  DEPTH_COLOR_RGB = 2,   // 24 bits per pixel
  DEPTH_COLOR_BGR = 3,
} COLOR_DEPTH;

// One band of the drawing surface, in surface coordinates.
typedef struct _BAND {
  LONG left;
  LONG top;
  LONG width;
  LONG height;
  LONG stride;
  FLONG flags;
} BAND;

typedef struct _PDEV {
  WORD tag;
  DWORD size;
  kv::SettingsImage settings;  // resolved at creation, fixed for the context's life
  kv::SettingsImage* image;    // points at settings

  // Values taken from the settings.
  LONG orientation;  // 1 portrait, 2 landscape
  PAGE_ROTATION rotation;
  kv::Resolution resolution;
  DEVHTINFO halftoneInfo;
  COLORADJUSTMENT colorAdjustment;
  kv::DitherPattern ditherPattern;  // the rendering pattern, selected by `ditherPattern`
  FLONG modeFlags;
  LONG copyCount;  // SETCOPYCOUNT's count, starting at `copies`; never sent
  COLOR_DEPTH depth;

  // The job.
  WCHAR printerName[NAME_CHARS];
  WCHAR logAddress[NAME_CHARS];
  WCHAR documentName[NAME_CHARS + 1];
  DWORD jobId;
  BOOL suppressed;  // the print processor was to do what the job asks: nothing is sent

  // Page geometry and bands.
  PAGE_GEOMETRY geometry;
  SIZEL surfaceSize;  // the whole drawing surface
  ULONG bitmapFormat;
  ULONG bandCount;
  BAND bands[MAX_BANDS];
  IMAGE_BLOCK_LAYOUT imageLayout;

  // GDI objects.
  HANDLE printer;
  HDEV hdev;
  HSURF deviceSurface;  // handed to GDI
  HBITMAP pageBitmap;   // GDI draws into this, one band at a time
  SURFOBJ* page;        // pageBitmap, locked
  HPALETTE palette;

  // Counters.
  ULONG documentPages;
  ULONG band;  // the band being drawn

  // Work memory: the output buffer, the raster scratch area and the dither
  // brush of every grey level.
  BYTE* workMemory;
  OUTPUT_BUFFER output;
  BYTE* scratch;
  DITHER_BRUSH* ditherTable;

  // Stream marks (the output buffer keeps data-written and write-error).
  BOOL jobStarted;
  BOOL pageOpen;
  BOOL pageEnded;

  WORD trailingTag;
} PDEV, *PPDEV;

// A context is valid when both tags and the size word are in place.
bool IsPdev(const PDEV* pdev);
// The context behind a driver handle, or null with ERROR_INVALID_PARAMETER
// when the handle is not a valid context.
PPDEV ValidPdev(DHPDEV dhpdev);
PPDEV PdevOfSurface(SURFOBJ* pso);

// Page geometry, bands and device capabilities (devcaps.cpp).
void ComputePageGeometry(PPDEV pdev);
void WriteGdiInfo(PPDEV pdev, ULONG* buffer, ULONG size);
void WriteDevInfo(PPDEV pdev, HPALETTE palette, DEVINFO* buffer, ULONG size);
HPALETTE CreateDevicePalette(COLOR_DEPTH depth);

// The driver's realization of a solid colour it dithers (a GDI brush
// object's driver part).
typedef struct _REALIZED_BRUSH {
  ULONG color;  // as GDI gave it, with RB_DITHERCOLOR
  WORD grey;
  ULONG valid;  // REALIZED_BRUSH_VALID
} REALIZED_BRUSH;
static_assert(sizeof(REALIZED_BRUSH) == 12);
static_assert(offsetof(REALIZED_BRUSH, grey) == 4 && offsetof(REALIZED_BRUSH, valid) == 8);
#define REALIZED_BRUSH_VALID 1

// The grey level of a brush: of its colour when solid, of the colour this
// driver realized for it otherwise. False for other brushes (hatches,
// patterns).
bool BrushGrey(BRUSHOBJ* pbo, BYTE* grey);

// The stretch mode the engine is to use for a stretch from psoSrc when the
// caller asked for requested (drawing.cpp).
ULONG StretchMode(const PDEV* pdev, SURFOBJ* psoSrc, XLATEOBJ* pxlo, ULONG requested);

// The surface and its memory (surface.cpp).
void EraseBand(PPDEV pdev);
void ReleaseSurface(PPDEV pdev);

// The printer stream (stream.cpp).
BOOL OpenOutput(PPDEV pdev);
void SendSpecRecord(PPDEV pdev, kv::SpecCommand command);
void SendImageBlock(PPDEV pdev);
void SendEndOfPage(PPDEV pdev);
void SendJobEndFeed(PPDEV pdev);
BOOL TestPrintProcessorSuppression(PPDEV pdev);

// Page steps shared by the unbanded and the banded path (document.cpp).
void BeginPage(PPDEV pdev);
void EndPageRecords(PPDEV pdev);

// Entry points reached through the function table (enable.cpp lists them).
extern "C" {
DHPDEV APIENTRY DrvEnablePDEV(DEVMODEW* pdm, LPWSTR pwszLogAddress, ULONG cPat, HSURF* phsurfPatterns, ULONG cjCaps,
                              ULONG* pdevcaps, ULONG cjDevInfo, DEVINFO* pdi, HDEV hdev, LPWSTR pwszDeviceName,
                              HANDLE hDriver);
VOID APIENTRY DrvCompletePDEV(DHPDEV dhpdev, HDEV hdev);
VOID APIENTRY DrvDisablePDEV(DHPDEV dhpdev);
BOOL APIENTRY DrvResetPDEV(DHPDEV dhpdevOld, DHPDEV dhpdevNew);
HSURF APIENTRY DrvEnableSurface(DHPDEV dhpdev);
VOID APIENTRY DrvDisableSurface(DHPDEV dhpdev);
BOOL APIENTRY DrvStartDoc(SURFOBJ* pso, LPWSTR pwszDocName, DWORD dwJobId);
BOOL APIENTRY DrvStartPage(SURFOBJ* pso);
BOOL APIENTRY DrvSendPage(SURFOBJ* pso);
BOOL APIENTRY DrvEndDoc(SURFOBJ* pso, FLONG fl);
BOOL APIENTRY DrvStartBanding(SURFOBJ* pso, POINTL* pptl);
BOOL APIENTRY DrvNextBand(SURFOBJ* pso, POINTL* pptl);
ULONG APIENTRY DrvEscape(SURFOBJ* pso, ULONG iEsc, ULONG cjIn, PVOID pvIn, ULONG cjOut, PVOID pvOut);
BOOL APIENTRY DrvBitBlt(SURFOBJ* psoTrg, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo,
                        RECTL* prclTrg, POINTL* pptlSrc, POINTL* pptlMask, BRUSHOBJ* pbo, POINTL* pptlBrush,
                        ROP4 rop4);
BOOL APIENTRY DrvStretchBlt(SURFOBJ* psoDest, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo,
                            COLORADJUSTMENT* pca, POINTL* pptlHTOrg, RECTL* prclDest, RECTL* prclSrc,
                            POINTL* pptlMask, ULONG iMode);
BOOL APIENTRY DrvCopyBits(SURFOBJ* psoDest, SURFOBJ* psoSrc, CLIPOBJ* pco, XLATEOBJ* pxlo, RECTL* prclDest,
                          POINTL* pptlSrc);
ULONG APIENTRY DrvDitherColor(DHPDEV dhpdev, ULONG iMode, ULONG rgb, ULONG* pul);
BOOL APIENTRY DrvAlphaBlend(SURFOBJ* psoDest, SURFOBJ* psoSrc, CLIPOBJ* pco, XLATEOBJ* pxlo, RECTL* prclDest,
                            RECTL* prclSrc, BLENDOBJ* pBlendObj);
BOOL APIENTRY DrvGradientFill(SURFOBJ* psoDest, CLIPOBJ* pco, XLATEOBJ* pxlo, TRIVERTEX* pVertex, ULONG nVertex,
                              PVOID pMesh, ULONG nMesh, RECTL* prclExtents, POINTL* pptlDitherOrg, ULONG ulMode);
BOOL APIENTRY DrvPlgBlt(SURFOBJ* psoTrg, SURFOBJ* psoSrc, SURFOBJ* psoMsk, CLIPOBJ* pco, XLATEOBJ* pxlo,
                        COLORADJUSTMENT* pca, POINTL* pptlBrushOrg, POINTFIX* pptfx, RECTL* prcl, POINTL* pptl,
                        ULONG iMode);
BOOL APIENTRY DrvStretchBltROP(SURFOBJ* psoDest, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo,
                               COLORADJUSTMENT* pca, POINTL* pptlHTOrg, RECTL* prclDest, RECTL* prclSrc,
                               POINTL* pptlMask, ULONG iMode, BRUSHOBJ* pbo, DWORD rop4);
BOOL APIENTRY DrvTransparentBlt(SURFOBJ* psoDst, SURFOBJ* psoSrc, CLIPOBJ* pco, XLATEOBJ* pxlo, RECTL* prclDst,
                                RECTL* prclSrc, ULONG iTransColor, ULONG ulReserved);
VOID APIENTRY DrvSynchronize(DHPDEV dhpdev, RECTL* prcl);
VOID APIENTRY DrvSynchronizeSurface(SURFOBJ* pso, RECTL* prcl, FLONG fl);
BOOL APIENTRY DrvTextOut(SURFOBJ* pso, STROBJ* pstro, FONTOBJ* pfo, CLIPOBJ* pco, RECTL* prclExtra,
                         RECTL* prclOpaque, BRUSHOBJ* pboFore, BRUSHOBJ* pboOpaque, POINTL* pptlOrg, MIX mix);
ULONG APIENTRY DrvGetGlyphMode(DHPDEV dhpdev, FONTOBJ* pfo);
BOOL APIENTRY DrvRealizeBrush(BRUSHOBJ* pbo, SURFOBJ* psoTarget, SURFOBJ* psoPattern, SURFOBJ* psoMask,
                              XLATEOBJ* pxlo, ULONG iHatch);
BOOL APIENTRY DrvPaint(SURFOBJ* pso, CLIPOBJ* pco, BRUSHOBJ* pbo, POINTL* pptlBrushOrg, MIX mix);
BOOL APIENTRY DrvFillPath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, BRUSHOBJ* pbo, POINTL* pptlBrushOrg, MIX mix,
                          FLONG flOptions);
BOOL APIENTRY DrvStrokeAndFillPath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, XFORMOBJ* pxo, BRUSHOBJ* pboStroke,
                                   LINEATTRS* plineattrs, BRUSHOBJ* pboFill, POINTL* pptlBrushOrg, MIX mixFill,
                                   FLONG flOptions);
BOOL APIENTRY DrvLineTo(SURFOBJ* pso, CLIPOBJ* pco, BRUSHOBJ* pbo, LONG x1, LONG y1, LONG x2, LONG y2,
                        RECTL* prclBounds, MIX mix);
BOOL APIENTRY DrvStrokePath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, XFORMOBJ* pxo, BRUSHOBJ* pbo,
                            POINTL* pptlBrushOrg, LINEATTRS* plineattrs, MIX mix);
PIFIMETRICS APIENTRY DrvQueryFont(DHPDEV dhpdev, ULONG_PTR iFile, ULONG iFace, ULONG_PTR* pid);
PVOID APIENTRY DrvQueryFontTree(DHPDEV dhpdev, ULONG_PTR iFile, ULONG iFace, ULONG iMode, ULONG_PTR* pid);
LONG APIENTRY DrvQueryFontData(DHPDEV dhpdev, FONTOBJ* pfo, ULONG iMode, HGLYPH hg, GLYPHDATA* pgd, PVOID pv,
                               ULONG cjSize);
}
