// GDI objects of the application side: brushes (stock and solid) and their
// selection into a device context.
#include "dc.h"

namespace platform::gdi {

namespace {

struct Brush {
  COLORREF color = 0;
  bool null = false;
  bool stock = false;
};

HandleTable<Brush> brushes;

// The stock brushes, made once and never deleted.
HGDIOBJ StockBrush(int index) {
  static const HGDIOBJ stock[] = {
      brushes.Insert<HGDIOBJ>(std::make_unique<Brush>(Brush{RGB(255, 255, 255), false, true})),
      brushes.Insert<HGDIOBJ>(std::make_unique<Brush>(Brush{RGB(192, 192, 192), false, true})),
      brushes.Insert<HGDIOBJ>(std::make_unique<Brush>(Brush{RGB(128, 128, 128), false, true})),
      brushes.Insert<HGDIOBJ>(std::make_unique<Brush>(Brush{RGB(64, 64, 64), false, true})),
      brushes.Insert<HGDIOBJ>(std::make_unique<Brush>(Brush{RGB(0, 0, 0), false, true})),
      brushes.Insert<HGDIOBJ>(std::make_unique<Brush>(Brush{0, true, true})),
  };
  return index >= WHITE_BRUSH && index <= NULL_BRUSH ? stock[index] : nullptr;
}

}  // namespace

// Solid colours that the device cannot show exactly are taken as the
// nearest colour of its palette.
bool BrushColor(const DeviceContext& dc, HGDIOBJ handle, ULONG& color) {
  Brush* brush = brushes.Find(handle);
  Palette* palette = palettes.Find(dc.instance.devInfo.hpalDefault);
  if (!brush || brush->null || !palette) return false;
  color = NearestPaletteColor(*palette, brush->color);
  return true;
}

}  // namespace platform::gdi

using namespace platform::gdi;

extern "C" {

HGDIOBJ WINAPI GetStockObject(int i) { return StockBrush(i); }

HBRUSH WINAPI CreateSolidBrush(COLORREF color) {
  return brushes.Insert<HBRUSH>(std::make_unique<Brush>(Brush{color & 0x00FFFFFF, false, false}));
}

HGDIOBJ WINAPI SelectObject(HDC hdc, HGDIOBJ h) {
  DeviceContext* dc = ContextOf(hdc);
  if (!dc) return nullptr;
  if (!brushes.Find(h)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  HGDIOBJ previous = dc->brush;
  dc->brush = h;
  return previous;
}

BOOL WINAPI DeleteObject(HGDIOBJ ho) {
  Brush* brush = brushes.Find(ho);
  if (!brush) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (!brush->stock) brushes.Remove(ho);
  return TRUE;
}

}  // extern "C"
