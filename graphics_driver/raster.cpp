// Reading the page bitmap back as raster rows and encoding them as the
// printer's raster lines.
#include "raster.h"

#include <cstdint>
#include <cstring>

#include "settings/spec_record.h"

namespace {

// Column bytes turned in one pass over the rows: one cache line of each row.
constexpr ULONG kColumnBytesPerPass = 64;
static_assert(kColumnBytesPerPass * 8 * (MAX_HEAD_DOTS / 8) <= RASTER_SCRATCH_SIZE);

const BYTE kWhiteRow[kColumnBytesPerPass] = {
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

ULONG BytesFor(ULONG dots) { return (dots + 7) / 8; }

// Transposes an 8 x 8 bit square: byte r (counted from the most significant)
// holds row r with column 0 in bit 7; the result holds column c in byte c
// with row 0 in bit 7.
inline uint64_t TransposeSquare(uint64_t x) {
  uint64_t t = (x ^ (x >> 7)) & 0x00AA00AA00AA00AAull;
  x ^= t ^ (t << 7);
  t = (x ^ (x >> 14)) & 0x0000CCCC0000CCCCull;
  x ^= t ^ (t << 14);
  t = (x ^ (x >> 28)) & 0x00000000F0F0F0F0ull;
  x ^= t ^ (t << 28);
  return x;
}

void ReadPortraitRows(const PAGE_IMAGE* page, ULONG limitDots, BYTE* scratch, ROW_CONSUMER consumer,
                      PVOID context) {
  ULONG widthDots = page->width < limitDots ? page->width : limitDots;
  ULONG bytes = BytesFor(widthDots);
  for (ULONG y = page->height; y-- > 0;) {
    const BYTE* row = page->scan0 + static_cast<ptrdiff_t>(y) * page->delta;
    for (ULONG i = 0; i < bytes; ++i) scratch[i] = static_cast<BYTE>(~row[i]);
    consumer(context, scratch, widthDots);
  }
}

// One output row per column: for each run of column bytes, one pass down the
// rows fills the rows of 8 x run columns in scratch, which are then handed on.
void ReadLandscapeRows(const PAGE_IMAGE* page, ULONG limitDots, BYTE* scratch, ROW_CONSUMER consumer,
                       PVOID context) {
  const bool turnRight = page->rotation == PAGE_ROTATE_270;
  const ULONG groups = BytesFor(page->height);  // 8-row groups, the last one filled up with white
  const ULONG widthDots = page->height < limitDots ? page->height : limitDots;
  const ULONG rowBytes = BytesFor(widthDots);  // bytes of each output row that are used
  const ULONG columnBytes = BytesFor(page->width);
  const ULONG passes = (columnBytes + kColumnBytesPerPass - 1) / kColumnBytesPerPass;

  for (ULONG pass = 0; pass < passes; ++pass) {
    // Rotation by 270 degrees takes the columns from the right.
    ULONG first = (turnRight ? passes - 1 - pass : pass) * kColumnBytesPerPass;
    ULONG run = columnBytes - first < kColumnBytesPerPass ? columnBytes - first : kColumnBytesPerPass;
    for (ULONG j = 0; j < rowBytes; ++j) {
      // Output byte j holds rows 8g .. 8g + 7, top down for 90 degrees and
      // bottom up for 270 degrees (g counted from the bottom group).
      ULONG group = turnRight ? groups - 1 - j : j;
      const BYTE* rows[8];
      for (ULONG r = 0; r < 8; ++r) {
        ULONG y = group * 8 + (turnRight ? 7 - r : r);
        rows[r] = y < page->height ? page->scan0 + static_cast<ptrdiff_t>(y) * page->delta + first : kWhiteRow;
      }
      for (ULONG k = 0; k < run; ++k) {
        uint64_t square = 0;
        for (ULONG r = 0; r < 8; ++r) square = (square << 8) | rows[r][k];
        square = ~TransposeSquare(square);
        BYTE* out = scratch + (k * 8) * rowBytes + j;
        for (ULONG c = 0; c < 8; ++c) out[c * rowBytes] = static_cast<BYTE>(square >> (56 - 8 * c));
      }
    }
    ULONG columns = run * 8;
    if (first * 8 + columns > page->width) columns = page->width - first * 8;
    for (ULONG i = 0; i < columns; ++i) {
      ULONG q = turnRight ? columns - 1 - i : i;
      consumer(context, scratch + q * rowBytes, widthDots);
    }
  }
}

inline uint64_t Load64(const BYTE* p) {
  uint64_t value;
  std::memcpy(&value, p, 8);
  return value;
}

inline void Store64(BYTE* p, uint64_t value) { std::memcpy(p, &value, 8); }

// Eight bytes of the composed line c0 .. c7 (c0 first in memory) become the
// transmitted bytes R(c6) R(c7) R(c4) R(c5) R(c2) R(c3) R(c0) R(c1): the
// pairs in reverse order, each byte's bits reversed.
inline uint64_t ReversePairsAndBits(uint64_t x) {
  x = __builtin_bswap64(x);
  x = ((x >> 8) & 0x00FF00FF00FF00FFull) | ((x & 0x00FF00FF00FF00FFull) << 8);
  x = ((x >> 1) & 0x5555555555555555ull) | ((x & 0x5555555555555555ull) << 1);
  x = ((x >> 2) & 0x3333333333333333ull) | ((x & 0x3333333333333333ull) << 2);
  x = ((x >> 4) & 0x0F0F0F0F0F0F0F0Full) | ((x & 0x0F0F0F0F0F0F0F0Full) << 4);
  return x;
}

struct LineWriter {
  POUTPUT_BUFFER output;
  const LINE_LAYOUT* layout;
};

void WriteLine(PVOID context, const BYTE* row, ULONG widthDots) {
  auto* writer = static_cast<LineWriter*>(context);
  EncodeLine(writer->layout, row, widthDots, ReserveOutput(writer->output, 2 + writer->layout->headBytes));
}

void WriteBlankLines(POUTPUT_BUFFER output, ULONG headBytes, ULONG count) {
  for (ULONG i = 0; i < count; ++i) std::memset(ReserveOutput(output, 2 + headBytes), 0, 2 + headBytes);
}

}  // namespace

void ReadPageRows(const PAGE_IMAGE* page, ULONG limitDots, BYTE* scratch, ROW_CONSUMER consumer,
                  PVOID context) {
  if (limitDots > MAX_HEAD_DOTS) limitDots = MAX_HEAD_DOTS;
  if (page->rotation == PAGE_PORTRAIT) ReadPortraitRows(page, limitDots, scratch, consumer, context);
  else ReadLandscapeRows(page, limitDots, scratch, consumer, context);
}

void EncodeLine(const LINE_LAYOUT* layout, const BYTE* row, ULONG widthDots, BYTE* line) {
  const ULONG n = layout->headBytes;
  // The composed line: left margin, the row shifted right by the margin's
  // odd bits, then zeros (the right margin and the rest of the head) up to
  // the head width; a row that would run past the head is cut there.
  alignas(8) BYTE composed[MAX_HEAD_DOTS / 8] = {};
  ULONG start = layout->leftDots / 8;
  ULONG shift = layout->leftDots % 8;
  ULONG count = BytesFor(widthDots);
  if (start >= n) count = 0;
  else if (count > n - start) count = n - start;
  if (shift == 0) {
    std::memcpy(composed + start, row, count);
  } else {
    BYTE carry = 0;
    for (ULONG i = 0; i < count; ++i) {
      composed[start + i] = static_cast<BYTE>(carry | (row[i] >> shift));
      carry = static_cast<BYTE>(row[i] << (8 - shift));
    }
  }
  line[0] = 0;
  line[1] = 0;
  for (ULONG k = 0; k < n / 8; ++k) Store64(line + 2 + 8 * k, ReversePairsAndBits(Load64(composed + n - 8 - 8 * k)));
}

BOOL WriteImageBlock(POUTPUT_BUFFER output, const IMAGE_BLOCK_LAYOUT* layout, const PAGE_IMAGE* page,
                     BYTE* scratch) {
  BYTE start[1 + IMAGE_HEADER_SIZE] = {kv::kRecordStart};
  std::memcpy(start + 1, layout->recordHeader, sizeof(layout->recordHeader));
  WriteOutput(output, start, sizeof(start));
  WriteBlankLines(output, layout->line.headBytes, layout->paddingLines);
  LineWriter writer = {output, &layout->line};
  ReadPageRows(page, layout->line.headBytes * 8, scratch, WriteLine, &writer);
  WriteBlankLines(output, layout->line.headBytes, layout->topMarginLines);
  return WriteOutput(output, &kv::kRecordEnd, 1);
}
