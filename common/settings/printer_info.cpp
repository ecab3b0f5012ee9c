// Printer queries through the spooler: printer and driver information,
// print-processor capabilities, the Windows generation and job names.
#include <algorithm>
#include <cstring>
#include <type_traits>

#include "settings/internal.h"
#include "settings/settings.h"

namespace kv {
namespace {

// Runs a spooler query twice: once for the size, once into a
// zero-initialised block of that size. An empty block when it fails.
template <typename Query>
internal::GlobalBlock QueryBlock(Query query) {
  // The first call's result is ignored; only the size it reports matters. A size of 0 gives an
  // empty block without a second call. The second call can still fail if the data grew between the
  // calls, and then the block is discarded.
  DWORD needed = 0;
  query(nullptr, 0, &needed);
  if (needed == 0) return {};
  internal::GlobalBlock block(needed);
  if (!block || !query(block.bytes(), needed, &needed)) return {};
  return block;
}

// The level picks the PRINTER_INFO_n layout that the block holds, so callers must read it through
// the matching type.
internal::GlobalBlock PrinterInfo(HANDLE printer, DWORD level) {
  return QueryBlock([&](LPBYTE data, DWORD size, LPDWORD needed) {
    return GetPrinterW(printer, level, data, size, needed);
  });
}

// The size is in bytes and is turned into a WCHAR count, so an odd byte is dropped. A string
// longer than the buffer is cut, not refused, so this always reports TRUE.
BOOL CopyString(const WCHAR* text, LPVOID buffer, DWORD size) {
  internal::CopyWide(static_cast<LPWSTR>(buffer), size / sizeof(WCHAR), text);
  return TRUE;
}

// Exactly four bytes are written. QueryPrinterInfo has already refused buffers smaller than a
// DWORD for every attribute selector.
BOOL CopyAttributes(DWORD attributes, LPVOID buffer) {
  std::memcpy(buffer, &attributes, sizeof attributes);
  return TRUE;
}

// `if constexpr` picks the copy at compile time. DWORD members (the Attributes fields) go out as
// raw 32-bit values, and any other member is treated as a string pointer.
template <typename Info, typename Field>
BOOL CopyPrinterField(HANDLE printer, DWORD level, Field Info::*field, LPVOID buffer, DWORD size) {
  internal::GlobalBlock info = PrinterInfo(printer, level);
  if (!info) return FALSE;
  if constexpr (std::is_same_v<Field, DWORD>) {
    return CopyAttributes(info.as<Info>()->*field, buffer);
  } else {
    return CopyString(info.as<Info>()->*field, buffer, size);
  }
}

// The spooler's copy of the default DEVMODE, cut to the buffer and never
// read past the block the spooler filled.
BOOL CopyDefaultDevmode(HANDLE printer, LPVOID buffer, DWORD size) {
  // pDevMode must point inside the block the spooler filled, or the call fails with
  // ERROR_INVALID_DATA. The copy length is the smallest of three values: the caller's size, dmSize
  // + dmDriverExtra, and the bytes left in the block. For example, with size 508, dmSize 220 and
  // dmDriverExtra 288, but only 300 bytes after pDevMode, 300 bytes are copied.
  internal::GlobalBlock info = PrinterInfo(printer, 2);
  if (!info) return FALSE;
  const auto* devmode = reinterpret_cast<const BYTE*>(info.as<PRINTER_INFO_2W>()->pDevMode);
  if (!devmode || devmode < info.bytes() || devmode >= info.bytes() + info.size()) {
    SetLastError(ERROR_INVALID_DATA);
    return FALSE;
  }
  DWORD inBlock = static_cast<DWORD>(info.bytes() + info.size() - devmode);
  DEVMODEW header{};
  // The header is zero-initialised, so when fewer bytes than a DEVMODEW remain, the fields beyond
  // them read as 0.
  std::memcpy(&header, devmode, std::min<DWORD>(inBlock, sizeof header));
  DWORD length = std::min({size, DWORD{header.dmSize} + header.dmDriverExtra, inBlock});
  std::memcpy(buffer, devmode, length);
  return TRUE;
}

// With withVersion set, "\3" is appended to the driver directory. A result that would not fit
// fails rather than being cut.
BOOL CopyDriverDirectory(LPVOID buffer, DWORD size, bool withVersion) {
  internal::GlobalBlock directory = QueryBlock([](LPBYTE data, DWORD bytes, LPDWORD needed) {
    return GetPrinterDriverDirectoryW(nullptr, nullptr, 1, data, bytes, needed);
  });
  if (!directory) return FALSE;
  const WCHAR* text = directory.as<WCHAR>();
  if (!withVersion) return CopyString(text, buffer, size);
  constexpr WCHAR kVersionFolder[] = u"\\3";
  // The length is capped at the block's size, so a directory string without a terminator is not
  // read past its block.
  size_t length = internal::BoundedLength(text, directory.size() / sizeof(WCHAR));
  size_t chars = size / sizeof(WCHAR);
  // The check counts two characters for "\3" plus one terminator. For example, a 40-character
  // directory needs 43 characters, which is 86 bytes.
  if (length + 2 + 1 > chars) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  auto* out = static_cast<LPWSTR>(buffer);
  std::memcpy(out, text, length * sizeof(WCHAR));
  // sizeof kVersionFolder covers three WCHARs, so this copy also writes the terminating zero.
  std::memcpy(out + length, kVersionFolder, sizeof kVersionFolder);
  return TRUE;
}

// Level-3 driver information is queried with a null environment, meaning the environment the call
// runs in. The selected string member is copied and cut to the buffer.
BOOL CopyDriverFile(HANDLE printer, LPWSTR DRIVER_INFO_3W::*file, LPVOID buffer, DWORD size) {
  internal::GlobalBlock info = QueryBlock([&](LPBYTE data, DWORD bytes, LPDWORD needed) {
    return GetPrinterDriverW(printer, nullptr, 3, data, bytes, needed);
  });
  if (!info) return FALSE;
  return CopyString(info.as<DRIVER_INFO_3W>()->*file, buffer, size);
}

}  // namespace

// Selector 11 is an alias of the driver name. Selectors 3 and 100 are aliases of the version
// directory.
BOOL QueryPrinterInfo(HANDLE printer, DWORD selector, LPVOID buffer, DWORD size) {
  if (!buffer) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // The buffer is zeroed before any check or query, so every failure after this point leaves zeros
  // behind.
  std::memset(buffer, 0, size);
  bool attributes = selector == kInfoAttributes || selector == kInfoAttributes4 || selector == kInfoAttributes5;
  if (attributes && size < sizeof(DWORD)) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  switch (selector) {
    case kInfoDriverName:
    case 11:
      return CopyPrinterField(printer, 2, &PRINTER_INFO_2W::pDriverName, buffer, size);
    case kInfoPrintProcessor:
      return CopyPrinterField(printer, 2, &PRINTER_INFO_2W::pPrintProcessor, buffer, size);
    case kInfoDefaultDevmode:
      return CopyDefaultDevmode(printer, buffer, size);
    case kInfoPortName:
      return CopyPrinterField(printer, 2, &PRINTER_INFO_2W::pPortName, buffer, size);
    case kInfoAttributes:
      return CopyPrinterField(printer, 2, &PRINTER_INFO_2W::Attributes, buffer, size);
    case kInfoPrinterName:
      return CopyPrinterField(printer, 2, &PRINTER_INFO_2W::pPrinterName, buffer, size);
    case kInfoAttributes4:
      return CopyPrinterField(printer, 4, &PRINTER_INFO_4W::Attributes, buffer, size);
    case kInfoAttributes5:
      return CopyPrinterField(printer, 5, &PRINTER_INFO_5W::Attributes, buffer, size);
    case kInfoDriverDirectory:
      return CopyDriverDirectory(buffer, size, false);
    case kInfoVersionDirectory:
    case 3:
    case 100:
      return CopyDriverDirectory(buffer, size, true);
    case kInfoHelpFile:
      return CopyDriverFile(printer, &DRIVER_INFO_3W::pHelpFile, buffer, size);
    case kInfoDataFile:
      return CopyDriverFile(printer, &DRIVER_INFO_3W::pDataFile, buffer, size);
    default:
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
  }
}

// The query's result is not checked. On failure the value stays 0, so the mask test answers 0 and
// a zero mask returns 0.
DWORD PrinterAttributeTest(HANDLE printer, DWORD mask) {
  DWORD attributes = 0;
  QueryPrinterInfo(printer, kInfoAttributes5, &attributes, sizeof attributes);
  if (mask == 0) return attributes;
  return (attributes & mask) ? 1 : 0;
}

bool SupportsNup(const PrintProcessorCaps& caps, LONG pagesPerSheet) {
  // This is a linear search over the first nupCount entries only; the unused tail of nupValues is
  // ignored.
  return std::find(caps.nupValues, caps.nupValues + caps.nupCount, pagesPerSheet) != caps.nupValues + caps.nupCount;
}

bool ReadPrintProcessorCaps(HANDLE printer, LPCWSTR requiredProcessor, LPCWSTR valueName,
                            PrintProcessorCaps& caps) {
  // The caps are cleared first, so every false return leaves them empty.
  caps = {};
  DWORD attributes = 0;
  if (!QueryPrinterInfo(printer, kInfoAttributes5, &attributes, sizeof attributes) ||
      (attributes & PRINTER_ATTRIBUTE_RAW_ONLY)) {
    return false;
  }
  WCHAR processor[MAX_PATH];
  if (!QueryPrinterInfo(printer, kInfoPrintProcessor, processor, sizeof processor)) return false;
  if (requiredProcessor && lstrcmpiW(processor, requiredProcessor) != 0) return false;
  PRINTPROCESSOR_CAPS_1 value{};
  DWORD type = 0, read = 0;
  if (GetPrinterDataW(printer, const_cast<LPWSTR>(valueName), &type, reinterpret_cast<LPBYTE>(&value),
                      sizeof value, &read) != ERROR_SUCCESS ||
      read != sizeof value || value.dwLevel != 1) {
    return false;
  }
  // Set bit n means n + 1 pages per sheet. For example, dwNupOptions 0x0B (bits 0, 1 and 3) gives
  // 1, 2 and 4, with nupCount 3. At most 32 bits can be set, so nupValues never overflows.
  for (int bit = 0; bit < 32; ++bit) {
    if (value.dwNupOptions & (1u << bit)) caps.nupValues[caps.nupCount++] = bit + 1;
  }
  // Only the reverse and booklet bits are kept, and any other page-order bits are dropped.
  caps.pageOrderFlags = value.dwPageOrderFlags & (REVERSE_PRINT | BOOKLET_PRINT);
  caps.bookletSupported = (value.dwPageOrderFlags & BOOKLET_PRINT) != 0;
  caps.maxCopies = value.dwNumberOfCopies;
  return true;
}

bool PrintProcessorCapsUsable(HANDLE printer, LPCWSTR requiredProcessor, LPCWSTR valueName) {
  PrintProcessorCaps caps;
  if (!ReadPrintProcessorCaps(printer, requiredProcessor, valueName, caps)) return false;
  // This rejects printers that print directly, that is, without spooling.
  if (PrinterAttributeTest(printer, PRINTER_ATTRIBUTE_DIRECT)) return false;
  WCHAR port[MAX_PATH];
  // The port is compared without case, so "file:" is rejected as well.
  return QueryPrinterInfo(printer, kInfoPortName, port, sizeof port) && lstrcmpiW(port, u"FILE:") != 0;
}

// A failed version query returns -1. The codes come from major and minor version numbers and the
// product type.
LONG OsGenerationCode() {
  OSVERSIONINFOEXW info{};
  info.dwOSVersionInfoSize = sizeof info;
  if (!GetVersionExW(reinterpret_cast<LPOSVERSIONINFOW>(&info))) return -1;
  bool workstation = info.wProductType == VER_NT_WORKSTATION;
  DWORD major = info.dwMajorVersion, minor = info.dwMinorVersion;
  // Windows NT 4 gives 102, and Windows 95/98 (major 4, non-NT platform) gives 2.
  if (major == 3) return 101;
  if (major == 4) {
    if (info.dwPlatformId == VER_PLATFORM_WIN32_NT) return 102;
    if (info.dwPlatformId == VER_PLATFORM_WIN32_WINDOWS) return 2;
    return -1;
  }
  if (major == 5 && minor == 0) return 103;
  if (major == 5 && minor == 1) return 104;
  // A 5.2 workstation gives 201, which is above kGenerationVista, so IsVistaOrLater is true for
  // it.
  if (major == 5 && minor == 2) return workstation ? 201 : 105;
  if (major == 6 && minor == 0) return workstation ? 106 : 107;
  // A 6.1 server or any newer version returns -1, so IsVistaOrLater is false for those as well.
  if (major == 6 && minor == 1 && workstation) return 108;
  return -1;
}

bool JobDocumentName(HANDLE printer, DWORD jobId, LPWSTR buffer, DWORD chars) {
  // The job is read at level 1, and only its document name is copied, cut to chars characters.
  internal::GlobalBlock job = QueryBlock([&](LPBYTE data, DWORD size, LPDWORD needed) {
    return GetJobW(printer, jobId, 1, data, size, needed);
  });
  if (!job) return false;
  internal::CopyWide(buffer, chars, job.as<JOB_INFO_1W>()->pDocument);
  return true;
}

}  // namespace kv
