/*
 * Turns a DotImage bitmap into a two-colour, colour-mapped PNG through libpng's simplified write
 * API, reporting libpng's message when the write fails.
 */
#include "png_writer.h"

#include <png.h>

#include <cstring>

namespace kvprinter {

bool write_png(const std::string& path, const DotImage& image, std::string& error) {
  // Zero or negative sizes are refused here with a message of their own, before libpng is
  // involved.
  if (image.width <= 0 || image.height <= 0) {
    error = "an empty image has no PNG";
    return false;
  }
  // One palette index per pixel (0 white paper, 1 a printed dot); libpng
  // packs a two-entry palette into one bit per pixel.
  std::vector<std::uint8_t> indices(static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height));
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x)
      indices[static_cast<std::size_t>(y) * static_cast<std::size_t>(image.width) + static_cast<std::size_t>(x)] =
          image.dot(x, y);
  // Three RGB bytes per entry: index 0 is white and index 1 is black, matching the 0 or 1 that dot
  // returns.
  const std::uint8_t palette[] = {255, 255, 255, 0, 0, 0};

  png_image png;
  std::memset(&png, 0, sizeof png);
  png.version = PNG_IMAGE_VERSION;
  png.width = static_cast<png_uint_32>(image.width);
  png.height = static_cast<png_uint_32>(image.height);
  png.format = PNG_FORMAT_RGB_COLORMAP;
  png.colormap_entries = 2;
  // A row stride of 0 tells libpng the rows are packed width bytes apart, and the 0 before it asks
  // for no conversion to 8-bit.
  if (!png_image_write_to_file(&png, path.c_str(), 0, indices.data(), 0, palette)) {
    error = png.message;
    // The message is copied before png_image_free, which releases whatever libpng still holds
    // after the failure.
    png_image_free(&png);
    return false;
  }
  return true;
}

}  // namespace kvprinter
