// Path objects: figures of lines and cubic Bézier curves in 28.4 fixed
// point, built with the PATHOBJ_b* calls and read back by enumeration.
#include <algorithm>
#include <cmath>
#include <mutex>
#include <unordered_map>

#include "engine_raster.h"

namespace platform::gdi {
namespace {

// A run holds consecutive points of one kind. A Bézier run holds groups of three: two control
// points and an end point, each curve starting where the one before it ended.
struct Run {
  bool bezier = false;
  std::vector<POINTFIX> points;
};

// The start point is kept apart from the runs, so a figure made only by a move has a point but no
// runs.
struct Figure {
  POINTFIX start = {};
  std::vector<Run> runs;
  bool closed = false;
};

struct PathRecord {
  PATHOBJ po;  // first, so that the PATHOBJ a driver holds leads back here
  std::vector<Figure> figures;
  // These are the figure and run indexes that PATHOBJ_bEnum hands out next.
  size_t figure = 0, run = 0;  // enumeration
  // This buffer backs PATHDATA::pptfx, and it is refilled by the next PATHOBJ_bEnum call.
  std::vector<POINTFIX> enumerated;
  POINTFIX current = {};
  // Until the first PATHOBJ_bMoveTo there is no current point, and adding lines or curves fails.
  bool hasCurrent = false;
};

std::mutex pathsLock;
// The map is keyed by the address of each record's PATHOBJ. It is allocated on first use and never
// freed.
std::unordered_map<const PATHOBJ*, std::unique_ptr<PathRecord>>& Paths() {
  static auto* paths = new std::unordered_map<const PATHOBJ*, std::unique_ptr<PathRecord>>;
  return *paths;
}

// The lock covers only the lookup. The record that is returned is then used without it.
PathRecord* RecordOf(const PATHOBJ* ppo) {
  std::lock_guard guard(pathsLock);
  auto found = Paths().find(ppo);
  if (found == Paths().end()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return found->second.get();
}

// The figure lines and curves are added to; a figure is begun at the
// current point when the last one was closed.
Figure* OpenFigure(PathRecord& path) {
  if (!path.hasCurrent) return nullptr;
  // After a close, PATHOBJ_bCloseFigure has set the current point to that figure's start, so the
  // new figure begins there.
  if (path.figures.empty() || path.figures.back().closed) {
    path.figures.push_back({});
    path.figures.back().start = path.current;
  }
  return &path.figures.back();
}

BOOL AddRun(PATHOBJ* ppo, POINTFIX* pptfx, ULONG count, bool bezier) {
  PathRecord* path = RecordOf(ppo);
  if (!path) return FALSE;
  Figure* figure = OpenFigure(*path);
  // Curves need a whole number of three-point groups. For example, 6 points are accepted and 4 are
  // refused.
  if (!figure || (count && !pptfx) || (bezier && count % 3)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // A zero count succeeds, but OpenFigure may already have begun a figure.
  if (!count) return TRUE;
  // Calls of the same kind in a row extend one run, so enumeration reports them as a single
  // record.
  if (figure->runs.empty() || figure->runs.back().bezier != bezier) figure->runs.push_back({bezier, {}});
  figure->runs.back().points.insert(figure->runs.back().points.end(), pptfx, pptfx + count);
  path->current = pptfx[count - 1];
  if (bezier) path->po.fl |= PO_BEZIERS;
  // cCurves counts the calls that added points, not the segments they added.
  ++path->po.cCurves;
  return TRUE;
}

// In 28.4 fixed point a unit is 1/16 pixel, so 24 becomes 1.5.
PointD Pixels(POINTFIX p) { return {p.x / 16.0, p.y / 16.0}; }

// Subdivides a curve finely enough that the chords stay within a
// quarter pixel of it.
void FlattenBezier(PointD p0, PointD p1, PointD p2, PointD p3, std::vector<PointD>& out) {
  // The larger second difference of the control polygon bounds how far the curve can bend. The
  // step count grows with the square root of that bound. A second difference of 16 in x gives
  // deviation 12, then sqrt(48) ≈ 6.93, so 7 steps.
  double ddx = std::max(std::abs(p0.x - 2 * p1.x + p2.x), std::abs(p1.x - 2 * p2.x + p3.x));
  double ddy = std::max(std::abs(p0.y - 2 * p1.y + p2.y), std::abs(p1.y - 2 * p2.y + p3.y));
  double deviation = std::sqrt(ddx * ddx + ddy * ddy) * 0.75;
  int steps = std::clamp(static_cast<int>(std::ceil(std::sqrt(deviation / 0.25))), 1, 1024);
  // The loop starts at t = 1/steps because p0 is already the contour's last point. At i == steps
  // the result is exactly p3.
  for (int i = 1; i <= steps; ++i) {
    double t = static_cast<double>(i) / steps, u = 1 - t;
    double a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, d = t * t * t;
    out.push_back({a * p0.x + b * p1.x + c * p2.x + d * p3.x, a * p0.y + b * p1.y + c * p2.y + d * p3.y});
  }
}

}  // namespace

bool FlattenPath(const PATHOBJ* ppo, std::vector<Contour>& out) {
  PathRecord* path = RecordOf(ppo);
  if (!path) return false;
  for (const Figure& figure : path->figures) {
    Contour line;
    line.closed = figure.closed;
    // Every contour begins at its figure's start point, even when the figure has no runs.
    line.points.push_back(Pixels(figure.start));
    for (const Run& run : figure.runs) {
      if (!run.bezier) {
        for (POINTFIX p : run.points) line.points.push_back(Pixels(p));
        continue;
      }
      // Each group of three points flattens from the point the contour has reached so far.
      for (size_t i = 0; i + 2 < run.points.size(); i += 3)
        FlattenBezier(line.points.back(), Pixels(run.points[i]), Pixels(run.points[i + 1]), Pixels(run.points[i + 2]),
                      line.points);
    }
    out.push_back(std::move(line));
  }
  return true;
}

}  // namespace platform::gdi

using namespace platform::gdi;

extern "C" {

PATHOBJ* APIENTRY EngCreatePath(VOID) {
  auto record = std::make_unique<PathRecord>();
  PATHOBJ* ppo = &record->po;
  std::lock_guard guard(pathsLock);
  // The record lives on the heap behind a unique_ptr, so the key address stays valid when the map
  // rehashes.
  Paths().emplace(ppo, std::move(record));
  return ppo;
}

VOID APIENTRY EngDeletePath(PATHOBJ* ppo) {
  std::lock_guard guard(pathsLock);
  if (!Paths().erase(ppo)) SetLastError(ERROR_INVALID_PARAMETER);
}

// Moving ends an open figure without closing it.
BOOL APIENTRY PATHOBJ_bMoveTo(PATHOBJ* ppo, POINTFIX ptfx) {
  PathRecord* path = RecordOf(ppo);
  if (!path) return FALSE;
  // Moving twice in a row leaves only the second figure, while closed figures are kept.
  if (!path->figures.empty() && !path->figures.back().closed && path->figures.back().runs.empty())
    path->figures.pop_back();  // a figure of nothing but its start point
  path->figures.push_back({});
  path->figures.back().start = ptfx;
  path->current = ptfx;
  path->hasCurrent = true;
  return TRUE;
}

BOOL APIENTRY PATHOBJ_bPolyLineTo(PATHOBJ* ppo, POINTFIX* pptfx, ULONG cptfx) {
  return AddRun(ppo, pptfx, cptfx, false);
}

BOOL APIENTRY PATHOBJ_bPolyBezierTo(PATHOBJ* ppo, POINTFIX* pptfx, ULONG cptfx) {
  return AddRun(ppo, pptfx, cptfx, true);
}

BOOL APIENTRY PATHOBJ_bCloseFigure(PATHOBJ* ppo) {
  PathRecord* path = RecordOf(ppo);
  if (!path) return FALSE;
  if (path->figures.empty()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Closing adds no point; the closing edge is implied by the PD_CLOSEFIGURE flag.
  path->figures.back().closed = true;
  path->current = path->figures.back().start;
  return TRUE;
}

VOID APIENTRY PATHOBJ_vEnumStart(PATHOBJ* ppo) {
  // An unknown path leaves nothing to reset, and RecordOf sets the error.
  if (PathRecord* path = RecordOf(ppo)) path->figure = path->run = 0;
}

// One record per run of lines or curves; the first of a figure begins with
// its start point, the last carries the end (and close) flags.
BOOL APIENTRY PATHOBJ_bEnum(PATHOBJ* ppo, PATHDATA* ppd) {
  PathRecord* path = RecordOf(ppo);
  if (!path || !ppd) {
    if (path) SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *ppd = {};
  // Past the last figure, the record is left zeroed and the call returns FALSE.
  if (path->figure >= path->figures.size()) return FALSE;
  const Figure& figure = path->figures[path->figure];
  path->enumerated.clear();
  // A figure's first record begins with its start point. A figure with no runs gives one record
  // holding only that point.
  if (path->run == 0) {
    ppd->flags |= PD_BEGINSUBPATH | PD_RESETSTYLE;
    path->enumerated.push_back(figure.start);
  }
  if (path->run < figure.runs.size()) {
    const Run& run = figure.runs[path->run];
    if (run.bezier) ppd->flags |= PD_BEZIERS;
    path->enumerated.insert(path->enumerated.end(), run.points.begin(), run.points.end());
  }
  // The run index advances here. When no runs are left, this record ends the figure and the next
  // call moves on to the following figure.
  if (++path->run >= figure.runs.size()) {
    ppd->flags |= PD_ENDSUBPATH | (figure.closed ? PD_CLOSEFIGURE : 0);
    ++path->figure;
    path->run = 0;
  }
  ppd->count = static_cast<ULONG>(path->enumerated.size());
  ppd->pptfx = path->enumerated.data();
  // This returns FALSE on the last record even though that record holds data, which tells the
  // caller nothing follows.
  return path->figure < path->figures.size();
}

VOID APIENTRY PATHOBJ_vGetBounds(PATHOBJ* ppo, PRECTFX prectfx) {
  PathRecord* path = RecordOf(ppo);
  if (!path || !prectfx) return;
  bool any = false;
  RECTFX bounds = {};
  auto add = [&](POINTFIX p) {
    // The first point seeds the bounds, so the zeroed start does not pull them toward the origin.
    // An empty path gives an all-zero rectangle.
    if (!any) bounds = {p.x, p.y, p.x, p.y};
    bounds = {std::min(bounds.xLeft, p.x), std::min(bounds.yTop, p.y), std::max(bounds.xRight, p.x),
              std::max(bounds.yBottom, p.y)};
    any = true;
  };
  for (const Figure& figure : path->figures) {
    add(figure.start);
    for (const Run& run : figure.runs)
      for (POINTFIX p : run.points) add(p);
  }
  *prectfx = bounds;
}

}  // extern "C"
