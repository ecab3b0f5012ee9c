// Document and printer properties: DEVMODE conversion, document properties
// with and without their sheet, and the printer-properties sheet with its
// permission probe. The sheets run in the common property-sheet library.
#include <winuser.h>

#include "sheets/isolation.h"
#include "ui_driver.h"

namespace {

constexpr LONG kDevmodeSize = kv::kDriverDevmodeSize;  // 508
constexpr WCHAR kSheetLibrary[] = u"compstui.dll";
constexpr WCHAR kPermissionValue[] = u"Permission";

// Runs a sheet function in the common property-sheet library: the
// library's answer, or -1 when it or its function is missing (the loader's
// last error stays).
LONG RunSheet(HWND window, PFNPROPSHEETUI sheet, LPARAM header, DWORD& result) {
  HMODULE library = kv::ui::IsolationAwareLoadLibraryW(kSheetLibrary);
  if (!library) return -1;
  auto run = reinterpret_cast<PFNCOMMONPROPERTYSHEETUIW>(
      reinterpret_cast<ULONG_PTR>(GetProcAddress(library, "CommonPropertySheetUIW")));
  LONG answer = run ? run(window, sheet, header, &result) : -1;
  DWORD error = GetLastError();
  FreeLibrary(library);
  SetLastError(error);
  return answer;
}

LONG DocumentProperties(HWND window, HANDLE printer, LPWSTR deviceName, PDEVMODEW output, PDEVMODEW input, DWORD mode) {
  if (mode == 0) return kDevmodeSize;
  if (((mode & DM_COPY) && !output) || ((mode & DM_MODIFY) && !input)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return -1;
  }
  DOCUMENTPROPERTYHEADER header = {sizeof header, 0, printer, deviceName, input, output, 0, mode};
  if (!(mode & DM_PROMPT)) return DocumentPropertiesWithoutSheet(header);
  DWORD result = CPSUI_CANCEL;
  if (RunSheet(window, &DrvDocumentPropertySheets, reinterpret_cast<LPARAM>(&header), result) < 0) return -1;
  return result == CPSUI_OK ? IDOK : IDCANCEL;
}

// Resolves a DEVMODE for DrvConvertDevMode into the caller's buffer of
// *size bytes; *size becomes the size of the DEVMODE written, 0 on failure.
BOOL ConvertInto(LPWSTR printerName, PDEVMODEW input, PDEVMODEW output, PLONG size, DWORD mode) {
  HANDLE printer = nullptr;
  if (!OpenPrinterW(printerName, &printer, nullptr)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  kv::ResolveRequest request = {output,      static_cast<DWORD>(*size), input, DevmodeBytes(input), printer,
                                printerName, kCallerDocument,           mode};
  bool resolved = ResolveForCaller(request) == 1;
  DWORD error = GetLastError();
  ClosePrinter(printer);
  SetLastError(error);
  // A caller's older DEVMODE comes back in its own, smaller size.
  *size = resolved ? static_cast<LONG>(DevmodeBytes(output)) : 0;
  return resolved;
}

}  // namespace

LONG DocumentPropertiesWithoutSheet(DOCUMENTPROPERTYHEADER& header) {
  header.cbOut = kDevmodeSize;
  if (header.fMode == 0 || !header.pdmOut) return kDevmodeSize;
  if (!(header.fMode & (DM_UPDATE | DM_COPY))) return 1;
  // The update bit persists nothing here: the printer's settings change
  // only through its own sheet.
  kv::ResolveRequest request = {
      header.pdmOut,   kv::kDriverDevmodeSize, header.pdmIn,    DevmodeBytes(header.pdmIn),
      header.hPrinter, header.pszPrinterName,  kCallerDocument, kv::kResolveMerge | kv::kResolveCopyDevmode};
  return ResolveForCaller(request) == 1 ? 1 : 0;
}

LONG WINAPI DrvDocumentProperties(HWND hWnd, HANDLE hPrinter, LPWSTR pDeviceName, PDEVMODEW pdmOutput,
                                  PDEVMODEW pdmInput, DWORD fMode) {
  return DocumentProperties(hWnd, hPrinter, pDeviceName, pdmOutput, pdmInput, fMode);
}

LONG WINAPI DrvAdvancedDocumentProperties(HWND hWnd, HANDLE hPrinter, LPWSTR pDeviceName, PDEVMODEW pdmOutput,
                                          PDEVMODEW pdmInput) {
  return DocumentProperties(hWnd, hPrinter, pDeviceName, pdmOutput, pdmInput, DM_COPY | DM_PROMPT | DM_ADVANCED);
}

BOOL WINAPI PrinterProperties(HWND hWnd, HANDLE hPrinter) {
  // The sheet reads the printer's name from the handle.
  DEVICEPROPERTYHEADER header = {sizeof header, 0, hPrinter, nullptr};
  // Who may not write printer data may not change the printer's settings.
  DWORD probe = 1;
  if (SetPrinterDataW(hPrinter, const_cast<LPWSTR>(kPermissionValue), REG_DWORD, reinterpret_cast<LPBYTE>(&probe),
                      sizeof probe) != ERROR_SUCCESS)
    header.Flags |= DPS_NOPERMISSION;
  DWORD result = CPSUI_CANCEL;
  return RunSheet(hWnd, &DrvDevicePropertySheets, reinterpret_cast<LPARAM>(&header), result) >= 0 && result != 0;
}

BOOL WINAPI DrvConvertDevMode(LPWSTR pPrinterName, PDEVMODEW pdmIn, PDEVMODEW pdmOut, PLONG pcbNeeded, DWORD fMode) {
  switch (fMode) {
    case CDM_CONVERT:
      if (!pdmIn || !pdmOut || !pcbNeeded) break;
      if (*pcbNeeded < kDevmodeSize) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
      }
      return ConvertInto(pPrinterName, pdmIn, pdmOut, pcbNeeded, kv::kResolveMerge | kv::kResolveCopyDevmode);
    case CDM_DRIVER_DEFAULT:
      if (!pcbNeeded) break;
      // The printer's stored settings, not the factory values.
      if (*pcbNeeded >= kDevmodeSize && pdmOut)
        return ConvertInto(pPrinterName, nullptr, pdmOut, pcbNeeded, kv::kResolveCopyDevmode);
      *pcbNeeded = kDevmodeSize;
      SetLastError(ERROR_INSUFFICIENT_BUFFER);
      return FALSE;
    default: break;
  }
  SetLastError(ERROR_INVALID_PARAMETER);
  return FALSE;
}
