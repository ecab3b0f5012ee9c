// The printer application's label jobs: PWG raster pages of the largest
// catalogue label of each model read as the server reads them and turned
// into the printer stream by the job code, sent to a loopback socket whose
// other end only drains it. Counter "pages_per_second".
//
// PrinterAppVersusRasterToLabel times, in the same run, the same pages
// through the job code and through CUPS' raster-to-label filter (Debian's
// cups package, unpacked by ./kv bench; it is not installed) as CUPS raster
// v2, in its ZPL mode at the model's resolution, written to /dev/null.
// Counters "app_pages_per_second", "filter_pages_per_second" and "ratio"
// (the first over the second).
#include <benchmark/benchmark.h>
#include <cups/raster.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "app_job.h"
#include "settings/catalogue.h"

namespace {

constexpr unsigned kPages = 4;
// Pages of each document of the comparison: enough that the filter's process
// start weighs little.
constexpr unsigned kComparedPages = 32;

// A loopback connection: what is sent to `fd` is read and dropped.
struct LoopbackSink {
  int fd = -1;
  std::thread drain;
  LoopbackSink() {
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    ::bind(listener, reinterpret_cast<sockaddr*>(&address), size);
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size);
    ::listen(listener, 1);
    fd = ::socket(AF_INET, SOCK_STREAM, 0);
    ::connect(fd, reinterpret_cast<sockaddr*>(&address), size);
    const int peer = ::accept(listener, nullptr, nullptr);
    ::close(listener);
    drain = std::thread([peer] {
      char buffer[65536];
      while (::read(peer, buffer, sizeof buffer) > 0) {
      }
      ::close(peer);
    });
  }
  ~LoopbackSink() {
    ::shutdown(fd, SHUT_WR);
    drain.join();
    ::close(fd);
  }
};

BOOL SendAll(PVOID context, const BYTE* data, DWORD count, LPDWORD written) {
  const int fd = *static_cast<int*>(context);
  for (DWORD sent = 0; sent < count;) {
    const ssize_t n = ::send(fd, data + sent, count - sent, MSG_NOSIGNAL);
    if (n <= 0) return FALSE;
    sent += static_cast<DWORD>(n);
  }
  *written = count;
  return TRUE;
}

// A PWG raster document in memory, read back as the server reads it.
struct Document {
  std::vector<unsigned char> bytes;
  size_t read = 0;
};

ssize_t Append(void* context, unsigned char* data, size_t length) {
  auto& document = *static_cast<Document*>(context);
  document.bytes.insert(document.bytes.end(), data, data + length);
  return static_cast<ssize_t>(length);
}

ssize_t ReadBack(void* context, unsigned char* data, size_t length) {
  auto& document = *static_cast<Document*>(context);
  const size_t count = std::min(length, document.bytes.size() - document.read);
  std::memcpy(data, document.bytes.data() + document.read, count);
  document.read += count;
  return static_cast<ssize_t>(count);
}

// The model's largest catalogue label.
const kv::CatalogueEntry& LargestLabel(const kv::ModelInfo& model) {
  const kv::CatalogueEntry* largest = &model.labels[0];
  for (int i = 1; i < kv::kCustomCatalogueIndex; ++i)
    if (model.labels[i].width * model.labels[i].length > largest->width * largest->length) largest = &model.labels[i];
  return *largest;
}

// `pages` pages of a label with a text-like stripe pattern, written to the
// raster stream (PWG raster, or CUPS raster v2 for the filter), which is
// then closed.
void WriteRaster(cups_raster_t* raster, const kv::ModelInfo& model, const kv::CatalogueEntry& label, unsigned pages) {
  cups_page_header2_t header;
  cupsRasterInitPWGHeader(&header, pwgMediaForSize(label.width * 10, label.length * 10), "black_1",
                          static_cast<int>(model.dpi), static_cast<int>(model.dpi), "one-sided", nullptr);
  std::vector<unsigned char> line(header.cupsBytesPerLine);
  for (unsigned page = 0; page < pages; ++page) {
    cupsRasterWriteHeader2(raster, &header);
    for (unsigned y = 0; y < header.cupsHeight; ++y) {
      for (size_t b = 0; b < line.size(); ++b) line[b] = (y + b) % 5 == 0 ? 0xCC : 0x00;  // text-like density
      cupsRasterWritePixels(raster, line.data(), header.cupsBytesPerLine);
    }
  }
  cupsRasterClose(raster);
}

Document RasterDocument(const kv::ModelInfo& model, const kv::CatalogueEntry& label, unsigned pages) {
  Document document;
  WriteRaster(cupsRasterOpenIO(Append, &document, CUPS_RASTER_WRITE_PWG), model, label, pages);
  return document;
}

pappl_pr_options_t LabelOptions(const kv::CatalogueEntry& label) {
  pappl_pr_options_t options = {};
  options.media.size_width = label.width * 10;
  options.media.size_length = label.length * 10;
  std::snprintf(options.media.size_name, sizeof options.media.size_name, "oe_bench");
  std::snprintf(options.media.type, sizeof options.media.type, "%s", kv::app::kDirectThermal);
  options.media.tracking = PAPPL_MEDIA_TRACKING_GAP;
  options.copies = 1;
  return options;
}

// One job of the document through the job code to the sink; the pages
// printed, or 0 with a message.
unsigned PrintDocument(int model, Document& document, pappl_pr_options_t& options, int& sinkFd, std::string& error) {
  document.read = 0;
  cups_raster_t* raster = cupsRasterOpenIO(ReadBack, &document, CUPS_RASTER_READ);
  kv::app::LabelJob job;
  std::vector<unsigned char> line;
  unsigned pages = 0;
  if (!kv::app::StartLabelJob(job, model, options, SendAll, &sinkFd, error)) {
    cupsRasterClose(raster);
    return 0;
  }
  while (cupsRasterReadHeader2(raster, &options.header)) {
    line.resize(options.header.cupsBytesPerLine);
    if (!kv::app::StartLabelPage(job, options, error)) {
      pages = 0;
      break;
    }
    for (unsigned y = 0; y < options.header.cupsHeight; ++y) {
      cupsRasterReadPixels(raster, line.data(), options.header.cupsBytesPerLine);
      kv::app::WriteLabelLine(job, y, line.data());
    }
    kv::app::EndLabelPage(job);
    ++pages;
  }
  kv::app::EndLabelJob(job);
  cupsRasterClose(raster);
  return pages;
}

std::string LabelName(const kv::ModelInfo& info, const kv::CatalogueEntry& label) {
  return std::string(info.recordPrefix) + " " + std::to_string(label.width / 10) + "x" +
         std::to_string(label.length / 10) + " mm";
}

void PrinterAppPages(benchmark::State& state) {
  const int model = static_cast<int>(state.range(0));
  const kv::ModelInfo& info = kv::kModels[model];
  const kv::CatalogueEntry& label = LargestLabel(info);
  Document document = RasterDocument(info, label, kPages);
  pappl_pr_options_t options = LabelOptions(label);
  LoopbackSink sink;
  unsigned pages = 0;
  for (auto _ : state) {
    std::string error;
    const unsigned printed = PrintDocument(model, document, options, sink.fd, error);
    if (!printed) {
      state.SkipWithError(error.c_str());
      break;
    }
    pages += printed;
  }
  state.counters["pages_per_second"] = benchmark::Counter(pages, benchmark::Counter::kIsRate);
  state.SetLabel(LabelName(info, label));
}
BENCHMARK(PrinterAppPages)->DenseRange(0, kv::kModelCount - 1)->UseRealTime()->Unit(benchmark::kMillisecond);

// The filter: KV_RASTERTOLABEL if set, else where ./kv bench unpacks it.
std::string FilterPath() {
  const char* path = std::getenv("KV_RASTERTOLABEL");
  return path ? path : KV_RASTERTOLABEL_PATH;
}

// A PPD of our own for a label printer of the model's resolution and the
// label's size, taken by the filter in its ZPL mode (model number 18).
std::string WritePpd(const std::filesystem::path& folder, const kv::ModelInfo& model,
                     const kv::CatalogueEntry& label) {
  const std::string dpi = std::to_string(model.dpi);
  const auto points = [](LONG tenthsOfMm) { return std::to_string(std::lround(tenthsOfMm * 72.0 / 254.0)); };
  const std::string size = points(label.width) + " " + points(label.length);
  const std::string path = (folder / "label.ppd").string();
  std::ofstream(path) << "*PPD-Adobe: \"4.3\"\n*FormatVersion: \"4.3\"\n*FileVersion: \"1.0\"\n"
                         "*LanguageVersion: English\n*LanguageEncoding: ISOLatin1\n*PCFileName: \"KVBENCH.PPD\"\n"
                         "*Manufacturer: \"KV bench\"\n*Product: \"(Label)\"\n*ModelName: \"Label\"\n"
                         "*ShortNickName: \"Label\"\n*NickName: \"Label\"\n*PSVersion: \"(3010.000) 0\"\n"
                         "*LanguageLevel: \"3\"\n*ColorDevice: False\n*DefaultColorSpace: Gray\n"
                         "*cupsVersion: 2.4\n*cupsModelNumber: 18\n"
                         "*cupsFilter: \"application/vnd.cups-raster 50 rastertolabel\"\n"
                         "*OpenUI *Resolution/Resolution: PickOne\n*DefaultResolution: "
                      << dpi << "dpi\n*Resolution " << dpi << "dpi/" << dpi << " dpi: \"<</HWResolution[" << dpi
                      << " " << dpi << "]>>setpagedevice\"\n*CloseUI: *Resolution\n"
                         "*OpenUI *PageSize/Media Size: PickOne\n*DefaultPageSize: Label\n"
                         "*PageSize Label/Label: \"<</PageSize["
                      << size << "]>>setpagedevice\"\n*CloseUI: *PageSize\n*DefaultImageableArea: Label\n"
                         "*ImageableArea Label: \"0 0 "
                      << size << "\"\n*DefaultPaperDimension: Label\n*PaperDimension Label: \"" << size << "\"\n";
  return path;
}

// The filter run once on the raster file as CUPS runs it (job, user, title,
// copies, options, file; the PPD named by the environment), its output to
// /dev/null; false when it did not end well.
bool RunFilter(const std::string& filter, const std::string& ppd, const std::string& raster) {
  const std::string ppdSetting = "PPD=" + ppd;
  char* env[] = {const_cast<char*>(ppdSetting.c_str()), nullptr};
  const char* argv[] = {filter.c_str(), "1", "bench", "label", "1", "", raster.c_str(), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  int status = -1;
  if (posix_spawn(&pid, filter.c_str(), &actions, nullptr, const_cast<char* const*>(argv), env) == 0)
    ::waitpid(pid, &status, 0);
  posix_spawn_file_actions_destroy(&actions);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void PrinterAppVersusRasterToLabel(benchmark::State& state) {
  const std::string filter = FilterPath();
  if (::access(filter.c_str(), X_OK) != 0) {
    state.SkipWithError((filter + " is missing: ./kv bench unpacks it from Debian's cups package "
                         "(apt-get download cups), or KV_RASTERTOLABEL names it")
                            .c_str());
    return;
  }
  const int model = static_cast<int>(state.range(0));
  const kv::ModelInfo& info = kv::kModels[model];
  const kv::CatalogueEntry& label = LargestLabel(info);
  Document document = RasterDocument(info, label, kComparedPages);
  char pattern[] = "/tmp/kv-bench-XXXXXX";
  const std::filesystem::path folder = ::mkdtemp(pattern);
  const std::string raster = (folder / "label.ras").string();
  const int fd = ::open(raster.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  WriteRaster(cupsRasterOpen(fd, CUPS_RASTER_WRITE_COMPRESSED), info, label, kComparedPages);
  ::close(fd);
  const std::string ppd = WritePpd(folder, info, label);
  pappl_pr_options_t options = LabelOptions(label);
  LoopbackSink sink;
  using Clock = std::chrono::steady_clock;
  Clock::duration appTime{}, filterTime{};
  unsigned appPages = 0, filterPages = 0;
  for (auto _ : state) {
    std::string error;
    const auto start = Clock::now();
    const unsigned printed = PrintDocument(model, document, options, sink.fd, error);
    const auto middle = Clock::now();
    const bool filtered = RunFilter(filter, ppd, raster);
    filterTime += Clock::now() - middle;
    appTime += middle - start;
    if (!printed || !filtered) {
      state.SkipWithError(printed ? "the filter failed" : error.c_str());
      break;
    }
    appPages += printed;
    filterPages += kComparedPages;
  }
  std::filesystem::remove_all(folder);
  const auto rate = [](unsigned pages, Clock::duration time) {
    return time.count() ? pages / std::chrono::duration<double>(time).count() : 0.0;
  };
  const double app = rate(appPages, appTime), filtered = rate(filterPages, filterTime);
  state.counters["app_pages_per_second"] = app;
  state.counters["filter_pages_per_second"] = filtered;
  state.counters["ratio"] = filtered > 0 ? app / filtered : 0.0;
  state.SetLabel(LabelName(info, label) + ", " + std::to_string(kComparedPages) + " pages");
}
BENCHMARK(PrinterAppVersusRasterToLabel)
    ->DenseRange(0, kv::kModelCount - 1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
