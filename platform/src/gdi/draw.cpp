// Lines, shapes, paths and fills on a device context. Shapes become path
// figures in device coordinates (28.4 fixed point) that are filled with the
// brush and stroked with the pen; between BeginPath and EndPath they are
// recorded instead. Each call goes to the driver's hooked entry or to the
// engine.
#include <algorithm>
#include <cmath>

#include "context.h"

namespace platform::gdi {
namespace {

// Pixels become 28.4 fixed point by multiplying by 16, for example (3, -2) becomes (48, -32).
POINTFIX Fix(LONG x, LONG y) { return {x * 16, y * 16}; }

// Needs at least one point: the first is the start and the rest form one run. A single point gives
// a figure with no runs, a bare move, which UsePath later drops.
PathFigure FigureOf(const POINT* points, size_t count, bool closed, bool beziers = false) {
  PathFigure figure;
  figure.start = Fix(points[0].x, points[0].y);
  std::vector<POINTFIX> rest;
  for (size_t i = 1; i < count; ++i) rest.push_back(Fix(points[i].x, points[i].y));
  if (!rest.empty()) figure.runs.push_back({beziers, std::move(rest)});
  figure.closed = closed;
  return figure;
}

// The outline GDI gives a rectangle or ellipse: its right and bottom edges
// are exclusive, so the shape spans left..right-1 and top..bottom-1.
RECTL ShapeBox(int left, int top, int right, int bottom, LONG inset) {
  // Ordered swaps reversed edges first. For example, (10,10,20,30) with inset 0 gives
  // 10,10..19,29, and with inset 2 gives 12,12..17,27.
  RECTL r = Ordered({left, top, right, bottom});
  return {r.left + inset, r.top + inset, r.right - 1 - inset, r.bottom - 1 - inset};
}

PathFigure RectangleFigure(const RECTL& box) {
  POINT points[4] = {{box.left, box.top}, {box.right, box.top}, {box.right, box.bottom}, {box.left, box.bottom}};
  return FigureOf(points, 4, true);
}

// Four Bézier quarters; the control distance 0.5523 of the radius keeps
// them within a hundredth of a pixel of the ellipse at printer sizes.
PathFigure EllipseFigure(const RECTL& box) {
  // For example, box 0,0..100,50 gives centre (50,25) and radii 50 and 25, so the start (100,25)
  // becomes (1600,400) in 28.4. The four curves go from the right point to the bottom, left and
  // top points and back, and each point is rounded to the nearest sixteenth.
  double cx = (box.left + box.right) / 2.0, cy = (box.top + box.bottom) / 2.0;
  double rx = (box.right - box.left) / 2.0, ry = (box.bottom - box.top) / 2.0, k = 0.5522847498;
  auto fix = [](double x, double y) { return POINTFIX{static_cast<FIX>(std::lround(x * 16)), static_cast<FIX>(std::lround(y * 16))}; };
  PathFigure figure;
  figure.start = fix(cx + rx, cy);
  figure.runs.push_back({true,
                         {fix(cx + rx, cy + k * ry), fix(cx + k * rx, cy + ry), fix(cx, cy + ry),
                          fix(cx - k * rx, cy + ry), fix(cx - rx, cy + k * ry), fix(cx - rx, cy),
                          fix(cx - rx, cy - k * ry), fix(cx - k * rx, cy - ry), fix(cx, cy - ry),
                          fix(cx + k * rx, cy - ry), fix(cx + rx, cy - k * ry), fix(cx + rx, cy)}});
  figure.closed = true;
  return figure;
}

// A path object of figures moved by a band's origin.
class PathObject {
 public:
  PathObject(const std::vector<PathFigure>& figures, POINTL band) : ppo_(EngCreatePath()) {
    // The band origin is in pixels and the points are in 28.4, so it is scaled by 16; a band at y
    // 1000 subtracts 16000 from every y.
    auto shift = [band](POINTFIX p) { return POINTFIX{p.x - band.x * 16, p.y - band.y * 16}; };
    for (const PathFigure& figure : figures) {
      PATHOBJ_bMoveTo(ppo_, shift(figure.start));
      for (const auto& [beziers, points] : figure.runs) {
        std::vector<POINTFIX> moved;
        for (POINTFIX p : points) moved.push_back(shift(p));
        // Only whole curves are added: the point count is rounded down to a multiple of three, for
        // example 7 becomes 6.
        if (beziers)
          PATHOBJ_bPolyBezierTo(ppo_, moved.data(), static_cast<ULONG>(moved.size() / 3 * 3));
        else
          PATHOBJ_bPolyLineTo(ppo_, moved.data(), static_cast<ULONG>(moved.size()));
      }
      if (figure.closed) PATHOBJ_bCloseFigure(ppo_);
    }
  }
  ~PathObject() { EngDeletePath(ppo_); }
  PathObject(const PathObject&) = delete;
  PathObject& operator=(const PathObject&) = delete;
  PATHOBJ* get() const { return ppo_; }

 private:
  PATHOBJ* ppo_;
};

// The pen of a context as line attributes: cosmetic (one pixel, styled in
// steps of the device's style length) or geometric with its caps and joins.
struct PenPlan {
  // False means the context has no pen, or a PS_NULL pen, so nothing is stroked.
  bool draws = false;
  bool geometric = false;
  float width = 1;
  ULONG join = JOIN_ROUND, cap = ENDCAP_ROUND;
  std::vector<LONG> style;
  COLORREF color = 0;
  LONG inset = 0;  // PS_INSIDEFRAME keeps a shape's pen inside its box
  // Only a drawing, one-pixel, unstyled pen qualifies for the DrvLineTo path in DrawLine.
  bool Plain() const { return draws && !geometric && style.empty(); }
};

// Pens wider than one pixel are geometric; caps and joins fall back to round for unrecognised
// bits.
PenPlan PenOf(const DeviceContext& dc) {
  PenPlan plan;
  GdiObject* pen = ObjectOf(dc.pen, ObjectKind::Pen);
  if (!pen || (pen->penStyle & PS_STYLE_MASK) == PS_NULL) return plan;
  plan.draws = true;
  plan.color = pen->color;
  plan.geometric = pen->penWidth > 1;
  plan.width = static_cast<float>(std::max<LONG>(pen->penWidth, 1));
  switch (pen->penStyle & PS_ENDCAP_MASK) {
    case PS_ENDCAP_SQUARE: plan.cap = ENDCAP_SQUARE; break;
    case PS_ENDCAP_FLAT: plan.cap = ENDCAP_BUTT; break;
    default: plan.cap = ENDCAP_ROUND;
  }
  switch (pen->penStyle & PS_JOIN_MASK) {
    case PS_JOIN_BEVEL: plan.join = JOIN_BEVEL; break;
    case PS_JOIN_MITER: plan.join = JOIN_MITER; break;
    default: plan.join = JOIN_ROUND;
  }
  // Half the width, rounded down: a 5-pixel inside-frame pen moves the outline in by 2 on each
  // side.
  if ((pen->penStyle & PS_STYLE_MASK) == PS_INSIDEFRAME) plan.inset = pen->penWidth / 2;
  LONG unit = 1;
  // The dash unit is the device's style step ratio, at least 1; for example, denStyleStep 3 over
  // xStyleStep 1 gives 3, turning PS_DASH {6,2} into {18,6}.
  if (dc.instance.gdiInfo.xStyleStep > 0) unit = std::max<LONG>(1, dc.instance.gdiInfo.denStyleStep / dc.instance.gdiInfo.xStyleStep);
  // Dash styles are built only for cosmetic pens, so a geometric pen is always stroked solid here.
  if (!plan.geometric) {
    switch (pen->penStyle & PS_STYLE_MASK) {
      case PS_DASH: plan.style = {6, 2}; break;
      case PS_DOT: plan.style = {1, 1}; break;
      case PS_DASHDOT: plan.style = {3, 2, 1, 2}; break;
      case PS_DASHDOTDOT: plan.style = {3, 1, 1, 1, 1, 1}; break;
      default: break;
    }
    for (LONG& length : plan.style) length *= unit;
  }
  return plan;
}

// attrs.pstyle points into the caller's style vector, so that vector must stay alive for as long
// as attrs is used; in DrawFigures both live in the same band lambda.
LINEATTRS AttrsOf(const PenPlan& pen, std::vector<FLOAT_LONG>& style) {
  LINEATTRS attrs = {};
  for (LONG length : pen.style) style.push_back(FLOAT_LONG{.l = length});
  if (pen.geometric) {
    attrs.fl = LA_GEOMETRIC;
    attrs.elWidth.e = pen.width;
  } else {
    attrs.elWidth.l = 1;
  }
  attrs.iJoin = pen.join;
  attrs.iEndCap = pen.cap;
  attrs.eMiterLimit = 10.0f;
  if (!style.empty()) {
    attrs.fl |= LA_STYLED;
    attrs.cstyle = static_cast<ULONG>(style.size());
    attrs.pstyle = style.data();
  }
  return attrs;
}

// The same ROP2 fills both the foreground and background bytes of the mix; for example, R2_COPYPEN
// (13) gives 0x0D0D.
MIX MixOf(int rop2) { return static_cast<MIX>(rop2 | rop2 << 8); }

// Fills with the brush and strokes with the pen whatever of the two the
// context has.
BOOL DrawFigures(DeviceContext& dc, std::vector<PathFigure> figures, bool fill, bool stroke) {
  // While a path is being recorded, shapes only add their figures, and nothing is drawn.
  if (dc.pathState == DeviceContext::PathState::Recording) {
    dc.path.insert(dc.path.end(), figures.begin(), figures.end());
    return TRUE;
  }
  DrawState state;
  if (!TakeState(dc, state)) return FALSE;
  std::optional<BrushSpec> brush;
  if (fill) brush = BrushSpecOf(dc.brush, dc.bkColor, dc.bkMode == TRANSPARENT, state);
  PenPlan pen = stroke ? PenOf(dc) : PenPlan{};
  // With neither a brush nor a pen there is nothing to draw, and that counts as success.
  if (!brush && !pen.draws) return TRUE;
  bool transparentHatch = brush && brush->kind == BrushSpec::Kind::Hatch && dc.bkMode == TRANSPARENT;
  // A hatch in TRANSPARENT mode gets R2_NOP as its background mix, so the gaps between hatch lines
  // leave the destination as it is.
  MIX fillMix = static_cast<MIX>(dc.rop2 | (transparentHatch ? R2_NOP : dc.rop2) << 8);
  MIX penMix = MixOf(dc.rop2);
  FLONG fillMode = dc.fillMode == WINDING ? FP_WINDINGMODE : FP_ALTERNATEMODE;
  // The lambda copies its captures, so it reaches the context through this pointer rather than
  // through a copy; the context must still exist when a journaled call is replayed.
  DeviceContext* context = &dc;
  // Each replay builds its own path, clip and engine brushes for its band, and they are destroyed
  // when the lambda returns.
  return Draw(dc, [=](const POINTL& band) {
    SURFOBJ* pso = state.target.pso;
    PathObject path(figures, band);
    BandClip clip(state, band);
    POINTL origin = Shift(state.brushOrigin, band);
    std::vector<FLOAT_LONG> style;
    LINEATTRS attrs = AttrsOf(pen, style);
    BrushSpec penSpec;
    penSpec.color = pen.color;
    EngineBrush penBrush(penSpec, pso, state.target.palette);
    if (brush) {
      EngineBrush fillBrush(*brush, pso, state.target.palette);
      // With both a pen and a brush, one stroke-and-fill call is made; with only a brush, a fill;
      // with only a pen, a stroke.
      if (pen.draws)
        return Route<PFN_DrvStrokeAndFillPath>(*context, pso, HOOK_STROKEANDFILLPATH, INDEX_DrvStrokeAndFillPath,
                                               EngStrokeAndFillPath, path.get(), clip.get(), nullptr, penBrush.get(),
                                               &attrs, fillBrush.get(), &origin, fillMix, fillMode);
      return Route<PFN_DrvFillPath>(*context, pso, HOOK_FILLPATH, INDEX_DrvFillPath, EngFillPath, path.get(),
                                    clip.get(), fillBrush.get(), &origin, fillMix, fillMode);
    }
    return Route<PFN_DrvStrokePath>(*context, pso, HOOK_STROKEPATH, INDEX_DrvStrokePath, EngStrokePath, path.get(),
                                    clip.get(), nullptr, penBrush.get(), &origin, &attrs, penMix);
  });
}

// A plain one-pixel line goes to DrvLineTo where the surface hooks it.
BOOL DrawLine(DeviceContext& dc, POINT from, POINT to) {
  PenPlan pen = PenOf(dc);
  // A styled, wide or null pen, and any line drawn while a path is recorded, is turned into a
  // two-point open figure and handled by DrawFigures.
  if (!pen.Plain() || dc.pathState == DeviceContext::PathState::Recording) {
    POINT points[2] = {from, to};
    return DrawFigures(dc, {FigureOf(points, 2, false)}, false, true);
  }
  DrawState state;
  if (!TakeState(dc, state)) return FALSE;
  MIX mix = MixOf(dc.rop2);
  DeviceContext* context = &dc;
  return Draw(dc, [=](const POINTL& band) {
    SURFOBJ* pso = state.target.pso;
    BandClip clip(state, band);
    BrushSpec spec;
    spec.color = pen.color;
    EngineBrush brush(spec, pso, state.target.palette);
    // The bounds include the end pixel; for example, (2,3) to (5,8) gives 2,3..6,9 before the band
    // shift.
    RECTL bounds = Shift(Ordered({from.x, from.y, to.x + 1, to.y + 1}), band);
    return Route<PFN_DrvLineTo>(*context, pso, HOOK_LINETO, INDEX_DrvLineTo, EngLineTo, clip.get(), brush.get(),
                                from.x - band.x, from.y - band.y, to.x - band.x, to.y - band.y, &bounds, mix);
  });
}

// Sets ERROR_INVALID_PARAMETER for a null array or too few points.
bool ValidPoints(const void* points, int count, int minimum) {
  if (points && count >= minimum) return true;
  SetLastError(ERROR_INVALID_PARAMETER);
  return false;
}

// A block transfer of the context's brush (or a given one) over a
// rectangle: DrvBitBlt where the surface hooks it.
BOOL FillWithBrush(DeviceContext& dc, const RECTL& area, HGDIOBJ brushHandle, BYTE rop3) {
  DrawState state;
  if (!TakeState(dc, state)) return FALSE;
  std::optional<BrushSpec> brush;
  // The brush is looked up only when the ROP3 uses the pattern; otherwise no brush reaches the
  // driver.
  if (UsesPattern(rop3)) {
    brush = BrushSpecOf(brushHandle, dc.bkColor, dc.bkMode == TRANSPARENT, state);
    if (!brush) return TRUE;  // a null brush paints nothing
  }
  bool transparentHatch = brush && brush->kind == BrushSpec::Kind::Hatch && dc.bkMode == TRANSPARENT;
  // The low byte is the foreground ROP3 and the high byte the background one; a transparent hatch
  // uses 0xAA, which keeps the destination, for its background.
  ROP4 rop4 = static_cast<ROP4>(rop3) | static_cast<ROP4>(transparentHatch ? 0xAA : rop3) << 8;
  DeviceContext* context = &dc;
  return Draw(dc, [=](const POINTL& band) {
    SURFOBJ* pso = state.target.pso;
    BandClip clip(state, band);
    RECTL target = Shift(area, band);
    POINTL origin = Shift(state.brushOrigin, band);
    std::optional<EngineBrush> engineBrush;
    if (brush) engineBrush.emplace(*brush, pso, state.target.palette);
    return Route<PFN_DrvBitBlt>(*context, pso, HOOK_BITBLT, INDEX_DrvBitBlt, EngBitBlt, nullptr, nullptr, clip.get(),
                                nullptr, &target, nullptr, nullptr, engineBrush ? engineBrush->get() : nullptr,
                                &origin, rop4);
  });
}

}  // namespace
}  // namespace platform::gdi

using namespace platform::gdi;

extern "C" {

BOOL WINAPI PatBlt(HDC hdc, int x, int y, int w, int h, DWORD rop) {
  DeviceContext* dc = ContextOf(hdc);
  if (!dc) return FALSE;
  // The ROP3 index is the third byte of the raster code, for example PATCOPY 0x00F00021 gives
  // 0xF0.
  return FillWithBrush(*dc, Ordered({x, y, x + w, y + h}), dc->brush, static_cast<BYTE>(rop >> 16));
}

BOOL WINAPI FillRect(HDC hdc, const RECT* lprc, HBRUSH hbr) {
  DeviceContext* dc = ContextOf(hdc);
  if (!dc) return FALSE;
  if (!lprc || !ObjectOf(hbr, ObjectKind::Brush)) {
    // A missing rectangle is an invalid parameter; a rectangle with a bad brush is an invalid
    // handle.
    SetLastError(lprc ? ERROR_INVALID_HANDLE : ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // 0xF0 is PATCOPY: the brush is copied over the rectangle.
  return FillWithBrush(*dc, Ordered({lprc->left, lprc->top, lprc->right, lprc->bottom}), hbr, 0xF0);
}

BOOL WINAPI MoveToEx(HDC hdc, int x, int y, LPPOINT lppt) {
  DeviceContext* dc = ContextOf(hdc);
  if (!dc) return FALSE;
  // The previous position is returned before it is replaced.
  if (lppt) *lppt = dc->position;
  dc->position = {x, y};
  if (dc->pathState == DeviceContext::PathState::Recording) {
    POINT point = {x, y};
    // While recording, each move starts a new, open figure at that point.
    dc->path.push_back(FigureOf(&point, 1, false));
  }
  return TRUE;
}

BOOL WINAPI LineTo(HDC hdc, int x, int y) {
  DeviceContext* dc = ContextOf(hdc);
  if (!dc) return FALSE;
  POINT from = dc->position, to = {x, y};
  // The position advances even when the drawing below fails.
  dc->position = to;
  // The point is appended to the last open figure, in a line run, starting a new run when there is
  // none or the last one holds Béziers. A closed or missing figure falls through to DrawLine,
  // which records a new figure instead.
  if (dc->pathState == DeviceContext::PathState::Recording && !dc->path.empty() && !dc->path.back().closed) {
    auto& runs = dc->path.back().runs;
    if (runs.empty() || runs.back().first) runs.push_back({false, {}});
    runs.back().second.push_back(Fix(x, y));
    return TRUE;
  }
  return DrawLine(*dc, from, to);
}

BOOL WINAPI Polyline(HDC hdc, const POINT* apt, int cpt) {
  DeviceContext* dc = ContextOf(hdc);
  // At least two points are needed.
  if (!dc || !ValidPoints(apt, cpt, 2)) return FALSE;
  return DrawFigures(*dc, {FigureOf(apt, static_cast<size_t>(cpt), false)}, false, true);
}

BOOL WINAPI Polygon(HDC hdc, const POINT* apt, int cpt) {
  DeviceContext* dc = ContextOf(hdc);
  if (!dc || !ValidPoints(apt, cpt, 2)) return FALSE;
  return DrawFigures(*dc, {FigureOf(apt, static_cast<size_t>(cpt), true)}, true, true);
}

// The start point and three points per curve.
BOOL WINAPI PolyBezier(HDC hdc, const POINT* apt, DWORD cpt) {
  DeviceContext* dc = ContextOf(hdc);
  // The count is clamped to the int range before the check, which needs at least four points.
  if (!dc || !ValidPoints(apt, static_cast<int>(std::min<DWORD>(cpt, 0x7FFFFFFF)), 4)) return FALSE;
  // After the start point, the points must come in threes: 7 is accepted and 6 is rejected.
  if ((cpt - 1) % 3) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return DrawFigures(*dc, {FigureOf(apt, cpt, false, true)}, false, true);
}

BOOL WINAPI Rectangle(HDC hdc, int left, int top, int right, int bottom) {
  DeviceContext* dc = ContextOf(hdc);
  if (!dc) return FALSE;
  PenPlan pen = PenOf(*dc);
  RECTL fill = ShapeBox(left, top, right, bottom, 0);
  // Without a pen the rectangle is only filled, with no inset.
  if (!pen.draws) return DrawFigures(*dc, {RectangleFigure(fill)}, true, false);
  // The interior is filled up to the pen's outline, which is drawn over it.
  return DrawFigures(*dc, {RectangleFigure(ShapeBox(left, top, right, bottom, pen.inset))}, true, true);
}

BOOL WINAPI Ellipse(HDC hdc, int left, int top, int right, int bottom) {
  DeviceContext* dc = ContextOf(hdc);
  if (!dc) return FALSE;
  // The fill and stroke are both requested; DrawFigures skips whichever of the brush and pen the
  // context lacks.
  return DrawFigures(*dc, {EllipseFigure(ShapeBox(left, top, right, bottom, PenOf(*dc).inset))}, true, true);
}

BOOL WINAPI BeginPath(HDC hdc) {
  DeviceContext* dc = ContextOf(hdc);
  if (!dc) return FALSE;
  // Any earlier path is discarded, and recording starts with a figure at the current position.
  dc->path.clear();
  dc->pathState = DeviceContext::PathState::Recording;
  POINT start = dc->position;
  dc->path.push_back(FigureOf(&start, 1, false));
  return TRUE;
}

BOOL WINAPI EndPath(HDC hdc) {
  DeviceContext* dc = ContextOf(hdc);
  if (!dc) return FALSE;
  if (dc->pathState != DeviceContext::PathState::Recording) {
    SetLastError(ERROR_CAN_NOT_COMPLETE);
    return FALSE;
  }
  // UsePath only accepts a path in this Ready state.
  dc->pathState = DeviceContext::PathState::Ready;
  return TRUE;
}

// Discards the path from any state, including one that was never begun.
BOOL WINAPI AbortPath(HDC hdc) {
  DeviceContext* dc = ContextOf(hdc);
  if (!dc) return FALSE;
  dc->path.clear();
  dc->pathState = DeviceContext::PathState::None;
  return TRUE;
}

BOOL WINAPI CloseFigure(HDC hdc) {
  DeviceContext* dc = ContextOf(hdc);
  if (!dc) return FALSE;
  // Fails when no path is being recorded; otherwise it closes the last figure.
  if (dc->pathState != DeviceContext::PathState::Recording || dc->path.empty()) {
    SetLastError(ERROR_CAN_NOT_COMPLETE);
    return FALSE;
  }
  dc->path.back().closed = true;
  return TRUE;
}

}  // extern "C"

namespace {

// Draws the finished path and discards it.
BOOL UsePath(HDC hdc, bool fill, bool stroke) {
  // Figures without runs, the bare moves, are dropped. The path is cleared and its state reset
  // before drawing, so even a failed draw discards the path.
  DeviceContext* dc = ContextOf(hdc);
  if (!dc) return FALSE;
  if (dc->pathState != DeviceContext::PathState::Ready) {
    SetLastError(ERROR_CAN_NOT_COMPLETE);
    return FALSE;
  }
  std::vector<PathFigure> figures;
  for (PathFigure& figure : dc->path)
    if (!figure.runs.empty()) figures.push_back(std::move(figure));
  dc->path.clear();
  dc->pathState = DeviceContext::PathState::None;
  return DrawFigures(*dc, std::move(figures), fill, stroke);
}

}  // namespace

extern "C" {

// StrokePath only strokes the path, FillPath only fills it, and StrokeAndFillPath does both in one
// call.
BOOL WINAPI StrokePath(HDC hdc) { return UsePath(hdc, false, true); }
BOOL WINAPI FillPath(HDC hdc) { return UsePath(hdc, true, false); }
BOOL WINAPI StrokeAndFillPath(HDC hdc) { return UsePath(hdc, true, true); }

}  // extern "C"
