// Engine surfaces: bitmaps the engine draws into, device surfaces a driver
// manages, their association with a driver device and their hooks.
#include <cstring>

#include "engine.h"
#include "platform/allocation_failure.h"
#include "platform/gdi.h"

namespace platform::gdi {

namespace {
// Handle values start at this base, and each handed-out value is 4 above the one before it. The
// counter is atomic, so concurrent callers get distinct values.
std::atomic<uintptr_t> handleCounter{0x1000};

// The engine refuses bitmaps beyond this size rather than trying to map them.
constexpr uint64_t kMaxBitmapBytes = uint64_t{1} << 31;
}  // namespace

HandleTable<Surface> surfaces;

uintptr_t NextHandleValue() { return handleCounter.fetch_add(4); }

// A SURFOBJ counts only if it is the very object stored in the surface its hsurf names. A copy or
// a stale pointer gives null.
Surface* SurfaceOf(const SURFOBJ* pso) {
  if (!pso) return nullptr;
  Surface* surface = surfaces.Find(pso->hsurf);
  return surface && &surface->so == pso ? surface : nullptr;
}

// A result of 0 marks a format the engine does not draw in. Callers reject it.
ULONG BitsPerPixel(ULONG format) {
  switch (format) {
    case BMF_1BPP: return 1;
    case BMF_4BPP: return 4;
    case BMF_8BPP: return 8;
    case BMF_16BPP: return 16;
    case BMF_24BPP: return 24;
    case BMF_32BPP: return 32;
    default: return 0;
  }
}

// No bounds checks: x and y must lie inside the bitmap. lDelta may be negative for bottom-up
// bitmaps. In 1 bpp the leftmost pixel is the high bit of a byte, and in 4 bpp it is the high
// nibble. Wider pixels are little-endian. Any other format is read as 32 bits.
ULONG ReadPixel(const SURFOBJ& so, LONG x, LONG y) {
  const BYTE* row = static_cast<const BYTE*>(so.pvScan0) + static_cast<ptrdiff_t>(y) * so.lDelta;
  switch (so.iBitmapFormat) {
    case BMF_1BPP: return (row[x >> 3] >> (7 - (x & 7))) & 1;
    case BMF_4BPP: return (x & 1) ? row[x >> 1] & 0x0F : row[x >> 1] >> 4;
    case BMF_8BPP: return row[x];
    case BMF_16BPP: return row[2 * x] | (row[2 * x + 1] << 8);
    case BMF_24BPP: return row[3 * x] | (row[3 * x + 1] << 8) | (row[3 * x + 2] << 16);
    default: {
      ULONG value;
      std::memcpy(&value, row + 4 * x, 4);
      return value;
    }
  }
}

// Mirrors ReadPixel's packing. Sub-byte formats change only their own bits and leave neighbouring
// pixels as they were.
void WritePixel(SURFOBJ& so, LONG x, LONG y, ULONG value) {
  BYTE* row = static_cast<BYTE*>(so.pvScan0) + static_cast<ptrdiff_t>(y) * so.lDelta;
  switch (so.iBitmapFormat) {
    case BMF_1BPP: {
      BYTE bit = static_cast<BYTE>(0x80 >> (x & 7));
      row[x >> 3] = (value & 1) ? (row[x >> 3] | bit) : (row[x >> 3] & ~bit);
      break;
    }
    case BMF_4BPP:
      row[x >> 1] = (x & 1) ? static_cast<BYTE>((row[x >> 1] & 0xF0) | (value & 0x0F))
                            : static_cast<BYTE>((row[x >> 1] & 0x0F) | ((value & 0x0F) << 4));
      break;
    case BMF_8BPP: row[x] = static_cast<BYTE>(value); break;
    case BMF_16BPP:
      row[2 * x] = static_cast<BYTE>(value);
      row[2 * x + 1] = static_cast<BYTE>(value >> 8);
      break;
    case BMF_24BPP:
      row[3 * x] = static_cast<BYTE>(value);
      row[3 * x + 1] = static_cast<BYTE>(value >> 8);
      row[3 * x + 2] = static_cast<BYTE>(value >> 16);
      break;
    default: std::memcpy(row + 4 * x, &value, 4); break;
  }
}

// Counts surfaces and palettes still in their handle tables.
size_t LiveEngineObjects() {
  size_t count = 0;
  surfaces.ForEach([&](Surface&) { ++count; });
  palettes.ForEach([&](Palette&) { ++count; });
  return count;
}

}  // namespace platform::gdi

using namespace platform::gdi;

extern "C" {

// The engine allocates DWORD-aligned scan lines; bits given by the caller
// keep the caller's scan-line width (lWidth bytes), which must hold a row.
HBITMAP APIENTRY EngCreateBitmap(SIZEL sizl, LONG lWidth, ULONG iFormat, FLONG fl, PVOID pvBits) {
  ULONG bpp = BitsPerPixel(iFormat);
  if (sizl.cx <= 0 || sizl.cy <= 0 || bpp == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // rowBytes is the minimum a row needs. Engine-allocated rows are rounded up to a DWORD. For
  // example, 10 pixels at 4 bpp need 5 bytes but get a stride of 8.
  uint64_t rowBytes = (static_cast<uint64_t>(sizl.cx) * bpp + 7) / 8;
  // The caller's width is taken without its sign, since the layout comes from BMF_TOPDOWN.
  uint64_t stride = pvBits ? static_cast<uint64_t>(lWidth < 0 ? -static_cast<int64_t>(lWidth) : lWidth)
                           : (static_cast<uint64_t>(sizl.cx) * bpp + 31) / 32 * 4;
  if (stride < rowBytes) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // The size is computed in 64 bits so that huge dimensions are caught by the limit check and do
  // not wrap.
  uint64_t bytes = stride * static_cast<uint64_t>(sizl.cy);
  if (bytes > kMaxBitmapBytes || platform::AllocationRefused()) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  auto surface = std::make_unique<Surface>();
  BYTE* bits = static_cast<BYTE*>(pvBits);
  if (!bits) {
    // Engine-owned bits are zeroed unless BMF_NOZEROINIT asks otherwise. ownBits frees them with
    // the surface, while caller bits stay the caller's.
    bits = static_cast<BYTE*>((fl & BMF_NOZEROINIT) ? std::malloc(bytes) : std::calloc(1, bytes));
    if (!bits) {
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return nullptr;
    }
    surface->ownBits.reset(bits);
  }
  SURFOBJ& so = surface->so;
  so.sizlBitmap = sizl;
  so.cjBits = static_cast<ULONG>(bytes);
  so.pvBits = bits;
  bool topDown = (fl & BMF_TOPDOWN) != 0;
  so.lDelta = topDown ? static_cast<LONG>(stride) : -static_cast<LONG>(stride);
  // A bottom-up bitmap's first scan line is the last row in memory, and lDelta is negative to step
  // backwards from it.
  so.pvScan0 = topDown ? bits : bits + (bytes - stride);
  so.iBitmapFormat = iFormat;
  so.iType = STYPE_BITMAP;
  so.fjBitmap = static_cast<USHORT>(fl & (BMF_TOPDOWN | BMF_NOZEROINIT | BMF_DONTCACHE | BMF_USERMEM));
  surface->bitsPerPixel = bpp;
  Surface* record = surface.get();
  auto handle = surfaces.Insert<HBITMAP>(std::move(surface));
  // The SURFOBJ learns its own handle only after insertion, which is what SurfaceOf checks
  // against.
  record->so.hsurf = reinterpret_cast<HSURF>(handle);
  return handle;
}

// A device surface has no engine bits: dhsurf is the driver's, and the format only says what it is
// compatible with.
HSURF APIENTRY EngCreateDeviceSurface(DHSURF dhsurf, SIZEL sizl, ULONG iFormatCompat) {
  if (sizl.cx <= 0 || sizl.cy <= 0 || BitsPerPixel(iFormatCompat) == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if (platform::AllocationRefused()) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  auto surface = std::make_unique<Surface>();
  surface->so.dhsurf = dhsurf;
  surface->so.sizlBitmap = sizl;
  surface->so.iBitmapFormat = iFormatCompat;
  surface->so.iType = STYPE_DEVICE;
  surface->bitsPerPixel = BitsPerPixel(iFormatCompat);
  Surface* record = surface.get();
  HSURF handle = surfaces.Insert<HSURF>(std::move(surface));
  record->so.hsurf = handle;
  return handle;
}

BOOL APIENTRY EngAssociateSurface(HSURF hsurf, HDEV hdev, FLONG flHooks) {
  Surface* surface = surfaces.Find(hsurf);
  Device* device = devices.Find(hdev);
  if (!surface || !device) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // Hook flags outside HOOK_FLAGS are refused, and the surface is left unchanged.
  if (flHooks & ~static_cast<FLONG>(HOOK_FLAGS)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // The surface takes the device's handle and its driver PDEV, and its hooks are replaced, not
  // merged.
  surface->so.hdev = hdev;
  surface->so.dhpdev = device->dhpdev;
  surface->hooks = flHooks;
  return TRUE;
}

SURFOBJ* APIENTRY EngLockSurface(HSURF hsurf) {
  Surface* surface = surfaces.Find(hsurf);
  if (!surface) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return &surface->so;
}

VOID APIENTRY EngUnlockSurface(SURFOBJ* pso) {
  // Surfaces stay where they are while they live; unlocking only ends the
  // caller's use of the pointer.
  if (pso && !SurfaceOf(pso)) SetLastError(ERROR_INVALID_PARAMETER);
}

BOOL APIENTRY EngDeleteSurface(HSURF hsurf) {
  // Removing the entry destroys the surface and, for an engine bitmap, its own bits. Pointers from
  // EngLockSurface must not be used after this.
  if (!surfaces.Remove(hsurf)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return TRUE;
}

BOOL APIENTRY EngMarkBandingSurface(HSURF hsurf) {
  Surface* surface = surfaces.Find(hsurf);
  if (!surface) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // Only sets the flag. Nothing here reads it.
  surface->banding = true;
  return TRUE;
}

}  // extern "C"
