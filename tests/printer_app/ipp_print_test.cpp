// The application as a person runs it: started in the foreground with its
// state in a temporary folder, a printer on the printer stand-in, jobs sent
// over IPP; the stand-in decodes what arrives.
#include <cups/cups.h>
#include <cups/raster.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "printer_test_support.h"
#include "server.h"

extern char** environ;

namespace {

// A free loopback port for the server.
int FreePort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0)
    address.sin_port = 0;
  ::close(fd);
  return ntohs(address.sin_port);
}

// The application serving one printer of a model on a device until the
// test ends.
class Application {
 public:
  Application(const std::string& folder, const char* model, const std::string& device) : port_(FreePort()) {
    const std::string args[] = {"server",
                                "-o",
                                "state-directory=" + folder + "/state",
                                "-o",
                                "server-port=" + std::to_string(port_),
                                "-o",
                                std::string("kv-model=") + model,
                                "-o",
                                "kv-device=" + device,
                                "-o",
                                "log-file=" + folder + "/server.log",
                                "-o",
                                "log-level=info"};
    std::vector<char*> argv = {const_cast<char*>(KVPRINTERAPP_PATH)};
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    // The server's library keeps some memory to the end of the process.
    ::setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
    EXPECT_EQ(::posix_spawn(&pid_, KVPRINTERAPP_PATH, nullptr, nullptr, argv.data(), environ), 0);
    // A safety net against a server that never comes up.
    for (int round = 0; round < 1000 && !http_; ++round) {
      http_ = httpConnect2("127.0.0.1", port_, nullptr, AF_INET, HTTP_ENCRYPTION_IF_REQUESTED, 1, 1000, nullptr);
      if (!http_) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_NE(http_, nullptr) << "the application did not start";
  }
  ~Application() {
    if (http_) httpClose(http_);
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
  }

  // Print-Job of a file; the IPP status and the job's id.
  ipp_status_t Print(const char* printer, const std::string& file, const char* format, int copies, const char* media,
                     int& jobId) {
    const std::string uri = "ipp://localhost:" + std::to_string(port_) + "/ipp/print/" + printer;
    ipp_t* request = ippNewRequest(IPP_OP_PRINT_JOB);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri.c_str());
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, "test");
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_MIMETYPE, "document-format", nullptr, format);
    ippAddInteger(request, IPP_TAG_JOB, IPP_TAG_INTEGER, "copies", copies);
    if (media) ippAddString(request, IPP_TAG_JOB, IPP_TAG_KEYWORD, "media", nullptr, media);
    ipp_t* response = cupsDoFileRequest(http_, request, ("/ipp/print/" + std::string(printer)).c_str(), file.c_str());
    const ipp_status_t status = cupsLastError();
    jobId = ippGetInteger(ippFindAttribute(response, "job-id", IPP_TAG_INTEGER), 0);
    ippDelete(response);
    return status;
  }

  // The printer's state reasons once `wanted` is among them (or `unwanted`
  // is gone), else as last read: the server asks the printer at most once a
  // second (a safety net against a hang, not a measure of anything).
  std::set<std::string> ReasonsOnceChanged(const char* printer, const std::string& wanted, const std::string& unwanted) {
    const std::string uri = "ipp://localhost:" + std::to_string(port_) + "/ipp/print/" + printer;
    std::set<std::string> reasons;
    for (int round = 0; round < 250; ++round) {
      ipp_t* request = ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
      ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri.c_str());
      ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr,
                   "printer-state-reasons");
      ipp_t* response = cupsDoRequest(http_, request, ("/ipp/print/" + std::string(printer)).c_str());
      ipp_attribute_t* attribute = ippFindAttribute(response, "printer-state-reasons", IPP_TAG_KEYWORD);
      reasons.clear();
      for (int i = 0; i < ippGetCount(attribute); ++i) reasons.insert(ippGetString(attribute, i, nullptr));
      ippDelete(response);
      if (reasons.contains(wanted) && !reasons.contains(unwanted)) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return reasons;
  }

  // The job's state once it has ended (a safety net against a hang).
  ipp_jstate_t EndedJobState(const char* printer, int jobId) {
    const std::string uri = "ipp://localhost:" + std::to_string(port_) + "/ipp/print/" + printer;
    ipp_jstate_t state = IPP_JSTATE_PENDING;
    for (int round = 0; round < 1000 && state < IPP_JSTATE_CANCELED; ++round) {
      ipp_t* request = ippNewRequest(IPP_OP_GET_JOB_ATTRIBUTES);
      ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri.c_str());
      ippAddInteger(request, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-id", jobId);
      ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, "test");
      ipp_t* response = cupsDoRequest(http_, request, ("/ipp/print/" + std::string(printer)).c_str());
      state = static_cast<ipp_jstate_t>(ippGetInteger(ippFindAttribute(response, "job-state", IPP_TAG_ENUM), 0));
      ippDelete(response);
      if (state < IPP_JSTATE_CANCELED) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return state;
  }

 private:
  int port_;
  pid_t pid_ = -1;
  http_t* http_ = nullptr;
};

// A PWG raster file of pages of a size at a resolution, 1-bit black, with
// a stripe pattern.
std::string RasterFile(const std::string& folder, int widthMm, int lengthMm, int dpi, int pages) {
  const std::string path = folder + "/job-" + std::to_string(widthMm) + "x" + std::to_string(lengthMm) + ".pwg";
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  cups_raster_t* raster = cupsRasterOpen(fd, CUPS_RASTER_WRITE_PWG);
  cups_page_header2_t header;
  cupsRasterInitPWGHeader(&header, pwgMediaForSize(widthMm * 100, lengthMm * 100), "black_1", dpi, dpi, "one-sided",
                          nullptr);
  std::vector<unsigned char> line(header.cupsBytesPerLine);
  for (int page = 0; page < pages; ++page) {
    cupsRasterWriteHeader2(raster, &header);
    for (unsigned y = 0; y < header.cupsHeight; ++y) {
      for (unsigned b = 0; b < line.size(); ++b) line[b] = (y + b) % 7 == 0 ? 0xF0 : 0x00;
      cupsRasterWritePixels(raster, line.data(), header.cupsBytesPerLine);
    }
  }
  cupsRasterClose(raster);
  ::close(fd);
  return path;
}

// The stand-in's records of a kind once there are that many (a safety net
// against a hang, not a measure of anything).
std::vector<kvprinter::JsonValue> RecordsOnceThere(const kvtest::TestPrinter& printer, const char* kind, size_t count) {
  for (int round = 0; round < 1000; ++round) {
    auto records = printer.records(kind);
    if (records.size() >= count) return records;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return printer.records(kind);
}

// The "end" records once that many streams have ended.
std::vector<kvprinter::JsonValue> EndedStreams(const kvtest::TestPrinter& printer, size_t streams) {
  return RecordsOnceThere(printer, "end", streams);
}

TEST(PrinterApplication, PrintsRasterJobsToThePrinterStandIn) {
  kvprinter::ServerOptions options;
  options.dataPort = 0;
  kvtest::ServingPrinter serving(kvprinter::Model::Kv730Ne, options);
  ASSERT_TRUE(serving.opened);
  kvtest::TempDir folder;
  Application app(folder.path(), "kv730ne", "socket://127.0.0.1:" + std::to_string(serving.server->data_port()));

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
