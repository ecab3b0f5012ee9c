// The drawing frame of the application side: targets, state, clip objects
// per band, brushes and routing.
#include "context.h"

#include "platform/gdi.h"

namespace platform::gdi {

// For a memory context the target is the selected bitmap's own surface and palette, and dithers
// stays false; for a printer it is the locked device surface, the driver's default palette and its
// dither capability. Either branch fails when its surface cannot be found.
bool TargetOf(const DeviceContext& dc, Target& target) {
  if (dc.memory) {
    GdiObject* bitmap = ObjectOf(dc.bitmap, ObjectKind::Bitmap);
    if (!bitmap) return false;
    target.pso = bitmap->bitmap->so;
    target.palette = bitmap->bitmap->palette;
    // A GDIINFO that reports zero vertical resolution falls back to 96, so code that scales by
    // dpiY never divides by zero for memory targets.
    target.dpiY = dc.instance.gdiInfo.ulLogPixelsY ? static_cast<LONG>(dc.instance.gdiInfo.ulLogPixelsY) : 96;
    return true;
  }
  target.pso = DeviceSurface(dc);
  if (!target.pso) return false;
  Palette* palette = palettes.Find(dc.instance.devInfo.hpalDefault);
  // When the driver's hpalDefault is not in the palette table, the default palette for the
  // surface's bitmap format is used instead.
  target.palette = palette ? *palette : DefaultPalette(target.pso->iBitmapFormat);
  // Either dither capability counts; SolidSpec reads this flag to decide whether an inexact colour
  // becomes a dither brush.
  target.dithers = (dc.instance.devInfo.flGraphicsCaps & (GCAPS_MONO_DITHER | GCAPS_COLOR_DITHER)) != 0;
  target.dpiY = static_cast<LONG>(dc.instance.gdiInfo.ulLogPixelsY);
  return true;
}

// Fails only when the target cannot be found; the brush origin is widened from POINT to POINTL
// here, once, for every band.
bool TakeState(const DeviceContext& dc, DrawState& state) {
  if (!TargetOf(dc, state.target)) return false;
  state.clipped = dc.clipped;
  state.clip = dc.clip;
  state.brushOrigin = {dc.brushOrigin.x, dc.brushOrigin.y};
  return true;
}

// With no context clip and no extra rectangle, the clip is built from zero rectangles and no
// region work is done.
BandClip::BandClip(const DrawState& state, POINTL band, const RECTL* extra) {
  if (!state.clipped && !extra) {
    pco_ = CreateRegionClip(nullptr, 0);
    return;
  }
  // Shifting by the negated band origin adds it, moving the band surface's own bounds into device
  // coordinates so they can be intersected with the extra rectangle. For example, band origin (0,
  // 1000) and a 2400x500 surface give 0,1000..2400,1500.
  Region region = state.clipped ? state.clip : RegionOf(Shift(SurfaceBounds(*state.target.pso), {-band.x, -band.y}));
  if (extra) region = CombineRegions(region, RegionOf(*extra), RGN_AND);
  // The region, now in device coordinates, is moved into the band's coordinates, where the driver
  // draws.
  OffsetRegion(region, -band.x, -band.y);
  static const RECTL kNothing = {0, 0, 0, 0};  // one empty rectangle: nothing is drawn
  // An empty intersection becomes one zero-size rectangle rather than a count of zero, so the call
  // draws nothing.
  pco_ = region.empty() ? CreateRegionClip(&kNothing, 1) : CreateRegionClip(region.data(), static_cast<ULONG>(region.size()));
}

// Never returns nullopt; the result is a solid spec unless the target dithers and the nearest
// palette entry differs from the colour.
std::optional<BrushSpec> SolidSpec(COLORREF color, const Target& target) {
  BrushSpec spec;
  // Only the low 24 bits, the RGB channels, are kept; any flag byte above them is dropped before
  // the palette lookup.
  spec.color = color & 0xFFFFFF;
  ULONG index = NearestPaletteColor(target.palette, spec.color);
  if (target.dithers && RgbOfPixel(target.palette, index) != spec.color) spec.kind = BrushSpec::Kind::Dither;
  return spec;
}

// An unknown handle or BS_NULL gives nullopt, which callers treat as "paint nothing"; every style
// other than solid or hatched is treated as a pattern brush.
std::optional<BrushSpec> BrushSpecOf(HGDIOBJ brush, const COLORREF background, bool transparent, DrawState& state) {
  GdiObject* object = ObjectOf(brush, ObjectKind::Brush);
  if (!object || object->brushStyle == BS_NULL) return std::nullopt;
  if (object->brushStyle == BS_SOLID) return SolidSpec(object->color, state.target);
  BrushSpec spec;
  if (object->brushStyle == BS_HATCHED) {
    spec.kind = BrushSpec::Kind::Hatch;
    spec.color = object->color;
    spec.background = background;
    spec.hatch = object->hatch;
    return spec;
  }
  spec.kind = BrushSpec::Kind::Pattern;
  spec.pattern = object->pattern->so;
  spec.patternPalette = object->pattern->palette;
  // The pattern bitmap goes into the call's state, which the journaled call captures, so it
  // outlives a DeleteObject made before the band is drawn.
  state.keep.push_back(object->pattern);
  return spec;
}

// Frees the translation object that the constructor created; copying is deleted so it is freed
// once.
Xlate::~Xlate() { DeleteXlate(pxlo_); }

// Needs both a DrvCopyBits entry and HOOK_COPYBITS on the surface; otherwise it fails with
// ERROR_NOT_SUPPORTED without drawing.
BOOL DrawThroughCopy(const DeviceContext& dc, SURFOBJ* device, const std::function<BOOL(SURFOBJ*)>& draw) {
  auto copyBits = DriverFunction<PFN_DrvCopyBits>(dc, INDEX_DrvCopyBits);
  Surface* surface = SurfaceOf(device);
  if (!copyBits || !surface || !(surface->hooks & HOOK_COPYBITS)) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return FALSE;
  }
  Target target;
  if (!TargetOf(dc, target)) return FALSE;
  BitmapPtr bitmap = MakeBitmap(device->sizlBitmap, device->iBitmapFormat, target.palette);
  if (!bitmap) return FALSE;
  bitmap->so->hdev = device->hdev;  // halftoning follows the device
  RECTL all = SurfaceBounds(*device);
  POINTL origin = {0, 0};
  // The && chain runs read, draw, write in order and stops at the first failure, so a failed read
  // or draw never writes a partial bitmap back.
  return copyBits(bitmap->so, device, nullptr, nullptr, &all, &origin) && draw(bitmap->so) &&
         copyBits(device, bitmap->so, nullptr, nullptr, &all, &origin);
}

// On a banded page the call is only recorded and TRUE is returned; its real result comes when the
// bands are replayed. Otherwise it runs at once with origin (0, 0), which leaves device
// coordinates unchanged.
BOOL Draw(DeviceContext& dc, DrawingCall call) {
  if (dc.pageOpen && IsBanded(dc) && !dc.memory) {
    dc.pageJournal.push_back(std::move(call));
    return TRUE;
  }
  return call(POINTL{0, 0});
}

}  // namespace platform::gdi
