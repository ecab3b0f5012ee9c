/*
 * Starts the printer application as a child process on a free loopback port, with its state and
 * log in a given folder, then drives it over IPP and HTTP. The constructor waits for a first
 * connection and keeps it in http_, which the attribute and job queries reuse; Print and the web
 * page calls open connections of their own. The polling helpers repeat a query with a short sleep
 * until a wanted state appears or a round limit runs out, returning the last reading either way.
 * RasterFile writes the PWG raster jobs that Print sends, and the destructor stops the server with
 * SIGTERM and reaps it.
 */
#include "app_fixture.h"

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
#include <regex>
#include <thread>

extern char** environ;

namespace apptest {
namespace {

// A free loopback port for the server.
int FreePort() {
  // Binding to port 0 makes the kernel choose an unused port, which getsockname reads back; if
  // either call fails the function returns 0.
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

std::string UriOf(int port, const char* printer) {
  return "ipp://localhost:" + std::to_string(port) + "/ipp/print/" + printer;
}

// Letters, digits, '-', '_' and '.' pass through; every other byte becomes %XX in uppercase hex,
// so a space gives "%20" and '=' gives "%3D", keeping values from splitting the body's & and =
// separators.
std::string FormEncoded(const std::string& text) {
  std::string encoded;
  for (unsigned char c : text) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.') {
      encoded += static_cast<char>(c);
    } else {
      // Room for '%', two hex digits and the terminator.
      char hex[4];
      std::snprintf(hex, sizeof hex, "%%%02X", c);
      encoded += hex;
    }
  }
  return encoded;
}

}  // namespace

Application::Application(const std::string& folder, const char* model, const std::string& device)
    : port_(FreePort()) {
  // Each setting goes as "-o" then name=value; argv points into these strings, so they must live
  // until posix_spawn has run.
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
  // posix_spawn needs argv to end with a null pointer.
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

// waitpid reaps the child after SIGTERM so the process is gone before the next test starts
// another.
Application::~Application() {
  if (http_) httpClose(http_);
  if (pid_ > 0) {
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
  }
}

// cupsDoFileRequest sends the request and the file's contents and frees the request; cupsLastError
// gives that exchange's IPP status.
ipp_status_t Application::Print(const char* printer, const std::string& file, const char* format, int copies,
                                const char* media, int& jobId) {
  ipp_t* request = ippNewRequest(IPP_OP_PRINT_JOB);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, UriOf(port_, printer).c_str());
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, "test");
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_MIMETYPE, "document-format", nullptr, format);
  ippAddInteger(request, IPP_TAG_JOB, IPP_TAG_INTEGER, "copies", copies);
  if (media) ippAddString(request, IPP_TAG_JOB, IPP_TAG_KEYWORD, "media", nullptr, media);
  // A connection of its own: the server answers a raster job once it has
  // printed it, which a test may wait for on another thread.
  http_t* http = httpConnect2("127.0.0.1", port_, nullptr, AF_INET, HTTP_ENCRYPTION_IF_REQUESTED, 1, 10000, nullptr);
  ipp_t* response = cupsDoFileRequest(http, request, ("/ipp/print/" + std::string(printer)).c_str(), file.c_str());
  const ipp_status_t status = cupsLastError();
  // With no response or no job-id attribute, ippGetInteger reads a null attribute and jobId
  // becomes 0.
  jobId = ippGetInteger(ippFindAttribute(response, "job-id", IPP_TAG_INTEGER), 0);
  ippDelete(response);
  httpClose(http);
  return status;
}

// Uses the shared connection. IPP_TAG_ZERO matches the attribute whatever its value tag; values
// without a string, such as integers, give null and are skipped.
std::vector<std::string> Application::PrinterValues(const char* printer, const char* attribute) {
  ipp_t* request = ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, UriOf(port_, printer).c_str());
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr, attribute);
  ipp_t* response = cupsDoRequest(http_, request, ("/ipp/print/" + std::string(printer)).c_str());
  ipp_attribute_t* found = ippFindAttribute(response, attribute, IPP_TAG_ZERO);
  std::vector<std::string> values;
  for (int i = 0; i < ippGetCount(found); ++i)
    if (const char* value = ippGetString(found, i, nullptr)) values.emplace_back(value);
  ippDelete(response);
  return values;
}

std::set<std::string> Application::ReasonsOnceChanged(const char* printer, const std::string& wanted,
                                                      const std::string& unwanted) {
  std::set<std::string> reasons;
  // At most 250 rounds of 100 ms; the loop stops once `wanted` is present and `unwanted` absent.
  for (int round = 0; round < 250; ++round) {
    const std::vector<std::string> values = PrinterValues(printer, "printer-state-reasons");
    reasons = {values.begin(), values.end()};
    if (reasons.contains(wanted) && !reasons.contains(unwanted)) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return reasons;
}

// Missing job-state reads as 0, below every real state, so EndedJobState keeps polling a job the
// server does not report yet.
ipp_jstate_t Application::JobState(const char* printer, int jobId, std::set<std::string>& reasons) {
  ipp_t* request = ippNewRequest(IPP_OP_GET_JOB_ATTRIBUTES);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, UriOf(port_, printer).c_str());
  ippAddInteger(request, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-id", jobId);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, "test");
  ipp_t* response = cupsDoRequest(http_, request, ("/ipp/print/" + std::string(printer)).c_str());
  const auto state =
      static_cast<ipp_jstate_t>(ippGetInteger(ippFindAttribute(response, "job-state", IPP_TAG_ENUM), 0));
  ipp_attribute_t* found = ippFindAttribute(response, "job-state-reasons", IPP_TAG_KEYWORD);
  // Cleared first so reasons from an earlier call never remain.
  reasons.clear();
  for (int i = 0; i < ippGetCount(found); ++i) reasons.insert(ippGetString(found, i, nullptr));
  ippDelete(response);
  return state;
}

ipp_jstate_t Application::EndedJobState(const char* printer, int jobId) {
  ipp_jstate_t state = IPP_JSTATE_PENDING;
  std::set<std::string> reasons;
  // Canceled, aborted and completed are the states at or above IPP_JSTATE_CANCELED, so any of them
  // ends the loop; otherwise it polls every 20 ms for up to 1000 rounds.
  for (int round = 0; round < 1000 && state < IPP_JSTATE_CANCELED; ++round) {
    state = JobState(printer, jobId, reasons);
    if (state < IPP_JSTATE_CANCELED) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return state;
}

// A connection for one page; the server wants its own name as the host.
http_t* Application::PageConnection() {
  http_t* http = httpConnect2("127.0.0.1", port_, nullptr, AF_INET, HTTP_ENCRYPTION_IF_REQUESTED, 1, 10000, nullptr);
  if (!http) return nullptr;
  // Fields are cleared before Host is set, so the server sees "localhost:port" rather than the
  // numeric address used to connect.
  httpClearFields(http);
  httpSetField(http, HTTP_FIELD_HOST, ("localhost:" + std::to_string(port_)).c_str());
  return http;
}

std::string Application::Page(const std::string& path) {
  http_t* http = PageConnection();
  if (!http) return "";
  std::string page;
  if (httpGet(http, path.c_str()) == 0) {
    http_status_t status;
    // httpUpdate returns HTTP_STATUS_CONTINUE until the final status arrives.
    while ((status = httpUpdate(http)) == HTTP_STATUS_CONTINUE) {
    }
    char buffer[8192];
    // The body is read whatever the status, then dropped unless the status was 200.
    for (ssize_t n; (n = httpRead2(http, buffer, sizeof buffer)) > 0;) page.append(buffer, static_cast<size_t>(n));
    if (status != HTTP_STATUS_OK) page.clear();
  }
  httpClose(http);
  return page;
}

std::string Application::Post(const std::string& path, const std::vector<std::pair<std::string, std::string>>& form,
                              bool withSession) {
  std::smatch session;
  const std::string page = Page(path);
  // The page is read first to take its session token; a page with no token gives "" and nothing is
  // posted.
  if (!std::regex_search(page, session, std::regex("name=\"session\" value=\"([0-9a-f]+)\""))) return "";
  // For example, token "3f" and form {{"name", "a b"}} give the body "session=3f&name=a%20b".
  std::string body = withSession ? "session=" + session[1].str() : "session=0";
  for (const auto& [name, value] : form) body += "&" + FormEncoded(name) + "=" + FormEncoded(value);
  http_t* http = PageConnection();
  if (!http) return "";
  std::string reply;
  httpSetField(http, HTTP_FIELD_CONTENT_TYPE, "application/x-www-form-urlencoded");
  // Content-Length must be set before httpPost, which sends the header fields.
  httpSetLength(http, body.size());
  if (httpPost(http, path.c_str()) == 0 &&
      httpWrite2(http, body.data(), body.size()) == static_cast<ssize_t>(body.size())) {
    http_status_t status;
    while ((status = httpUpdate(http)) == HTTP_STATUS_CONTINUE) {
    }
    char buffer[8192];
    for (ssize_t n; (n = httpRead2(http, buffer, sizeof buffer)) > 0;) reply.append(buffer, static_cast<size_t>(n));
    if (status != HTTP_STATUS_OK) reply.clear();
  }
  httpClose(http);
  return reply;
}

std::string RasterFile(const std::string& folder, int widthMm, int lengthMm, int dpi, int pages) {
  // The name depends only on the size, so a second file of the same size overwrites the first.
  const std::string path = folder + "/job-" + std::to_string(widthMm) + "x" + std::to_string(lengthMm) + ".pwg";
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  cups_raster_t* raster = cupsRasterOpen(fd, CUPS_RASTER_WRITE_PWG);
  cups_page_header2_t header;
  // pwgMediaForSize takes hundredths of a millimetre: 100 mm becomes 10000.
  cupsRasterInitPWGHeader(&header, pwgMediaForSize(widthMm * 100, lengthMm * 100), "black_1", dpi, dpi, "one-sided",
                          nullptr);
  std::vector<unsigned char> line(header.cupsBytesPerLine);
  for (int page = 0; page < pages; ++page) {
    cupsRasterWriteHeader2(raster, &header);
    for (unsigned y = 0; y < header.cupsHeight; ++y) {
      // A byte is 0xF0 when y + b is a multiple of 7, so each row's marked bytes shift one byte
      // per row and form diagonal stripes of four set bits.
      for (unsigned b = 0; b < line.size(); ++b) line[b] = (y + b) % 7 == 0 ? 0xF0 : 0x00;
      cupsRasterWritePixels(raster, line.data(), header.cupsBytesPerLine);
    }
  }
  cupsRasterClose(raster);
  ::close(fd);
  return path;
}

// Polls every 20 ms for up to 1000 rounds and returns as soon as there are at least `count`
// records, possibly more; after the last round it returns one more reading, which may hold fewer.
std::vector<kvprinter::JsonValue> RecordsOnceThere(const kvtest::TestPrinter& printer, const char* kind, size_t count) {
  for (int round = 0; round < 1000; ++round) {
    auto records = printer.records(kind);
    if (records.size() >= count) return records;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return printer.records(kind);
}

std::vector<kvprinter::JsonValue> EndedStreams(const kvtest::TestPrinter& printer, size_t streams) {
  return RecordsOnceThere(printer, "end", streams);
}

}  // namespace apptest
