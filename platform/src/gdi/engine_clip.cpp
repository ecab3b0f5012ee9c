// Clip objects: none (trivial), one rectangle, or a region of rectangles;
// drivers enumerate them in any of the four directions.
#include <algorithm>
#include <mutex>
#include <unordered_map>

#include "engine_raster.h"
#include "platform/gdi.h"
#include "region.h"

namespace platform::gdi {
namespace {

struct ClipRecord {
  CLIPOBJ co;  // first, so that the CLIPOBJ a driver holds leads back here
  Region region;
};

// The enumeration a driver has started on a clip object: the rectangles
// in the order asked for and how far it has read.
struct Enumeration {
  std::vector<RECTL> rects;
  size_t next = 0;
};

std::mutex clipsLock;
std::unordered_map<const CLIPOBJ*, std::unique_ptr<ClipRecord>>& Clips() {
  static auto* clips = new std::unordered_map<const CLIPOBJ*, std::unique_ptr<ClipRecord>>;
  return *clips;
}
// Enumerations are per thread: GDI serialises the calls of one surface.
thread_local std::unordered_map<const CLIPOBJ*, Enumeration> enumerations;

// The region of a clip object of the engine's; null for others.
const Region* RegionOfClip(const CLIPOBJ* pco) {
  std::lock_guard guard(clipsLock);
  auto found = Clips().find(pco);
  return found == Clips().end() ? nullptr : &found->second->region;
}

void Describe(ClipRecord& record) {
  CLIPOBJ& co = record.co;
  size_t count = record.region.size();
  co.iDComplexity = count == 0 ? DC_TRIVIAL : count == 1 ? DC_RECT : DC_COMPLEX;
  co.iFComplexity = count <= 1 ? FC_RECT : count <= 4 ? FC_RECT4 : FC_COMPLEX;
  co.iMode = TC_RECTANGLES;
  co.rclBounds = count == 0 ? RECTL{0, 0, 0x7FFFFFFF, 0x7FFFFFFF} : RegionBounds(record.region);
}

}  // namespace

RECTL Ordered(const RECTL& r) {
  return {std::min(r.left, r.right), std::min(r.top, r.bottom), std::max(r.left, r.right),
          std::max(r.top, r.bottom)};
}

RECTL Intersect(const RECTL& a, const RECTL& b) {
  return {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
          std::min(a.bottom, b.bottom)};
}

std::vector<RECTL> ClipRects(const CLIPOBJ* pco, const RECTL& bounds) {
  std::vector<RECTL> out;
  if (IsEmpty(bounds)) return out;
  if (!pco || pco->iDComplexity == DC_TRIVIAL) {
    out.push_back(bounds);
    return out;
  }
  if (pco->iDComplexity == DC_RECT) {
    RECTL r = Intersect(bounds, pco->rclBounds);
    if (!IsEmpty(r)) out.push_back(r);
    return out;
  }
  if (const Region* region = RegionOfClip(pco)) {
    for (const RECTL& rect : *region) {
      RECTL r = Intersect(bounds, rect);
      if (!IsEmpty(r)) out.push_back(r);
    }
  }
  return out;
}

bool ReadableClip(const CLIPOBJ* pco) {
  if (!pco || pco->iDComplexity != DC_COMPLEX || RegionOfClip(pco)) return true;
  SetLastError(ERROR_INVALID_PARAMETER);
  return false;
}

RECTL ClipBounds(const CLIPOBJ* pco, const RECTL& bounds) {
  if (!pco || pco->iDComplexity == DC_TRIVIAL) return bounds;
  return Intersect(bounds, pco->rclBounds);
}

CLIPOBJ* CreateRegionClip(const RECTL* rects, ULONG count) {
  if (count && !rects) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto record = std::make_unique<ClipRecord>();
  record->region = NormalizeRegion(std::vector<RECTL>(rects, rects + count));
  // Rectangles given but none with an area clip everything away: one empty
  // rectangle says so.
  if (count && record->region.empty()) record->region.push_back({0, 0, 0, 0});
  Describe(*record);
  CLIPOBJ* pco = &record->co;
  std::lock_guard guard(clipsLock);
  Clips().emplace(pco, std::move(record));
  return pco;
}

}  // namespace platform::gdi

using namespace platform::gdi;

extern "C" {

CLIPOBJ* APIENTRY EngCreateClip(VOID) { return CreateRegionClip(nullptr, 0); }

VOID APIENTRY EngDeleteClip(CLIPOBJ* pco) {
  enumerations.erase(pco);
  std::lock_guard guard(clipsLock);
  if (!Clips().erase(pco)) SetLastError(ERROR_INVALID_PARAMETER);
}

// Every rectangle is counted and enumerated (bAll is not needed: the
// engine keeps no rectangles outside the bounds); the count is exact.
ULONG APIENTRY CLIPOBJ_cEnumStart(CLIPOBJ* pco, BOOL bAll, ULONG iType, ULONG iDirection, ULONG cLimit) {
  if (!pco || iType != CT_RECTANGLES || iDirection > CD_ANY) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0xFFFFFFFF;
  }
  Enumeration& e = enumerations[pco];
  e = {};
  if (pco->iDComplexity == DC_COMPLEX) {
    if (const Region* region = RegionOfClip(pco)) e.rects = *region;
  } else if (!IsEmpty(pco->rclBounds)) {
    e.rects.push_back(pco->rclBounds);
  }
  bool leftward = iDirection == CD_LEFTDOWN || iDirection == CD_LEFTUP;
  bool upward = iDirection == CD_RIGHTUP || iDirection == CD_LEFTUP;
  std::sort(e.rects.begin(), e.rects.end(), [&](const RECTL& a, const RECTL& b) {
    if (a.top != b.top) return upward ? a.top > b.top : a.top < b.top;
    return leftward ? a.left > b.left : a.left < b.left;
  });
  ULONG count = static_cast<ULONG>(e.rects.size());
  return cLimit && count > cLimit ? 0xFFFFFFFF : count;
}

BOOL APIENTRY CLIPOBJ_bEnum(CLIPOBJ* pco, ULONG cj, ULONG* pul) {
  auto found = pco ? enumerations.find(pco) : enumerations.end();
  if (found == enumerations.end() || !pul || cj < sizeof(ENUMRECTS)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  Enumeration& e = found->second;
  auto* out = reinterpret_cast<ENUMRECTS*>(pul);
  size_t room = (cj - offsetof(ENUMRECTS, arcl)) / sizeof(RECTL);
  size_t n = std::min(room, e.rects.size() - e.next);
  for (size_t i = 0; i < n; ++i) out->arcl[i] = e.rects[e.next + i];
  out->c = static_cast<ULONG>(n);
  e.next += n;
  return e.next < e.rects.size();
}

}  // extern "C"
