// A memory device context on a top-down DIB section, for drawing through
// the application side of GDI and reading the pixels back.
#pragma once
#include <gtest/gtest.h>

#include <windows.h>
#include <winddi.h>

#include <cstring>
#include <string>

namespace gdi_test {

// Tests set this before a call, so a changed last error proves the call wrote one.
constexpr DWORD kUnset = 0xDEADBEEF;

// Canvas owns the DC and the DIB section and releases both in its destructor, which is why copying
// is deleted.
class Canvas {
 public:
  // 1 bit: black (0) and white (1); 8 bits: 256 greys; 32 bits: 0x00RRGGBB.
  Canvas(int width, int height, int bpp = 1, BYTE fill = 0xFF) : width_(width), height_(height), bpp_(bpp) {
    // The header is followed by room for 256 palette entries, as BITMAPINFO expects.
    struct {
      BITMAPINFOHEADER header;
      RGBQUAD colors[256];
    } info = {};
    // The negative height makes the DIB top-down, so Row(0) is the top row.
    info.header = {sizeof(BITMAPINFOHEADER), width, -height, 1, static_cast<WORD>(bpp), BI_RGB, 0, 0, 0, 0, 0};
    // A palette is only built for 8 bits or fewer: at 1 bit entry 0 is black and 1 is white, and
    // at 8 bits each index is its own grey.
    for (int i = 0; i < 256 && bpp <= 8; ++i) {
      BYTE grey = bpp == 1 ? (i ? 255 : 0) : static_cast<BYTE>(i);
      info.colors[i] = {grey, grey, grey, 0};
    }
    dc_ = CreateCompatibleDC(nullptr);
    bitmap_ = CreateDIBSection(dc_, reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS, &bits_, nullptr, 0);
    // The old bitmap is kept so it can be selected back before the DIB is deleted.
    previous_ = SelectObject(dc_, bitmap_);
    // Rows are padded to 32 bits, e.g. 12 pixels at 8 bits gives (96 + 31) / 32 * 4 = 12 bytes,
    // and 16 pixels at 1 bit gives 4.
    stride_ = (width * bpp + 31) / 32 * 4;
    // fill goes into every byte, so the default 0xFF is white at 1 bit, while 0 at 8 bits is
    // black.
    if (bits_) std::memset(bits_, fill, static_cast<size_t>(stride_) * height);
  }
  ~Canvas() {
    SelectObject(dc_, previous_);
    DeleteObject(bitmap_);
    DeleteDC(dc_);
  }
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;

  HDC dc() const { return dc_; }
  HBITMAP bitmap() const { return bitmap_; }
  bool ok() const { return dc_ && bitmap_ && bits_; }
  BYTE* Row(int y) const { return static_cast<BYTE*>(bits_) + static_cast<ptrdiff_t>(y) * stride_; }
  ULONG Pixel(int x, int y) const {
    const BYTE* row = Row(y);
    switch (bpp_) {
      // At 1 bit the leftmost pixel is the most significant bit.
      case 1: return (row[x / 8] >> (7 - x % 8)) & 1;
      case 8: return row[x];
      // At 32 bits the blue, green and red bytes are put together as 0x00RRGGBB.
      default: return row[4 * x] | row[4 * x + 1] << 8 | row[4 * x + 2] << 16;
    }
  }
  // Black means value 0, which is black at 1 bit and grey 0 at 8 bits.
  bool Black(int x, int y) const { return Pixel(x, y) == 0; }
  int CountBlack() const {
    int count = 0;
    for (int y = 0; y < height_; ++y)
      for (int x = 0; x < width_; ++x) count += Black(x, y);
    return count;
  }
  // The rows as text, '#' for black and '.' for white, for messages.
  std::string Picture() const {
    std::string out;
    for (int y = 0; y < height_; ++y) {
      for (int x = 0; x < width_; ++x) out += Black(x, y) ? '#' : '.';
      out += '\n';
    }
    return out;
  }
  int width() const { return width_; }
  int height() const { return height_; }

 private:
  int width_, height_, bpp_;
  LONG stride_ = 0;
  HDC dc_ = nullptr;
  HBITMAP bitmap_ = nullptr;
  HGDIOBJ previous_ = nullptr;
  void* bits_ = nullptr;
};

}  // namespace gdi_test
