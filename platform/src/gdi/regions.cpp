// Regions and the clip region of a device context (device coordinates).
#include <cmath>

#include "context.h"

namespace platform::gdi {
namespace {

// The count of rectangles decides the code, not the area: an empty region is NULLREGION, one
// rectangle is SIMPLEREGION, and any more are COMPLEXREGION.
int Complexity(const Region& region) {
  return region.empty() ? NULLREGION : region.size() == 1 ? SIMPLEREGION : COMPLEXREGION;
}

// The region is moved into a new GDI object of kind Region, and the handle InsertObject gives back
// is returned as an HRGN.
HRGN MakeRegion(Region region) {
  GdiObject object;
  object.kind = ObjectKind::Region;
  object.region = std::move(region);
  return static_cast<HRGN>(InsertObject(std::move(object)));
}

// The clip of a context, or its whole surface when it has none.
Region ClipOrSurface(const DeviceContext& dc) {
  // A clipped context returns its clip even when that clip is empty, so an empty clip means
  // nothing is drawn rather than the whole surface.
  if (dc.clipped) return dc.clip;
  Target target;
  // With no drawing target there is no surface to fall back on, so the result is the empty region.
  if (!TargetOf(dc, target)) return {};
  return RegionOf(SurfaceBounds(*target.pso));
}

// Every clip-setting call ends here, so each of them marks the context clipped and reports the
// complexity of the new clip.
int SetClip(DeviceContext& dc, Region region) {
  dc.clipped = true;
  dc.clip = std::move(region);
  return Complexity(dc.clip);
}

}  // namespace
}  // namespace platform::gdi

using namespace platform::gdi;

extern "C" {

HRGN WINAPI CreateRectRgn(int x1, int y1, int x2, int y2) { return MakeRegion(RegionOf({x1, y1, x2, y2})); }

HRGN WINAPI CreateRectRgnIndirect(const RECT* lprect) {
  // A null rectangle fails with ERROR_INVALID_PARAMETER before anything is read through it.
  if (!lprect) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return CreateRectRgn(lprect->left, lprect->top, lprect->right, lprect->bottom);
}

// The pixels whose centres lie inside the ellipse of the box, one band of
// rectangles per row.
HRGN WINAPI CreateEllipticRgn(int x1, int y1, int x2, int y2) {
  // The corners are ordered first, so a box given right to left or bottom to top gives the same
  // ellipse.
  RECTL box = Ordered({x1, y1, x2, y2});
  // Boxes taller than 65536 rows are refused, which bounds the row loop and the number of
  // rectangles. The subtraction is done in long long so it cannot overflow.
  if (static_cast<long long>(box.bottom) - box.top > 1 << 16) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // Centre and radii are in pixels. For the box 0,0,4,2 this gives cx 2, cy 1, rx 2 and ry 1.
  double cx = (box.left + box.right) / 2.0, cy = (box.top + box.bottom) / 2.0;
  double rx = (box.right - box.left) / 2.0, ry = (box.bottom - box.top) / 2.0;
  std::vector<RECTL> rows;
  // A zero-width box gives rx 0 and a zero-height box gives no rows, so either one yields the
  // empty region.
  for (LONG y = box.top; y < box.bottom && rx > 0; ++y) {
    // The row is tested at its centre y+0.5. Rows whose centre lies on or outside the ellipse are
    // skipped. For y 0 in the box 0,0,4,2, dy is -0.5.
    double dy = (y + 0.5 - cy) / ry;
    if (dy * dy >= 1) continue;
    double half = rx * std::sqrt(1 - dy * dy);
    // Pixel x is inside when its centre x+0.5 lies within cx±half. For half 1.732, left is
    // ceil(-0.232), which is 0, and right is floor(3.232)+1, which is 4.
    LONG left = static_cast<LONG>(std::ceil(cx - half - 0.5)), right = static_cast<LONG>(std::floor(cx + half - 0.5)) + 1;
    if (left < right) rows.push_back({left, y, right, y + 1});
  }
  // The one-row rectangles are handed to NormalizeRegion to get the banded, sorted form the other
  // region operations expect.
  return MakeRegion(NormalizeRegion(rows));
}

int WINAPI CombineRgn(HRGN hrgnDst, HRGN hrgnSrc1, HRGN hrgnSrc2, int iMode) {
  GdiObject* dst = ObjectOf(hrgnDst, ObjectKind::Region);
  GdiObject* a = ObjectOf(hrgnSrc1, ObjectKind::Region);
  // RGN_COPY reads only the first source, so the second handle may then be null or invalid.
  GdiObject* b = iMode == RGN_COPY ? a : ObjectOf(hrgnSrc2, ObjectKind::Region);
  if (!dst || !a || !b) return ERROR;
  // The handles are checked before the mode, so a bad handle reports ERROR even when the mode is
  // out of range too.
  if (iMode < RGN_AND || iMode > RGN_COPY) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return ERROR;
  }
  // The result is built before it is assigned, so the destination may be the same object as either
  // source.
  dst->region = iMode == RGN_COPY ? a->region : CombineRegions(a->region, b->region, iMode);
  return Complexity(dst->region);
}

// The region moves in place, and its complexity is reported after the move.
int WINAPI OffsetRgn(HRGN hrgn, int x, int y) {
  GdiObject* region = ObjectOf(hrgn, ObjectKind::Region);
  if (!region) return ERROR;
  OffsetRegion(region->region, x, y);
  return Complexity(region->region);
}

BOOL WINAPI PtInRegion(HRGN hrgn, int x, int y) {
  GdiObject* region = ObjectOf(hrgn, ObjectKind::Region);
  return region && RegionContains(region->region, x, y);
}

int WINAPI GetRgnBox(HRGN hrgn, LPRECT lprc) {
  GdiObject* region = ObjectOf(hrgn, ObjectKind::Region);
  if (!region || !lprc) return ERROR;
  RECTL bounds = RegionBounds(region->region);
  *lprc = {bounds.left, bounds.top, bounds.right, bounds.bottom};
  return Complexity(region->region);
}

// The region is copied; null removes the clip.
int WINAPI SelectClipRgn(HDC hdc, HRGN hrgn) {
  DeviceContext* dc = ContextOf(hdc);
  if (!dc) return ERROR;
  if (!hrgn) {
    dc->clipped = false;
    dc->clip.clear();
    return SIMPLEREGION;
  }
  GdiObject* region = ObjectOf(hrgn, ObjectKind::Region);
  if (!region) return ERROR;
  return SetClip(*dc, region->region);
}

int WINAPI IntersectClipRect(HDC hdc, int left, int top, int right, int bottom) {
  DeviceContext* dc = ContextOf(hdc);
  if (!dc) return ERROR;
  // An unclipped context starts from its whole surface, so the first call clips to the rectangle
  // intersected with the surface.
  return SetClip(*dc, CombineRegions(ClipOrSurface(*dc), RegionOf({left, top, right, bottom}), RGN_AND));
}

int WINAPI ExcludeClipRect(HDC hdc, int left, int top, int right, int bottom) {
  DeviceContext* dc = ContextOf(hdc);
  if (!dc) return ERROR;
  // An unclipped context starts from its whole surface, giving the surface minus the rectangle,
  // and afterwards the context counts as clipped.
  return SetClip(*dc, CombineRegions(ClipOrSurface(*dc), RegionOf({left, top, right, bottom}), RGN_DIFF));
}

int WINAPI GetClipBox(HDC hdc, LPRECT lprect) {
  DeviceContext* dc = ContextOf(hdc);
  if (!dc) return ERROR;
  if (!lprect) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return ERROR;
  }
  // An unclipped context reports the surface bounds. A context with no target reports the bounds
  // of the empty region and NULLREGION.
  Region region = ClipOrSurface(*dc);
  RECTL bounds = RegionBounds(region);
  *lprect = {bounds.left, bounds.top, bounds.right, bounds.bottom};
  return Complexity(region);
}

}  // extern "C"
