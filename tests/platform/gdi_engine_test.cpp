// The graphics engine's surfaces, palettes, driver devices and block
// transfers.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/gdi.h"
#include "winddi.h"

namespace {

// A sentinel written with SetLastError before each call that should fail, so the GetLastError
// check after it shows that the call itself stored its error code and did not just leave an
// earlier one in place.
constexpr DWORD kUnset = 0xDEADBEEF;

// Owns one engine bitmap for a test: it creates the bitmap and locks its surface, then unlocks
// before deleting in the destructor. If creation fails, both members stay null, so tests assert on
// so before using Row.
struct Bitmap {
  HBITMAP handle;
  SURFOBJ* so;
  // Width 0 with no bits lets the engine choose the stride and allocate the memory; a nonzero
  // width with caller bits keeps the caller's stride.
  explicit Bitmap(SIZEL size, ULONG format = BMF_1BPP, FLONG flags = BMF_TOPDOWN, LONG width = 0, PVOID bits = nullptr)
      : handle(EngCreateBitmap(size, width, format, flags, bits)),
        so(handle ? EngLockSurface(reinterpret_cast<HSURF>(handle)) : nullptr) {}
  ~Bitmap() {
    if (so) EngUnlockSurface(so);
    if (handle) EngDeleteSurface(reinterpret_cast<HSURF>(handle));
  }
  // pvScan0 is the top row and lDelta is negative for bottom-up bitmaps, so y * lDelta walks
  // backwards through memory for them; so must be non-null and y inside the height.
  BYTE* Row(LONG y) const { return static_cast<BYTE*>(so->pvScan0) + y * so->lDelta; }
};

TEST(EngineSurfaces, BitmapsHaveDwordAlignedRowsTopDownOrBottomUp) {
  // stride is the expected lDelta: the row's bytes rounded up to a multiple of four, negated when
  // BMF_TOPDOWN is absent. For example, 33 pixels at 1 bpp need 5 bytes, which round to 8; 5
  // pixels at 24 bpp need 15 bytes, which round to 16; 640 pixels at 1 bpp give exactly 80 bytes,
  // bottom-up, so -80.
  struct Case {
    SIZEL size;
    ULONG format;
    FLONG flags;
    LONG stride;
  } cases[] = {{{1, 3}, BMF_1BPP, BMF_TOPDOWN, 4},   {{33, 2}, BMF_1BPP, BMF_TOPDOWN, 8},
               {{5, 2}, BMF_8BPP, BMF_TOPDOWN, 8},   {{5, 2}, BMF_24BPP, BMF_TOPDOWN, 16},
               {{640, 440}, BMF_1BPP, 0, -80},       {{3, 4}, BMF_32BPP, 0, -12}};
  for (const Case& c : cases) {
    Bitmap bitmap(c.size, c.format, c.flags);
    ASSERT_NE(bitmap.so, nullptr);
    EXPECT_EQ(bitmap.so->lDelta, c.stride) << c.size.cx << " x " << c.size.cy << " format " << c.format;
    // cjBits uses the stride's magnitude, so 640 x 440 bottom-up gives 80 * 440 = 35200 bytes.
    EXPECT_EQ(bitmap.so->cjBits, static_cast<ULONG>(std::abs(c.stride) * c.size.cy));
    EXPECT_EQ(bitmap.so->iType, STYPE_BITMAP);
    EXPECT_EQ(bitmap.so->iBitmapFormat, c.format);
    EXPECT_EQ(bitmap.so->hsurf, reinterpret_cast<HSURF>(bitmap.handle));
    BYTE* firstByte = static_cast<BYTE*>(bitmap.so->pvBits);
    // A bottom-up bitmap's top row is the last one in memory: for 3 x 4 at 32 bpp that is byte 48
    // - 12 = 36 of the buffer.
    EXPECT_EQ(bitmap.Row(0), c.stride > 0 ? firstByte : firstByte + bitmap.so->cjBits + c.stride);
    // Engine-allocated bits start all zero.
    EXPECT_TRUE(std::all_of(firstByte, firstByte + bitmap.so->cjBits, [](BYTE b) { return b == 0; }));
  }
}

TEST(EngineSurfaces, CallerMemoryKeepsTheCallersStride) {
  // Filling the memory with 0x5A lets the test see whether creation cleared it.
  std::vector<BYTE> memory(10 * 3, 0x5A);
  // A 16-pixel 1-bit row needs only 2 bytes, but the caller's stride of 10 is kept as given, even
  // though it is not a multiple of four.
  Bitmap bitmap({16, 3}, BMF_1BPP, BMF_TOPDOWN, 10, memory.data());
  ASSERT_NE(bitmap.so, nullptr);
  EXPECT_EQ(bitmap.so->pvBits, memory.data());
  EXPECT_EQ(bitmap.so->lDelta, 10);
  EXPECT_EQ(memory[0], 0x5A) << "the caller's bits are not cleared";
}

TEST(EngineSurfaces, BadRequestsAreRefused) {
  std::vector<BYTE> memory(4);
  // Each case must return null with its own error code. The byte count for 0x7FFFFFFF squared at
  // 32 bpp cannot be met, and it is reported as ERROR_NOT_ENOUGH_MEMORY rather than as a bad
  // parameter. A caller stride of 4 is too short for 64 one-bit pixels, which need 8 bytes.
  struct Case {
    const char* name;
    SIZEL size;
    ULONG format;
    LONG width;
    PVOID bits;
    DWORD error;
  } cases[] = {{"empty", {0, 5}, BMF_1BPP, 0, nullptr, ERROR_INVALID_PARAMETER},
               {"negative", {5, -1}, BMF_8BPP, 0, nullptr, ERROR_INVALID_PARAMETER},
               {"unknown format", {5, 5}, 42, 0, nullptr, ERROR_INVALID_PARAMETER},
               {"caller rows too short", {64, 1}, BMF_1BPP, 4, memory.data(), ERROR_INVALID_PARAMETER},
               {"too large", {0x7FFFFFFF, 0x7FFFFFFF}, BMF_32BPP, 0, nullptr, ERROR_NOT_ENOUGH_MEMORY}};
  for (const Case& c : cases) {
    SetLastError(kUnset);
    EXPECT_EQ(EngCreateBitmap(c.size, c.width, c.format, BMF_TOPDOWN, c.bits), nullptr) << c.name;
    EXPECT_EQ(GetLastError(), c.error) << c.name;
  }
  SetLastError(kUnset);
  // An HSURF value that no engine call returned makes the lock fail with ERROR_INVALID_HANDLE.
  EXPECT_EQ(EngLockSurface(reinterpret_cast<HSURF>(0x10)), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

TEST(EngineSurfaces, DeviceSurfacesAreAssociatedWithADriverDeviceAndItsHooks) {
  // The driver table registers a single entry, for INDEX_DrvBitBlt. EngineDeviceFunction returns
  // exactly the pointer registered for an index, and null for any index absent from the table,
  // such as INDEX_DrvTextOut.
  DRVFN functions[] = {{INDEX_DrvBitBlt, reinterpret_cast<PFN>(0x1234)}};
  DRVENABLEDATA driver = {DDI_DRIVER_VERSION_NT5, 1, functions};
  HDEV hdev = platform::gdi::CreateEngineDevice(driver);
  ASSERT_NE(hdev, nullptr);
  auto pdev = reinterpret_cast<DHPDEV>(0x4321);
  // The pdev set here is what the surface locked below reports as its dhpdev once the surface is
  // associated with this device.
  EXPECT_TRUE(platform::gdi::SetEngineDevicePdev(hdev, pdev));
  EXPECT_EQ(platform::gdi::EngineDeviceFunction(hdev, INDEX_DrvBitBlt), reinterpret_cast<PFN>(0x1234));
  EXPECT_EQ(platform::gdi::EngineDeviceFunction(hdev, INDEX_DrvTextOut), nullptr);

  HSURF surface = EngCreateDeviceSurface(reinterpret_cast<DHSURF>(0x77), {100, 50}, BMF_1BPP);
  ASSERT_NE(surface, nullptr);
  SetLastError(kUnset);
  // Hook flags that the engine does not accept give ERROR_INVALID_PARAMETER, and an HDEV that
  // CreateEngineDevice did not return gives ERROR_INVALID_HANDLE. Neither failure stops the valid
  // association that follows.
  EXPECT_FALSE(EngAssociateSurface(surface, hdev, 0x80000000));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  SetLastError(kUnset);
  EXPECT_FALSE(EngAssociateSurface(surface, reinterpret_cast<HDEV>(0x8), HOOK_BITBLT));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  EXPECT_TRUE(EngAssociateSurface(surface, hdev, HOOK_BITBLT | HOOK_COPYBITS));
  SURFOBJ* so = EngLockSurface(surface);
  ASSERT_NE(so, nullptr);
  EXPECT_EQ(so->iType, STYPE_DEVICE);
  EXPECT_EQ(so->dhsurf, reinterpret_cast<DHSURF>(0x77));
  EXPECT_EQ(so->dhpdev, pdev);
  EXPECT_EQ(so->hdev, hdev);
  // A device surface has no engine-owned bits; drawing on it goes through the driver's hooks.
  EXPECT_EQ(so->pvBits, nullptr);
  EXPECT_TRUE(EngMarkBandingSurface(surface));
  EngUnlockSurface(so);
  EXPECT_TRUE(EngDeleteSurface(surface));
  SetLastError(kUnset);
  // After deletion the handle is gone, so a second delete fails with ERROR_INVALID_HANDLE and
  // marking it as banding also fails.
  EXPECT_FALSE(EngDeleteSurface(surface));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  EXPECT_FALSE(EngMarkBandingSurface(surface));
  EXPECT_TRUE(platform::gdi::DeleteEngineDevice(hdev));

  // One entry with an index past INDEX_LAST makes CreateEngineDevice reject the whole driver
  // table.
  DRVFN pastTheEnd[] = {{INDEX_LAST + 1, reinterpret_cast<PFN>(0x1)}};
  SetLastError(kUnset);
  EXPECT_EQ(platform::gdi::CreateEngineDevice({DDI_DRIVER_VERSION_NT5, 1, pastTheEnd}), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST(EnginePalettes, CreatedForEachModeAndRefusedWithoutColours) {
  ULONG colors[] = {0x000000, 0xFFFFFF};
  HPALETTE indexed = EngCreatePalette(PAL_INDEXED, 2, colors, 0, 0, 0);
  // PAL_BITFIELDS takes the three masks, here a 5-6-5 layout, and needs no colour list; PAL_RGB
  // needs neither.
  HPALETTE bitfields = EngCreatePalette(PAL_BITFIELDS, 0, nullptr, 0xF800, 0x07E0, 0x001F);
  HPALETTE rgb = EngCreatePalette(PAL_RGB, 0, nullptr, 0, 0, 0);
  EXPECT_NE(indexed, nullptr);
  EXPECT_NE(bitfields, nullptr);
  EXPECT_NE(rgb, nullptr);
  for (HPALETTE palette : {indexed, bitfields, rgb}) EXPECT_TRUE(EngDeletePalette(palette));
  SetLastError(kUnset);
  // A PAL_INDEXED palette with zero colours is refused even when a colour array is given.
  EXPECT_EQ(EngCreatePalette(PAL_INDEXED, 0, colors, 0, 0, 0), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  SetLastError(kUnset);
  // indexed was already deleted in the loop above, so the handle is now unknown.
  EXPECT_FALSE(EngDeletePalette(indexed));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

TEST(EngineBitBlt, RopsOfBrushSourceAndDestination) {
  // brush is the BRUSHOBJ's solid colour index on a 1-bit target, 0 for black and 1 for white.
  // Each ROP4 repeats its ROP3 in both bytes, so no mask is needed. Worked results: SRCAND gives
  // 0xA5 & 0x3C = 0x24, SRCINVERT gives 0xA5 ^ 0x3C = 0x99, and PATINVERT with a white brush gives
  // 0xFF ^ 0xA5 = 0x5A.
  struct Case {
    const char* name;
    ROP4 rop4;
    ULONG brush;
    BYTE destination, source, result;
  } cases[] = {
      {"PATCOPY black", 0xF0F0, 0, 0xFF, 0x00, 0x00},    {"PATCOPY white", 0xF0F0, 1, 0x00, 0x00, 0xFF},
      {"BLACKNESS", 0x0000, 0, 0xA5, 0x00, 0x00},        {"WHITENESS", 0xFFFF, 0, 0xA5, 0x00, 0xFF},
      {"DSTINVERT", 0x5555, 0, 0xA5, 0x00, 0x5A},        {"SRCCOPY", 0xCCCC, 0, 0xA5, 0x3C, 0x3C},
      {"SRCAND", 0x8888, 0, 0xA5, 0x3C, 0x24},           {"SRCINVERT", 0x6666, 0, 0xA5, 0x3C, 0x99},
      {"PATINVERT white", 0x5A5A, 1, 0xA5, 0x00, 0x5A},
  };
  for (const Case& c : cases) {
    // New 8 x 1 one-bit bitmaps for each case, so no case sees another's result.
    Bitmap target({8, 1}), source({8, 1});
    *target.Row(0) = c.destination;
    *source.Row(0) = c.source;
    RECTL area = {0, 0, 8, 1};
    POINTL origin = {0, 0};
    BRUSHOBJ brush = {c.brush, nullptr, 0};
    EXPECT_TRUE(EngBitBlt(target.so, source.so, nullptr, nullptr, nullptr, &area, &origin, nullptr, &brush, nullptr,
                          c.rop4))
        << c.name;
    EXPECT_EQ(*target.Row(0), c.result) << c.name;
  }
}

TEST(EngineBitBlt, CopiesAreClippedToTheTargetTheClipAndTheSource) {
  // A 16 x 4 target; the source is 8 x 2, all black; the copy asks for
  // (4, 1)-(20, 5) from the source's (0, 0), clipped to (0, 0)-(10, 4).
  Bitmap target({16, 4}, BMF_1BPP), source({8, 2}, BMF_1BPP);
  // At 1 bpp, 16 pixels take the first two bytes of each row; setting them to 0xFF makes the
  // target all white.
  for (LONG y = 0; y < 4; ++y) std::memset(target.Row(y), 0xFF, 2);
  RECTL area = {4, 1, 20, 5};
  POINTL origin = {0, 0};
  CLIPOBJ clip = {};
  clip.iDComplexity = DC_RECT;
  clip.rclBounds = {0, 0, 10, 4};
  ASSERT_TRUE(EngCopyBits(target.so, source.so, &clip, nullptr, &area, &origin));
  // The request (4,1)-(20,5) is cut to the target (16 x 4), then to the clip (x below 10), then to
  // the 8 x 2 source, which leaves black on x 4..9 of rows 1 and 2. Bits set to 1 are white, so
  // byte 0 is 11110000 = 0xF0 and byte 1 is 00111111 = 0x3F.
  const BYTE expected[4][2] = {{0xFF, 0xFF}, {0xF0, 0x3F}, {0xF0, 0x3F}, {0xFF, 0xFF}};
  for (LONG y = 0; y < 4; ++y) {
    EXPECT_EQ(target.Row(y)[0], expected[y][0]) << "row " << y;
    EXPECT_EQ(target.Row(y)[1], expected[y][1]) << "row " << y;
  }
}

TEST(EngineBitBlt, SourcesOfAnotherDepthGoThroughTheTranslationTable) {
  Bitmap target({4, 1}, BMF_8BPP), source({4, 1}, BMF_1BPP);
  *source.Row(0) = 0xA0;  // 1 0 1 0
  ULONG table[] = {0x00, 0xFF};
  // XO_TABLE with two entries makes each 1-bit source index look up table, so 0 becomes 0x00 and 1
  // becomes 0xFF in the 8-bit target.
  XLATEOBJ translation = {0, XO_TABLE, 0, 0, 2, table};
  RECTL area = {0, 0, 4, 1};
  POINTL origin = {0, 0};
  ASSERT_TRUE(EngCopyBits(target.so, source.so, nullptr, &translation, &area, &origin));
  EXPECT_EQ(std::vector<BYTE>(target.Row(0), target.Row(0) + 4), (std::vector<BYTE>{0xFF, 0x00, 0xFF, 0x00}));
}

TEST(EngineBitBlt, WhatTheEngineCannotReadIsRefused) {
  Bitmap target({8, 1});
  HSURF device = EngCreateDeviceSurface(nullptr, {8, 1}, BMF_1BPP);
  SURFOBJ* deviceObject = EngLockSurface(device);
  RECTL area = {0, 0, 8, 1};
  BRUSHOBJ solid = {0, nullptr, 0}, pattern = {0xFFFFFFFF, nullptr, 0};
  CLIPOBJ complex = {};
  complex.iDComplexity = DC_COMPLEX;
  // Each case lacks something the engine needs to draw by itself: bits to write to, a mask for a
  // ROP4 whose two halves differ, a solid brush (iSolidColor 0xFFFFFFFF means the brush is not
  // solid), a clip region it can enumerate, a brush for PATCOPY, or a source for SRCCOPY.
  struct Case {
    const char* name;
    SURFOBJ* target;
    CLIPOBJ* clip;
    BRUSHOBJ* brush;
    ROP4 rop4;
    DWORD error;
  } cases[] = {{"a device surface", deviceObject, nullptr, &solid, 0xF0F0, ERROR_INVALID_PARAMETER},
               {"a split ROP4 without a mask", target.so, nullptr, &solid, 0xAAF0, ERROR_INVALID_PARAMETER},
               {"a brush only a driver can read", target.so, nullptr, &pattern, 0xF0F0, ERROR_INVALID_PARAMETER},
               {"a complex clip the engine did not make", target.so, &complex, &solid, 0xF0F0, ERROR_INVALID_PARAMETER},
               {"no brush", target.so, nullptr, nullptr, 0xF0F0, ERROR_INVALID_PARAMETER},
               {"no source", target.so, nullptr, nullptr, 0xCCCC, ERROR_INVALID_PARAMETER}};
  for (const Case& c : cases) {
    SetLastError(kUnset);
    EXPECT_FALSE(EngBitBlt(c.target, nullptr, nullptr, c.clip, nullptr, &area, nullptr, nullptr, c.brush, nullptr,
                           c.rop4))
        << c.name;
    EXPECT_EQ(GetLastError(), c.error) << c.name;
  }
  SetLastError(kUnset);
  // A stretch with mode 0 is refused even though the surfaces and rectangles are otherwise usable.
  EXPECT_FALSE(EngStretchBlt(target.so, target.so, nullptr, nullptr, nullptr, nullptr, nullptr, &area, &area,
                             nullptr, 0));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER)) << "no stretch mode 0";
  EngUnlockSurface(deviceObject);
  EngDeleteSurface(device);
}

}  // namespace
