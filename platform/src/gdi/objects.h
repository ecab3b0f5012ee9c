// GDI objects of the application side: pens, brushes, fonts, bitmaps and
// regions, kept under their handles; a bitmap's engine surface is shared
// with the drawing calls that still need it (a banded page draws late).
#pragma once
#include <memory>

#include "engine.h"
#include "region.h"

namespace platform::gdi {

// An engine bitmap owned by the application side.
struct EngineBitmap {
  HBITMAP handle = nullptr;
  SURFOBJ* so = nullptr;
  Palette palette;
  bool deviceDependent = false;  // 1-bit bitmaps of CreateBitmap take the DC's text and background colours
  EngineBitmap() = default;
  EngineBitmap(const EngineBitmap&) = delete;
  EngineBitmap& operator=(const EngineBitmap&) = delete;
  ~EngineBitmap();
};
using BitmapPtr = std::shared_ptr<EngineBitmap>;
// A new bitmap of the format, top-down, zeroed; null with the last error set.
BitmapPtr MakeBitmap(SIZEL size, ULONG format, const Palette& palette);

enum class ObjectKind { Pen, Brush, Font, Bitmap, Region };

struct GdiObject {
  ObjectKind kind = ObjectKind::Brush;
  bool stock = false;
  int selections = 0;  // device contexts it is selected into
  // Pens.
  DWORD penStyle = PS_SOLID;
  LONG penWidth = 0;
  // Pens and brushes.
  COLORREF color = 0;
  // Brushes.
  UINT brushStyle = BS_SOLID;
  int hatch = 0;
  BitmapPtr pattern;
  // Fonts; a stock font stands for a default font of the device.
  LOGFONTW logfont = {};
  int stockFont = -1;
  // Bitmaps.
  BitmapPtr bitmap;
  // Regions.
  Region region;
};

// The object of a handle if it is of that kind, else null with
// ERROR_INVALID_HANDLE.
GdiObject* ObjectOf(HGDIOBJ handle, ObjectKind kind);
// A bitmap described by a BITMAPINFO and its bits, copied; null with
// ERROR_INVALID_PARAMETER for a description this GDI does not read.
BitmapPtr BitmapFromDib(const BITMAPINFO* info, const void* bits, UINT usage);
HGDIOBJ InsertObject(GdiObject object);
struct DeviceContext;
// The stock pen, brush and device font (and, in a memory context, the 1 x 1
// bitmap) a new context starts with; and giving its selections up.
void SelectDefaults(DeviceContext& dc);
void ReleaseSelections(DeviceContext& dc);
// The BMF_ format of a BITMAPINFO, or 0 when it is not supported.
ULONG DibFormat(const BITMAPINFOHEADER& header);

}  // namespace platform::gdi
