// kvprint's PNG reader: pictures of every depth and colour type become the
// bitmap GDI is given, transparent pixels white, and a file that is not a
// PNG an error naming it.
#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <filesystem>
#include <vector>

#include "png_image.h"
#include "printer_test_support.h"

namespace {

// Writes a PNG of one colour type and bit depth from rows of samples
// (already packed for depths below 8, big-endian for 16).
void WritePng(const std::filesystem::path& path, int width, int height, int colourType, int bitDepth,
              const std::vector<std::vector<png_byte>>& rows, const std::vector<png_color>& palette = {}) {
  FILE* file = std::fopen(path.c_str(), "wb");
  ASSERT_TRUE(file);
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_init_io(png, file);
  png_set_IHDR(png, info, width, height, bitDepth, colourType, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  // A palette is set only when the case gives one; the palette colour type needs it.
  if (!palette.empty()) png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
  png_write_info(png, info);
  // Each row must already be packed to the byte width of the depth: two 1-bit pixels fit in one
  // byte, two 16-bit RGB pixels take twelve.
  for (const auto& row : rows) png_write_row(png, row.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  std::fclose(file);
}

struct Expected {
  const char* name;
  int colourType, bitDepth;
  // Packed samples, top row first. For 1-bit grey, 0x40 is bits 0 then 1, so black then white;
  // 0x80 gives white then black, matching pixels 0, 255, 255, 0.
  std::vector<std::vector<png_byte>> rows;  // 2 x 2 pixels
  std::vector<png_color> palette;
  // The bit count the bitmap header must report: grey, with or without alpha, stays 1 or 8 bits
  // with a palette, while every colour type, palette included, becomes 24 bits.
  WORD dibBits;
  // Each pixel of the bitmap: its grey level (1 and 8 bits) or its blue,
  // green and red bytes (24 bits).
  std::vector<std::vector<BYTE>> pixels;
};

TEST(KvprintPng, EveryDepthAndColourTypeBecomesABitmapGdiTakes) {
  kvtest::TempDir dir;
  // Alpha 0 turns a pixel white: grey-alpha (0, 0) reads 255, and RGBA (0, 0, 0, 0) reads 255,
  // 255, 255. The 4-bit palette bytes 0x01 and 0x20 hold indices 0, 1 and 2, 0.
  const Expected cases[] = {
      {"1-bit grey", PNG_COLOR_TYPE_GRAY, 1, {{0x40}, {0x80}}, {}, 1, {{0}, {255}, {255}, {0}}},
      {"8-bit grey", PNG_COLOR_TYPE_GRAY, 8, {{0, 128}, {255, 30}}, {}, 8, {{0}, {128}, {255}, {30}}},
      {"8-bit grey and alpha", PNG_COLOR_TYPE_GRAY_ALPHA, 8, {{0, 255, 0, 0}, {100, 255, 255, 255}}, {}, 8,
       {{0}, {255}, {100}, {255}}},
      {"24-bit colour", PNG_COLOR_TYPE_RGB, 8, {{255, 0, 0, 0, 255, 0}, {0, 0, 255, 10, 20, 30}}, {}, 24,
       {{0, 0, 255}, {0, 255, 0}, {255, 0, 0}, {30, 20, 10}}},
      {"32-bit colour and alpha", PNG_COLOR_TYPE_RGBA, 8, {{255, 0, 0, 255, 0, 0, 0, 0}, {1, 2, 3, 255, 0, 0, 0, 0}},
       {}, 24, {{0, 0, 255}, {255, 255, 255}, {3, 2, 1}, {255, 255, 255}}},
      {"48-bit colour", PNG_COLOR_TYPE_RGB, 16,
       {{255, 255, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 255, 255, 255, 255, 255, 255, 255, 255}}, {}, 24,
       {{0, 0, 255}, {0, 0, 0}, {255, 0, 0}, {255, 255, 255}}},
      {"4-bit palette", PNG_COLOR_TYPE_PALETTE, 4, {{0x01}, {0x20}}, {{255, 0, 0}, {0, 0, 255}, {9, 9, 9}}, 24,
       {{0, 0, 255}, {255, 0, 0}, {9, 9, 9}, {0, 0, 255}}},
  };
  for (const Expected& c : cases) {
    SCOPED_TRACE(c.name);
    const auto path = dir.path() / "picture.png";
    WritePng(path, 2, 2, c.colourType, c.bitDepth, c.rows, c.palette);
    kvprint::DibImage image;
    std::string error;
    ASSERT_TRUE(kvprint::ReadPng(path, image, error)) << error;
    EXPECT_EQ(image.width(), 2);
    EXPECT_EQ(image.height(), 2);
    ASSERT_EQ(image.info.header.biBitCount, c.dibBits);
    // Height is 2, so half the bits is one row; each row is padded to a multiple of 4 bytes, as
    // DIB rows are.
    const size_t stride = image.bits.size() / 2;
    EXPECT_EQ(stride % 4, 0u);
    for (int i = 0; i < 4; ++i) {
      const int x = i % 2, y = i / 2;
      // Row y is read at y * stride from the start, so the first stored row must be the picture's
      // top row.
      const BYTE* row = image.bits.data() + y * stride;
      std::vector<BYTE> pixel;
      if (c.dibBits == 1) {
        // The leftmost pixel is the byte's most significant bit; its palette entry's green byte
        // serves as the grey level.
        const int index = (row[0] >> (7 - x)) & 1;
        pixel = {image.info.palette[index].rgbGreen};
      } else if (c.dibBits == 8) {
        pixel = {image.info.palette[row[x]].rgbGreen};
      } else {
        // Three bytes per pixel in blue, green, red order, so red (255, 0, 0) reads 0, 0, 255.
        pixel.assign(row + 3 * x, row + 3 * x + 3);
      }
      EXPECT_EQ(pixel, c.pixels[i]) << "pixel " << i;
    }
  }

  kvprint::DibImage image;
  std::string error;
  const auto text = dir.path() / "not.png";
  std::FILE* file = std::fopen(text.c_str(), "w");
  std::fputs("not a picture", file);
  std::fclose(file);
  EXPECT_FALSE(kvprint::ReadPng(text, image, error));
  // rfind with position 0 only matches at the start: the error must begin with the file's path and
  // ": ".
  EXPECT_EQ(error.rfind(text.string() + ": ", 0), 0u) << error;
  EXPECT_FALSE(kvprint::ReadPng((dir.path() / "missing.png").string(), image, error));
}

}  // namespace
