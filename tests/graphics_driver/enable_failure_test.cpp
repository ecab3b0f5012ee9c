// Memory running out in each allocation of the driver's enable paths, one
// allocation at a time: every path fails with its failure value and the
// reason, leaves no engine object behind (the leak check finds lost memory)
// and works again once memory is back.
#include <functional>
#include <memory>

#include "driver_fixture.h"
#include "platform/allocation_failure.h"
#include "platform/gdi.h"

namespace driver_test {
namespace {

struct Outcome {
  bool succeeded;
  DWORD error;
};

class EnableFailureTest : public DriverTest {
 protected:
  void TearDown() override {
    platform::FailAllocation(0);
    DriverTest::TearDown();
  }

  // Runs a step (which undoes what it made when it succeeds) with every
  // allocation granted, counting them, then once with each of them refused.
  void FailEachAllocation(const std::function<Outcome()>& step, DWORD expectedError = ERROR_NOT_ENOUGH_MEMORY) {
    const size_t objects = platform::gdi::LiveEngineObjects();
    platform::FailAllocation(0);
    ASSERT_TRUE(step().succeeded) << "the step works while memory lasts";
    const uint64_t count = platform::CountedAllocations();
    ASSERT_GT(count, 0u);
    for (uint64_t nth = 1; nth <= count; ++nth) {
      platform::FailAllocation(nth);
      SetLastError(ERROR_SUCCESS);
      Outcome outcome = step();
      platform::FailAllocation(0);
      EXPECT_FALSE(outcome.succeeded) << "allocation " << nth << " of " << count;
      EXPECT_EQ(outcome.error, expectedError) << "allocation " << nth << " of " << count;
      EXPECT_EQ(platform::gdi::LiveEngineObjects(), objects) << "allocation " << nth << " of " << count;
    }
    EXPECT_TRUE(step().succeeded) << "the step works again";
  }

  // DrvEnablePDEV for a printer; null on failure, with the engine device
  // released.
  DHPDEV EnablePdev(HANDLE printer, HDEV* hdev) {
    *hdev = platform::gdi::CreateEngineDevice(table_);
    GDIINFO gdiInfo = {};
    DEVINFO devInfo = {};
    HSURF patterns[HS_DDI_MAX];
    std::u16string port = u"LPT1:", name = u"printer";
    DHPDEV pdev = Entry<PFN_DrvEnablePDEV>(INDEX_DrvEnablePDEV)(
        nullptr, port.data(), HS_DDI_MAX, patterns, sizeof(gdiInfo), reinterpret_cast<ULONG*>(&gdiInfo),
        sizeof(devInfo), &devInfo, *hdev, name.data(), printer);
    if (pdev) {
      platform::gdi::SetEngineDevicePdev(*hdev, pdev);
      platform::gdi::SetEngineDeviceInfo(*hdev, gdiInfo, devInfo);
    } else {
      DWORD error = GetLastError();
      platform::gdi::DeleteEngineDevice(*hdev);
      SetLastError(error);
    }
    return pdev;
  }
  void DisablePdev(DHPDEV pdev, HDEV hdev) {
    Entry<PFN_DrvDisablePDEV>(INDEX_DrvDisablePDEV)(pdev);
    platform::gdi::DeleteEngineDevice(hdev);
  }
};

// The surfaces of every kind: monochrome portrait and landscape (rounded
// up), grey, and colour drawn in two bands.
struct SurfaceCase {
  const char* name;
  int model;
  LONG orientation, surfaceMode;
};
const SurfaceCase kSurfaceCases[] = {
    {"KV-730Ne monochrome", 0, DMORIENT_PORTRAIT, 0},
    {"KV-8800T monochrome landscape", 3, DMORIENT_LANDSCAPE, 0},
    {"KV-5200T grey", 1, DMORIENT_PORTRAIT, 1},
    {"KV-5200T colour in bands", 1, DMORIENT_PORTRAIT, 2},
};

void Apply(const SurfaceCase& c, kv::SettingsImage& image) {
  image.devmode.orientation = c.orientation;
  image.devmode.dm.dmOrientation = static_cast<short>(c.orientation);
  image.devmode.surfaceMode = c.surfaceMode;
  if (c.surfaceMode == 2) {  // 128 x 500 mm: 27 MB at 24 bits per pixel
    image.devmode.labelId = kv::kCustomLabelId;
    image.devmode.customLabel.width = 1280;
    image.devmode.customLabel.length = 5000;
  }
}

TEST_F(EnableFailureTest, EnablePdevFailsCleanlyWhereverMemoryRunsOut) {
  for (const SurfaceCase& c : kSurfaceCases) {
    SCOPED_TRACE(c.name);
    Configure(c.model, [&](kv::SettingsImage& image) { Apply(c, image); });
    HANDLE printer = OpenPrinter(c.model);
    FailEachAllocation([&] {
      HDEV hdev;
      DHPDEV pdev = EnablePdev(printer, &hdev);
      Outcome outcome = {pdev != nullptr, GetLastError()};
      if (pdev) DisablePdev(pdev, hdev);
      return outcome;
    });
  }
}

TEST_F(EnableFailureTest, EnableSurfaceFailsCleanlyAndTheContextStaysUsable) {
  for (const SurfaceCase& c : kSurfaceCases) {
    SCOPED_TRACE(c.name);
    Configure(c.model, [&](kv::SettingsImage& image) { Apply(c, image); });
    HDEV hdev;
    DHPDEV pdev = EnablePdev(OpenPrinter(c.model), &hdev);
    ASSERT_NE(pdev, nullptr);
    Entry<PFN_DrvCompletePDEV>(INDEX_DrvCompletePDEV)(pdev, hdev);
    auto enableSurface = Entry<PFN_DrvEnableSurface>(INDEX_DrvEnableSurface);
    auto disableSurface = Entry<PFN_DrvDisableSurface>(INDEX_DrvDisableSurface);
    FailEachAllocation([&] {
      HSURF surface = enableSurface(pdev);
      Outcome outcome = {surface != nullptr, GetLastError()};
      if (surface) disableSurface(pdev);
      return outcome;
    });
    DisablePdev(pdev, hdev);
  }
}

// ResetDC between pages: a new context that cannot be made leaves the old
// one with the job, which ends with its pages and its feed once.
TEST_F(EnableFailureTest, AResetThatRunsOutOfMemoryLeavesTheJobWithTheOldContext) {
  kv::SettingsImage landscape = Settings(0);
  landscape.devmode.orientation = DMORIENT_LANDSCAPE;
  landscape.devmode.dm.dmOrientation = DMORIENT_LANDSCAPE;
  HDC hdc = CreateDCW(nullptr, kPrinters[0], nullptr, nullptr);
  ASSERT_NE(hdc, nullptr);
  DOCINFOW document = {sizeof(DOCINFOW), u"reset", nullptr, nullptr, 0};
  int jobId = StartDocW(hdc, &document);
  ASSERT_GT(jobId, 0);
  const size_t objects = platform::gdi::LiveEngineObjects();
  platform::FailAllocation(0);
  ASSERT_EQ(ResetDCW(hdc, &landscape.devmode.dm), hdc);
  const uint64_t count = platform::CountedAllocations();
  int pages = 0;
  for (uint64_t nth = 1; nth <= count; ++nth) {
    SCOPED_TRACE(testing::Message() << "allocation " << nth << " of " << count);
    ASSERT_EQ(StartPage(hdc), 1);
    ASSERT_EQ(EndPage(hdc), 1);
    ++pages;
    platform::FailAllocation(nth);
    SetLastError(ERROR_SUCCESS);
    HDC reset = ResetDCW(hdc, &landscape.devmode.dm);
    DWORD error = GetLastError();
    platform::FailAllocation(0);
    EXPECT_EQ(reset, nullptr);
    EXPECT_EQ(error, static_cast<DWORD>(ERROR_NOT_ENOUGH_MEMORY));
    EXPECT_EQ(platform::gdi::LiveEngineObjects(), objects);
  }
  ASSERT_GT(EndDoc(hdc), 0);
  EXPECT_TRUE(DeleteDC(hdc));
  std::string expected;
  for (int page = 0; page < pages; ++page) expected += "PRS DTI EOP ";
  EXPECT_EQ(Commands(ParseStream(JobBytes(static_cast<DWORD>(jobId)))), expected + "FES");
}

// A grey brush the driver cannot realize for want of memory is dithered by
// the engine with the driver's own brush: the page is the same, or the
// drawing call fails with the reason.
TEST_F(EnableFailureTest, AGreyFillWhoseRealizationRunsOutOfMemoryDrawsTheSamePage) {
  Configure(0, [&](kv::SettingsImage& image) { image.devmode.halftoneText = 1; });
  std::unique_ptr<HDC__, BOOL (*)(HDC)> hdc(CreateDCW(nullptr, kPrinters[0], nullptr, nullptr), DeleteDC);
  ASSERT_NE(hdc, nullptr);
  DOCINFOW document = {sizeof(DOCINFOW), u"grey", nullptr, nullptr, 0};
  ASSERT_GT(StartDocW(hdc.get(), &document), 0);
  std::vector<BYTE> drawn;
  platform::gdi::SetPageObserver([&](const SURFOBJ& page, POINTL) {
    const auto* bits = static_cast<const BYTE*>(page.pvBits);
    drawn.assign(bits, bits + page.cjBits);
  });
  auto fill = [&] {
    HBRUSH brush = CreateSolidBrush(RGB(120, 120, 120));
    HGDIOBJ previous = SelectObject(hdc.get(), brush);
    BOOL filled = PatBlt(hdc.get(), 3, 5, 200, 100, PATCOPY);
    DWORD error = GetLastError();
    SelectObject(hdc.get(), previous);
    DeleteObject(brush);
    return Outcome{filled != FALSE, error};
  };
  // The page drawn with memory, then once per allocation of the fill with
  // that one refused.
  ASSERT_EQ(StartPage(hdc.get()), 1);
  platform::FailAllocation(0);
  ASSERT_TRUE(fill().succeeded);
  const uint64_t count = platform::CountedAllocations();
  ASSERT_EQ(EndPage(hdc.get()), 1);
  const std::vector<BYTE> expected = drawn;
  ASSERT_GT(count, 0u) << "the brush is realized";
  for (uint64_t nth = 1; nth <= count; ++nth) {
    SCOPED_TRACE(testing::Message() << "allocation " << nth << " of " << count);
    ASSERT_EQ(StartPage(hdc.get()), 1);
    platform::FailAllocation(nth);
    Outcome outcome = fill();
    platform::FailAllocation(0);
    ASSERT_EQ(EndPage(hdc.get()), 1);
    if (outcome.succeeded) {
      EXPECT_TRUE(drawn == expected) << "the page differs";
    } else {
      EXPECT_EQ(outcome.error, static_cast<DWORD>(ERROR_NOT_ENOUGH_MEMORY));
    }
  }
  platform::gdi::SetPageObserver(nullptr);
  EXPECT_GT(EndDoc(hdc.get()), 0);
}

}  // namespace
}  // namespace driver_test
