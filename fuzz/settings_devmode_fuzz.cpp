// Arbitrary bytes through the settings library: as a caller's DEVMODE of
// exactly that many bytes (check, merge, resolve) and as a settings image
// read back from damaged storage (look-ups, standard fields, spec record).
#include <cstring>
#include <vector>

#include "settings/internal.h"
#include "settings/settings.h"
#include "settings/spec_record.h"

namespace {

constexpr WCHAR kPrinterName[] = u"KV730";

void AsCallersDevmode(const BYTE* data, size_t size, BYTE control) {
  // libFuzzer's buffer is exactly size bytes long: any read past it is caught.
  const auto* input = reinterpret_cast<const DEVMODEW*>(size ? data : nullptr);
  DWORD available = static_cast<DWORD>(size);
  DWORD mask = kv::CheckDevmode(input, available, kPrinterName);
  kv::IsOwnDevmode(input, available, kPrinterName);

  static kv::SettingsImage image;
  kv::BuildDefaultSettings(image, nullptr, kPrinterName);
  LONG callerCode = control & 1;
  kv::MergeDevmode(image, input, available, nullptr, kPrinterName, callerCode, mask);
  // As if the check had passed: the private part of any bytes is merged.
  kv::MergeDevmode(image, input, available, nullptr, kPrinterName, callerCode, 0);

  static BYTE output[kv::kSettingsImageSize];
  constexpr DWORD kModes[] = {kv::kResolveCopyDevmode, kv::kResolveCopyImage, kv::kResolveMerge,
                              kv::kResolveMergeAlt, kv::kResolveStore};
  DWORD mode = 0;
  for (int bit = 0; bit < 5; ++bit) {
    if (control & (2 << bit)) mode |= kModes[bit];
  }
  // Output sizes from the smallest that can fail to one that always fits.
  DWORD outputSizes[] = {0, 255, kv::kDriverDevmodeSize, kv::kSettingsImageSize};
  kv::ResolveRequest request{output, outputSizes[control >> 6], input, available, nullptr, kPrinterName,
                             callerCode, mode};
  kv::ResolveSettings(request);
}

void AsStoredImage(const BYTE* data, size_t size) {
  static kv::SettingsImage image;
  std::memset(&image, 0, sizeof image);
  std::memcpy(&image, data, std::min(size, sizeof image));
  WCHAR name[40];
  for (int index = -1; index < 40; ++index) {
    kv::LabelIdAt(image, index);
    kv::LabelNameAt(image, index, name, 40);
    kv::LabelSizeAt(image, index);
  }
  kv::CurrentMargins(image);
  BYTE record[kv::kMaxSpecRecordSize];
  kv::BuildSpecRecord(image, image.devmode.labelId, kv::SpecCommand::PRS, record, sizeof record);
  kv::PageLineCount(image, image.devmode.labelId);
  kv::RebuildStandardFields(image, kPrinterName);

  // What loading makes of such bytes: every choice back in its range.
  kv::internal::RepairSettings(image, nullptr);
  const kv::DriverDevmode& dm = image.devmode;
  bool inRange = dm.orientation >= 1 && dm.orientation <= 2 && dm.copies >= 1 && dm.copies <= kv::kMaxCopies &&
                 kv::MediaIndexOf(dm.mediaType) >= 0 && dm.ditherPattern >= 0 && dm.ditherPattern <= 3 &&
                 dm.bitmapPattern >= 0 && dm.bitmapPattern <= 3 && dm.surfaceMode >= 0 && dm.surfaceMode <= 3 &&
                 dm.graphicsMode >= 1 && dm.graphicsMode <= 2 && image.device.modelIndex >= 0 &&
                 image.device.modelIndex < kv::kModelCount && dm.colorAdjustment.caSize == sizeof(COLORADJUSTMENT);
  if (!inRange) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  AsCallersDevmode(data + 1, size - 1, data[0]);
  AsStoredImage(data, size);
  return 0;
}
