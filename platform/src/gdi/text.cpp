// Text on a device context: the selected font (a device default for the
// stock fonts) realized at the device's resolution, glyph origins laid out
// from the reference point by the text alignment, the background box and
// underline or strike-out rectangles; drawn by DrvTextOut where the surface
// hooks it, otherwise by the engine.
#include <algorithm>
#include <cmath>

#include "context.h"
#include "font_instance.h"

namespace platform::gdi {
namespace {

// This limit on UTF-16 units is shared by ExtTextOutW and GetTextExtentPoint32W.
constexpr UINT kMaxChars = 1 << 16;

// The logical font of the context; the stock fonts stand for the fonts the
// driver named in DEVINFO, or common faces when it named none.
LOGFONTW EffectiveFont(const DeviceContext& dc) {
  GdiObject* font = ObjectOf(dc.font, ObjectKind::Font);
  // A font object whose stockFont is below zero has a logical font of its own, and that font is
  // used as it is.
  if (font && font->stockFont < 0) return font->logfont;
  // When no font object is found, the context is treated as if DEVICE_DEFAULT_FONT were selected.
  int stock = font ? font->stockFont : DEVICE_DEFAULT_FONT;
  const DEVINFO& info = dc.instance.devInfo;
  // ANSI_VAR_FONT takes the variable font of DEVINFO, the two fixed stock fonts take its fixed
  // font, and every other stock font takes the default font.
  LOGFONTW lf = stock == ANSI_VAR_FONT ? info.lfAnsiVarFont
                : stock == ANSI_FIXED_FONT || stock == OEM_FIXED_FONT ? info.lfAnsiFixFont
                                                                      : info.lfDefaultFont;
  // An empty face name means the driver named none. The whole LOGFONTW is then reset, so only the
  // weight and the fallback face are set.
  if (!lf.lfFaceName[0]) {
    lf = {};
    lf.lfWeight = FW_NORMAL;
    const char16_t* face = stock == ANSI_VAR_FONT ? u"Arial" : stock == ANSI_FIXED_FONT || stock == OEM_FIXED_FONT ? u"Courier" : u"ＭＳ ゴシック";
    lstrcpynW(lf.lfFaceName, face, LF_FACESIZE);
  }
  return lf;
}

// units gets the index of the first UTF-16 unit of each code point, so units[i] and units[i+1]
// bracket character i. Only a high surrogate followed by a low one is combined: D83D DE00 becomes
// 0x1F600 with units {0}. A lone surrogate passes through as its own value.
std::vector<char32_t> Decode(LPCWSTR text, UINT count, std::vector<UINT>& units) {
  std::vector<char32_t> out;
  for (UINT i = 0; i < count; ++i) {
    char32_t c = text[i];
    units.push_back(i);
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < count && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000)
      c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
    out.push_back(c);
  }
  return out;
}

// Advances of each character in 26.6 along the text's direction.
std::vector<LONG> Advances(FontInstance& font, const std::vector<char32_t>& chars, const std::vector<UINT>& units,
                           UINT count, const INT* dx) {
  std::vector<LONG> advances;
  for (size_t i = 0; i < chars.size(); ++i) {
    if (dx) {
      // The last character runs to count, so a surrogate pair adds both of its lpDx entries.
      UINT end = i + 1 < units.size() ? units[i + 1] : count;
      LONG sum = 0;
      for (UINT u = units[i]; u < end; ++u) sum += dx[u];
      // lpDx entries are whole pixels; multiplying by 64 turns them into 26.6.
      advances.push_back(sum * 64);
    } else {
      Glyph* glyph = GlyphOf(font, chars[i]);
      // Without lpDx the length of the glyph's advance vector is used, so a turned font advances
      // along its own direction. A missing glyph advances nothing.
      advances.push_back(glyph ? static_cast<LONG>(std::lround(std::hypot(glyph->advanceX, glyph->advanceY))) : 0);
    }
  }
  return advances;
}

LONG TotalPixels(const std::vector<LONG>& advances) {
  long long sum = 0;
  for (LONG a : advances) sum += a;
  // The 26.6 sum is rounded to the nearest pixel: 100, which is 1.5625 px, becomes (100+32)>>6,
  // which is 2. Summing in long long keeps long strings from overflowing.
  return static_cast<LONG>((sum + 32) >> 6);
}

}  // namespace
}  // namespace platform::gdi

using namespace platform::gdi;

extern "C" {

BOOL WINAPI ExtTextOutW(HDC hdc, int x, int y, UINT options, const RECT* lprect, LPCWSTR lpString, UINT c,
                        const INT* lpDx) {
  DeviceContext* dc = ContextOf(hdc);
  if (!dc) return FALSE;
  // A zero count with a null string is accepted, so an opaque rectangle can be filled with no
  // text.
  if ((c && !lpString) || c > kMaxChars) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  DrawState state;
  if (!TakeState(*dc, state)) return FALSE;
  FontInstance& font = *RealizeFont(EffectiveFont(*dc), state.target.dpiY);
  std::vector<UINT> units;
  std::vector<char32_t> chars = Decode(lpString, c, units);
  std::vector<LONG> advances = Advances(font, chars, units, c, lpDx);
  LONG width = TotalPixels(advances);
  // With TA_UPDATECP the current position replaces the x and y arguments.
  if (dc->textAlign & TA_UPDATECP) {
    x = dc->position.x;
    y = dc->position.y;
  }
  // Escapement is in tenths of a degree, counterclockwise. The sine is negated because device y
  // grows downward, so 900 gives a direction of (0,-1), with text running up.
  double angle = font.escapement / 10.0 * M_PI / 180.0;
  double dirX = std::cos(angle), dirY = -std::sin(angle);  // along the text, y down
  double downX = -dirY, downY = dirX;                      // towards the descenders
  UINT horizontal = dc->textAlign & (TA_CENTER | TA_RIGHT | TA_LEFT), vertical = dc->textAlign & TA_BASELINE;
  // Right alignment starts a whole width back along the text and centring starts half a width
  // back. TA_BOTTOM lifts the baseline by the descent and TA_TOP lowers it by the ascent.
  double along = horizontal == TA_CENTER ? -width / 2.0 : horizontal == TA_RIGHT ? -width : 0;
  double down = vertical == TA_BASELINE ? 0 : vertical == TA_BOTTOM ? -font.descent : font.ascent;
  double baseX = x + along * dirX + down * downX, baseY = y + along * dirY + down * downY;
  // Only x moves, even for turned text. Left-aligned text advances it by the width, right-aligned
  // text moves it back, and centred text leaves it.
  if (dc->textAlign & TA_UPDATECP) dc->position.x += horizontal == TA_RIGHT ? -width : horizontal == TA_CENTER ? 0 : width;
  std::vector<POINTL> origins;
  double travelled = 0;
  for (LONG advance : advances) {
    // Origins are rounded from the exact distance travelled, so rounding does not build up across
    // the string.
    origins.push_back({static_cast<LONG>(std::lround(baseX + travelled * dirX)), static_cast<LONG>(std::lround(baseY + travelled * dirY))});
    travelled += advance / 64.0;
  }
  LONG left = std::lround(baseX), base = std::lround(baseY);
  // This cell runs from the ascent above the baseline to the descent below it, one text width
  // wide.
  RECTL box = {left, base - font.ascent, left + width, base + font.descent};
  if (font.escapement) {  // the bounding box of the turned cell
    double xs[4], ys[4];
    for (int corner = 0; corner < 4; ++corner) {
      // Bit 0 picks the start or the end along the text and bit 1 picks the top or the bottom of
      // the cell. Minima are floored and maxima ceiled, so the box covers the whole turned cell.
      double a = corner & 1 ? width : 0, d = corner & 2 ? font.descent : -font.ascent;
      xs[corner] = baseX + a * dirX + d * downX;
      ys[corner] = baseY + a * dirY + d * downY;
    }
    box = {static_cast<LONG>(std::floor(*std::min_element(xs, xs + 4))), static_cast<LONG>(std::floor(*std::min_element(ys, ys + 4))),
           static_cast<LONG>(std::ceil(*std::max_element(xs, xs + 4))), static_cast<LONG>(std::ceil(*std::max_element(ys, ys + 4)))};
  }
  std::optional<RECTL> opaque, clipRect;
  // An ETO_OPAQUE rectangle comes first. Otherwise OPAQUE background mode fills the text box, but
  // only when there is text.
  if (lprect && (options & ETO_OPAQUE)) opaque = Ordered({lprect->left, lprect->top, lprect->right, lprect->bottom});
  else if (dc->bkMode == OPAQUE && !chars.empty()) opaque = box;
  // ETO_CLIPPED has no effect without a rectangle.
  if (lprect && (options & ETO_CLIPPED)) clipRect = Ordered({lprect->left, lprect->top, lprect->right, lprect->bottom});
  std::vector<RECTL> extra;
  // Underline and strike-out are added only for unturned text. Strike-out sits a third of the
  // ascent above the baseline, with the underline thickness.
  if (font.underline && !font.escapement)
    extra.push_back({left, base + font.underlinePosition, left + width, base + font.underlinePosition + font.underlineThickness});
  if (font.strikeOut && !font.escapement) {
    LONG middle = base - font.ascent / 3;
    extra.push_back({left, middle, left + width, middle + font.underlineThickness});
  }
  // The empty rectangle ends the list, so a size above one means there are real rectangles to
  // pass; otherwise null is passed.
  extra.push_back({0, 0, 0, 0});
  // Both colours are turned into brush specs once, before any band is drawn.
  BrushSpec fore = *SolidSpec(dc->textColor, state.target), back = *SolidSpec(dc->bkColor, state.target);
  FontInstance* realized = &font;
  DeviceContext* context = dc;
  // The lambda copies everything it uses, and each call gets a band offset by which every
  // coordinate is shifted.
  return Draw(*dc, [=](const POINTL& band) {
    SURFOBJ* pso = state.target.pso;
    std::vector<POINTL> moved;
    for (POINTL p : origins) moved.push_back(Shift(p, band));
    TextObjects text(*realized, chars, moved, Shift(box, band));
    std::optional<RECTL> clipExtra = clipRect;
    BandClip clip(state, band, clipExtra ? &*clipExtra : nullptr);
    std::vector<RECTL> extras;
    // The empty end marker is kept unshifted so it stays empty.
    for (const RECTL& r : extra) extras.push_back(IsEmpty(r) ? r : Shift(r, band));
    RECTL opaqueRect = opaque ? Shift(*opaque, band) : RECTL{};
    EngineBrush foreBrush(fore, pso, state.target.palette), backBrush(back, pso, state.target.palette);
    POINTL origin = Shift(state.brushOrigin, band);
    // The mix uses R2_COPYPEN in both the low and the high byte, so foreground and background are
    // both copied.
    return Route<PFN_DrvTextOut>(*context, pso, HOOK_TEXTOUT, INDEX_DrvTextOut, EngTextOut, text.String(), text.Font(),
                                 clip.get(), extras.size() > 1 ? extras.data() : nullptr, opaque ? &opaqueRect : nullptr,
                                 foreBrush.get(), backBrush.get(), &origin, static_cast<MIX>(R2_COPYPEN | R2_COPYPEN << 8));
  });
}

BOOL WINAPI TextOutW(HDC hdc, int x, int y, LPCWSTR lpString, int c) {
  // Negative counts are refused before the cast to UINT would turn them into huge ones.
  if (c < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return ExtTextOutW(hdc, x, y, 0, nullptr, lpString, static_cast<UINT>(c), nullptr);
}

BOOL WINAPI GetTextExtentPoint32W(HDC hdc, LPCWSTR lpString, int c, LPSIZE psizl) {
  DeviceContext* dc = ContextOf(hdc);
  if (!dc) return FALSE;
  Target target;
  // Every failed check, a missing drawing target included, is reported as ERROR_INVALID_PARAMETER.
  if (c < 0 || (c && !lpString) || !psizl || static_cast<UINT>(c) > kMaxChars || !TargetOf(*dc, target)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  FontInstance& font = *RealizeFont(EffectiveFont(*dc), target.dpiY);
  std::vector<UINT> units;
  std::vector<char32_t> chars = Decode(lpString, static_cast<UINT>(c), units);
  // The width comes from glyph advances alone and the height is the ascent plus the descent.
  psizl->cx = TotalPixels(Advances(font, chars, units, static_cast<UINT>(c), nullptr));
  psizl->cy = font.ascent + font.descent;
  return TRUE;
}

BOOL WINAPI GetTextMetricsW(HDC hdc, LPTEXTMETRICW lptm) {
  DeviceContext* dc = ContextOf(hdc);
  if (!dc) return FALSE;
  Target target;
  if (!lptm || !TargetOf(*dc, target)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  FontInstance& font = *RealizeFont(EffectiveFont(*dc), target.dpiY);
  *lptm = {};
  lptm->tmHeight = font.ascent + font.descent;
  lptm->tmAscent = font.ascent;
  lptm->tmDescent = font.descent;
  lptm->tmInternalLeading = font.internalLeading;
  lptm->tmAveCharWidth = font.averageWidth;
  lptm->tmMaxCharWidth = font.maximumWidth;
  lptm->tmWeight = font.bold ? FW_BOLD : FW_NORMAL;
  // Both aspect values report the vertical resolution.
  lptm->tmDigitizedAspectX = lptm->tmDigitizedAspectY = target.dpiY;
  lptm->tmFirstChar = 0x20;
  lptm->tmLastChar = 0xFFFC;
  lptm->tmDefaultChar = u'?';
  lptm->tmBreakChar = u' ';
  lptm->tmItalic = font.italic;
  lptm->tmUnderlined = font.underline;
  lptm->tmStruckOut = font.strikeOut;
  lptm->tmPitchAndFamily = font.logfont.lfPitchAndFamily;
  lptm->tmCharSet = font.logfont.lfCharSet;
  return TRUE;
}

}  // extern "C"
