// A PNG file (any bit depth, grey or colour, with or without alpha) as a
// device-independent bitmap for StretchDIBits.
#pragma once
#include <windows.h>

#include <string>
#include <vector>

namespace kvprint {

struct DibImage {
  // BITMAPINFO with room for a 256-colour palette.
  struct Info {
    BITMAPINFOHEADER header;
    RGBQUAD palette[256];
  } info{};
  std::vector<BYTE> bits;  // rows top first, each padded to 4 bytes

  int width() const { return info.header.biWidth; }
  int height() const { return -info.header.biHeight; }
  const BITMAPINFO* bitmapInfo() const { return reinterpret_cast<const BITMAPINFO*>(&info); }
};

// Transparent pixels are laid on white. Colour pictures become 24-bit
// bitmaps, grey ones 8-bit bitmaps with a grey palette, and pictures of
// pure black and white 1-bit bitmaps. False with `error` set when the file
// cannot be read as a PNG.
bool ReadPng(const std::string& path, DibImage& image, std::string& error);

}  // namespace kvprint
