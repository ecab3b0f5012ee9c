// Drawing on a device context: each call goes to the driver when its
// surface hooks it, otherwise to the engine. On a banded surface the page's
// calls are kept and drawn into each band when the page ends.
#include "dc.h"

namespace platform::gdi {
namespace {

bool UsesPattern(BYTE rop3) { return ((rop3 >> 4) ^ rop3) & 0x0F; }

// Draws now, or records the call for the bands of the page.
BOOL Draw(DeviceContext& dc, DrawingCall call) {
  if (dc.pageOpen && IsBanded(dc)) {
    dc.pageJournal.push_back(std::move(call));
    return TRUE;
  }
  return call(POINTL{0, 0});
}

}  // namespace
}  // namespace platform::gdi

using namespace platform::gdi;

extern "C" {

BOOL WINAPI PatBlt(HDC hdc, int x, int y, int w, int h, DWORD rop) {
  DeviceContext* dc = ContextOf(hdc);
  if (!dc) return FALSE;
  BYTE rop3 = static_cast<BYTE>(rop >> 16);
  ULONG color = 0;
  if (UsesPattern(rop3) && !BrushColor(*dc, dc->brush, color)) return TRUE;  // a null brush paints nothing
  RECTL area = {x, y, x + w, y + h};
  return Draw(*dc, [dc, area, color, rop3](const POINTL& band) {
    SURFOBJ* pso = DeviceSurface(*dc);
    RECTL target = {area.left - band.x, area.top - band.y, area.right - band.x, area.bottom - band.y};
    CLIPOBJ clip = {};
    clip.iDComplexity = DC_RECT;
    clip.rclBounds = {-band.x, -band.y, pso->sizlBitmap.cx - band.x, pso->sizlBitmap.cy - band.y};
    BRUSHOBJ brush = {color, nullptr, 0};
    ROP4 rop4 = static_cast<ROP4>(rop3) | (static_cast<ROP4>(rop3) << 8);
    Surface* surface = SurfaceOf(pso);
    if (surface && (surface->hooks & HOOK_BITBLT))
      return DriverFunction<PFN_DrvBitBlt>(*dc, INDEX_DrvBitBlt)(pso, nullptr, nullptr, &clip, nullptr, &target,
                                                                  nullptr, nullptr, &brush, nullptr, rop4);
    return EngBitBlt(pso, nullptr, nullptr, &clip, nullptr, &target, nullptr, nullptr, &brush, nullptr, rop4);
  });
}

}  // extern "C"
