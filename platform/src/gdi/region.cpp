// Region algebra by bands: between two consecutive edges of either operand
// each operand is a set of x intervals; the operation combines intervals,
// and equal neighbouring bands are merged again.
#include "region.h"

#include <algorithm>
#include <utility>

#include "wingdi.h"

namespace platform::gdi {
namespace {

using Intervals = std::vector<std::pair<LONG, LONG>>;

// Because the band edges come from every rectangle's top and bottom, a rectangle either spans the
// whole band or misses it. The intervals come back sorted by their left edge.
Intervals IntervalsIn(const Region& region, LONG top, LONG bottom) {
  Intervals out;
  for (const RECTL& r : region)
    if (r.top <= top && r.bottom >= bottom) out.emplace_back(r.left, r.right);
  std::sort(out.begin(), out.end());
  return out;
}

// Intervals are half-open: right is outside.
bool Inside(const Intervals& set, LONG x) {
  for (const auto& [left, right] : set)
    if (x >= left && x < right) return true;
  return false;
}

// Any other mode, such as RGN_COPY, keeps a.
bool Combine(bool a, bool b, int mode) {
  switch (mode) {
    case RGN_AND: return a && b;
    case RGN_OR: return a || b;
    case RGN_XOR: return a != b;
    case RGN_DIFF: return a && !b;
    default: return a;
  }
}

}  // namespace

// The corners are put in order, so reversed rectangles work; zero width or height gives an empty
// region.
Region RegionOf(const RECTL& rect) {
  RECTL r = {std::min(rect.left, rect.right), std::min(rect.top, rect.bottom), std::max(rect.left, rect.right),
             std::max(rect.top, rect.bottom)};
  if (r.left == r.right || r.top == r.bottom) return {};
  return {r};
}

Region CombineRegions(const Region& a, const Region& b, int mode) {
  std::vector<LONG> ys;
  for (const Region* region : {&a, &b})
    for (const RECTL& r : *region) ys.insert(ys.end(), {r.top, r.bottom});
  std::sort(ys.begin(), ys.end());
  ys.erase(std::unique(ys.begin(), ys.end()), ys.end());
  Region out;
  Intervals previous;
  size_t previousStart = 0;
  LONG previousBottom = 0;
  // Each pair of consecutive distinct edges is one band in which neither operand changes.
  for (size_t i = 0; i + 1 < ys.size(); ++i) {
    LONG top = ys[i], bottom = ys[i + 1];
    Intervals ia = IntervalsIn(a, top, bottom), ib = IntervalsIn(b, top, bottom);
    std::vector<LONG> xs;
    for (const Intervals* set : {&ia, &ib})
      for (const auto& [left, right] : *set) xs.insert(xs.end(), {left, right});
    std::sort(xs.begin(), xs.end());
    xs.erase(std::unique(xs.begin(), xs.end()), xs.end());
    Intervals band;
    for (size_t j = 0; j + 1 < xs.size(); ++j) {
      // Membership is constant between consecutive x edges, so testing the left edge of each cell
      // decides the whole cell.
      if (!Combine(Inside(ia, xs[j]), Inside(ib, xs[j]), mode)) continue;
      // Cells that touch are joined: [0,5) followed by [5,9) becomes [0,9).
      if (!band.empty() && band.back().second == xs[j])
        band.back().second = xs[j + 1];
      else
        band.emplace_back(xs[j], xs[j + 1]);
    }
    if (band.empty()) {
      // An empty band clears previous, so bands are never merged across a gap.
      previous.clear();
      continue;
    }
    if (band == previous && previousBottom == top) {  // the same columns go on: grow the band above
      for (size_t k = previousStart; k < out.size(); ++k) out[k].bottom = bottom;
    } else {
      // previousStart marks where this band's rectangles begin, so a later equal band can stretch
      // them.
      previousStart = out.size();
      for (const auto& [left, right] : band) out.push_back({left, top, right, bottom});
      previous = band;
    }
    previousBottom = bottom;
  }
  return out;
}

Region NormalizeRegion(const std::vector<RECTL>& rects) {
  Region out;
  // ORing one rectangle at a time turns overlapping or unordered rectangles into disjoint banded
  // ones.
  for (const RECTL& r : rects) out = CombineRegions(out, RegionOf(r), RGN_OR);
  return out;
}

void OffsetRegion(Region& region, LONG dx, LONG dy) {
  for (RECTL& r : region) r = {r.left + dx, r.top + dy, r.right + dx, r.bottom + dy};
}

RECTL RegionBounds(const Region& region) {
  // An empty region has all-zero bounds.
  if (region.empty()) return {0, 0, 0, 0};
  RECTL bounds = region.front();
  for (const RECTL& r : region) {
    bounds.left = std::min(bounds.left, r.left);
    bounds.top = std::min(bounds.top, r.top);
    bounds.right = std::max(bounds.right, r.right);
    bounds.bottom = std::max(bounds.bottom, r.bottom);
  }
  return bounds;
}

bool RegionContains(const Region& region, LONG x, LONG y) {
  // Right and bottom edges are outside, as in every rectangle here.
  for (const RECTL& r : region)
    if (x >= r.left && x < r.right && y >= r.top && y < r.bottom) return true;
  return false;
}

}  // namespace platform::gdi
