// The driver's entry into GDI: enabling, the function table, the driver
// information query, the device capabilities, escapes and the validity
// check of the device context.
#include <array>
#include <functional>
#include <cstring>
#include <memory>

#include "driver.h"
#include "driver_fixture.h"
#include "platform/gdi.h"

namespace driver_test {
namespace {

// A marker set before each call, so a later check shows whether the driver set an error of its own
// or left the error untouched.
constexpr DWORD kUnset = 0xDEADBEEF;

TEST_F(DriverTest, EnableDriverChecksTheEngineVersionAndTheBuffer) {
  struct Case {
    ULONG engineVersion;
    ULONG size;
    BOOL result;
    DWORD error;
  } cases[] = {
      {0x1FFFF, sizeof(DRVENABLEDATA), FALSE, ERROR_BAD_DRIVER_LEVEL},
      {0x20000, sizeof(DRVENABLEDATA), TRUE, kUnset},
      {0x30000, sizeof(DRVENABLEDATA) + 8, TRUE, kUnset},
      {0x20000, sizeof(DRVENABLEDATA) - 1, FALSE, ERROR_BAD_DRIVER_LEVEL},
      {0x20000, 0, FALSE, ERROR_BAD_DRIVER_LEVEL},
  };
  auto enableDriver = Export<PFN_DrvEnableDriver>("DrvEnableDriver");
  for (const Case& c : cases) {
    DRVENABLEDATA data = {};
    SetLastError(kUnset);
    EXPECT_EQ(enableDriver(c.engineVersion, c.size, &data), c.result) << std::hex << c.engineVersion << " " << c.size;
    EXPECT_EQ(GetLastError(), c.error);
    if (c.result) {
      EXPECT_EQ(data.iDriverVersion, static_cast<ULONG>(DDI_DRIVER_VERSION_NT5));
      // The table has 36 entries, as many as the expected list in the next test.
      EXPECT_EQ(data.c, 36u);
    }
  }
}

TEST_F(DriverTest, FunctionTableListsEveryEntryInGdiOrder) {
  // The expected function indices in the order the driver lists them. The order matters as well as
  // the set.
  const ULONG expected[] = {8,  0,  7,  1,  2,  3,  4,  18, 20, 19, 13, 71, 68, 70, 69, 74, 38, 88,
                            23, 37, 12, 17, 15, 16, 31, 14, 35, 33, 32, 34, 57, 58, 26, 27, 28, 24};
  ASSERT_EQ(table_.c, std::size(expected));
  for (size_t i = 0; i < std::size(expected); ++i) {
    // Positions are reported counting from 1.
    EXPECT_EQ(table_.pdrvfn[i].iFunc, expected[i]) << "position " << i + 1;
    EXPECT_NE(table_.pdrvfn[i].pfn, nullptr) << "position " << i + 1;
  }
  // The exported DrvDisableDriver is the table's first entry.
  EXPECT_EQ(reinterpret_cast<ULONG_PTR>(table_.pdrvfn[0].pfn),
            reinterpret_cast<ULONG_PTR>(GetProcAddress(module_, "DrvDisableDriver")));
}

TEST_F(DriverTest, QueryDriverInfoAnswersTheUserModeQueryOnly) {
  struct Case {
    DWORD query;
    DWORD size;
    bool buffer;
    BOOL result;
    DWORD error;
    DWORD needed;
  } cases[] = {
      {DRVQUERY_USERMODE, 4, true, TRUE, kUnset, 4},
      {DRVQUERY_USERMODE, 8, true, TRUE, kUnset, 4},
      {DRVQUERY_USERMODE, 3, true, FALSE, ERROR_INSUFFICIENT_BUFFER, 4},
      {DRVQUERY_USERMODE, 4, false, FALSE, ERROR_INSUFFICIENT_BUFFER, 4},
      {2, 4, true, FALSE, ERROR_INVALID_PARAMETER, kUnset},
  };
  auto query = Export<PFN_DrvQueryDriverInfo>("DrvQueryDriverInfo");
  for (const Case& c : cases) {
    // Both outputs start as the marker, so a failing call can be shown to leave the buffer
    // unwritten.
    DWORD value = kUnset, needed = kUnset;
    SetLastError(kUnset);
    EXPECT_EQ(query(c.query, c.buffer ? &value : nullptr, c.size, &needed), c.result) << c.query << " " << c.size;
    EXPECT_EQ(GetLastError(), c.error);
    EXPECT_EQ(needed, c.needed);
    EXPECT_EQ(value, c.result ? 1u : kUnset);
  }
}

// DrvEnablePDEV called directly, with the caller's buffer sizes.
struct EnableResult {
  DHPDEV pdev;
  HDEV hdev;
};

class DeviceCapsTest : public DriverTest {
 protected:
  EnableResult EnablePdev(int model, void* gdiInfo, ULONG gdiSize, void* devInfo, ULONG devSize,
                          HSURF* patterns = nullptr, ULONG patternCount = 0) {
    // The engine device is built from the function table the driver returned, then passed to
    // DrvEnablePDEV along with the printer opened for the given model.
    HDEV hdev = platform::gdi::CreateEngineDevice(table_);
    std::u16string port = u"LPT1:", name = u"printer";
    DHPDEV pdev = Entry<PFN_DrvEnablePDEV>(INDEX_DrvEnablePDEV)(
        nullptr, port.data(), patternCount, patterns, gdiSize, static_cast<ULONG*>(gdiInfo), devSize,
        static_cast<DEVINFO*>(devInfo), hdev, name.data(), OpenPrinter(model));
    return {pdev, hdev};
  }
  void Release(const EnableResult& result) {
    // The PDEV is disabled before the engine device is deleted, the reverse of the order in which
    // they were made.
    Entry<PFN_DrvDisablePDEV>(INDEX_DrvDisablePDEV)(result.pdev);
    platform::gdi::DeleteEngineDevice(result.hdev);
  }
};

TEST_F(DeviceCapsTest, CapabilityBuffersAreFilledUpToTheCallersSize) {
  GDIINFO full = {};
  DEVINFO fullDevInfo = {};
  // Full-size buffers give the reference contents for the partial cases below.
  Release(EnablePdev(0, &full, sizeof(full), &fullDevInfo, sizeof(fullDevInfo)));

  struct Case {
    ULONG gdiSize, devSize;
  } cases[] = {{100, 50}, {sizeof(GDIINFO), sizeof(DEVINFO)}, {sizeof(GDIINFO) + 16, sizeof(DEVINFO) + 16}, {0, 0}};
  for (const Case& c : cases) {
    std::array<BYTE, sizeof(GDIINFO) + 64> gdi;
    std::array<BYTE, sizeof(DEVINFO) + 64> dev;
    // Filling with 0xCC marks the bytes past the caller's size, which must still hold 0xCC
    // afterwards.
    gdi.fill(0xCC);
    dev.fill(0xCC);
    HSURF patterns[HS_DDI_MAX];
    // The pattern slots start as garbage. After the call each must be null.
    std::memset(patterns, 0xCC, sizeof(patterns));
    EnableResult result = EnablePdev(0, gdi.data(), c.gdiSize, dev.data(), c.devSize, patterns, HS_DDI_MAX);
    ASSERT_NE(result.pdev, nullptr);
    size_t copied = std::min<size_t>(c.gdiSize, sizeof(GDIINFO));
    EXPECT_EQ(std::memcmp(gdi.data(), &full, copied), 0) << c.gdiSize;
    // Bytes between the structure's size and a larger caller size must be set to zero.
    for (size_t i = copied; i < c.gdiSize; ++i) EXPECT_EQ(gdi[i], 0) << "the rest of the caller's buffer is zeroed";
    for (size_t i = std::max<size_t>(copied, c.gdiSize); i < gdi.size(); ++i) ASSERT_EQ(gdi[i], 0xCC) << i;
    size_t devCopied = std::min<size_t>(c.devSize, sizeof(DEVINFO));
    // The palette handle differs between the two contexts.
    EXPECT_EQ(std::memcmp(dev.data(), &fullDevInfo, std::min(devCopied, offsetof(DEVINFO, hpalDefault))), 0);
    for (size_t i = std::max<size_t>(devCopied, c.devSize); i < dev.size(); ++i) ASSERT_EQ(dev[i], 0xCC) << i;
    for (HSURF pattern : patterns) EXPECT_EQ(pattern, nullptr);
    Release(result);
  }
}

struct GeometryCase {
  LONG orientation, rotation;
  ULONG horzRes, vertRes, horzSize, vertSize;
  SIZEL physical;
  POINTL offset;
};

TEST_F(DeviceCapsTest, PageGeometryForPortraitAndBothRotations) {
  // KV-730Ne (8 dots/mm), custom label 80 x 55 mm with margins left 1 mm,
  // top 5 mm, right 2 mm, bottom 3 mm.
  const GeometryCase cases[] = {
      {DMORIENT_PORTRAIT, 0, 616, 376, 77, 47, {640, 440}, {8, 40}},
      {DMORIENT_LANDSCAPE, 0, 376, 616, 47, 77, {440, 640}, {24, 8}},   // offsets: bottom, left
      {DMORIENT_LANDSCAPE, 1, 376, 616, 47, 77, {440, 640}, {40, 16}},  // offsets: top, right
  };
  for (const GeometryCase& c : cases) {
    Configure(0, [&](kv::SettingsImage& image) {
      kv::LabelRecord& label = image.devmode.customLabel;
      // Margins are in tenths of a millimetre: 10 means 1 mm, and so on.
      label.marginLeft = 10;
      label.marginTop = 50;
      label.marginRight = 20;
      label.marginBottom = 30;
      image.devmode.orientation = c.orientation;
      image.devmode.landscapeRotation = c.rotation;
    });
    GDIINFO info = {};
    DEVINFO devInfo = {};
    EnableResult result = EnablePdev(0, &info, sizeof(info), &devInfo, sizeof(devInfo));
    ASSERT_NE(result.pdev, nullptr);
    SCOPED_TRACE(testing::Message() << "orientation " << c.orientation << " rotation " << c.rotation);
    EXPECT_EQ(info.ulVersion, 0x400u);
    EXPECT_EQ(info.ulTechnology, static_cast<ULONG>(DT_RASPRINTER));
    EXPECT_EQ(info.ulHorzRes, c.horzRes);
    EXPECT_EQ(info.ulVertRes, c.vertRes);
    EXPECT_EQ(info.ulHorzSize, c.horzSize);
    EXPECT_EQ(info.ulVertSize, c.vertSize);
    EXPECT_EQ(info.szlPhysSize.cx, c.physical.cx);
    EXPECT_EQ(info.szlPhysSize.cy, c.physical.cy);
    EXPECT_EQ(info.ptlPhysOffset.x, c.offset.x);
    EXPECT_EQ(info.ptlPhysOffset.y, c.offset.y);
    EXPECT_EQ(info.cBitsPixel, 1u);
    EXPECT_EQ(info.cPlanes, 1u);
    EXPECT_EQ(info.ulNumColors, 2u);
    EXPECT_EQ(info.ulNumPalReg, 2u);
    // 8 dots per mm times 25.4 is 203.2, which rounds to 203 dots per inch on both axes.
    EXPECT_EQ(info.ulLogPixelsX, 203u);
    EXPECT_EQ(info.ulLogPixelsY, 203u);
    // The diagonal of a 203 x 203 step is about 287.
    EXPECT_EQ(info.ulAspectXY, 287u);
    EXPECT_EQ(info.denStyleStep, 4);
    EXPECT_EQ(info.ulHTOutputFormat, static_cast<ULONG>(HT_FORMAT_1BPP));
    EXPECT_EQ(info.flHTFlags, static_cast<ULONG>(HT_FLAG_HAS_BLACK_DYE));
    EXPECT_EQ(info.ulHTPatternSize, 7u);
    EXPECT_EQ(info.ciDevice.Red.x, 6810);
    EXPECT_EQ(info.ciDevice.MagentaInYellowDye, 248);
    EXPECT_EQ(info.flRaster, 0u);
    Release(result);
  }
}

TEST_F(DeviceCapsTest, DevInfoFollowsTheGraphicsSettings) {
  struct Case {
    LONG surfaceMode, halftoneText, graphicsMode;
    FLONG caps;
    ULONG ditherFormat, bitsPerPixel, colors;
    USHORT ditherWidth, ditherHeight;
  } cases[] = {
      {0, 1, 1, 0x00A0053D | GCAPS_ARBRUSHOPAQUE | GCAPS_ARBRUSHTEXT, BMF_1BPP, 1, 2, 32, 16},
      {0, 0, 1, 0x00A0053D, BMF_1BPP, 1, 2, 32, 16},
      {0, 0, 2, 0x00A0053D & ~GCAPS_DITHERONREALIZE, BMF_1BPP, 1, 2, 32, 16},
      {1, 1, 1, 0x00A0053D | GCAPS_ARBRUSHOPAQUE | GCAPS_ARBRUSHTEXT, BMF_8BPP, 8, 256, 1, 1},
  };
  for (const auto& c : cases) {
    // Settings for model 1, whose page the fonts below measure at 305 dpi.
    Configure(1, [&](kv::SettingsImage& image) {
      image.devmode.surfaceMode = c.surfaceMode;
      image.devmode.halftoneText = c.halftoneText;
      image.devmode.graphicsMode = c.graphicsMode;
    });
    GDIINFO info = {};
    DEVINFO devInfo = {};
    EnableResult result = EnablePdev(1, &info, sizeof(info), &devInfo, sizeof(devInfo));
    ASSERT_NE(result.pdev, nullptr);
    // Halftone text adds the two AR-brush flags. Graphics mode 2 drops dither-on-realize. Surface
    // mode 1 switches to an 8-bit, 256-colour surface with a 1 x 1 dither.
    EXPECT_EQ(devInfo.flGraphicsCaps, c.caps) << c.surfaceMode << c.halftoneText << c.graphicsMode;
    EXPECT_EQ(devInfo.iDitherFormat, c.ditherFormat);
    EXPECT_EQ(devInfo.cxDither, c.ditherWidth);
    EXPECT_EQ(devInfo.cyDither, c.ditherHeight);
    EXPECT_EQ(info.cBitsPixel, c.bitsPerPixel);
    EXPECT_EQ(info.ulNumColors, c.colors);
    EXPECT_NE(devInfo.hpalDefault, nullptr);
    // 10-point fonts at 305 dpi: -((305 * 10 + 71) / 72) = -43.
    struct Font {
      const LOGFONTW& font;
      const char16_t* face;
      BYTE charSet, pitchAndFamily;
    } fonts[] = {{devInfo.lfDefaultFont, u"ＭＳ 明朝", 128, 17},
                 {devInfo.lfAnsiVarFont, u"Helvetica", 0, 34},
                 {devInfo.lfAnsiFixFont, u"Courier", 0, 49}};
    for (const Font& f : fonts) {
      EXPECT_EQ(f.font.lfHeight, -43);
      EXPECT_EQ(f.font.lfWeight, 400);
      EXPECT_EQ(f.font.lfOutPrecision, 2);
      EXPECT_EQ(f.font.lfClipPrecision, 1);
      EXPECT_EQ(f.font.lfQuality, 0);
      EXPECT_EQ(std::u16string(f.font.lfFaceName), f.face);
      EXPECT_EQ(f.font.lfCharSet, f.charSet);
      EXPECT_EQ(f.font.lfPitchAndFamily, f.pitchAndFamily);
    }
    EXPECT_EQ(devInfo.cFonts, 0u);
    Release(result);
  }
}

TEST_F(DriverTest, EscapesAnswerQuerySupportAndKeepTheCopyCount) {
  Configure(0, [](kv::SettingsImage& image) { image.devmode.copies = 12; });
  Context context(*this);
  ASSERT_TRUE(context.Enable(0));
  auto escape = Entry<PFN_DrvEscape>(INDEX_DrvEscape);
  struct Query {
    ULONG escape;
    ULONG supported;
  } queries[] = {{QUERYESCSUPPORT, 1}, {SETCOPYCOUNT, 1}, {PASSTHROUGH, 0}, {NEWFRAME, 0}};
  for (const Query& q : queries) {
    ULONG asked = q.escape;
    // Asked through QUERYESCSUPPORT, only that escape itself and SETCOPYCOUNT are reported as
    // supported.
    EXPECT_EQ(escape(context.Surface(), QUERYESCSUPPORT, sizeof(asked), &asked, 0, nullptr), q.supported) << q.escape;
  }
  // With no input, the support query cannot read an escape number and answers 0.
  EXPECT_EQ(escape(context.Surface(), QUERYESCSUPPORT, 0, nullptr, 0, nullptr), 0u);
  EXPECT_EQ(escape(context.Surface(), PASSTHROUGH, 0, nullptr, 0, nullptr), 0u);

  LONG count = 5, reported = 0;
  // With no input count, SETCOPYCOUNT only reports the current count.
  EXPECT_EQ(escape(context.Surface(), SETCOPYCOUNT, 0, nullptr, sizeof(reported), &reported), 1u);
  EXPECT_EQ(reported, 12) << "the count starts as the settings' copies";
  EXPECT_EQ(escape(context.Surface(), SETCOPYCOUNT, sizeof(count), &count, sizeof(reported), &reported), 1u);
  EXPECT_EQ(reported, 5);
  // With neither input nor output it still succeeds.
  EXPECT_EQ(escape(context.Surface(), SETCOPYCOUNT, 0, nullptr, 0, nullptr), 1u);

  // The printer still receives the settings' copies.
  context.PrintPages(1);
  std::vector<Record> records = context.JobRecords();
  ASSERT_EQ(Commands(records), "PRS DTI EOP FES");
  // Both records carry 12, not the 5 set through the escape.
  EXPECT_EQ(Field(records[0], 36, 4), "0012");
  EXPECT_EQ(Field(records[2], 8, 4), "0012");
}

// Contexts that fail the check: null, and records whose tags or size word
// are wrong.
class InvalidContextTest : public DriverTest {
 protected:
  void SetUp() override {
    DriverTest::SetUp();
    // forged_[0] stays all zero. The other two each have all but one of the marks the check needs.
    for (auto& forged : forged_) forged = std::make_unique<PDEV>();
    forged_[1]->tag = PDEV_TAG;  // size word and trailing tag missing
    forged_[1]->size = sizeof(PDEV) - 2;
    forged_[1]->trailingTag = PDEV_TAG;
    forged_[2]->tag = PDEV_TAG;
    forged_[2]->size = sizeof(PDEV);  // trailing tag missing
  }
  // A null pointer is checked too, alongside the three forged records.
  std::vector<PPDEV> Forged() { return {nullptr, forged_[0].get(), forged_[1].get(), forged_[2].get()}; }
  std::unique_ptr<PDEV> forged_[3];
};

TEST_F(InvalidContextTest, EveryEntryPointFailsWithInvalidParameter) {
  for (PPDEV forged : Forged()) {
    DHPDEV pdev = reinterpret_cast<DHPDEV>(forged);
    SURFOBJ surface = {};
    surface.dhpdev = pdev;
    POINTL origin = {};
    LONG count = 3;
    struct Call {
      const char* name;
      std::function<LONG_PTR()> call;
      LONG_PTR failure;
    } calls[] = {
        {"DrvEnableSurface", [&] { return reinterpret_cast<LONG_PTR>(Entry<PFN_DrvEnableSurface>(INDEX_DrvEnableSurface)(pdev)); }, 0},
        {"DrvStartDoc", [&] { return LONG_PTR{Entry<PFN_DrvStartDoc>(INDEX_DrvStartDoc)(&surface, nullptr, 1)}; }, 0},
        {"DrvStartPage", [&] { return LONG_PTR{Entry<PFN_DrvStartPage>(INDEX_DrvStartPage)(&surface)}; }, 0},
        {"DrvSendPage", [&] { return LONG_PTR{Entry<PFN_DrvSendPage>(INDEX_DrvSendPage)(&surface)}; }, 0},
        {"DrvEndDoc", [&] { return LONG_PTR{Entry<PFN_DrvEndDoc>(INDEX_DrvEndDoc)(&surface, 0)}; }, 0},
        {"DrvStartBanding", [&] { return LONG_PTR{Entry<PFN_DrvStartBanding>(INDEX_DrvStartBanding)(&surface, &origin)}; }, 0},
        {"DrvNextBand", [&] { return LONG_PTR{Entry<PFN_DrvNextBand>(INDEX_DrvNextBand)(&surface, &origin)}; }, 0},
        {"DrvEscape", [&] { return LONG_PTR{Entry<PFN_DrvEscape>(INDEX_DrvEscape)(&surface, SETCOPYCOUNT, 4, &count, 0, nullptr)}; }, 0},
        {"DrvResetPDEV", [&] { return LONG_PTR{Entry<PFN_DrvResetPDEV>(INDEX_DrvResetPDEV)(pdev, pdev)}; }, 0},
        {"DrvDitherColor", [&] { return LONG_PTR{Entry<PFN_DrvDitherColor>(INDEX_DrvDitherColor)(pdev, 0, 0, nullptr)}; }, 0},
        {"DrvQueryFontData", [&] { return LONG_PTR{Entry<PFN_DrvQueryFontData>(INDEX_DrvQueryFontData)(pdev, nullptr, 0, 0, nullptr, nullptr, 0)}; }, -1},
        {"DrvQueryFont", [&] { return reinterpret_cast<LONG_PTR>(Entry<PFN_DrvQueryFont>(INDEX_DrvQueryFont)(pdev, 0, 0, nullptr)); }, 0},
    };
    for (const Call& c : calls) {
      SetLastError(kUnset);
      EXPECT_EQ(c.call(), c.failure) << c.name;
      EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER)) << c.name;
    }
    // Calls without a result report the error all the same.
    SetLastError(kUnset);
    Entry<PFN_DrvCompletePDEV>(INDEX_DrvCompletePDEV)(pdev, nullptr);
    Entry<PFN_DrvDisableSurface>(INDEX_DrvDisableSurface)(pdev);
    Entry<PFN_DrvDisablePDEV>(INDEX_DrvDisablePDEV)(pdev);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  }
}

TEST_F(InvalidContextTest, DrawingCallsGoToTheEngineUnchanged) {
  for (PPDEV forged : Forged()) {
    // A 16 x 2 bitmap of the engine's own. Its surface is tagged with the forged context, yet the
    // drawing must still land on it.
    HBITMAP bitmap = EngCreateBitmap({16, 2}, 0, BMF_1BPP, BMF_TOPDOWN, nullptr);
    SURFOBJ* so = EngLockSurface(reinterpret_cast<HSURF>(bitmap));
    so->dhpdev = reinterpret_cast<DHPDEV>(forged);
    // The bitmap starts all white, so the fill's effect can be told apart from the untouched
    // bytes.
    std::memset(so->pvBits, 0xFF, so->cjBits);
    RECTL area = {0, 0, 8, 1};
    // A solid colour of 0 with no realization. On this bitmap the fill turns the dots' bits to 0.
    BRUSHOBJ black = {0, nullptr, 0};
    EXPECT_TRUE(Entry<PFN_DrvBitBlt>(INDEX_DrvBitBlt)(so, nullptr, nullptr, nullptr, nullptr, &area, nullptr, nullptr,
                                                      &black, nullptr, 0xF0F0));
    // The fill covers dots 0 to 7 of row 0, which is exactly the first byte. The second byte must
    // stay 0xFF.
    EXPECT_EQ(static_cast<BYTE*>(so->pvBits)[0], 0x00) << "drawn onto the surface given";
    EXPECT_EQ(static_cast<BYTE*>(so->pvBits)[1], 0xFF);
    EngUnlockSurface(so);
    EngDeleteSurface(reinterpret_cast<HSURF>(bitmap));
  }
}

}  // namespace
}  // namespace driver_test
