// The printer application's label jobs: PWG raster pages of the largest
// catalogue label of each model read as the server reads them and turned
// into the printer stream by the job code, sent to a loopback socket whose
// other end only drains it. Counter "pages_per_second".
#include <benchmark/benchmark.h>
#include <cups/raster.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "app_job.h"
#include "settings/catalogue.h"

namespace {

constexpr unsigned kPages = 4;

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

Document RasterDocument(const kv::ModelInfo& model, const kv::CatalogueEntry& label) {
  Document document;
  cups_raster_t* raster = cupsRasterOpenIO(Append, &document, CUPS_RASTER_WRITE_PWG);
  cups_page_header2_t header;
  cupsRasterInitPWGHeader(&header, pwgMediaForSize(label.width * 10, label.length * 10), "black_1",
                          static_cast<int>(model.dpi), static_cast<int>(model.dpi), "one-sided", nullptr);
  std::vector<unsigned char> line(header.cupsBytesPerLine);
  for (unsigned page = 0; page < kPages; ++page) {
    cupsRasterWriteHeader2(raster, &header);
    for (unsigned y = 0; y < header.cupsHeight; ++y) {
      for (size_t b = 0; b < line.size(); ++b) line[b] = (y + b) % 5 == 0 ? 0xCC : 0x00;  // text-like density
      cupsRasterWritePixels(raster, line.data(), header.cupsBytesPerLine);
    }
  }
  cupsRasterClose(raster);
  return document;
}

void PrinterAppPages(benchmark::State& state) {
  const int model = static_cast<int>(state.range(0));
  const kv::ModelInfo& info = kv::kModels[model];
  const kv::CatalogueEntry& label = LargestLabel(info);
  Document document = RasterDocument(info, label);
  pappl_pr_options_t options = {};
  options.media.size_width = label.width * 10;
  options.media.size_length = label.length * 10;
  std::snprintf(options.media.size_name, sizeof options.media.size_name, "oe_bench");
  std::snprintf(options.media.type, sizeof options.media.type, "%s", kv::app::kDirectThermal);
  options.media.tracking = PAPPL_MEDIA_TRACKING_GAP;
  options.copies = 1;
  LoopbackSink sink;
  std::vector<unsigned char> line;
  unsigned pages = 0;
  for (auto _ : state) {
    document.read = 0;
    cups_raster_t* raster = cupsRasterOpenIO(ReadBack, &document, CUPS_RASTER_READ);
    kv::app::LabelJob job;
    std::string error;
    if (!kv::app::StartLabelJob(job, model, options, SendAll, &sink.fd, error)) {
      state.SkipWithError(error.c_str());
      break;
    }
    while (cupsRasterReadHeader2(raster, &options.header)) {
      line.resize(options.header.cupsBytesPerLine);
      if (!kv::app::StartLabelPage(job, options, error)) {
        state.SkipWithError(error.c_str());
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
  }
  state.counters["pages_per_second"] = benchmark::Counter(pages, benchmark::Counter::kIsRate);
  state.SetLabel(std::string(info.recordPrefix) + " " + std::to_string(label.width / 10) + "x" +
                 std::to_string(label.length / 10) + " mm");
}
BENCHMARK(PrinterAppPages)->DenseRange(0, kv::kModelCount - 1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
