// The display and printer driver interface of GDI: the structures a driver
// exchanges with the graphics engine, the function indices and hook flags,
// and the engine services (Eng*) a printer driver calls.
//
// Structures that carry pointers have the layout of this 64-bit platform;
// the fields before the first pointer keep their documented offsets.
#pragma once
#include "windows.h"

// Marks each engine service below as extern "C" with default visibility, so the Eng* names are
// exported unmangled even when the rest of the module is built with hidden symbol visibility.
#define ENGAPI extern "C" __attribute__((visibility("default")))

typedef ULONG FLONG;
typedef LONG LDECI4;
// Values in 28.4 fixed point, so one device unit is 16: for example 0x38 is 3.5 and -8 is -0.5.
typedef LONG FIX;
typedef ULONG HGLYPH;
typedef ULONG ROP4;
typedef ULONG MIX;
typedef ULONG IDENT;
// The untyped entry point stored in DRVFN; before a call it must be cast back to the PFN_Drv*
// typedef that matches its INDEX_* value, or the arguments will not match.
typedef LONG_PTR(APIENTRY* PFN)();

// DrvEnablePDEV returns this driver-owned value, and the engine passes it back in every later call
// that takes a dhpdev.
DECLARE_HANDLE(DHPDEV);
DECLARE_HANDLE(DHSURF);
DECLARE_HANDLE(HSURF);
DECLARE_HANDLE(HDEV);

// ---- Driver enabling -------------------------------------------------------

#define DDI_DRIVER_VERSION_NT4 0x00020000
#define DDI_DRIVER_VERSION_SP3 0x00020003
#define DDI_DRIVER_VERSION_NT5 0x00030000
#define DDI_DRIVER_VERSION_NT5_01 0x00030100

#define GDI_DRIVER_VERSION 0x4000

// Pairs one INDEX_* value with the driver's entry point for it; a driver lists only the functions
// it implements.
typedef struct _DRVFN {
  ULONG iFunc;
  PFN pfn;
} DRVFN, *PDRVFN;

// Filled in by DrvEnableDriver through its pded argument: c counts the DRVFN entries that pdrvfn
// points to.
typedef struct tagDRVENABLEDATA {
  ULONG iDriverVersion;
  ULONG c;
  DRVFN* pdrvfn;
} DRVENABLEDATA, *PDRVENABLEDATA;
// With 4-byte ULONGs the pointer is already 8-aligned at offset 8, so no padding is inserted; the
// build fails if a type size changes.
static_assert(offsetof(DRVENABLEDATA, c) == 4 && offsetof(DRVENABLEDATA, pdrvfn) == 8);

// DrvQueryDriverInfo queries.
#define DRVQUERY_USERMODE 1

// Function indices of the driver function table.
#define INDEX_DrvEnablePDEV 0L
#define INDEX_DrvCompletePDEV 1L
#define INDEX_DrvDisablePDEV 2L
#define INDEX_DrvEnableSurface 3L
#define INDEX_DrvDisableSurface 4L
#define INDEX_DrvAssertMode 5L
#define INDEX_DrvOffset 6L
#define INDEX_DrvResetPDEV 7L
#define INDEX_DrvDisableDriver 8L
// The indices are sparse (9, 21, 36, 39, 63 and 77 to 84 are not defined), so code must look
// entries up by value rather than assume they are contiguous.
#define INDEX_DrvCreateDeviceBitmap 10L
#define INDEX_DrvDeleteDeviceBitmap 11L
#define INDEX_DrvRealizeBrush 12L
#define INDEX_DrvDitherColor 13L
#define INDEX_DrvStrokePath 14L
#define INDEX_DrvFillPath 15L
#define INDEX_DrvStrokeAndFillPath 16L
#define INDEX_DrvPaint 17L
#define INDEX_DrvBitBlt 18L
#define INDEX_DrvCopyBits 19L
#define INDEX_DrvStretchBlt 20L
#define INDEX_DrvSetPalette 22L
#define INDEX_DrvTextOut 23L
#define INDEX_DrvEscape 24L
#define INDEX_DrvDrawEscape 25L
#define INDEX_DrvQueryFont 26L
#define INDEX_DrvQueryFontTree 27L
#define INDEX_DrvQueryFontData 28L
#define INDEX_DrvSetPointerShape 29L
#define INDEX_DrvMovePointer 30L
#define INDEX_DrvLineTo 31L
#define INDEX_DrvSendPage 32L
#define INDEX_DrvStartPage 33L
#define INDEX_DrvEndDoc 34L
#define INDEX_DrvStartDoc 35L
#define INDEX_DrvGetGlyphMode 37L
#define INDEX_DrvSynchronize 38L
#define INDEX_DrvSaveScreenBits 40L
#define INDEX_DrvGetModes 41L
#define INDEX_DrvFree 42L
#define INDEX_DrvDestroyFont 43L
#define INDEX_DrvQueryFontCaps 44L
#define INDEX_DrvLoadFontFile 45L
#define INDEX_DrvUnloadFontFile 46L
#define INDEX_DrvFontManagement 47L
#define INDEX_DrvQueryTrueTypeTable 48L
#define INDEX_DrvQueryTrueTypeOutline 49L
#define INDEX_DrvGetTrueTypeFile 50L
#define INDEX_DrvQueryFontFile 51L
#define INDEX_DrvMovePanning 52L
#define INDEX_DrvQueryAdvanceWidths 53L
#define INDEX_DrvSetPixelFormat 54L
#define INDEX_DrvDescribePixelFormat 55L
#define INDEX_DrvSwapBuffers 56L
#define INDEX_DrvStartBanding 57L
#define INDEX_DrvNextBand 58L
#define INDEX_DrvGetDirectDrawInfo 59L
#define INDEX_DrvEnableDirectDraw 60L
#define INDEX_DrvDisableDirectDraw 61L
#define INDEX_DrvQuerySpoolType 62L
#define INDEX_DrvIcmCreateColorTransform 64L
#define INDEX_DrvIcmDeleteColorTransform 65L
#define INDEX_DrvIcmCheckBitmapBits 66L
#define INDEX_DrvIcmSetDeviceGammaRamp 67L
#define INDEX_DrvGradientFill 68L
#define INDEX_DrvStretchBltROP 69L
#define INDEX_DrvPlgBlt 70L
#define INDEX_DrvAlphaBlend 71L
#define INDEX_DrvSynthesizeFont 72L
#define INDEX_DrvGetSynthesizedFontFiles 73L
#define INDEX_DrvTransparentBlt 74L
#define INDEX_DrvQueryPerBandInfo 75L
#define INDEX_DrvQueryDeviceSupport 76L
#define INDEX_DrvDeriveSurface 85L
#define INDEX_DrvQueryGlyphAttrs 86L
#define INDEX_DrvNotify 87L
#define INDEX_DrvSynchronizeSurface 88L
#define INDEX_DrvResetDevice 89L
// Equals the highest index defined above, so an array indexed directly by iFunc needs INDEX_LAST +
// 1 = 90 slots.
#define INDEX_LAST 89L

// Drawing calls a surface asks the engine to route to its driver.
#define HOOK_BITBLT 0x00000001
// These bits are ORed into the flHooks argument of EngAssociateSurface; calls whose bit is clear
// are not routed to the driver.
#define HOOK_STRETCHBLT 0x00000002
#define HOOK_PLGBLT 0x00000004
#define HOOK_TEXTOUT 0x00000008
#define HOOK_PAINT 0x00000010
#define HOOK_STROKEPATH 0x00000020
#define HOOK_FILLPATH 0x00000040
#define HOOK_STROKEANDFILLPATH 0x00000080
#define HOOK_LINETO 0x00000100
#define HOOK_COPYBITS 0x00000400
#define HOOK_MOVEPANNING 0x00000800
#define HOOK_SYNCHRONIZE 0x00001000
#define HOOK_STRETCHBLTROP 0x00002000
#define HOOK_SYNCHRONIZEACCESS 0x00004000
#define HOOK_TRANSPARENTBLT 0x00008000
#define HOOK_ALPHABLEND 0x00010000
#define HOOK_GRADIENTFILL 0x00020000
// The OR of every hook bit above comes to 0x3fdff; this mask leaves out HOOK_MOVEPANNING (0x800)
// and HOOK_SYNCHRONIZEACCESS (0x4000), giving 0x3b5ff. Bit 0x200 is not defined.
#define HOOK_FLAGS 0x0003b5ff

// ---- Device capabilities ---------------------------------------------------

typedef struct _CIECHROMA {
  LDECI4 x;
  LDECI4 y;
  LDECI4 Y;
} CIECHROMA;

// Seven CIECHROMA of 12 bytes each fill 84 bytes, and the nine LDECI4 fields that follow add 36
// more, for 120 in total.
typedef struct _COLORINFO {
  CIECHROMA Red;
  CIECHROMA Green;
  CIECHROMA Blue;
  CIECHROMA Cyan;
  CIECHROMA Magenta;
  CIECHROMA Yellow;
  CIECHROMA AlignmentWhite;
  LDECI4 RedGamma;
  LDECI4 GreenGamma;
  LDECI4 BlueGamma;
  LDECI4 MagentaInCyanDye;
  LDECI4 YellowInCyanDye;
  LDECI4 CyanInMagentaDye;
  LDECI4 YellowInMagentaDye;
  LDECI4 CyanInYellowDye;
  LDECI4 MagentaInYellowDye;
} COLORINFO, *PCOLORINFO;
// Checks the arithmetic above; any padding or a change in the size of LDECI4 breaks the build.
static_assert(sizeof(COLORINFO) == 120 && offsetof(COLORINFO, RedGamma) == 84);

// Halftone description of a device, as printer drivers keep it.
typedef struct _DEVHTINFO {
  // HTFlags holds HT_FLAG_* bits and HTPatternSize an HT_PATSIZE_* value.
  DWORD HTFlags;
  DWORD HTPatternSize;
  DWORD DevPelsDPI;
  COLORINFO ColorInfo;
} DEVHTINFO, *PDEVHTINFO;
// The three DWORDs take 12 bytes and COLORINFO adds 120, for 132.
static_assert(sizeof(DEVHTINFO) == 132 && offsetof(DEVHTINFO, ColorInfo) == 12);

#define HT_FLAG_SQUARE_DEVICE_PEL 0x00000001
#define HT_FLAG_HAS_BLACK_DYE 0x00000002
#define HT_FLAG_ADDITIVE_PRIMS 0x00000004
#define HT_FLAG_USE_8BPP_BITMASK 0x00000008
#define HT_FLAG_OUTPUT_CMY 0x00000100

// The values are not contiguous (1 is not defined), so they cannot be used as a dense array index
// without a gap.
#define HT_FORMAT_1BPP 0
#define HT_FORMAT_4BPP 2
#define HT_FORMAT_4BPP_IRGB 3
#define HT_FORMAT_8BPP 4
#define HT_FORMAT_16BPP 5
#define HT_FORMAT_24BPP 6
#define HT_FORMAT_32BPP 7

#define HT_PATSIZE_2x2 0
#define HT_PATSIZE_4x4 2
#define HT_PATSIZE_6x6 4
#define HT_PATSIZE_8x8 6
#define HT_PATSIZE_DEFAULT 7

// DrvEnablePDEV writes this into the cjCaps-byte buffer that it receives as pdevcaps; it must copy
// no more than cjCaps bytes.
typedef struct _GDIINFO {
  ULONG ulVersion;
  ULONG ulTechnology;
  ULONG ulHorzSize;
  ULONG ulVertSize;
  ULONG ulHorzRes;
  ULONG ulVertRes;
  ULONG cBitsPixel;
  ULONG cPlanes;
  ULONG ulNumColors;
  ULONG flRaster;
  ULONG ulLogPixelsX;
  ULONG ulLogPixelsY;
  ULONG flTextCaps;
  ULONG ulDACRed;
  ULONG ulDACGreen;
  ULONG ulDACBlue;
  ULONG ulAspectX;
  ULONG ulAspectY;
  ULONG ulAspectXY;
  LONG xStyleStep;
  LONG yStyleStep;
  LONG denStyleStep;
  POINTL ptlPhysOffset;
  SIZEL szlPhysSize;
  ULONG ulNumPalReg;
  COLORINFO ciDevice;
  ULONG ulDevicePelsDPI;
  ULONG ulPrimaryOrder;
  ULONG ulHTPatternSize;
  ULONG ulHTOutputFormat;
  ULONG flHTFlags;
  ULONG ulVRefresh;
  ULONG ulBltAlignment;
  ULONG ulPanningHorzRes;
  ULONG ulPanningVertRes;
  ULONG xPanningAlignment;
  ULONG yPanningAlignment;
  ULONG cxHTPat;
  ULONG cyHTPat;
  LPBYTE pHTPatA;
  LPBYTE pHTPatB;
  LPBYTE pHTPatC;
  ULONG flShadeBlend;
  ULONG ulPhysicalPixelCharacteristics;
  ULONG ulPhysicalPixelGamma;
} GDIINFO, *PGDIINFO;
// Sixteen 4-byte ULONGs put ulAspectX at 64; the three aspect and three style fields then bring
// ptlPhysOffset to 88.
static_assert(offsetof(GDIINFO, ulAspectX) == 64 && offsetof(GDIINFO, ptlPhysOffset) == 88);
// The 8-byte POINTL puts szlPhysSize at 96, and the 8-byte SIZEL puts ulNumPalReg at 104.
static_assert(offsetof(GDIINFO, szlPhysSize) == 96 && offsetof(GDIINFO, ulNumPalReg) == 104);
// COLORINFO needs only 4-byte alignment, so it starts right after ulNumPalReg at 108 and ends at
// 228.
static_assert(offsetof(GDIINFO, ciDevice) == 108 && offsetof(GDIINFO, ulDevicePelsDPI) == 228);
static_assert(offsetof(GDIINFO, ulHTOutputFormat) == 240 && offsetof(GDIINFO, flHTFlags) == 244);
// cxHTPat lands at 272 and cyHTPat at 276, so pHTPatA falls on 280, which is already 8-aligned,
// and no padding is added before the pointers.
static_assert(offsetof(GDIINFO, cxHTPat) == 272 && offsetof(GDIINFO, pHTPatA) == 280);

#define PRIMARY_ORDER_ABC 0
#define PRIMARY_ORDER_CBA 5

// Graphics capabilities (DEVINFO.flGraphicsCaps).
#define GCAPS_BEZIERS 0x00000001
#define GCAPS_GEOMETRICWIDE 0x00000002
#define GCAPS_ALTERNATEFILL 0x00000004
#define GCAPS_WINDINGFILL 0x00000008
#define GCAPS_HALFTONE 0x00000010
#define GCAPS_COLOR_DITHER 0x00000020
#define GCAPS_HORIZSTRIKE 0x00000040
#define GCAPS_VERTSTRIKE 0x00000080
#define GCAPS_OPAQUERECT 0x00000100
#define GCAPS_VECTORFONT 0x00000200
#define GCAPS_MONO_DITHER 0x00000400
#define GCAPS_ASYNCCHANGE 0x00000800
#define GCAPS_ASYNCMOVE 0x00001000
#define GCAPS_DONTJOURNAL 0x00002000
#define GCAPS_DIRECTDRAW 0x00004000
#define GCAPS_ARBRUSHOPAQUE 0x00008000
#define GCAPS_PANNING 0x00010000
#define GCAPS_HIGHRESTEXT 0x00040000
#define GCAPS_PALMANAGED 0x00080000
#define GCAPS_DITHERONREALIZE 0x00200000
#define GCAPS_NO64BITMEMACCESS 0x00400000
#define GCAPS_FORCEDITHER 0x00800000
#define GCAPS_GRAY16 0x01000000
#define GCAPS_ICM 0x02000000
#define GCAPS_CMYKCOLOR 0x04000000
#define GCAPS_LAYERED 0x08000000
#define GCAPS_ARBRUSHTEXT 0x10000000
#define GCAPS_SCREENPRECISION 0x20000000
#define GCAPS_FONT_RASTERIZER 0x40000000

typedef struct tagDEVINFO {
  // A bitwise OR of the GCAPS_* values above.
  FLONG flGraphicsCaps;
  // LOGFONTW is 92 bytes (5 LONGs, 8 BYTEs and 32 WCHARs), which puts the second font at 96 and
  // the third at 188.
  LOGFONTW lfDefaultFont;
  LOGFONTW lfAnsiVarFont;
  LOGFONTW lfAnsiFixFont;
  ULONG cFonts;
  ULONG iDitherFormat;
  USHORT cxDither;
  USHORT cyDither;
  // On this platform the 8-byte handle is padded from 292 up to 296, four bytes after cyDither
  // ends; the fields before it keep their offsets.
  HPALETTE hpalDefault;
  FLONG flGraphicsCaps2;
} DEVINFO, *PDEVINFO;
// Checks the three 92-byte LOGFONTW blocks: 4 + 3 * 92 puts cFonts at 280.
static_assert(offsetof(DEVINFO, lfAnsiVarFont) == 96 && offsetof(DEVINFO, cFonts) == 280);
// cxDither follows iDitherFormat at 288; the padding described above puts hpalDefault at 296.
static_assert(offsetof(DEVINFO, cxDither) == 288 && offsetof(DEVINFO, hpalDefault) == 296);

// ---- Surfaces and palettes -------------------------------------------------

// Bitmap formats.
#define BMF_1BPP 1L
// These format numbers go in SURFOBJ.iBitmapFormat and in the iFormat argument of EngCreateBitmap.
// They overlap the flag values below (BMF_1BPP and BMF_TOPDOWN are both 1), so the two sets must
// not be mixed.
#define BMF_4BPP 2L
#define BMF_8BPP 3L
#define BMF_16BPP 4L
#define BMF_24BPP 5L
#define BMF_32BPP 6L
#define BMF_4RLE 7L
#define BMF_8RLE 8L
#define BMF_JPEG 9L
#define BMF_PNG 10L

// Bitmap creation flags (SURFOBJ.fjBitmap).
#define BMF_TOPDOWN 0x0001
// Flags for the fl argument of EngCreateBitmap and for SURFOBJ.fjBitmap; they may be ORed
// together.
#define BMF_NOZEROINIT 0x0002
#define BMF_DONTCACHE 0x0004
#define BMF_USERMEM 0x0008
#define BMF_KMSECTION 0x0010
#define BMF_NOTSYSMEM 0x0020
#define BMF_WINDOW_BLT 0x0040

// Surface types.
#define STYPE_BITMAP 0L
#define STYPE_DEVICE 1L
#define STYPE_DEVBITMAP 3L

typedef struct _SURFOBJ {
  // dhsurf and dhpdev are the driver's own values, given back to it on each call; hsurf and hdev
  // belong to the engine.
  DHSURF dhsurf;
  HSURF hsurf;
  DHPDEV dhpdev;
  HDEV hdev;
  SIZEL sizlBitmap;
  ULONG cjBits;
  PVOID pvBits;
  // Row y of the bitmap starts at (BYTE*)pvScan0 + y * lDelta. lDelta is signed, so rows can run
  // downward in memory.
  PVOID pvScan0;
  LONG lDelta;
  ULONG iUniq;
  ULONG iBitmapFormat;
  USHORT iType;
  USHORT fjBitmap;
} SURFOBJ, *PSURFOBJ;

// Palette modes.
#define PAL_INDEXED 0x00000001
// With PAL_BITFIELDS, EngCreatePalette takes the colour masks from flRed, flGreen and flBlue; with
// PAL_INDEXED it takes cColors entries from pulColors.
#define PAL_BITFIELDS 0x00000002
#define PAL_RGB 0x00000004
#define PAL_BGR 0x00000008
#define PAL_CMYK 0x00000010

// ---- Drawing objects -------------------------------------------------------

// Clip complexity (CLIPOBJ.iDComplexity).
#define DC_TRIVIAL 0
// With DC_TRIVIAL no clipping is needed. With DC_RECT the clip is the single rectangle rclBounds.
// With DC_COMPLEX the rectangles must be enumerated with CLIPOBJ_cEnumStart and CLIPOBJ_bEnum.
#define DC_RECT 1
#define DC_COMPLEX 3
#define FC_RECT 1
#define FC_RECT4 2
#define FC_COMPLEX 3
#define TC_RECTANGLES 0
#define TC_PATHOBJ 2
#define OC_BANK_CLIP 1

typedef struct _CLIPOBJ {
  ULONG iUniq;
  RECTL rclBounds;
  BYTE iDComplexity;
  BYTE iFComplexity;
  BYTE iMode;
  BYTE fjOptions;
} CLIPOBJ;

typedef struct _BRUSHOBJ {
  ULONG iSolidColor;  // 0xFFFFFFFF: not a solid colour, the brush needs realizing
  // Holds the driver's realized brush; BRUSHOBJ_pvGetRbrush returns it, and DrvRealizeBrush stores
  // a new one with BRUSHOBJ_pvAllocRbrush.
  PVOID pvRbrush;
  FLONG flColorType;
} BRUSHOBJ;

// Colour translation (XLATEOBJ.flXlate).
#define XO_TRIVIAL 0x00000001
// With XO_TRIVIAL, colour indices pass through unchanged. With XO_TABLE, pulXlate maps each source
// index below cEntries to a destination colour. In other cases, XLATEOBJ_iXlate must be called for
// each colour.
#define XO_TABLE 0x00000002
#define XO_TO_MONO 0x00000004
#define XO_FROM_CMYK 0x00000008
#define XO_DEVICE_ICM 0x00000010
#define XO_HOST_ICM 0x00000020

typedef struct _XLATEOBJ {
  ULONG iUniq;
  FLONG flXlate;
  USHORT iSrcType;
  USHORT iDstType;
  ULONG cEntries;
  ULONG* pulXlate;
} XLATEOBJ;

typedef struct _POINTFIX {
  FIX x;
  FIX y;
} POINTFIX, *PPOINTFIX;

// PATHOBJ_vGetBounds fills this in 28.4 units; dividing by 16 and rounding down gives device
// pixels, so xLeft -8 gives pixel -1.
typedef struct _RECTFX {
  FIX xLeft;
  FIX yTop;
  FIX xRight;
  FIX yBottom;
} RECTFX, *PRECTFX;

// Clip enumeration.
#define CT_RECTANGLES 0L
#define CD_RIGHTDOWN 0x00000000
#define CD_LEFTDOWN 0x00000001
#define CD_RIGHTUP 0x00000002
#define CD_LEFTUP 0x00000003
#define CD_ANY 0x00000004

// The block is variable-length: c rectangles follow even though one is declared. The cj given to
// CLIPOBJ_bEnum is the buffer's byte size, so eight rectangles need 4 + 8 * 16 = 132 bytes.
typedef struct _ENUMRECTS {
  ULONG c;
  RECTL arcl[1];
} ENUMRECTS;

// Brush realization: a solid colour the driver may dither carries this bit
// with the RGB colour in the hatch argument of DrvRealizeBrush.
#define RB_DITHERCOLOR 0x80000000L
// DrvDitherColor modes.
#define DM_DEFAULT 0x00000000
#define DM_MONOCHROME 0x00000001

// Palettes a translation object reports.
#define XO_SRCPALETTE 1
// iPal values for XLATEOBJ_cGetPalette, which copies up to cPal entries of the chosen palette into
// pPal.
#define XO_DESTPALETTE 2
#define XO_DESTBITFIELDS 3
#define XO_SRCBITFIELDS 4

// Paths: figures of lines and Bézier curves in 28.4 fixed point.
typedef struct _PATHOBJ {
  // fl holds PO_* bits; PO_BEZIERS means at least one figure contains curves.
  FLONG fl;
  ULONG cCurves;
} PATHOBJ;

#define PO_BEZIERS 0x00000001
#define PO_ELLIPSE 0x00000002
#define PO_ALL_INTEGERS 0x00000004
#define PO_ENUM_AS_INTEGERS 0x00000008

// PATHOBJ_bEnum fills one batch at a time: count points at pptfx, with PD_* flags. It returns
// FALSE for the last batch, and that batch's data is still valid and must be processed.
typedef struct _PATHDATA {
  FLONG flags;
  ULONG count;
  POINTFIX* pptfx;
} PATHDATA, *PPATHDATA;

#define PD_BEGINSUBPATH 0x00000001
#define PD_ENDSUBPATH 0x00000002
#define PD_RESETSTYLE 0x00000004
#define PD_CLOSEFIGURE 0x00000008
// The points of a batch marked with this flag are cubic Bézier segments, three points each after
// the start point.
#define PD_BEZIERS 0x00000010

// Fill rules of EngFillPath.
#define FP_ALTERNATEMODE 1L
// Values for the flOptions argument of EngFillPath and DrvFillPath.
#define FP_WINDINGMODE 2L

typedef float FLOATL;
typedef union _FLOAT_LONG {
  FLOATL e;
  LONG l;
} FLOAT_LONG;

// Line attributes: cosmetic lines are one pixel wide (elWidth.l), geometric
// ones elWidth.e device units wide with their joins and end caps.
typedef struct _LINEATTRS {
  FLONG fl;
  ULONG iJoin;
  ULONG iEndCap;
  FLOAT_LONG elWidth;
  FLOATL eMiterLimit;
  // pstyle points to cstyle dash and gap lengths that alternate; LA_STARTGAP makes the first entry
  // a gap.
  ULONG cstyle;
  FLOAT_LONG* pstyle;
  FLOAT_LONG elStyleState;
} LINEATTRS, *PLINEATTRS;

#define LA_GEOMETRIC 0x00000001
// LA_ALTERNATE draws every other pixel of a cosmetic line; eMiterLimit is used only with
// JOIN_MITER.
#define LA_ALTERNATE 0x00000002
#define LA_STARTGAP 0x00000004
#define LA_STYLED 0x00000008
#define JOIN_ROUND 0L
#define JOIN_BEVEL 1L
#define JOIN_MITER 2L
#define ENDCAP_ROUND 0L
#define ENDCAP_SQUARE 1L
#define ENDCAP_BUTT 2L

typedef struct _XFORMOBJ XFORMOBJ;

typedef struct _BLENDOBJ {
  BLENDFUNCTION BlendFunction;
} BLENDOBJ;

// Text: a string of glyphs at their positions and the font they come from.
typedef struct _GLYPHBITS {
  // Each row is (cx + 7) / 8 bytes long, so a 10-by-12 glyph has 2-byte rows and 24 bytes in aj.
  POINTL ptlOrigin;  // top left of the bitmap from the glyph's origin
  SIZEL sizlBitmap;
  BYTE aj[1];        // 1 bit per pixel, rows padded to whole bytes
} GLYPHBITS;

// Which member is valid depends on how the glyphs were requested: pgb for FO_GLYPHBITS, ppo for
// FO_PATHOBJ.
typedef union _GLYPHDEF {
  GLYPHBITS* pgb;
  PATHOBJ* ppo;
} GLYPHDEF;

typedef struct _GLYPHPOS {
  HGLYPH hg;
  GLYPHDEF* pgdf;
  POINTL ptl;  // the glyph's origin on the base line
} GLYPHPOS, *PGLYPHPOS;

typedef struct _STROBJ {
  // pgp can be NULL; in that case the positions must be read in batches with STROBJ_vEnumStart and
  // STROBJ_bEnum until bEnum returns FALSE.
  ULONG cGlyphs;
  FLONG flAccel;
  // When nonzero, this is the fixed advance between the origins of consecutive glyphs.
  ULONG ulCharInc;
  RECTL rclBkGround;
  GLYPHPOS* pgp;
  LPWSTR pwszOrg;
} STROBJ;

#define SO_FLAG_DEFAULT_PLACEMENT 0x00000001
#define SO_HORIZONTAL 0x00000002
#define SO_VERTICAL 0x00000004
#define SO_REVERSED 0x00000008

typedef struct _FONTOBJ {
  ULONG iUniq;
  ULONG iFace;
  ULONG cxMax;
  FLONG flFontType;
  ULONG_PTR iTTUniq;
  ULONG_PTR iFile;
  SIZE sizLogResPpi;
  ULONG ulStyleSize;
  // pvConsumer is free for the device driver to hang per-font data on; pvProducer belongs to the
  // font's supplier.
  PVOID pvConsumer;
  PVOID pvProducer;
} FONTOBJ;

#define FO_TYPE_RASTER 0x00000001
#define FO_TYPE_DEVICE 0x00000002
#define FO_TYPE_TRUETYPE 0x00000004
#define FO_SIM_BOLD 0x00002000
#define FO_SIM_ITALIC 0x00004000

typedef struct _POINTQF {
  LARGE_INTEGER x;
  LARGE_INTEGER y;
} POINTQF;

typedef struct _GLYPHDATA {
  GLYPHDEF gdf;
  HGLYPH hg;
  // fxD is the glyph's advance in 28.4 units; ptqD gives it with 64-bit precision.
  FIX fxD;
  FIX fxA;
  FIX fxAB;
  FIX fxInkTop;
  FIX fxInkBottom;
  RECTL rclInk;
  POINTQF ptqD;
} GLYPHDATA;

typedef struct _IFIMETRICS IFIMETRICS;
typedef IFIMETRICS* PIFIMETRICS;

// Raster operations: a ROP4 carries the foreground ROP3 in its low byte and
// the background ROP3 in the next.
#define ROP4_FOREGROUND(rop4) ((rop4) & 0xFF)
// For example, rop4 0xAACC yields foreground 0xCC and background 0xAA; when the two bytes are
// equal, no mask is involved.
#define ROP4_BACKGROUND(rop4) (((rop4) >> 8) & 0xFF)

// A mix carries the foreground R2_ code in its low byte and the background
// one in the next (see wingdi.h).

// ---- Printing --------------------------------------------------------------

#define ED_ABORTDOC 0x00000001

// Return values of DrvDitherColor: DCR_SOLID lets the engine use a solid colour, DCR_DRIVER means
// the driver filled in the pattern through pul, and DCR_HALFTONE asks the engine to halftone.
#define DCR_SOLID 0
#define DCR_DRIVER 1
#define DCR_HALFTONE 2

// Modes for FONTOBJ_cGetGlyphs; the mode chosen decides which GLYPHDEF member is filled in.
#define FO_HGLYPHS 0L
#define FO_GLYPHBITS 1L
#define FO_PATHOBJ 2L
// DrvQueryFontData returns this, as a LONG, when it fails.
#define FD_ERROR 0xFFFFFFFF

// The number of standard hatch styles. In DrvRealizeBrush, an iHatch below this value selects a
// hatch rather than a pattern surface.
#define HS_DDI_MAX 6

// ---- Engine services -------------------------------------------------------

ENGAPI HBITMAP APIENTRY EngCreateBitmap(SIZEL sizl, LONG lWidth, ULONG iFormat, FLONG fl, PVOID pvBits);
// A device surface must then be bound with EngAssociateSurface to its hdev and to the HOOK_* calls
// the driver takes before anything draws on it.
ENGAPI HSURF APIENTRY EngCreateDeviceSurface(DHSURF dhsurf, SIZEL sizl, ULONG iFormatCompat);
ENGAPI BOOL APIENTRY EngAssociateSurface(HSURF hsurf, HDEV hdev, FLONG flHooks);
// Each successful lock must be paired with EngUnlockSurface on the returned SURFOBJ.
ENGAPI SURFOBJ* APIENTRY EngLockSurface(HSURF hsurf);
ENGAPI VOID APIENTRY EngUnlockSurface(SURFOBJ* pso);
ENGAPI BOOL APIENTRY EngDeleteSurface(HSURF hsurf);
// After this call, the engine renders a page band by band through DrvStartBanding and DrvNextBand.
ENGAPI BOOL APIENTRY EngMarkBandingSurface(HSURF hsurf);
ENGAPI HPALETTE APIENTRY EngCreatePalette(ULONG iMode, ULONG cColors, ULONG* pulColors, FLONG flRed,
                                          FLONG flGreen, FLONG flBlue);
ENGAPI BOOL APIENTRY EngDeletePalette(HPALETTE hpal);
// pcWritten receives the number of bytes the spooler accepted, which can be less than cbBuf.
ENGAPI BOOL APIENTRY EngWritePrinter(HANDLE hPrinter, LPVOID pBuf, DWORD cbBuf, LPDWORD pcWritten);

// The engine's own renderers take the same arguments as the matching Drv* entry points, so a
// hooked driver can pass any call it cannot handle through unchanged.
ENGAPI BOOL APIENTRY EngBitBlt(SURFOBJ* psoTrg, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo,
                               RECTL* prclTrg, POINTL* pptlSrc, POINTL* pptlMask, BRUSHOBJ* pbo,
                               POINTL* pptlBrush, ROP4 rop4);
ENGAPI BOOL APIENTRY EngCopyBits(SURFOBJ* psoDest, SURFOBJ* psoSrc, CLIPOBJ* pco, XLATEOBJ* pxlo,
                                 RECTL* prclDest, POINTL* pptlSrc);
ENGAPI BOOL APIENTRY EngStretchBlt(SURFOBJ* psoDest, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco,
                                   XLATEOBJ* pxlo, COLORADJUSTMENT* pca, POINTL* pptlHTOrg, RECTL* prclDest,
                                   RECTL* prclSrc, POINTL* pptlMask, ULONG iMode);
ENGAPI BOOL APIENTRY EngStretchBltROP(SURFOBJ* psoDest, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco,
                                      XLATEOBJ* pxlo, COLORADJUSTMENT* pca, POINTL* pptlHTOrg, RECTL* prclDest,
                                      RECTL* prclSrc, POINTL* pptlMask, ULONG iMode, BRUSHOBJ* pbo, DWORD rop4);
ENGAPI BOOL APIENTRY EngPlgBlt(SURFOBJ* psoTrg, SURFOBJ* psoSrc, SURFOBJ* psoMsk, CLIPOBJ* pco, XLATEOBJ* pxlo,
                               COLORADJUSTMENT* pca, POINTL* pptlBrushOrg, POINTFIX* pptfx, RECTL* prcl,
                               POINTL* pptl, ULONG iMode);
ENGAPI BOOL APIENTRY EngAlphaBlend(SURFOBJ* psoDest, SURFOBJ* psoSrc, CLIPOBJ* pco, XLATEOBJ* pxlo,
                                   RECTL* prclDest, RECTL* prclSrc, BLENDOBJ* pBlendObj);
ENGAPI BOOL APIENTRY EngGradientFill(SURFOBJ* psoDest, CLIPOBJ* pco, XLATEOBJ* pxlo, TRIVERTEX* pVertex,
                                     ULONG nVertex, PVOID pMesh, ULONG nMesh, RECTL* prclExtents,
                                     POINTL* pptlDitherOrg, ULONG ulMode);
ENGAPI BOOL APIENTRY EngTransparentBlt(SURFOBJ* psoDst, SURFOBJ* psoSrc, CLIPOBJ* pco, XLATEOBJ* pxlo,
                                       RECTL* prclDst, RECTL* prclSrc, ULONG iTransColor, ULONG ulReserved);
ENGAPI BOOL APIENTRY EngTextOut(SURFOBJ* pso, STROBJ* pstro, FONTOBJ* pfo, CLIPOBJ* pco, RECTL* prclExtra,
                                RECTL* prclOpaque, BRUSHOBJ* pboFore, BRUSHOBJ* pboOpaque, POINTL* pptlOrg,
                                MIX mix);
ENGAPI BOOL APIENTRY EngPaint(SURFOBJ* pso, CLIPOBJ* pco, BRUSHOBJ* pbo, POINTL* pptlBrushOrg, MIX mix);
ENGAPI BOOL APIENTRY EngFillPath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, BRUSHOBJ* pbo, POINTL* pptlBrushOrg,
                                 MIX mix, FLONG flOptions);
ENGAPI BOOL APIENTRY EngStrokePath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, XFORMOBJ* pxo, BRUSHOBJ* pbo,
                                   POINTL* pptlBrushOrg, LINEATTRS* plineattrs, MIX mix);
ENGAPI BOOL APIENTRY EngStrokeAndFillPath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, XFORMOBJ* pxo,
                                          BRUSHOBJ* pboStroke, LINEATTRS* plineattrs, BRUSHOBJ* pboFill,
                                          POINTL* pptlBrushOrg, MIX mixFill, FLONG flOptions);
ENGAPI BOOL APIENTRY EngLineTo(SURFOBJ* pso, CLIPOBJ* pco, BRUSHOBJ* pbo, LONG x1, LONG y1, LONG x2, LONG y2,
                               RECTL* prclBounds, MIX mix);

// Drawing objects: clip enumeration, brush realizations, colour
// translation, paths, strings and glyphs.
ENGAPI CLIPOBJ* APIENTRY EngCreateClip(VOID);
// Frees a CLIPOBJ made by EngCreateClip; clip objects the engine hands in must not be passed here.
ENGAPI VOID APIENTRY EngDeleteClip(CLIPOBJ* pco);
// Must come before CLIPOBJ_bEnum. iDirection takes a CD_* value and iType CT_RECTANGLES; bAll asks
// for the whole region rather than only the part within the call's bounds.
ENGAPI ULONG APIENTRY CLIPOBJ_cEnumStart(CLIPOBJ* pco, BOOL bAll, ULONG iType, ULONG iDirection, ULONG cLimit);
ENGAPI BOOL APIENTRY CLIPOBJ_bEnum(CLIPOBJ* pco, ULONG cj, ULONG* pul);
// Allocates cj bytes owned by the brush and records them in pvRbrush, so later calls get them back
// through BRUSHOBJ_pvGetRbrush.
ENGAPI PVOID APIENTRY BRUSHOBJ_pvAllocRbrush(BRUSHOBJ* pbo, ULONG cj);
ENGAPI PVOID APIENTRY BRUSHOBJ_pvGetRbrush(BRUSHOBJ* pbo);
ENGAPI ULONG APIENTRY BRUSHOBJ_ulGetBrushColor(BRUSHOBJ* pbo);
ENGAPI ULONG APIENTRY XLATEOBJ_iXlate(XLATEOBJ* pxlo, ULONG iColor);
ENGAPI ULONG APIENTRY XLATEOBJ_cGetPalette(XLATEOBJ* pxlo, ULONG iPal, ULONG cPal, ULONG* pPal);
// A path is built with PATHOBJ_bMoveTo, then PATHOBJ_bPolyLineTo or PATHOBJ_bPolyBezierTo (points
// in threes), and closed with PATHOBJ_bCloseFigure; EngDeletePath frees it.
ENGAPI PATHOBJ* APIENTRY EngCreatePath(VOID);
ENGAPI VOID APIENTRY EngDeletePath(PATHOBJ* ppo);
ENGAPI BOOL APIENTRY PATHOBJ_bMoveTo(PATHOBJ* ppo, POINTFIX ptfx);
ENGAPI BOOL APIENTRY PATHOBJ_bPolyLineTo(PATHOBJ* ppo, POINTFIX* pptfx, ULONG cptfx);
ENGAPI BOOL APIENTRY PATHOBJ_bPolyBezierTo(PATHOBJ* ppo, POINTFIX* pptfx, ULONG cptfx);
ENGAPI BOOL APIENTRY PATHOBJ_bCloseFigure(PATHOBJ* ppo);
// Resets enumeration to the first batch; PATHOBJ_bEnum must not be called before this.
ENGAPI VOID APIENTRY PATHOBJ_vEnumStart(PATHOBJ* ppo);
ENGAPI BOOL APIENTRY PATHOBJ_bEnum(PATHOBJ* ppo, PATHDATA* ppd);
ENGAPI VOID APIENTRY PATHOBJ_vGetBounds(PATHOBJ* ppo, PRECTFX prectfx);
ENGAPI VOID APIENTRY STROBJ_vEnumStart(STROBJ* pstro);
ENGAPI BOOL APIENTRY STROBJ_bEnum(STROBJ* pstro, ULONG* pc, PGLYPHPOS* ppgpos);
ENGAPI ULONG APIENTRY FONTOBJ_cGetGlyphs(FONTOBJ* pfo, ULONG iMode, ULONG cGlyph, HGLYPH* phg, PVOID* ppvGlyph);

// ---- Driver entry points, as the engine calls them through the table ------

typedef BOOL(APIENTRY* PFN_DrvEnableDriver)(ULONG iEngineVersion, ULONG cj, DRVENABLEDATA* pded);
typedef VOID(APIENTRY* PFN_DrvDisableDriver)(VOID);
typedef BOOL(APIENTRY* PFN_DrvQueryDriverInfo)(DWORD dwMode, PVOID pBuffer, DWORD cbBuf, PDWORD pcbNeeded);
// Creates the driver's per-device state and returns it as the DHPDEV. The engine then calls
// DrvCompletePDEV with the engine's hdev, and DrvEnableSurface after that.
typedef DHPDEV(APIENTRY* PFN_DrvEnablePDEV)(DEVMODEW* pdm, LPWSTR pwszLogAddress, ULONG cPat,
                                            HSURF* phsurfPatterns, ULONG cjCaps, ULONG* pdevcaps,
                                            ULONG cjDevInfo, DEVINFO* pdi, HDEV hdev, LPWSTR pwszDeviceName,
                                            HANDLE hDriver);
typedef VOID(APIENTRY* PFN_DrvCompletePDEV)(DHPDEV dhpdev, HDEV hdev);
typedef VOID(APIENTRY* PFN_DrvDisablePDEV)(DHPDEV dhpdev);
// Moves state kept in the old device instance into the new one when device settings change; FALSE
// keeps the old one in use.
typedef BOOL(APIENTRY* PFN_DrvResetPDEV)(DHPDEV dhpdevOld, DHPDEV dhpdevNew);
typedef HSURF(APIENTRY* PFN_DrvEnableSurface)(DHPDEV dhpdev);
typedef VOID(APIENTRY* PFN_DrvDisableSurface)(DHPDEV dhpdev);
// For a printer, calls come in this order: DrvStartDoc, then for each page DrvStartPage, the
// drawing, and DrvSendPage, and DrvEndDoc last.
typedef BOOL(APIENTRY* PFN_DrvStartDoc)(SURFOBJ* pso, LPWSTR pwszDocName, DWORD dwJobId);
typedef BOOL(APIENTRY* PFN_DrvEndDoc)(SURFOBJ* pso, FLONG fl);
typedef BOOL(APIENTRY* PFN_DrvStartPage)(SURFOBJ* pso);
typedef BOOL(APIENTRY* PFN_DrvSendPage)(SURFOBJ* pso);
// On a banding surface, pptl receives the origin of the first band; DrvNextBand gives each later
// origin until the page is done.
typedef BOOL(APIENTRY* PFN_DrvStartBanding)(SURFOBJ* pso, POINTL* pptl);
typedef BOOL(APIENTRY* PFN_DrvNextBand)(SURFOBJ* pso, POINTL* pptl);
typedef ULONG(APIENTRY* PFN_DrvEscape)(SURFOBJ* pso, ULONG iEsc, ULONG cjIn, PVOID pvIn, ULONG cjOut,
                                       PVOID pvOut);
typedef BOOL(APIENTRY* PFN_DrvBitBlt)(SURFOBJ* psoTrg, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco,
                                      XLATEOBJ* pxlo, RECTL* prclTrg, POINTL* pptlSrc, POINTL* pptlMask,
                                      BRUSHOBJ* pbo, POINTL* pptlBrush, ROP4 rop4);
typedef BOOL(APIENTRY* PFN_DrvCopyBits)(SURFOBJ* psoDest, SURFOBJ* psoSrc, CLIPOBJ* pco, XLATEOBJ* pxlo,
                                        RECTL* prclDest, POINTL* pptlSrc);
typedef BOOL(APIENTRY* PFN_DrvStretchBlt)(SURFOBJ* psoDest, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco,
                                          XLATEOBJ* pxlo, COLORADJUSTMENT* pca, POINTL* pptlHTOrg,
                                          RECTL* prclDest, RECTL* prclSrc, POINTL* pptlMask, ULONG iMode);
typedef BOOL(APIENTRY* PFN_DrvStretchBltROP)(SURFOBJ* psoDest, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco,
                                             XLATEOBJ* pxlo, COLORADJUSTMENT* pca, POINTL* pptlHTOrg,
                                             RECTL* prclDest, RECTL* prclSrc, POINTL* pptlMask, ULONG iMode,
                                             BRUSHOBJ* pbo, DWORD rop4);
typedef BOOL(APIENTRY* PFN_DrvPlgBlt)(SURFOBJ* psoTrg, SURFOBJ* psoSrc, SURFOBJ* psoMsk, CLIPOBJ* pco,
                                      XLATEOBJ* pxlo, COLORADJUSTMENT* pca, POINTL* pptlBrushOrg,
                                      POINTFIX* pptfx, RECTL* prcl, POINTL* pptl, ULONG iMode);
typedef BOOL(APIENTRY* PFN_DrvAlphaBlend)(SURFOBJ* psoDest, SURFOBJ* psoSrc, CLIPOBJ* pco, XLATEOBJ* pxlo,
                                          RECTL* prclDest, RECTL* prclSrc, BLENDOBJ* pBlendObj);
typedef BOOL(APIENTRY* PFN_DrvGradientFill)(SURFOBJ* psoDest, CLIPOBJ* pco, XLATEOBJ* pxlo, TRIVERTEX* pVertex,
                                            ULONG nVertex, PVOID pMesh, ULONG nMesh, RECTL* prclExtents,
                                            POINTL* pptlDitherOrg, ULONG ulMode);
typedef BOOL(APIENTRY* PFN_DrvTransparentBlt)(SURFOBJ* psoDst, SURFOBJ* psoSrc, CLIPOBJ* pco, XLATEOBJ* pxlo,
                                              RECTL* prclDst, RECTL* prclSrc, ULONG iTransColor,
                                              ULONG ulReserved);
typedef BOOL(APIENTRY* PFN_DrvTextOut)(SURFOBJ* pso, STROBJ* pstro, FONTOBJ* pfo, CLIPOBJ* pco,
                                       RECTL* prclExtra, RECTL* prclOpaque, BRUSHOBJ* pboFore,
                                       BRUSHOBJ* pboOpaque, POINTL* pptlOrg, MIX mix);
typedef BOOL(APIENTRY* PFN_DrvPaint)(SURFOBJ* pso, CLIPOBJ* pco, BRUSHOBJ* pbo, POINTL* pptlBrushOrg, MIX mix);
typedef BOOL(APIENTRY* PFN_DrvFillPath)(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, BRUSHOBJ* pbo,
                                        POINTL* pptlBrushOrg, MIX mix, FLONG flOptions);
typedef BOOL(APIENTRY* PFN_DrvStrokePath)(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, XFORMOBJ* pxo, BRUSHOBJ* pbo,
                                          POINTL* pptlBrushOrg, LINEATTRS* plineattrs, MIX mix);
typedef BOOL(APIENTRY* PFN_DrvStrokeAndFillPath)(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, XFORMOBJ* pxo,
                                                 BRUSHOBJ* pboStroke, LINEATTRS* plineattrs, BRUSHOBJ* pboFill,
                                                 POINTL* pptlBrushOrg, MIX mixFill, FLONG flOptions);
typedef BOOL(APIENTRY* PFN_DrvLineTo)(SURFOBJ* pso, CLIPOBJ* pco, BRUSHOBJ* pbo, LONG x1, LONG y1, LONG x2,
                                      LONG y2, RECTL* prclBounds, MIX mix);
typedef ULONG(APIENTRY* PFN_DrvDitherColor)(DHPDEV dhpdev, ULONG iMode, ULONG rgb, ULONG* pul);
// The driver builds its realization from the pattern and mask surfaces, or from iHatch, stores it
// with BRUSHOBJ_pvAllocRbrush, and returns FALSE if it cannot realize the brush.
typedef BOOL(APIENTRY* PFN_DrvRealizeBrush)(BRUSHOBJ* pbo, SURFOBJ* psoTarget, SURFOBJ* psoPattern,
                                            SURFOBJ* psoMask, XLATEOBJ* pxlo, ULONG iHatch);
typedef VOID(APIENTRY* PFN_DrvSynchronize)(DHPDEV dhpdev, RECTL* prcl);
typedef VOID(APIENTRY* PFN_DrvSynchronizeSurface)(SURFOBJ* pso, RECTL* prcl, FLONG fl);
typedef ULONG(APIENTRY* PFN_DrvGetGlyphMode)(DHPDEV dhpdev, FONTOBJ* pfo);
// pid receives a value the driver picks, which the engine later passes to DrvFree to release the
// returned data.
typedef PIFIMETRICS(APIENTRY* PFN_DrvQueryFont)(DHPDEV dhpdev, ULONG_PTR iFile, ULONG iFace, ULONG_PTR* pid);
typedef PVOID(APIENTRY* PFN_DrvQueryFontTree)(DHPDEV dhpdev, ULONG_PTR iFile, ULONG iFace, ULONG iMode,
                                              ULONG_PTR* pid);
// iMode takes the FO_* glyph modes; on failure the call returns FD_ERROR.
typedef LONG(APIENTRY* PFN_DrvQueryFontData)(DHPDEV dhpdev, FONTOBJ* pfo, ULONG iMode, HGLYPH hg,
                                             GLYPHDATA* pgd, PVOID pv, ULONG cjSize);
