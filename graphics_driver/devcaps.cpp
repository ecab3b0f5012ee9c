// Page geometry of the current label, the drawing surface's bands, and the
// device capabilities reported to GDI.
#include <algorithm>
#include <cstring>

#include "driver.h"

namespace {

constexpr ULONG kGdiInfoVersion = 0x400;
constexpr FLONG kGraphicsCaps = GCAPS_BEZIERS | GCAPS_ALTERNATEFILL | GCAPS_WINDINGFILL | GCAPS_HALFTONE |
                                GCAPS_COLOR_DITHER | GCAPS_OPAQUERECT | GCAPS_MONO_DITHER |
                                GCAPS_DITHERONREALIZE | GCAPS_FORCEDITHER;
// The capability flags are checked against a fixed value, so changing any flag above stops the
// build until that value is updated too.
static_assert(kGraphicsCaps == 0x00A0053D);

// The formats of one colour depth as GDI, the halftoner and the dither setup need them;
// ComputePageGeometry, WriteGdiInfo and WriteDevInfo all read the same row, picked by pdev->depth.
struct DepthFormat {
  ULONG bitmapFormat;
  ULONG bitsPerPixel;
  ULONG colors;  // GDIINFO colours and palette registers
  ULONG halftoneFormat;
  ULONG ditherFormat;
  USHORT ditherWidth, ditherHeight;
  ULONG landscapeWidthMultiple;  // pixels, so that rows fill whole 32-bit words
};

// Indexed by COLOR_DEPTH.
constexpr DepthFormat kDepthFormats[] = {
    {BMF_1BPP, 1, 2, HT_FORMAT_1BPP, BMF_1BPP, 32, 16, 32},
    {BMF_8BPP, 8, 256, HT_FORMAT_8BPP, BMF_8BPP, 1, 1, 4},
    {BMF_24BPP, 24, 0xFFFFFFFF, HT_FORMAT_24BPP, BMF_24BPP, 1, 1, 4},
    {BMF_24BPP, 24, 0xFFFFFFFF, HT_FORMAT_24BPP, BMF_24BPP, 1, 1, 4},
};

// Rounds up to the next multiple, e.g. RoundUp(1001, 32) = 1032 / 32 * 32 = 1024 after integer
// division… that is 32 * 32 = 1024 only when 1001 ≤ 1024, which it is.
ULONG RoundUp(ULONG value, ULONG multiple) { return (value + multiple - 1) / multiple * multiple; }

void SetDefaultFont(LOGFONTW& font, LONG height, const WCHAR* face, BYTE charSet, BYTE pitchAndFamily) {
  // Zeroing first leaves every field not set below, such as width, escapement and italic, at zero.
  font = {};
  font.lfHeight = height;
  font.lfWeight = FW_NORMAL;
  font.lfCharSet = charSet;
  font.lfOutPrecision = OUT_CHARACTER_PRECIS;
  font.lfClipPrecision = CLIP_CHARACTER_PRECIS;
  font.lfQuality = DEFAULT_QUALITY;
  font.lfPitchAndFamily = pitchAndFamily;
  // lstrcpynW truncates a longer face name to LF_FACESIZE - 1 characters and always terminates it.
  lstrcpynW(font.lfFaceName, face, LF_FACESIZE);
}

// Splits the surface into bands: one for monochrome, otherwise as few as
// keep each band below BAND_BYTES_LIMIT, at most MAX_BANDS.
void ComputeBands(PPDEV pdev, ULONG stride) {
  ULONG height = static_cast<ULONG>(pdev->surfaceSize.cy);
  ULONG count = 1;
  if (pdev->depth != DEPTH_MONOCHROME) {
    // The product is taken in 64 bits so a wide stride times a tall band cannot wrap before the
    // comparison.
    while (count < MAX_BANDS &&
           static_cast<ULONGLONG>(stride) * ((height + count - 1) / count) >= BAND_BYTES_LIMIT)
      ++count;
  }
  // E.g. height 1000 split into 3 bands gives bandHeight 334, so bands start at 0, 334 and 668.
  ULONG bandHeight = (height + count - 1) / count;
  pdev->bandCount = 0;
  // The count guard keeps bandCount within the bands computed above; a height of 0 leaves
  // bandCount at 0.
  for (ULONG top = 0; top < height && pdev->bandCount < count; top += bandHeight) {
    BAND& band = pdev->bands[pdev->bandCount++];
    band.left = 0;
    band.top = static_cast<LONG>(top);
    band.width = pdev->surfaceSize.cx;
    // The last band takes only the rows left, e.g. 1000 - 668 = 332.
    band.height = static_cast<LONG>(std::min(bandHeight, height - top));
    band.stride = static_cast<LONG>(stride);
    band.flags = 0;
  }
}

}  // namespace

void ComputePageGeometry(PPDEV pdev) {
  // WriteGdiInfo reads pdev->geometry, so this function has to run before it.
  pdev->geometry = PageGeometryOf(*pdev->image, pdev->rotation);
  const PAGE_GEOMETRY& g = pdev->geometry;

  // The drawing surface: the printable area, for landscape pages rounded up
  // to whole 32-bit words across and whole 8-row groups down (the rows that
  // are turned into raster lines).
  const DepthFormat& format = kDepthFormats[pdev->depth];
  ULONG width = static_cast<ULONG>(g.printableDots.cx);
  ULONG height = static_cast<ULONG>(g.printableDots.cy);
  // Any rotation other than PAGE_PORTRAIT is handled as landscape, here and in WriteGdiInfo.
  if (pdev->rotation != PAGE_PORTRAIT) {
    width = RoundUp(width, format.landscapeWidthMultiple);
    height = RoundUp(height, 8);
  }
  pdev->surfaceSize = {static_cast<LONG>(width), static_cast<LONG>(height)};
  pdev->bitmapFormat = format.bitmapFormat;
  // Rows are padded to whole 32-bit words, e.g. width 1001 at 1 bit gives (1001 + 31) / 32 * 4 =
  // 128 bytes, and width 100 at 24 bits gives 300.
  ULONGLONG stride = (static_cast<ULONGLONG>(width) * format.bitsPerPixel + 31) / 32 * 4;
  // The cap keeps the stride within a LONG, since ComputeBands stores it in band.stride.
  ComputeBands(pdev, static_cast<ULONG>(std::min<ULONGLONG>(stride, 0x7FFFFFFF)));

  ImageBlockLayoutOf(*pdev->image, &pdev->imageLayout);
}

void WriteGdiInfo(PPDEV pdev, ULONG* buffer, ULONG size) {
  // A null buffer leaves nothing written.
  if (!buffer) return;
  const PAGE_GEOMETRY& g = pdev->geometry;
  const DepthFormat& format = kDepthFormats[pdev->depth];
  const kv::Resolution& r = pdev->resolution;
  bool landscape = pdev->rotation != PAGE_PORTRAIT;
  GDIINFO info = {};
  info.ulVersion = kGdiInfoVersion;
  info.ulTechnology = DT_RASPRINTER;
  info.ulHorzSize = static_cast<ULONG>(g.printableSize.cx / 10);
  info.ulVertSize = static_cast<ULONG>(g.printableSize.cy / 10);
  info.ulHorzRes = static_cast<ULONG>(g.printableDots.cx);
  info.ulVertRes = static_cast<ULONG>(g.printableDots.cy);
  info.cBitsPixel = format.bitsPerPixel;
  info.cPlanes = 1;
  info.ulNumColors = format.colors;
  // On a landscape page the axes are turned, so the x and y resolutions trade places.
  info.ulLogPixelsX = static_cast<ULONG>(landscape ? r.yDpi : r.xDpi);
  info.ulLogPixelsY = static_cast<ULONG>(landscape ? r.xDpi : r.yDpi);
  info.ulAspectX = info.ulLogPixelsX;
  info.ulAspectY = info.ulLogPixelsY;
  info.ulAspectXY = static_cast<ULONG>(r.diagonalDpi);
  info.xStyleStep = 1;
  info.yStyleStep = 1;
  // E.g. 600 dpi across gives a style step denominator of 12.
  info.denStyleStep = r.xDpi / 50;
  info.ptlPhysOffset = g.offsetDots;
  info.szlPhysSize = g.pageDots;
  info.ulNumPalReg = format.colors;
  info.ciDevice = pdev->halftoneInfo.ColorInfo;
  info.ulDevicePelsDPI = pdev->halftoneInfo.DevPelsDPI;
  info.ulHTPatternSize = pdev->halftoneInfo.HTPatternSize;
  info.ulHTOutputFormat = format.halftoneFormat;
  info.flHTFlags = HT_FLAG_HAS_BLACK_DYE;
  // At most size bytes are copied; any bytes of a larger buffer past GDIINFO are zeroed on the
  // next line.
  std::memcpy(buffer, &info, std::min<size_t>(size, sizeof(info)));
  if (size > sizeof(info)) std::memset(reinterpret_cast<BYTE*>(buffer) + sizeof(info), 0, size - sizeof(info));
}

void WriteDevInfo(PPDEV pdev, HPALETTE palette, DEVINFO* buffer, ULONG size) {
  if (!buffer) return;
  const kv::DriverDevmode& devmode = pdev->image->devmode;
  const DepthFormat& format = kDepthFormats[pdev->depth];
  DEVINFO info = {};
  info.flGraphicsCaps = kGraphicsCaps;
  if (devmode.halftoneText == 1) info.flGraphicsCaps |= GCAPS_ARBRUSHOPAQUE | GCAPS_ARBRUSHTEXT;
  if (devmode.graphicsMode == 2) info.flGraphicsCaps &= ~static_cast<FLONG>(GCAPS_DITHERONREALIZE);
  // A negative height asks for a character height; 10 points at 600 dpi is (6000 + 71) / 72 = 84
  // dots, rounded up.
  LONG height = -((pdev->resolution.xDpi * 10 + 71) / 72);  // 10 points
  SetDefaultFont(info.lfDefaultFont, height, u"ＭＳ 明朝", SHIFTJIS_CHARSET, FF_ROMAN | FIXED_PITCH);
  SetDefaultFont(info.lfAnsiVarFont, height, u"Helvetica", ANSI_CHARSET, FF_SWISS | VARIABLE_PITCH);
  SetDefaultFont(info.lfAnsiFixFont, height, u"Courier", ANSI_CHARSET, FF_MODERN | FIXED_PITCH);
  // No device fonts are reported.
  info.cFonts = 0;
  info.iDitherFormat = format.ditherFormat;
  info.cxDither = format.ditherWidth;
  info.cyDither = format.ditherHeight;
  info.hpalDefault = palette;
  // At most size bytes are copied.
  std::memcpy(buffer, &info, std::min<size_t>(size, sizeof(info)));
}

HPALETTE CreateDevicePalette(COLOR_DEPTH depth) {
  switch (depth) {
    case DEPTH_MONOCHROME: {
      // Index 0 is black and index 1 white.
      ULONG colors[2] = {0x000000, 0xFFFFFF};
      return EngCreatePalette(PAL_INDEXED, 2, colors, 0, 0, 0);
    }
    case DEPTH_GREY: {
      ULONG colors[256];
      // Grey index i maps to an equal-channel colour, e.g. 128 gives 0x808080.
      for (ULONG i = 0; i < 256; ++i) colors[i] = i * 0x010101;
      return EngCreatePalette(PAL_INDEXED, 256, colors, 0, 0, 0);
    }
    case DEPTH_COLOR_BGR: return EngCreatePalette(PAL_BGR, 0, nullptr, 0, 0, 0);
    // Every depth not listed above gets an RGB palette.
    default: return EngCreatePalette(PAL_RGB, 0, nullptr, 0, 0, 0);
  }
}
