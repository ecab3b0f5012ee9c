// The application as a person runs it: started in the foreground with its
// state in a temporary folder, a printer on the printer stand-in, jobs sent
// over IPP; the stand-in decodes what arrives.
#include "app_fixture.h"

namespace {

using kvapptest::Application;
using kvapptest::EndedStreams;
using kvapptest::RasterFile;
using kvapptest::RecordsOnceThere;

TEST(PrinterApplication, PrintsRasterJobsToThePrinterStandIn) {
  kvapptest::AppOnStandIn printer(kvprinter::Model::Kv730Ne, "kv730ne");
  ASSERT_TRUE(printer.serving.opened);
  auto& [serving, folder, app] = printer;

  int jobId = 0;
  ASSERT_EQ(app.Print("KV-730Ne", RasterFile(folder.path(), 80, 55, 203, 2), "image/pwg-raster", 3, nullptr, jobId),
            IPP_STATUS_OK);
  EXPECT_EQ(app.EndedJobState("KV-730Ne", jobId), IPP_JSTATE_COMPLETED);
  const auto ended = EndedStreams(serving.printer, 1);
  ASSERT_EQ(ended.size(), 1u);
  ASSERT_NE(kvtest::member(ended[0], "malformed"), nullptr);
  EXPECT_FALSE(kvtest::member(ended[0], "malformed")->boolean);
  const auto pages = serving.printer.records("EOP");
  ASSERT_EQ(pages.size(), 2u);
  for (const auto& page : pages) EXPECT_EQ(kvtest::number_of(page, "copies"), 3);
  EXPECT_EQ(serving.printer.records("FES").size(), 1u);

  // Media of no label of the model: the server prints on the printer's
  // label and tells the client it substituted the media.
  EXPECT_EQ(app.Print("KV-730Ne", RasterFile(folder.path(), 80, 55, 203, 1), "image/pwg-raster", 1, "oe_huge_300x55mm",
                      jobId),
            IPP_STATUS_OK_IGNORED_OR_SUBSTITUTED);
  EXPECT_EQ(app.EndedJobState("KV-730Ne", jobId), IPP_JSTATE_COMPLETED);

  // The application still prints.
  ASSERT_EQ(app.Print("KV-730Ne", RasterFile(folder.path(), 60, 40, 203, 1), "image/pwg-raster", 1,
                      "oe_kv-60x40mm_60x40mm", jobId),
            IPP_STATUS_OK);
  EXPECT_EQ(app.EndedJobState("KV-730Ne", jobId), IPP_JSTATE_COMPLETED);
  ASSERT_EQ(EndedStreams(serving.printer, 3).size(), 3u);
  const auto specs = serving.printer.records("PRS");
  ASSERT_EQ(specs.size(), 4u);
  EXPECT_EQ(kvtest::number_of(*kvtest::member(specs[2], "fields"), "labelWidth"), 640);
  EXPECT_EQ(kvtest::number_of(*kvtest::member(specs[3], "fields"), "labelWidth"), 480);

  // A picture the server rasterizes itself and hands over once per copy:
  // the printer gets one label with the copy count.
  ASSERT_EQ(app.Print("KV-730Ne", KV_SAMPLE_PNG, "image/png", 2, nullptr, jobId), IPP_STATUS_OK);
  EXPECT_EQ(app.EndedJobState("KV-730Ne", jobId), IPP_JSTATE_COMPLETED);
  ASSERT_EQ(EndedStreams(serving.printer, 4).size(), 4u);
  const auto labels = serving.printer.records("EOP");
  ASSERT_EQ(labels.size(), 5u);
  EXPECT_EQ(kvtest::number_of(labels[4], "copies"), 2);
}

// The printer's stops appear among its state reasons as the stand-in is told
// to stop, change with the stop and go when it runs again; it still prints.
TEST(PrinterApplication, ShowsThePrintersStopsAsStateReasons) {
  kvtest::TempDir folder;
  kvprinter::ServerOptions options;
  options.dataPort = 0;
  options.controlPath = folder.path() / "control";
  kvtest::ServingPrinter serving(kvprinter::Model::Kv5200T, options);
  ASSERT_TRUE(serving.opened);
  Application app(folder.path(), "kv5200t", "socket://127.0.0.1:" + std::to_string(serving.server->data_port()));
  const auto tell = [&](const char* command) {
    std::string answers;
    EXPECT_TRUE(kvprinter::send_control(options.controlPath, {command}, answers)) << answers;
  };

  const struct {
    const char* command;
    const char* reason;
  } kStops[] = {
      {"condition=labelsOut", "media-empty"},      {"condition=ribbonOut", "marker-supply-empty"},
      {"condition=coverOpen", "cover-open"},       {"condition=headUp", "cover-open"},
      {"condition=cutterJam", "media-jam"},        {"condition=labelSize", "media-needed"},
      {"condition=stoppedAtPrinter", "offline"},   {"condition=controllerFault", "other"},
  };
  std::string previous = "none";
  for (const auto& stop : kStops) {
    tell(stop.command);
    const auto reasons = app.ReasonsOnceChanged("KV-5200T", stop.reason, previous == stop.reason ? "" : previous);
    std::string seen;
    for (const std::string& reason : reasons) seen += reason + " ";
    EXPECT_TRUE(reasons.contains(stop.reason)) << stop.command << ": " << seen;
    if (previous != stop.reason) {
      EXPECT_FALSE(reasons.contains(previous)) << stop.command << ": " << seen;
    }
    previous = stop.reason;
  }
  tell("clear");
  const auto running = app.ReasonsOnceChanged("KV-5200T", "none", previous);
  EXPECT_EQ(running, std::set<std::string>{"none"});

  int jobId = 0;
  ASSERT_EQ(app.Print("KV-5200T", RasterFile(folder.path(), 80, 55, 305, 1), "image/pwg-raster", 1,
                    "oe_kv-80x55mm_80x55mm", jobId),
            IPP_STATUS_OK);
  EXPECT_EQ(app.EndedJobState("KV-5200T", jobId), IPP_JSTATE_COMPLETED);
  EXPECT_EQ(RecordsOnceThere(serving.printer, "EOP", 1).size(), 1u);
}

}  // namespace
