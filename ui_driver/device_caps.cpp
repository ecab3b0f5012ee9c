// Device capabilities as applications (DrvDeviceCapabilities) and the
// spooler (DrvSplDeviceCaps) ask for them, answered from the printer's
// settings merged with the caller's DEVMODE.
#include <algorithm>
#include <cstring>

#include "ui_driver.h"

namespace {

// Names are written into slots of this many characters.
constexpr DWORD kNameSlotChars = 64;

// Capabilities whose answer is the same for every printer and DEVMODE. The
// paper-source list is empty: no bins, no bin names.
struct FixedAnswer {
  WORD capability;
  DWORD answer;
};
// Answer looks here before its switch, so a capability listed here always gets this value and
// never reaches the cases that read the image.
constexpr FixedAnswer kFixedAnswers[] = {
    {DC_BINS, 0},
    {DC_BINNAMES, 0},
    {DC_DUPLEX, 0},
    {DC_STAPLE, 0},
    {DC_COLORDEVICE, 0},
    {DC_SIZE, kv::kStandardDevmodeSize},
    {DC_EXTRA, kv::kPrivateDevmodeSize},
    {DC_VERSION, kv::kDriverSpecVersion},
    {DC_DRIVER, kv::kDriverVersion},
    {DC_TRUETYPE, DCTT_BITMAP},
    {DC_EMF_COMPLIANT, 1},
    {DC_COPIES, kv::kMaxCopies},
};

// The settings a capability query answers from; null when there is no
// memory for them.
ImagePtr ResolveImage(HANDLE printer, LPWSTR deviceName, PDEVMODEW devmode, LONG callerCode) {
  ImagePtr image = AllocateImage();
  if (!image) return image;
  // The caller's DEVMODE is merged into the printer's settings and the whole settings image is
  // copied into the new buffer.
  kv::ResolveRequest request = {image.get(), sizeof(kv::SettingsImage),
                                devmode,     DevmodeBytes(devmode),
                                printer,     deviceName,
                                callerCode,  kv::kResolveMerge | kv::kResolveCopyImage};
  // Any result but 1 drops the image, and both exports then return GDI_ERROR.
  if (ResolveForCaller(request) != 1) image.reset();
  return image;
}

// The combined label list: the model's catalogue, then the user labels.
DWORD LabelCount(const kv::SettingsImage& image) {
  // User slots are counted from 0 until UserSlotOf gives a negative value: if slots 0 and 1 are
  // valid and 2 is negative, users is 2.
  int users = 0;
  while (kv::UserSlotOf(image, users) >= 0) ++users;
  return static_cast<DWORD>(kv::CatalogueCount(image) + users);
}

void WriteLabelNames(const kv::SettingsImage& image, WCHAR* slots, DWORD count) {
  for (DWORD index = 0; index < count; ++index) {
    // Each name takes a fixed 64-character slot, zeroed first so a shorter name is padded with
    // zeros; the buffer must hold count times 64 characters.
    WCHAR* slot = slots + index * kNameSlotChars;
    std::memset(slot, 0, kNameSlotChars * sizeof(WCHAR));
    kv::LabelNameAt(image, static_cast<int>(index), slot, kNameSlotChars);
  }
}

DWORD MediaTypeCount() {
  DWORD count = 0;
  while (kv::kMediaTypes[count].name[0]) ++count;
  return count;
}

// Width in the low and length in the high 16 bits; the output, when given,
// is a POINT of width and length.
DWORD Extent(LONG width, LONG length, PVOID output) {
  if (output) *static_cast<POINT*>(output) = {width, length};
  // MAKELONG keeps 16 bits of each value: width 2100 (0x0834) and length 2970 (0x0B9A) give
  // 0x0B9A0834.
  return static_cast<DWORD>(MAKELONG(width, length));
}

DWORD Answer(const kv::SettingsImage& image, WORD capability, PVOID output) {
  for (const FixedAnswer& fixed : kFixedAnswers)
    if (fixed.capability == capability) return fixed.answer;
  switch (capability) {
    case DC_FIELDS: return image.devmode.dm.dmFields;
    case DC_PAPERS: {
      DWORD count = LabelCount(image);
      // With no output only the count comes back, which lets a caller size its buffer and ask
      // again; otherwise the output must hold count WORDs.
      for (DWORD i = 0; output && i < count; ++i)
        static_cast<WORD*>(output)[i] = static_cast<WORD>(kv::LabelIdAt(image, static_cast<int>(i)));
      return count;
    }
    case DC_PAPERSIZE: {
      DWORD count = LabelCount(image);
      for (DWORD i = 0; output && i < count; ++i) {
        kv::LabelSize size = kv::LabelSizeAt(image, static_cast<int>(i));
        static_cast<POINT*>(output)[i] = {size.width, size.length};
      }
      return count;
    }
    case DC_PAPERNAMES:
    // Both capabilities answer with the same list of label names.
    case DC_MEDIAREADY: {
      DWORD count = LabelCount(image);
      if (output) WriteLabelNames(image, static_cast<WCHAR*>(output), count);
      return count;
    }
    case DC_MINEXTENT: {
      kv::SizeLimits limits = kv::CustomSizeLimits(image);
      return Extent(limits.minWidth, limits.minLength, output);
    }
    case DC_MAXEXTENT: {
      kv::SizeLimits limits = kv::CustomSizeLimits(image);
      return Extent(limits.maxWidth, limits.maxLength, output);
    }
    case DC_ENUMRESOLUTIONS: {
      kv::Resolution resolution = kv::ResolutionOf(image);
      if (output) {
        static_cast<LONG*>(output)[0] = resolution.xDpi;
        static_cast<LONG*>(output)[1] = resolution.yDpi;
      }
      return 1;
    }
    // A landscapeRotation of 1 reports 270 degrees; any other value reports 90.
    case DC_ORIENTATION: return image.devmode.landscapeRotation == 1 ? 270 : 90;
    case DC_COLLATE: return kv::CollateHandlingCode(image) == kv::kFeatureNotPerformed ? 0 : 1;
    case DC_MEDIATYPENAMES: {
      DWORD count = MediaTypeCount();
      for (DWORD i = 0; output && i < count; ++i) {
        WCHAR* slot = static_cast<WCHAR*>(output) + i * kNameSlotChars;
        // Each slot is copied whole, 64 characters from the table's name, not only up to its
        // terminator.
        std::memcpy(slot, kv::kMediaTypes[i].name, kNameSlotChars * sizeof(WCHAR));
      }
      return count;
    }
    case DC_MEDIATYPES: {
      DWORD count = MediaTypeCount();
      for (DWORD i = 0; output && i < count; ++i) static_cast<DWORD*>(output)[i] = kv::kMediaTypes[i].id;
      return count;
    }
    // Capabilities neither in the fixed table nor in this switch fail with ERROR_NOT_SUPPORTED.
    default: SetLastError(ERROR_NOT_SUPPORTED); return GDI_ERROR;
  }
}

}  // namespace

DWORD WINAPI DrvDeviceCapabilities(HANDLE hPrinter, LPWSTR pDeviceName, WORD iDevCap, PVOID pvOutput,
                                   PDEVMODEW pDevMode) {
  ImagePtr image = ResolveImage(hPrinter, pDeviceName, pDevMode, kCallerDeviceCaps);
  return image ? Answer(*image, iDevCap, pvOutput) : GDI_ERROR;
}

DWORD WINAPI DrvSplDeviceCaps(HANDLE hPrinter, LPWSTR pDeviceName, WORD Capability, PVOID pOutput, DWORD cchBufSize,
                              PDEVMODEW pDevMode) {
  ImagePtr image = ResolveImage(hPrinter, pDeviceName, pDevMode, kCallerSpoolerCaps);
  if (!image) return GDI_ERROR;
  // The spooler is answered only with label names; the settings are resolved before this check, so
  // an unsupported capability still needs an image to fail this way.
  if (Capability != DC_PAPERNAMES && Capability != DC_MEDIAREADY) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return GDI_ERROR;
  }
  DWORD count = LabelCount(*image);
  // A null buffer asks only for the count, whatever cchBufSize is.
  if (!pOutput) return count;
  // cchBufSize is in characters, and a buffer shorter than one 64-character slot fails.
  if (cchBufSize < kNameSlotChars) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return GDI_ERROR;
  }
  // Only whole slots are written: with cchBufSize 200 and 5 labels, 200 / 64 is 3, so three names
  // are written and 3 is returned.
  count = std::min(count, cchBufSize / kNameSlotChars);
  WriteLabelNames(*image, static_cast<WCHAR*>(pOutput), count);
  return count;
}
