// PNG pictures read with libpng's simplified interface.
#include "png_image.h"

#include <png.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace kvprint {
namespace {

// Pictures wider or taller than this are rejected before any pixel buffer is allocated. At 16384 a
// side, a 24-bit buffer takes 16384 rows of 49152 bytes.
constexpr png_uint_32 kLargestSide = 16384;

// Gives the bytes in one DIB row: the row's bits rounded up to whole 32-bit units. For width 10
// this is 4 bytes at 1 bit, 12 at 8 bits and 32 at 24 bits.
size_t Stride(int width, int bitsPerPixel) { return (static_cast<size_t>(width) * bitsPerPixel + 31) / 32 * 4; }

void SetHeader(DibImage& image, int width, int height, int bitsPerPixel, int colours) {
  BITMAPINFOHEADER& h = image.info.header;
  h = {};
  h.biSize = sizeof h;
  h.biWidth = width;
  h.biHeight = -height;  // top-down rows
  h.biPlanes = 1;
  h.biBitCount = static_cast<WORD>(bitsPerPixel);
  h.biCompression = BI_RGB;
  h.biClrUsed = static_cast<DWORD>(colours);
  // Builds a grey palette. With two colours, index 0 is black and index 1 is white. With 256
  // colours, index i has level i, so an 8-bit grey value selects its own shade. 24-bit pictures
  // pass zero colours and get no palette.
  for (int i = 0; i < colours; ++i) {
    BYTE level = static_cast<BYTE>(colours == 2 ? i * 255 : i);
    image.info.palette[i] = {level, level, level, 0};
  }
}

// Grey rows that hold only black and white, packed as 1-bit rows (1 white).
void PackBilevel(DibImage& image, const std::vector<BYTE>& grey, int width, int height) {
  SetHeader(image, width, height, 1, 2);
  size_t stride = Stride(width, 1);
  image.bits.assign(stride * height, 0);
  // Reads the grey rows at their 8-bit stride. Any nonzero value sets the pixel's bit, filled from
  // the most significant bit: pixel 9 lands in byte 1 under mask 0x40.
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      if (grey[static_cast<size_t>(y) * Stride(width, 8) + x])
        image.bits[y * stride + x / 8] |= static_cast<BYTE>(0x80 >> (x % 8));
}

}  // namespace

bool ReadPng(const std::string& path, DibImage& image, std::string& error) {
  png_image png;
  std::memset(&png, 0, sizeof png);
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&png, path.c_str())) {
    error = path + ": " + png.message;
    return false;
  }
  // Frees libpng's read state on every return after a successful begin, including the error
  // returns below.
  std::unique_ptr<png_image, void (*)(png_imagep)> cleanup(&png, png_image_free);
  if (png.width > kLargestSide || png.height > kLargestSide) {
    error = path + ": the picture is larger than " + std::to_string(kLargestSide) + " pixels a side";
    return false;
  }
  const int width = static_cast<int>(png.width), height = static_cast<int>(png.height);
  const bool colour = (png.format & PNG_FORMAT_FLAG_COLOR) != 0;
  // Asks libpng for 8-bit BGR, the DIB byte order, or 8-bit grey, whatever the file's own depth,
  // palette or alpha.
  png.format = colour ? PNG_FORMAT_BGR : PNG_FORMAT_GRAY;
  const int bitsPerPixel = colour ? 24 : 8;
  const size_t stride = Stride(width, bitsPerPixel);
  std::vector<BYTE> bits(stride * height);
  const png_color white = {255, 255, 255};
  // The white background makes libpng lay transparent pixels on white. The positive stride stores
  // rows top first, which matches the negative biHeight. Each component is one byte, so the stride
  // counted in components equals the stride in bytes.
  if (!png_image_finish_read(&png, &white, bits.data(), static_cast<png_int_32>(stride), nullptr)) {
    error = path + ": " + png.message;
    return false;
  }
  // Only grey output can become 1-bit. Every byte of the buffer must be 0 or 255.
  bool bilevel = !colour && std::all_of(bits.begin(), bits.end(), [](BYTE v) { return v == 0 || v == 255; });
  if (bilevel) {
    PackBilevel(image, bits, width, height);
  } else {
    SetHeader(image, width, height, bitsPerPixel, colour ? 0 : 256);
    image.bits = std::move(bits);
  }
  return true;
}

}  // namespace kvprint
