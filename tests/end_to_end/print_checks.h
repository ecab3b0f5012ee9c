// A known label job, the page bitmaps GDI hands the driver, and the checks
// of what the printer stand-in made of the job: its picture against the page
// bitmap, its decoded spec record against the job's settings.
#pragma once
#include <gtest/gtest.h>

#include <cstring>

#include "label_job.h"
#include "platform/gdi.h"
#include "platform/text.h"
#include "print_decoder.h"
#include "printer_test_support.h"
#include "settings/settings.h"
#include "settings/spec_record.h"

namespace e2e {

// A custom label of 41 x 27 mm (widths in dots that are not a multiple of 8
// for most models) with text, a picture, bars and a grey box.
inline kvprint::LabelJob KnownJob(const std::u16string& printer) {
  using Kind = kvprint::Item::Kind;
  auto item = [](Kind kind, double x, double y, double width, double height) {
    kvprint::Item made;
    made.kind = kind;
    made.x = x, made.y = y, made.width = width, made.height = height;
    return made;
  };
  kvprint::LabelJob job;
  job.printer = printer;
  job.options.labelWidth = 41;
  job.options.labelLength = 27;
  kvprint::Page page;
  kvprint::Item text = item(Kind::Text, 1.5, 1, 0, 0);
  text.text = u"ラベル KV 0123";
  text.font = u"ＭＳ ゴシック";
  text.size = 4;
  page.items.push_back(text);
  kvprint::Item picture = item(Kind::Image, 25, 8, 12, 0);
  picture.file = KVPRINT_SAMPLE_PNG;
  page.items.push_back(picture);
  for (int bar = 0; bar < 8; ++bar) page.items.push_back(item(Kind::Bar, 1.5 + bar * 0.75, 8, 0.25 + (bar % 3) * 0.125, 8));
  kvprint::Item box = item(Kind::Box, 1.5, 18, 20, 7);
  box.grey = 40;
  page.items.push_back(box);
  job.pages.push_back(page);
  return job;
}

// 1-bit page bitmaps, black where a dot is to print.
struct PageBits {
  int width = 0, height = 0;
  std::vector<bool> black;
  bool Black(int x, int y) const { return black[static_cast<size_t>(y) * width + x]; }
};

// Collects the page bitmap of every page while it is installed; a page
// begins with the progress call before it is drawn.
struct PageCapture {
  std::vector<PageBits> pages;

  PageCapture() {
    platform::gdi::SetPageObserver([this](const SURFOBJ& surface, POINTL band) {
      if (surface.iBitmapFormat != BMF_1BPP || pages.empty() || band.x || band.y) return;
      PageBits& page = pages.back();
      if (surface.sizlBitmap.cx * surface.sizlBitmap.cy <= page.width * page.height) return;
      page.width = surface.sizlBitmap.cx;
      page.height = surface.sizlBitmap.cy;
      page.black.assign(static_cast<size_t>(page.width) * page.height, false);
      for (int y = 0; y < page.height; ++y) {
        const BYTE* row = static_cast<const BYTE*>(surface.pvScan0) + static_cast<ptrdiff_t>(y) * surface.lDelta;
        for (int x = 0; x < page.width; ++x)
          page.black[static_cast<size_t>(y) * page.width + x] = !((row[x >> 3] >> (7 - (x & 7))) & 1);
      }
    });
  }
  ~PageCapture() { platform::gdi::SetPageObserver(nullptr); }
  PageCapture(const PageCapture&) = delete;
  PageCapture& operator=(const PageCapture&) = delete;

  kvprint::Progress Progress() {
    return [this](int, int) { pages.emplace_back(); };
  }
};

// The label picture the printer stand-in wrote is the page bitmap as the
// raster lines carry it: one row per dot of the label's length (`spec`, the
// page's decoded "PRS"; the labels have no margins), upright for portrait
// pages; for landscape pages column x of the page is the picture's row
// L-1-x (90 degrees) or row x (270 degrees, the column read bottom first
// behind the rows added to round the height up to a byte). Blank padding
// lines lie below.
inline void ExpectPictureOfPage(const std::filesystem::path& png, const PageBits& page, int degrees,
                                const kvprinter::JsonValue& spec) {
  SCOPED_TRACE(png.string());
  ASSERT_GT(page.width * page.height, 0) << "no page bitmap was seen";
  std::optional<kvtest::Picture> picture = kvtest::read_picture(png);
  ASSERT_TRUE(picture) << "no picture";
  const kvprinter::JsonValue* fields = kvtest::member(spec, "fields");
  ASSERT_TRUE(fields);
  const int rows = static_cast<int>(kvtest::number_of(*fields, "labelLength"));
  EXPECT_EQ(picture->width, kvtest::number_of(*fields, "labelWidth"));
  EXPECT_EQ(picture->height, kvtest::number_of(*fields, "totalLines"));
  ASSERT_GE(picture->height, rows);
  ASSERT_GE(degrees == 0 ? page.height : page.width, rows);
  const int rounded = (page.height + 7) / 8 * 8;
  long mismatches = 0, printed = 0;
  std::string first;
  for (int y = 0; y < picture->height; ++y)
    for (int x = 0; x < picture->width; ++x) {
      bool expected = false;
      if (y < rows) {
        if (degrees == 0) expected = x < page.width && page.Black(x, y);
        else if (degrees == 90) expected = x < page.height && page.Black(rows - 1 - y, x);
        else expected = x >= rounded - page.height && x < rounded && page.Black(y, rounded - 1 - x);
      }
      printed += picture->black(x, y);
      if (picture->black(x, y) != expected && mismatches++ == 0)
        first = "first at (" + std::to_string(x) + ", " + std::to_string(y) + ")";
    }
  EXPECT_EQ(mismatches, 0) << first;
  EXPECT_GT(printed, 1000) << "the label carries the drawing";
}

// The "PRS" fields the printer decoded are those of the record the settings
// library builds from the job's DEVMODE, as the graphics driver resolves it;
// and the options are in the fields that hold them.
inline void ExpectSettingsInSpecRecord(const std::u16string& printerName, const kvprint::JobOptions& options,
                                       int model, const kvprinter::JsonValue& logged) {
  HANDLE printer = nullptr;
  std::u16string name = printerName;
  ASSERT_TRUE(OpenPrinterW(name.data(), &printer, nullptr));
  std::string error;
  std::vector<BYTE> devmode = kvprint::JobDevmode(printer, printerName, options, error);
  ASSERT_FALSE(devmode.empty()) << error;
  kv::SettingsImage image{};
  kv::ResolveRequest request = {&image, sizeof image, reinterpret_cast<const DEVMODEW*>(devmode.data()),
                                static_cast<DWORD>(devmode.size()), printer, name.c_str(), 1,
                                kv::kResolveMerge | kv::kResolveCopyImage};
  ASSERT_EQ(kv::ResolveSettings(request), 1);
  ClosePrinter(printer);

  BYTE record[kv::kMaxSpecRecordSize];
  DWORD size = kv::BuildSpecRecord(image, image.devmode.labelId, kv::SpecCommand::PRS, record, sizeof record);
  const auto& info = kvprinter::model_info(static_cast<kvprinter::Model>(model));
  kvprinter::SpecRecord expected;
  ASSERT_FALSE(kvprinter::decode_spec_record({record, size}, info, 0, expected));
  const kvprinter::JsonValue* fields = kvtest::member(logged, "fields");
  ASSERT_TRUE(fields);
  ASSERT_EQ(fields->members.size(), expected.fields.size());
  for (const auto& [field, value] : expected.fields) EXPECT_EQ(kvtest::number_of(*fields, field), value) << field;

  const int dotsPerMm = static_cast<int>(kv::kModels[model].dotsPerMm);
  if (options.labelWidth > 0) {
    EXPECT_EQ(expected.value("labelWidth"), static_cast<int>(options.labelWidth * dotsPerMm));
    EXPECT_EQ(expected.value("labelLength"), static_cast<int>(options.labelLength * dotsPerMm));
  }
  if (!options.label.empty()) {
    EXPECT_EQ(image.devmode.labelId, std::stol(options.label));
  }
  EXPECT_EQ(expected.value("copies"), options.copies.value_or(1));
  EXPECT_EQ(expected.value("shiftDown"), options.shiftDown.value_or(0));
  EXPECT_EQ(expected.value("shiftRight"), options.shiftRight.value_or(0));
  EXPECT_EQ(image.devmode.orientation, options.landscape.value_or(false) ? 2 : 1);
  EXPECT_EQ(image.devmode.landscapeRotation, options.rotation.value_or(90) == 270 ? 1 : 0);
  EXPECT_EQ(image.devmode.graphicsMode, options.halftone ? 2 : 1);
  if (options.dither && !options.halftone) {
    EXPECT_EQ(image.devmode.ditherPattern, *options.dither);
  }
}

}  // namespace e2e
