// Engine palettes: the colours behind the pixel values of a surface.
#include "engine.h"
#include "platform/allocation_failure.h"

namespace platform::gdi {

// Palettes live in this handle table: EngCreatePalette moves each new one in and returns its
// handle, and EngDeletePalette removes it by that handle.
HandleTable<Palette> palettes;

namespace {
// Places an 8-bit colour component under a bit-field mask.
ULONG ToField(BYTE component, FLONG mask) {
  // A zero mask has no bit for the shift loop below to stop on, so it places nothing.
  if (!mask) return 0;
  int shift = 0;
  while (!((mask >> shift) & 1)) ++shift;
  ULONG width = 0;
  while ((mask >> (shift + width)) & 1) ++width;
  // The component keeps its top bits when the field is narrower than 8 bits, and is shifted up
  // when it is wider. For the mask 0x7C00, shift is 10 and width is 5, so 200 becomes 200 >> 3 =
  // 25 and then 25 << 10 = 0x6400.
  ULONG scaled = width >= 8 ? static_cast<ULONG>(component) << (width - 8) : component >> (8 - width);
  return (scaled << shift) & mask;
}
}  // namespace

// For an indexed palette this is the index of the entry at the least squared RGB distance, where
// entries are 0xRRGGBB. On a tie the earliest entry wins, and an empty palette gives 0. Other
// modes build the pixel value directly.
ULONG NearestPaletteColor(const Palette& palette, COLORREF color) {
  BYTE red = GetRValue(color), green = GetGValue(color), blue = GetBValue(color);
  switch (palette.mode) {
    case PAL_INDEXED: {
      ULONG best = 0;
      // -1 means no entry has been compared yet, so the first entry always becomes the best.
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
    // PAL_RGB keeps red in the low byte, the same layout as a COLORREF.
    case PAL_RGB: return red | (green << 8) | (blue << 16);
    // Every mode not matched above, including PAL_BGR, puts red in the high byte.
    default: return blue | (green << 8) | (red << 16);  // PAL_BGR
  }
}

// This is the reverse of NearestPaletteColor: a pixel value becomes a COLORREF.
COLORREF RgbOfPixel(const Palette& palette, ULONG value) {
  switch (palette.mode) {
    case PAL_INDEXED: {
      if (palette.colors.empty()) return 0;
      // An index past the end reads the last entry, so any value gives a colour.
      ULONG entry = palette.colors[value < palette.colors.size() ? value : palette.colors.size() - 1];
      return RGB((entry >> 16) & 0xFF, (entry >> 8) & 0xFF, entry & 0xFF);
    }
    case PAL_BITFIELDS: {
      COLORREF color = 0;
      for (int channel = 0; channel < 3; ++channel) {
        FLONG mask = palette.masks[channel];
        if (!mask) continue;
        int shift = 0;
        while (!((mask >> shift) & 1)) ++shift;
        ULONG field = (value & mask) >> shift, maximum = mask >> shift;
        // The field is scaled to 0..255, and channel 0 (red) lands in the low byte. A 5-bit field
        // of 16 gives 16 * 255 / 31 = 131.
        color |= static_cast<COLORREF>(field * 255 / maximum) << (8 * channel);
      }
      return color;
    }
    case PAL_RGB: return value & 0xFFFFFF;
    default: return RGB((value >> 16) & 0xFF, (value >> 8) & 0xFF, value & 0xFF);  // PAL_BGR
  }
}

Palette MonochromePalette() {
  Palette palette;
  palette.mode = PAL_INDEXED;
  palette.colors = {0x000000, 0xFFFFFF};
  return palette;
}

// Without a palette of its own, a 4- or 8-bit surface counts as grey levels
// and a 16-bit one as 5-5-5; deeper ones hold blue in the low byte, as DIBs do.
Palette DefaultPalette(ULONG format) {
  Palette palette;
  switch (format) {
    case BMF_1BPP: return MonochromePalette();
    case BMF_4BPP:
    case BMF_8BPP: {
      ULONG count = format == BMF_4BPP ? 16 : 256;
      palette.mode = PAL_INDEXED;
      // This builds an even grey ramp. With 16 levels, entry i is i * 17 in each component, so
      // entry 1 is 0x111111 and entry 15 is 0xFFFFFF.
      for (ULONG i = 0; i < count; ++i) palette.colors.push_back((i * 255 / (count - 1)) * 0x010101);
      return palette;
    }
    case BMF_16BPP:
      palette.mode = PAL_BITFIELDS;
      palette.masks[0] = 0x7C00;
      palette.masks[1] = 0x03E0;
      palette.masks[2] = 0x001F;
      return palette;
    default: palette.mode = PAL_BGR; return palette;
  }
}

}  // namespace platform::gdi

using namespace platform::gdi;

extern "C" {

HPALETTE APIENTRY EngCreatePalette(ULONG iMode, ULONG cColors, ULONG* pulColors, FLONG flRed, FLONG flGreen,
                                   FLONG flBlue) {
  // A refused allocation fails before any parameter is checked.
  if (platform::AllocationRefused()) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  auto palette = std::make_unique<Palette>();
  palette->mode = iMode;
  switch (iMode) {
    case PAL_INDEXED:
      // An indexed palette needs between 1 and 65536 colours and a colour array.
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
  // The table takes ownership of the palette, so it is freed when EngDeletePalette removes it.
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
