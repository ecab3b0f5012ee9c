// Stroking paths and lines. Cosmetic lines are one pixel wide, drawn up to
// but not including each segment's end point, optionally styled; geometric
// lines are polygons around each segment with their end caps and joins,
// filled together with the winding rule so that overlaps draw once.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine_raster.h"

namespace platform::gdi {
namespace {

// Pixels of a cosmetic line through the clip, with the line style: dashes
// and gaps of the style array (in pixels), or every other pixel.
class CosmeticPen {
 public:
  // The pen keeps a reference to op, so the RasterOp must outlive it. Style lengths below one are
  // raised to one, which keeps the style walk in Plot moving forward. The style array is used only
  // when LA_STYLED is set and it has entries.
  CosmeticPen(const RasterOp& op, const std::vector<RECTL>& clip, const LINEATTRS* attrs) : op_(op), spans_{clip} {
    if (attrs && (attrs->fl & LA_STYLED) && attrs->pstyle && attrs->cstyle)
      for (ULONG i = 0; i < attrs->cstyle; ++i) style_.push_back(std::max<LONG>(attrs->pstyle[i].l, 1));
    alternate_ = attrs && (attrs->fl & LA_ALTERNATE);
    gap_ = attrs && (attrs->fl & LA_STARTGAP);
  }
  // Called at the start of each contour, so the style pattern starts again with every figure.
  void ResetStyle() { position_ = 0; }
  void Segment(LONG x0, LONG y0, LONG x1, LONG y1) {
    // A segment reaching far outside the surface is cut first, so that
    // walking it stays bounded.
    RECTL limits = Limits();
    // For example, an 800 by 600 clip gives a reach of 4 * 800 + 16 = 3216 pixels. Only segments
    // longer than that in x or y are cut.
    LONG reach = 4 * std::max<LONG>(limits.right - limits.left, limits.bottom - limits.top) + 16;
    // The difference is taken in double so that it cannot overflow LONG when the end points lie at
    // opposite extremes.
    if (std::abs(static_cast<double>(x1) - x0) > reach || std::abs(static_cast<double>(y1) - y0) > reach)
      if (!Cut(x0, y0, x1, y1, limits)) return;
    WalkLine(x0, y0, x1, y1, [this](LONG x, LONG y) { Plot(x, y); });
  }

 private:
  // Bounding box of all clip rectangles. With no rectangles it is the empty rectangle at the
  // origin, so a long segment is cut down to the pixels around (0, 0).
  RECTL Limits() const {
    RECTL r = spans_.rects.empty() ? RECTL{0, 0, 0, 0} : spans_.rects.front();
    for (const RECTL& c : spans_.rects) r = {std::min(r.left, c.left), std::min(r.top, c.top), std::max(r.right, c.right), std::max(r.bottom, c.bottom)};
    return r;
  }
  // Liang-Barsky against the limits grown by a pixel.
  static bool Cut(LONG& x0, LONG& y0, LONG& x1, LONG& y1, const RECTL& r) {
    // t0 and t1 are the entry and exit parameters along the segment. They start at the whole
    // segment, t from 0 to 1.
    double t0 = 0, t1 = 1, dx = static_cast<double>(x1) - x0, dy = static_cast<double>(y1) - y0;
    double p[4] = {-dx, dx, -dy, dy};
    double q[4] = {x0 - (r.left - 1.0), (r.right + 1.0) - x0, y0 - (r.top - 1.0), (r.bottom + 1.0) - y0};
    for (int i = 0; i < 4; ++i) {
      // A zero p means the segment runs parallel to that edge. It is rejected only when it lies
      // wholly outside the edge.
      if (p[i] == 0) {
        if (q[i] < 0) return false;
        continue;
      }
      double t = q[i] / p[i];
      // Negative p means the segment crosses this edge going inward, so the edge can only raise
      // the entry parameter. Positive p can only lower the exit parameter.
      if (p[i] < 0) t0 = std::max(t0, t);
      else t1 = std::min(t1, t);
    }
    // An entry past the exit means the segment misses the grown rectangle.
    if (t0 > t1) return false;
    // The new start is held in temporaries because the end point is computed from the original x0
    // and y0.
    LONG nx0 = static_cast<LONG>(std::lround(x0 + t0 * dx)), ny0 = static_cast<LONG>(std::lround(y0 + t0 * dy));
    x1 = static_cast<LONG>(std::lround(x0 + t1 * dx)), y1 = static_cast<LONG>(std::lround(y0 + t1 * dy));
    x0 = nx0, y0 = ny0;
    return true;
  }
  void Plot(LONG x, LONG y) {
    // Pixels are on by default, so an unstyled pen draws every pixel.
    bool on = true;
    if (alternate_) {
      // Alternate style: even positions are on, odd are off, and LA_STARTGAP inverts that.
      on = (position_ % 2 == 0) != gap_;
    } else if (!style_.empty()) {
      LONG total = 0;
      for (LONG length : style_) total += length;
      // Dashes sit at even indexes and gaps at odd ones. For example, with style {3, 2}, position
      // 7 gives at = 2, index 0, so the pixel is on. Position 4 gives at = 1 at index 1, so it is
      // off.
      LONG at = position_ % total;
      size_t i = 0;
      while (at >= style_[i]) at -= style_[i++];
      on = (i % 2 == 0) != gap_;
    }
    // The position advances for every walked pixel, including clipped ones, so the pattern stays
    // anchored to the line and not to what is visible.
    ++position_;
    if (on) spans_.Span(y, x, x + 1, [this](LONG row, LONG a, LONG b) { op_.Span(row, a, b); });
  }

  const RasterOp& op_;
  SpanClip spans_;
  std::vector<LONG> style_;
  bool alternate_ = false, gap_ = false;
  LONG position_ = 0;
};

// Halves round upward, so both 2.5 and -2.5 move toward plus infinity (to 3 and -2).
LONG Round(double v) { return static_cast<LONG>(std::floor(v + 0.5)); }

void StrokeCosmetic(const std::vector<Contour>& lines, const RasterOp& op, const std::vector<RECTL>& clip,
                    const LINEATTRS* attrs) {
  CosmeticPen pen(op, clip, attrs);
  for (const Contour& line : lines) {
    pen.ResetStyle();
    size_t n = line.points.size();
    // Closed contours get one more segment, from the last point back to the first through the
    // modulo. A closed single point gives a zero-length segment.
    for (size_t i = 0; i + 1 < n + (line.closed ? 1 : 0); ++i) {
      PointD a = line.points[i], b = line.points[(i + 1) % n];
      pen.Segment(Round(a.x), Round(a.y), Round(b.x), Round(b.y));
    }
  }
}

// Twice the signed shoelace area. Only its sign is used, to find which way a polygon turns.
double Area(const std::vector<PointD>& p) {
  double area = 0;
  for (size_t i = 0; i < p.size(); ++i) area += p[i].x * p[(i + 1) % p.size()].y - p[(i + 1) % p.size()].x * p[i].y;
  return area;
}

// Every piece turns the same way, so that the winding rule unites them.
void AddPiece(std::vector<Contour>& pieces, std::vector<PointD> points) {
  // Pieces with negative area are reversed so that every piece has a non-negative area.
  if (Area(points) < 0) std::reverse(points.begin(), points.end());
  pieces.push_back({std::move(points), true});
}

void AddDisc(std::vector<Contour>& pieces, PointD c, double radius) {
  // About one vertex per two pixels of circumference, kept between 8 and 128. For example, radius
  // 5 gives ceil(31.4 / 2) = 16 steps.
  int steps = std::clamp(static_cast<int>(std::ceil(2 * std::numbers::pi * radius / 2)), 8, 128);
  std::vector<PointD> points;
  for (int i = 0; i < steps; ++i) {
    double a = 2 * std::numbers::pi * i / steps;
    points.push_back({c.x + radius * std::cos(a), c.y + radius * std::sin(a)});
  }
  AddPiece(pieces, std::move(points));
}

// The polygons that make up a geometric line of the given width.
std::vector<Contour> Outline(const std::vector<Contour>& lines, double width, ULONG join, ULONG cap) {
  std::vector<Contour> pieces;
  // h is the half width: each side of a segment is offset by h along its normal.
  double h = width / 2;
  for (const Contour& line : lines) {
    std::vector<PointD> pts;
    // Consecutive duplicate points are dropped so that no segment has zero length, which would
    // divide by zero below.
    for (PointD p : line.points)
      if (pts.empty() || p.x != pts.back().x || p.y != pts.back().y) pts.push_back(p);
    // A closed contour that repeats its first point at the end loses the copy, so the closing
    // segment is not doubled.
    if (line.closed && pts.size() > 1 && pts.front().x == pts.back().x && pts.front().y == pts.back().y) pts.pop_back();
    // A contour that shrinks to one point draws only its cap: a disc for round caps, an
    // axis-aligned square of side width for square caps, and nothing for flat caps.
    if (pts.size() == 1) {
      if (cap == ENDCAP_ROUND) AddDisc(pieces, pts[0], h);
      if (cap == ENDCAP_SQUARE) AddPiece(pieces, {{pts[0].x - h, pts[0].y - h}, {pts[0].x + h, pts[0].y - h}, {pts[0].x + h, pts[0].y + h}, {pts[0].x - h, pts[0].y + h}});
      continue;
    }
    size_t segments = line.closed ? pts.size() : pts.size() - 1;
    std::vector<PointD> normals;
    for (size_t i = 0; i < segments; ++i) {
      PointD a = pts[i], b = pts[(i + 1) % pts.size()];
      double length = std::hypot(b.x - a.x, b.y - a.y);
      // u is the unit direction and n the left normal scaled to the half width, so each segment
      // becomes a rectangle of the full width.
      PointD u = {(b.x - a.x) / length, (b.y - a.y) / length}, n = {-u.y * h, u.x * h};
      normals.push_back(n);
      // Square caps are made by stretching the first and last segments by half the width beyond
      // the contour's ends.
      if (!line.closed && cap == ENDCAP_SQUARE) {
        if (i == 0) a = {a.x - u.x * h, a.y - u.y * h};
        if (i + 1 == segments) b = {b.x + u.x * h, b.y + u.y * h};
      }
      AddPiece(pieces, {{a.x + n.x, a.y + n.y}, {b.x + n.x, b.y + n.y}, {b.x - n.x, b.y - n.y}, {a.x - n.x, a.y - n.y}});
    }
    for (size_t i = 0; i < pts.size(); ++i) {
      // Only the first and last points of an open contour are ends. They take the cap instead of a
      // join.
      bool end = !line.closed && (i == 0 || i + 1 == pts.size());
      if (end) {
        if (cap == ENDCAP_ROUND) AddDisc(pieces, pts[i], h);
        continue;
      }
      if (join == JOIN_ROUND) {
        AddDisc(pieces, pts[i], h);
        continue;
      }
      // Any join other than round becomes a bevel. It is drawn as a triangle from the vertex to
      // the offsets of the incoming and outgoing normals on each side. The side that lies inside
      // the segments' union adds nothing under the winding rule.
      PointD n1 = normals[(i + segments - 1) % segments], n2 = normals[i % segments], v = pts[i];
      for (double side : {1.0, -1.0})
        AddPiece(pieces, {v, {v.x + side * n1.x, v.y + side * n1.y}, {v.x + side * n2.x, v.y + side * n2.y}});
    }
  }
  return pieces;
}

// Lines whose width is one pixel or less are drawn as cosmetic lines even when they are marked
// geometric.
bool IsGeometric(const LINEATTRS* attrs) { return attrs && (attrs->fl & LA_GEOMETRIC) && attrs->elWidth.e > 1.0f; }

BOOL Stroke(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, BRUSHOBJ* pbo, POINTL* pptlBrushOrg, LINEATTRS* attrs,
            MIX mix) {
  std::vector<Contour> lines;
  if (!ReadableClip(pco) || !FlattenPath(ppo, lines)) return FALSE;
  RasterOp op;
  if (!PrepareRasterOp(op, pso, nullptr, nullptr, nullptr, pbo, pptlBrushOrg, Rop4OfMix(mix))) return FALSE;
  // The clip rectangles are limited to the clip's bounds within the surface.
  std::vector<RECTL> clip = ClipRects(pco, ClipBounds(pco, SurfaceBounds(*pso)));
  if (IsGeometric(attrs))
    FillPolygons(Outline(lines, attrs->elWidth.e, attrs->iJoin, attrs->iEndCap), true, clip, op);
  else
    StrokeCosmetic(lines, op, clip, attrs);
  return TRUE;
}

}  // namespace
}  // namespace platform::gdi

using namespace platform::gdi;

extern "C" {

// Geometric widths are in device pixels here: the engine receives paths
// already in device coordinates and no transform.
BOOL APIENTRY EngStrokePath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, XFORMOBJ* pxo, BRUSHOBJ* pbo,
                            POINTL* pptlBrushOrg, LINEATTRS* plineattrs, MIX mix) {
  return Stroke(pso, ppo, pco, pbo, pptlBrushOrg, plineattrs, mix);
}

BOOL APIENTRY EngStrokeAndFillPath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, XFORMOBJ* pxo, BRUSHOBJ* pboStroke,
                                   LINEATTRS* plineattrs, BRUSHOBJ* pboFill, POINTL* pptlBrushOrg, MIX mixFill,
                                   FLONG flOptions) {
  // Fills first and then strokes over the fill. The stroke is skipped when the fill fails. Both
  // use the fill mix.
  return EngFillPath(pso, ppo, pco, pboFill, pptlBrushOrg, mixFill, flOptions) &&
         Stroke(pso, ppo, pco, pboStroke, pptlBrushOrg, plineattrs, mixFill);
}

BOOL APIENTRY EngLineTo(SURFOBJ* pso, CLIPOBJ* pco, BRUSHOBJ* pbo, LONG x1, LONG y1, LONG x2, LONG y2,
                        RECTL* prclBounds, MIX mix) {
  if (!ReadableClip(pco)) return FALSE;
  RasterOp op;
  if (!PrepareRasterOp(op, pso, nullptr, nullptr, nullptr, pbo, nullptr, Rop4OfMix(mix))) return FALSE;
  // Has no line attributes, so the line is solid and one pixel wide. Its last pixel is left out as
  // with every cosmetic segment.
  CosmeticPen pen(op, ClipRects(pco, ClipBounds(pco, SurfaceBounds(*pso))), nullptr);
  pen.Segment(x1, y1, x2, y2);
  return TRUE;
}

}  // extern "C"
