// Job attributes: how the spooler's print processor and the driver share
// n-up, page order and copies of a job, by the printer's feature handling
// codes and the print processor's capabilities.
#include <algorithm>
#include <cstring>

#include "ui_driver.h"

namespace {

constexpr DWORD kPrinterNameChars = 32;
// The caller's attribute info is read up to this many bytes, never beyond
// its level's structure.
constexpr size_t kAttributeCopyBytes = 44;

size_t AttributeInfoSize(DWORD level) {
  switch (level) {
    case 1: return sizeof(ATTRIBUTE_INFO_1);
    case 2: return sizeof(ATTRIBUTE_INFO_2);
    case 3: return sizeof(ATTRIBUTE_INFO_3);
    case 4: return sizeof(ATTRIBUTE_INFO_4);
    default: return 0;
  }
}

// A standard field lies inside a caller's DEVMODE when its dmSize covers it.
bool Covers(const DEVMODEW* devmode, size_t offset, size_t size) { return devmode && devmode->dmSize >= offset + size; }
#define KV_CALLER_HAS(devmode, field) Covers(devmode, offsetof(DEVMODEW, field), sizeof(DEVMODEW::field))

// The level-4 values, prepared from Windows Vista on.
struct Level4Values {
  bool prepared = false;
  DWORD duplexFlags = 1;
  DWORD nupDirection = 0;
  DWORD bookletFlags = 2;
  DWORD scaling = 100;
};

void SetCallerCollate(PDEVMODEW devmode, short collate) {
  if (KV_CALLER_HAS(devmode, dmCollate)) devmode->dmCollate = collate;
}

void DecideNup(const kv::SettingsImage& image, const kv::PrintProcessorCaps& caps, PDEVMODEW caller,
               ATTRIBUTE_INFO_4& info) {
  info.dwJobNumberOfPagesPerSide = 1;
  info.dwDrvNumberOfPagesPerSide = 1;
  if (kv::NupHandlingCode(image) != kv::kFeatureByPrintProcessor) return;
  LONG pages = image.devmode.pagesPerSheet;
  bool callerOneUp = KV_CALLER_HAS(caller, dmNup) && caller->dmNup == DMNUP_ONEUP;
  if (pages == 0 || callerOneUp || !kv::SupportsNup(caps, pages)) return;
  info.dwJobNumberOfPagesPerSide = static_cast<DWORD>(pages);
  if (image.devmode.pageBorder == 1) info.dwNupBorderFlags = BORDER_PRINT;
}

void DecidePageOrder(const kv::SettingsImage& image, const kv::PrintProcessorCaps& caps, ATTRIBUTE_INFO_4& info) {
  info.dwJobPageOrderFlags = NORMAL_PRINT;
  info.dwDrvPageOrderFlags = NORMAL_PRINT;
  if (kv::PageOrderHandlingCode(image) != kv::kFeatureByPrintProcessor) return;
  const DEVMODEW& dm = image.devmode.dm;
  if (image.devmode.booklet != 1) {
    // A reverse order the print processor cannot do is not asked of it.
    if (image.devmode.reverseOrder == 1 && (caps.pageOrderFlags & REVERSE_PRINT))
      info.dwJobPageOrderFlags = REVERSE_PRINT;
  } else if ((dm.dmFields & DM_DUPLEX) && dm.dmDuplex != DMDUP_SIMPLEX && caps.bookletSupported) {
    info.dwJobPageOrderFlags = BOOKLET_PRINT;
  }
}

void DecideCopies(const kv::SettingsImage& image, const kv::PrintProcessorCaps& caps, PDEVMODEW caller,
                  ATTRIBUTE_INFO_4& info) {
  DWORD copies = static_cast<DWORD>(std::max<LONG>(image.devmode.copies, 0));
  short collate = image.devmode.dm.dmCollate;
  // The copies selector chooses between the print processor and the
  // printer; "not performed" is no choice for copies.
  switch (kv::CopiesHandlingCode(image)) {
    case kv::kFeatureByPrintProcessor:
      SetCallerCollate(caller, collate);
      if (copies <= 1) {
        info.dwJobNumberOfCopies = info.dwDrvNumberOfCopies = 1;
      } else if (caps.maxCopies <= copies) {
        info.dwJobNumberOfCopies = info.dwDrvNumberOfCopies = copies;
      } else if (collate == DMCOLLATE_TRUE) {
        info.dwJobNumberOfCopies = copies;
        info.dwDrvNumberOfCopies = 1;
      } else {
        info.dwDrvNumberOfCopies = kv::kMaxCopies;
        info.dwJobNumberOfCopies = std::min<DWORD>(copies, kv::kMaxCopies);
      }
      break;
    default:  // the printer makes every copy
      info.dwJobNumberOfCopies = info.dwDrvNumberOfCopies = copies;
      SetCallerCollate(caller, collate);
      break;
  }
}

// Steps that fill the attributes when the print processor takes part;
// false when it takes no part or its capabilities cannot be read.
bool Decide(const kv::SettingsImage& image, HANDLE printer, PDEVMODEW caller, ATTRIBUTE_INFO_4& info,
            Level4Values& level4) {
  bool processorTakesPart = kv::NupHandlingCode(image) == kv::kFeatureByPrintProcessor ||
                            kv::PageOrderHandlingCode(image) == kv::kFeatureByPrintProcessor ||
                            kv::CopiesHandlingCode(image) == kv::kFeatureByPrintProcessor;
  kv::PrintProcessorCaps caps;
  if (!processorTakesPart || !kv::ReadPrintProcessorCaps(printer, nullptr, kv::kPrintProcCapsValue, caps)) return false;
  info.dwNupBorderFlags = BORDER_NOPRINT;
  DecideNup(image, caps, caller, info);
  DecidePageOrder(image, caps, info);
  DecideCopies(image, caps, caller, info);
  level4.prepared = kv::IsVistaOrLater();
  return true;
}

void WriteBack(const ATTRIBUTE_INFO_4& info, const Level4Values& level4, const kv::SettingsImage& image,
               PDEVMODEW caller, DWORD level, LPBYTE out) {
  std::memcpy(out, &info, sizeof(ATTRIBUTE_INFO_1));
  if (level >= 2) reinterpret_cast<PATTRIBUTE_INFO_2>(out)->dwColorOptimization = 0;
  if (level >= 3) {
    auto* info3 = reinterpret_cast<PATTRIBUTE_INFO_3>(out);
    // Without the caller's fields the job keeps the resolved resolution.
    const DEVMODEW& resolved = image.devmode.dm;
    info3->dmPrintQuality = KV_CALLER_HAS(caller, dmPrintQuality) ? caller->dmPrintQuality : resolved.dmPrintQuality;
    info3->dmYResolution = KV_CALLER_HAS(caller, dmYResolution) ? caller->dmYResolution : resolved.dmYResolution;
  }
  if (level == 4 && level4.prepared) {
    auto* info4 = reinterpret_cast<PATTRIBUTE_INFO_4>(out);
    info4->dwBookletFlags = level4.bookletFlags;
    info4->dwDuplexFlags = level4.duplexFlags;
    info4->dwNupDirection = level4.nupDirection;
    info4->dwScalingPercentX = level4.scaling;
    info4->dwScalingPercentY = level4.scaling;
  }
}

}  // namespace

BOOL WINAPI DrvQueryJobAttributes(HANDLE hPrinter, PDEVMODEW pDevMode, DWORD dwLevel, LPBYTE lpAttributeInfo) {
  size_t infoSize = AttributeInfoSize(dwLevel);
  if (infoSize == 0) {
    SetLastError(ERROR_INVALID_LEVEL);
    return FALSE;
  }
  if (!lpAttributeInfo) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  WCHAR printerName[kPrinterNameChars];
  if (!kv::QueryPrinterInfo(hPrinter, kv::kInfoPrinterName, printerName, sizeof printerName)) return FALSE;
  ImagePtr image = AllocateImage();
  if (!image) return FALSE;
  kv::ResolveRequest request = {image.get(),     sizeof(kv::SettingsImage),
                                pDevMode,        DevmodeBytes(pDevMode),
                                hPrinter,        printerName,
                                kCallerDocument, kv::kResolveMergeAlt | kv::kResolveCopyImage};
  if (ResolveForCaller(request) != 1) return FALSE;

  ATTRIBUTE_INFO_4 info = {};
  std::memcpy(&info, lpAttributeInfo, std::min(infoSize, kAttributeCopyBytes));
  Level4Values level4;
  bool decided = Decide(*image, hPrinter, pDevMode, info, level4);
  WriteBack(info, level4, *image, pDevMode, dwLevel, lpAttributeInfo);
  if (!decided) SetLastError(ERROR_NOT_SUPPORTED);
  return decided;
}
