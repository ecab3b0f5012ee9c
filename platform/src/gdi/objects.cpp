// GDI objects of the application side: stock objects, pens, brushes,
// fonts, bitmaps and regions; selection into device contexts and deletion.
#include "objects.h"

#include <algorithm>
#include <cstring>

#include "dc.h"

namespace platform::gdi {

namespace {

// Every GDI object of the application side lives in this table under its handle; every lookup
// below checks Find's result for null before using it, so unknown or deleted handles are refused
// rather than read.
HandleTable<GdiObject> objects;

// All other fields keep GdiObject's defaults; a stock object is one that DeleteObject reports as
// deleted without removing it.
GdiObject NewObject(ObjectKind kind, bool stock = false) {
  GdiObject object;
  object.kind = kind;
  object.stock = stock;
  return object;
}

// The table takes ownership of a heap copy of the object, and the handle it returns is what
// callers see from then on.
HGDIOBJ Insert(GdiObject object) { return objects.Insert<HGDIOBJ>(std::make_unique<GdiObject>(std::move(object))); }

GdiObject StockPen(COLORREF color, DWORD style) {
  GdiObject pen = NewObject(ObjectKind::Pen, true);
  pen.color = color;
  pen.penStyle = style;
  return pen;
}

GdiObject StockBrush(COLORREF color, UINT style) {
  GdiObject brush = NewObject(ObjectKind::Brush, true);
  brush.color = color;
  brush.brushStyle = style;
  return brush;
}

// A stock font carries only its GetStockObject index, and its logfont stays zeroed.
GdiObject StockFont(int index) {
  GdiObject font = NewObject(ObjectKind::Font, true);
  font.stockFont = index;
  return font;
}

// The stock objects, made once and never deleted; gaps in the numbering
// stay empty.
HGDIOBJ Stock(int index) {
  // Built once, on the first call of Stock. The vector has DEFAULT_GUI_FONT + 1 entries because
  // that is the largest index stored, and indexes with no stock object stay null.
  static const std::vector<HGDIOBJ> stock = [] {
    std::vector<HGDIOBJ> made(DEFAULT_GUI_FONT + 1, nullptr);
    made[WHITE_BRUSH] = Insert(StockBrush(RGB(255, 255, 255), BS_SOLID));
    made[LTGRAY_BRUSH] = Insert(StockBrush(RGB(192, 192, 192), BS_SOLID));
    made[GRAY_BRUSH] = Insert(StockBrush(RGB(128, 128, 128), BS_SOLID));
    made[DKGRAY_BRUSH] = Insert(StockBrush(RGB(64, 64, 64), BS_SOLID));
    made[BLACK_BRUSH] = Insert(StockBrush(RGB(0, 0, 0), BS_SOLID));
    // The colour of a BS_NULL brush is never painted, so 0 is stored.
    made[NULL_BRUSH] = Insert(StockBrush(0, BS_NULL));
    made[WHITE_PEN] = Insert(StockPen(RGB(255, 255, 255), PS_SOLID));
    made[BLACK_PEN] = Insert(StockPen(RGB(0, 0, 0), PS_SOLID));
    made[NULL_PEN] = Insert(StockPen(0, PS_NULL));
    for (int font : {OEM_FIXED_FONT, ANSI_FIXED_FONT, ANSI_VAR_FONT, SYSTEM_FONT, DEVICE_DEFAULT_FONT, DEFAULT_GUI_FONT})
      made[font] = Insert(StockFont(font));
    return made;
  }();
  // Negative or too-large indexes give null without setting the last error.
  return index >= 0 && index < static_cast<int>(stock.size()) ? stock[index] : nullptr;
}

// The 1 x 1 monochrome bitmap that every memory context starts with. It is stock, so DeleteObject
// leaves it, and it is made only once, on first use.
HBITMAP DefaultBitmap() {
  static const HGDIOBJ bitmap = [] {
    GdiObject object = NewObject(ObjectKind::Bitmap, true);
    object.bitmap = MakeBitmap({1, 1}, BMF_1BPP, MonochromePalette());
    return Insert(std::move(object));
  }();
  return static_cast<HBITMAP>(bitmap);
}

// Gives the context field that holds the current selection of each kind. Regions have no slot and
// get null, which is why SelectObject handles regions before calling this.
HGDIOBJ* SlotOf(DeviceContext& dc, ObjectKind kind) {
  switch (kind) {
    case ObjectKind::Pen: return &dc.pen;
    case ObjectKind::Brush: return &dc.brush;
    case ObjectKind::Font: return &dc.font;
    case ObjectKind::Bitmap: return &dc.bitmap;
    default: return nullptr;
  }
}

// The colour is masked to its low 24 bits, so 0x01FF0000 is stored as 0x00FF0000. Hatch and
// pattern only matter for the styles that use them.
HBRUSH MakeBrush(UINT style, COLORREF color, int hatch, BitmapPtr pattern) {
  GdiObject brush = NewObject(ObjectKind::Brush);
  brush.brushStyle = style;
  brush.color = color & 0xFFFFFF;
  brush.hatch = hatch;
  brush.pattern = std::move(pattern);
  return static_cast<HBRUSH>(Insert(std::move(brush)));
}

}  // namespace

// Runs when the last BitmapPtr goes, so the surface outlives the object's deletion while a brush
// or drawing call still holds it. A bitmap whose creation failed has no handle and deletes
// nothing.
EngineBitmap::~EngineBitmap() {
  if (handle) EngDeleteSurface(reinterpret_cast<HSURF>(handle));
}

// The surface is locked right after it is created, and its SURFOBJ (pvScan0, lDelta) is what every
// copy in this file writes through. On failure it returns null before locking.
BitmapPtr MakeBitmap(SIZEL size, ULONG format, const Palette& palette) {
  auto bitmap = std::make_shared<EngineBitmap>();
  bitmap->handle = EngCreateBitmap(size, 0, format, BMF_TOPDOWN, nullptr);
  if (!bitmap->handle) return nullptr;
  bitmap->so = EngLockSurface(reinterpret_cast<HSURF>(bitmap->handle));
  bitmap->palette = palette;
  return bitmap;
}

// A handle of the wrong kind is refused in the same way as an unknown one.
GdiObject* ObjectOf(HGDIOBJ handle, ObjectKind kind) {
  GdiObject* object = objects.Find(handle);
  if (!object || object->kind != kind) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return object;
}

// Only single-plane DIBs are read. Indexed and 24-bit ones must be BI_RGB, and 16- and 32-bit ones
// may also use BI_BITFIELDS. An 8-bit BI_RLE8 header, for example, gives 0.
ULONG DibFormat(const BITMAPINFOHEADER& header) {
  if (header.biPlanes != 1) return 0;
  switch (header.biBitCount) {
    case 1: return header.biCompression == BI_RGB ? BMF_1BPP : 0;
    case 4: return header.biCompression == BI_RGB ? BMF_4BPP : 0;
    case 8: return header.biCompression == BI_RGB ? BMF_8BPP : 0;
    case 16: return header.biCompression == BI_RGB || header.biCompression == BI_BITFIELDS ? BMF_16BPP : 0;
    case 24: return header.biCompression == BI_RGB ? BMF_24BPP : 0;
    case 32: return header.biCompression == BI_RGB || header.biCompression == BI_BITFIELDS ? BMF_32BPP : 0;
    default: return 0;
  }
}

// The palette of a DIB: its colour table for indexed formats, its masks
// for bit fields, otherwise blue in the low byte.
static bool DibPalette(const BITMAPINFO* info, Palette& palette) {
  // The colour table or masks start right after the header, at biSize, so longer header versions
  // are stepped over.
  const BITMAPINFOHEADER& h = info->bmiHeader;
  const auto* table = reinterpret_cast<const BYTE*>(info) + h.biSize;
  if (h.biBitCount <= 8) {
    // A biClrUsed of 0 means a full table: a 4-bit DIB gets 16 entries.
    ULONG count = h.biClrUsed ? h.biClrUsed : 1u << h.biBitCount;
    // A table longer than the depth can index is refused, for example biClrUsed 300 at 8 bits.
    if (count > (1u << h.biBitCount)) return false;
    palette.mode = PAL_INDEXED;
    for (ULONG i = 0; i < count; ++i)
      palette.colors.push_back(static_cast<ULONG>(table[4 * i + 2]) << 16 | table[4 * i + 1] << 8 | table[4 * i]);
    return true;
  }
  if (h.biCompression == BI_BITFIELDS) {
    palette.mode = PAL_BITFIELDS;
    // Three DWORD masks follow the header, and a zero in any of them makes the DIB unreadable.
    std::memcpy(palette.masks, table, sizeof(palette.masks));
    return palette.masks[0] && palette.masks[1] && palette.masks[2];
  }
  // Only 16-bit takes the 16-bit default palette; 24-bit and 32-bit BI_RGB both take the BMF_24BPP
  // one.
  palette = DefaultPalette(h.biBitCount == 16 ? BMF_16BPP : BMF_24BPP);
  return true;
}

BitmapPtr BitmapFromDib(const BITMAPINFO* info, const void* bits, UINT usage) {
  // Only DIB_RGB_COLORS is read, so colour tables of palette indexes are refused.
  if (!info || !bits || usage != DIB_RGB_COLORS || info->bmiHeader.biSize < sizeof(BITMAPINFOHEADER)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  const BITMAPINFOHEADER& h = info->bmiHeader;
  ULONG format = DibFormat(h);
  Palette palette;
  // INT32_MIN is refused because negating it below would overflow.
  if (!format || h.biWidth <= 0 || h.biHeight == 0 || h.biHeight == INT32_MIN || !DibPalette(info, palette)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // A negative biHeight marks a top-down DIB, a positive one a bottom-up DIB.
  LONG height = h.biHeight < 0 ? -h.biHeight : h.biHeight;
  BitmapPtr bitmap = MakeBitmap({h.biWidth, height}, format, palette);
  if (!bitmap) return nullptr;
  // DIB rows are padded to 4 bytes. For example, 3 pixels at 24 bits is 72 bits; (72 + 31) / 32 *
  // 4 gives 12 bytes.
  size_t stride = (static_cast<size_t>(h.biWidth) * h.biBitCount + 31) / 32 * 4;
  for (LONG y = 0; y < height; ++y) {
    // The surface is top-down, so a bottom-up DIB is read from its last row: with height 4,
    // surface row 0 comes from source row 3.
    const BYTE* row = static_cast<const BYTE*>(bits) + stride * static_cast<size_t>(h.biHeight < 0 ? y : height - 1 - y);
    std::memcpy(static_cast<BYTE*>(bitmap->so->pvScan0) + static_cast<ptrdiff_t>(y) * bitmap->so->lDelta, row, stride);
  }
  return bitmap;
}

HGDIOBJ InsertObject(GdiObject object) { return Insert(std::move(object)); }

// Undoes the counts that SelectDefaults and SelectObject added, so the objects this context held
// can be deleted afterward. Null or already removed handles are skipped.
void ReleaseSelections(DeviceContext& dc) {
  for (HGDIOBJ handle : {dc.pen, dc.brush, dc.font, dc.bitmap})
    if (GdiObject* object = objects.Find(handle)) --object->selections;
}

void SelectDefaults(DeviceContext& dc) {
  dc.pen = Stock(BLACK_PEN);
  dc.brush = Stock(WHITE_BRUSH);
  dc.font = Stock(DEVICE_DEFAULT_FONT);
  // Only memory contexts hold a bitmap; the others keep null in that slot.
  dc.bitmap = dc.memory ? DefaultBitmap() : nullptr;
  // Stock objects are counted too, which is harmless because DeleteObject returns before it checks
  // their count.
  for (HGDIOBJ handle : {dc.pen, dc.brush, dc.font, dc.bitmap})
    if (GdiObject* object = objects.Find(handle)) ++object->selections;
}

}  // namespace platform::gdi

using namespace platform::gdi;

extern "C" {

HGDIOBJ WINAPI GetStockObject(int i) { return Stock(i); }

HBRUSH WINAPI CreateSolidBrush(COLORREF color) { return MakeBrush(BS_SOLID, color, 0, nullptr); }

// Only the hatch styles from HS_HORIZONTAL to HS_DIAGCROSS are accepted.
HBRUSH WINAPI CreateHatchBrush(int iHatch, COLORREF color) {
  if (iHatch < HS_HORIZONTAL || iHatch > HS_DIAGCROSS) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return MakeBrush(BS_HATCHED, color, iHatch, nullptr);
}

// The brush keeps a copy of the bitmap, as GDI does.
HBRUSH WINAPI CreatePatternBrush(HBITMAP hbm) {
  GdiObject* object = ObjectOf(hbm, ObjectKind::Bitmap);
  if (!object) return nullptr;
  const SURFOBJ& from = *object->bitmap->so;
  // The copy has the source's size, format and palette, and it is owned by the brush alone.
  // Deleting the source bitmap later leaves the brush intact.
  BitmapPtr copy = MakeBitmap(from.sizlBitmap, from.iBitmapFormat, object->bitmap->palette);
  if (!copy) return nullptr;
  // Each row goes through each surface's own lDelta and copies abs(lDelta) bytes, padding
  // included, whichever direction either surface's rows run.
  for (LONG y = 0; y < from.sizlBitmap.cy; ++y)
    std::memcpy(static_cast<BYTE*>(copy->so->pvScan0) + static_cast<ptrdiff_t>(y) * copy->so->lDelta,
                static_cast<const BYTE*>(from.pvScan0) + static_cast<ptrdiff_t>(y) * from.lDelta,
                static_cast<size_t>(std::abs(from.lDelta)));
  // A pattern brush takes its colours from the bitmap, so its colour is 0.
  return MakeBrush(BS_PATTERN, 0, 0, std::move(copy));
}

// A packed DIB: the BITMAPINFO with its colour table, then the bits.
HBRUSH WINAPI CreateDIBPatternBrushPt(const void* lpPackedDIB, UINT iUsage) {
  const auto* info = static_cast<const BITMAPINFO*>(lpPackedDIB);
  // The colour-count check comes before the table size is computed, so the offset to the bits is
  // bounded by the depth.
  if (!info || info->bmiHeader.biSize < sizeof(BITMAPINFOHEADER) || !DibFormat(info->bmiHeader) ||
      (info->bmiHeader.biBitCount <= 8 && info->bmiHeader.biClrUsed > (1u << info->bmiHeader.biBitCount))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  const BITMAPINFOHEADER& h = info->bmiHeader;
  // An indexed table is 4 bytes per entry: a 4-bit DIB with biClrUsed 0 has 64 bytes. Bit fields
  // add 12 bytes of masks, and other DIBs have no table.
  size_t table = h.biBitCount <= 8 ? 4 * (h.biClrUsed ? h.biClrUsed : 1u << std::min<WORD>(h.biBitCount, 8))
                                   : h.biCompression == BI_BITFIELDS ? 12 : 0;
  // The bits start right after the header and table. BitmapFromDib then checks iUsage and the rest
  // of the header.
  BitmapPtr bitmap = BitmapFromDib(info, reinterpret_cast<const BYTE*>(info) + h.biSize + table, iUsage);
  return bitmap ? MakeBrush(BS_DIBPATTERNPT, 0, 0, std::move(bitmap)) : nullptr;
}

HBRUSH WINAPI CreateBrushIndirect(const LOGBRUSH* plbrush) {
  if (!plbrush) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // lbHatch carries a bitmap handle for BS_PATTERN and a packed-DIB pointer for BS_DIBPATTERNPT. A
  // null brush is the stock one, so no new object is made.
  switch (plbrush->lbStyle) {
    case BS_SOLID: return CreateSolidBrush(plbrush->lbColor);
    case BS_NULL: return static_cast<HBRUSH>(Stock(NULL_BRUSH));
    case BS_HATCHED: return CreateHatchBrush(static_cast<int>(plbrush->lbHatch), plbrush->lbColor);
    case BS_PATTERN: return CreatePatternBrush(reinterpret_cast<HBITMAP>(plbrush->lbHatch));
    case BS_DIBPATTERNPT: return CreateDIBPatternBrushPt(reinterpret_cast<const void*>(plbrush->lbHatch), DIB_RGB_COLORS);
    default: SetLastError(ERROR_INVALID_PARAMETER); return nullptr;
  }
}

HPEN WINAPI CreatePen(int iStyle, int cWidth, COLORREF color) {
  // Only the styles from PS_SOLID to PS_INSIDEFRAME are accepted.
  if (iStyle < PS_SOLID || iStyle > PS_INSIDEFRAME) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  GdiObject pen = NewObject(ObjectKind::Pen);
  // Styled pens wider than a pixel are drawn solid, as GDI draws them.
  pen.penStyle = static_cast<DWORD>(iStyle) | (cWidth > 1 ? PS_GEOMETRIC : PS_COSMETIC);
  // For example, CreatePen(PS_DOT, 3, c) becomes a 3-pixel PS_SOLID | PS_GEOMETRIC pen.
  if (cWidth > 1 && iStyle >= PS_DASH && iStyle <= PS_DASHDOTDOT) pen.penStyle = PS_SOLID | PS_GEOMETRIC;
  // Negative widths are stored as 0.
  pen.penWidth = std::max(cWidth, 0);
  pen.color = color & 0xFFFFFF;
  return static_cast<HPEN>(Insert(std::move(pen)));
}

// Solid-colour geometric and cosmetic pens; user styles are not drawn.
HPEN WINAPI ExtCreatePen(DWORD iPenStyle, DWORD cWidth, const LOGBRUSH* plbrush, DWORD cStyle, const DWORD* pstyle) {
  // Only solid or null brushes are accepted, with no user style array. The width must fit in a
  // LONG so the cast below stays positive.
  if (!plbrush || (plbrush->lbStyle != BS_SOLID && plbrush->lbStyle != BS_NULL) || cStyle || pstyle ||
      (iPenStyle & PS_STYLE_MASK) > PS_INSIDEFRAME || cWidth > 0x7FFFFFFF) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  GdiObject pen = NewObject(ObjectKind::Pen);
  // A null brush makes a PS_NULL pen, whatever style was asked for.
  pen.penStyle = plbrush->lbStyle == BS_NULL ? PS_NULL : iPenStyle;
  // A cosmetic pen is one pixel wide whatever cWidth says.
  pen.penWidth = (iPenStyle & PS_TYPE_MASK) == PS_GEOMETRIC ? static_cast<LONG>(cWidth) : 1;
  pen.color = plbrush->lbColor & 0xFFFFFF;
  return static_cast<HPEN>(Insert(std::move(pen)));
}

HFONT WINAPI CreateFontIndirectW(const LOGFONTW* lplf) {
  if (!lplf) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  GdiObject font = NewObject(ObjectKind::Font);
  font.logfont = *lplf;
  // The face name is forced to end in a terminator, even when the caller filled all LF_FACESIZE
  // characters.
  font.logfont.lfFaceName[LF_FACESIZE - 1] = 0;
  return static_cast<HFONT>(Insert(std::move(font)));
}

HFONT WINAPI CreateFontW(int cHeight, int cWidth, int cEscapement, int cOrientation, int cWeight, DWORD bItalic,
                         DWORD bUnderline, DWORD bStrikeOut, DWORD iCharSet, DWORD iOutPrecision,
                         DWORD iClipPrecision, DWORD iQuality, DWORD iPitchAndFamily, LPCWSTR pszFaceName) {
  // The flags become 0 or 1, the other byte fields are truncated to BYTE, and the face name starts
  // zeroed, so it stays empty without pszFaceName.
  LOGFONTW lf = {cHeight, cWidth, cEscapement, cOrientation, cWeight, static_cast<BYTE>(bItalic != 0),
                 static_cast<BYTE>(bUnderline != 0), static_cast<BYTE>(bStrikeOut != 0), static_cast<BYTE>(iCharSet),
                 static_cast<BYTE>(iOutPrecision), static_cast<BYTE>(iClipPrecision), static_cast<BYTE>(iQuality),
                 static_cast<BYTE>(iPitchAndFamily), {}};
  // lstrcpynW copies at most LF_FACESIZE - 1 characters and always terminates the copy.
  if (pszFaceName) lstrcpynW(lf.lfFaceName, pszFaceName, LF_FACESIZE);
  return CreateFontIndirectW(&lf);
}

// Regions are copied into the clip (SelectClipRgn); every other object
// takes its kind's place and the previous one is returned.
HGDIOBJ WINAPI SelectObject(HDC hdc, HGDIOBJ h) {
  DeviceContext* dc = ContextOf(hdc);
  if (!dc) return nullptr;
  GdiObject* object = objects.Find(h);
  if (!object) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  // The integer result of SelectClipRgn comes back cast to a handle, and the region's selection
  // count is not touched.
  if (object->kind == ObjectKind::Region)
    return reinterpret_cast<HGDIOBJ>(static_cast<intptr_t>(SelectClipRgn(hdc, static_cast<HRGN>(h))));
  HGDIOBJ* slot = SlotOf(*dc, object->kind);
  // Bitmaps go into memory contexts only, and into one at a time.
  if (object->kind == ObjectKind::Bitmap && (!dc->memory || (object->selections && *slot != h))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // The old object is released before the new one is counted. Reselecting the same handle
  // therefore leaves its count unchanged, which is also why a bitmap may be reselected into the
  // context that already holds it.
  HGDIOBJ previous = *slot;
  if (GdiObject* old = objects.Find(previous)) --old->selections;
  ++object->selections;
  *slot = h;
  return previous;
}

// Returns the handles stored in the context without looking them up. Regions and other types are
// refused.
HGDIOBJ WINAPI GetCurrentObject(HDC hdc, UINT type) {
  DeviceContext* dc = ContextOf(hdc);
  if (!dc) return nullptr;
  switch (type) {
    case OBJ_PEN: return dc->pen;
    case OBJ_BRUSH: return dc->brush;
    case OBJ_FONT: return dc->font;
    case OBJ_BITMAP: return dc->bitmap;
    default: SetLastError(ERROR_INVALID_PARAMETER); return nullptr;
  }
}

DWORD WINAPI GetObjectType(HGDIOBJ h) {
  if (GdiObject* object = objects.Find(h)) {
    switch (object->kind) {
      case ObjectKind::Pen: return OBJ_PEN;
      case ObjectKind::Brush: return OBJ_BRUSH;
      case ObjectKind::Font: return OBJ_FONT;
      case ObjectKind::Bitmap: return OBJ_BITMAP;
      case ObjectKind::Region: return OBJ_REGION;
    }
  }
  // Handles not in the object table are tried as device contexts.
  if (DeviceContext* dc = deviceContexts.Find(h)) return dc->memory ? OBJ_MEMDC : OBJ_DC;
  SetLastError(ERROR_INVALID_HANDLE);
  return 0;
}

int WINAPI GetObjectW(HGDIOBJ h, int c, LPVOID pv) {
  GdiObject* object = objects.Find(h);
  if (!object || c < 0) {
    SetLastError(object ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
    return 0;
  }
  auto copy = [&](const auto& value) {
    // A null pv asks for the size of the structure; otherwise at most c bytes are copied. For
    // example, a pen with c = 4 gets the first 4 bytes of its LOGPEN and 4 is returned.
    if (!pv) return static_cast<int>(sizeof(value));
    int n = std::min<int>(c, sizeof(value));
    std::memcpy(pv, &value, static_cast<size_t>(n));
    return n;
  };
  switch (object->kind) {
    case ObjectKind::Pen:
      return copy(LOGPEN{static_cast<UINT>(object->penStyle), {object->penWidth, 0}, object->color});
    case ObjectKind::Brush:
      // Pattern brushes were made with a hatch of 0, so they report 0 in lbHatch rather than their
      // bitmap.
      return copy(LOGBRUSH{object->brushStyle, object->color, static_cast<ULONG_PTR>(object->hatch)});
    case ObjectKind::Font: return copy(object->logfont);
    case ObjectKind::Bitmap: {
      const SURFOBJ& so = *object->bitmap->so;
      ULONG bpp = BitsPerPixel(so.iBitmapFormat);
      // bmWidthBytes is the surface's row length in bytes, and bmBits points into the engine
      // surface.
      return copy(BITMAP{0, so.sizlBitmap.cx, so.sizlBitmap.cy, std::abs(so.lDelta), 1, static_cast<WORD>(bpp), so.pvBits});
    }
    // Regions have no structure to report.
    default: SetLastError(ERROR_INVALID_PARAMETER); return 0;
  }
}

// Stock objects stay; an object still selected into a context is refused.
BOOL WINAPI DeleteObject(HGDIOBJ ho) {
  GdiObject* object = objects.Find(ho);
  if (!object) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // Stock objects report success even while they are selected.
  if (object->stock) return TRUE;
  if (object->selections) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Removing drops the table's ownership; a bitmap's surface lasts while another BitmapPtr still
  // holds it.
  objects.Remove(ho);
  return TRUE;
}

}  // extern "C"
