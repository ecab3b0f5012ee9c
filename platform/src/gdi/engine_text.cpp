// Text: string objects of glyph bitmaps at their positions, the font object
// they come from, and EngTextOut, which fills the opaque rectangle, then
// the glyphs' pixels and the extra rectangles (underlines, strike-outs)
// with the foreground brush.
#include <deque>
#include <mutex>
#include <unordered_map>

#include "engine_raster.h"
#include "font_instance.h"

namespace platform::gdi {
namespace {

struct StringRecord {
  STROBJ so;  // first, so that the STROBJ a driver holds leads back here
  std::vector<GLYPHPOS> positions;
  std::vector<GLYPHDEF> definitions;
  bool enumerated = false;
};

struct FontRecord {
  FONTOBJ fo;
  FontInstance* font = nullptr;
  std::deque<GLYPHDATA> data;  // stays where it is while more are added
};

std::mutex textLock;
std::unordered_map<const STROBJ*, StringRecord*>& Strings() {
  // The maps are allocated and never destroyed, so lookups stay valid during static destruction.
  static auto* strings = new std::unordered_map<const STROBJ*, StringRecord*>;
  return *strings;
}
std::unordered_map<const FONTOBJ*, FontRecord*>& Fonts() {
  static auto* fonts = new std::unordered_map<const FONTOBJ*, FontRecord*>;
  return *fonts;
}

// Lookups take textLock, so they must not be called while the lock is held.
template <typename Map>
auto Find(Map& map, const void* key) -> typename Map::mapped_type {
  std::lock_guard guard(textLock);
  auto found = map.find(static_cast<typename Map::key_type>(key));
  return found == map.end() ? nullptr : found->second;
}

// Draws the set pixels of a glyph as runs through the clip.
void DrawGlyph(const GLYPHBITS& bits, POINTL origin, const SpanClip& clip, const RasterOp& op) {
  // Glyph rows are packed to whole bytes, not DWORDs, with the leftmost pixel in the high bit.
  LONG rowBytes = (bits.sizlBitmap.cx + 7) / 8;
  for (LONG row = 0; row < bits.sizlBitmap.cy; ++row) {
    const BYTE* line = bits.aj + static_cast<size_t>(row) * rowBytes;
    LONG y = origin.y + bits.ptlOrigin.y + row;
    LONG x = 0;
    // Each pass skips clear pixels and then collects a run of set ones. For example, the row bits
    // 0110 1000 give runs [1, 3) and [4, 5), each clipped and drawn as one span.
    while (x < bits.sizlBitmap.cx) {
      while (x < bits.sizlBitmap.cx && !((line[x >> 3] >> (7 - (x & 7))) & 1)) ++x;
      LONG start = x;
      while (x < bits.sizlBitmap.cx && ((line[x >> 3] >> (7 - (x & 7))) & 1)) ++x;
      if (x > start) {
        LONG left = origin.x + bits.ptlOrigin.x;
        clip.Span(y, left + start, left + x, [&op](LONG r, LONG a, LONG b) { op.Span(r, a, b); });
      }
    }
  }
}

}  // namespace

TextObjects::TextObjects(FontInstance& font, const std::vector<char32_t>& chars, const std::vector<POINTL>& origins,
                         const RECTL& background) {
  auto* string = new StringRecord;
  auto* record = new FontRecord;
  record->font = &font;
  // The definitions are sized before any address is taken, so the pointers stored in positions
  // stay valid. origins must have at least as many entries as chars.
  string->definitions.resize(chars.size());
  for (size_t i = 0; i < chars.size(); ++i) {
    Glyph* glyph = GlyphOf(font, chars[i]);
    // A character the font cannot give keeps a null bitmap, and EngTextOut skips it.
    string->definitions[i].pgb = glyph ? glyph->Bits() : nullptr;
    // The glyph handle is the character code itself, which FONTOBJ_cGetGlyphs turns back into a
    // character.
    string->positions.push_back({static_cast<HGLYPH>(chars[i]), &string->definitions[i], origins[i]});
  }
  STROBJ& so = string->so;
  so.cGlyphs = static_cast<ULONG>(chars.size());
  // Marked horizontal only when the font has no escapement.
  so.flAccel = SO_FLAG_DEFAULT_PLACEMENT | (font.escapement == 0 ? SO_HORIZONTAL : 0);
  so.rclBkGround = background;
  so.pgp = string->positions.data();
  FONTOBJ& fo = record->fo;
  fo.flFontType = FO_TYPE_TRUETYPE | (font.synthesizeBold ? FO_SIM_BOLD : 0) | (font.synthesizeItalic ? FO_SIM_ITALIC : 0);
  fo.cxMax = static_cast<ULONG>(font.maximumWidth);
  fo.pvProducer = &font;
  pstro_ = &string->so;
  pfo_ = &record->fo;
  std::lock_guard guard(textLock);
  // Both records are registered under the addresses drivers will be given, so the STROBJ_ and
  // FONTOBJ_ calls can find them.
  Strings().emplace(pstro_, string);
  Fonts().emplace(pfo_, record);
}

TextObjects::~TextObjects() {
  std::lock_guard guard(textLock);
  // The records are freed before their entries are erased, all under textLock.
  delete Strings()[pstro_];
  delete Fonts()[pfo_];
  Strings().erase(pstro_);
  Fonts().erase(pfo_);
}

}  // namespace platform::gdi

using namespace platform::gdi;

extern "C" {

VOID APIENTRY STROBJ_vEnumStart(STROBJ* pstro) {
  // Rewinds the enumeration so the next STROBJ_bEnum returns the glyphs again. Unknown strings are
  // ignored.
  if (StringRecord* record = Find(Strings(), pstro)) record->enumerated = false;
}

// All glyphs come in one batch.
BOOL APIENTRY STROBJ_bEnum(STROBJ* pstro, ULONG* pc, PGLYPHPOS* ppgpos) {
  StringRecord* record = Find(Strings(), pstro);
  if (!record || !pc || !ppgpos) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *pc = record->enumerated ? 0 : record->so.cGlyphs;
  *ppgpos = record->positions.data();
  record->enumerated = true;
  // FALSE tells the caller there are no further batches, even when this one is full.
  return FALSE;
}

ULONG APIENTRY FONTOBJ_cGetGlyphs(FONTOBJ* pfo, ULONG iMode, ULONG cGlyph, HGLYPH* phg, PVOID* ppvGlyph) {
  FontRecord* record = Find(Fonts(), pfo);
  // Only glyph bitmaps are served, and only one glyph per call.
  if (!record || iMode != FO_GLYPHBITS || cGlyph != 1 || !phg || !ppvGlyph) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  Glyph* glyph = GlyphOf(*record->font, static_cast<char32_t>(*phg));
  if (!glyph) return 0;
  GLYPHDATA data = {};
  data.gdf.pgb = glyph->Bits();
  data.hg = *phg;
  data.fxD = glyph->advanceX >> 2;  // 26.6 to 28.4
  // The ink box is the glyph bitmap's cell, relative to the glyph origin.
  data.rclInk = {data.gdf.pgb->ptlOrigin.x, data.gdf.pgb->ptlOrigin.y,
                 data.gdf.pgb->ptlOrigin.x + data.gdf.pgb->sizlBitmap.cx,
                 data.gdf.pgb->ptlOrigin.y + data.gdf.pgb->sizlBitmap.cy};
  record->data.push_back(data);
  *ppvGlyph = &record->data.back();
  return 1;
}

BOOL APIENTRY EngTextOut(SURFOBJ* pso, STROBJ* pstro, FONTOBJ* pfo, CLIPOBJ* pco, RECTL* prclExtra,
                         RECTL* prclOpaque, BRUSHOBJ* pboFore, BRUSHOBJ* pboOpaque, POINTL* pptlOrg, MIX mix) {
  if (!IsBitmap(pso) || !pstro || !ReadableClip(pco)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  RECTL bounds = ClipBounds(pco, SurfaceBounds(*pso));
  if (prclOpaque) {
    RasterOp opaque;
    // 0xF0F0 is a pattern copy for both halves of the ROP4, so the opaque rectangle is painted
    // with the opaque brush.
    if (!PrepareRasterOp(opaque, pso, nullptr, nullptr, nullptr, pboOpaque, pptlOrg, 0xF0F0)) return FALSE;
    for (const RECTL& r : ClipRects(pco, Intersect(Ordered(*prclOpaque), bounds))) opaque.Rect(r);
  }
  RasterOp fore;
  // The low byte of the mix is the foreground mix. The same ROP3 in both bytes makes the ROP4
  // ignore any mask.
  BYTE rop3 = Rop3OfMix(mix & 0xFF);
  if (!PrepareRasterOp(fore, pso, nullptr, nullptr, nullptr, pboFore, pptlOrg, rop3 | rop3 << 8)) return FALSE;
  SpanClip clip{ClipRects(pco, bounds)};
  STROBJ_vEnumStart(pstro);
  ULONG count = 0;
  GLYPHPOS* positions = nullptr;
  bool more;
  // Written as a loop over batches although STROBJ_bEnum delivers everything in its first call.
  do {
    more = STROBJ_bEnum(pstro, &count, &positions);
    for (ULONG i = 0; i < count && positions; ++i)
      if (positions[i].pgdf && positions[i].pgdf->pgb) DrawGlyph(*positions[i].pgdf->pgb, positions[i].ptl, clip, fore);
  } while (more);
  // Extra rectangles end with an empty one.
  for (int i = 0; prclExtra && i < 8 && !IsEmpty(prclExtra[i]); ++i)
    for (const RECTL& r : ClipRects(pco, Intersect(Ordered(prclExtra[i]), bounds))) fore.Rect(r);
  return TRUE;
}

}  // extern "C"
