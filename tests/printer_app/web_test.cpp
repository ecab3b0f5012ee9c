// The printer's own pages of the application: user labels added, edited and
// deleted there and printed on; a job stopped by the printer resumed or
// cancelled there; maintenance requests from there.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <set>
#include <string>
#include <thread>

#include "app_fixture.h"

namespace {

using kvapptest::Application;
using kvapptest::RasterFile;
using kvapptest::RecordsOnceThere;
using Form = std::vector<std::pair<std::string, std::string>>;

bool Contains(const std::vector<std::string>& values, const std::string& value) {
  return std::find(values.begin(), values.end(), value) != values.end();
}

Form LabelForm(const char* name, const char* width, const char* length, const char* sensing, const char* gap,
               const char* speed, const char* density, const char* mediaType, const char* issueMode) {
  return {{"action", "add"},    {"name", name},   {"width", width},         {"length", length},
          {"sensing", sensing}, {"gap", gap},     {"speed", speed},         {"density", density},
          {"media-type", mediaType}, {"issue-mode", issueMode}};
}

struct Served {
  kvtest::TempDir folder;
  kvprinter::ServerOptions options;
  std::unique_ptr<kvtest::ServingPrinter> serving;
  std::string device;

  explicit Served(kvprinter::Model model) {
    options.dataPort = 0;
    options.controlPath = folder.path() / "control";
    serving = std::make_unique<kvtest::ServingPrinter>(model, options);
    device = "socket://127.0.0.1:" + std::to_string(serving->server->data_port());
  }
  void Tell(const char* command) {
    std::string answers;
    EXPECT_TRUE(kvprinter::send_control(options.controlPath, {command}, answers)) << answers;
  }
};

// A label added on the page is offered as media, prints with its own size,
// sensing, speed, density, media type and issue mode, and outlives the
// application; labels the model cannot print are refused with the reason.
TEST(PrinterApplicationPages, UserLabelsAreAddedPrintedKeptAndDeleted) {
  Served printer(kvprinter::Model::Kv5200T);
  ASSERT_TRUE(printer.serving->opened);
  const std::string folder = printer.folder.path();
  const std::string media = "oe_kv-user1_50.0x30.0mm";
  {
    Application app(folder, "kv5200t", printer.device);
    const std::string added = app.Post("/KV-5200T/labels", LabelForm("Boxes <small>", "50", "30", "mark", "3.5",
                                                                     "120", "40", "labels-thermal-transfer", "cut"));
    EXPECT_NE(added.find("Added the label"), std::string::npos) << added;
    EXPECT_NE(added.find("Boxes &lt;small>"), std::string::npos) << added;
    EXPECT_TRUE(Contains(app.PrinterValues("KV-5200T", "media-supported"), media));

    const struct {
      Form form;
      const char* refusal;
    } kRefused[] = {
        {LabelForm("Wide", "200", "30", "gap", "3", "120", "40", "labels", "continuous"), "The width must be from"},
        {LabelForm("Fast", "50", "30", "gap", "3", "120", "40", "labels", "peel"), "The speed must be from"},
        {LabelForm("Dark", "50", "30", "gap", "3", "120", "99", "labels", "continuous"), "the density may be at most"},
        {LabelForm("Boxes <small>", "50", "30", "gap", "3", "120", "40", "labels", "continuous"),
         "There is a label of that name"},
        {LabelForm("Narrow", "30", "30", "gap", "3", "100", "40", "labels-thermal-transfer", "peel"),
         "narrower than 40 mm"},
        {LabelForm("Typed", "5x", "30", "gap", "3", "100", "40", "labels", "continuous"), "must be a number"},
    };
    for (const auto& refused : kRefused) {
      const std::string page = app.Post("/KV-5200T/labels", refused.form);
      EXPECT_NE(page.find(refused.refusal), std::string::npos) << refused.refusal << "\n" << page;
    }
    EXPECT_EQ(app.PrinterValues("KV-5200T", "media-supported").size(), 6u);  // catalogue, custom range, the label

    int jobId = 0;
    ASSERT_EQ(app.Print("KV-5200T", RasterFile(folder, 50, 30, 305, 1), "image/pwg-raster", 2, media.c_str(), jobId),
              IPP_STATUS_OK);
    EXPECT_EQ(app.EndedJobState("KV-5200T", jobId), IPP_JSTATE_COMPLETED);
  }
  const auto specs = RecordsOnceThere(printer.serving->printer, "PRS", 1);
  ASSERT_EQ(specs.size(), 1u);
  const kvprinter::JsonValue& fields = *kvtest::member(specs[0], "fields");
  EXPECT_EQ(kvtest::number_of(fields, "labelWidth"), 600);  // 50 mm at 12 dots per mm
  EXPECT_EQ(kvtest::number_of(fields, "labelLength"), 360);
  EXPECT_EQ(kvtest::number_of(fields, "gap"), 42);
  EXPECT_EQ(kvtest::number_of(fields, "speed"), 120);
  EXPECT_EQ(kvtest::number_of(fields, "density"), 40);
  EXPECT_EQ(kvtest::number_of(fields, "labelType"), 1);
  EXPECT_EQ(kvtest::number_of(fields, "sensorType"), 1);
  EXPECT_EQ(kvtest::number_of(fields, "cut"), 1);
  EXPECT_EQ(RecordsOnceThere(printer.serving->printer, "FES", 1).size(), 1u);  // the end of the job

  // Started again, the application still has the label; edited and
  // deleted, it is gone from the media.
  {
    Application app(folder, "kv5200t", printer.device);
    EXPECT_TRUE(Contains(app.PrinterValues("KV-5200T", "media-supported"), media));
    const std::string edited = app.Post("/KV-5200T/labels", {{"action", "edit"}, {"slot", "0"}});
    EXPECT_NE(edited.find("value=\"50.0\""), std::string::npos) << edited;
    Form saved = LabelForm("Boxes", "60", "30", "gap", "3", "120", "40", "labels", "continuous");
    saved[0].second = "save";
    saved.emplace_back("slot", "0");
    EXPECT_NE(app.Post("/KV-5200T/labels", saved).find("Saved the label"), std::string::npos);
    EXPECT_TRUE(Contains(app.PrinterValues("KV-5200T", "media-supported"), "oe_kv-user1_60.0x30.0mm"));
    EXPECT_NE(app.Post("/KV-5200T/labels", {{"action", "delete"}, {"slot", "0"}}).find("Deleted the label"),
              std::string::npos);
    EXPECT_EQ(app.PrinterValues("KV-5200T", "media-supported").size(), 5u);
    // A form from elsewhere (without the page's session token) changes nothing.
    const std::string forged = app.Post(
        "/KV-5200T/labels", LabelForm("Forged", "50", "30", "gap", "3", "100", "40", "labels", "continuous"), false);
    EXPECT_NE(forged.find("not sent from this page"), std::string::npos) << forged;
    EXPECT_NE(app.Page("/KV-5200T/labels").find("No user labels yet"), std::string::npos);

    // A deleted printer's labels go with it.
    EXPECT_NE(app.Post("/KV-5200T/labels", LabelForm("Kept", "50", "30", "gap", "3", "100", "40", "labels",
                                                     "continuous"))
                  .find("Added the label"),
              std::string::npos);
    ASSERT_TRUE(std::filesystem::exists(folder + "/state/KV-5200T_labels"));
    app.Post("/KV-5200T/delete", {});
    EXPECT_FALSE(std::filesystem::exists(folder + "/state/KV-5200T_labels"));
    EXPECT_EQ(app.Page("/KV-5200T/labels"), "");
  }
}

// A damaged labels file is reported on the page and ignored; the
// application serves the printer all the same.
TEST(PrinterApplicationPages, DamagedLabelsFileIsReportedAndIgnored) {
  Served printer(kvprinter::Model::Kv730Ne);
  ASSERT_TRUE(printer.serving->opened);
  const std::string folder = printer.folder.path();
  std::filesystem::create_directories(folder + "/state");
  for (const std::string& damage : {std::string("KVLABEL1 short"), std::string(16 + 30 * 160, '\xff')}) {
    std::ofstream(folder + "/state/KV-730Ne_labels", std::ios::binary) << damage;
    Application app(folder, "kv730ne", printer.device);
    const std::string page = app.Page("/KV-730Ne/labels");
    EXPECT_NE(page.find("could not be read"), std::string::npos) << page;
    EXPECT_EQ(app.PrinterValues("KV-730Ne", "media-supported").size(), 5u);
    EXPECT_NE(app.Post("/KV-730Ne/labels", LabelForm("New", "50", "30", "gap", "3", "100", "40", "labels",
                                                     "continuous"))
                  .find("Added the label"),
              std::string::npos);
  }
}

// A raster job whose answer comes once it has printed.
std::future<ipp_status_t> PrintInBackground(Application& app, const char* printer, const std::string& file) {
  return std::async(std::launch::async, [&app, printer, file] {
    int jobId = 0;
    return app.Print(printer, file, "image/pwg-raster", 1, nullptr, jobId);
  });
}

// The job state and reasons once the job waits at a stop (a safety net
// against a hang, not a measure of anything).
ipp_jstate_t StateOnceStopped(Application& app, const char* printer, int jobId, std::set<std::string>& reasons) {
  ipp_jstate_t state = IPP_JSTATE_PENDING;
  for (int round = 0; round < 500; ++round) {
    state = app.JobState(printer, jobId, reasons);
    if (reasons.contains("printer-stopped") || state >= IPP_JSTATE_CANCELED) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return state;
}

// Pages the stand-in printed, and pages it held back.
std::pair<int, int> PrintedAndHeld(const kvtest::TestPrinter& printer) {
  std::pair<int, int> counts;
  for (const auto& page : printer.records("EOP"))
    (kvtest::member(page, "printed")->boolean ? counts.first : counts.second) += 1;
  return counts;
}

// The roll ends in the middle of a job: the job waits with the printer's
// reason, the page offers it to be resumed, and once the printer is
// refilled and the job resumed the held label and the rest print, each
// once.
TEST(PrinterApplicationPages, JobStoppedByThePrinterWaitsAndResumes) {
  Served printer(kvprinter::Model::Kv730Ne);
  ASSERT_TRUE(printer.serving->opened);
  Application app(printer.folder.path(), "kv730ne", printer.device);
  printer.Tell("labelsLeft=1");
  const int jobId = 1;  // the application's first
  std::future<ipp_status_t> printed =
      PrintInBackground(app, "KV-730Ne", RasterFile(printer.folder.path(), 80, 55, 203, 3));
  std::set<std::string> reasons;
  const ipp_jstate_t state = StateOnceStopped(app, "KV-730Ne", jobId, reasons);
  EXPECT_TRUE(state == IPP_JSTATE_PROCESSING || state == IPP_JSTATE_STOPPED) << state;
  EXPECT_TRUE(reasons.contains("printer-stopped"));
  EXPECT_TRUE(app.ReasonsOnceChanged("KV-730Ne", "media-empty", "").contains("media-empty"));
  const std::string page = app.Page("/KV-730Ne/maintenance");
  EXPECT_NE(page.find("Job " + std::to_string(jobId) + " waits"), std::string::npos) << page;
  EXPECT_NE(page.find("out of labels"), std::string::npos);
  EXPECT_EQ(PrintedAndHeld(printer.serving->printer), std::make_pair(1, 1));

  // Resumed while the printer is still out of labels: the job waits on.
  app.Post("/KV-730Ne/maintenance", {{"action", "resume"}, {"job", std::to_string(jobId)}});
  EXPECT_EQ(StateOnceStopped(app, "KV-730Ne", jobId, reasons), state);
  printer.Tell("refill");
  const std::string resumed =
      app.Post("/KV-730Ne/maintenance", {{"action", "resume"}, {"job", std::to_string(jobId)}});
  EXPECT_NE(resumed.find("goes on"), std::string::npos) << resumed;
  EXPECT_EQ(printed.get(), IPP_STATUS_OK);
  EXPECT_EQ(app.EndedJobState("KV-730Ne", jobId), IPP_JSTATE_COMPLETED);
  EXPECT_EQ(kvapptest::EndedStreams(printer.serving->printer, 1).size(), 1u);
  EXPECT_EQ(PrintedAndHeld(printer.serving->printer), std::make_pair(3, 1));
  EXPECT_FALSE(app.ReasonsOnceChanged("KV-730Ne", "none", "media-empty").contains("media-empty"));
  EXPECT_NE(app.Page("/KV-730Ne/maintenance").find("No job waits"), std::string::npos);
}

// A stopped job cancelled on the page ends there: the printer gets nothing
// more of it and its stream ends whole.
TEST(PrinterApplicationPages, JobStoppedByThePrinterIsCancelled) {
  Served printer(kvprinter::Model::Kv8800T);
  ASSERT_TRUE(printer.serving->opened);
  Application app(printer.folder.path(), "kv8800t", printer.device);
  printer.Tell("condition=ribbonOut");
  const int jobId = 1;  // the application's first
  std::future<ipp_status_t> printed =
      PrintInBackground(app, "KV-8800T", RasterFile(printer.folder.path(), 80, 55, 305, 2));
  std::set<std::string> reasons;
  StateOnceStopped(app, "KV-8800T", jobId, reasons);
  EXPECT_TRUE(reasons.contains("printer-stopped"));
  const std::string cancelled =
      app.Post("/KV-8800T/maintenance", {{"action", "cancel"}, {"job", std::to_string(jobId)}});
  EXPECT_NE(cancelled.find("was cancelled"), std::string::npos) << cancelled;
  printed.wait();
  EXPECT_EQ(app.EndedJobState("KV-8800T", jobId), IPP_JSTATE_CANCELED);
  const auto ended = kvapptest::EndedStreams(printer.serving->printer, 1);
  ASSERT_EQ(ended.size(), 1u);
  EXPECT_FALSE(kvtest::member(ended[0], "malformed")->boolean);
  EXPECT_EQ(PrintedAndHeld(printer.serving->printer), std::make_pair(0, 1));
  EXPECT_TRUE(printer.serving->printer.records("FES").empty());
}

// The maintenance requests answer on the page with the printer's values; a
// printer that does not answer gives a message once the device gives up.
TEST(PrinterApplicationPages, MaintenanceRequestsShowThePrintersAnswers) {
  Served printer(kvprinter::Model::Kv8800T);
  ASSERT_TRUE(printer.serving->opened);
  Application app(printer.folder.path(), "kv8800t", printer.device);
  printer.Tell("brokenDots=[3,17]");
  const struct {
    const char* action;
    std::vector<const char*> shown;
  } kActions[] = {
      {"information", {"Printer information</h2>", "Controller version:</th><td>Ver. 2.10", "Cutter unit level"}},
      {"head", {"Broken heating elements:</th><td>2", "3, 17"}},
      {"ribbon", {"Ribbon left:</th><td>250 mm", "Ribbon length:</th><td>300 mm"}},
      {"distances", {"Head:</th><td>12 km", "Printer:</th><td>23 km", "Head warning from:</th><td>30 km"}},
      {"feed", {"A label was fed."}},
      {"test", {"A test label was printed."}},
  };
  for (const auto& action : kActions) {
    const std::string page = app.Post("/KV-8800T/maintenance", {{"action", action.action}});
    for (const char* shown : action.shown) EXPECT_NE(page.find(shown), std::string::npos) << shown << "\n" << page;
  }
  const auto feeds = RecordsOnceThere(printer.serving->printer, "FES", 1);
  ASSERT_EQ(feeds.size(), 1u);
  // The printer's ready label, 80 mm wide at 12 dots per mm.
  EXPECT_EQ(kvtest::number_of(*kvtest::member(feeds[0], "fields"), "labelWidth"), 960);
  EXPECT_EQ(RecordsOnceThere(printer.serving->printer, "PTS", 1).size(), 1u);

  printer.Tell("silent=[\"STS\"]");
  const std::string silent = app.Post("/KV-8800T/maintenance", {{"action", "information"}});
  EXPECT_NE(silent.find("The printer did not answer"), std::string::npos) << silent;
}

}  // namespace
