// Dither brushes of the rendering pattern and the pattern fill.
#include "dither.h"

#include <immintrin.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "raster.h"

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

namespace {

// The bytes of a row from byte first on that the fill touches, for 64 of
// them from offset on: the pixels inside (leftMask in the first byte, which
// lies at skip, rightMask in the last, at lastOffset), none before or after.
void ChunkBits(ULONG offset, ULONG skip, BYTE leftMask, ULONG lastOffset, BYTE rightMask, BYTE bits[64]) {
  for (ULONG i = 0; i < 64; ++i) {
    const ULONG at = offset + i;
    BYTE b = at < skip || at > lastOffset ? 0x00 : 0xFF;
    if (at == skip) b &= leftMask;
    if (at == lastOffset) b &= rightMask;
    bits[i] = b;
  }
}

// Rows of at least 64 bytes, 64 bytes at a time: the brush row's two bytes
// repeated, merged into the bitmap's bytes under the pixels inside by one
// ternary-logic instruction. The row's first and last 64 bytes (which may
// overlap) are read before any is written, so that every byte becomes
// inside ? brush : old whichever store writes it last. No masked stores:
// they are slow on some processors. Rows of page bitmaps are a few such
// stores, so a call per row would cost more than the stores.
__attribute__((target("avx512f,avx512bw"))) void FillRowsAvx512(const BITMAP_BITS* bitmap, LONG left, LONG top,
                                                                 LONG right, LONG bottom, const DITHER_BRUSH* brush) {
  const ULONG first = static_cast<ULONG>(left) / 8 & ~1u, lastOffset = static_cast<ULONG>(right - 1) / 8 - first;
  const ULONG skip = static_cast<ULONG>(left) / 8 - first, lastChunk = lastOffset + 1 - 64;
  const BYTE leftMask = static_cast<BYTE>(0xFF >> (left % 8));
  const BYTE rightMask = static_cast<BYTE>(0xFF << (7 - (right - 1) % 8));
  alignas(64) BYTE firstBytes[64], lastBytes[64];
  ChunkBits(0, skip, leftMask, lastOffset, rightMask, firstBytes);
  ChunkBits(lastChunk, skip, leftMask, lastOffset, rightMask, lastBytes);
  const __m512i firstBits = _mm512_load_si512(firstBytes), lastBits = _mm512_load_si512(lastBytes);
  // The brush rows from an even byte on, and from an odd one for a last
  // chunk that starts there.
  __m512i evenRows[DITHER_BRUSH_ROWS], lastRows[DITHER_BRUSH_ROWS];
  for (int r = 0; r < DITHER_BRUSH_ROWS; ++r) {
    const BYTE even = brush->rows[r][0], odd = brush->rows[r][1];
    evenRows[r] = _mm512_set1_epi16(static_cast<short>(even | odd << 8));
    lastRows[r] = lastChunk & 1 ? _mm512_set1_epi16(static_cast<short>(odd | even << 8)) : evenRows[r];
  }
  for (LONG y = top; y < bottom; ++y) {
    BYTE* row = bitmap->scan0 + static_cast<ptrdiff_t>(y) * bitmap->delta + first;
    const __m512i pattern = evenRows[y % DITHER_BRUSH_ROWS];
    const __m512i oldFirst = _mm512_loadu_si512(row), oldLast = _mm512_loadu_si512(row + lastChunk);
    // bits ? brush : old, bit by bit (truth table of a ? b : c).
    _mm512_storeu_si512(row, _mm512_ternarylogic_epi32(firstBits, pattern, oldFirst, 0xCA));
    for (ULONG offset = 64; offset < lastChunk; offset += 64) _mm512_storeu_si512(row + offset, pattern);
    _mm512_storeu_si512(row + lastChunk,
                        _mm512_ternarylogic_epi32(lastBits, lastRows[y % DITHER_BRUSH_ROWS], oldLast, 0xCA));
  }
}

// Fills the rows top .. bottom - 1 between left and right, all inside the
// bitmap and not empty.
void FillRows(const BITMAP_BITS* bitmap, LONG left, LONG top, LONG right, LONG bottom, const DITHER_BRUSH* brush) {
  if (RasterVectors() == RASTER_AVX512 && static_cast<ULONG>(right - 1) / 8 - (static_cast<ULONG>(left) / 8 & ~1u) >= 63) {
    FillRowsAvx512(bitmap, left, top, right, bottom, brush);
    return;
  }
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

// Copies of a filled block of whole rows are made in pieces of at most this
// many bytes, which stay in the processor's first-level cache.
constexpr size_t kCopyPiece = 16 * 1024;

}  // namespace

void FillWithBrush(const BITMAP_BITS* bitmap, const RECTL* rect, const DITHER_BRUSH* brush) {
  const LONG left = std::max<LONG>(rect->left, 0), top = std::max<LONG>(rect->top, 0);
  const LONG right = std::min<LONG>(rect->right, bitmap->size.cx);
  const LONG bottom = std::min<LONG>(rect->bottom, bitmap->size.cy);
  if (left >= right || top >= bottom) return;
  // Whole rows without padding lie one after the other, and every 16 rows
  // repeat the brush: the first 16 are filled and the rest copied from them.
  const LONG rowBytes = right / 8;
  if (left == 0 && right == bitmap->size.cx && right % 8 == 0 && bitmap->delta == rowBytes &&
      bottom - top > DITHER_BRUSH_ROWS) {
    FillRows(bitmap, left, top, right, top + DITHER_BRUSH_ROWS, brush);
    BYTE* start = bitmap->scan0 + static_cast<ptrdiff_t>(top) * rowBytes;
    const size_t tile = static_cast<size_t>(DITHER_BRUSH_ROWS) * rowBytes;
    const size_t total = static_cast<size_t>(bottom - top) * rowBytes;
    const size_t piece = std::max(kCopyPiece / tile, size_t{1}) * tile;
    // Each copy starts 16 rows on from the last; all but the last are whole
    // tiles, so every row gets its own brush row.
    for (size_t done = tile; done < total;) {
      const size_t count = std::min({done, piece, total - done});
      std::memcpy(start + done, start, count);
      done += count;
    }
    return;
  }
  FillRows(bitmap, left, top, right, bottom, brush);
}
