// Dither brushes of the rendering pattern and the pattern fill.
#include "dither.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {

// Both bytes of a 16-pixel row hold the same 8 pixels, and rows 8 to 15
// repeat rows 0 to 7.
void RepeatEightRows(const BYTE rowBytes[8], DITHER_BRUSH* brush) {
  for (int r = 0; r < DITHER_BRUSH_ROWS; ++r) brush->rows[r][0] = brush->rows[r][1] = rowBytes[r % 8];
}

// The row of a threshold matrix: pixel k is white when the grey reaches its
// threshold, black below it.
BYTE ThresholdByte(const BYTE* thresholds, BYTE grey) {
  BYTE row = 0;
  for (int k = 0; k < 8; ++k)
    if (grey >= thresholds[k]) row |= static_cast<BYTE>(0x80 >> k);
  return row;
}

// Replaces the bits of mask in *byte with those of value.
inline void Merge(BYTE* byte, BYTE value, BYTE mask) { *byte = static_cast<BYTE>((*byte & ~mask) | (value & mask)); }

// Bytes from..to - 1 of a row with the brush row: even bytes take first,
// odd bytes second.
void FillBytes(BYTE* row, ULONG from, ULONG to, BYTE first, BYTE second) {
  if (first == second) {
    std::memset(row + from, first, to - from);
    return;
  }
  if (from < to && (from & 1)) row[from++] = second;
  const uint64_t pair = first | (second << 8);
  const uint64_t word = pair * 0x0001000100010001ull;  // little-endian: first lands on the even bytes
  for (; from + 8 <= to; from += 8) std::memcpy(row + from, &word, 8);
  for (; from < to; ++from) row[from] = (from & 1) ? second : first;
}

}  // namespace

void BuildDitherBrush(const kv::DitherPattern& pattern, BYTE grey, DITHER_BRUSH* brush) {
  BYTE rows[8];
  switch (pattern.kind) {
    case kv::kPatternThreshold:
      std::memset(brush, grey >= pattern.data[0] ? 0xFF : 0x00, sizeof(*brush));
      break;
    case kv::kPatternMatrix8:
      for (int r = 0; r < 8; ++r) rows[r] = ThresholdByte(pattern.data.data() + 8 * r, grey);
      RepeatEightRows(rows, brush);
      break;
    case kv::kPatternGreyTable:
      if (grey == 255) {
        std::memset(brush, 0xFF, sizeof(*brush));
      } else {
        std::memcpy(rows, pattern.data.data() + 8 * (grey / 8), 8);
        RepeatEightRows(rows, brush);
      }
      break;
    case kv::kPatternMatrix16:
      for (int r = 0; r < DITHER_BRUSH_ROWS; ++r) {
        brush->rows[r][0] = ThresholdByte(pattern.data.data() + 16 * r, grey);
        brush->rows[r][1] = ThresholdByte(pattern.data.data() + 16 * r + 8, grey);
      }
      break;
    default:  // no pattern of the catalogue: nothing is drawn
      std::memset(brush, 0xFF, sizeof(*brush));
      break;
  }
}

void BuildDitherTable(const kv::DitherPattern& pattern, DITHER_BRUSH table[DITHER_LEVELS]) {
  for (int grey = 0; grey < DITHER_LEVELS; ++grey) BuildDitherBrush(pattern, static_cast<BYTE>(grey), &table[grey]);
}

void FillWithBrush(const BITMAP_BITS* bitmap, const RECTL* rect, const DITHER_BRUSH* brush) {
  const LONG left = std::max<LONG>(rect->left, 0), top = std::max<LONG>(rect->top, 0);
  const LONG right = std::min<LONG>(rect->right, bitmap->size.cx);
  const LONG bottom = std::min<LONG>(rect->bottom, bitmap->size.cy);
  if (left >= right || top >= bottom) return;
  const ULONG firstByte = static_cast<ULONG>(left) / 8, lastByte = static_cast<ULONG>(right - 1) / 8;
  // The pixels of the first and the last byte that lie inside.
  const BYTE leftMask = static_cast<BYTE>(0xFF >> (left % 8));
  const BYTE rightMask = static_cast<BYTE>(0xFF << (7 - (right - 1) % 8));
  for (LONG y = top; y < bottom; ++y) {
    BYTE* row = bitmap->scan0 + static_cast<ptrdiff_t>(y) * bitmap->delta;
    const BYTE* pattern = brush->rows[y % DITHER_BRUSH_ROWS];
    if (firstByte == lastByte) {
      Merge(row + firstByte, pattern[firstByte & 1], leftMask & rightMask);
      continue;
    }
    Merge(row + firstByte, pattern[firstByte & 1], leftMask);
    FillBytes(row, firstByte + 1, lastByte, pattern[0], pattern[1]);
    Merge(row + lastByte, pattern[lastByte & 1], rightMask);
  }
}
