// Brush objects between the engine and a driver: realizations the driver
// makes through DrvRealizeBrush and BRUSHOBJ_pvAllocRbrush, and the
// engine's own, which asks DrvDitherColor for the dither of a colour.
#include <gtest/gtest.h>

#include <cstring>

#include "gdi/engine_raster.h"
#include "platform/gdi.h"

namespace {

using platform::gdi::BrushSpec;
using platform::gdi::EngineBrush;

// Calls records what the fake callbacks were given; it is a global because the callbacks have no
// context, and SetUp resets it for each test.
struct Calls {
  ULONG realizeHatch = 0;
  bool realizeHadPattern = false;
  // This is what FakeDitherColor returns, and tests switch it to DCR_SOLID or DCR_HALFTONE;
  // ditherMode starts at a value no expected mode has, so a match shows the call happened.
  ULONG ditherResult = DCR_DRIVER;
  ULONG ditherMode = 99;
  ULONG ditherColor = 0;
} calls;

// Pattern brushes (hatch 0xFFFFFFFF) and anything not flagged RB_DITHERCOLOR are refused, leaving
// the engine to realize them; a dither gets a 12-byte realization whose first ULONG holds iHatch,
// which the tests read back.
BOOL APIENTRY FakeRealizeBrush(BRUSHOBJ* pbo, SURFOBJ*, SURFOBJ* psoPattern, SURFOBJ*, XLATEOBJ*, ULONG iHatch) {
  calls.realizeHatch = iHatch;
  calls.realizeHadPattern = psoPattern != nullptr;
  if (iHatch == 0xFFFFFFFF || !(iHatch & RB_DITHERCOLOR)) return FALSE;  // only dithered colours, as the label driver does
  auto* realization = static_cast<ULONG*>(BRUSHOBJ_pvAllocRbrush(pbo, 12));
  if (!realization) return FALSE;
  realization[0] = iHatch;
  return TRUE;
}

// Columns alternate in pairs: 1100 1100 ... in every row.
ULONG APIENTRY FakeDitherColor(DHPDEV, ULONG iMode, ULONG rgb, ULONG* pul) {
  calls.ditherMode = iMode;
  calls.ditherColor = rgb;
  // Sixteen rows of four bytes fill the 32 x 16 one-bit dither declared in SetUp, each byte 0xCC.
  for (int row = 0; row < 16; ++row) std::memset(&pul[row], 0xCC, 4);
  return calls.ditherResult;
}

// The fixture sets up an engine device with just the two fake functions, a 32 x 16 one-bit
// top-down surface associated with it, and a monochrome palette.
class EngineBrushes : public ::testing::Test {
 protected:
  void SetUp() override {
    DRVFN functions[] = {{INDEX_DrvRealizeBrush, reinterpret_cast<PFN>(&FakeRealizeBrush)},
                         {INDEX_DrvDitherColor, reinterpret_cast<PFN>(&FakeDitherColor)}};
    hdev_ = platform::gdi::CreateEngineDevice({DDI_DRIVER_VERSION_NT5, 2, functions});
    ASSERT_NE(hdev_, nullptr);
    // The fake callbacks ignore the DHPDEV they are passed, so this value is never used as memory.
    platform::gdi::SetEngineDevicePdev(hdev_, reinterpret_cast<DHPDEV>(0x10));
    GDIINFO gdi = {};
    gdi.ulHTPatternSize = HT_PATSIZE_8x8;
    DEVINFO dev = {};
    // GCAPS_DITHERONREALIZE makes the engine hand dithered colours to DrvRealizeBrush flagged
    // RB_DITHERCOLOR; the second test clears it.
    dev.flGraphicsCaps = GCAPS_DITHERONREALIZE;
    dev.iDitherFormat = BMF_1BPP;
    dev.cxDither = 32;
    dev.cyDither = 16;
    platform::gdi::SetEngineDeviceInfo(hdev_, gdi, dev);
    SIZEL size = {32, 16};
    bitmap_ = EngCreateBitmap(size, 0, BMF_1BPP, BMF_TOPDOWN, nullptr);
    so_ = EngLockSurface(reinterpret_cast<HSURF>(bitmap_));
    ASSERT_TRUE(EngAssociateSurface(reinterpret_cast<HSURF>(bitmap_), hdev_, 0));
    palette_ = platform::gdi::MonochromePalette();
    // calls is shared by every test, so it is reset after setup.
    calls = {};
  }
  void TearDown() override {
    EngDeleteSurface(reinterpret_cast<HSURF>(bitmap_));
    platform::gdi::DeleteEngineDevice(hdev_);
  }
  // Reads the byte holding pixel x of row y, stepping rows by lDelta.
  BYTE Byte(int x, int y) const { return static_cast<const BYTE*>(so_->pvScan0)[y * so_->lDelta + x / 8]; }
  bool Fill(BRUSHOBJ* pbo, POINTL origin = {0, 0}) {
    RECTL all = {0, 0, 32, 16};
    // Rop 0xF0F0 is PATCOPY in both halves, so the brush alone decides every pixel of the surface.
    return EngBitBlt(so_, nullptr, nullptr, nullptr, nullptr, &all, nullptr, nullptr, pbo, &origin, 0xF0F0);
  }

  HDEV hdev_ = nullptr;
  HBITMAP bitmap_ = nullptr;
  SURFOBJ* so_ = nullptr;
  platform::gdi::Palette palette_;
};

TEST_F(EngineBrushes, DitheredColoursGoToTheDriverBothWays) {
  BrushSpec spec;
  spec.kind = BrushSpec::Kind::Dither;
  spec.color = RGB(128, 128, 128);
  EngineBrush brush(spec, so_, palette_);
  BRUSHOBJ* pbo = brush.get();
  // 0xFFFFFFFF marks a brush that is not solid, so a driver has to use the realization.
  EXPECT_EQ(pbo->iSolidColor, 0xFFFFFFFFu);
  EXPECT_EQ(BRUSHOBJ_ulGetBrushColor(pbo), RGB(128, 128, 128));
  auto* realization = static_cast<ULONG*>(BRUSHOBJ_pvGetRbrush(pbo));
  ASSERT_NE(realization, nullptr);
  // The realization holds what FakeRealizeBrush was given: RB_DITHERCOLOR with the colour.
  EXPECT_EQ(realization[0], RB_DITHERCOLOR | RGB(128, 128, 128));
  EXPECT_EQ(BRUSHOBJ_pvGetRbrush(pbo), realization) << "realized once";
  // The engine draws with the driver's dither, anchored at the brush origin.
  ASSERT_TRUE(Fill(pbo, {1, 0}));
  EXPECT_EQ(calls.ditherMode, static_cast<ULONG>(DM_MONOCHROME));
  EXPECT_EQ(calls.ditherColor, RGB(128, 128, 128));
  EXPECT_EQ(Byte(0, 0), 0x66);
  EXPECT_EQ(Byte(24, 15), 0x66);
}

// A device that does not dither on realization is handed the dither as a
// pattern bitmap.
TEST_F(EngineBrushes, WithoutDitherOnRealizeTheDriverGetsTheDitherAsAPattern) {
  // flGraphicsCaps is left 0, so this device does not dither on realization.
  DEVINFO dev = {};
  dev.iDitherFormat = BMF_1BPP;
  dev.cxDither = 32;
  dev.cyDither = 16;
  platform::gdi::SetEngineDeviceInfo(hdev_, GDIINFO{}, dev);
  BrushSpec spec;
  spec.kind = BrushSpec::Kind::Dither;
  spec.color = RGB(128, 128, 128);
  EngineBrush brush(spec, so_, palette_);
  EXPECT_EQ(BRUSHOBJ_pvGetRbrush(brush.get()), nullptr) << "the fake driver realizes dithered colours only";
  // A hatch of 0xFFFFFFFF with a pattern surface shows the engine asked for a pattern brush, which
  // the fake refuses.
  EXPECT_EQ(calls.realizeHatch, 0xFFFFFFFFu);
  EXPECT_TRUE(calls.realizeHadPattern);
  EXPECT_EQ(calls.ditherColor, RGB(128, 128, 128)) << "the pattern is the driver's dither";
}

TEST_F(EngineBrushes, SolidAndHalftoneAnswersOfTheDriver) {
  BrushSpec spec;
  spec.kind = BrushSpec::Kind::Dither;
  spec.color = RGB(20, 20, 20);
  // With DCR_SOLID the engine draws the nearest solid colour; the surface is first set to white,
  // so a black byte proves the fill happened.
  calls.ditherResult = DCR_SOLID;
  {
    EngineBrush brush(spec, so_, palette_);
    std::memset(so_->pvBits, 0xFF, so_->cjBits);
    ASSERT_TRUE(Fill(brush.get()));
    EXPECT_EQ(Byte(0, 0), 0x00) << "the nearest colour, black";
  }
  calls.ditherResult = DCR_HALFTONE;
  spec.color = RGB(128, 128, 128);
  EngineBrush brush(spec, so_, palette_);
  ASSERT_TRUE(Fill(brush.get()));
  int white = 0;
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 32; x += 8) white += __builtin_popcount(Byte(x, y));
  // 512 dots at grey 128 should be about half white, 256 give or take 16.
  EXPECT_NEAR(white, 256, 16) << "half the dots of the engine's screen";
}

TEST_F(EngineBrushes, HatchesAndPatternsTheDriverRefusesAreRealizedByTheEngine) {
  BrushSpec spec;
  spec.kind = BrushSpec::Kind::Hatch;
  spec.hatch = HS_VERTICAL;
  spec.color = RGB(0, 0, 0);
  spec.background = RGB(255, 255, 255);
  EngineBrush brush(spec, so_, palette_);
  EXPECT_EQ(BRUSHOBJ_pvGetRbrush(brush.get()), nullptr);
  EXPECT_EQ(calls.realizeHatch, static_cast<ULONG>(HS_VERTICAL));
  EXPECT_TRUE(calls.realizeHadPattern);
  ASSERT_TRUE(Fill(brush.get()));
  // A black vertical hatch on white gives 0x7F in every row: column 0 black and the next seven
  // white.
  for (int y = 0; y < 16; ++y) EXPECT_EQ(Byte(0, y), 0x7F) << y;

  SetLastError(0);
  EXPECT_EQ(BRUSHOBJ_pvAllocRbrush(nullptr, 12), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  // A non-solid brush with no realization from the engine cannot be drawn, so EngBitBlt refuses
  // it.
  BRUSHOBJ foreign = {0xFFFFFFFF, nullptr, 0};
  SetLastError(0);
  EXPECT_FALSE(Fill(&foreign)) << "a brush only a driver could read";
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

}  // namespace
