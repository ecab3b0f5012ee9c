// Labels as PNG pictures: one pixel per dot, black where a dot is printed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kvprinter {

// A printed area, one row per raster line from the top of the label; each
// row is `stride` bytes, bit 7 of the first byte the leftmost dot, a set bit
// a printed dot.
struct DotImage {
  int width = 0;
  int height = 0;
  std::size_t stride = 0;
  std::vector<std::uint8_t> bits;

  bool dot(int x, int y) const {
    return (bits[static_cast<std::size_t>(y) * stride + static_cast<std::size_t>(x) / 8] >> (7 - x % 8)) & 1;
  }
};

// Writes a two-colour PNG; false with `error` set when it cannot.
bool write_png(const std::string& path, const DotImage& image, std::string& error);

}  // namespace kvprinter
