// Reference definitions for the raster tests, written pixel by pixel from
// the printer's line format rather than from the driver's code.
#pragma once
#include <cstdint>
#include <random>
#include <vector>

#include <windows.h>

namespace raster_reference {

inline BYTE ReverseBits(BYTE b) {
  BYTE r = 0;
  for (int i = 0; i < 8; ++i)
    if (b & (1 << i)) r |= static_cast<BYTE>(0x80 >> i);
  return r;
}

// A 1-bit page bitmap as GDI leaves it: 1 = white, most significant bit first.
struct Bitmap {
  ULONG width = 0, height = 0, stride = 0;
  std::vector<BYTE> bits;

  Bitmap(ULONG w, ULONG h, ULONG strideBytes = 0)
      : width(w), height(h), stride(strideBytes ? strideBytes : (w + 31) / 32 * 4), bits(stride * h, 0xFF) {}
  bool Black(ULONG x, ULONG y) const { return !((bits[y * stride + x / 8] >> (7 - x % 8)) & 1); }
  void SetBlack(ULONG x, ULONG y, bool black) {
    BYTE bit = static_cast<BYTE>(0x80 >> (x % 8));
    if (black) bits[y * stride + x / 8] &= static_cast<BYTE>(~bit);
    else bits[y * stride + x / 8] |= bit;
  }
  void Randomize(unsigned seed) {
    std::mt19937 random(seed);
    for (auto& b : bits) b = static_cast<BYTE>(random());
  }
};

// A row of dots (1 = printed) as the printer should receive it.
using Dots = std::vector<BYTE>;

// The rows of a page, in order, each the full column or row (no cut):
// portrait last row first; rotation 90 columns left to right, top first;
// rotation 270 columns right to left, bottom first, led by the white
// pixels that round the height up to a multiple of 8.
inline std::vector<Dots> ExpectedRows(const Bitmap& page, int rotation) {
  std::vector<Dots> rows;
  if (rotation == 0) {
    for (ULONG y = page.height; y-- > 0;) {
      Dots row(page.width);
      for (ULONG x = 0; x < page.width; ++x) row[x] = page.Black(x, y);
      rows.push_back(row);
    }
  } else {
    ULONG rounded = (page.height + 7) / 8 * 8;
    for (ULONG i = 0; i < page.width; ++i) {
      ULONG x = rotation == 90 ? i : page.width - 1 - i;
      Dots row(rounded, 0);
      for (ULONG y = 0; y < page.height; ++y) {
        if (rotation == 90) row[y] = page.Black(x, y);
        else row[rounded - 1 - y] = page.Black(x, y);
      }
      rows.push_back(row);
    }
  }
  return rows;
}

// Reverses the line encoding: the transmitted bytes after the two leading
// zeros, taken in pairs from the end of the composed line with each byte's
// bits reversed, give back the composed line as dots, left to right.
inline Dots DecodeLine(const BYTE* line, ULONG headBytes) {
  std::vector<BYTE> composed(headBytes);
  const BYTE* t = line + 2;
  for (ULONG k = 0; k < headBytes / 2; ++k) {
    composed[headBytes - 2 - 2 * k] = ReverseBits(t[2 * k]);
    composed[headBytes - 1 - 2 * k] = ReverseBits(t[2 * k + 1]);
  }
  Dots dots(headBytes * 8);
  for (ULONG i = 0; i < dots.size(); ++i) dots[i] = static_cast<BYTE>((composed[i / 8] >> (7 - i % 8)) & 1);
  return dots;
}

// The transmitted line for composed dots (headBytes * 8 of them): two zero
// bytes, then T[2k] = R(C[n - 2 - 2k]) and T[2k + 1] = R(C[n - 1 - 2k]).
inline std::vector<BYTE> EncodeDots(const Dots& dots, ULONG headBytes) {
  std::vector<BYTE> composed(headBytes, 0);
  for (ULONG i = 0; i < dots.size() && i < headBytes * 8; ++i)
    if (dots[i]) composed[i / 8] |= static_cast<BYTE>(0x80 >> (i % 8));
  std::vector<BYTE> line(2 + headBytes, 0);
  for (ULONG k = 0; k < headBytes / 2; ++k) {
    line[2 + 2 * k] = ReverseBits(composed[headBytes - 2 - 2 * k]);
    line[3 + 2 * k] = ReverseBits(composed[headBytes - 1 - 2 * k]);
  }
  return line;
}

// The dots a raster line carries for a row of widthDots dots: each dot of
// the row leftDots further in, all of it cut at the head width.
inline Dots PlaceRow(const Dots& row, ULONG widthDots, ULONG leftDots, ULONG headBytes) {
  Dots line(headBytes * 8, 0);
  for (ULONG i = 0; i < widthDots && i < row.size(); ++i)
    if (leftDots + i < line.size()) line[leftDots + i] = row[i];
  return line;
}

}  // namespace raster_reference
