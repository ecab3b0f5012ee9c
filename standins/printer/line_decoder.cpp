/*
 * Undoes the transmission order of a raster line: a compile-time table reverses each byte's bits,
 * and decode_line writes byte pairs back from the line's end.
 */
#include "line_decoder.h"

#include <array>
#include <cstddef>

namespace kvprinter {
namespace {

constexpr std::array<std::uint8_t, 256> kReversed = [] {
  std::array<std::uint8_t, 256> table{};
  for (unsigned value = 0; value < 256; ++value) {
    unsigned reversed = 0;
    for (unsigned bit = 0; bit < 8; ++bit)
      if (value & (1u << bit)) reversed |= 0x80u >> bit;
    table[value] = static_cast<std::uint8_t>(reversed);
  }
  return table;
}();

}  // namespace

void decode_line(std::span<const std::uint8_t> transmitted, std::span<std::uint8_t> composed) {
  const std::size_t n = transmitted.size();
  for (std::size_t k = 0; k < n / 2; ++k) {
    // Order inside a pair is kept; e.g. four bytes t0 t1 t2 t3 compose as t2 t3 t0 t1, each
    // reversed.
    composed[n - 2 - 2 * k] = kReversed[transmitted[2 * k]];
    composed[n - 1 - 2 * k] = kReversed[transmitted[2 * k + 1]];
  }
}

}  // namespace kvprinter
