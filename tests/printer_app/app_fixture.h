// The printer application started by a test as a person runs it: in the
// foreground with its state in a temporary folder, serving a printer on the
// printer stand-in; requests over IPP and HTTP.
#pragma once
#include <cups/cups.h>
#include <sys/types.h>

#include <set>
#include <string>
#include <vector>

#include "printer_test_support.h"
#include "server.h"

namespace apptest {

// The application serving one printer of a model on a device until the
// test ends.
class Application {
 public:
  Application(const std::string& folder, const char* model, const std::string& device);
  ~Application();
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;

  // Print-Job of a file; the IPP status and the job's id. The server
  // answers a PWG raster job once it has printed it.
  ipp_status_t Print(const char* printer, const std::string& file, const char* format, int copies, const char* media,
                     int& jobId);
  // The printer's state reasons once `wanted` is among them (or `unwanted`
  // is gone), else as last read: the server asks the printer at most once a
  // second (a safety net against a hang, not a measure of anything).
  std::set<std::string> ReasonsOnceChanged(const char* printer, const std::string& wanted, const std::string& unwanted);
  // The job's state once it has ended (a safety net against a hang).
  ipp_jstate_t EndedJobState(const char* printer, int jobId);
  // The job's state and reasons as they are now.
  ipp_jstate_t JobState(const char* printer, int jobId, std::set<std::string>& reasons);
  // The values of a printer attribute (keywords and names).
  std::vector<std::string> PrinterValues(const char* printer, const char* attribute);
  // A page of the web interface: GET, or POST of a form (name, value pairs)
  // with the session token of the page as just read (or none, as a form from
  // elsewhere would come); the page's HTML, or "" on failure.
  std::string Page(const std::string& path);
  std::string Post(const std::string& path, const std::vector<std::pair<std::string, std::string>>& form,
                   bool withSession = true);

 private:
  http_t* PageConnection();

  int port_;
  pid_t pid_ = -1;
  http_t* http_ = nullptr;
};

// A PWG raster file of pages of a size at a resolution, 1-bit black, with
// a stripe pattern.
std::string RasterFile(const std::string& folder, int widthMm, int lengthMm, int dpi, int pages);

// The stand-in's records of a kind once there are that many (a safety net
// against a hang, not a measure of anything).
std::vector<kvprinter::JsonValue> RecordsOnceThere(const kvtest::TestPrinter& printer, const char* kind, size_t count);

// The "end" records once that many streams have ended.
std::vector<kvprinter::JsonValue> EndedStreams(const kvtest::TestPrinter& printer, size_t streams);

}  // namespace apptest
