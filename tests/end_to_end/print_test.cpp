// Labels printed as kvprint prints them (GDI, the graphics driver, the spool
// job, the port monitor, raw TCP) arrive at the printer stand-in as drawn:
// its decoded picture is the page bitmap dot for dot, in both orientations
// and for every model, and its decoded "PRS" fields are the job's settings.
#include "e2e_fixture.h"
#include "label_job.h"
#include "peers.h"
#include "platform/spooler_monitors.h"
#include "print_checks.h"
#include "settings/settings_image.h"
#include "settings/settings.h"

namespace {

using e2e::EndToEndTest;
using kvtest::ServingPrinter;

TEST_F(EndToEndTest, EveryModelPrintsThePageAsDrawnInBothOrientations) {
  struct Orientation {
    const char* name;
    bool landscape;
    int degrees;
  };
  // The rotation is only set for landscape; portrait pages are compared upright.
  const Orientation orientations[] = {{"portrait", false, 0}, {"landscape 90", true, 90}, {"landscape 270", true, 270}};
  // The monitor reads its ports when it loads: every printer is set up first.
  std::vector<std::unique_ptr<ServingPrinter>> servers;
  // Every server and printer exists before the first job prints, since the monitor reads its ports
  // when it loads.
  for (int model = 0; model < kv::kModelCount; ++model) {
    servers.push_back(std::make_unique<ServingPrinter>(e2e::ModelOf(model), e2e::RawOptions()));
    ASSERT_TRUE(servers.back()->opened);
    std::u16string number = platform::Utf8ToUtf16(std::to_string(model));
    AddPrinter(u"Labels " + number, model, u"KV raw " + number,
               fixture::TcpConfig(u"127.0.0.1", servers.back()->server->data_port()));
  }
  for (int model = 0; model < kv::kModelCount; ++model) {
    SCOPED_TRACE(testing::Message() << "model " << model);
    const kvtest::TestPrinter& printer = servers[model]->printer;
    std::u16string name = u"Labels " + platform::Utf8ToUtf16(std::to_string(model));
    size_t jobs = 0;
    for (const Orientation& o : orientations) {
      SCOPED_TRACE(o.name);
      kvprint::LabelJob job = e2e::KnownJob(name);
      job.options.landscape = o.landscape;
      if (o.landscape) job.options.rotation = o.degrees;
      // The settings differ with the model so that each model's PRS record is checked against its
      // own values: model 0 asks for 2 copies, shiftDown 3, shiftRight -2, dither 0; model 3 for 5
      // copies, shiftDown 0, shiftRight 1, dither 3 and halftone.
      job.options.copies = 2 + model;
      job.options.shiftDown = 3 - model;
      job.options.shiftRight = model - 2;
      job.options.dither = model % 4;
      job.options.halftone = model == 3;
      // Installed before printing so the page bitmap is captured; it is removed again when the
      // capture leaves scope at the end of each orientation.
      e2e::PageCapture capture;
      kvprint::JobOutcome outcome = kvprint::PrintLabelJob(job, capture.Progress());
      ASSERT_TRUE(outcome.printed) << outcome.message;
      EXPECT_EQ(outcome.message, "");
      // Each orientation is a further job on the same printer, so the count of ended jobs grows by
      // one each time.
      auto ended = e2e::Ended(printer, ++jobs);
      ASSERT_EQ(ended.size(), jobs);
      EXPECT_FALSE(kvtest::member(ended.back(), "malformed")->boolean);
      EXPECT_EQ(kvtest::number_of(ended.back(), "labels"), 1);

      auto pages = printer.records("PRS");
      ASSERT_EQ(pages.size(), jobs);
      e2e::ExpectSettingsInSpecRecord(name, job.options, model, pages.back());
      auto ends = printer.records("EOP");
      // The copies asked for come back in the end-of-page record, not only in the spec record.
      EXPECT_EQ(kvtest::number_of(ends.back(), "copies"), 2 + model);
      ASSERT_EQ(capture.pages.size(), 1u);
      // The one captured page is compared with the printer's picture for this orientation's
      // rotation.
      e2e::ExpectPictureOfPage(printer.dir.path() / kvtest::text_of(ends.back(), "png"), capture.pages[0], o.degrees,
                               pages.back());
    }
    EXPECT_EQ(printer.records("FES").size(), jobs) << "a continuous label feeds once after each job";
  }
}

TEST_F(EndToEndTest, JobOfSeveralLabelsReportsProgressAndArrivesWhole) {
  ServingPrinter serving(kvprinter::Model::Kv730Ne, e2e::RawOptions());
  ASSERT_TRUE(serving.opened);
  const kvtest::TestPrinter& printer = serving.printer;
  AddPrinter(u"Shelf labels", 0, u"KV raw", fixture::TcpConfig(u"127.0.0.1", serving.server->data_port()));
  kvprint::LabelJob job = e2e::KnownJob(u"Shelf labels");
  // Three labels in one job; the middle one keeps only its first item, the text, so the pages
  // differ.
  job.pages.resize(3, job.pages[0]);
  job.pages[1].items.resize(1);
  job.options.label = "幅80mm×長さ55mmラベル";  // the first built-in label (257), by name
  // With no custom size the label's size comes from the built-in label chosen by name.
  job.options.labelWidth = job.options.labelLength = 0;
  e2e::PageCapture capture;
  std::vector<std::pair<int, int>> progress;
  kvprint::JobOutcome outcome = kvprint::PrintLabelJob(job, [&](int page, int pages) {
    progress.emplace_back(page, pages);
    capture.Progress()(page, pages);
  });
  ASSERT_TRUE(outcome.printed) << outcome.message;
  // Progress is reported once per page, numbered from 1, each time with the total of 3.
  EXPECT_EQ(progress, (std::vector<std::pair<int, int>>{{1, 3}, {2, 3}, {3, 3}}));
  // One job ended, yet three end-of-page records: all three labels travelled in a single job.
  ASSERT_EQ(e2e::Ended(printer, 1).size(), 1u);
  auto ends = printer.records("EOP");
  ASSERT_EQ(ends.size(), 3u);
  ASSERT_EQ(capture.pages.size(), 3u);
  for (size_t page = 0; page < 3; ++page)
    e2e::ExpectPictureOfPage(printer.dir.path() / kvtest::text_of(ends[page], "png"), capture.pages[page], 0,
                             printer.records("PRS")[page]);
  // The built-in label's width in dots, not the 41 mm of the known job's custom size.
  EXPECT_EQ(kvtest::number_of(*kvtest::member(printer.records("PRS")[0], "fields"), "labelWidth"), 640);
  platform::spooler::JobRecord record;
  // ReadJobRecord returns 0 when it finds the job, so a non-zero result means the delivered job is
  // gone.
  EXPECT_NE(platform::spooler::ReadJobRecord(outcome.jobId, record), 0u) << "a delivered job leaves the queue";
}

// A printer added as the spooler adds one gets its driver's default DEVMODE,
// so the device settings the driver stores for it ("Private DevMode", as
// the maintenance utility's settings are stored) reach the next label's
// "PRS" record.
TEST_F(EndToEndTest, StoredPrinterSettingsReachTheNextLabel) {
  ServingPrinter serving(kvprinter::Model::Kv730Ne, e2e::RawOptions());
  ASSERT_TRUE(serving.opened);
  AddPrinter(u"Stored", 0, u"KV raw", fixture::TcpConfig(u"127.0.0.1", serving.server->data_port()));
  platform::spooler::PrinterRecord record;
  ASSERT_EQ(platform::spooler::FindPrinterRecord(u"Stored", record), 0u);
  // The printer is given its driver's default DEVMODE before its device settings are changed; the
  // record is read again to see its size.
  ASSERT_EQ(platform::spooler::StoreDriverDefaultDevMode(record.id), 0u);
  ASSERT_EQ(platform::spooler::FindPrinterRecord(u"Stored", record), 0u);
  EXPECT_EQ(record.devMode.size(), kv::kDriverDevmodeSize);

  std::u16string name = u"Stored";
  HANDLE printer = nullptr;
  // Opened with all access, since StoreDeviceSettings writes the printer's stored settings.
  PRINTER_DEFAULTSW administer = {nullptr, nullptr, PRINTER_ALL_ACCESS};
  ASSERT_TRUE(OpenPrinterW(name.data(), &printer, &administer));
  auto image = std::make_unique<kv::SettingsImage>();
  // No DEVMODE is passed, so the image is loaded from what the printer has stored.
  kv::ResolveRequest load = {image.get(), kv::kSettingsImageSize, nullptr, 0, printer, name.c_str(), 0,
                             kv::kResolveCopyImage};
  ASSERT_EQ(kv::ResolveSettings(load), 1);
  // A distinctive value that only the stored settings can carry into the next PRS record.
  image->device.specAD.peelStopTime = 123;
  ASSERT_TRUE(kv::StoreDeviceSettings(*image, printer));
  ClosePrinter(printer);

  // The job sets no device option, so the peel stop time can only come from the stored settings.
  kvprint::JobOutcome outcome = kvprint::PrintLabelJob(e2e::KnownJob(u"Stored"), nullptr);
  ASSERT_TRUE(outcome.printed) << outcome.message;
  ASSERT_EQ(e2e::Ended(serving.printer, 1).size(), 1u);
  auto records = serving.printer.records("PRS");
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(kvtest::number_of(*kvtest::member(records[0], "fields"), "peelStopTime"), 123);
}

TEST_F(EndToEndTest, ClearErrorsForWhatCannotBePrinted) {
  // A port with nothing listening, so a job to "Unplugged" is spooled but never delivered.
  uint16_t closed = peers::ClosedPort();
  AddPrinter(u"Unplugged", 1, u"KV nowhere", fixture::TcpConfig(u"127.0.0.1", closed));
  struct Case {
    const char* name;
    std::u16string printer;
    kvprint::JobOptions options;
    const char* message;
  };
  // 130 mm is wider than the 128 mm maximum, and 10 mm narrower than the 20 mm minimum, as the
  // messages below report.
  kvprint::JobOptions tooLarge, tooSmall, unknownLabel, tooManyCopies;
  tooLarge.labelWidth = 130;
  tooLarge.labelLength = 50;
  tooSmall.labelWidth = 10;
  tooSmall.labelLength = 50;
  unknownLabel.label = "no such label";
  tooManyCopies.copies = 10000;
  // Messages are compared by prefix, so the label list and the byte counts after each prefix may
  // vary.
  const Case cases[] = {
      {"unknown printer", u"Nobody", {}, "there is no printer \"Nobody\" in the spooler store"},
      {"label too large", u"Unplugged", tooLarge, "a label of 130 x 50 mm is too large for this printer (at most 128 x 500 mm)"},
      {"label too small", u"Unplugged", tooSmall, "a label of 10 x 50 mm is too small for this printer (at least 20 x 1 mm)"},
      {"unknown label", u"Unplugged", unknownLabel, "the printer has no label \"no such label\" (its labels: 257 "},
      {"copies", u"Unplugged", tooManyCopies, "copies must be 1 to 9999"},
      {"unreachable printer", u"Unplugged", {}, "job 1 was not printed: not delivered (error 21, 0 of "},
  };
  DWORD undelivered = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    kvprint::LabelJob job = e2e::KnownJob(c.printer);
    job.options = c.options;
    kvprint::JobOutcome outcome = kvprint::PrintLabelJob(job, nullptr);
    EXPECT_FALSE(outcome.printed);
    EXPECT_EQ(outcome.message.substr(0, std::strlen(c.message)), c.message) << outcome.message;
    // The unreachable printer's case is last, so this keeps the id of the job that was spooled but
    // not delivered.
    undelivered = outcome.jobId;
  }
  // The undelivered job stays, in error, for a retry.
  platform::spooler::JobRecord record;
  // 0 means the job was found: the undelivered job is still queued.
  ASSERT_EQ(platform::spooler::ReadJobRecord(undelivered, record), 0u);
  EXPECT_NE(record.status & JOB_STATUS_ERROR, 0u);
}

// A landscape rotation asked for alone asks for landscape: it would have no
// effect on a portrait label.
TEST_F(EndToEndTest, ARotationAloneMeansLandscape) {
  AddPrinter(u"Unplugged", 3, u"KV nowhere", fixture::TcpConfig(u"127.0.0.1", peers::ClosedPort()));
  HANDLE printer = nullptr;
  std::u16string name = u"Unplugged";
  ASSERT_TRUE(OpenPrinterW(name.data(), &printer, nullptr));
  kvprint::JobOptions options;
  options.rotation = 270;
  std::string error;
  const std::vector<BYTE> devmode = kvprint::JobDevmode(printer, name, options, error);
  ClosePrinter(printer);
  ASSERT_FALSE(devmode.empty()) << error;
  // The DEVMODE is read as the driver's own layout, in which rotation 270 is stored as
  // landscapeRotation 1.
  const auto& job = *reinterpret_cast<const kv::DriverDevmode*>(devmode.data());
  EXPECT_EQ(job.dm.dmOrientation, DMORIENT_LANDSCAPE);
  EXPECT_EQ(job.landscapeRotation, 1);
}

}  // namespace
