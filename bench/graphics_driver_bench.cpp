// Encoding the largest page of each model, portrait and both landscape
// rotations, from the page bitmap into the printer stream, timed against a
// memcpy of the page bitmap's bytes in the same run. The counter
// "x_memcpy" is the encoding time divided by the memcpy time, "x_memcpy_best"
// the same for the fastest iteration of each (steadier on a busy machine).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <random>
#include <vector>

#include "output.h"
#include "raster.h"
#include "settings/catalogue.h"

namespace {

// The stream leaves the output buffer for a sink that only counts it, so
// that the encoding is what is timed.
BOOL CountBytes(PVOID context, const BYTE*, DWORD count, LPDWORD written) {
  *static_cast<ULONGLONG*>(context) += count;
  *written = count;
  return TRUE;
}

ULONG Dots(const kv::ModelInfo& model, LONG tenthsOfMm) { return (model.dotsPerMm * tenthsOfMm + 5) / 10; }

void EncodePage(benchmark::State& state) {
  const kv::ModelInfo& model = kv::kModels[state.range(0)];
  auto rotation = static_cast<PAGE_ROTATION>(state.range(1));
  // The largest label; landscape pages are turned, with the surface's width
  // rounded up to 32 and its height to 8 pixels.
  ULONG labelWidth = Dots(model, model.customLimits.maxWidth), labelLength = Dots(model, model.customLimits.maxLength);
  ULONG width = rotation == PAGE_PORTRAIT ? labelWidth : labelLength;
  ULONG height = rotation == PAGE_PORTRAIT ? labelLength : labelWidth;
  ULONG surfaceWidth = rotation == PAGE_PORTRAIT ? width : (width + 31) / 32 * 32;
  ULONG surfaceHeight = rotation == PAGE_PORTRAIT ? height : (height + 7) / 8 * 8;
  ULONG stride = (surfaceWidth + 31) / 32 * 4;
  std::vector<BYTE> bitmap(static_cast<size_t>(stride) * surfaceHeight), copy(bitmap.size());
  std::mt19937 random(7);
  for (auto& byte : bitmap) byte = static_cast<BYTE>(random());

  PAGE_IMAGE page = {bitmap.data(), static_cast<LONG>(stride), width, height, rotation};
  IMAGE_BLOCK_LAYOUT layout = {};
  std::memcpy(layout.recordHeader, model.recordPrefix, 5);
  std::memcpy(layout.recordHeader + 5, "DTI", 3);
  layout.line.headBytes = static_cast<ULONG>(model.headWidthDots) / 8;
  std::vector<BYTE> buffer(OUTPUT_BUFFER_SIZE), scratch(RASTER_SCRATCH_SIZE);
  ULONGLONG streamBytes = 0;
  OUTPUT_BUFFER output = {buffer.data(), 0, CountBytes, &streamBytes, FALSE, FALSE};

  using Clock = std::chrono::steady_clock;
  Clock::duration encoding{}, copying{}, bestEncoding = Clock::duration::max(), bestCopying = Clock::duration::max();
  for (auto _ : state) {
    auto start = Clock::now();
    WriteImageBlock(&output, &layout, &page, scratch.data());
    FlushOutput(&output);
    auto encoded = Clock::now();
    std::memcpy(copy.data(), bitmap.data(), bitmap.size());
    benchmark::ClobberMemory();
    auto copied = Clock::now();
    encoding += encoded - start;
    copying += copied - encoded;
    bestEncoding = std::min(bestEncoding, encoded - start);
    bestCopying = std::min(bestCopying, copied - encoded);
    state.SetIterationTime(std::chrono::duration<double>(encoded - start).count());
  }
  state.counters["x_memcpy"] = std::chrono::duration<double>(encoding) / std::chrono::duration<double>(copying);
  state.counters["x_memcpy_best"] =
      std::chrono::duration<double>(bestEncoding) / std::chrono::duration<double>(bestCopying);
  state.counters["page_bytes"] = static_cast<double>(bitmap.size());
  state.counters["stream_bytes"] = static_cast<double>(streamBytes) / static_cast<double>(state.iterations());
  state.SetLabel(std::string(model.recordPrefix) + (rotation == PAGE_PORTRAIT ? " portrait" : rotation == PAGE_ROTATE_90 ? " landscape 90" : " landscape 270"));
}

}  // namespace

BENCHMARK(EncodePage)
    ->ArgsProduct({{0, 1, 2, 3}, {PAGE_PORTRAIT, PAGE_ROTATE_90, PAGE_ROTATE_270}})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
