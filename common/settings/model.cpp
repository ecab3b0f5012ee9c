// Model data of an image and the feature handling codes.
#include "settings/internal.h"
#include "settings/settings.h"

namespace kv {

// A model index below 0 or at or past kModelCount selects kModels[0]. Damaged device settings
// therefore still yield a real catalogue entry, never a read outside the table. For example,
// modelIndex -1 or 7 both read as the first model.
const ModelInfo& ModelOf(const SettingsImage& image) {
  LONG index = image.device.modelIndex;
  return kModels[index >= 0 && index < kModelCount ? index : 0];
}

// The driver name comes from the printer's level-2 information. The first catalogue entry whose
// driverName equals it wins. An unreadable name and an unknown name both return 0, which cannot be
// told apart from a genuine match on model 0.
int ModelIndexOf(HANDLE printer) {
  WCHAR driverName[MAX_PATH];
  if (!QueryPrinterInfo(printer, kInfoDriverName, driverName, sizeof driverName)) return 0;
  for (int index = 0; index < kModelCount; ++index) {
    if (internal::WideView(driverName) == internal::WideView(kModels[index].driverName)) return index;
  }
  return 0;
}

Resolution ResolutionOf(const SettingsImage& image) {
  const ModelInfo& model = ModelOf(image);
  // Both axes take model.dpi, so every model prints at equal horizontal and vertical resolution.
  return {model.dpi, model.dpi, model.diagonalDpi, model.dotsPerMm};
}

LONG HeadWidthMm(const SettingsImage& image) { return ModelOf(image).headWidthMm; }

LONG HeadWidthDots(const SettingsImage& image) { return ModelOf(image).headWidthDots; }

SizeLimits CustomSizeLimits(const SettingsImage& image) { return ModelOf(image).customLimits; }

int MediaIndexOf(LONG mediaType) {
  // The media table has no stored count. The scan stops at the first entry whose name is empty, so
  // that entry must stay last.
  for (int index = 0; kMediaTypes[index].name[0]; ++index) {
    if (static_cast<LONG>(kMediaTypes[index].id) == mediaType) return index;
  }
  return -1;
}

namespace {

// A selector other than 0 or 1 (damaged data) reads as the default.
LONG HandlingCode(const LONG (&codes)[2], LONG selector) {
  // For example, selector 5 reads codes[kDefaultHandlingSelector] rather than indexing past the
  // two-entry array.
  return codes[selector == 0 || selector == 1 ? selector : kDefaultHandlingSelector];
}

}  // namespace

// Each of the four getters pairs one selector field of the device settings with its own two-entry
// code table.
LONG NupHandlingCode(const SettingsImage& image) {
  return HandlingCode(kNupHandlingCodes, image.device.nupHandling);
}

LONG PageOrderHandlingCode(const SettingsImage& image) {
  return HandlingCode(kPageOrderHandlingCodes, image.device.pageOrderHandling);
}

LONG CollateHandlingCode(const SettingsImage& image) {
  return HandlingCode(kCollateHandlingCodes, image.device.collateHandling);
}

LONG CopiesHandlingCode(const SettingsImage& image) {
  return HandlingCode(kCopiesHandlingCodes, image.device.copiesHandling);
}

}  // namespace kv
