// Brush objects: solid colours, colours the driver dithers, hatches and
// pattern bitmaps. A driver realizes a brush its own way through
// DrvRealizeBrush; the engine realizes it in the target's pixel format,
// asking the driver's DrvDitherColor for the dither of a colour as GDI does.
#include <mutex>
#include <unordered_map>

#include "engine_raster.h"
#include "platform/allocation_failure.h"
#include "platform/gdi.h"

namespace platform::gdi {
namespace {

// 8 x 8 hatches, the leftmost pixel in the high bit of each row.
constexpr BYTE kHatches[HS_DIAGCROSS + 1][8] = {
    {0xFF, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00},  // HS_HORIZONTAL
    {0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80},  // HS_VERTICAL
    {0x80, 0x40, 0x20, 0x10, 0x08, 0x04, 0x02, 0x01},  // HS_FDIAGONAL
    {0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80},  // HS_BDIAGONAL
    {0xFF, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80},  // HS_CROSS
    {0x81, 0x42, 0x24, 0x18, 0x18, 0x24, 0x42, 0x81},  // HS_DIAGCROSS
};

// Upper bound, in bytes, on a driver realization that BRUSHOBJ_pvAllocRbrush will allocate; 1 <<
// 26 is 64 MiB, and a larger request fails with ERROR_NOT_ENOUGH_MEMORY.
constexpr ULONG kMaxRealization = 1u << 26;

// The engine's state for one brush, made by EngineBrush and found in Brushes() by the address of
// its bo. driverAsked and engineRealized make AskDriver and RealizeForEngine run at most once
// each, so later calls reuse what the first one produced.
struct BrushRecord {
  BRUSHOBJ bo;  // first, so that the BRUSHOBJ a driver holds leads back here
  BrushSpec spec;
  SURFOBJ* target = nullptr;
  Palette palette;
  // Sized in whole 8-byte words, and bo.pvRbrush points at its data; a second allocation for the
  // same brush replaces the buffer.
  std::vector<unsigned long long> driverPart;  // BRUSHOBJ_pvAllocRbrush, 8-byte aligned
  bool driverAsked = false;
  bool driverRealized = false;
  bool engineRealized = false;
  // What ResolveBrush copies out; its pattern points into realization, so a copy that reads the
  // pattern needs this record to still exist.
  BrushPaint engine;
  Realization realization;
};

// Guards every access to the map returned by Brushes().
std::mutex brushesLock;
std::unordered_map<const BRUSHOBJ*, BrushRecord*>& Brushes() {
  // Allocated once and left alive, so a brush destroyed during static teardown can still reach the
  // map.
  static auto* brushes = new std::unordered_map<const BRUSHOBJ*, BrushRecord*>;
  return *brushes;
}

// Null for a null pointer or for a BRUSHOBJ the engine did not create here. The lock is held only
// for the lookup; the record is used without it.
BrushRecord* RecordOf(const BRUSHOBJ* pbo) {
  if (!pbo) return nullptr;
  std::lock_guard guard(brushesLock);
  auto found = Brushes().find(pbo);
  return found == Brushes().end() ? nullptr : found->second;
}

// A hatch as a small engine bitmap: foreground 1 where the hatch draws.
HBITMAP HatchBitmap(int hatch) {
  // An 8 x 8 top-down 1bpp bitmap: each hatch row goes into the first byte of its scan line, and
  // lDelta steps over any row padding.
  HBITMAP bitmap = EngCreateBitmap({8, 8}, 0, BMF_1BPP, BMF_TOPDOWN, nullptr);
  if (!bitmap) return nullptr;
  SURFOBJ* so = EngLockSurface(reinterpret_cast<HSURF>(bitmap));
  for (int y = 0; y < 8; ++y) static_cast<BYTE*>(so->pvScan0)[y * so->lDelta] = kHatches[hatch][y];
  return bitmap;
}

// Declared ahead because RealizeDitherAsPattern needs the engine's dither before RealizeForEngine
// is defined.
void RealizeForEngine(BrushRecord& record, const SURFOBJ& target);

// The engine's dither of a colour as a pattern bitmap in the target's
// format, handed to the driver as a pattern; false when it is solid.
bool RealizeDitherAsPattern(BrushRecord& record, PFN_DrvRealizeBrush realize) {
  // The driver receives the engine's own dither, so that is realized first.
  if (!record.engineRealized) RealizeForEngine(record, *record.target);
  const Realization& r = record.realization;
  // A solid dither gives the driver nothing, so driverRealized stays false and
  // BRUSHOBJ_pvGetRbrush returns null.
  if (record.engine.solid || r.pixels.empty()) return false;
  // The bitmap is in the target's format because the realization already holds target pixel
  // values, which are written unchanged.
  HBITMAP bitmap = EngCreateBitmap({r.width, r.height}, 0, record.target->iBitmapFormat, BMF_TOPDOWN, nullptr);
  if (!bitmap) return false;
  SURFOBJ* so = EngLockSurface(reinterpret_cast<HSURF>(bitmap));
  for (LONG y = 0; y < r.height; ++y)
    for (LONG x = 0; x < r.width; ++x) WritePixel(*so, x, y, r.pixels[static_cast<size_t>(y) * r.width + x]);
  // No translation, because the pixels are already in the target's format; 0xFFFFFFFF marks a
  // pattern rather than a hatch. The bitmap is deleted straight after, so the driver must keep its
  // own copy.
  bool realized = realize(&record.bo, record.target, so, nullptr, nullptr, 0xFFFFFFFF);
  EngDeleteSurface(reinterpret_cast<HSURF>(bitmap));
  return realized;
}

// The driver's realization: dithered colours carry RB_DITHERCOLOR when the
// device dithers on realization (otherwise the dither comes as a pattern),
// hatches their index with the hatch bitmap, patterns -1 with the pattern
// bitmap.
void AskDriver(BrushRecord& record) {
  // Set before any early return, so a brush with no driver function or a solid kind is still not
  // asked again.
  record.driverAsked = true;
  const Device* device = DeviceOf(*record.target);
  auto realize = device ? reinterpret_cast<PFN_DrvRealizeBrush>(reinterpret_cast<ULONG_PTR>(device->functions[INDEX_DrvRealizeBrush])) : nullptr;
  // A solid brush is never handed to the driver, which reads iSolidColor instead.
  if (!realize || record.spec.kind == BrushSpec::Kind::Solid) return;
  Palette monochrome;
  monochrome.mode = PAL_INDEXED;
  monochrome.colors = {0, 0};
  // COLORREF keeps red in its low byte, so it is repacked as 0x00RRGGBB; for example, RGB(255, 0,
  // 0) becomes 0x00FF0000.
  auto entry = [](COLORREF c) { return static_cast<ULONG>(GetRValue(c)) << 16 | GetGValue(c) << 8 | GetBValue(c); };
  switch (record.spec.kind) {
    case BrushSpec::Kind::Dither:
      // With GCAPS_DITHERONREALIZE the driver gets no bitmap, only the RGB in the low 24 bits with
      // RB_DITHERCOLOR set.
      if (device->hasInfo && (device->devInfo.flGraphicsCaps & GCAPS_DITHERONREALIZE))
        record.driverRealized = realize(&record.bo, record.target, nullptr, nullptr, nullptr,
                                        RB_DITHERCOLOR | (record.spec.color & 0xFFFFFF));
      else
        record.driverRealized = RealizeDitherAsPattern(record, realize);
      break;
    case BrushSpec::Kind::Hatch: {
      HBITMAP bitmap = HatchBitmap(record.spec.hatch);
      if (!bitmap) return;
      // Index 0 is the background and index 1 the foreground, matching the hatch bitmap, where a
      // set bit draws.
      monochrome.colors = {entry(record.spec.background), entry(record.spec.color)};
      XLATEOBJ* xlate = CreateXlateFromPalettes(monochrome, record.palette);
      record.driverRealized = realize(&record.bo, record.target, EngLockSurface(reinterpret_cast<HSURF>(bitmap)),
                                      nullptr, xlate, static_cast<ULONG>(record.spec.hatch));
      DeleteXlate(xlate);
      EngDeleteSurface(reinterpret_cast<HSURF>(bitmap));
      break;
    }
    default: {
      // The pattern is passed in its own format, with an xlate from its palette to the target's.
      XLATEOBJ* xlate = CreateXlateFromPalettes(record.spec.patternPalette, record.palette);
      record.driverRealized = realize(&record.bo, record.target, const_cast<SURFOBJ*>(record.spec.pattern), nullptr,
                                      xlate, 0xFFFFFFFF);
      DeleteXlate(xlate);
    }
  }
}

// The engine's dither of a colour: the driver's pattern (a bitmap of
// cxDither x cyDither pixels in its dither format, DWORD-aligned rows),
// its solid choice, or the engine's own halftone.
void RealizeDither(BrushRecord& record, const SURFOBJ& target) {
  BrushPaint& paint = record.engine;
  // The solid nearest colour is the fallback kept when the driver answers DCR_SOLID, and when
  // DCR_HALFTONE meets a target other than 1bpp.
  paint.solid = true;
  paint.color = NearestPaletteColor(record.palette, record.spec.color);
  const Device* device = DeviceOf(*record.target);
  auto dither = device ? reinterpret_cast<PFN_DrvDitherColor>(reinterpret_cast<ULONG_PTR>(device->functions[INDEX_DrvDitherColor])) : nullptr;
  ULONG result = DCR_HALFTONE;
  std::vector<ULONG> bits;
  LONG width = 0, height = 0;
  if (dither && device->hasInfo) {
    width = device->devInfo.cxDither;
    height = device->devInfo.cyDither;
    ULONG bpp = BitsPerPixel(device->devInfo.iDitherFormat);
    if (width > 0 && height > 0 && bpp) {
      // Rows are DWORD-aligned: 8 pixels at 4bpp give (32 + 31) / 32 = 1 word, and at 24bpp give
      // (192 + 31) / 32 = 6 words.
      ULONG rowWords = (static_cast<ULONG>(width) * bpp + 31) / 32;
      bits.assign(static_cast<size_t>(rowWords) * height, 0);
      result = dither(device->dhpdev, target.iBitmapFormat == BMF_1BPP ? DM_MONOCHROME : DM_DEFAULT,
                      record.spec.color & 0xFFFFFF, bits.data());
      // A driver pattern in a format other than the target's cannot be copied as pixel values, so
      // it is treated as solid.
      if (result == DCR_DRIVER && device->devInfo.iDitherFormat != target.iBitmapFormat) result = DCR_SOLID;
      if (result == DCR_DRIVER) {
        // A bare SURFOBJ over the buffer, used only so ReadPixel can decode the dither format.
        SURFOBJ so = {};
        so.iBitmapFormat = device->devInfo.iDitherFormat;
        so.pvScan0 = bits.data();
        so.lDelta = static_cast<LONG>(rowWords * 4);
        Realization& r = record.realization;
        r.width = width;
        r.height = height;
        for (LONG y = 0; y < height; ++y)
          for (LONG x = 0; x < width; ++x) r.pixels.push_back(ReadPixel(so, x, y));
        paint.solid = false;
        paint.pattern = &r;
        return;
      }
    }
  }
  // Only a 1bpp target with DCR_HALFTONE gets the engine's halftone; every other outcome keeps the
  // solid colour set above.
  if (result != DCR_HALFTONE || target.iBitmapFormat != BMF_1BPP) return;
  const Screen& screen = ScreenFor(*record.target);
  COLORREF c = record.spec.color;
  // The weights sum to 256, so white gives (77 + 150 + 29) * 255 >> 8 = 255, and grey 128 stays
  // 128.
  int grey = (77 * GetRValue(c) + 150 * GetGValue(c) + 29 * GetBValue(c)) >> 8;
  ULONG black = NearestPaletteColor(record.palette, RGB(0, 0, 0)), white = NearestPaletteColor(record.palette, RGB(255, 255, 255));
  Realization& r = record.realization;
  r.width = r.height = screen.size;
  for (LONG y = 0; y < screen.size; ++y)
    for (LONG x = 0; x < screen.size; ++x) r.pixels.push_back(grey >= screen.At(x, y) ? white : black);
  paint.solid = false;
  paint.pattern = &r;
}

void RealizeForEngine(BrushRecord& record, const SURFOBJ& target) {
  // Set first, so ResolveBrush and RealizeDitherAsPattern realize the brush only once.
  record.engineRealized = true;
  Realization& r = record.realization;
  BrushPaint& paint = record.engine;
  switch (record.spec.kind) {
    case BrushSpec::Kind::Solid:
      paint.solid = true;
      // Already the nearest palette index, chosen by the constructor.
      paint.color = record.bo.iSolidColor;
      return;
    case BrushSpec::Kind::Dither: RealizeDither(record, target); return;
    case BrushSpec::Kind::Hatch: {
      ULONG fore = NearestPaletteColor(record.palette, record.spec.color);
      ULONG back = NearestPaletteColor(record.palette, record.spec.background);
      r.width = r.height = 8;
      for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
          // The leftmost pixel is the high bit: for HS_VERTICAL, row 0x80 sets only x = 0.
          bool on = (kHatches[record.spec.hatch][y] >> (7 - x)) & 1;
          r.pixels.push_back(on ? fore : back);
          // The mask lets Foreground tell hatch lines from background; patterns leave it empty, so
          // every pixel counts as foreground.
          r.mask.push_back(on);
        }
      break;
    }
    case BrushSpec::Kind::Pattern: {
      const SURFOBJ& pattern = *record.spec.pattern;
      r.width = pattern.sizlBitmap.cx;
      r.height = pattern.sizlBitmap.cy;
      for (LONG y = 0; y < r.height; ++y)
        for (LONG x = 0; x < r.width; ++x)
          r.pixels.push_back(NearestPaletteColor(record.palette, RgbOfPixel(record.spec.patternPalette, ReadPixel(pattern, x, y))));
      break;
    }
  }
  paint.solid = false;
  paint.pattern = &r;
}

}  // namespace

EngineBrush::EngineBrush(const BrushSpec& spec, SURFOBJ* target, const Palette& palette) {
  auto* record = new BrushRecord;
  record->spec = spec;
  // An out-of-range hatch becomes horizontal, and a pattern with no bitmap becomes solid, so later
  // code can index kHatches and dereference the pattern without checks.
  if (record->spec.kind == BrushSpec::Kind::Hatch && (spec.hatch < 0 || spec.hatch > HS_DIAGCROSS)) record->spec.hatch = HS_HORIZONTAL;
  if (record->spec.kind == BrushSpec::Kind::Pattern && !spec.pattern) record->spec.kind = BrushSpec::Kind::Solid;
  record->target = target;
  record->palette = palette;
  // ResolveBrush tests this first, so solid brushes need no record lookup.
  record->bo.iSolidColor =
      record->spec.kind == BrushSpec::Kind::Solid ? NearestPaletteColor(palette, spec.color) : kNotSolid;
  bo_ = &record->bo;
  std::lock_guard guard(brushesLock);
  Brushes().emplace(bo_, record);
}

// The record is taken out under the lock and deleted after the lock is released.
EngineBrush::~EngineBrush() {
  BrushRecord* record;
  {
    std::lock_guard guard(brushesLock);
    auto found = Brushes().find(bo_);
    record = found->second;
    Brushes().erase(found);
  }
  delete record;
}

ULONG BrushPaint::At(LONG x, LONG y) const {
  if (solid) return color;
  // C++ % keeps the sign of the dividend, so a negative offset is wrapped below: with width 8, an
  // offset of -3 gives -3, then 5.
  LONG px = (x - origin.x) % pattern->width, py = (y - origin.y) % pattern->height;
  if (px < 0) px += pattern->width;
  if (py < 0) py += pattern->height;
  return pattern->pixels[static_cast<size_t>(py) * pattern->width + px];
}

bool BrushPaint::Foreground(LONG x, LONG y) const {
  // Solid paint and mask-less patterns draw at every pixel.
  if (solid || pattern->mask.empty()) return true;
  LONG px = (x - origin.x) % pattern->width, py = (y - origin.y) % pattern->height;
  if (px < 0) px += pattern->width;
  if (py < 0) py += pattern->height;
  return pattern->mask[static_cast<size_t>(py) * pattern->width + px];
}

bool ResolveBrush(BRUSHOBJ* pbo, const SURFOBJ& target, const POINTL* origin, BrushPaint& paint) {
  if (!pbo) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  if (pbo->iSolidColor != kNotSolid) {
    // Reset, so no pattern or origin is left over from an earlier brush.
    paint = {};
    paint.color = pbo->iSolidColor;
    return true;
  }
  BrushRecord* record = RecordOf(pbo);
  // A non-solid BRUSHOBJ that the engine did not create cannot be read, so it is refused.
  if (!record) {  // a brush only its driver can read
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  if (!record->engineRealized) RealizeForEngine(*record, target);
  // A copy, so the origin of this call leaves the stored paint unchanged.
  paint = record->engine;
  if (origin) paint.origin = *origin;
  return true;
}

}  // namespace platform::gdi

using namespace platform::gdi;

extern "C" {

PVOID APIENTRY BRUSHOBJ_pvAllocRbrush(BRUSHOBJ* pbo, ULONG cj) {
  BrushRecord* record = RecordOf(pbo);
  if (!record || cj == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if (cj > kMaxRealization || platform::AllocationRefused()) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  // Rounded up to 8-byte words and zeroed: cj = 10 gives 2 words, or 16 bytes.
  record->driverPart.assign((cj + 7) / 8, 0);
  record->bo.pvRbrush = record->driverPart.data();
  return record->bo.pvRbrush;
}

PVOID APIENTRY BRUSHOBJ_pvGetRbrush(BRUSHOBJ* pbo) {
  BrushRecord* record = RecordOf(pbo);
  // For a BRUSHOBJ the engine did not create, whatever pvRbrush already holds is returned.
  if (!record) return pbo ? pbo->pvRbrush : nullptr;
  // The first call asks the driver; later calls return the cached result.
  if (!record->driverAsked) AskDriver(*record);
  return record->driverRealized ? record->bo.pvRbrush : nullptr;
}

ULONG APIENTRY BRUSHOBJ_ulGetBrushColor(BRUSHOBJ* pbo) {
  BrushRecord* record = RecordOf(pbo);
  // A pattern has no single colour; other kinds report their RGB with the top byte cleared, the
  // foreground colour for a hatch.
  if (!record || record->spec.kind == BrushSpec::Kind::Pattern) return 0xFFFFFFFF;
  return record->spec.color & 0xFFFFFF;
}

}  // extern "C"
