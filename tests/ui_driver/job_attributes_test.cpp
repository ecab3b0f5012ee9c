// Job attributes by feature handling code, print-processor capabilities and
// Windows version.
#include <cstring>

#include "platform/settings.h"
#include "platform/spooler_store.h"
#include "ui_fixture.h"

namespace ui_test {
namespace {

// The model whose printer, stored settings and DEVMODE every case uses.
constexpr int kModel = kv::kModelKV5200T;
// Query fills the output with 0xAB bytes before each call, so a field still reading this pattern
// was never written by the driver. kSentinelShort is the same pattern for short fields.
constexpr DWORD kSentinel = 0xABABABAB;
constexpr short kSentinelShort = static_cast<short>(0xABAB);

// What the settings and the caller's DEVMODE ask for.
struct Job {
  // The defaults describe one page per side, no border, forward order, one uncollated copy, and
  // n-up left to the system by the caller.
  LONG pagesPerSheet = 0;
  LONG pageBorder = 0;
  LONG reverseOrder = 0;
  LONG booklet = 0;
  short copies = 1;
  short collate = DMCOLLATE_FALSE;
  DWORD callerNup = DMNUP_SYSTEM;
  // Handling selectors of the device settings: n-up, page order, copies.
  LONG nupSelector = 1, pageOrderSelector = 1, copiesSelector = 1;
};

// What one query must give: its result and each level-1 field. callerCollate is compared with the
// caller's DEVMODE afterwards, because the query may rewrite dmCollate.
struct Expected {
  BOOL result;
  DWORD jobPages, drvPages, border, jobOrder, drvOrder, jobCopies, drvCopies;
  short callerCollate;
};

class JobAttributesTest : public UiDriverTest {
 protected:
  void SetUp() override {
    UiDriverTest::SetUp();
    // The print processor puts 1, 2 or 4 pages on a side, reverses and
    // makes booklets, and makes up to 100 copies.
    PRINTPROCESSOR_CAPS_1 caps = {1, 0b1011, REVERSE_PRINT | BOOKLET_PRINT, 100};
    ASSERT_EQ(platform::spooler::WriteProcessorValue(u"WinPrint", kv::kPrintProcCapsValue, REG_BINARY,
                                                     {reinterpret_cast<BYTE*>(&caps), sizeof caps}),
              static_cast<DWORD>(ERROR_SUCCESS));
  }

  // The caller's DEVMODE for a job, with the printer's selectors stored.
  std::vector<BYTE> Prepare(const Job& job) {
    // The selectors go into the printer's stored device settings, while the job's own choices go
    // into the caller's DEVMODE, so each case sets both sides of what the query reads.
    kv::SettingsImage image = Settings(kModel);
    image.device.nupHandling = job.nupSelector;
    image.device.pageOrderHandling = job.pageOrderSelector;
    image.device.copiesHandling = job.copiesSelector;
    StoreSettings(kModel, image);
    std::vector<BYTE> devmode = OwnDevmode(kModel);
    auto& dm = *reinterpret_cast<kv::DriverDevmode*>(devmode.data());
    dm.pagesPerSheet = job.pagesPerSheet;
    dm.pageBorder = job.pageBorder;
    dm.reverseOrder = job.reverseOrder;
    dm.booklet = job.booklet;
    // DM_COPIES and DM_COLLATE are flagged so that dmCopies and dmCollate count as set by the
    // caller.
    dm.dm.dmFields |= DM_COPIES | DM_COLLATE;
    dm.dm.dmCopies = job.copies;
    dm.dm.dmCollate = job.collate;
    dm.dm.dmNup = job.callerNup;
    return devmode;
  }

  BOOL Query(std::vector<BYTE>& devmode, DWORD level, ATTRIBUTE_INFO_4& info) {
    std::memset(&info, 0xAB, sizeof info);
    // The level decides how far into ATTRIBUTE_INFO_4 the driver writes; everything past that
    // stays at the 0xAB pattern.
    return UI_EXPORT(DrvQueryJobAttributes)(OpenModel(kModel), reinterpret_cast<PDEVMODEW>(devmode.data()), level,
                                            reinterpret_cast<LPBYTE>(&info));
  }

  // Checks only the level-1 fields. The result and the caller's collate setting are checked by
  // each test itself.
  static void ExpectAttributes(const ATTRIBUTE_INFO_4& info, const Expected& e) {
    EXPECT_EQ(info.dwJobNumberOfPagesPerSide, e.jobPages);
    EXPECT_EQ(info.dwDrvNumberOfPagesPerSide, e.drvPages);
    EXPECT_EQ(info.dwNupBorderFlags, e.border);
    EXPECT_EQ(info.dwJobPageOrderFlags, e.jobOrder);
    EXPECT_EQ(info.dwDrvPageOrderFlags, e.drvOrder);
    EXPECT_EQ(info.dwJobNumberOfCopies, e.jobCopies);
    EXPECT_EQ(info.dwDrvNumberOfCopies, e.drvCopies);
  }
};

// Worked cases: 5 uncollated copies give 5 for the job and 9999 for the driver, while 5 collated
// give 5 and 1. 100 collated give 100 and 100, and with the copies selector at 0, 7 give 7 and 7.
// DMNUP_ONEUP from the caller overrides four pages per sheet. With all three selectors at 0 the
// query fails with ERROR_NOT_SUPPORTED, writes nothing and leaves dmCollate at DMCOLLATE_TRUE.
TEST_F(JobAttributesTest, ShareOfPrintProcessorAndDriverPerHandlingCode) {
  // S marks a field the driver must leave untouched.
  const DWORD S = kSentinel;
  struct Case {
    const char* what;
    Job job;
    Expected expected;
  } cases[] = {
      {"one page, one copy", {}, {TRUE, 1, 1, BORDER_NOPRINT, 0, 0, 1, 1, DMCOLLATE_FALSE}},
      {"4 up with borders", {.pagesPerSheet = 4, .pageBorder = 1}, {TRUE, 4, 1, BORDER_PRINT, 0, 0, 1, 1, 0}},
      {"2 up without borders", {.pagesPerSheet = 2}, {TRUE, 2, 1, BORDER_NOPRINT, 0, 0, 1, 1, 0}},
      {"caller says one up",
       {.pagesPerSheet = 4, .pageBorder = 1, .callerNup = DMNUP_ONEUP},
       {TRUE, 1, 1, BORDER_NOPRINT, 0, 0, 1, 1, 0}},
      {"n-up not performed", {.pagesPerSheet = 4, .nupSelector = 0}, {TRUE, 1, 1, BORDER_NOPRINT, 0, 0, 1, 1, 0}},
      {"reverse order", {.reverseOrder = 1}, {TRUE, 1, 1, BORDER_NOPRINT, REVERSE_PRINT, 0, 1, 1, 0}},
      {"order not performed", {.reverseOrder = 1, .pageOrderSelector = 0}, {TRUE, 1, 1, BORDER_NOPRINT, 0, 0, 1, 1, 0}},
      {"booklet needs duplex", {.booklet = 1}, {TRUE, 1, 1, BORDER_NOPRINT, 0, 0, 1, 1, 0}},
      {"collated copies", {.copies = 5, .collate = DMCOLLATE_TRUE}, {TRUE, 1, 1, BORDER_NOPRINT, 0, 0, 5, 1, 1}},
      {"uncollated copies", {.copies = 5}, {TRUE, 1, 1, BORDER_NOPRINT, 0, 0, 5, 9999, 0}},
      {"more copies than the processor makes",
       {.copies = 100, .collate = DMCOLLATE_TRUE},
       {TRUE, 1, 1, BORDER_NOPRINT, 0, 0, 100, 100, 1}},
      {"the printer makes the copies",
       {.copies = 7, .collate = DMCOLLATE_TRUE, .copiesSelector = 0},
       {TRUE, 1, 1, BORDER_NOPRINT, 0, 0, 7, 7, 1}},
      {"the print processor takes no part",
       {.pagesPerSheet = 4,
        .copies = 7,
        .collate = DMCOLLATE_TRUE,
        .nupSelector = 0,
        .pageOrderSelector = 0,
        .copiesSelector = 0},
       {FALSE, S, S, S, S, S, S, S, DMCOLLATE_TRUE}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<BYTE> devmode = Prepare(c.job);
    ATTRIBUTE_INFO_4 info;
    SetLastError(0);
    // Level 1 in every case, so dwColorOptimization must keep the pattern.
    EXPECT_EQ(Query(devmode, 1, info), c.expected.result);
    if (!c.expected.result) {
      EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_SUPPORTED));
    }
    ExpectAttributes(info, c.expected);
    EXPECT_EQ(info.dwColorOptimization, kSentinel);  // level 1 ends before it
    // Read back from the caller's buffer, which shows whether the query changed dmCollate.
    EXPECT_EQ(reinterpret_cast<const DEVMODEW*>(devmode.data())->dmCollate, c.expected.callerCollate);
  }
}

// Level 2 adds colour optimisation but leaves quality at the pattern, and level 3 adds quality
// 305. Level 4's duplex, direction, booklet and scaling fields are written only for the systems
// listed with values. The last case, with no readable capabilities, fails yet still expects colour
// optimisation 0 and quality 305.
TEST_F(JobAttributesTest, HigherLevelsPerWindowsVersion) {
  const DWORD S = kSentinel;
  struct Case {
    const char* windows;
    DWORD level;
    bool capsReadable;
    BOOL result;
    DWORD colorOptimization;
    short quality;
    DWORD duplex, direction, booklet, scaling;
  } cases[] = {
      {"7", 2, true, TRUE, 0, kSentinelShort, S, S, S, S},
      {"7", 3, true, TRUE, 0, 305, S, S, S, S},
      {"7", 4, true, TRUE, 0, 305, 1, 0, 2, 100},
      {"vista", 4, true, TRUE, 0, 305, 1, 0, 2, 100},
      {"xp64", 4, true, TRUE, 0, 305, 1, 0, 2, 100},  // its code counts as later than Vista
      {"2003", 4, true, TRUE, 0, 305, S, S, S, S},
      {"xp", 4, true, TRUE, 0, 305, S, S, S, S},
      {"2000", 4, true, TRUE, 0, 305, S, S, S, S},
      {"8", 4, true, TRUE, 0, 305, S, S, S, S},  // an unknown system counts as older
      {"7", 4, false, FALSE, 0, 305, S, S, S, S},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.windows << " level " << c.level);
    // Each case sets the version itself, so the order of cases does not matter for the version.
    // The capability deletion comes last because the value is not restored.
    ASSERT_TRUE(platform::SetWindowsVersion(c.windows));
    if (!c.capsReadable) {
      ASSERT_EQ(platform::spooler::DeleteProcessorValue(u"WinPrint", kv::kPrintProcCapsValue),
                static_cast<DWORD>(ERROR_SUCCESS));
    }
    // Three collated copies, which level 1 must report as 3 for the job and 1 for the driver.
    std::vector<BYTE> devmode = Prepare({.copies = 3, .collate = DMCOLLATE_TRUE});
    ATTRIBUTE_INFO_4 info;
    EXPECT_EQ(Query(devmode, c.level, info), c.result);
    // Level-1 fields are compared only on success; the higher-level fields are compared in every
    // case.
    if (c.result) ExpectAttributes(info, {TRUE, 1, 1, BORDER_NOPRINT, 0, 0, 3, 1, 1});
    EXPECT_EQ(info.dwColorOptimization, c.colorOptimization);
    // dmPrintQuality and dmYResolution are both expected to carry the same value.
    EXPECT_EQ(info.dmPrintQuality, c.quality);
    EXPECT_EQ(info.dmYResolution, c.quality);
    EXPECT_EQ(info.dwDuplexFlags, c.duplex);
    EXPECT_EQ(info.dwNupDirection, c.direction);
    EXPECT_EQ(info.dwBookletFlags, c.booklet);
    EXPECT_EQ(info.dwScalingPercentX, c.scaling);
    EXPECT_EQ(info.dwScalingPercentY, c.scaling);
  }
}

TEST_F(JobAttributesTest, BadCalls) {
  std::vector<BYTE> devmode = OwnDevmode(kModel);
  ATTRIBUTE_INFO_4 info;
  // Levels 0 and 5 lie outside 1 to 4 and fail with ERROR_INVALID_LEVEL.
  for (DWORD level : {0u, 5u}) {
    SetLastError(0);
    EXPECT_FALSE(Query(devmode, level, info));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_LEVEL));
  }
  SetLastError(0);
  // A null output buffer fails with ERROR_INVALID_PARAMETER although the handle is valid.
  EXPECT_FALSE(UI_EXPORT(DrvQueryJobAttributes)(OpenModel(kModel), nullptr, 1, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  SetLastError(0);
  // With a buffer supplied, a handle the store never issued fails with ERROR_INVALID_HANDLE.
  EXPECT_FALSE(
      UI_EXPORT(DrvQueryJobAttributes)(reinterpret_cast<HANDLE>(0x1234), nullptr, 1, reinterpret_cast<LPBYTE>(&info)));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));

  // Without a DEVMODE the job takes the printer's settings.
  EXPECT_TRUE(UI_EXPORT(DrvQueryJobAttributes)(OpenModel(kModel), nullptr, 3, reinterpret_cast<LPBYTE>(&info)));
  // One copy and quality 305 come from the printer's stored settings, since no DEVMODE was given.
  EXPECT_EQ(info.dwJobNumberOfCopies, 1u);
  EXPECT_EQ(info.dmPrintQuality, 305);
}

}  // namespace
}  // namespace ui_test
