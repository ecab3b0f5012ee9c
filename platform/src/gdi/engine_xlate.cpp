// Colour translation objects: from the palette of a source bitmap (1, 4, 8,
// 16, 24 or 32 bits per pixel) to the palette of the destination; indexed
// sources are translated through a table.
#include <mutex>
#include <unordered_map>

#include "engine_raster.h"
#include "platform/gdi.h"

namespace platform::gdi {
namespace {

struct XlateRecord {
  XLATEOBJ xo;  // first, so that the XLATEOBJ a driver holds leads back here
  Palette source, destination;
  std::vector<ULONG> table;
};

std::mutex xlatesLock;
std::unordered_map<const XLATEOBJ*, std::unique_ptr<XlateRecord>>& Xlates() {
  static auto* xlates = new std::unordered_map<const XLATEOBJ*, std::unique_ptr<XlateRecord>>;
  return *xlates;
}

// Returns null for objects this file did not create, so callers fall back to default palettes.
const XlateRecord* RecordOf(const XLATEOBJ* pxlo) {
  if (!pxlo) return nullptr;
  std::lock_guard guard(xlatesLock);
  auto found = Xlates().find(pxlo);
  return found == Xlates().end() ? nullptr : found->second.get();
}

bool SamePalette(const Palette& a, const Palette& b) {
  if (a.mode != b.mode) return false;
  // Indexed palettes must match entry for entry. Bit-field palettes compare their three masks. Any
  // other pair of palettes is equal once the modes match.
  if (a.mode == PAL_INDEXED) return a.colors == b.colors;
  if (a.mode == PAL_BITFIELDS) return a.masks[0] == b.masks[0] && a.masks[1] == b.masks[1] && a.masks[2] == b.masks[2];
  return true;
}

// Fills a palette buffer with the entries of an indexed palette or the three
// masks of a bit-field one; the count written, or needed without a buffer.
ULONG CopyPalette(const Palette& palette, bool bitfields, ULONG count, ULONG* out) {
  if (bitfields) {
    if (palette.mode != PAL_BITFIELDS) return 0;
    if (!out) return 3;
    // A buffer shorter than the data gets only as many entries as fit. The return value is how
    // many were written.
    ULONG n = count < 3 ? count : 3;
    for (ULONG i = 0; i < n; ++i) out[i] = palette.masks[i];
    return n;
  }
  if (palette.mode != PAL_INDEXED) return 0;
  ULONG size = static_cast<ULONG>(palette.colors.size());
  if (!out) return size;
  ULONG n = count < size ? count : size;
  for (ULONG i = 0; i < n; ++i) out[i] = palette.colors[i];
  return n;
}

}  // namespace

XLATEOBJ* CreateXlateFromPalettes(const Palette& source, const Palette& destination) {
  auto record = std::make_unique<XlateRecord>();
  record->source = source;
  record->destination = destination;
  XLATEOBJ& xo = record->xo;
  xo.iSrcType = static_cast<USHORT>(source.mode);
  xo.iDstType = static_cast<USHORT>(destination.mode);
  // Identical palettes give a trivial object, and values pass through unchanged.
  if (SamePalette(source, destination)) {
    xo.flXlate = XO_TRIVIAL;
  } else if (source.mode == PAL_INDEXED) {
    // Each source index is mapped once to the nearest destination colour, so translating an index
    // is a table lookup.
    for (ULONG i = 0; i < source.colors.size(); ++i)
      record->table.push_back(NearestPaletteColor(destination, RgbOfPixel(source, i)));
    xo.flXlate = XO_TABLE;
    xo.cEntries = static_cast<ULONG>(record->table.size());
    xo.pulXlate = record->table.data();
  }
  // When the palettes differ and the source is not indexed, no table is built, and Translate
  // converts each value through both palettes.
  XLATEOBJ* pxlo = &record->xo;
  std::lock_guard guard(xlatesLock);
  Xlates().emplace(pxlo, std::move(record));
  return pxlo;
}

XLATEOBJ* CreateXlate(HPALETTE source, ULONG sourceFormat, HPALETTE destination, ULONG destinationFormat) {
  Palette* from = palettes.Find(source);
  Palette* to = palettes.Find(destination);
  // A null handle means the default palette for the format, but a non-null handle that is not
  // found is an error.
  if ((source && !from) || (destination && !to)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return CreateXlateFromPalettes(from ? *from : DefaultPalette(sourceFormat),
                                 to ? *to : DefaultPalette(destinationFormat));
}

void DeleteXlate(XLATEOBJ* pxlo) {
  std::lock_guard guard(xlatesLock);
  // Erasing destroys the record and its table. The XLATEOBJ pointer must not be used after this.
  Xlates().erase(pxlo);
}

Palette SourcePalette(const XLATEOBJ* pxlo, ULONG sourceFormat) {
  const XlateRecord* record = RecordOf(pxlo);
  return record ? record->source : DefaultPalette(sourceFormat);
}

// Falls back from the object's destination to the default palette of the target's device, then to
// the default for the target's format.
Palette DestinationPalette(const XLATEOBJ* pxlo, const SURFOBJ& target) {
  if (const XlateRecord* record = RecordOf(pxlo)) return record->destination;
  if (const Device* device = DeviceOf(target))
    if (Palette* palette = palettes.Find(device->devInfo.hpalDefault)) return *palette;
  return DefaultPalette(target.iBitmapFormat);
}

ULONG Translate(const XLATEOBJ* pxlo, ULONG value) {
  if (!pxlo || (pxlo->flXlate & XO_TRIVIAL)) return value;
  // An index outside the table, or a missing table, translates to 0.
  if (pxlo->flXlate & XO_TABLE) return value < pxlo->cEntries && pxlo->pulXlate ? pxlo->pulXlate[value] : 0;
  const XlateRecord* record = RecordOf(pxlo);
  return record ? NearestPaletteColor(record->destination, RgbOfPixel(record->source, value)) : value;
}

}  // namespace platform::gdi

using namespace platform::gdi;

extern "C" {

ULONG APIENTRY XLATEOBJ_iXlate(XLATEOBJ* pxlo, ULONG iColor) { return Translate(pxlo, iColor); }

// Entries are 0x00RRGGBB, as EngCreatePalette takes them.
ULONG APIENTRY XLATEOBJ_cGetPalette(XLATEOBJ* pxlo, ULONG iPal, ULONG cPal, ULONG* pPal) {
  const XlateRecord* record = RecordOf(pxlo);
  if (!record || iPal < XO_SRCPALETTE || iPal > XO_SRCBITFIELDS) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // Source kinds read the source palette, and every other accepted kind reads the destination
  // palette.
  const Palette& palette = (iPal == XO_SRCPALETTE || iPal == XO_SRCBITFIELDS) ? record->source : record->destination;
  return CopyPalette(palette, iPal == XO_SRCBITFIELDS || iPal == XO_DESTBITFIELDS, cPal, pPal);
}

}  // extern "C"
