// The graphics engine's objects: surfaces, palettes and driver devices, each
// kept in a table under its handle so that a stale or forged handle is
// refused instead of followed.
#pragma once
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "winddi.h"

namespace platform::gdi {

// Handles of every engine object come from one counter, so a handle of one
// kind never names an object of another.
uintptr_t NextHandleValue();

template <typename T>
class HandleTable {
 public:
  template <typename Handle>
  Handle Insert(std::unique_ptr<T> object) {
    uintptr_t value = NextHandleValue();
    std::lock_guard guard(lock_);
    objects_.emplace(value, std::move(object));
    return reinterpret_cast<Handle>(value);
  }
  template <typename Handle>
  T* Find(Handle handle) {
    std::lock_guard guard(lock_);
    auto found = objects_.find(reinterpret_cast<uintptr_t>(handle));
    return found == objects_.end() ? nullptr : found->second.get();
  }
  template <typename Fn>
  void ForEach(Fn&& fn) {
    std::lock_guard guard(lock_);
    for (auto& entry : objects_) fn(*entry.second);
  }
  template <typename Handle>
  std::unique_ptr<T> Remove(Handle handle) {
    std::lock_guard guard(lock_);
    auto found = objects_.find(reinterpret_cast<uintptr_t>(handle));
    if (found == objects_.end()) return nullptr;
    std::unique_ptr<T> object = std::move(found->second);
    objects_.erase(found);
    return object;
  }

 private:
  std::mutex lock_;
  std::unordered_map<uintptr_t, std::unique_ptr<T>> objects_;
};

struct FreeBits {
  void operator()(BYTE* bits) const { std::free(bits); }
};

struct Surface {
  SURFOBJ so;  // first, so that the SURFOBJ a driver holds leads back here
  std::unique_ptr<BYTE, FreeBits> ownBits;  // null for device surfaces and caller memory
  FLONG hooks = 0;
  bool banding = false;
  ULONG bitsPerPixel = 0;
};

struct Palette {
  ULONG mode = 0;
  std::vector<ULONG> colors;  // PAL_INDEXED: 0x00RRGGBB entries
  FLONG masks[3] = {};        // PAL_BITFIELDS: red, green, blue
};

struct Device {
  PFN functions[INDEX_LAST + 1] = {};
  DHPDEV dhpdev = nullptr;
  bool hasInfo = false;  // what DrvEnablePDEV reported, once known
  GDIINFO gdiInfo = {};
  DEVINFO devInfo = {};
};

extern HandleTable<Surface> surfaces;
extern HandleTable<Palette> palettes;
extern HandleTable<Device> devices;

// The surface behind a SURFOBJ, or null when it is not a live surface.
Surface* SurfaceOf(const SURFOBJ* pso);

// Bits per pixel of a BMF_* format, 0 for formats without a pixel layout.
ULONG BitsPerPixel(ULONG format);

// The index of the palette entry nearest to an RGB colour; for palettes
// without entries, the colour in the palette's own layout.
ULONG NearestPaletteColor(const Palette& palette, COLORREF color);

// The colour (as RGB()) of a pixel value under a palette.
COLORREF RgbOfPixel(const Palette& palette, ULONG value);
// Black and white, the palette of monochrome bitmaps.
Palette MonochromePalette();
// The palette a surface of that format has when nobody said otherwise.
Palette DefaultPalette(ULONG format);

// Pixel access on a bitmap surface (1, 4, 8, 16, 24 and 32 bits per pixel);
// coordinates must lie inside the surface.
ULONG ReadPixel(const SURFOBJ& so, LONG x, LONG y);
void WritePixel(SURFOBJ& so, LONG x, LONG y, ULONG value);

}  // namespace platform::gdi
