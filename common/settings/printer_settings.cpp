// A printer's settings: loading them into an image, storing the device
// settings, and the combination every driver entry point uses.
#include <algorithm>
#include <cstring>
#include <utility>

#include "settings/internal.h"
#include "settings/settings.h"

namespace kv {

namespace internal {
namespace {
thread_local bool memoryShortage = false;
}  // namespace

void NoteMemoryShortage() { memoryShortage = true; }
MemoryShortageWatch::MemoryShortageWatch() : outer_(std::exchange(memoryShortage, false)) {}
MemoryShortageWatch::~MemoryShortageWatch() { memoryShortage = memoryShortage || outer_; }
bool MemoryShortageWatch::Happened() const { return memoryShortage; }
}  // namespace internal

bool LoadPrinterSettings(SettingsImage& image, HANDLE printer, LPCWSTR printerName) {
  internal::MemoryShortageWatch shortage;
  QueryPrinterInfo(printer, kInfoDefaultDevmode, &image.devmode, kDriverDevmodeSize);
  bool loaded = false;
  if (IsOwnDevmode(&image.devmode.dm, kDriverDevmodeSize, printerName)) {
    DWORD type = 0, read = 0;
    DWORD status = GetPrinterDataW(printer, const_cast<LPWSTR>(kPrivateDevmodeValue), &type,
                                   reinterpret_cast<LPBYTE>(&image.device), kDeviceSettingsSize, &read);
    if (status == ERROR_NOT_ENOUGH_MEMORY) internal::NoteMemoryShortage();
    if (status == ERROR_SUCCESS && read == kDeviceSettingsSize) {
      internal::RepairSettings(image, printer);
      loaded = true;
    }
  }
  if (!loaded) {
    BuildDefaultSettings(image, printer, printerName);
    image.devmode.signature = kDevmodeSignature;
  }
  if (shortage.Happened()) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return false;
  }
  return true;
}

bool StoreDeviceSettings(const SettingsImage& image, HANDLE printer) {
  auto* data = reinterpret_cast<LPBYTE>(const_cast<DeviceSettings*>(&image.device));
  return SetPrinterDataW(printer, const_cast<LPWSTR>(kPrivateDevmodeValue), REG_BINARY, data,
                         kDeviceSettingsSize) == ERROR_SUCCESS;
}

namespace {

// A caller that merges a DEVMODE older than this driver's standard part gets
// the result back in that format: the first dmSize bytes of the standard
// part with its version and size, then as much of the private part as its
// dmDriverExtra holds. A "DEVMODE" too short for the fields up to dmFields
// has no format to keep.
struct OlderFormat {
  WORD specVersion = 0;
  WORD size = 0;
  WORD driverExtra = 0;
  explicit operator bool() const { return size != 0; }
  DWORD Bytes() const { return DWORD{size} + driverExtra; }
};

OlderFormat OlderFormatOf(const DEVMODEW* input, DWORD available) {
  constexpr DWORD kHeader = offsetof(DEVMODEW, dmFields) + sizeof(DWORD);
  OlderFormat format;
  if (!input || available < kHeader) return format;
  DEVMODEW header{};
  std::memcpy(&header, input, kHeader);
  if (header.dmSize < kHeader || header.dmSize >= kStandardDevmodeSize) return format;
  format.specVersion = header.dmSpecVersion;
  format.size = header.dmSize;
  format.driverExtra = static_cast<WORD>(std::min<DWORD>(header.dmDriverExtra, kPrivateDevmodeSize));
  return format;
}

void WriteOlderFormat(const SettingsImage& image, const OlderFormat& format, BYTE* output) {
  const BYTE* source = reinterpret_cast<const BYTE*>(&image);
  std::memcpy(output, source, format.size);
  std::memcpy(output + offsetof(DEVMODEW, dmSpecVersion), &format.specVersion, sizeof(WORD));
  std::memcpy(output + offsetof(DEVMODEW, dmSize), &format.size, sizeof(WORD));
  std::memcpy(output + offsetof(DEVMODEW, dmDriverExtra), &format.driverExtra, sizeof(WORD));
  std::memcpy(output + format.size, source + kStandardDevmodeSize, format.driverExtra);
}

}  // namespace

LONG ResolveSettings(const ResolveRequest& request) {
  if (request.mode == 0) return kSettingsImageSize;
  bool merge = (request.mode & (kResolveMerge | kResolveMergeAlt)) && request.input;
  OlderFormat older = merge ? OlderFormatOf(request.input, request.inputSize) : OlderFormat{};

  // The output is checked before anything happens, so a short buffer
  // changes nothing.
  DWORD outputNeeded = 0;
  if (request.mode & kResolveCopyDevmode) outputNeeded = older ? older.Bytes() : kDriverDevmodeSize;
  if (request.mode & kResolveCopyImage) outputNeeded = kSettingsImageSize;
  if (request.output && request.outputSize < outputNeeded) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }

  internal::GlobalBlock block(sizeof(SettingsImage));
  if (!block) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return 0;
  }
  SettingsImage& image = *block.as<SettingsImage>();
  internal::MemoryShortageWatch shortage;
  if (!LoadPrinterSettings(image, request.printer, request.printerName)) return 0;
  if (merge) {
    DWORD mask = CheckDevmode(request.input, request.inputSize, request.printerName);
    if (IsVistaOrLater()) mask &= ~kCheckDeviceName;
    // With mask 0 the input's signature word is this driver's, the one the
    // image already holds.
    MergeDevmode(image, request.input, request.inputSize, request.printer, request.printerName,
                 request.callerCode, mask);
  }
  // A merge that lacked memory for a query kept fields the caller asked to
  // change.
  if (shortage.Happened()) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return 0;
  }
  if (request.mode & kResolveStore) StoreDeviceSettings(image, request.printer);
  if ((request.mode & kResolveCopyDevmode) && request.output) {
    if (older) {
      WriteOlderFormat(image, older, static_cast<BYTE*>(request.output));
    } else {
      std::memcpy(request.output, &image.devmode, kDriverDevmodeSize);
    }
  }
  if ((request.mode & kResolveCopyImage) && request.output) {
    std::memcpy(request.output, &image, kSettingsImageSize);
  }
  return 1;
}

}  // namespace kv
