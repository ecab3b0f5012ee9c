// Halftoning: threshold screens of the device's pattern size, tone curves
// of the colour adjustment and the device's gamma, and the writer that puts
// colours onto a target through them.
#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>

#include "engine_raster.h"

namespace platform::gdi {
namespace {

// Rank of a cell in the recursive 2 x 2 ordering (dispersed dots).
int DispersedRank(int x, int y, int bits) {
  int rank = 0;
  for (int bit = 0; bit < bits; ++bit) {
    int xb = (x >> bit) & 1, yb = (y >> bit) & 1;
    rank = (rank << 2) | ((xb ^ yb) << 1 | yb);
  }
  return rank;
}

// Pattern sizes come in pairs (N x N, then its variant): the first of each
// pair grows clustered dots from the cell's centre, the variant disperses
// single dots for finer detail; the super-cell sizes are 16 x 16 dispersed.
Screen MakeScreen(ULONG patternSize) {
  Screen screen;
  ULONG index = std::min<ULONG>(patternSize, 17);
  screen.size = index >= 16 ? 16 : 2 + 2 * static_cast<int>(index / 2);
  bool clustered = index < 16 && index % 2 == 0;
  int n = screen.size;
  std::vector<std::pair<double, int>> keys;
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      double key;
      if (clustered) {
        double dx = x - (n - 1) / 2.0, dy = y - (n - 1) / 2.0;
        key = dx * dx + dy * dy + std::atan2(dy, dx) / 100.0;
      } else {
        key = DispersedRank(x, y, 4);  // the 16 x 16 order, cut to the size
      }
      keys.emplace_back(key, y * n + x);
    }
  std::sort(keys.begin(), keys.end());
  screen.thresholds.resize(static_cast<size_t>(n) * n);
  for (size_t rank = 0; rank < keys.size(); ++rank)
    screen.thresholds[static_cast<size_t>(keys[rank].second)] = static_cast<BYTE>(1 + rank * 255 / keys.size());
  return screen;
}

double Clamp01(double v) { return v < 0 ? 0 : v > 1 ? 1 : v; }

}  // namespace

const Screen& ScreenOf(ULONG patternSize) {
  static std::mutex lock;
  static auto* screens = new std::map<ULONG, Screen>;
  std::lock_guard guard(lock);
  ULONG key = std::min<ULONG>(patternSize, 17);
  auto found = screens->find(key);
  if (found == screens->end()) found = screens->emplace(key, MakeScreen(key)).first;
  return found->second;
}

const Screen& ScreenFor(const SURFOBJ& target) {
  const Device* device = DeviceOf(target);
  return ScreenOf(device && device->hasInfo ? device->gdiInfo.ulHTPatternSize : HT_PATSIZE_DEFAULT);
}

BYTE ToneCurves::Grey(BYTE r, BYTE g, BYTE b) const {
  return grey[(77 * red[r] + 150 * green[g] + 29 * blue[b]) >> 8];
}

// The adjustment's values are taken inside their documented ranges; a
// missing or malformed adjustment changes nothing.
void BuildToneCurves(const COLORADJUSTMENT* pca, const SURFOBJ& target, ToneCurves& curves) {
  COLORADJUSTMENT ca = {sizeof(COLORADJUSTMENT), 0, 0, 10000, 10000, 10000, 0, 10000, 0, 0, 0, 0};
  if (pca && pca->caSize == sizeof(COLORADJUSTMENT)) ca = *pca;
  double gammas[3] = {std::clamp<int>(ca.caRedGamma, RGB_GAMMA_MIN, RGB_GAMMA_MAX) / 10000.0,
                      std::clamp<int>(ca.caGreenGamma, RGB_GAMMA_MIN, RGB_GAMMA_MAX) / 10000.0,
                      std::clamp<int>(ca.caBlueGamma, RGB_GAMMA_MIN, RGB_GAMMA_MAX) / 10000.0};
  double device[3] = {1, 1, 1};
  if (const Device* d = DeviceOf(target); d && d->hasInfo) {
    const COLORINFO& ci = d->gdiInfo.ciDevice;
    LDECI4 values[3] = {ci.RedGamma, ci.GreenGamma, ci.BlueGamma};
    for (int i = 0; i < 3; ++i)
      if (values[i] > 0) device[i] = values[i] / 10000.0;
  }
  double black = std::clamp<int>(ca.caReferenceBlack, REFERENCE_BLACK_MIN, REFERENCE_BLACK_MAX) / 10000.0;
  double white = std::clamp<int>(ca.caReferenceWhite, REFERENCE_WHITE_MIN, REFERENCE_WHITE_MAX) / 10000.0;
  BYTE* channels[3] = {curves.red, curves.green, curves.blue};
  for (int c = 0; c < 3; ++c)
    for (int v = 0; v < 256; ++v) {
      double x = std::pow(v / 255.0, 1.0 / (gammas[c] * device[c]));
      x = Clamp01((x - black) / (white - black));
      channels[c][v] = static_cast<BYTE>(std::lround(x * 255));
    }
  double contrast = std::clamp<int>(ca.caContrast, COLOR_ADJ_MIN, COLOR_ADJ_MAX) / 100.0;
  double brightness = std::clamp<int>(ca.caBrightness, COLOR_ADJ_MIN, COLOR_ADJ_MAX) / 100.0;
  for (int v = 0; v < 256; ++v) {
    double x = v / 255.0;
    if (ca.caFlags & CA_LOG_FILTER) x = std::log10(1 + 9 * x);
    x = Clamp01(0.5 + (x - 0.5) * (1 + contrast));
    x = Clamp01(x + brightness / 2);
    if (ca.caFlags & CA_NEGATIVE) x = 1 - x;
    curves.grey[v] = static_cast<BYTE>(std::lround(x * 255));
  }
}

ColorWriter::ColorWriter(SURFOBJ& target, const Palette& palette, POINTL origin)
    : target_(target), palette_(palette), screen_(ScreenFor(target)), origin_(origin) {
  if (target.iBitmapFormat == BMF_1BPP) {
    black_ = NearestPaletteColor(palette, RGB(0, 0, 0));
    white_ = NearestPaletteColor(palette, RGB(255, 255, 255));
  }
}

void ColorWriter::Put(LONG x, LONG y, COLORREF color) const {
  if (target_.iBitmapFormat != BMF_1BPP) {
    WritePixel(target_, x, y, NearestPaletteColor(palette_, color));
    return;
  }
  int grey = (77 * GetRValue(color) + 150 * GetGValue(color) + 29 * GetBValue(color)) >> 8;
  WritePixel(target_, x, y, grey >= screen_.At(x - origin_.x, y - origin_.y) ? white_ : black_);
}

}  // namespace platform::gdi
