// A label printed through the printer application's job code gives the
// bytes the graphics driver sends for the same label, settings and bitmap;
// pages and media the label cannot take fail with a message.
#include "app_job.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "driver_fixture.h"
#include "labels/label_rules.h"

namespace {

using driver_test::Context;
using driver_test::DriverTest;

BOOL AppendTo(PVOID context, const BYTE* data, DWORD count, LPDWORD written) {
  auto* bytes = static_cast<std::vector<BYTE>*>(context);
  bytes->insert(bytes->end(), data, data + count);
  *written = count;
  return TRUE;
}

// A bitmap with something on every row and column: diagonal stripes and a
// frame, 1 = white, rows padded to 32 bits as a device bitmap's.
struct Bitmap {
  LONG width, height, stride;
  std::vector<BYTE> bits;
  bool Black(LONG x, LONG y) const { return !(bits[y * stride + x / 8] & (0x80 >> (x % 8))); }
};
Bitmap Pattern(LONG width, LONG height) {
  Bitmap bitmap = {width, height, (width + 31) / 32 * 4, {}};
  bitmap.bits.assign(static_cast<size_t>(bitmap.stride) * height, 0xFF);
  for (LONG y = 0; y < height; ++y)
    for (LONG x = 0; x < width; ++x)
      if ((x + 2 * y) % 11 < 3 || x == 0 || y == 0 || x == width - 1 || y == height - 1)
        bitmap.bits[y * bitmap.stride + x / 8] &= static_cast<BYTE>(~(0x80 >> (x % 8)));
  return bitmap;
}

// The vendor option of each issue mode, as the server passes it on.
cups_option_t kIssueModeOptions[] = {
    {const_cast<char*>(kv::app::kIssueModeAttribute), const_cast<char*>(kv::app::kIssueModes[0])},
    {const_cast<char*>(kv::app::kIssueModeAttribute), const_cast<char*>(kv::app::kIssueModes[1])},
    {const_cast<char*>(kv::app::kIssueModeAttribute), const_cast<char*>(kv::app::kIssueModes[2])},
    {const_cast<char*>(kv::app::kIssueModeAttribute), const_cast<char*>(kv::app::kIssueModes[3])},
};

// The options a client gives for the image's current label.
pappl_pr_options_t Options(const kv::SettingsImage& image, LONG copies) {
  pappl_pr_options_t options = {};
  options.num_vendor = 1;
  options.vendor = &kIssueModeOptions[kv::LabelIssueMode(image, image.devmode.labelId)];
  const kv::LabelSize size = kv::LabelSizeAt(image, kv::LabelIndexOf(image, image.devmode.labelId));
  options.media.size_width = size.width * 10;
  options.media.size_length = size.length * 10;
  std::snprintf(options.media.size_name, sizeof options.media.size_name, "oe_test_label");
  std::snprintf(options.media.type, sizeof options.media.type, "%s",
                image.devmode.mediaType == 1 ? kv::app::kThermalTransfer : kv::app::kDirectThermal);
  options.media.tracking =
      kv::LabelSensorType(image, image.devmode.labelId) == 1 ? PAPPL_MEDIA_TRACKING_MARK : PAPPL_MEDIA_TRACKING_GAP;
  options.media.top_offset = kv::LabelGap(image, image.devmode.labelId) * 10;
  options.copies = copies;
  return options;
}

// The full label as a server rasterizes it: 1-bit black, the bitmap at the
// printable area's offset.
struct AppJob {
  kv::app::LabelJob job;
  std::vector<BYTE> stream;
  std::string error;
};

bool PrintThroughApp(AppJob& app, int model, pappl_pr_options_t options, const Bitmap& bitmap, unsigned pages,
                     bool copiesRepeated = false, const kv::app::UserLabelChoice* userLabel = nullptr) {
  if (!kv::app::StartLabelJob(app.job, model, options, AppendTo, &app.stream, app.error, userLabel)) return false;
  app.job.copiesRepeated = copiesRepeated;
  const PAGE_GEOMETRY& g = app.job.geometry;
  options.header.cupsWidth = static_cast<unsigned>(g.pageDots.cx);
  options.header.cupsHeight = static_cast<unsigned>(g.pageDots.cy);
  options.header.cupsBitsPerPixel = options.header.cupsBitsPerColor = 1;
  std::vector<BYTE> line((options.header.cupsWidth + 7) / 8);
  for (unsigned page = 0; page < pages; ++page) {
    if (!kv::app::StartLabelPage(app.job, options, app.error)) return false;
    for (unsigned y = 0; y < options.header.cupsHeight; ++y) {
      std::fill(line.begin(), line.end(), BYTE{0});
      const LONG row = static_cast<LONG>(y) - g.offsetDots.y;
      for (LONG x = 0; row >= 0 && row < bitmap.height && x < bitmap.width; ++x) {
        const LONG column = x + g.offsetDots.x;
        if (bitmap.Black(x, row) && column < g.pageDots.cx) line[column / 8] |= static_cast<BYTE>(0x80 >> (column % 8));
      }
      kv::app::WriteLabelLine(app.job, y, line.data());
    }
    if (!kv::app::EndLabelPage(app.job)) return false;
  }
  return kv::app::EndLabelJob(app.job);
}

class PrinterAppStream : public DriverTest {};

// Every model, built-in and custom labels, copies, a thermal-transfer label
// on the custom path, one and two pages, an image the server hands over once
// per copy (the printer repeats the one label sent), and the issue modes'
// ends of job: none after peeling, "CTS" after cutting on the KV-8800T.
TEST_F(PrinterAppStream, EqualsTheGraphicsDriversStream) {
  struct Case {
    int model;
    int labelIndex;  // catalogue position; the custom position takes the size below
    LONG customWidth, customLength, copies, mediaType;
    unsigned pages;
    bool copiesRepeated;
    LONG issueMode;  // of the custom label
  };
  const Case cases[] = {
      {kv::kModelKV730Ne, 0, 0, 0, 1, 0, 1, false, 0},       {kv::kModelKV730Ne, 2, 0, 0, 3, 0, 2, false, 0},
      {kv::kModelKV5200T, 1, 0, 0, 1, 0, 1, false, 0},       {kv::kModelKV5200T24, 0, 0, 0, 2, 0, 1, false, 0},
      {kv::kModelKV8800T, 2, 0, 0, 1, 0, 1, false, 0},       {kv::kModelKV730Ne, 3, 500, 300, 1, 1, 1, false, 0},
      {kv::kModelKV5200T, 3, 1000, 420, 4, 0, 2, false, 0},  {kv::kModelKV8800T, 0, 0, 0, 3, 0, 3, true, 0},
      {kv::kModelKV8800T, 3, 800, 400, 2, 0, 2, false, 3},   {kv::kModelKV5200T, 3, 800, 400, 1, 0, 1, false, 1},
      {kv::kModelKV5200T24, 3, 800, 400, 1, 0, 1, false, 2}, {kv::kModelKV730Ne, 3, 800, 400, 1, 0, 1, false, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "model " << c.model << " label " << c.labelIndex << " issue mode "
                                    << c.issueMode);
    kv::SettingsImage image = Configure(c.model, [&](kv::SettingsImage& settings) {
      settings.devmode.labelId = kv::LabelIdAt(settings, c.labelIndex);
      settings.devmode.copies = c.copies;
      settings.devmode.mediaType = c.mediaType;
      if (settings.devmode.labelId == kv::kCustomLabelId) {
        settings.devmode.customLabel.width = c.customWidth;
        settings.devmode.customLabel.length = c.customLength;
        settings.devmode.customLabel.labelType = c.mediaType;
        settings.devmode.customLabel.issueMode = c.issueMode;
        settings.devmode.customLabel.speed =
            kv::ui::FieldRange(kv::ui::kLabelFieldTables[c.model], c.model, kv::ui::kSpeed, c.issueMode)
                .Clamp(settings.devmode.customLabel.speed);
      }
    });

    AppJob app;
    ASSERT_TRUE(PrintThroughApp(app, c.model, Options(image, c.copies), Pattern(1, 1), 0)) << app.error;
    const Bitmap bitmap = Pattern(app.job.geometry.printableDots.cx, app.job.geometry.printableDots.cy);
    AppJob printed;
    ASSERT_TRUE(PrintThroughApp(printed, c.model, Options(image, c.copies), bitmap, c.pages, c.copiesRepeated))
        << printed.error;
    EXPECT_EQ(printed.job.image.devmode.labelId, image.devmode.labelId);

    Context driver(*this);
    ASSERT_TRUE(driver.Enable(c.model));
    driver.StartDoc();
    for (unsigned page = 0; page < (c.copiesRepeated ? 1 : c.pages); ++page) {
      driver.StartPage();
      driver.Draw(bitmap.bits, bitmap.width, bitmap.height);
      driver.SendPage();
    }
    driver.EndDriverDoc();
    EXPECT_EQ(printed.stream, driver.JobBytes());
  }
}

// A job on a user label of the printer sends what the driver sends for that
// user label: its slot, identifier and every attribute in the spec record.
TEST_F(PrinterAppStream, OnAUserLabelEqualsTheGraphicsDriversStream) {
  const struct {
    int model, slot;
    LONG width, length, gap, speed, density, labelType, sensorType, sensorDetect, issueMode;
  } cases[] = {
      {kv::kModelKV730Ne, 0, 500, 300, 35, 120, 40, 1, 1, 1, 0},
      {kv::kModelKV5200T, 4, 1000, 1500, 20, 150, 45, 0, 0, 0, 3},
      {kv::kModelKV8800T, 29, 600, 400, 30, 90, 50, 0, 0, 1, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "model " << c.model << " slot " << c.slot);
    kv::LabelRecord label = kv::BuiltInLabelAttributes(kv::kModels[c.model]);
    std::char_traits<char16_t>::copy(label.name, u"User", 5);
    label.width = c.width;
    label.length = c.length;
    label.gap = c.gap;
    label.speed = c.speed;
    label.density = c.density;
    label.labelType = c.labelType;
    label.sensorType = c.sensorType;
    label.sensorDetect = c.sensorDetect;
    label.issueMode = c.issueMode;
    kv::SettingsImage image = Configure(c.model, [&](kv::SettingsImage& settings) {
      kv::LabelRecord& slot = settings.device.userLabels[c.slot];
      slot = label;
      slot.labelId = kv::kCustomLabelId + kv::CatalogueCount(settings) + c.slot;
      settings.devmode.labelId = slot.labelId;
      settings.devmode.mediaType = c.labelType;
      settings.devmode.copies = 2;
    });
    const kv::app::UserLabelChoice choice = {c.slot, label};
    AppJob sized;
    ASSERT_TRUE(PrintThroughApp(sized, c.model, Options(image, 2), Pattern(1, 1), 0, false, &choice)) << sized.error;
    const Bitmap bitmap = Pattern(sized.job.geometry.printableDots.cx, sized.job.geometry.printableDots.cy);
    AppJob printed;
    ASSERT_TRUE(PrintThroughApp(printed, c.model, Options(image, 2), bitmap, 1, false, &choice)) << printed.error;
    EXPECT_EQ(printed.job.image.devmode.labelId, image.devmode.labelId);

    Context driver(*this);
    ASSERT_TRUE(driver.Enable(c.model));
    driver.StartDoc();
    driver.StartPage();
    driver.Draw(bitmap.bits, bitmap.width, bitmap.height);
    driver.SendPage();
    driver.EndDriverDoc();
    EXPECT_EQ(printed.stream, driver.JobBytes());
  }
}

// A catalogue size with the label's own attributes is that label; darkness,
// speed, media type or sensing of the job's own make it the custom label of
// that size, with values kept inside the model's ranges.
TEST(PrinterAppJob, SettingsFromTheJobsOptions) {
  kv::SettingsImage defaults;
  kv::BuildModelDefaultSettings(defaults, kv::kModelKV5200T, u"");
  defaults.devmode.labelId = kv::LabelIdAt(defaults, 1);
  const kv::LabelRecord builtIn = kv::BuiltInLabelAttributes(kv::kModels[kv::kModelKV5200T]);
  const kv::ui::FieldLimits& speed = kv::ui::kLabelFieldTables[kv::kModelKV5200T][kv::ui::kSpeed];
  const kv::ui::FieldLimits& density = kv::ui::kLabelFieldTables[kv::kModelKV5200T][kv::ui::kDensity];
  constexpr pappl_media_tracking_t kGap = PAPPL_MEDIA_TRACKING_GAP, kMark = PAPPL_MEDIA_TRACKING_MARK,
                                   kContinuous = PAPPL_MEDIA_TRACKING_CONTINUOUS;
  const LONG ownGap = builtIn.gap * 10;
  struct Case {
    int printSpeed, darkness, configured;
    const char* type;
    pappl_media_tracking_t tracking;
    int topOffset;
    LONG labelId, speed, density, labelType, sensorType, sensorDetect, gap;
  };
  const LONG custom = kv::kCustomLabelId, own = kv::LabelIdAt(defaults, 1);
  const LONG dt = 0, tt = 1;
  const Case cases[] = {
      {0, 0, 0, kv::app::kDirectThermal, kGap, ownGap, own, builtIn.speed, builtIn.density, dt, 0, 1, builtIn.gap},
      {0, 5, 0, kv::app::kDirectThermal, kGap, ownGap, custom, builtIn.speed, builtIn.density + 5, dt, 0, 1,
       builtIn.gap},
      {0, -20, 50, kv::app::kDirectThermal, kGap, ownGap, custom, builtIn.speed, 30, dt, 0, 1, builtIn.gap},
      {0, 100, 0, kv::app::kDirectThermal, kGap, ownGap, custom, builtIn.speed, density.maximum, dt, 0, 1, builtIn.gap},
      {speed.minimum * 100 + 99, 0, 0, kv::app::kDirectThermal, kGap, ownGap, custom, speed.minimum, builtIn.density,
       dt, 0, 1, builtIn.gap},
      {1000000, 0, 0, kv::app::kDirectThermal, kGap, ownGap, custom, speed.maximum, builtIn.density, dt, 0, 1,
       builtIn.gap},
      {0, 0, 0, kv::app::kThermalTransfer, kGap, ownGap, custom, builtIn.speed, builtIn.density, tt, 0, 1, builtIn.gap},
      {0, 0, 0, kv::app::kDirectThermal, kMark, ownGap, custom, builtIn.speed, builtIn.density, dt, 1, 1, builtIn.gap},
      {0, 0, 0, kv::app::kDirectThermal, kGap, 300, custom, builtIn.speed, builtIn.density, dt, 0, 1, 30},
      {0, 0, 0, kv::app::kDirectThermal, kContinuous, 0, custom, builtIn.speed, builtIn.density, dt, 0, 0, 0},
      // No tracking given: the label's own sensing, whatever the offset.
      {0, 0, 0, kv::app::kDirectThermal, 0, 0, own, builtIn.speed, builtIn.density, dt, 0, 1, builtIn.gap},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.printSpeed << " " << c.darkness << " " << c.configured << " " << c.type << " "
                                    << c.tracking << " " << c.topOffset);
    pappl_pr_options_t options = Options(defaults, 5);
    options.print_speed = c.printSpeed;
    options.print_darkness = c.darkness;
    options.darkness_configured = c.configured;
    std::snprintf(options.media.type, sizeof options.media.type, "%s", c.type);
    options.media.tracking = c.tracking;
    options.media.top_offset = c.topOffset;
    kv::SettingsImage image;
    std::string error;
    ASSERT_TRUE(kv::app::JobSettings(kv::kModelKV5200T, options, image, error)) << error;
    const LONG id = image.devmode.labelId;
    EXPECT_EQ(id, c.labelId);
    EXPECT_EQ(kv::LabelSpeed(image, id), c.speed);
    EXPECT_EQ(kv::LabelDensity(image, id), c.density);
    EXPECT_EQ(kv::LabelType(image, id), c.labelType);
    EXPECT_EQ(kv::LabelSensorType(image, id), c.sensorType);
    EXPECT_EQ(kv::LabelSensorDetect(image, id), c.sensorDetect);
    EXPECT_EQ(kv::LabelGap(image, id), c.gap);
    EXPECT_EQ(image.devmode.mediaType, c.labelType);
    EXPECT_EQ(image.devmode.copies, 5);
    const kv::LabelSize size = kv::LabelSizeAt(image, kv::LabelIndexOf(image, id));
    EXPECT_EQ(size.width * 10, options.media.size_width);
    EXPECT_EQ(size.length * 10, options.media.size_length);
  }
}

TEST(PrinterAppJob, RejectsWhatTheLabelCannotTake) {
  kv::SettingsImage image;
  kv::BuildModelDefaultSettings(image, kv::kModelKV730Ne, u"");
  image.devmode.labelId = kv::LabelIdAt(image, 0);
  const pappl_pr_options_t label = Options(image, 1);

  pappl_pr_options_t unknown = label;
  unknown.media.size_width = 3000 * 10;  // wider than any head
  std::snprintf(unknown.media.size_name, sizeof unknown.media.size_name, "oe_huge_300x55mm");
  AppJob rejected;
  EXPECT_FALSE(
      kv::app::StartLabelJob(rejected.job, kv::kModelKV730Ne, unknown, AppendTo, &rejected.stream, rejected.error));
  EXPECT_NE(rejected.error.find("oe_huge_300x55mm"), std::string::npos) << rejected.error;

  // The KV-730Ne has no cutter; a mode no model has.
  for (const char* mode : {"cut", "fold"}) {
    pappl_pr_options_t options = label;
    cups_option_t issueMode = {const_cast<char*>(kv::app::kIssueModeAttribute), const_cast<char*>(mode)};
    options.num_vendor = 1;
    options.vendor = &issueMode;
    AppJob app;
    EXPECT_FALSE(kv::app::StartLabelJob(app.job, kv::kModelKV730Ne, options, AppendTo, &app.stream, app.error));
    EXPECT_NE(app.error.find(mode), std::string::npos) << app.error;
  }

  struct PageCase {
    int extraWidth, extraHeight, bits;
    const char* message;
  };
  const PageCase pages[] = {{1, 0, 1, "larger than the label"}, {0, 1, 1, "larger than the label"}, {0, 0, 8, "1-bit"}};
  for (const PageCase& p : pages) {
    AppJob app;
    ASSERT_TRUE(kv::app::StartLabelJob(app.job, kv::kModelKV730Ne, label, AppendTo, &app.stream, app.error));
    pappl_pr_options_t options = label;
    options.header.cupsWidth = static_cast<unsigned>(app.job.geometry.pageDots.cx + p.extraWidth);
    options.header.cupsHeight = static_cast<unsigned>(app.job.geometry.pageDots.cy + p.extraHeight);
    options.header.cupsBitsPerPixel = options.header.cupsBitsPerColor = static_cast<unsigned>(p.bits);
    EXPECT_FALSE(kv::app::StartLabelPage(app.job, options, app.error));
    EXPECT_NE(app.error.find(p.message), std::string::npos) << app.error;
    EXPECT_TRUE(kv::app::EndLabelJob(app.job));
    EXPECT_TRUE(app.stream.empty()) << "a job without pages sends nothing";
  }
}

// A raster line onto the printable area whatever bit of the line the area
// starts at, with a line narrower than the area (its missing dots white):
// the page row holds exactly the line's dots, padding left white.
TEST(PrinterAppJob, LinesLandOnThePrintableAreaAtEveryBitOffset) {
  constexpr LONG kPrintable = 37;
  for (ULONG left = 0; left < 10; ++left) {
    for (ULONG rasterWidth : {left + kPrintable, left + 13, left + kPrintable + 9}) {
      SCOPED_TRACE(testing::Message() << "left " << left << " raster width " << rasterWidth);
      kv::app::LabelJob job = {};
      job.geometry.offsetDots.x = static_cast<LONG>(left);
      job.geometry.printableDots = {kPrintable, 1};
      job.stride = 8;
      job.page.assign(job.stride, 0xFF);
      job.rasterWidth = rasterWidth;
      std::vector<BYTE> line((rasterWidth + 7) / 8);  // exactly as long as the server's line
      for (size_t i = 0; i < line.size(); ++i) line[i] = static_cast<BYTE>(0x9D * (i + 1) ^ (0x35 << (i % 3)));
      kv::app::WriteLabelLine(job, 0, line.data());
      for (ULONG x = 0; x < job.stride * 8; ++x) {
        const ULONG at = left + x;
        const bool black = x < kPrintable && at < rasterWidth && (line[at / 8] & (0x80 >> (at % 8)));
        EXPECT_EQ(!(job.page[x / 8] & (0x80 >> (x % 8))), black) << "dot " << x;
      }
    }
  }
}

// Finishings "trim" ask for the cut issue mode where the model has a
// cutter; with another issue mode named, or on a model without a cutter,
// the job is refused rather than printed uncut.
TEST(PrinterAppJob, FinishingsTrimIsTheCutIssueMode) {
  struct Case {
    int model;
    const char* issueMode;  // the vendor attribute, or none
    pappl_finishings_t finishings;
    LONG expectedMode;  // -1: refused with a message naming `message`
    const char* message;
  };
  const Case cases[] = {
      {kv::kModelKV5200T, nullptr, PAPPL_FINISHINGS_TRIM, kv::ui::kIssueCut, ""},
      {kv::kModelKV8800T, "cut", PAPPL_FINISHINGS_TRIM, kv::ui::kIssueCut, ""},
      {kv::kModelKV8800T, nullptr, PAPPL_FINISHINGS_NONE, 0, ""},
      {kv::kModelKV5200T, "peel", PAPPL_FINISHINGS_TRIM, -1, "\"peel\""},
      {kv::kModelKV730Ne, nullptr, PAPPL_FINISHINGS_TRIM, -1, "\"cut\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "model " << c.model << " issue mode " << (c.issueMode ? c.issueMode : "none"));
    kv::SettingsImage defaults;
    kv::BuildModelDefaultSettings(defaults, c.model, u"");
    pappl_pr_options_t options = Options(defaults, 1);
    cups_option_t issueMode = {const_cast<char*>(kv::app::kIssueModeAttribute), const_cast<char*>(c.issueMode)};
    options.num_vendor = c.issueMode ? 1 : 0;
    options.vendor = c.issueMode ? &issueMode : nullptr;
    options.finishings = c.finishings;
    kv::SettingsImage image;
    std::string error;
    const bool taken = kv::app::JobSettings(c.model, options, image, error);
    ASSERT_EQ(taken, c.expectedMode >= 0) << error;
    if (taken) EXPECT_EQ(kv::LabelIssueMode(image, image.devmode.labelId), c.expectedMode);
    else EXPECT_NE(error.find(c.message), std::string::npos) << error;
  }
}

// The server sizes a page in inches: at 305 and 610 dpi the widest labels
// come a dot or more wider than their dots per mm give. Such a page is the
// label and prints; a dot more is still refused.
TEST(PrinterAppJob, TakesTheLabelAsTheServerSizesIt) {
  for (int model : {kv::kModelKV5200T, kv::kModelKV5200T24}) {
    kv::SettingsImage defaults;
    kv::BuildModelDefaultSettings(defaults, model, u"");
    pappl_pr_options_t options = Options(defaults, 1);
    AppJob app;
    ASSERT_TRUE(kv::app::StartLabelJob(app.job, model, options, AppendTo, &app.stream, app.error)) << app.error;
    const int dpi = static_cast<int>(kv::kModels[model].dpi);
    cupsRasterInitPWGHeader(&options.header, pwgMediaForSize(options.media.size_width, options.media.size_length),
                            "black_1", dpi, dpi, "one-sided", nullptr);
    EXPECT_GT(options.header.cupsWidth, static_cast<unsigned>(app.job.geometry.pageDots.cx)) << model;
    ASSERT_TRUE(kv::app::StartLabelPage(app.job, options, app.error)) << app.error;
    const std::vector<BYTE> line(options.header.cupsBytesPerLine, 0xFF);
    for (unsigned y = 0; y < options.header.cupsHeight; ++y) kv::app::WriteLabelLine(app.job, y, line.data());
    EXPECT_TRUE(kv::app::EndLabelPage(app.job));
    EXPECT_TRUE(kv::app::EndLabelJob(app.job));
    EXPECT_FALSE(app.stream.empty());

    ++options.header.cupsWidth;
    EXPECT_FALSE(kv::app::StartLabelPage(app.job, options, app.error)) << model;
  }
}

}  // namespace
