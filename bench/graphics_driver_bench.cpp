// The graphics driver's page work on the largest page of each model, each
// timed against a plain copy or fill of the same bytes in the same run:
// - encoding the page bitmap into the printer stream (portrait and both
//   landscape rotations) against memcpy: counters "x_memcpy" (total times)
//   and "x_memcpy_best" (fastest iterations, steadier on a busy machine);
// - filling the whole page with the dither brush of a grey against memset:
//   "x_memset" and "x_memset_best".
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "dither.h"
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

// Runs work and then baseline in every iteration; the iteration time is the
// work's. Counters "x_<name>" and "x_<name>_best" give the work's time as a
// multiple of the baseline's, over all iterations and for the fastest one.
template <typename Work, typename Baseline>
void TimeAgainstBaseline(benchmark::State& state, const std::string& name, Work&& work, Baseline&& baseline) {
  using Clock = std::chrono::steady_clock;
  Clock::duration working{}, base{}, bestWorking = Clock::duration::max(), bestBase = Clock::duration::max();
  for (auto _ : state) {
    auto start = Clock::now();
    work();
    benchmark::ClobberMemory();
    auto worked = Clock::now();
    baseline();
    benchmark::ClobberMemory();
    auto based = Clock::now();
    working += worked - start;
    base += based - worked;
    bestWorking = std::min(bestWorking, worked - start);
    bestBase = std::min(bestBase, based - worked);
    state.SetIterationTime(std::chrono::duration<double>(worked - start).count());
  }
  using Seconds = std::chrono::duration<double>;
  state.counters["x_" + name] = Seconds(working) / Seconds(base);
  state.counters["x_" + name + "_best"] = Seconds(bestWorking) / Seconds(bestBase);
}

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
  OUTPUT_BUFFER output = {buffer.data(), 0, CountBytes, &streamBytes, FALSE, FALSE, ERROR_SUCCESS};

  TimeAgainstBaseline(
      state, "memcpy",
      [&] {
        WriteImageBlock(&output, &layout, &page, scratch.data());
        FlushOutput(&output);
      },
      [&] { std::memcpy(copy.data(), bitmap.data(), bitmap.size()); });
  state.counters["page_bytes"] = static_cast<double>(bitmap.size());
  state.counters["stream_bytes"] = static_cast<double>(streamBytes) / static_cast<double>(state.iterations());
  state.SetLabel(std::string(model.recordPrefix) + (rotation == PAGE_PORTRAIT ? " portrait" : rotation == PAGE_ROTATE_90 ? " landscape 90" : " landscape 270"));
}

// A whole portrait page of the model's largest label filled with the
// coarse pattern's brush of grey 128.
void FillPage(benchmark::State& state) {
  const kv::ModelInfo& model = kv::kModels[state.range(0)];
  ULONG width = Dots(model, model.customLimits.maxWidth), height = Dots(model, model.customLimits.maxLength);
  ULONG stride = (width + 31) / 32 * 4;
  std::vector<BYTE> bitmap(static_cast<size_t>(stride) * height);
  BITMAP_BITS bits = {bitmap.data(), static_cast<LONG>(stride), {static_cast<LONG>(width), static_cast<LONG>(height)}};
  RECTL page = {0, 0, static_cast<LONG>(width), static_cast<LONG>(height)};
  DITHER_BRUSH brush;
  BuildDitherBrush(kv::kDitherPatterns[1], 128, &brush);
  LimitRasterVectors(static_cast<RASTER_VECTORS>(state.range(1)));
  TimeAgainstBaseline(
      state, "memset", [&] { FillWithBrush(&bits, &page, &brush); },
      [&] { std::memset(bitmap.data(), 0x55, bitmap.size()); });
  state.counters["page_bytes"] = static_cast<double>(bitmap.size());
  state.SetLabel(std::string(model.recordPrefix) + (RasterVectors() == RASTER_AVX512 ? " AVX-512" : " SSE2"));
  LimitRasterVectors(RASTER_AVX512);
}

}  // namespace

BENCHMARK(EncodePage)
    ->ArgsProduct({{0, 1, 2, 3}, {PAGE_PORTRAIT, PAGE_ROTATE_90, PAGE_ROTATE_270}})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

BENCHMARK(FillPage)
    ->ArgsProduct({benchmark::CreateDenseRange(0, kv::kModelCount - 1, 1), {RASTER_SSE2, RASTER_AVX512}})
    ->UseManualTime()->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
