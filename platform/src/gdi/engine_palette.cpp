// Engine palettes: the colours behind the pixel values of a surface.
#include "engine.h"

namespace platform::gdi {

HandleTable<Palette> palettes;

namespace {
// Places an 8-bit colour component under a bit-field mask.
ULONG ToField(BYTE component, FLONG mask) {
  if (!mask) return 0;
  int shift = 0;
  while (!((mask >> shift) & 1)) ++shift;
  ULONG width = 0;
  while ((mask >> (shift + width)) & 1) ++width;
  ULONG scaled = width >= 8 ? static_cast<ULONG>(component) << (width - 8) : component >> (8 - width);
  return (scaled << shift) & mask;
}
}  // namespace

ULONG NearestPaletteColor(const Palette& palette, COLORREF color) {
  BYTE red = GetRValue(color), green = GetGValue(color), blue = GetBValue(color);
  switch (palette.mode) {
    case PAL_INDEXED: {
      ULONG best = 0;
      long bestDistance = -1;
      for (ULONG i = 0; i < palette.colors.size(); ++i) {
        ULONG entry = palette.colors[i];
        long dr = static_cast<long>((entry >> 16) & 0xFF) - red;
        long dg = static_cast<long>((entry >> 8) & 0xFF) - green;
        long db = static_cast<long>(entry & 0xFF) - blue;
        long distance = dr * dr + dg * dg + db * db;
        if (bestDistance < 0 || distance < bestDistance) {
          best = i;
          bestDistance = distance;
        }
      }
      return best;
    }
    case PAL_BITFIELDS:
      return ToField(red, palette.masks[0]) | ToField(green, palette.masks[1]) | ToField(blue, palette.masks[2]);
    case PAL_RGB: return red | (green << 8) | (blue << 16);
    default: return blue | (green << 8) | (red << 16);  // PAL_BGR
  }
}

}  // namespace platform::gdi

using namespace platform::gdi;

extern "C" {

HPALETTE APIENTRY EngCreatePalette(ULONG iMode, ULONG cColors, ULONG* pulColors, FLONG flRed, FLONG flGreen,
                                   FLONG flBlue) {
  auto palette = std::make_unique<Palette>();
  palette->mode = iMode;
  switch (iMode) {
    case PAL_INDEXED:
      if (cColors == 0 || cColors > 65536 || !pulColors) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
      }
      palette->colors.assign(pulColors, pulColors + cColors);
      break;
    case PAL_BITFIELDS:
      palette->masks[0] = flRed;
      palette->masks[1] = flGreen;
      palette->masks[2] = flBlue;
      break;
    case PAL_RGB:
    case PAL_BGR: break;
    default: SetLastError(ERROR_INVALID_PARAMETER); return nullptr;
  }
  return palettes.Insert<HPALETTE>(std::move(palette));
}

BOOL APIENTRY EngDeletePalette(HPALETTE hpal) {
  if (!palettes.Remove(hpal)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return TRUE;
}

}  // extern "C"
