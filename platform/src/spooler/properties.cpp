// The road from applications and the printers folder to a printer's
// user-interface driver: DocumentPropertiesW, AdvancedDocumentPropertiesW
// and PrinterProperties load the driver's config file (DRIVER_INFO_3) and
// call its DrvDocumentPropertySheets / DrvDevicePropertySheets, directly
// without a sheet and through the common property-sheet library
// "compstui.dll" (CommonPropertySheetUIW) with one. SetPrinterW level 8
// stores what printing defaults were chosen there. No handle lock is held
// while the driver runs: the driver calls the spooler with the same handle.
#include <compstui.h>
#include <winddiui.h>

#include "platform/text.h"
#include "spooler.h"

namespace platform::spooler {
namespace {

constexpr WCHAR kSheetLibrary[] = u"compstui.dll";

// A loaded module, freed when this goes.
struct Library {
  HMODULE module = nullptr;
  Library() = default;
  Library(const Library&) = delete;
  Library& operator=(const Library&) = delete;
  ~Library() {
    if (module) FreeLibrary(module);
  }
  template <typename Function>
  Function Get(const char* name) const {
    return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name)));
  }
};

// The printer's name and whether the handle may administer it.
DWORD ReadHandle(HANDLE printer, std::u16string& name, bool& administer) {
  HandleUse handle;
  if (DWORD error = UseHandle(printer, kPrinterHandleTag, handle)) return error;
  PrinterRecord record;
  if (DWORD error = ReadPrinterRecord(handle->printerId, record)) return error;
  name = record.name;
  administer = (handle->access & PRINTER_ACCESS_ADMINISTER) != 0;
  return ERROR_SUCCESS;
}

// The printer's user-interface driver: the config file of its driver.
DWORD LoadDriverUi(HANDLE printer, Library& driver) {
  DWORD needed = 0;
  GetPrinterDriverW(printer, nullptr, 3, nullptr, 0, &needed);
  if (needed == 0) return GetLastError();
  std::vector<BYTE> buffer(needed);
  if (!GetPrinterDriverW(printer, nullptr, 3, buffer.data(), needed, &needed)) return GetLastError();
  const auto* info = reinterpret_cast<const DRIVER_INFO_3W*>(buffer.data());
  if (!info->pConfigFile) return ERROR_UNKNOWN_PRINTER_DRIVER;
  driver.module = LoadLibraryW(info->pConfigFile);
  return driver.module ? ERROR_SUCCESS : GetLastError();
}

// Runs a sheet function in the common property-sheet library: its answer
// (negative when the sheet could not be shown) and the sheet's result.
DWORD RunSheet(HWND owner, PFNPROPSHEETUI sheet, LPARAM header, LONG& answer, DWORD& result) {
  Library library;
  library.module = LoadLibraryW(kSheetLibrary);
  if (!library.module) return GetLastError();
  auto run = library.Get<PFNCOMMONPROPERTYSHEETUIW>("CommonPropertySheetUIW");
  if (!run) return ERROR_PROC_NOT_FOUND;
  result = CPSUI_CANCEL;
  answer = run(owner, sheet, header, &result);
  return answer < 0 ? ERROR_CANCELLED : ERROR_SUCCESS;
}

// The last error a failed driver call left, or a general failure.
DWORD DriverError() {
  DWORD error = GetLastError();
  return error ? error : ERROR_GEN_FAILURE;
}

DWORD DocumentProperties(HWND hWnd, HANDLE printer, LPWSTR deviceName, PDEVMODEW output, PDEVMODEW input,
                         DWORD mode, LONG& answer) {
  std::u16string name;
  bool administer = false;
  if (DWORD error = ReadHandle(printer, name, administer)) return error;
  Library driver;
  if (DWORD error = LoadDriverUi(printer, driver)) return error;
  auto sheets = driver.Get<PFNPROPSHEETUI>("DrvDocumentPropertySheets");
  if (!sheets) return ERROR_PROC_NOT_FOUND;
  // The driver's DEVMODE size first: it is the answer to a size query and
  // the size of the caller's output buffer otherwise.
  DOCUMENTPROPERTYHEADER header = {sizeof header, 0, printer, deviceName ? deviceName : name.data(),
                                   input, nullptr, 0, 0};
  LONG size = sheets(nullptr, reinterpret_cast<LPARAM>(&header));
  if (size <= 0) return DriverError();
  if (mode == 0 || ((mode & DM_COPY) && !output)) {
    answer = size;
    return ERROR_SUCCESS;
  }
  if ((mode & DM_MODIFY) && !input) return ERROR_INVALID_PARAMETER;
  header.pdmOut = output;
  header.cbOut = static_cast<DWORD>(size);
  header.fMode = mode;
  if (!(mode & DM_PROMPT)) {
    answer = sheets(nullptr, reinterpret_cast<LPARAM>(&header));
    return answer < 0 ? DriverError() : ERROR_SUCCESS;
  }
  LONG shown = 0;
  DWORD result = CPSUI_CANCEL;
  if (DWORD error = RunSheet(hWnd, sheets, reinterpret_cast<LPARAM>(&header), shown, result)) return error;
  answer = result == CPSUI_OK ? IDOK : IDCANCEL;
  return ERROR_SUCCESS;
}

// The printer-properties sheet runs on a handle that may administer the
// printer when the user may; otherwise on the caller's, read-only.
DWORD ShowPrinterProperties(HWND hWnd, HANDLE printer) {
  std::u16string name;
  bool administer = false;
  if (DWORD error = ReadHandle(printer, name, administer)) return error;
  HANDLE adminHandle = nullptr;
  if (!administer) {
    PRINTER_DEFAULTSW defaults = {nullptr, nullptr, PRINTER_ALL_ACCESS};
    if (OpenPrinterW(name.data(), &adminHandle, &defaults)) administer = true;
  }
  HANDLE used = adminHandle ? adminHandle : printer;
  DWORD error = ERROR_SUCCESS;
  {
    Library driver;
    error = LoadDriverUi(used, driver);
    auto sheets = error ? nullptr : driver.Get<PFNPROPSHEETUI>("DrvDevicePropertySheets");
    if (!error && !sheets) error = ERROR_PROC_NOT_FOUND;
    if (!error) {
      DEVICEPROPERTYHEADER header = {sizeof header, static_cast<WORD>(administer ? 0 : DPS_NOPERMISSION), used,
                                     name.data()};
      LONG shown = 0;
      DWORD result = CPSUI_CANCEL;
      error = RunSheet(hWnd, sheets, reinterpret_cast<LPARAM>(&header), shown, result);
    }
  }
  if (adminHandle) ClosePrinter(adminHandle);
  return error;
}

DWORD SetDefaultDevMode(HANDLE hPrinter, DWORD Level, LPBYTE pPrinter, DWORD Command) {
  HandleUse handle;
  if (DWORD error = UseHandle(hPrinter, kPrinterHandleTag, handle)) return error;
  if (Level != 8) return ERROR_INVALID_LEVEL;
  if (Command != 0 || !pPrinter) return ERROR_INVALID_PARAMETER;
  if (!(handle->access & PRINTER_ACCESS_ADMINISTER)) return ERROR_ACCESS_DENIED;
  const auto* devMode = reinterpret_cast<const BYTE*>(reinterpret_cast<PRINTER_INFO_8W*>(pPrinter)->pDevMode);
  if (!devMode) return ERROR_INVALID_PARAMETER;
  size_t size = DevModeSize({devMode, offsetof(DEVMODEW, dmFields)});
  if (size == 0) return ERROR_INVALID_PARAMETER;
  Bytes bytes(devMode, devMode + size);
  return UpdatePrinterRecord(handle->printerId, [&](PrinterRecord& printer) {
    printer.devMode = bytes;
    return ERROR_SUCCESS;
  });
}

}  // namespace
}  // namespace platform::spooler

using namespace platform::spooler;

extern "C" {

LONG WINAPI DocumentPropertiesW(HWND hWnd, HANDLE hPrinter, LPWSTR pDeviceName, PDEVMODEW pDevModeOutput,
                                PDEVMODEW pDevModeInput, DWORD fMode) {
  LONG answer = -1;
  DWORD error = Finish([&] {
    return DocumentProperties(hWnd, hPrinter, pDeviceName, pDevModeOutput, pDevModeInput, fMode, answer);
  });
  return error ? -1 : answer;
}

LONG WINAPI AdvancedDocumentPropertiesW(HWND hWnd, HANDLE hPrinter, LPWSTR pDeviceName, PDEVMODEW pDevModeOutput,
                                        PDEVMODEW pDevModeInput) {
  return DocumentPropertiesW(hWnd, hPrinter, pDeviceName, pDevModeOutput, pDevModeInput,
                             DM_IN_BUFFER | DM_IN_PROMPT | DM_OUT_BUFFER) >= 0
             ? 1
             : 0;
}

BOOL WINAPI PrinterProperties(HWND hWnd, HANDLE hPrinter) {
  return Succeeded(Finish([&] { return ShowPrinterProperties(hWnd, hPrinter); }));
}

BOOL WINAPI SetPrinterW(HANDLE hPrinter, DWORD Level, LPBYTE pPrinter, DWORD Command) {
  return Succeeded(Finish([&] { return SetDefaultDevMode(hPrinter, Level, pPrinter, Command); }));
}

}  // extern "C"
