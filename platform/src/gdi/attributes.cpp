// Attributes of a device context: colours, modes, alignment, brush origin
// and colour adjustment. Each setter returns the previous value; an
// invalid mode is refused and changes nothing.
#include "context.h"

namespace platform::gdi {
namespace {

// Stores value and hands back what the field held before.
template <typename T>
T Exchange(T& field, T value) {
  T previous = field;
  field = value;
  return previous;
}

// A mode setter: the previous mode, or 0 with ERROR_INVALID_PARAMETER.
int SetMode(HDC hdc, int DeviceContext::*field, int mode, int lowest, int highest) {
  DeviceContext* dc = ContextOf(hdc);
  if (!dc) return 0;
  // The range is inclusive, so every value from lowest to highest is stored as given.
  if (mode < lowest || mode > highest) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // SetBkMode(hdc, OPAQUE) on a context in TRANSPARENT mode stores OPAQUE and returns TRANSPARENT.
  return Exchange(dc->*field, mode);
}

COLORREF SetColor(HDC hdc, COLORREF DeviceContext::*field, COLORREF color) {
  DeviceContext* dc = ContextOf(hdc);
  // The top byte of the colour is cleared before storing, so a later getter or setter never
  // returns it; an unknown handle gives CLR_INVALID.
  return dc ? Exchange(dc->*field, color & 0xFFFFFF) : CLR_INVALID;
}

COLORREF GetColor(HDC hdc, COLORREF DeviceContext::*field) {
  DeviceContext* dc = ContextOf(hdc);
  return dc ? dc->*field : CLR_INVALID;
}

int GetMode(HDC hdc, int DeviceContext::*field) {
  DeviceContext* dc = ContextOf(hdc);
  // An unknown handle gives 0, the same value a refused mode setter returns.
  return dc ? dc->*field : 0;
}

}  // namespace
}  // namespace platform::gdi

using namespace platform::gdi;

extern "C" {

COLORREF WINAPI SetTextColor(HDC hdc, COLORREF color) { return SetColor(hdc, &DeviceContext::textColor, color); }
COLORREF WINAPI GetTextColor(HDC hdc) { return GetColor(hdc, &DeviceContext::textColor); }
COLORREF WINAPI SetBkColor(HDC hdc, COLORREF color) { return SetColor(hdc, &DeviceContext::bkColor, color); }
COLORREF WINAPI GetBkColor(HDC hdc) { return GetColor(hdc, &DeviceContext::bkColor); }

int WINAPI SetBkMode(HDC hdc, int mode) { return SetMode(hdc, &DeviceContext::bkMode, mode, TRANSPARENT, OPAQUE); }
int WINAPI GetBkMode(HDC hdc) { return GetMode(hdc, &DeviceContext::bkMode); }
// Any binary raster operation code from R2_BLACK to R2_WHITE is accepted.
int WINAPI SetROP2(HDC hdc, int rop2) { return SetMode(hdc, &DeviceContext::rop2, rop2, R2_BLACK, R2_WHITE); }
int WINAPI GetROP2(HDC hdc) { return GetMode(hdc, &DeviceContext::rop2); }
int WINAPI SetPolyFillMode(HDC hdc, int mode) { return SetMode(hdc, &DeviceContext::fillMode, mode, ALTERNATE, WINDING); }
int WINAPI GetPolyFillMode(HDC hdc) { return GetMode(hdc, &DeviceContext::fillMode); }
int WINAPI SetStretchBltMode(HDC hdc, int mode) {
  return SetMode(hdc, &DeviceContext::stretchMode, mode, BLACKONWHITE, HALFTONE);
}
int WINAPI GetStretchBltMode(HDC hdc) { return GetMode(hdc, &DeviceContext::stretchMode); }

UINT WINAPI SetTextAlign(HDC hdc, UINT align) {
  DeviceContext* dc = ContextOf(hdc);
  if (!dc) return GDI_ERROR;
  // Any bit outside TA_UPDATECP, TA_CENTER and TA_BASELINE is refused with GDI_ERROR and the old
  // alignment stays.
  if (align & ~static_cast<UINT>(TA_UPDATECP | TA_CENTER | TA_BASELINE)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return GDI_ERROR;
  }
  return Exchange(dc->textAlign, align);
}

UINT WINAPI GetTextAlign(HDC hdc) {
  DeviceContext* dc = ContextOf(hdc);
  return dc ? dc->textAlign : GDI_ERROR;
}

BOOL WINAPI SetBrushOrgEx(HDC hdc, int x, int y, LPPOINT lppt) {
  DeviceContext* dc = ContextOf(hdc);
  if (!dc) return FALSE;
  // The previous origin goes to lppt only when lppt is given.
  POINT previous = Exchange(dc->brushOrigin, POINT{x, y});
  if (lppt) *lppt = previous;
  return TRUE;
}

// The adjustment is kept only when every value is inside its range.
BOOL WINAPI SetColorAdjustment(HDC hdc, const COLORADJUSTMENT* lpca) {
  DeviceContext* dc = ContextOf(hdc);
  if (!dc) return FALSE;
  auto inside = [](int v, int lo, int hi) { return v >= lo && v <= hi; };
  // caSize must equal the structure's size exactly, caFlags may hold only CA_NEGATIVE and
  // CA_LOG_FILTER, and each gamma, reference and adjustment value must lie inside its inclusive
  // range.
  if (!lpca || lpca->caSize != sizeof(COLORADJUSTMENT) || (lpca->caFlags & ~(CA_NEGATIVE | CA_LOG_FILTER)) ||
      lpca->caIlluminantIndex > ILLUMINANT_MAX_INDEX || !inside(lpca->caRedGamma, RGB_GAMMA_MIN, RGB_GAMMA_MAX) ||
      !inside(lpca->caGreenGamma, RGB_GAMMA_MIN, RGB_GAMMA_MAX) || !inside(lpca->caBlueGamma, RGB_GAMMA_MIN, RGB_GAMMA_MAX) ||
      !inside(lpca->caReferenceBlack, REFERENCE_BLACK_MIN, REFERENCE_BLACK_MAX) ||
      !inside(lpca->caReferenceWhite, REFERENCE_WHITE_MIN, REFERENCE_WHITE_MAX) ||
      !inside(lpca->caContrast, COLOR_ADJ_MIN, COLOR_ADJ_MAX) || !inside(lpca->caBrightness, COLOR_ADJ_MIN, COLOR_ADJ_MAX) ||
      !inside(lpca->caColorfulness, COLOR_ADJ_MIN, COLOR_ADJ_MAX) || !inside(lpca->caRedGreenTint, COLOR_ADJ_MIN, COLOR_ADJ_MAX)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // The whole structure is copied, caSize included, so GetColorAdjustment hands it back as it was
  // set.
  dc->colorAdjustment = *lpca;
  return TRUE;
}

BOOL WINAPI GetColorAdjustment(HDC hdc, LPCOLORADJUSTMENT lpca) {
  DeviceContext* dc = ContextOf(hdc);
  if (!dc) return FALSE;
  // A null output is refused rather than skipped.
  if (!lpca) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *lpca = dc->colorAdjustment;
  return TRUE;
}

}  // extern "C"
