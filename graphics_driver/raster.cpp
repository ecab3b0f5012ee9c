// Reading the page bitmap back as raster rows and encoding them as the
// printer's raster lines.
#include "raster.h"

#include <cstdint>
#include <cstring>

// Vector instructions turn and encode 16 bytes at a time (SSE2, which every
// processor the driver runs on has) or 32 (AVX2, where the processor has it).
#include <immintrin.h>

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

void ReadPortraitRows(const PAGE_IMAGE* page, ULONG limitDots, ROW_CONSUMER consumer, PVOID context) {
  ULONG widthDots = page->width < limitDots ? page->width : limitDots;
  for (ULONG y = page->height; y-- > 0;)
    consumer(context, page->scan0 + static_cast<ptrdiff_t>(y) * page->delta, widthDots, 0xFF);
}

// The rows of an output byte: byte j of every output row holds the 8 rows
// of one group, top down for 90 degrees, bottom up for 270 degrees (its
// group counted from the bottom); rows below H are white.
void GroupRows(const PAGE_IMAGE* page, ULONG j, ULONG firstColumnByte, const BYTE* rows[8]) {
  const bool turnRight = page->rotation == PAGE_ROTATE_270;
  const ULONG groups = BytesFor(page->height);
  ULONG group = turnRight ? groups - 1 - j : j;
  for (ULONG r = 0; r < 8; ++r) {
    ULONG y = group * 8 + (turnRight ? 7 - r : r);
    rows[r] = y < page->height ? page->scan0 + static_cast<ptrdiff_t>(y) * page->delta + firstColumnByte : kWhiteRow;
  }
}

// Output byte j of the 8 output rows of each column byte k < run, one 8 x 8
// square at a time.
void TurnSquares(const BYTE* const rows[8], ULONG fromColumnByte, ULONG run, BYTE* scratch, ULONG rowBytes,
                 ULONG j) {
  for (ULONG k = fromColumnByte; k < run; ++k) {
    uint64_t square = 0;
    for (ULONG r = 0; r < 8; ++r) square = (square << 8) | rows[r][k];
    square = ~TransposeSquare(square);
    BYTE* out = scratch + (k * 8) * rowBytes + j;
    for (ULONG c = 0; c < 8; ++c) out[c * rowBytes] = static_cast<BYTE>(square >> (56 - 8 * c));
  }
}

// The rows of output bytes j and j + 1 in the lane order of the turned
// vectors: lanes 0-7 the first byte's rows from its last to its first,
// lanes 8-15 the second's, so that a vector's sign bits are the two bytes.
void PairRows(const PAGE_IMAGE* page, ULONG j, ULONG firstColumnByte, const BYTE* lanes[16]) {
  const BYTE* rows[8];
  for (ULONG half = 0; half < 2; ++half) {
    GroupRows(page, j + half, firstColumnByte, rows);
    for (ULONG r = 0; r < 8; ++r) lanes[8 * half + r] = rows[7 - r];
  }
}

// Transposes the 16 x 16 bytes at column byte k of 16 rows: columns[c]
// holds column byte k + c, lane l from rows[l].
inline void TransposeBytes(const BYTE* const rows[16], ULONG k, __m128i columns[16]) {
  __m128i a[16], b[16], c[16], d[16];
  for (int r = 0; r < 16; ++r) a[r] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[r] + k));
  for (int i = 0; i < 8; ++i) {
    b[2 * i] = _mm_unpacklo_epi8(a[2 * i], a[2 * i + 1]);
    b[2 * i + 1] = _mm_unpackhi_epi8(a[2 * i], a[2 * i + 1]);
  }
  for (int i = 0; i < 4; ++i) {
    for (int h = 0; h < 2; ++h) {
      c[4 * i + 2 * h] = _mm_unpacklo_epi16(b[4 * i + h], b[4 * i + 2 + h]);
      c[4 * i + 2 * h + 1] = _mm_unpackhi_epi16(b[4 * i + h], b[4 * i + 2 + h]);
    }
  }
  for (int i = 0; i < 2; ++i) {
    for (int q = 0; q < 4; ++q) {
      d[8 * i + 2 * q] = _mm_unpacklo_epi32(c[8 * i + q], c[8 * i + 4 + q]);
      d[8 * i + 2 * q + 1] = _mm_unpackhi_epi32(c[8 * i + q], c[8 * i + 4 + q]);
    }
  }
  for (int q = 0; q < 8; ++q) {
    columns[2 * q] = _mm_unpacklo_epi64(d[q], d[8 + q]);
    columns[2 * q + 1] = _mm_unpackhi_epi64(d[q], d[8 + q]);
  }
}

// Output bytes j and j + 1 of the output rows of the first run / 16 * 16
// column bytes: the sign bits of a turned column vector are one column's two
// bytes, and doubling the vector brings up the next column.
void TurnPairs(const BYTE* const lanes[16], ULONG run, BYTE* scratch, ULONG rowBytes, ULONG j) {
  for (ULONG k = 0; k + 16 <= run; k += 16) {
    __m128i columns[16];
    TransposeBytes(lanes, k, columns);
    for (ULONG c = 0; c < 16; ++c) {
      __m128i bits = columns[c];
      BYTE* out = scratch + ((k + c) * 8) * rowBytes + j;
      for (ULONG column = 0; column < 8; ++column) {
        WORD pair = static_cast<WORD>(~_mm_movemask_epi8(bits));
        std::memcpy(out + column * rowBytes, &pair, 2);
        bits = _mm_add_epi8(bits, bits);
      }
    }
  }
}

// The same for output bytes j to j + 3, with 256-bit vectors of 32 rows.
__attribute__((target("avx2"))) void TurnQuads(const BYTE* const lanes[16], const BYTE* const nextLanes[16], ULONG run,
                                               BYTE* scratch, ULONG rowBytes, ULONG j) {
  for (ULONG k = 0; k + 16 <= run; k += 16) {
    __m128i low[16], high[16];
    TransposeBytes(lanes, k, low);
    TransposeBytes(nextLanes, k, high);
    for (ULONG c = 0; c < 16; ++c) {
      __m256i bits = _mm256_set_m128i(high[c], low[c]);
      BYTE* out = scratch + ((k + c) * 8) * rowBytes + j;
      for (ULONG column = 0; column < 8; ++column) {
        DWORD quad = ~static_cast<DWORD>(_mm256_movemask_epi8(bits));
        std::memcpy(out + column * rowBytes, &quad, 4);
        bits = _mm256_add_epi8(bits, bits);
      }
    }
  }
}

// Detected once, when the module is loaded.
const bool kWideVectors = (__builtin_cpu_init(), __builtin_cpu_supports("avx2"));

// One output row per column: for each run of column bytes, one pass down the
// rows fills the rows of 8 x run columns in scratch, which are then handed on.
void ReadLandscapeRows(const PAGE_IMAGE* page, ULONG limitDots, BYTE* scratch, ROW_CONSUMER consumer,
                       PVOID context) {
  const bool turnRight = page->rotation == PAGE_ROTATE_270;
  const ULONG widthDots = page->height < limitDots ? page->height : limitDots;
  const ULONG rowBytes = BytesFor(widthDots);  // bytes of each output row that are used
  // A row turned by 270 degrees leads with the white rounding pixels, so its
  // last byte is all page: the row runs to the byte's end.
  const ULONG rowDots = !turnRight ? widthDots : rowBytes * 8 < limitDots ? rowBytes * 8 : limitDots;
  const ULONG columnBytes = BytesFor(page->width);
  const ULONG passes = (columnBytes + kColumnBytesPerPass - 1) / kColumnBytesPerPass;

  for (ULONG pass = 0; pass < passes; ++pass) {
    // Rotation by 270 degrees takes the columns from the right.
    ULONG first = (turnRight ? passes - 1 - pass : pass) * kColumnBytesPerPass;
    ULONG run = columnBytes - first < kColumnBytesPerPass ? columnBytes - first : kColumnBytesPerPass;
    // Output bytes four, two and one at a time; the column bytes past the
    // last whole 16 as single 8 x 8 squares.
    const ULONG done = run / 16 * 16;
    ULONG j = 0;
    for (; kWideVectors && j + 4 <= rowBytes; j += 4) {
      const BYTE *lanes[16], *nextLanes[16];
      PairRows(page, j, first, lanes);
      PairRows(page, j + 2, first, nextLanes);
      TurnQuads(lanes, nextLanes, run, scratch, rowBytes, j);
    }
    for (; j + 2 <= rowBytes; j += 2) {
      const BYTE* lanes[16];
      PairRows(page, j, first, lanes);
      TurnPairs(lanes, run, scratch, rowBytes, j);
    }
    for (ULONG byte = 0; byte < rowBytes; ++byte) {
      const BYTE* rows[8];
      GroupRows(page, byte, first, rows);
      TurnSquares(rows, byte < j ? done : 0, run, scratch, rowBytes, byte);
    }
    ULONG columns = run * 8;
    if (first * 8 + columns > page->width) columns = page->width - first * 8;
    for (ULONG i = 0; i < columns; ++i) {
      ULONG q = turnRight ? columns - 1 - i : i;
      consumer(context, scratch + q * rowBytes, rowDots, 0x00);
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

// The same for 16 bytes: the eight pairs in reverse order, then each
// byte's bits (shifts of 16-bit lanes, masked to stay inside the bytes).
inline __m128i ReversePairsAndBits(__m128i x) {
  x = _mm_shuffle_epi32(x, _MM_SHUFFLE(0, 1, 2, 3));
  x = _mm_shufflelo_epi16(x, _MM_SHUFFLE(2, 3, 0, 1));
  x = _mm_shufflehi_epi16(x, _MM_SHUFFLE(2, 3, 0, 1));
  const __m128i ones = _mm_set1_epi8(0x55), twos = _mm_set1_epi8(0x33), fours = _mm_set1_epi8(0x0F);
  x = _mm_or_si128(_mm_and_si128(_mm_srli_epi16(x, 1), ones), _mm_slli_epi16(_mm_and_si128(x, ones), 1));
  x = _mm_or_si128(_mm_and_si128(_mm_srli_epi16(x, 2), twos), _mm_slli_epi16(_mm_and_si128(x, twos), 2));
  x = _mm_or_si128(_mm_and_si128(_mm_srli_epi16(x, 4), fours), _mm_slli_epi16(_mm_and_si128(x, fours), 4));
  return x;
}

// The transmitted bytes of a composed line of n bytes (a multiple of 8):
// from its end, 16 and then 8 bytes at a time, XORed with flip first.
void SendReversed(const BYTE* composed, BYTE* sent, ULONG n, BYTE flip) {
  const __m128i flipBytes = _mm_set1_epi8(static_cast<char>(flip));
  ULONG k = 0;
  for (; k + 16 <= n; k += 16) {
    __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(composed + n - 16 - k));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(sent + k), ReversePairsAndBits(_mm_xor_si128(x, flipBytes)));
  }
  for (; k < n; k += 8) Store64(sent + k, ReversePairsAndBits(Load64(composed + n - 8 - k) ^ (0x0101010101010101ull * flip)));
}

// The bits of each byte reversed by two nibble look-ups.
__attribute__((target("avx2"))) inline __m256i ReverseBitsWide(__m256i x) {
  // The reversed nibble, placed high (for a low nibble) or low (for a high one).
  const __m256i reversedHigh = _mm256_setr_epi8(0x00, 0x80, 0x40, 0xC0, 0x20, 0xA0, 0x60, 0xE0, 0x10, 0x90, 0x50,
                                                0xD0, 0x30, 0xB0, 0x70, 0xF0, 0x00, 0x80, 0x40, 0xC0, 0x20, 0xA0,
                                                0x60, 0xE0, 0x10, 0x90, 0x50, 0xD0, 0x30, 0xB0, 0x70, 0xF0);
  const __m256i reversedLow = _mm256_srli_epi16(reversedHigh, 4);
  const __m256i nibble = _mm256_set1_epi8(0x0F);
  __m256i low = _mm256_and_si256(x, nibble), high = _mm256_and_si256(_mm256_srli_epi16(x, 4), nibble);
  return _mm256_or_si256(_mm256_shuffle_epi8(reversedHigh, low), _mm256_shuffle_epi8(reversedLow, high));
}

// SendReversed with AVX2, 32 bytes at a time (then 16 and 8 in the lower
// half of a vector): the pairs reversed by a byte shuffle within each
// 128-bit half and an exchange of the halves.
__attribute__((target("avx2"))) void SendReversedWide(const BYTE* composed, BYTE* sent, ULONG n, BYTE flip) {
  const __m256i flipBytes = _mm256_set1_epi8(static_cast<char>(flip));
  const __m256i reversePairs = _mm256_setr_epi8(14, 15, 12, 13, 10, 11, 8, 9, 6, 7, 4, 5, 2, 3, 0, 1, 14, 15, 12, 13,
                                                10, 11, 8, 9, 6, 7, 4, 5, 2, 3, 0, 1);
  ULONG k = 0;
  for (; k + 32 <= n; k += 32) {
    __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(composed + n - 32 - k));
    x = _mm256_shuffle_epi8(_mm256_xor_si256(x, flipBytes), reversePairs);
    x = _mm256_permute4x64_epi64(x, _MM_SHUFFLE(1, 0, 3, 2));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(sent + k), ReverseBitsWide(x));
  }
  if (k + 16 <= n) {
    __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(composed + n - 16 - k));
    x = _mm_shuffle_epi8(_mm_xor_si128(x, _mm256_castsi256_si128(flipBytes)), _mm256_castsi256_si128(reversePairs));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(sent + k),
                     _mm256_castsi256_si128(ReverseBitsWide(_mm256_castsi128_si256(x))));
    k += 16;
  }
  if (k + 8 <= n) {
    // Four pairs, loaded into the lower 8 bytes.
    const __m128i reverseFourPairs = _mm_setr_epi8(6, 7, 4, 5, 2, 3, 0, 1, -1, -1, -1, -1, -1, -1, -1, -1);
    __m128i x = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(composed + n - 8 - k));
    x = _mm_shuffle_epi8(_mm_xor_si128(x, _mm256_castsi256_si128(flipBytes)), reverseFourPairs);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(sent + k),
                     _mm256_castsi256_si128(ReverseBitsWide(_mm256_castsi128_si256(x))));
  }
}

struct LineWriter {
  POUTPUT_BUFFER output;
  const LINE_LAYOUT* layout;
};

void WriteLine(PVOID context, const BYTE* row, ULONG widthDots, BYTE flip) {
  auto* writer = static_cast<LineWriter*>(context);
  EncodeLine(writer->layout, row, widthDots, flip, ReserveOutput(writer->output, 2 + writer->layout->headBytes));
}

void WriteBlankLines(POUTPUT_BUFFER output, ULONG headBytes, ULONG count) {
  for (ULONG i = 0; i < count; ++i) std::memset(ReserveOutput(output, 2 + headBytes), 0, 2 + headBytes);
}

}  // namespace

void ReadPageRows(const PAGE_IMAGE* page, ULONG limitDots, BYTE* scratch, ROW_CONSUMER consumer,
                  PVOID context) {
  if (limitDots > MAX_HEAD_DOTS) limitDots = MAX_HEAD_DOTS;
  if (page->rotation == PAGE_PORTRAIT) ReadPortraitRows(page, limitDots, consumer, context);
  else ReadLandscapeRows(page, limitDots, scratch, consumer, context);
}

void EncodeLine(const LINE_LAYOUT* layout, const BYTE* row, ULONG widthDots, BYTE flip, BYTE* line) {
  const ULONG n = layout->headBytes;
  const ULONG start = layout->leftDots / 8 < n ? layout->leftDots / 8 : n;
  const ULONG shift = layout->leftDots % 8;
  // The row's dots go to dots leftDots .. leftDots + widthDots - 1 of the
  // composed line: shifted right by the margin's odd bits, the row spills
  // into one more byte, which is kept, so no dot of the row is lost. What
  // lies past the head is cut.
  ULONG rowBytes = BytesFor(widthDots);
  ULONG spanBytes = widthDots > 0 ? BytesFor(shift + widthDots) : 0;
  if (spanBytes > n - start) spanBytes = n - start;
  if (rowBytes > spanBytes) rowBytes = spanBytes;
  // A row that fills the head without a shift is its own composed line.
  alignas(32) BYTE composed[MAX_HEAD_DOTS / 8];
  const BYTE* source = composed;
  const bool whole = shift == 0 && start == 0 && widthDots >= n * 8;
  if (whole) {
    source = row;
  } else {
    BYTE* out = composed + start;
    std::memset(composed, 0, start);
    if (shift == 0) {
      for (ULONG i = 0; i < rowBytes; ++i) out[i] = static_cast<BYTE>(row[i] ^ flip);
    } else if (spanBytes > 0) {
      out[0] = static_cast<BYTE>((row[0] ^ flip) >> shift);
      for (ULONG i = 1; i < rowBytes; ++i)
        out[i] = static_cast<BYTE>(((row[i] ^ flip) >> shift) | ((row[i - 1] ^ flip) << (8 - shift)));
      if (spanBytes > rowBytes) out[rowBytes] = static_cast<BYTE>((row[rowBytes - 1] ^ flip) << (8 - shift));
    }
    // The bits past the row's last dot (the bitmap's padding) never print.
    const ULONG end = layout->leftDots + widthDots;
    if (end % 8 != 0 && end / 8 < n) composed[end / 8] &= static_cast<BYTE>(0xFF << (8 - end % 8));
    std::memset(composed + start + spanBytes, 0, n - start - spanBytes);
  }
  line[0] = 0;
  line[1] = 0;
  (kWideVectors ? SendReversedWide : SendReversed)(source, line + 2, n, whole ? flip : 0);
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
