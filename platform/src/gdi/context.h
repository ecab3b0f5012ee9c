// What every drawing call of the application side does: find where the
// context draws, take the state the call needs (clip, brush origin, the
// bitmaps it reads) so that a banded page can draw it later, build the
// engine objects for each band and route the call to the driver's hooked
// entry or to the engine.
#pragma once
#include <optional>

#include "dc.h"
#include "engine_raster.h"
#include "objects.h"

namespace platform::gdi {

// The surface a context draws on and the palette of its pixels.
struct Target {
  SURFOBJ* pso = nullptr;
  Palette palette;
  bool dithers = false;  // a printer that dithers colours it cannot show
  LONG dpiY = 96;
};
// False with ERROR_INVALID_HANDLE when the context has nowhere to draw.
bool TargetOf(const DeviceContext& dc, Target& target);

// The state one drawing call takes from its context when it is made.
struct DrawState {
  Target target;
  bool clipped = false;
  Region clip;
  POINTL brushOrigin = {0, 0};
  std::vector<BitmapPtr> keep;  // bitmaps the call reads, alive until it is drawn
};
bool TakeState(const DeviceContext& dc, DrawState& state);

inline RECTL Shift(const RECTL& r, POINTL band) {
  return {r.left - band.x, r.top - band.y, r.right - band.x, r.bottom - band.y};
}
inline POINTL Shift(POINTL p, POINTL band) { return {p.x - band.x, p.y - band.y}; }

// The clip object of a call in one band: the context's clip (and an extra
// rectangle, in device coordinates) moved by the band's origin.
class BandClip {
 public:
  BandClip(const DrawState& state, POINTL band, const RECTL* extra = nullptr);
  ~BandClip() { EngDeleteClip(pco_); }
  BandClip(const BandClip&) = delete;
  BandClip& operator=(const BandClip&) = delete;
  CLIPOBJ* get() const { return pco_; }

 private:
  CLIPOBJ* pco_;
};

// The brush of a logical brush on the target; none for a null brush. A
// colour the printer cannot show is handed over for dithering.
std::optional<BrushSpec> BrushSpecOf(HGDIOBJ brush, const COLORREF background, bool transparent, DrawState& state);
std::optional<BrushSpec> SolidSpec(COLORREF color, const Target& target);

// A colour translation between two palettes for one call.
class Xlate {
 public:
  Xlate(const Palette& source, const Palette& destination) : pxlo_(CreateXlateFromPalettes(source, destination)) {}
  ~Xlate();
  Xlate(const Xlate&) = delete;
  Xlate& operator=(const Xlate&) = delete;
  XLATEOBJ* get() const { return pxlo_; }

 private:
  XLATEOBJ* pxlo_;
};

// The engine's drawing on a device surface whose driver does not hook the
// call: the surface is read into a bitmap with DrvCopyBits, drawn there and
// written back, as GDI does for device-managed surfaces.
BOOL DrawThroughCopy(const DeviceContext& dc, SURFOBJ* device, const std::function<BOOL(SURFOBJ*)>& draw);

// Calls the driver's entry when the surface hooks it, otherwise the
// engine's routine.
template <typename Pfn, typename Engine, typename... Args>
BOOL Route(const DeviceContext& dc, SURFOBJ* pso, FLONG hook, ULONG index, Engine engine, Args... args) {
  Surface* surface = SurfaceOf(pso);
  if (surface && (surface->hooks & hook) && !dc.memory)
    if (Pfn driver = DriverFunction<Pfn>(dc, index)) return driver(pso, args...);
  if (pso->iType == STYPE_DEVICE && !dc.memory)
    return DrawThroughCopy(dc, pso, [&](SURFOBJ* bitmap) { return engine(bitmap, args...); });
  return engine(pso, args...);
}

// Draws now, or records the call for the bands of the page.
BOOL Draw(DeviceContext& dc, DrawingCall call);

}  // namespace platform::gdi
