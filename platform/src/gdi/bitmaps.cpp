// Bitmaps on the application side: memory contexts, compatible bitmaps,
// device-dependent and DIB-section bitmaps, DIB uploads (1, 4, 8, 16, 24
// and 32 bits per pixel) and the transfers between contexts. Same-size
// copies go to DrvCopyBits or DrvBitBlt, other sizes (and any copy in
// HALFTONE mode) to DrvStretchBltROP or DrvStretchBlt, where the surface
// hooks them; otherwise to the engine.
#include <algorithm>
#include <cstring>

#include "context.h"
#include "platform/gdi.h"

namespace platform::gdi {
namespace {

// The largest width or height accepted for a new bitmap or a DIB upload.
constexpr LONG kMaxDimension = 1 << 16;

// The bitmap a source context draws on, and its palette as seen from the
// destination: a device-dependent monochrome bitmap takes the
// destination's text (0) and background (1) colours.
bool SourceOf(HDC hdcSrc, const DeviceContext& dest, BitmapPtr& bitmap, Palette& palette) {
  DeviceContext* src = ContextOf(hdcSrc);
  if (!src) return false;
  // Only a memory context's selected bitmap is readable; any other context yields null here.
  GdiObject* object = src->memory ? ObjectOf(src->bitmap, ObjectKind::Bitmap) : nullptr;
  if (!object) {  // a printer's surface cannot be read back
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  bitmap = object->bitmap;
  // The palette is copied, so the monochrome colours set below affect only this transfer and never
  // the bitmap itself.
  palette = bitmap->palette;
  if (bitmap->deviceDependent && bitmap->so->iBitmapFormat == BMF_1BPP) {
    // Repacks a COLORREF into red, green, blue order from the high byte down: RGB(255, 0, 0)
    // becomes 0xFF0000.
    auto entry = [](COLORREF c) { return static_cast<ULONG>(GetRValue(c)) << 16 | GetGValue(c) << 8 | GetBValue(c); };
    // Index 0, a 0 bit, takes the text colour and index 1 the background colour.
    palette.colors = {entry(dest.textColor), entry(dest.bkColor)};
  }
  return true;
}

// The parameters of one transfer, taken by value into the per-band drawing.
struct Blit {
  RECTL dest;    // may be mirrored
  RECTL source;  // in the source bitmap, top-down; may be mirrored
  BitmapPtr bitmap;
  Palette palette;
  BitmapPtr mask;
  POINTL maskPoint = {0, 0};
  ROP4 rop4 = kSourceCopy;
};

bool SameSize(const Blit& t) {
  // True only for equal width and height with a destination that is not mirrored, which makes the
  // source unmirrored too: destination 0 to 10 with source 5 to 15 is a copy, while destination 10
  // to 0 goes to a stretch.
  return t.dest.right - t.dest.left == t.source.right - t.source.left &&
         t.dest.bottom - t.dest.top == t.source.bottom - t.source.top && t.dest.left <= t.dest.right &&
         t.dest.top <= t.dest.bottom;
}

BOOL Transfer(DeviceContext& dc, Blit t) {
  DrawState state;
  // The state is taken now; the lambda below works from that copy on every band.
  if (!TakeState(dc, state)) return FALSE;
  BYTE fore = ROP4_FOREGROUND(t.rop4), back = ROP4_BACKGROUND(t.rop4);
  std::optional<BrushSpec> brush;
  if (UsesPattern(fore) || UsesPattern(back)) {
    brush = BrushSpecOf(dc.brush, dc.bkColor, dc.bkMode == TRANSPARENT, state);
    // A pattern ROP with no usable brush draws nothing, yet the call still reports success.
    if (!brush) return TRUE;
  }
  // keep holds references to the bitmap and the mask, so they stay alive for the drawing that uses
  // the captured state.
  state.keep.push_back(t.bitmap);
  if (t.mask) state.keep.push_back(t.mask);
  ULONG mode = static_cast<ULONG>(dc.stretchMode);
  COLORADJUSTMENT adjustment = dc.colorAdjustment;
  // HALFTONE sends even a same-size transfer down the stretch path.
  bool copy = SameSize(t) && mode != HALFTONE;
  DeviceContext* context = &dc;
  // Captured by value and run once per band; each run shifts the destination and the brush origin
  // by the band's offset.
  return Draw(dc, [=](const POINTL& band) mutable {
    SURFOBJ* pso = state.target.pso;
    SURFOBJ* source = t.bitmap->so;
    SURFOBJ* mask = t.mask ? t.mask->so : nullptr;
    BandClip clip(state, band);
    Xlate xlate(t.palette, state.target.palette);
    RECTL dest = Shift(t.dest, band);
    POINTL origin = Shift(state.brushOrigin, band), sourcePoint = {t.source.left, t.source.top};
    std::optional<EngineBrush> engineBrush;
    if (brush) engineBrush.emplace(*brush, pso, state.target.palette);
    BRUSHOBJ* pbo = engineBrush ? engineBrush->get() : nullptr;
    Surface* surface = SurfaceOf(pso);
    // A memory context never reads the surface's hooks, so it never uses the DrvStretchBlt branch
    // below.
    FLONG hooks = surface && !context->memory ? surface->hooks : 0;
    // A plain same-size source copy without a mask needs no brush or ROP, so it goes to the
    // CopyBits route.
    if (copy && t.rop4 == kSourceCopy && !mask)
      return Route<PFN_DrvCopyBits>(*context, pso, HOOK_COPYBITS, INDEX_DrvCopyBits, EngCopyBits, source, clip.get(),
                                    xlate.get(), &dest, &sourcePoint);
    if (copy)
      return Route<PFN_DrvBitBlt>(*context, pso, HOOK_BITBLT, INDEX_DrvBitBlt, EngBitBlt, source, mask, clip.get(),
                                  xlate.get(), &dest, &sourcePoint, &t.maskPoint, pbo, &origin, t.rop4);
    auto stretch = DriverFunction<PFN_DrvStretchBlt>(*context, INDEX_DrvStretchBlt);
    // DrvStretchBlt takes no ROP or brush, so it is used only for a plain source copy, when the
    // surface hooks STRETCHBLT but not STRETCHBLTROP and the driver provides the function.
    if (!(hooks & HOOK_STRETCHBLTROP) && (hooks & HOOK_STRETCHBLT) && stretch && t.rop4 == kSourceCopy)
      return stretch(pso, source, mask, clip.get(), xlate.get(), &adjustment, &origin, &dest, &t.source, &t.maskPoint,
                     mode);
    // Every other transfer, including stretches with any other ROP or a mask, goes to the
    // StretchBltROP route.
    return Route<PFN_DrvStretchBltROP>(*context, pso, HOOK_STRETCHBLTROP, INDEX_DrvStretchBltROP, EngStretchBltROP,
                                       source, mask, clip.get(), xlate.get(), &adjustment, &origin, &dest, &t.source,
                                       &t.maskPoint, mode, pbo, static_cast<DWORD>(t.rop4));
  });
}

// A call that reads a source context's bitmap: the state and source taken
// now, and per band the clip and the colour translation.
struct SourceDraw {
  DrawState state;
  BitmapPtr bitmap;
  Palette palette;
};

// The source is taken before the state; if either fails, false is returned.
bool TakeSource(DeviceContext& dc, HDC hdcSrc, SourceDraw& draw) {
  if (!SourceOf(hdcSrc, dc, draw.bitmap, draw.palette) || !TakeState(dc, draw.state)) return false;
  // Keeps the source bitmap referenced for as long as the band drawing holds the state.
  draw.state.keep.push_back(draw.bitmap);
  return true;
}

template <typename Call>
BOOL DrawSource(DeviceContext& dc, const SourceDraw& draw, Call call) {
  DeviceContext* context = &dc;
  return Draw(dc, [=](const POINTL& band) mutable {
    BandClip clip(draw.state, band);
    Xlate xlate(draw.palette, draw.state.target.palette);
    return call(*context, draw.state.target.pso, draw.bitmap->so, clip.get(), xlate.get(), band);
  });
}

// The ROP3 from bits 16 to 23 fills both bytes, so foreground and background match: SRCCOPY
// (0x00CC0020) becomes 0xCCCC.
ROP4 Rop4Of(DWORD rop) {
  BYTE rop3 = static_cast<BYTE>(rop >> 16);
  return static_cast<ROP4>(rop3) | static_cast<ROP4>(rop3) << 8;
}

// rows below 0 keep the header's height; otherwise the height becomes rows, keeping its sign.
BitmapPtr DibSource(const BITMAPINFO* info, const void* bits, UINT usage, LONG rows) {
  // The header is checked before the colour table behind it is read.
  if (!info || info->bmiHeader.biSize < sizeof(BITMAPINFOHEADER) || !DibFormat(info->bmiHeader) ||
      (info->bmiHeader.biBitCount <= 8 && info->bmiHeader.biClrUsed > (1u << info->bmiHeader.biBitCount))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // Only the first biSize bytes and the colour table are read from the caller.
  std::vector<BYTE> copy(info->bmiHeader.biSize + 256 * sizeof(RGBQUAD) + 16);
  // Colour table bytes: up to 8 bits per pixel it holds biClrUsed entries, or 2 to the bit count
  // when that is 0 (4 bits give 16 entries, 64 bytes); BI_BITFIELDS gives 12 bytes of masks; other
  // DIBs have no table. The copy has room for 256 entries.
  size_t table = info->bmiHeader.biBitCount <= 8 ? sizeof(RGBQUAD) * std::min<DWORD>(info->bmiHeader.biClrUsed ? info->bmiHeader.biClrUsed : 1u << std::min<WORD>(info->bmiHeader.biBitCount, 8), 256)
                 : info->bmiHeader.biCompression == BI_BITFIELDS ? 12 : 0;
  std::memcpy(copy.data(), info, info->bmiHeader.biSize + table);
  auto* header = reinterpret_cast<BITMAPINFOHEADER*>(copy.data());
  // A bottom-up height of 100 with rows 1 becomes 1, and a top-down -100 becomes -1.
  if (rows >= 0) header->biHeight = header->biHeight < 0 ? -rows : rows;
  return BitmapFromDib(reinterpret_cast<const BITMAPINFO*>(copy.data()), bits, usage);
}

}  // namespace
}  // namespace platform::gdi

using namespace platform::gdi;

extern "C" {

HDC WINAPI CreateCompatibleDC(HDC hdc) {
  // The new context is a memory context; without a reference hdc it keeps the default device info.
  auto dc = std::make_unique<DeviceContext>();
  dc->memory = true;
  if (hdc) {
    DeviceContext* reference = ContextOf(hdc);
    if (!reference) return nullptr;
    // The reference context's device info is copied, so drawing on this context matches that
    // device.
    dc->instance.gdiInfo = reference->instance.gdiInfo;
    dc->instance.devInfo = reference->instance.devInfo;
  }
  SelectDefaults(*dc);
  return deviceContexts.Insert<HDC>(std::move(dc));
}

HBITMAP WINAPI CreateCompatibleBitmap(HDC hdc, int cx, int cy) {
  DeviceContext* dc = ContextOf(hdc);
  if (!dc) return nullptr;
  Target target;
  // A context whose target cannot be found is refused like a bad size.
  if (cx <= 0 || cy <= 0 || cx > kMaxDimension || cy > kMaxDimension || !TargetOf(*dc, target)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  GdiObject object;
  object.kind = ObjectKind::Bitmap;
  // The bitmap takes the pixel format and palette of the reference context's target.
  object.bitmap = MakeBitmap({cx, cy}, target.pso->iBitmapFormat, target.palette);
  if (!object.bitmap) return nullptr;
  return static_cast<HBITMAP>(InsertObject(std::move(object)));
}

// Rows of the caller's bits are word-aligned, as device-dependent bitmaps
// keep them.
HBITMAP WINAPI CreateBitmap(int nWidth, int nHeight, UINT nPlanes, UINT nBitCount, const void* lpBits) {
  // Any bit count outside 1, 4, 8, 16, 24 and 32 maps to 0 and is refused below.
  ULONG format = nBitCount == 1 ? BMF_1BPP : nBitCount == 4 ? BMF_4BPP : nBitCount == 8 ? BMF_8BPP
                 : nBitCount == 16 ? BMF_16BPP : nBitCount == 24 ? BMF_24BPP : nBitCount == 32 ? BMF_32BPP : 0;
  if (nWidth <= 0 || nHeight <= 0 || nWidth > kMaxDimension || nHeight > kMaxDimension || nPlanes != 1 || !format) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  GdiObject object;
  object.kind = ObjectKind::Bitmap;
  object.bitmap = MakeBitmap({nWidth, nHeight}, format, DefaultPalette(format));
  if (!object.bitmap) return nullptr;
  // Marked so that SourceOf colours a 1-bit one with the destination's text and background
  // colours.
  object.bitmap->deviceDependent = true;
  if (lpBits) {
    // Source rows are padded to 16 bits: 10 pixels at 1 bit take 2 bytes, and 3 pixels at 24 bits
    // take 10; each row lands at its own lDelta in the surface.
    size_t stride = (static_cast<size_t>(nWidth) * nBitCount + 15) / 16 * 2;
    SURFOBJ* so = object.bitmap->so;
    for (LONG y = 0; y < nHeight; ++y)
      std::memcpy(static_cast<BYTE*>(so->pvScan0) + static_cast<ptrdiff_t>(y) * so->lDelta,
                  static_cast<const BYTE*>(lpBits) + stride * static_cast<size_t>(y), stride);
  }
  return static_cast<HBITMAP>(InsertObject(std::move(object)));
}

// The bits stay where the application can write them, in DIB layout.
HBITMAP WINAPI CreateDIBSection(HDC hdc, const BITMAPINFO* pbmi, UINT usage, void** ppvBits, HANDLE hSection,
                                DWORD offset) {
  // Cleared first, so every failure leaves *ppvBits null.
  if (ppvBits) *ppvBits = nullptr;
  // A section handle is refused, and so is a header smaller than BITMAPINFOHEADER.
  if (hSection || !pbmi || pbmi->bmiHeader.biSize < sizeof(BITMAPINFOHEADER)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // The description's palette and checks come from a 1-row copy.
  BITMAPINFOHEADER h = pbmi->bmiHeader;
  // One row at 32 bits per pixel is large enough for any format; the width is clamped to 1 through
  // 65536, so a width of 100 gives (3200 + 31) / 32 * 4 = 400 bytes, and a huge or negative width
  // still gives a bounded buffer.
  std::vector<BYTE> row((static_cast<size_t>(std::clamp<LONG>(h.biWidth, 1, kMaxDimension)) * 32 + 31) / 32 * 4);
  BitmapPtr probe = DibSource(pbmi, row.data(), usage, 1);
  // The height's absolute value, taken in long long so that negating the lowest LONG cannot
  // overflow; any top-down height beyond -65536 becomes 0 and is refused.
  LONG height = h.biHeight < 0 ? -static_cast<long long>(h.biHeight) > kMaxDimension ? 0 : -h.biHeight : h.biHeight;
  if (!probe || h.biWidth > kMaxDimension || height <= 0 || height > kMaxDimension) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto bitmap = std::make_shared<EngineBitmap>();
  // BMF_TOPDOWN is set only for a negative height.
  bitmap->handle = EngCreateBitmap({h.biWidth, height}, 0, DibFormat(h), h.biHeight < 0 ? BMF_TOPDOWN : 0, nullptr);
  if (!bitmap->handle) return nullptr;
  bitmap->so = EngLockSurface(reinterpret_cast<HSURF>(bitmap->handle));
  // The palette comes from the probe, which was built from the caller's header and colour table.
  bitmap->palette = probe->palette;
  if (ppvBits) *ppvBits = bitmap->so->pvBits;
  GdiObject object;
  object.kind = ObjectKind::Bitmap;
  object.bitmap = std::move(bitmap);
  return static_cast<HBITMAP>(InsertObject(std::move(object)));
}

// Source coordinates count from the DIB's first row in memory: the bottom
// row of a bottom-up DIB.
int WINAPI StretchDIBits(HDC hdc, int xDest, int yDest, int DestWidth, int DestHeight, int xSrc, int ySrc,
                         int SrcWidth, int SrcHeight, const void* lpBits, const BITMAPINFO* lpbmi, UINT iUsage,
                         DWORD rop) {
  DeviceContext* dc = ContextOf(hdc);
  if (!dc) return 0;
  // rows -1 keeps the header's own height.
  BitmapPtr bitmap = DibSource(lpbmi, lpBits, iUsage, -1);
  if (!bitmap) return 0;
  LONG height = bitmap->so->sizlBitmap.cy;
  bool bottomUp = lpbmi->bmiHeader.biHeight > 0;
  // Turns a bottom-up row into a top-down one: height 100, ySrc 10 and SrcHeight 20 give rows 70
  // to 90.
  LONG top = bottomUp ? height - ySrc - SrcHeight : ySrc;
  Blit t;
  t.dest = {xDest, yDest, xDest + DestWidth, yDest + DestHeight};
  t.source = {xSrc, top, xSrc + SrcWidth, top + SrcHeight};
  // With a negative SrcHeight on a bottom-up DIB, height 100, ySrc 10 and SrcHeight -20 give rows
  // 90 to 110.
  if (bottomUp && SrcHeight < 0) t.source = {xSrc, height - ySrc, xSrc + SrcWidth, height - ySrc - SrcHeight};
  t.bitmap = bitmap;
  t.palette = bitmap->palette;
  t.rop4 = Rop4Of(rop);
  // Success returns the source height without its sign.
  return Transfer(*dc, t) ? std::abs(SrcHeight) : 0;
}

// The bits hold cLines rows from StartScan (counted from the bottom of a
// bottom-up DIB); the rectangle is drawn at its size.
int WINAPI SetDIBitsToDevice(HDC hdc, int xDest, int yDest, DWORD w, DWORD h, int xSrc, int ySrc, UINT StartScan,
                             UINT cLines, const void* lpvBits, const BITMAPINFO* lpbmi, UINT ColorUse) {
  DeviceContext* dc = ContextOf(hdc);
  if (!dc) return 0;
  // Zero lines, a missing header and counts above 65536 are refused before the header is read.
  if (!lpbmi || cLines == 0 || cLines > static_cast<UINT>(kMaxDimension) || StartScan > static_cast<UINT>(kMaxDimension) ||
      w > static_cast<DWORD>(kMaxDimension) || h > static_cast<DWORD>(kMaxDimension)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // The header height is forced to cLines, so the bitmap holds just the rows supplied.
  BitmapPtr bitmap = DibSource(lpbmi, lpvBits, ColorUse, static_cast<LONG>(cLines));
  if (!bitmap) return 0;
  bool bottomUp = lpbmi->bmiHeader.biHeight > 0;
  LONG lines = static_cast<LONG>(cLines), start = static_cast<LONG>(StartScan);
  // Bottom-up: StartScan 10, cLines 40, ySrc 20 and h 10 give top 10 + 40 - 20 - 10 = 20; top-down
  // only subtracts StartScan from ySrc.
  LONG top = bottomUp ? start + lines - ySrc - static_cast<LONG>(h) : ySrc - start;
  Blit t;
  t.dest = {xDest, yDest, xDest + static_cast<LONG>(w), yDest + static_cast<LONG>(h)};
  t.source = {xSrc, top, xSrc + static_cast<LONG>(w), top + static_cast<LONG>(h)};
  t.bitmap = bitmap;
  t.palette = bitmap->palette;
  // Success returns cLines, whatever part of them was drawn.
  return Transfer(*dc, t) ? static_cast<int>(cLines) : 0;
}

BOOL WINAPI StretchBlt(HDC hdcDest, int xDest, int yDest, int wDest, int hDest, HDC hdcSrc, int xSrc, int ySrc,
                       int wSrc, int hSrc, DWORD rop) {
  DeviceContext* dc = ContextOf(hdcDest);
  if (!dc) return FALSE;
  BYTE rop3 = static_cast<BYTE>(rop >> 16);
  // ROPs that never read the source go to PatBlt, and hdcSrc is not looked at.
  if (!UsesSource(rop3)) return PatBlt(hdcDest, xDest, yDest, wDest, hDest, rop);
  Blit t;
  if (!SourceOf(hdcSrc, *dc, t.bitmap, t.palette)) return FALSE;
  t.dest = {xDest, yDest, xDest + wDest, yDest + hDest};
  t.source = {xSrc, ySrc, xSrc + wSrc, ySrc + hSrc};
  t.rop4 = Rop4Of(rop);
  return Transfer(*dc, t);
}

BOOL WINAPI BitBlt(HDC hdc, int x, int y, int cx, int cy, HDC hdcSrc, int x1, int y1, DWORD rop) {
  // Equal sizes on both sides, so this takes the copy path unless the mode is HALFTONE.
  return StretchBlt(hdc, x, y, cx, cy, hdcSrc, x1, y1, cx, cy, rop);
}

// The mask's 1 bits take the foreground ROP (low ROP3 of the ROP4's high
// word), its 0 bits the background one.
BOOL WINAPI MaskBlt(HDC hdcDest, int xDest, int yDest, int width, int height, HDC hdcSrc, int xSrc, int ySrc,
                    HBITMAP hbmMask, int xMask, int yMask, DWORD rop) {
  DeviceContext* dc = ContextOf(hdcDest);
  if (!dc) return FALSE;
  // Without a mask the top byte of the ROP is dropped and the ROP3 alone goes to BitBlt.
  if (!hbmMask) return BitBlt(hdcDest, xDest, yDest, width, height, hdcSrc, xSrc, ySrc, rop & 0x00FFFFFF);
  GdiObject* mask = ObjectOf(hbmMask, ObjectKind::Bitmap);
  if (!mask) return FALSE;
  if (mask->bitmap->so->iBitmapFormat != BMF_1BPP) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  Blit t;
  if (!SourceOf(hdcSrc, *dc, t.bitmap, t.palette)) return FALSE;
  t.dest = {xDest, yDest, xDest + width, yDest + height};
  t.source = {xSrc, ySrc, xSrc + width, ySrc + height};
  t.mask = mask->bitmap;
  t.maskPoint = {xMask, yMask};
  // Byte 2 of rop fills the ROP4's low byte and byte 3 its high byte: 0xAACC0000 gives 0xAACC,
  // foreground 0xCC and background 0xAA.
  t.rop4 = static_cast<ROP4>((rop >> 16) & 0xFF) | static_cast<ROP4>((rop >> 24) & 0xFF) << 8;
  return Transfer(*dc, t);
}

BOOL WINAPI PlgBlt(HDC hdcDest, const POINT* lpPoint, HDC hdcSrc, int xSrc, int ySrc, int width, int height,
                   HBITMAP hbmMask, int xMask, int yMask) {
  DeviceContext* dc = ContextOf(hdcDest);
  if (!dc) return FALSE;
  if (!lpPoint) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  BitmapPtr mask;
  if (hbmMask) {
    GdiObject* object = ObjectOf(hbmMask, ObjectKind::Bitmap);
    if (!object) return FALSE;
    mask = object->bitmap;
  }
  SourceDraw draw;
  if (!TakeSource(*dc, hdcSrc, draw)) return FALSE;
  // Added even when no mask is given, in which case a null entry goes into keep.
  draw.state.keep.push_back(mask);
  POINTFIX corners[3];
  // POINTFIX has 4 fraction bits, so multiplying by 16 converts whole pixels: (3, 5) becomes (48,
  // 80).
  for (int i = 0; i < 3; ++i) corners[i] = {lpPoint[i].x * 16, lpPoint[i].y * 16};
  RECTL source = {xSrc, ySrc, xSrc + width, ySrc + height};
  POINTL maskPoint = {xMask, yMask}, brushOrigin = draw.state.brushOrigin;
  ULONG mode = static_cast<ULONG>(dc->stretchMode);
  COLORADJUSTMENT adjustment = dc->colorAdjustment;
  return DrawSource(*dc, draw, [=](const DeviceContext& context, SURFOBJ* pso, SURFOBJ* bits, CLIPOBJ* pco,
                                   XLATEOBJ* pxlo, POINTL band) mutable {
    POINTFIX moved[3];
    // The band offset is subtracted in the same fixed-point units.
    for (int i = 0; i < 3; ++i) moved[i] = {corners[i].x - band.x * 16, corners[i].y - band.y * 16};
    POINTL origin = Shift(brushOrigin, band);
    return Route<PFN_DrvPlgBlt>(context, pso, HOOK_PLGBLT, INDEX_DrvPlgBlt, EngPlgBlt, bits, mask ? mask->so : nullptr,
                                pco, pxlo, &adjustment, &origin, moved, &source, &maskPoint, mode);
  });
}

BOOL WINAPI AlphaBlend(HDC hdcDest, int xoriginDest, int yoriginDest, int wDest, int hDest, HDC hdcSrc,
                       int xoriginSrc, int yoriginSrc, int wSrc, int hSrc, BLENDFUNCTION ftn) {
  DeviceContext* dc = ContextOf(hdcDest);
  SourceDraw draw;
  // An unknown destination returns FALSE before any source is taken.
  if (!dc || !TakeSource(*dc, hdcSrc, draw)) return FALSE;
  RECTL dest = {xoriginDest, yoriginDest, xoriginDest + wDest, yoriginDest + hDest};
  RECTL source = {xoriginSrc, yoriginSrc, xoriginSrc + wSrc, yoriginSrc + hSrc};
  return DrawSource(*dc, draw, [=](const DeviceContext& context, SURFOBJ* pso, SURFOBJ* bits, CLIPOBJ* pco,
                                   XLATEOBJ* pxlo, POINTL band) mutable {
    // Only the destination is shifted; the source rectangle stays in the bitmap's own coordinates.
    RECTL moved = Shift(dest, band);
    BLENDOBJ blend = {ftn};
    return Route<PFN_DrvAlphaBlend>(context, pso, HOOK_ALPHABLEND, INDEX_DrvAlphaBlend, EngAlphaBlend, bits, pco, pxlo,
                                    &moved, &source, &blend);
  });
}

// The transparent colour is matched in the source's own pixel values.
BOOL WINAPI TransparentBlt(HDC hdcDest, int xoriginDest, int yoriginDest, int wDest, int hDest, HDC hdcSrc,
                           int xoriginSrc, int yoriginSrc, int wSrc, int hSrc, UINT crTransparent) {
  DeviceContext* dc = ContextOf(hdcDest);
  SourceDraw draw;
  if (!dc || !TakeSource(*dc, hdcSrc, draw)) return FALSE;
  RECTL dest = {xoriginDest, yoriginDest, xoriginDest + wDest, yoriginDest + hDest};
  RECTL source = {xoriginSrc, yoriginSrc, xoriginSrc + wSrc, yoriginSrc + hSrc};
  // Worked out once before banding: the colour, with its top byte cleared, is turned into a source
  // value through the source palette.
  ULONG transparent = NearestPaletteColor(draw.palette, crTransparent & 0xFFFFFF);
  return DrawSource(*dc, draw, [=](const DeviceContext& context, SURFOBJ* pso, SURFOBJ* bits, CLIPOBJ* pco,
                                   XLATEOBJ* pxlo, POINTL band) mutable {
    RECTL moved = Shift(dest, band);
    return Route<PFN_DrvTransparentBlt>(context, pso, HOOK_TRANSPARENTBLT, INDEX_DrvTransparentBlt,
                                        EngTransparentBlt, bits, pco, pxlo, &moved, &source, transparent, 0UL);
  });
}

BOOL WINAPI GradientFill(HDC hdc, PTRIVERTEX pVertex, ULONG nVertex, PVOID pMesh, ULONG nMesh, ULONG ulMode) {
  DeviceContext* dc = ContextOf(hdc);
  if (!dc) return FALSE;
  constexpr ULONG kMaxItems = 1 << 20;
  // Zero vertices are refused because vertices[0] is read below; zero mesh items pass.
  if (!pVertex || !pMesh || nVertex == 0 || nVertex > kMaxItems || nMesh > kMaxItems || ulMode > GRADIENT_FILL_TRIANGLE) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  DrawState state;
  if (!TakeState(*dc, state)) return FALSE;
  std::vector<TRIVERTEX> vertices(pVertex, pVertex + nVertex);
  // The mesh is copied as raw bytes; both mesh structures are a whole number of ULONGs, and the 1
  // << 20 cap on nMesh keeps the byte count small.
  size_t meshBytes = nMesh * (ulMode == GRADIENT_FILL_TRIANGLE ? sizeof(GRADIENT_TRIANGLE) : sizeof(GRADIENT_RECT));
  std::vector<ULONG> mesh(meshBytes / sizeof(ULONG));
  std::memcpy(mesh.data(), pMesh, meshBytes);
  // A bounding box with exclusive right and bottom edges: vertices (0, 0) and (10, 5) give {0, 0,
  // 11, 6}.
  RECTL extents = {vertices[0].x, vertices[0].y, vertices[0].x, vertices[0].y};
  for (const TRIVERTEX& v : vertices)
    extents = {std::min(extents.left, v.x), std::min(extents.top, v.y), std::max(extents.right, v.x + 1),
               std::max(extents.bottom, v.y + 1)};
  // The vertex colours are plain RGB, translated to the target's palette in each band.
  Palette rgb;
  rgb.mode = PAL_RGB;
  DeviceContext* context = dc;
  return Draw(*dc, [=](const POINTL& band) mutable {
    SURFOBJ* pso = state.target.pso;
    BandClip clip(state, band);
    Xlate xlate(rgb, state.target.palette);
    std::vector<TRIVERTEX> moved = vertices;
    // Each band gets its own shifted copy of the vertices, so the captured originals stay
    // unchanged.
    for (TRIVERTEX& v : moved) v.x -= band.x, v.y -= band.y;
    RECTL bounds = Shift(extents, band);
    POINTL origin = Shift(state.brushOrigin, band);
    return Route<PFN_DrvGradientFill>(*context, pso, HOOK_GRADIENTFILL, INDEX_DrvGradientFill, EngGradientFill,
                                      clip.get(), xlate.get(), moved.data(), nVertex, static_cast<PVOID>(mesh.data()),
                                      nMesh, &bounds, &origin, ulMode);
  });
}

}  // extern "C"
