// Pages stacked into one grey picture and written with libpng.
#include <png.h>

#include <algorithm>

#include "reference.h"

namespace kvrender {

void Picture::Append(int pageWidth, int pageHeight, const std::vector<unsigned char>& page) {
  constexpr int kGap = 16;
  // Pages after the first start kGap rows below the current bottom: a 1000-row picture and a
  // 250-row page give top 1016 and height 1266.
  int top = height ? height + kGap : 0;
  int newWidth = std::max(width, pageWidth);
  // Every pixel starts at grey 160, so the gap rows and the margin beside a page narrower than the
  // widest one stay grey.
  std::vector<unsigned char> grown(static_cast<size_t>(newWidth) * (top + pageHeight), 160);
  for (int y = 0; y < height; ++y)
    std::copy_n(grey.begin() + static_cast<ptrdiff_t>(y) * width, width, grown.begin() + static_cast<ptrdiff_t>(y) * newWidth);
  for (int y = 0; y < pageHeight; ++y)
    std::copy_n(page.begin() + static_cast<ptrdiff_t>(y) * pageWidth, pageWidth,
                grown.begin() + static_cast<ptrdiff_t>(top + y) * newWidth);
  grey = std::move(grown);
  width = newWidth;
  height = top + pageHeight;
}

bool WritePng(const Picture& picture, const std::string& path) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(picture.width);
  image.height = static_cast<png_uint_32>(picture.height);
  image.format = PNG_FORMAT_GRAY;
  // A row stride of 0 lets libpng derive it from the width, which matches the tightly packed
  // one-byte rows; nonzero means written.
  return png_image_write_to_file(&image, path.c_str(), 0, picture.grey.data(), 0, nullptr) != 0;
}

}  // namespace kvrender
