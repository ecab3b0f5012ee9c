// The printer application started by a test as a person runs it, in the
// foreground with its state in a temporary folder, the jobs it is given and
// its web pages.
#pragma once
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

#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <regex>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "printer_test_support.h"
#include "server.h"

extern char** environ;

namespace kvapptest {

// A free loopback port for the server.
inline int FreePort() {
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
    // The test's environment, its sanitizer options kept but leak checking
    // off: the server's library keeps some memory to the end of the process.
    std::vector<std::string> environment;
    std::string sanitizer = "ASAN_OPTIONS=";
    for (char** entry = environ; *entry; ++entry) {
      if (std::string_view(*entry).starts_with(sanitizer)) sanitizer = std::string(*entry) + ":";
      else environment.emplace_back(*entry);
    }
    environment.push_back(sanitizer + "detect_leaks=0");
    std::vector<char*> envp;
    for (std::string& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);
    EXPECT_EQ(::posix_spawn(&pid_, KVPRINTERAPP_PATH, nullptr, nullptr, argv.data(), envp.data()), 0);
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

  // The printer's IPP address.
  std::string Uri(const char* printer) const {
    return "ipp://localhost:" + std::to_string(port_) + "/ipp/print/" + printer;
  }

  // Print-Job of a file; the IPP status and the job's id.
  ipp_status_t Print(const char* printer, const std::string& file, const char* format, int copies, const char* media,
                     int& jobId) {
    const std::string uri = Uri(printer);
    ipp_t* request = ippNewRequest(IPP_OP_PRINT_JOB);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri.c_str());
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, "test");
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_MIMETYPE, "document-format", nullptr, format);
    ippAddInteger(request, IPP_TAG_JOB, IPP_TAG_INTEGER, "copies", copies);
    if (media) ippAddString(request, IPP_TAG_JOB, IPP_TAG_KEYWORD, "media", nullptr, media);
    // A connection of its own: the server answers a PWG raster job once it
    // has printed it, which a test may wait for on another thread.
    http_t* http = httpConnect2("127.0.0.1", port_, nullptr, AF_INET, HTTP_ENCRYPTION_IF_REQUESTED, 1, 10000, nullptr);
    ipp_t* response = cupsDoFileRequest(http, request, ("/ipp/print/" + std::string(printer)).c_str(), file.c_str());
    const ipp_status_t status = cupsLastError();
    jobId = ippGetInteger(ippFindAttribute(response, "job-id", IPP_TAG_INTEGER), 0);
    ippDelete(response);
    httpClose(http);
    return status;
  }

  // The values of a printer attribute (keywords and names).
  std::vector<std::string> PrinterValues(const char* printer, const char* attribute) {
    ipp_t* request = ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, Uri(printer).c_str());
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr, attribute);
    ipp_t* response = cupsDoRequest(http_, request, ("/ipp/print/" + std::string(printer)).c_str());
    ipp_attribute_t* found = ippFindAttribute(response, attribute, IPP_TAG_ZERO);
    std::vector<std::string> values;
    for (int i = 0; i < ippGetCount(found); ++i)
      if (const char* value = ippGetString(found, i, nullptr)) values.emplace_back(value);
    ippDelete(response);
    return values;
  }

  // The printer's state reasons once `wanted` is among them (or `unwanted`
  // is gone), else as last read: the server asks the printer at most once a
  // second (a safety net against a hang, not a measure of anything).
  std::set<std::string> ReasonsOnceChanged(const char* printer, const std::string& wanted, const std::string& unwanted) {
    std::set<std::string> reasons;
    for (int round = 0; round < 250; ++round) {
      const std::vector<std::string> values = PrinterValues(printer, "printer-state-reasons");
      reasons = {values.begin(), values.end()};
      if (reasons.contains(wanted) && !reasons.contains(unwanted)) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return reasons;
  }

  // The job's state once it has ended (a safety net against a hang).
  ipp_jstate_t EndedJobState(const char* printer, int jobId) {
    ipp_jstate_t state = IPP_JSTATE_PENDING;
    for (int round = 0; round < 1000 && state < IPP_JSTATE_CANCELED; ++round) {
      ipp_t* response = JobAttributes(printer, jobId);
      state = static_cast<ipp_jstate_t>(ippGetInteger(ippFindAttribute(response, "job-state", IPP_TAG_ENUM), 0));
      ippDelete(response);
      if (state < IPP_JSTATE_CANCELED) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return state;
  }

  // The job's state and reasons as they are now.
  ipp_jstate_t JobState(const char* printer, int jobId, std::set<std::string>& reasons) {
    ipp_t* response = JobAttributes(printer, jobId);
    const auto state =
        static_cast<ipp_jstate_t>(ippGetInteger(ippFindAttribute(response, "job-state", IPP_TAG_ENUM), 0));
    ipp_attribute_t* found = ippFindAttribute(response, "job-state-reasons", IPP_TAG_KEYWORD);
    reasons.clear();
    for (int i = 0; i < ippGetCount(found); ++i) reasons.insert(ippGetString(found, i, nullptr));
    ippDelete(response);
    return state;
  }

  // A page of the web interface: GET, or POST of a form (name, value pairs)
  // with the session token of the page as just read (or none, as a form from
  // elsewhere would come); the page's HTML, or "" on failure.
  std::string Page(const std::string& path) {
    http_t* http = PageConnection();
    if (!http) return "";
    std::string page;
    if (httpGet(http, path.c_str()) == 0) page = PageReply(http);
    httpClose(http);
    return page;
  }
  std::string Post(const std::string& path, const std::vector<std::pair<std::string, std::string>>& form,
                   bool withSession = true) {
    std::smatch session;
    const std::string page = Page(path);
    if (!std::regex_search(page, session, std::regex("name=\"session\" value=\"([0-9a-f]+)\""))) return "";
    std::string body = withSession ? "session=" + session[1].str() : "session=0";
    for (const auto& [name, value] : form) body += "&" + FormEncoded(name) + "=" + FormEncoded(value);
    http_t* http = PageConnection();
    if (!http) return "";
    std::string reply;
    httpSetField(http, HTTP_FIELD_CONTENT_TYPE, "application/x-www-form-urlencoded");
    httpSetLength(http, body.size());
    if (httpPost(http, path.c_str()) == 0 &&
        httpWrite2(http, body.data(), body.size()) == static_cast<ssize_t>(body.size()))
      reply = PageReply(http);
    httpClose(http);
    return reply;
  }

  // The job's state message once it holds `wanted`, else as last read (a
  // safety net against a hang).
  std::string JobMessageOnce(const char* printer, int jobId, const std::string& wanted) {
    std::string message;
    for (int round = 0; round < 500 && message.find(wanted) == std::string::npos; ++round) {
      if (round) std::this_thread::sleep_for(std::chrono::milliseconds(20));
      ipp_t* response = JobAttributes(printer, jobId);
      const char* text = ippGetString(ippFindAttribute(response, "job-state-message", IPP_TAG_ZERO), 0, nullptr);
      message = text ? text : "";
      ippDelete(response);
    }
    return message;
  }

  ipp_status_t Cancel(const char* printer, int jobId) {
    ipp_t* request = ippNewRequest(IPP_OP_CANCEL_JOB);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, Uri(printer).c_str());
    ippAddInteger(request, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-id", jobId);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, "test");
    ippDelete(cupsDoRequest(http_, request, ("/ipp/print/" + std::string(printer)).c_str()));
    return cupsLastError();
  }

 private:
  // A connection for one page; the server wants its own name as the host.
  http_t* PageConnection() {
    http_t* http = httpConnect2("127.0.0.1", port_, nullptr, AF_INET, HTTP_ENCRYPTION_IF_REQUESTED, 1, 10000, nullptr);
    if (!http) return nullptr;
    httpClearFields(http);
    httpSetField(http, HTTP_FIELD_HOST, ("localhost:" + std::to_string(port_)).c_str());
    return http;
  }
  static std::string PageReply(http_t* http) {
    http_status_t status;
    while ((status = httpUpdate(http)) == HTTP_STATUS_CONTINUE) {
    }
    std::string page;
    char buffer[8192];
    for (ssize_t n; (n = httpRead2(http, buffer, sizeof buffer)) > 0;) page.append(buffer, static_cast<size_t>(n));
    return status == HTTP_STATUS_OK ? page : "";
  }
  static std::string FormEncoded(const std::string& text) {
    std::string encoded;
    for (unsigned char c : text) {
      char hex[4];
      std::snprintf(hex, sizeof hex, "%%%02X", c);
      encoded += std::isalnum(c) || c == '-' || c == '_' || c == '.' ? std::string(1, static_cast<char>(c)) : hex;
    }
    return encoded;
  }

  ipp_t* JobAttributes(const char* printer, int jobId) {
    ipp_t* request = ippNewRequest(IPP_OP_GET_JOB_ATTRIBUTES);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, Uri(printer).c_str());
    ippAddInteger(request, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-id", jobId);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, "test");
    return cupsDoRequest(http_, request, ("/ipp/print/" + std::string(printer)).c_str());
  }

  int port_;
  pid_t pid_ = -1;
  http_t* http_ = nullptr;
};

// The printer stand-in of a model serving its raw port, and the application
// serving a printer of that model on it.
struct AppOnStandIn {
  AppOnStandIn(kvprinter::Model model, const char* driver)
      : serving(model, RawPortOptions()),
        app(folder.path(), driver, "socket://127.0.0.1:" + std::to_string(serving.server->data_port())) {}
  static kvprinter::ServerOptions RawPortOptions() {
    kvprinter::ServerOptions options;
    options.dataPort = 0;
    return options;
  }
  kvtest::ServingPrinter serving;
  kvtest::TempDir folder;
  Application app;
};

// A PWG raster file of pages of a size at a resolution, 1-bit black, with
// a stripe pattern.
inline std::string RasterFile(const std::string& folder, int widthMm, int lengthMm, int dpi, int pages) {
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
inline std::vector<kvprinter::JsonValue> RecordsOnceThere(const kvtest::TestPrinter& printer, const char* kind,
                                                          size_t count) {
  for (int round = 0; round < 1000; ++round) {
    auto records = printer.records(kind);
    if (records.size() >= count) return records;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return printer.records(kind);
}

// The "end" records once that many streams have ended.
inline std::vector<kvprinter::JsonValue> EndedStreams(const kvtest::TestPrinter& printer, size_t streams) {
  return RecordsOnceThere(printer, "end", streams);
}

}  // namespace kvapptest
