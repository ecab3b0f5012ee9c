// Filling paths: polygons scanned row by row at pixel centres, with the
// alternate (even-odd) or winding (non-zero) rule.
#include <algorithm>
#include <cmath>

#include "engine_raster.h"

namespace platform::gdi {
namespace {

// Stored with y0 below y1 on the page; direction keeps the original orientation for the winding
// count.
struct Edge {
  double x0, y0, x1, y1;
  int direction;  // +1 downwards, -1 upwards
};

}  // namespace

// An edge is active on row y when y0 <= y < y1, and spans go through SpanClip to op.
void FillPolygons(const std::vector<Contour>& polygons, bool winding, const std::vector<RECTL>& clip,
                  const RasterOp& op) {
  if (clip.empty()) return;
  std::vector<Edge> edges;
  double top = 1e300, bottom = -1e300;
  for (const Contour& polygon : polygons) {
    size_t n = polygon.points.size();
    for (size_t i = 0; i < n; ++i) {
      PointD a = polygon.points[i], b = polygon.points[(i + 1) % n];
      // Horizontal edges never cross a row, and an edge with a non-finite coordinate is dropped.
      if (a.y == b.y || !std::isfinite(a.x + a.y + b.x + b.y)) continue;
      edges.push_back(a.y < b.y ? Edge{a.x, a.y, b.x, b.y, 1} : Edge{b.x, b.y, a.x, a.y, -1});
      top = std::min(top, edges.back().y0);
      bottom = std::max(bottom, edges.back().y1);
    }
  }
  if (edges.empty()) return;
  SpanClip spans{clip};
  RECTL limits = clip.front();
  // The bounding box of all clip rectangles limits both the rows and the spans.
  for (const RECTL& r : clip) limits = {std::min(limits.left, r.left), std::min(limits.top, r.top),
                                        std::max(limits.right, r.right), std::max(limits.bottom, r.bottom)};
  // Rows run from ceil(top) up to, but not including, ceil(bottom): top 2.3 and bottom 5.0 scan
  // rows 3 and 4.
  LONG firstRow = static_cast<LONG>(std::max<double>(std::ceil(top), limits.top));
  LONG lastRow = static_cast<LONG>(std::min<double>(std::ceil(bottom), limits.bottom));
  // Sorted by y0, so edges become active in order as y grows.
  std::sort(edges.begin(), edges.end(), [](const Edge& a, const Edge& b) { return a.y0 < b.y0; });
  std::vector<std::pair<double, int>> crossings;
  size_t nextEdge = 0;
  std::vector<const Edge*> active;
  for (LONG y = firstRow; y < lastRow; ++y) {
    while (nextEdge < edges.size() && edges[nextEdge].y0 <= y) active.push_back(&edges[nextEdge++]);
    active.erase(std::remove_if(active.begin(), active.end(), [y](const Edge* e) { return e->y1 <= y; }),
                 active.end());
    crossings.clear();
    for (const Edge* e : active) {
      if (e->y0 > y) continue;
      // Linear interpolation of the edge's x at row y.
      double x = e->x0 + (y - e->y0) * (e->x1 - e->x0) / (e->y1 - e->y0);
      crossings.emplace_back(x, e->direction);
    }
    std::sort(crossings.begin(), crossings.end());
    int count = 0;
    for (size_t i = 0; i + 1 < crossings.size(); ++i) {
      // Even-odd counts every crossing, and winding sums directions. For two nested squares drawn
      // the same way, the counts 1, 2, 1 all fill, while the alternate rule gives 1, 0, 1 and
      // leaves a hole.
      count += winding ? crossings[i].second : 1;
      bool inside = winding ? count != 0 : (count & 1);
      if (!inside) continue;
      // Half-open from ceil(left) to ceil(right): crossings at 2.5 and 6.0 fill pixels 3, 4 and 5.
      double left = std::max<double>(std::ceil(crossings[i].first), limits.left);
      double right = std::min<double>(std::ceil(crossings[i + 1].first), limits.right);
      if (left < right)
        spans.Span(y, static_cast<LONG>(left), static_cast<LONG>(right),
                   [&op](LONG row, LONG x0, LONG x1) { op.Span(row, x0, x1); });
    }
  }
}

}  // namespace platform::gdi

using namespace platform::gdi;

extern "C" {

// The clip and path are checked before the raster op is prepared. FP_WINDINGMODE selects the rule,
// and the clip is cut to the surface's bounds.
BOOL APIENTRY EngFillPath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, BRUSHOBJ* pbo, POINTL* pptlBrushOrg, MIX mix,
                          FLONG flOptions) {
  std::vector<Contour> polygons;
  if (!ReadableClip(pco) || !FlattenPath(ppo, polygons)) return FALSE;
  RasterOp op;
  if (!PrepareRasterOp(op, pso, nullptr, nullptr, nullptr, pbo, pptlBrushOrg, Rop4OfMix(mix))) return FALSE;
  FillPolygons(polygons, (flOptions & FP_WINDINGMODE) != 0, ClipRects(pco, ClipBounds(pco, SurfaceBounds(*pso))), op);
  return TRUE;
}

}  // extern "C"
