// The engine's HALFTONE stretch of a 24-bit photograph onto a whole 1-bit
// page, in destination pixels per second; a plain COLORONCOLOR stretch of
// the same picture in the same run for comparison.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include <winddi.h>

namespace {

// A page of the largest label (104 x 300 mm at 12 dots per mm) and a
// 640 x 480 photograph of smooth gradients and detail.
constexpr SIZEL kPage = {1248, 3600};
constexpr SIZEL kPhoto = {640, 480};

struct Surfaces {
  HBITMAP page, photo;
  SURFOBJ *pageSo, *photoSo;
  Surfaces() {
    page = EngCreateBitmap(kPage, 0, BMF_1BPP, BMF_TOPDOWN, nullptr);
    photo = EngCreateBitmap(kPhoto, 0, BMF_24BPP, BMF_TOPDOWN, nullptr);
    pageSo = EngLockSurface(reinterpret_cast<HSURF>(page));
    photoSo = EngLockSurface(reinterpret_cast<HSURF>(photo));
    for (LONG y = 0; y < kPhoto.cy; ++y) {
      BYTE* row = static_cast<BYTE*>(photoSo->pvScan0) + y * photoSo->lDelta;
      for (LONG x = 0; x < kPhoto.cx; ++x) {
        row[3 * x] = static_cast<BYTE>(128 + 127 * std::sin(x * 0.05));
        row[3 * x + 1] = static_cast<BYTE>(y * 255 / kPhoto.cy);
        row[3 * x + 2] = static_cast<BYTE>((x ^ y) & 0xFF);
      }
    }
  }
  ~Surfaces() {
    EngDeleteSurface(reinterpret_cast<HSURF>(page));
    EngDeleteSurface(reinterpret_cast<HSURF>(photo));
  }
};

void Stretch(benchmark::State& state, ULONG mode) {
  Surfaces s;
  RECTL dest = {0, 0, kPage.cx, kPage.cy}, src = {0, 0, kPhoto.cx, kPhoto.cy};
  for (auto _ : state)
    benchmark::DoNotOptimize(
        EngStretchBlt(s.pageSo, s.photoSo, nullptr, nullptr, nullptr, nullptr, nullptr, &dest, &src, nullptr, mode));
  state.SetItemsProcessed(state.iterations() * kPage.cx * kPage.cy);
}

void HalftonePhotoOntoPage(benchmark::State& state) { Stretch(state, HALFTONE); }
void ColorOnColorPhotoOntoPage(benchmark::State& state) { Stretch(state, COLORONCOLOR); }

BENCHMARK(HalftonePhotoOntoPage)->Unit(benchmark::kMillisecond);
BENCHMARK(ColorOnColorPhotoOntoPage)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
