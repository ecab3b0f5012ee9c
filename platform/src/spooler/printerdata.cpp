// Printer data: GetPrinterDataW, SetPrinterDataW and DeletePrinterDataW.
#include "platform/text.h"
#include "spooler.h"

namespace platform::spooler {

constexpr std::u16string_view kProtectedPrefix = u"Protected:";

// Matches the prefix case-insensitively, so "protected:Key" counts too; a name shorter than the
// prefix never matches.
bool IsProtectedValue(std::u16string_view name) {
  return name.size() >= kProtectedPrefix.size() &&
         WideEqualsIgnoreCase(name.substr(0, kProtectedPrefix.size()), kProtectedPrefix);
}

namespace {

// Values named "PrintProcCaps_<data type>" belong to the printer's print
// processor, not to the printer: they are answered from the processor's data
// and cannot be written through a printer.
constexpr std::u16string_view kProcessorCapsPrefix = u"PrintProcCaps_";

bool IsProcessorValue(std::u16string_view name) {
  return name.size() >= kProcessorCapsPrefix.size() &&
         WideEqualsIgnoreCase(name.substr(0, kProcessorCapsPrefix.size()), kProcessorCapsPrefix);
}

// Size query: with pData null and nSize 0, the call still fills pcbNeeded and pType and answers
// ERROR_MORE_DATA, unless the value is empty.
DWORD ReadData(HANDLE hPrinter, LPWSTR pValueName, LPDWORD pType, LPBYTE pData, DWORD nSize, LPDWORD pcbNeeded) {
  HandleUse handle;
  if (DWORD error = UseHandle(hPrinter, kPrinterHandleTag, handle)) return error;
  if (!pValueName || !pcbNeeded || (!pData && nSize)) return ERROR_INVALID_PARAMETER;
  // Reading a protected value needs an administering handle, the same right that writing any value
  // needs.
  if (IsProtectedValue(pValueName) && !(handle->access & PRINTER_ACCESS_ADMINISTER)) return ERROR_ACCESS_DENIED;
  RegistryValue value;
  // Processor values are looked up under the print processor named in the printer's record, not
  // under the printer itself.
  if (IsProcessorValue(pValueName)) {
    PrinterRecord printer;
    if (DWORD error = ReadPrinterRecord(handle->printerId, printer)) return error;
    if (DWORD error = ReadProcessorValue(printer.printProcessor, pValueName, value)) return error;
  } else if (DWORD error = ReadPrinterValue(handle->printerId, pValueName, value)) {
    return error;
  }
  // The size must fit the DWORD that pcbNeeded receives before it is narrowed.
  if (value.data.size() > 0xFFFFFFFFu) return ERROR_NOT_ENOUGH_MEMORY;
  *pcbNeeded = static_cast<DWORD>(value.data.size());
  if (pType) *pType = value.type;
  // pcbNeeded and pType are set before this test so that a short buffer still learns the size; for
  // example, a 12-byte value with nSize 8 sets pcbNeeded to 12, copies nothing and answers
  // ERROR_MORE_DATA.
  if (nSize < value.data.size()) return ERROR_MORE_DATA;
  // Skipping the copy for an empty value keeps a null pData with nSize 0 away from memcpy.
  if (!value.data.empty()) std::memcpy(pData, value.data.data(), value.data.size());
  return ERROR_SUCCESS;
}

// Changing printer data needs a handle opened to administer the printer.
DWORD CheckWritable(const HandleUse& handle, LPWSTR pValueName) {
  // The access test comes first, so a handle without the administer right gets ERROR_ACCESS_DENIED
  // even when the name is null.
  if (!(handle->access & PRINTER_ACCESS_ADMINISTER)) return ERROR_ACCESS_DENIED;
  if (!pValueName) return ERROR_INVALID_PARAMETER;
  // Processor values are read-only through a printer, so both writing and deleting one are
  // refused.
  return IsProcessorValue(pValueName) ? ERROR_ACCESS_DENIED : ERROR_SUCCESS;
}

DWORD WriteData(HANDLE hPrinter, LPWSTR pValueName, DWORD Type, LPBYTE pData, DWORD cbData) {
  HandleUse handle;
  if (DWORD error = UseHandle(hPrinter, kPrinterHandleTag, handle)) return error;
  if (DWORD error = CheckWritable(handle, pValueName)) return error;
  // A null pData is accepted only together with cbData 0, which writes an empty value.
  if (!pData && cbData) return ERROR_INVALID_PARAMETER;
  return WritePrinterValue(handle->printerId, pValueName, Type, {pData, cbData});
}

DWORD DeleteData(HANDLE hPrinter, LPWSTR pValueName) {
  HandleUse handle;
  if (DWORD error = UseHandle(hPrinter, kPrinterHandleTag, handle)) return error;
  if (DWORD error = CheckWritable(handle, pValueName)) return error;
  return DeletePrinterValue(handle->printerId, pValueName);
}

}  // namespace
}  // namespace platform::spooler

using namespace platform::spooler;

extern "C" {

DWORD WINAPI GetPrinterDataW(HANDLE hPrinter, LPWSTR pValueName, LPDWORD pType, LPBYTE pData, DWORD nSize,
                             LPDWORD pcbNeeded) {
  return Finish([&] { return ReadData(hPrinter, pValueName, pType, pData, nSize, pcbNeeded); });
}

DWORD WINAPI SetPrinterDataW(HANDLE hPrinter, LPWSTR pValueName, DWORD Type, LPBYTE pData, DWORD cbData) {
  return Finish([&] { return WriteData(hPrinter, pValueName, Type, pData, cbData); });
}

DWORD WINAPI DeletePrinterDataW(HANDLE hPrinter, LPWSTR pValueName) {
  return Finish([&] { return DeleteData(hPrinter, pValueName); });
}

}  // extern "C"
