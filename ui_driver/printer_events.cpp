// Printer and document events, printing permission, upgrade and colour
// profile: the small exports of the spooler's interface.
#include <string_view>

#include "bidi_entry.h"
#include "ui_driver.h"

namespace {

// Printers whose driver runs in user mode under another name tell the
// spooler so through printer data.
struct UserModeDriver {
  const WCHAR* driverName;
  const WCHAR* value;
};
constexpr UserModeDriver kUserModeDrivers[] = {
    {u"PL-PDK Driver CM with UserMode", u"PLPDKUM"},
};
constexpr WCHAR kUserModeValue[] = u"SPLUserModePrinterDriver";

// A configuration update is read into this many entries and released again.
constexpr DWORD kConfigurationEntries = 5;

// Writes the defaults as the printer's device settings, unannounced: the
// printer is only now being set up.
void InitialisePrinter(LPWSTR printerName) {
  PRINTER_DEFAULTSW access = {nullptr, nullptr, PRINTER_ALL_ACCESS};
  HANDLE printer = nullptr;
  if (!OpenPrinterW(printerName, &printer, &access)) return;
  if (ImagePtr image = AllocateImage()) {
    kv::BuildDefaultSettings(*image, printer, printerName);
    image->devmode.signature = kv::kDevmodeSignature;
    kv::StoreDeviceSettings(*image, printer);
  }
  WCHAR driverName[MAX_PATH];
  if (kv::QueryPrinterInfo(printer, kv::kInfoDriverName, driverName, sizeof driverName)) {
    for (const UserModeDriver& driver : kUserModeDrivers) {
      if (std::u16string_view(driverName) != driver.driverName) continue;
      auto bytes = static_cast<DWORD>((std::char_traits<WCHAR>::length(driver.value) + 1) * sizeof(WCHAR));
      SetPrinterDataW(printer, const_cast<LPWSTR>(kUserModeValue), REG_SZ,
                      reinterpret_cast<LPBYTE>(const_cast<LPWSTR>(driver.value)), bytes);
    }
  }
  ClosePrinter(printer);
}

}  // namespace

BOOL WINAPI DrvPrinterEvent(LPWSTR pPrinterName, INT DriverEvent, DWORD Flags, LPARAM lParam) {
  switch (DriverEvent) {
    case PRINTER_EVENT_INITIALIZE: InitialisePrinter(pPrinterName); return TRUE;
    case PRINTER_EVENT_CONFIGURATION_UPDATE: {
      // The notification changes no setting: it is read and let go.
      BidiEntry* entries = nullptr;
      ParseBidiDocument(reinterpret_cast<LPCWSTR>(lParam), kConfigurationEntries, &entries);
      if (entries) HeapFree(GetProcessHeap(), 0, entries);
      return TRUE;
    }
    case PRINTER_EVENT_ADD_CONNECTION:
    case PRINTER_EVENT_DELETE_CONNECTION:
    case PRINTER_EVENT_DELETE:
    case PRINTER_EVENT_CACHE_REFRESH:
    case PRINTER_EVENT_CACHE_DELETE:
    case PRINTER_EVENT_ATTRIBUTES_CHANGED: return TRUE;
    default: SetLastError(ERROR_INVALID_PARAMETER); return FALSE;
  }
}

BOOL WINAPI DevQueryPrintEx(PDEVQUERYPRINT_INFO pDQPInfo) { return TRUE; }

BOOL WINAPI DevQueryPrint(HANDLE hPrinter, LPDEVMODEW pDevMode, DWORD* pResID) {
  if (pResID) *pResID = 0;
  return TRUE;
}

INT WINAPI DrvDocumentEvent(HANDLE hPrinter, HDC hdc, INT iEsc, ULONG cbIn, PVOID pvIn, ULONG cbOut, PVOID pvOut) {
  return DOCUMENTEVENT_UNSUPPORTED;
}

BOOL WINAPI DrvUpgradePrinter(DWORD Level, LPBYTE pDriverUpgradeInfo) {
  if ((Level == 1 || Level == 2) && pDriverUpgradeInfo) return TRUE;
  SetLastError(ERROR_INVALID_PARAMETER);
  return FALSE;
}

BOOL WINAPI DrvQueryColorProfile(HANDLE hPrinter, PDEVMODEW pdevmode, ULONG ulQueryMode, VOID* pvProfileData,
                                 ULONG* pcbProfileData, FLONG* pflProfileData) {
  SetLastError(ERROR_NOT_SUPPORTED);
  return FALSE;
}
