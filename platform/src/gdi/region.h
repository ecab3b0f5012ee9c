// Regions: sets of pixels kept as disjoint rectangles in bands, sorted top
// to bottom and left to right, with the set operations of CombineRgn.
#pragma once
#include <vector>

#include "windows.h"

namespace platform::gdi {

using Region = std::vector<RECTL>;

Region RegionOf(const RECTL& rect);
// The union of any rectangles.
Region NormalizeRegion(const std::vector<RECTL>& rects);
// RGN_AND, RGN_OR, RGN_XOR, RGN_DIFF; RGN_COPY gives a.
Region CombineRegions(const Region& a, const Region& b, int mode);
void OffsetRegion(Region& region, LONG dx, LONG dy);
RECTL RegionBounds(const Region& region);
bool RegionContains(const Region& region, LONG x, LONG y);

}  // namespace platform::gdi
