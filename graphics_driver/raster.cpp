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

// Rows go to consumer(first, step, count, widthDots, flip) in batches:
// count rows of widthDots dots, the first at first and each next step
// bytes on, to be XORed with flip.
template <typename Consumer>
void ReadPortraitRows(const PAGE_IMAGE* page, ULONG limitDots, Consumer&& consumer) {
  ULONG widthDots = page->width < limitDots ? page->width : limitDots;
  if (page->height == 0) return;
  consumer(page->scan0 + static_cast<ptrdiff_t>(page->height - 1) * page->delta, -static_cast<ptrdiff_t>(page->delta),
           page->height, widthDots, 0xFF);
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

// The widest vectors of the processor, detected once when the module is
// loaded; what the raster code uses (tests lower it).
RASTER_VECTORS DetectVectors() {
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
      __builtin_cpu_supports("avx512vbmi") && __builtin_cpu_supports("gfni"))
    return RASTER_AVX512;
  return __builtin_cpu_supports("avx2") ? RASTER_AVX2 : RASTER_SSE2;
}
const RASTER_VECTORS kProcessorVectors = DetectVectors();
RASTER_VECTORS gVectors = kProcessorVectors;

// One output row per column: for each run of column bytes, one pass down the
// rows fills the rows of 8 x run columns in scratch, which are then handed on.
template <typename Consumer>
void ReadLandscapeRows(const PAGE_IMAGE* page, ULONG limitDots, BYTE* scratch, Consumer&& consumer) {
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
    for (; gVectors >= RASTER_AVX2 && j + 4 <= rowBytes; j += 4) {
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
    if (turnRight) consumer(scratch + (columns - 1) * rowBytes, -static_cast<ptrdiff_t>(rowBytes), columns, rowDots, 0x00);
    else consumer(scratch, static_cast<ptrdiff_t>(rowBytes), columns, rowDots, 0x00);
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

// The AVX-512 form: 64 bytes at a time from the end, the pairs reversed by
// one byte permutation, the bits of each byte reversed (and the flip
// applied) by one affine transformation over GF(2); the last bytes in a
// masked load and store.
constexpr uint64_t kBitReversal = 0x8040201008040201ull;

template <BYTE Flip>
__attribute__((target("avx512f,avx512bw,avx512vbmi,gfni"))) inline void SendReversedAvx512(const BYTE* composed,
                                                                                            BYTE* sent, ULONG n) {
  // Output byte i of a 64-byte window w is w[63 - i] with the pair's two
  // bytes exchanged: w[(63 - i) ^ 1].
  const __m512i reversePairs = _mm512_set_epi64(0x0001020304050607ull, 0x08090A0B0C0D0E0Full, 0x1011121314151617ull,
                                                0x18191A1B1C1D1E1Full, 0x2021222324252627ull, 0x28292A2B2C2D2E2Full,
                                                0x3031323334353637ull, 0x38393A3B3C3D3E3Full);
  const __m512i pairsExchanged = _mm512_xor_si512(reversePairs, _mm512_set1_epi8(1));
  const __m512i bits = _mm512_set1_epi64(static_cast<long long>(kBitReversal));
  for (ULONG k = 0; k < n; k += 64) {
    const ULONG left = n - k;
    // The window ends at composed[n - k]; a short last window starts before
    // composed, where the mask reads nothing.
    const __mmask64 in = left >= 64 ? ~0ull : ~0ull << (64 - left);
    __m512i x = _mm512_maskz_loadu_epi8(in, composed + n - k - 64);
    x = _mm512_gf2p8affine_epi64_epi8(_mm512_maskz_permutexvar_epi8(~0ull, pairsExchanged, x), bits, Flip);
    _mm512_mask_storeu_epi8(sent + k, left >= 64 ? ~0ull : (1ull << left) - 1, x);
  }
}

__attribute__((target("avx512f,avx512bw,avx512vbmi,gfni"))) inline void SendReversedAvx512(const BYTE* composed,
                                                                                            BYTE* sent, ULONG n,
                                                                                            BYTE flip) {
  if (flip) SendReversedAvx512<0xFF>(composed, sent, n);
  else SendReversedAvx512<0x00>(composed, sent, n);
}

// A row that fills the head unshifted is its own composed line.
inline bool RowIsItsLine(const LINE_LAYOUT& layout, ULONG widthDots) {
  return layout.leftDots == 0 && widthDots >= layout.headBytes * 8;
}

// The composed line of any other row: left margin, the row, zeros.
inline void ComposeLine(const LINE_LAYOUT& layout, const BYTE* row, ULONG widthDots, BYTE flip, BYTE* composed) {
  const ULONG n = layout.headBytes;
  const ULONG start = layout.leftDots / 8 < n ? layout.leftDots / 8 : n;
  const ULONG shift = layout.leftDots % 8;
  // The row's dots go to dots leftDots .. leftDots + widthDots - 1 of the
  // composed line: shifted right by the margin's odd bits, the row spills
  // into one more byte, which is kept, so no dot of the row is lost. What
  // lies past the head is cut.
  ULONG rowBytes = BytesFor(widthDots);
  ULONG spanBytes = widthDots > 0 ? BytesFor(shift + widthDots) : 0;
  if (spanBytes > n - start) spanBytes = n - start;
  if (rowBytes > spanBytes) rowBytes = spanBytes;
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
  const ULONG end = layout.leftDots + widthDots;
  if (end % 8 != 0 && end / 8 < n) composed[end / 8] &= static_cast<BYTE>(0xFF << (8 - end % 8));
  std::memset(composed + start + spanBytes, 0, n - start - spanBytes);
}

// Encodes count rows (the first at row, each next step bytes on) as
// consecutive raster lines from line on. Inlined into one function per
// vector level, so that a page's lines run through one loop.
template <void (*Send)(const BYTE*, BYTE*, ULONG, BYTE)>
__attribute__((always_inline)) inline void EncodeRowsWith(const LINE_LAYOUT* layoutIn, const BYTE* row,
                                                          ptrdiff_t step, ULONG count, ULONG widthDots, BYTE flip,
                                                          BYTE* line) {
  const LINE_LAYOUT layout = *layoutIn;
  const ULONG n = layout.headBytes, lineBytes = 2 + n;
  if (RowIsItsLine(layout, widthDots)) {
    for (ULONG i = 0; i < count; ++i, row += step, line += lineBytes) {
      line[0] = 0;
      line[1] = 0;
      Send(row, line + 2, n, flip);
    }
    return;
  }
  alignas(64) BYTE composed[MAX_HEAD_DOTS / 8];
  for (ULONG i = 0; i < count; ++i, row += step, line += lineBytes) {
    ComposeLine(layout, row, widthDots, flip, composed);
    line[0] = 0;
    line[1] = 0;
    Send(composed, line + 2, n, 0);
  }
}

void EncodeRowsSse2(const LINE_LAYOUT* layout, const BYTE* row, ptrdiff_t step, ULONG count, ULONG widthDots,
                    BYTE flip, BYTE* line) {
  EncodeRowsWith<SendReversed>(layout, row, step, count, widthDots, flip, line);
}

__attribute__((target("avx2"))) void EncodeRowsAvx2(const LINE_LAYOUT* layout, const BYTE* row, ptrdiff_t step,
                                                    ULONG count, ULONG widthDots, BYTE flip, BYTE* line) {
  EncodeRowsWith<SendReversedWide>(layout, row, step, count, widthDots, flip, line);
}

__attribute__((target("avx512f,avx512bw,avx512vbmi,gfni"))) void EncodeRowsAvx512(const LINE_LAYOUT* layout,
                                                                                   const BYTE* row, ptrdiff_t step,
                                                                                   ULONG count, ULONG widthDots,
                                                                                   BYTE flip, BYTE* line) {
  EncodeRowsWith<SendReversedAvx512>(layout, row, step, count, widthDots, flip, line);
}

void EncodeRows(const LINE_LAYOUT* layout, const BYTE* row, ptrdiff_t step, ULONG count, ULONG widthDots, BYTE flip,
                BYTE* line) {
  switch (gVectors) {
    case RASTER_AVX512: EncodeRowsAvx512(layout, row, step, count, widthDots, flip, line); break;
    case RASTER_AVX2: EncodeRowsAvx2(layout, row, step, count, widthDots, flip, line); break;
    default: EncodeRowsSse2(layout, row, step, count, widthDots, flip, line); break;
  }
}

// Landscape lines straight from the bitmap (AVX-512): one step turns the
// columns, composes the lines at the left margin and puts their bytes in
// the order they are sent, so that no turned row is kept or encoded again.
//
// Dot p of a composed line comes from one bitmap row for every column (or
// is white): the row of page dot p - leftDots in the turned row's order.
// Line bytes are made 64 at a time (512 dots) for the columns of a pass,
// in three stages of transposes: within each group of 8 rows, a byte
// transpose gathers each column byte's 8 rows in a qword and one affine
// transformation per 64 bytes turns its bit square (also inverting and
// bit-reversing); across the 8 groups of a qword of line bytes, a byte
// transpose gathers each column's 8 line bytes, in the order they are
// sent; across 8 such qwords, a qword transpose, so that each column's 64
// bytes are one store. Lines are built in the output buffer, or in scratch
// and copied when the buffer is short of room.
constexpr ULONG kDotRowsBytes = MAX_HEAD_DOTS * sizeof(const BYTE*);
constexpr ULONG kTurnedBytes = 8 * 8 * 8 * 64;  // [column qword][column byte][line qword], 64 bytes each
constexpr ULONG kLinesRoom = RASTER_SCRATCH_SIZE - kDotRowsBytes - kTurnedBytes;
// Even the widest lines leave room for 8 column bytes a pass.
static_assert(kLinesRoom >= 64 * (2 + MAX_HEAD_DOTS / 8));

// The 8 x 8 qword transpose of eight registers: out[k] qword r = in[r] qword k.
__attribute__((target("avx512f"))) inline void TransposeQwords(const __m512i in[8], __m512i out[8]) {
  __m512i t[8];
  for (int i = 0; i < 4; ++i) {
    t[2 * i] = _mm512_unpacklo_epi64(in[2 * i], in[2 * i + 1]);
    t[2 * i + 1] = _mm512_unpackhi_epi64(in[2 * i], in[2 * i + 1]);
  }
  // t[0] lane L holds qword 2L of in[0] and in[1], t[1] qword 2L + 1; and
  // so on for the other pairs. Gather lane L of t[0], t[2], t[4], t[6].
  for (int odd = 0; odd < 2; ++odd) {
    __m512i lowLanes02 = _mm512_shuffle_i64x2(t[odd], t[2 + odd], _MM_SHUFFLE(1, 0, 1, 0));
    __m512i highLanes02 = _mm512_shuffle_i64x2(t[odd], t[2 + odd], _MM_SHUFFLE(3, 2, 3, 2));
    __m512i lowLanes46 = _mm512_shuffle_i64x2(t[4 + odd], t[6 + odd], _MM_SHUFFLE(1, 0, 1, 0));
    __m512i highLanes46 = _mm512_shuffle_i64x2(t[4 + odd], t[6 + odd], _MM_SHUFFLE(3, 2, 3, 2));
    out[0 + odd] = _mm512_shuffle_i64x2(lowLanes02, lowLanes46, _MM_SHUFFLE(2, 0, 2, 0));
    out[2 + odd] = _mm512_shuffle_i64x2(lowLanes02, lowLanes46, _MM_SHUFFLE(3, 1, 3, 1));
    out[4 + odd] = _mm512_shuffle_i64x2(highLanes02, highLanes46, _MM_SHUFFLE(2, 0, 2, 0));
    out[6 + odd] = _mm512_shuffle_i64x2(highLanes02, highLanes46, _MM_SHUFFLE(3, 1, 3, 1));
  }
}

// The byte transpose of eight registers by three levels of two-register
// byte permutes: in[r] byte c becomes byte 8j + i of out[k] for the row r
// and column byte c = 8k + j that the last level's table places there.
// The first level pairs rows 2p and 2p + 1 and splits the columns into
// halves (byte 2c + s: row 2p + s, column 32h + c), the second pairs those
// into 4 rows of 16 columns (byte 4c + t: row 4P + t), the third into 8 rows
// of 8 columns, in the order its table gives.
struct ByteTransposeTables {
  BYTE pairs[2][64], quads[2][64], rows[2][64];
};

// rowOf[i]: the row that goes to byte i of each qword of the result.
constexpr ByteTransposeTables MakeByteTranspose(const BYTE (&rowOf)[8]) {
  ByteTransposeTables t{};
  for (int half = 0; half < 2; ++half) {
    for (int x = 0; x < 64; ++x) {
      // Index bit 6 takes the byte from the second register.
      t.pairs[half][x] = static_cast<BYTE>((x & 1) * 64 + 32 * half + (x >> 1));
      const int row = x & 3;
      t.quads[half][x] = static_cast<BYTE>((row >> 1) * 64 + 2 * (16 * half + (x >> 2)) + (row & 1));
      const int r = rowOf[x & 7];
      t.rows[half][x] = static_cast<BYTE>((r >> 2) * 64 + 4 * (8 * half + (x >> 3)) + (r & 3));
    }
  }
  return t;
}

// Stage 1: each column byte's 8 rows in a qword, row r in byte 7 - r, as
// the affine transformation takes its matrix.
constexpr BYTE kRowsReversed[8] = {7, 6, 5, 4, 3, 2, 1, 0};
constexpr ByteTransposeTables kColumnBytesOfRows = MakeByteTranspose(kRowsReversed);
// Stage 2: each column's 8 line bytes in a qword in the order sent, the
// pairs last first: line bytes 6 7 4 5 2 3 0 1.
constexpr BYTE kPairsLastFirst[8] = {6, 7, 4, 5, 2, 3, 0, 1};
constexpr ByteTransposeTables kLineBytesOfColumns = MakeByteTranspose(kPairsLastFirst);

__attribute__((target("avx512f,avx512bw,avx512vbmi"))) inline __m512i PermuteBytes(__m512i a, const BYTE* table,
                                                                                    __m512i b) {
  return _mm512_permutex2var_epi8(a, _mm512_loadu_si512(table), b);
}

__attribute__((target("avx512f,avx512bw,avx512vbmi"))) inline void TransposeBytes(const __m512i in[8],
                                                                                   const ByteTransposeTables& t,
                                                                                   __m512i out[8]) {
  __m512i pairs[8], quads[8];
  for (int p = 0; p < 4; ++p)
    for (int h = 0; h < 2; ++h) pairs[2 * p + h] = PermuteBytes(in[2 * p], t.pairs[h], in[2 * p + 1]);
  for (int P = 0; P < 2; ++P)
    for (int h = 0; h < 2; ++h)
      for (int h2 = 0; h2 < 2; ++h2)
        quads[4 * P + 2 * h + h2] = PermuteBytes(pairs[4 * P + h], t.quads[h2], pairs[4 * P + 2 + h]);
  for (int h = 0; h < 2; ++h)
    for (int h2 = 0; h2 < 2; ++h2)
      for (int h3 = 0; h3 < 2; ++h3)
        out[4 * h + 2 * h2 + h3] = PermuteBytes(quads[2 * h + h2], t.rows[h3], quads[4 + 2 * h + h2]);
}

// Byte c of each qword selects pixel c of a column byte (the leftmost in
// the most significant bit).
constexpr uint64_t kPixelSelect = 0x0102040810204080ull;

// The rows of dots 0 .. 8n - 1 of a landscape page's composed line; null
// for white dots.
void DotRows(const PAGE_IMAGE* page, const LINE_LAYOUT* layout, ULONG limitDots, const BYTE** dotRows) {
  const ULONG roundedHeight = BytesFor(page->height) * 8;
  for (ULONG p = 0; p < layout->headBytes * 8; ++p) {
    dotRows[p] = nullptr;
    if (p < layout->leftDots || p - layout->leftDots >= limitDots) continue;
    const ULONG i = p - layout->leftDots;  // the dot of the turned row
    if (i >= roundedHeight) continue;
    const ULONG y = page->rotation == PAGE_ROTATE_90 ? i : roundedHeight - 1 - i;
    if (y < page->height) dotRows[p] = page->scan0 + static_cast<ptrdiff_t>(y) * page->delta;
  }
}

// The lines of the columns from column byte first on (columns of them, up
// to 8 x 64), in the order sent, into lines (lineBytes apart).
__attribute__((target("avx512f,avx512bw,avx512vbmi,gfni"))) void TurnLinesAvx512(
    const PAGE_IMAGE* page, const LINE_LAYOUT* layout, const BYTE* const* dotRows, ULONG first, ULONG columns,
    BYTE* lines, ULONG lineBytes, BYTE* turned) {
  const ULONG n = layout->headBytes;
  const ULONG loaded = BytesFor(page->width) - first;  // column bytes of the rows from first on
  const __mmask64 rowMask = loaded >= 64 ? ~0ull : (1ull << loaded) - 1;
  const ULONG columnQwords = (columns + 63) / 64;
  // The lines of the columns in the order sent: the first column's, and
  // the step to the next column's.
  const bool reversed = page->rotation == PAGE_ROTATE_270;
  BYTE* const firstLine = lines + (reversed ? static_cast<size_t>(columns - 1) * lineBytes : 0);
  const ptrdiff_t lineStep = reversed ? -static_cast<ptrdiff_t>(lineBytes) : static_cast<ptrdiff_t>(lineBytes);
  const long long step = lineStep;
  const __m512i eightLines = _mm512_set_epi64(7 * step, 6 * step, 5 * step, 4 * step, 3 * step, 2 * step, step, 0);
  const __m512i white = _mm512_set1_epi8(-1), pixels = _mm512_set1_epi64(static_cast<long long>(kPixelSelect));
  for (ULONG i = 0; i < columns; ++i) {
    BYTE* line = lines + static_cast<size_t>(i) * lineBytes;
    line[0] = 0;
    line[1] = 0;
  }
  // The line bytes go 64 at a time through stage 3. A shorter end of a
  // line of at least 64 bytes goes first, as a 64-byte store at the line's
  // start whose surplus the whole 64s that follow overwrite; a shorter line
  // has its qwords stored one by one.
  const ULONG wholes = n / 64, shortEnd = n % 64;
  const bool endFirst = shortEnd != 0 && wholes > 0;
  const ULONG chunks = wholes + (shortEnd != 0 ? 1 : 0);
  for (ULONG chunk = 0; chunk < chunks; ++chunk) {
    const ULONG base = endFirst ? (chunk == 0 ? wholes * 64 : (chunk - 1) * 64) : chunk * 64;
    const bool whole = n - base >= 64;
    const bool staged = whole || endFirst;
    const ULONG qwords = whole ? 8 : (n - base) / 8;
    for (ULONG b = 0; b < qwords; ++b) {
      // Stage 1: line byte base + 8b + g of every column, from the 8 rows
      // of its dots, for each of the 8 groups g.
      __m512i squares[8][8];  // [column qword][group]
      for (ULONG g = 0; g < 8; ++g) {
        __m512i rows[8], columnQwordsOfRows[8];
        for (ULONG r = 0; r < 8; ++r) {
          const BYTE* row = dotRows[8 * (base + 8 * b + g) + r];
          rows[r] = _mm512_mask_loadu_epi8(white, row ? rowMask : 0, row ? row + first : page->scan0);
        }
        TransposeBytes(rows, kColumnBytesOfRows, columnQwordsOfRows);
        for (ULONG k = 0; k < columnQwords; ++k)
          squares[k][g] = _mm512_gf2p8affine_epi64_epi8(pixels, columnQwordsOfRows[k], 0xFF);
      }
      // Stage 2: the 8 groups' bytes of each column as one qword, in the
      // order sent: sent bytes n - 8 - j0 .. n - 1 - j0 for line bytes j0 on.
      const ULONG j0 = base + 8 * b;
      for (ULONG k = 0; k < columnQwords; ++k) {
        __m512i sent[8];
        TransposeBytes(squares[k], kLineBytesOfColumns, sent);
        for (ULONG q = 0; q < 8 && 64 * k + 8 * q < columns; ++q) {
          if (staged) {
            // turned: 64 bytes for each column qword k, column byte q and
            // line qword b, at (64k + 8q + b) * 64.
            _mm512_storeu_si512(turned + (k * 64 + 8 * q + b) * 64, sent[q]);
            continue;
          }
          const ULONG column = 64 * k + 8 * q;
          const __mmask8 present = columns - column >= 8 ? 0xFF : static_cast<__mmask8>((1u << (columns - column)) - 1);
          _mm512_mask_i64scatter_epi64(firstLine + static_cast<ptrdiff_t>(column) * lineStep + 2 + n - 8 - j0, present,
                                       eightLines, sent[q], 1);
        }
      }
    }
    if (!staged) continue;
    // Stage 3: the line qwords of each column, the last line bytes first,
    // as sent bytes n - base - 8 x qwords .. n - base - 1.
    for (ULONG k = 0; k < columnQwords; ++k) {
      for (ULONG q = 0; q < 8 && 64 * k + 8 * q < columns; ++q) {
        const BYTE* lineQword = turned + (k * 64 + 8 * q + qwords - 1) * 64;  // the last line qword's
        const ULONG column = 64 * k + 8 * q;
        const ULONG count = columns - column < 8 ? columns - column : 8;
        BYTE* bytes = firstLine + static_cast<ptrdiff_t>(column) * lineStep + 2 + n - base - 8 * qwords;
        if (qwords <= 2) {
          // A short end of one or two qwords: each column's 16 bytes are
          // one 128-bit lane of the two interleaved (column 2L in lane L of
          // the even interleave, 2L + 1 in the odd), stored on their own
          // instead of as 64 bytes that the whole 64s mostly overwrite.
          const __m512i last = _mm512_loadu_si512(lineQword);
          const __m512i before = qwords == 2 ? _mm512_loadu_si512(lineQword - 64) : _mm512_setzero_si512();
          const __m512i even = _mm512_unpacklo_epi64(last, before), odd = _mm512_unpackhi_epi64(last, before);
          const __m128i lanes[8] = {_mm512_castsi512_si128(even),        _mm512_castsi512_si128(odd),
                                    _mm512_extracti32x4_epi32(even, 1), _mm512_extracti32x4_epi32(odd, 1),
                                    _mm512_extracti32x4_epi32(even, 2), _mm512_extracti32x4_epi32(odd, 2),
                                    _mm512_extracti32x4_epi32(even, 3), _mm512_extracti32x4_epi32(odd, 3)};
          for (ULONG c = 0; c < count; ++c, bytes += lineStep)
            _mm_storeu_si128(reinterpret_cast<__m128i*>(bytes), lanes[c]);
          continue;
        }
        __m512i lineQwords[8], sent[8];
        for (ULONG i = 0; i < 8; ++i)
          lineQwords[i] = i < qwords ? _mm512_loadu_si512(lineQword - i * 64) : _mm512_setzero_si512();
        TransposeQwords(lineQwords, sent);
        for (ULONG c = 0; c < count; ++c, bytes += lineStep) _mm512_storeu_si512(bytes, sent[c]);
      }
    }
  }
}

void WriteLandscapeLinesAvx512(POUTPUT_BUFFER output, const LINE_LAYOUT* layout, const PAGE_IMAGE* page,
                               BYTE* scratch) {
  const ULONG lineBytes = 2 + layout->headBytes;
  const BYTE** dotRows = reinterpret_cast<const BYTE**>(scratch);
  BYTE* turned = scratch + kDotRowsBytes;
  BYTE* lines = scratch + kDotRowsBytes + kTurnedBytes;
  DotRows(page, layout, layout->headBytes * 8 < MAX_HEAD_DOTS ? layout->headBytes * 8 : MAX_HEAD_DOTS, dotRows);
  // Column bytes of a pass: as many multiples of 8 as the lines leave room for, at most 64.
  ULONG passBytes = kLinesRoom / (lineBytes * 64) * 8;
  if (passBytes > 64) passBytes = 64;
  const ULONG columnBytes = BytesFor(page->width);
  const ULONG passes = (columnBytes + passBytes - 1) / passBytes;
  for (ULONG pass = 0; pass < passes; ++pass) {
    // Rotation by 270 degrees takes the columns from the right.
    const ULONG first = (page->rotation == PAGE_ROTATE_270 ? passes - 1 - pass : pass) * passBytes;
    const ULONG columns = page->width - first * 8 < passBytes * 8 ? page->width - first * 8 : passBytes * 8;
    // The lines go straight into the output buffer when they fit,
    // otherwise through scratch a run at a time.
    DWORD run = columns;
    BYTE* space = ReserveRun(output, lineBytes, &run);
    if (run == columns) {
      TurnLinesAvx512(page, layout, dotRows, first, columns, space, lineBytes, turned);
      continue;
    }
    TurnLinesAvx512(page, layout, dotRows, first, columns, lines, lineBytes, turned);
    for (ULONG done = 0;;) {
      std::memcpy(space, lines + static_cast<size_t>(done) * lineBytes, static_cast<size_t>(run) * lineBytes);
      done += run;
      if (done == columns) break;
      run = columns - done;
      space = ReserveRun(output, lineBytes, &run);
    }
  }
}

template <typename Consumer>
void ForEachRowBatch(const PAGE_IMAGE* page, ULONG limitDots, BYTE* scratch, Consumer&& consumer) {
  if (limitDots > MAX_HEAD_DOTS) limitDots = MAX_HEAD_DOTS;
  if (page->rotation == PAGE_PORTRAIT) ReadPortraitRows(page, limitDots, consumer);
  else ReadLandscapeRows(page, limitDots, scratch, consumer);
}

void WriteBlankLines(POUTPUT_BUFFER output, ULONG lineBytes, ULONG count) {
  while (count > 0) {
    DWORD run = count;
    BYTE* lines = ReserveRun(output, lineBytes, &run);
    std::memset(lines, 0, static_cast<size_t>(run) * lineBytes);
    count -= run;
  }
}

}  // namespace

RASTER_VECTORS RasterVectors(void) { return gVectors; }

RASTER_VECTORS LimitRasterVectors(RASTER_VECTORS most) {
  gVectors = most < kProcessorVectors ? most : kProcessorVectors;
  return gVectors;
}

void ReadPageRows(const PAGE_IMAGE* page, ULONG limitDots, BYTE* scratch, ROW_CONSUMER consumer,
                  PVOID context) {
  ForEachRowBatch(page, limitDots, scratch,
                  [&](const BYTE* row, ptrdiff_t step, ULONG count, ULONG widthDots, BYTE flip) {
                    for (ULONG i = 0; i < count; ++i, row += step) consumer(context, row, widthDots, flip);
                  });
}

void EncodeLine(const LINE_LAYOUT* layout, const BYTE* row, ULONG widthDots, BYTE flip, BYTE* line) {
  EncodeRows(layout, row, 0, 1, widthDots, flip, line);
}

BOOL WriteImageBlock(POUTPUT_BUFFER output, const IMAGE_BLOCK_LAYOUT* layout, const PAGE_IMAGE* page,
                     BYTE* scratch) {
  BYTE start[1 + IMAGE_HEADER_SIZE] = {kv::kRecordStart};
  std::memcpy(start + 1, layout->recordHeader, sizeof(layout->recordHeader));
  WriteOutput(output, start, sizeof(start));
  const ULONG lineBytes = 2 + layout->line.headBytes;
  WriteBlankLines(output, lineBytes, layout->paddingLines);
  // The rows' lines go straight into the output buffer, a run at a time,
  // with its flushes where line-by-line writes would have them.
  if (page->rotation != PAGE_PORTRAIT && gVectors == RASTER_AVX512)
    WriteLandscapeLinesAvx512(output, &layout->line, page, scratch);
  else
    ForEachRowBatch(page, layout->line.headBytes * 8, scratch,
                  [&](const BYTE* row, ptrdiff_t step, ULONG count, ULONG widthDots, BYTE flip) {
                    while (count > 0) {
                      DWORD run = count;
                      BYTE* lines = ReserveRun(output, lineBytes, &run);
                      EncodeRows(&layout->line, row, step, run, widthDots, flip, lines);
                      row += static_cast<ptrdiff_t>(run) * step;
                      count -= run;
                    }
                  });
  WriteBlankLines(output, lineBytes, layout->topMarginLines);
  return WriteOutput(output, &kv::kRecordEnd, 1);
}
