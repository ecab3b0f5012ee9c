// The records a device context sends into the spool job: their order, the
// record examples, the end-of-job decision, suppression, write failures,
// resets and banded pages.
#include <cstring>

#include "driver_fixture.h"
#include "platform/spooler_store.h"
#include "raster_reference.h"

namespace driver_test {
namespace {

using raster_reference::Dots;

// Builds the spec record the driver is expected to send for these settings and command. It fills a
// buffer of the maximum record size, then shrinks the vector to the length that BuildSpecRecord
// returns, so it can be compared byte for byte with a record taken from the job.
std::vector<BYTE> SpecRecord(const kv::SettingsImage& image, kv::SpecCommand command) {
  std::vector<BYTE> record(kv::kMaxSpecRecordSize);
  record.resize(kv::BuildSpecRecord(image, image.devmode.labelId, command, record.data(), record.size()));
  return record;
}

// True when every byte of an image line is zero. An empty line also counts as blank, because
// all_of holds on an empty range.
bool Blank(const std::vector<BYTE>& line) {
  return std::all_of(line.begin(), line.end(), [](BYTE b) { return b == 0; });
}

// Selects the custom label id and sets only its width and length. Other custom-label fields, such
// as marginTop, are left as the caller configured them.
void SetCustomLabel(kv::SettingsImage& image, LONG width, LONG length) {
  image.devmode.labelId = kv::kCustomLabelId;
  image.devmode.customLabel.width = width;
  image.devmode.customLabel.length = length;
}

// With no pages there is no spec record and no end-of-job feed either: the job stays empty.
TEST_F(DriverTest, ADocumentWithoutPagesSendsNothing) {
  Context context(*this);
  ASSERT_TRUE(context.Enable(0));
  context.PrintPages(0);
  EXPECT_TRUE(context.JobBytes().empty());
}

// Every model gets the same record order for two pages: each page is spec, image and end-of-page,
// and a single FES follows the last page. The spec and FES records must equal what BuildSpecRecord
// makes from the same settings.
TEST_F(DriverTest, TwoPagesSendSpecImageAndEndRecordsThenOneFeed) {
  for (int model = 0; model < kv::kModelCount; ++model) {
    kv::SettingsImage image = Settings(model);
    Context context(*this);
    ASSERT_TRUE(context.Enable(model));
    context.PrintPages(2);
    std::vector<Record> records = context.JobRecords();
    ASSERT_EQ(Commands(records), "PRS DTI EOP PRS DTI EOP FES") << "model " << model;
    EXPECT_EQ(records[0].bytes, SpecRecord(image, kv::SpecCommand::PRS));
    EXPECT_EQ(records[3].bytes, SpecRecord(image, kv::SpecCommand::PRS));
    EXPECT_EQ(records[6].bytes, SpecRecord(image, kv::SpecCommand::FES));
    // The end-of-page record is compared as a whole string: the model's prefix followed by the
    // fixed text.
    std::string endOfPage = std::string(kv::kModels[model].recordPrefix) + "EOP0001";
    EXPECT_EQ(std::string(records[2].bytes.begin(), records[2].bytes.end()), endOfPage);
    std::string imageHeader = std::string(kv::kModels[model].recordPrefix) + "DTI";
    // The header check takes exactly 8 bytes, so it passes only when the model prefix is 5
    // characters long.
    EXPECT_EQ(std::string(records[1].bytes.begin(), records[1].bytes.begin() + 8), imageHeader);
    // The image record's own bytes are the 8-byte header plus four zero bytes; its raster travels
    // separately in `lines`.
    EXPECT_EQ(std::vector<BYTE>(records[1].bytes.begin() + 8, records[1].bytes.end()), std::vector<BYTE>(4, 0));
    // Nothing was drawn: every line is blank.
    EXPECT_TRUE(std::all_of(records[1].lines.begin(), records[1].lines.end(), Blank));
  }
}

// The `fields` entries are (byte offset, width, expected text) inside the spec record. In the
// image record, `padding` blank lines come first, then `rows` drawn lines, then `topLines` blank
// lines.
struct ExampleCase {
  const char* name;
  int model;
  LONG labelId, width, length, marginTop;
  std::vector<std::tuple<size_t, size_t, const char*>> fields;  // offset, width, text
  size_t padding, rows, topLines;
};

// Each case draws a single dot and checks both the spec fields and the image layout. Example: the
// 80 x 55 mm label with a 5 mm top margin gives 400 row lines followed by 40 blank top-margin
// lines. That totals 440, the value in its fields at offsets 12 and 176. In the 80.1 mm case, 4
// padding lines plus 961 rows give the 965 found at offset 256.
TEST_F(DriverTest, RecordExamples) {
  const ExampleCase cases[] = {
      {"KV-730Ne label 257",
       0, 257, 0, 0, 0,
       {{8, 4, "0640"}, {12, 4, "0440"}, {16, 3, "016"}, {19, 3, "100"}, {22, 3, "058"}, {176, 4, "0440"}},
       0, 440, 0},
      {"KV-730Ne 80 x 55 mm with a 5 mm top margin", 0, 256, 800, 550, 50, {{12, 4, "0440"}, {176, 4, "0440"}}, 0,
       400, 40},
      {"KV-5200T 24dpm 112 x 250 mm", 2, 256, 1120, 2500, 0,
       {{8, 4, "2688"}, {12, 5, "06000"}, {257, 5, "06000"}}, 0, 6000, 0},
      {"KV-5200T 80.1 mm long", 1, 256, 1280, 801, 0, {{12, 4, "0961"}, {256, 4, "0965"}}, 4, 961, 0},
  };
  for (const ExampleCase& c : cases) {
    SCOPED_TRACE(c.name);
    Configure(c.model, [&](kv::SettingsImage& image) {
      // Only custom-label cases take the width and length from the table; the others keep the
      // sizes of the chosen stock label.
      if (c.labelId == kv::kCustomLabelId) SetCustomLabel(image, c.width, c.length);
      else image.devmode.labelId = c.labelId;
      image.devmode.customLabel.marginTop = c.marginTop;
    });
    Context context(*this);
    ASSERT_TRUE(context.Enable(c.model));
    context.StartDoc();
    context.StartPage();
    // One dot at the bitmap's bottom-left corner: the first row line.
    LONG width = context.GdiInfo().ulHorzRes, height = context.GdiInfo().ulVertRes;
    raster_reference::Bitmap page(width, height);
    page.SetBlack(0, height - 1, true);
    context.Draw(page.bits, width, height);
    context.SendPage();
    context.EndDoc();
    std::vector<Record> records = context.JobRecords();
    ASSERT_EQ(Commands(records), "PRS DTI EOP FES");
    // Each field is read as fixed-width text at its byte offset in the spec record.
    for (const auto& [offset, fieldWidth, text] : c.fields) EXPECT_EQ(Field(records[0], offset, fieldWidth), text);
    const Record& block = records[1];
    ASSERT_EQ(block.lines.size(), c.padding + c.rows + c.topLines);
    // Each line is 2 bytes longer than the dot data handed to DecodeLine, so those 2 bytes are
    // left out of the decode.
    size_t headBytes = block.lines[0].size() - 2;
    for (size_t i = 0; i < block.lines.size(); ++i) {
      bool rowLine = i >= c.padding && i < c.padding + c.rows;
      // Only padding and top-margin lines are required to be blank. Row lines other than the first
      // are not checked here.
      if (!rowLine) {
        EXPECT_TRUE(Blank(block.lines[i])) << "line " << i;
      }
    }
    // The first row line must hold just the dot drawn at the bottom-left corner. The image is
    // therefore sent bottom row first, with x = 0 as dot 0.
    Dots first = raster_reference::DecodeLine(block.lines[c.padding].data(), static_cast<ULONG>(headBytes));
    EXPECT_TRUE(first[0]) << "the first row line is the bitmap's last row";
    EXPECT_EQ(std::count(first.begin(), first.end(), 1), 1);
  }
}

// `end` is the text expected after "PRS DTI EOP": empty, " FES" or " CTS".
struct EndCase {
  int model;
  LONG issueMode, feedAtJobEnd, autoFeed, extRewinderType, forced;
  const char* end;
};

// The table shows how the end record is chosen. Feed at job end off, or auto feed after issue on,
// sends nothing. Issue mode 1 also sends nothing. Model 1 with an external rewinder sends nothing
// unless forced issue is set. Model 3 in issue mode 3 cuts (CTS); the other cases listed feed
// (FES).
TEST_F(DriverTest, EndOfJobRecordFollowsTheIssueMode) {
  const EndCase cases[] = {
      {0, 0, 1, 0, 0, 0, " FES"}, {0, 0, 0, 0, 0, 0, ""},    {0, 0, 1, 1, 0, 0, ""},
      {0, 1, 1, 0, 0, 0, ""},     {0, 2, 1, 0, 0, 0, " FES"}, {0, 3, 1, 0, 0, 0, " FES"},  // no cutter: a feed
      {1, 2, 1, 0, 0, 0, " FES"}, {1, 2, 1, 0, 1, 0, ""},    {1, 2, 1, 0, 1, 1, " FES"},
      {1, 3, 1, 0, 0, 0, " FES"}, {1, 0, 1, 1, 0, 0, ""},    {2, 0, 1, 0, 0, 0, " FES"},
      {2, 2, 1, 0, 1, 0, ""},     {3, 3, 1, 0, 0, 0, " CTS"}, {3, 3, 0, 0, 0, 0, ""},
      {3, 3, 1, 1, 0, 0, ""},     {3, 2, 1, 0, 0, 0, " FES"}, {3, 1, 1, 0, 0, 0, ""},
  };
  for (const EndCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "model " << c.model << " issue mode " << c.issueMode << " feed "
                                    << c.feedAtJobEnd << " auto feed " << c.autoFeed << " rewinder "
                                    << c.extRewinderType << " forced " << c.forced);
    kv::SettingsImage image = Configure(c.model, [&](kv::SettingsImage& settings) {
      settings.devmode.labelId = kv::kCustomLabelId;
      settings.devmode.customLabel.issueMode = c.issueMode;
      settings.devmode.customLabel.feedAtJobEnd = c.feedAtJobEnd;
      // Auto feed is written into both spec blocks, so the case does not depend on which block a
      // model reads.
      settings.device.specAD.autoFeedAfterIssue = c.autoFeed;
      settings.device.specB.autoFeedAfterIssue = c.autoFeed;
      settings.device.specB.extRewinderType = c.extRewinderType;
      settings.device.specB.forcedIssueExtRewinder = c.forced;
    });
    Context context(*this);
    ASSERT_TRUE(context.Enable(c.model));
    context.PrintPages(1);
    std::vector<Record> records = context.JobRecords();
    EXPECT_EQ(Commands(records), std::string("PRS DTI EOP") + c.end);
    // The cut record is compared against fixed bytes, while a feed record is compared with
    // BuildSpecRecord's output for the same settings.
    if (std::string(c.end) == " CTS") {
      EXPECT_EQ(std::string(records[3].bytes.begin(), records[3].bytes.end()), "8T200CTS");
    } else if (std::string(c.end) == " FES") {
      EXPECT_EQ(records[3].bytes, SpecRecord(image, kv::SpecCommand::FES));
    }
  }
}

// Formats 2 and 5 drop both the end-of-page records and the final feed, but keep the spec and
// image records of every page.
TEST_F(DriverTest, OutputFormatsTwoAndFiveLeaveOutTheEndRecords) {
  struct Case {
    LONG outputFormat;
    const char* commands;
  } cases[] = {{2, "PRS DTI PRS DTI"}, {5, "PRS DTI PRS DTI"}, {1, "PRS DTI EOP PRS DTI EOP FES"}};
  for (const Case& c : cases) {
    // Configure runs before the context is created, so that Enable reads the new format.
    Configure(0, [&](kv::SettingsImage& image) { image.devmode.outputFormat = c.outputFormat; });
    Context context(*this);
    ASSERT_TRUE(context.Enable(0));
    context.PrintPages(2);
    EXPECT_EQ(Commands(context.JobRecords()), c.commands) << "output format " << c.outputFormat;
  }
}

// The caps are the spooler's PRINTPROCESSOR_CAPS_1: level, N-up bitmask, page-order flags and the
// maximum copy count. In the N-up mask, 0x3 offers 1-up and 2-up; 0xB adds 4-up. If the settings
// ask for anything the processor lacks, the whole job is dropped.
TEST_F(DriverTest, JobsThePrintProcessorCannotArrangeSendNothing) {
  struct Case {
    const char* name;
    PRINTPROCESSOR_CAPS_1 caps;
    LONG copies, pagesPerSheet, reverseOrder;
    bool sent;
  } cases[] = {
      {"copies within the processor's maximum", {1, 0x1, 0, 9999}, 3, 0, 0, true},
      {"more copies than the processor makes", {1, 0x1, 0, 2}, 3, 0, 0, false},
      {"4-up the processor does not offer", {1, 0x3, 0, 9999}, 1, 4, 0, false},
      {"4-up the processor offers", {1, 0xB, 0, 9999}, 1, 4, 0, true},
      {"reverse order the processor cannot do", {1, 0x1, 0, 9999}, 1, 0, 1, false},
      {"reverse order the processor does", {1, 0x1, REVERSE_PRINT, 9999}, 1, 0, 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Configure(0, [&](kv::SettingsImage& image) {
      image.devmode.copies = c.copies;
      image.devmode.pagesPerSheet = c.pagesPerSheet;
      image.devmode.reverseOrder = c.reverseOrder;
    });
    // The print processor's own value, which printers read as printer data.
    const auto* caps = reinterpret_cast<const BYTE*>(&c.caps);
    ASSERT_EQ(platform::spooler::WriteProcessorValue(u"WinPrint", kv::kPrintProcCapsValue, REG_BINARY,
                                                     {caps, sizeof(c.caps)}),
              static_cast<DWORD>(ERROR_SUCCESS));
    Context context(*this);
    ASSERT_TRUE(context.Enable(0));
    context.PrintPages(2);
    // A job the processor cannot arrange produces no bytes at all, not even the first spec record.
    EXPECT_EQ(Commands(context.JobRecords()), c.sent ? "PRS DTI EOP PRS DTI EOP FES" : "");
  }
}

// Whether the job's writes are refused: a cancelled job takes no more bytes.
void RefuseWrites(const Context& context, bool refuse) {
  ASSERT_EQ(platform::spooler::UpdateJobRecord(context.JobId(),
                                               [&](platform::spooler::JobRecord& job) {
                                                 if (refuse) job.status |= JOB_STATUS_DELETING;
                                                 else job.status &= ~JOB_STATUS_DELETING;
                                                 return static_cast<DWORD>(ERROR_SUCCESS);
                                               }),
            static_cast<DWORD>(ERROR_SUCCESS));
}

TEST_F(DriverTest, AFailedWriteFailsThePageAndTheDocumentAndStopsTheOutput) {
  // The raw entry points are called so that their BOOL result and last error can be checked
  // directly.
  auto sendPage = Entry<PFN_DrvSendPage>(INDEX_DrvSendPage);
  auto endDoc = Entry<PFN_DrvEndDoc>(INDEX_DrvEndDoc);
  Context context(*this);
  ASSERT_TRUE(context.Enable(0));
  context.StartDoc();
  context.StartPage();
  context.SendPage();
  // This snapshot is the only output expected from the whole document.
  std::vector<BYTE> firstPage = context.JobBytes();
  ASSERT_EQ(Commands(ParseStream(firstPage)), "PRS DTI EOP");

  RefuseWrites(context, true);
  context.StartPage();
  // Clearing the last error first shows that the failure code comes from the driver and was not
  // left over from earlier.
  SetLastError(ERROR_SUCCESS);
  EXPECT_FALSE(sendPage(context.Surface()));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PRINT_CANCELLED));
  // Once the writes are taken again the driver still writes no more: every
  // later page and the document's end fail with the first failure's reason.
  RefuseWrites(context, false);
  context.StartPage();
  SetLastError(ERROR_SUCCESS);
  EXPECT_FALSE(sendPage(context.Surface()));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PRINT_CANCELLED));
  SetLastError(ERROR_SUCCESS);
  EXPECT_FALSE(endDoc(context.Surface(), 0));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PRINT_CANCELLED));
  // Nothing after the first page, not even the FES, reached the job.
  EXPECT_EQ(context.JobBytes(), firstPage);
  // The document is ended at the spooler directly, because the driver's EndDoc returned failure.
  EndDocPrinter(context.Printer());

  // The mark ends with the document: the next one is sent whole.
  context.PrintPages(1);
  // A new document starts with no failure mark and is sent with all its records.
  EXPECT_EQ(Commands(context.JobRecords()), "PRS DTI EOP FES");
}

// A refused end feed makes EndDoc fail with ERROR_PRINT_CANCELLED. An aborted document returns
// TRUE but writes no FES, whether or not writes are refused.
TEST_F(DriverTest, ADocumentWhoseEndIsNotSpooledFailsAndAnAbortedOneSendsNothingMore) {
  auto endDoc = Entry<PFN_DrvEndDoc>(INDEX_DrvEndDoc);
  struct Case {
    const char* name;
    bool refused;
    FLONG flags;
    BOOL ended;
    const char* commands;
  } cases[] = {
      {"the end feed refused", true, 0, FALSE, "PRS DTI EOP"},
      {"aborted", false, ED_ABORTDOC, TRUE, "PRS DTI EOP"},
      {"aborted while refused", true, ED_ABORTDOC, TRUE, "PRS DTI EOP"},
  };
  for (const Case& c : cases) {
    Context context(*this);
    ASSERT_TRUE(context.Enable(0));
    context.StartDoc();
    context.StartPage();
    context.SendPage();
    if (c.refused) RefuseWrites(context, true);
    SetLastError(ERROR_SUCCESS);
    EXPECT_EQ(endDoc(context.Surface(), c.flags), c.ended) << c.name;
    if (!c.ended) {
      EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PRINT_CANCELLED)) << c.name;
    }
    // The refusal is lifted before the job is read back, so every case reads it the same way.
    RefuseWrites(context, false);
    EXPECT_EQ(Commands(context.JobRecords()), c.commands) << c.name;
  }
}

// A reset has to spool what the old context holds, so a refused write makes Reset fail with the
// cancelled error.
TEST_F(DriverTest, AResetFailsWhenTheOldContextsBytesCannotBeSpooled) {
  Context context(*this);
  ASSERT_TRUE(context.Enable(0));
  context.StartDoc();
  context.StartPage();
  RefuseWrites(context, true);
  SetLastError(ERROR_SUCCESS);
  EXPECT_FALSE(context.Reset(nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PRINT_CANCELLED));
}

// Resetting while a page is open ends that page with EOP but no DTI. The next page is complete.
TEST_F(DriverTest, AResetEndsAnOpenPageWithoutItsImage) {
  Context context(*this);
  ASSERT_TRUE(context.Enable(0));
  context.StartDoc();
  context.StartPage();
  ASSERT_TRUE(context.Reset(nullptr));
  context.StartPage();
  context.SendPage();
  context.EndDoc();
  EXPECT_EQ(Commands(context.JobRecords()), "PRS EOP PRS DTI EOP FES");
}

TEST_F(DriverTest, AResetBetweenPagesKeepsTheJobGoing) {
  Context context(*this);
  ASSERT_TRUE(context.Enable(0));
  context.StartDoc();
  context.StartPage();
  context.SendPage();
  // The landscape settings are set in both the driver's devmode field and the public DEVMODE, and
  // the public one is what Reset receives.
  kv::SettingsImage landscape = Settings(0);
  landscape.devmode.orientation = DMORIENT_LANDSCAPE;
  landscape.devmode.dm.dmOrientation = DMORIENT_LANDSCAPE;
  ASSERT_TRUE(context.Reset(&landscape.devmode.dm));
  // The width of 440 dots shows that the reset context took the landscape settings.
  EXPECT_EQ(context.GdiInfo().ulHorzRes, 440u) << "the new context has the new settings";
  context.StartPage();
  context.SendPage();
  context.EndDoc();
  std::vector<Record> records = context.JobRecords();
  ASSERT_EQ(Commands(records), "PRS DTI EOP PRS DTI EOP FES");
  // The closing FES matches the landscape settings, so the job's end record comes from the context
  // after the reset.
  EXPECT_EQ(records[6].bytes, SpecRecord(landscape, kv::SpecCommand::FES)) << "the new context ends the job";
}

// Applications reset the context to switch label or orientation at any
// point of a document: the job ends with its feed (or cut) exactly once.
TEST_F(DriverTest, AJobEndsWithItsFeedOrCutOnceWhereverTheContextIsReset) {
  // Wherever the resets fall, the job gets exactly one end record. Repeated resets ("SERRSE") add
  // no extra FES. A reset after the last page ("SER") still ends with one. A reset alone ("R")
  // sends nothing.
  struct Case {
    const char* steps;  // S start page, E send page, R reset
    const char* commands;
  } cases[] = {
      {"RSE", "PRS DTI EOP FES"},
      {"SERSE", "PRS DTI EOP PRS DTI EOP FES"},
      {"SERRSE", "PRS DTI EOP PRS DTI EOP FES"},
      {"SERSERSE", "PRS DTI EOP PRS DTI EOP PRS DTI EOP FES"},
      {"SER", "PRS DTI EOP FES"},
      {"R", ""},
  };
  for (int model : {0, 3}) {
    // The KV-8800T on a cutting label ends the job with a cut, the KV-730Ne
    // in continuous mode with a feed.
    Configure(model, [&](kv::SettingsImage& image) {
      image.devmode.labelId = kv::kCustomLabelId;
      // These match the EndCase rows that end with CTS on model 3 and with FES on model 0.
      image.devmode.customLabel.issueMode = model == 3 ? 3 : 0;
      image.devmode.customLabel.feedAtJobEnd = 1;
      image.device.specAD.autoFeedAfterIssue = 0;
    });
    for (const Case& c : cases) {
      Context context(*this);
      ASSERT_TRUE(context.Enable(model));
      context.StartDoc();
      for (const char* step = c.steps; *step; ++step) {
        if (*step == 'S') context.StartPage();
        if (*step == 'E') context.SendPage();
        if (*step == 'R') {
          ASSERT_TRUE(context.Reset(nullptr));
        }
      }
      context.EndDoc();
      std::string expected = c.commands;
      // Model 3 expects CTS where model 0 expects FES. An empty expectation stays empty.
      if (model == 3 && !expected.empty()) expected.replace(expected.size() - 3, 3, "CTS");
      EXPECT_EQ(Commands(context.JobRecords()), expected) << "model " << model << ", steps " << c.steps;
    }
  }
}

// Label id 4321 is not a known label, so the driver sends a record of zero sizes for it.
TEST_F(DriverTest, ALabelIdThatNamesNoLabelIsSentWithZeroSizes) {
  for (int model = 0; model < kv::kModelCount; ++model) {
    kv::SettingsImage image = Configure(model, [](kv::SettingsImage& settings) { settings.devmode.labelId = 4321; });
    // The margins' left value of -1 is checked first, as the precondition that the id names no
    // label.
    ASSERT_EQ(kv::CurrentMargins(image).left, -1);
    Context context(*this);
    ASSERT_TRUE(context.Enable(model));
    context.PrintPages(1);
    std::vector<Record> records = context.JobRecords();
    ASSERT_EQ(Commands(records), "PRS DTI EOP FES");
    // Both 4-digit size fields at offset 8 are zero.
    EXPECT_EQ(Field(records[0], 8, 8), "00000000") << "model " << model;
    kv::PageLines lines = kv::PageLineCount(image, 4321);
    // The expected line count is padding, plus the vertical resolution, plus the top margin. A
    // negative top margin counts as zero lines.
    EXPECT_EQ(records[1].lines.size(), static_cast<size_t>(lines.padding) + context.GdiInfo().ulVertRes +
                                            static_cast<size_t>(std::max<LONG>(0, lines.topMargin)));
  }
}

TEST_F(DriverTest, GreyAndColourPagesCarryNoImageAndColourPagesComeInBands) {
  // KV-5200T, 128 x 500 mm: 1536 x 6000 dots. Grey fits one band; colour
  // (24 bits per pixel, 27 MB) is drawn in two bands of 3000 rows.
  struct Case {
    LONG surfaceMode;
    bool banded;
  } cases[] = {{1, false}, {2, true}};
  for (const Case& c : cases) {
    Configure(1, [&](kv::SettingsImage& image) {
      SetCustomLabel(image, 1280, 5000);
      image.devmode.surfaceMode = c.surfaceMode;
    });
    Context context(*this);
    ASSERT_TRUE(context.Enable(1));
    context.StartDoc();
    if (c.banded) {
      // The origin starts at -5 so that every value read after each call must have been written by
      // the driver.
      POINTL origin = {-5, -5};
      ASSERT_TRUE(Entry<PFN_DrvStartBanding>(INDEX_DrvStartBanding)(context.Surface(), &origin));
      EXPECT_EQ(origin.y, 0);
      // Starting the bands writes nothing yet.
      EXPECT_TRUE(context.JobBytes().empty()) << "the page starts with its first finished band";
      ASSERT_TRUE(Entry<PFN_DrvNextBand>(INDEX_DrvNextBand)(context.Surface(), &origin));
      EXPECT_EQ(origin.x, 0);
      EXPECT_EQ(origin.y, 3000);
      ASSERT_TRUE(Entry<PFN_DrvNextBand>(INDEX_DrvNextBand)(context.Surface(), &origin));
      // (-1, -1) after the last band means there are no more bands.
      EXPECT_EQ(origin.x, -1);
      EXPECT_EQ(origin.y, -1);
    } else {
      context.StartPage();
      context.SendPage();
    }
    context.EndDoc();
    // Neither mode sends a DTI image record; only the spec, end-of-page and feed records appear.
    EXPECT_EQ(Commands(context.JobRecords()), "PRS EOP FES") << "surface mode " << c.surfaceMode;
  }
}

}  // namespace
}  // namespace driver_test
