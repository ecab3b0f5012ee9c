// Grey levels, the dither brushes the rendering pattern makes of them, and
// the fill of a 1-bit bitmap with such a brush.
#pragma once
#include <windows.h>

#include "settings/dither_patterns.h"

#define DITHER_BRUSH_ROWS 16
#define DITHER_LEVELS 256

// 16 rows of 16 pixels, bit 1 white, each row as its two bytes in bitmap
// order (column 0 in the first byte's most significant bit).
typedef struct _DITHER_BRUSH {
  BYTE rows[DITHER_BRUSH_ROWS][2];
} DITHER_BRUSH;
static_assert(sizeof(DITHER_BRUSH) == 32);

// The grey level of an RGB colour (red in the low byte): 0 black, 255 white.
inline BYTE GreyLevel(ULONG rgb) {
  ULONG red = rgb & 0xFF, green = (rgb >> 8) & 0xFF, blue = (rgb >> 16) & 0xFF;
  return static_cast<BYTE>((5 * red + 9 * green + 2 * blue) / 16);
}

// The brush of one grey level.
void BuildDitherBrush(const kv::DitherPattern& pattern, BYTE grey, DITHER_BRUSH* brush);
// The brushes of every grey level, indexed by the level.
void BuildDitherTable(const kv::DitherPattern& pattern, DITHER_BRUSH table[DITHER_LEVELS]);

// A 1-bit bitmap, top row first.
typedef struct _BITMAP_BITS {
  BYTE* scan0;
  LONG delta;  // bytes from one row to the next
  SIZEL size;
} BITMAP_BITS;

// Fills a rectangle (right and bottom exclusive, cut to the bitmap) with the
// brush, both its black and its white pixels. The brush is anchored to the
// bitmap's origin: row y takes brush row y mod 16, and byte x / 8 the row's
// first byte when even, its second when odd.
void FillWithBrush(const BITMAP_BITS* bitmap, const RECTL* rect, const DITHER_BRUSH* brush);
