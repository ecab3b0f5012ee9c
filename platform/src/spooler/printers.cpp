// Printer handles and printer information: OpenPrinterW, ClosePrinter,
// GetPrinterW and EnumPrintersW.
#include <unordered_map>

#include "winddiui.h"

#include "platform/impersonation.h"
#include "platform/spooler_monitors.h"
#include "platform/settings.h"
#include "platform/text.h"
#include "spooler.h"

namespace platform::spooler {
namespace {

// Guards only the map; each record's own lock guards its fields, and UseHandle releases this lock
// before taking that one, so a slow user of one handle does not block lookups of other handles.
std::mutex handlesLock;
// Keyed by the record's own address (see RegisterHandle); the map's shared_ptr keeps each record
// alive while it is listed.
std::unordered_map<HANDLE, std::shared_ptr<PrinterHandle>> openHandles;

// Rights only an administrator of printers is given.
constexpr ACCESS_MASK kAdministerRights =
    PRINTER_ACCESS_ADMINISTER | SERVER_ACCESS_ADMINISTER | DELETE | WRITE_DAC | WRITE_OWNER;

// No rights asked means the right to print; generic rights map to the
// printer's own.
ACCESS_MASK MapAccess(ACCESS_MASK desired) {
  // For example, 0 gives PRINTER_ACCESS_USE, while GENERIC_READ | PRINTER_ACCESS_USE gives
  // PRINTER_READ | PRINTER_ACCESS_USE with the generic bit dropped.
  if (desired == 0) return PRINTER_ACCESS_USE;
  // Generic bits are cleared so that only specific rights stay in the handle's mask; specific
  // rights asked for directly pass through unchanged.
  ACCESS_MASK access = desired & ~(GENERIC_READ | GENERIC_WRITE | GENERIC_EXECUTE | GENERIC_ALL);
  if (desired & GENERIC_READ) access |= PRINTER_READ;
  if (desired & GENERIC_WRITE) access |= PRINTER_WRITE;
  if (desired & GENERIC_EXECUTE) access |= PRINTER_EXECUTE;
  if (desired & GENERIC_ALL) access |= PRINTER_ALL_ACCESS;
  return access;
}

DWORD OpenPrinterHandle(LPWSTR pPrinterName, LPHANDLE phPrinter, LPPRINTER_DEFAULTSW pDefault) {
  // *phPrinter is cleared right after this test, so the error returns below leave the caller a
  // null handle.
  if (!phPrinter) return ERROR_INVALID_PARAMETER;
  *phPrinter = nullptr;
  auto record = std::make_shared<PrinterHandle>();
  std::u16string name;
  // A null name is treated as empty; "\\\\<this computer>" reduces to empty and "\\\\<this
  // computer>\\P" to "P", and a name with any other server fails here with
  // ERROR_INVALID_PRINTER_NAME.
  if (StripLocalServer(pPrinterName ? pPrinterName : u"", name) != ERROR_SUCCESS) return ERROR_INVALID_PRINTER_NAME;
  if (IsXcvName(name)) return OpenXcvHandle(name, pDefault ? pDefault->DesiredAccess : 0, phPrinter);
  // An empty name after stripping opens a server handle, which carries no printer id.
  if (name.empty()) {
    record->tag = kServerHandleTag;
  } else {
    PrinterRecord printer;
    if (DWORD error = FindPrinterRecord(name, printer)) return error;
    record->tag = kPrinterHandleTag;
    record->printerId = printer.id;
  }
  // Rights are mapped before the administrator test, so GENERIC_ALL, which maps to
  // PRINTER_ALL_ACCESS, is tested the same way as the specific administer rights.
  record->access = MapAccess(pDefault ? pDefault->DesiredAccess : 0);
  // The spooler's own identity (a monitor that reverted to it) may do anything.
  if ((record->access & kAdministerRights) && !CurrentUserIsAdministrator() && !ThreadActsAsSpooler())
    return ERROR_ACCESS_DENIED;
  // An empty data-type string is treated as no data type and is not checked.
  if (pDefault && pDefault->pDatatype && *pDefault->pDatatype) {
    if (!IsKnownDataType(pDefault->pDatatype)) return ERROR_INVALID_DATATYPE;
    record->dataType = pDefault->pDatatype;
  }
  if (pDefault && pDefault->pDevMode) {
    const auto* bytes = reinterpret_cast<const BYTE*>(pDefault->pDevMode);
    // Only the bytes before dmFields are passed to DevModeSize; a zero answer rejects the DEVMODE,
    // and otherwise that many bytes are copied from the caller.
    size_t size = DevModeSize({bytes, offsetof(DEVMODEW, dmFields)});
    if (size == 0) return ERROR_INVALID_PARAMETER;
    record->devMode.assign(bytes, bytes + size);
  }
  *phPrinter = RegisterHandle(std::move(record));
  return ERROR_SUCCESS;
}

DWORD ClosePrinterHandle(HANDLE hPrinter) {
  std::shared_ptr<PrinterHandle> record;
  {
    std::lock_guard guard(handlesLock);
    auto found = openHandles.find(hPrinter);
    if (found == openHandles.end()) return ERROR_INVALID_HANDLE;
    // Removing the entry under the map lock first means no later UseHandle can find the handle,
    // and a second ClosePrinter on it gets ERROR_INVALID_HANDLE.
    record = std::move(found->second);
    openHandles.erase(found);
  }
  // Taking the record's lock waits for any caller still holding it through UseHandle; setting
  // closed then makes callers that fetched the record before the erase fail with
  // ERROR_INVALID_HANDLE once they get the lock.
  std::lock_guard guard(record->lock);
  record->closed = true;
  if (record->tag == kXcvHandleTag) CloseXcv(*record);
  // A document left open is ended, as the spooler does; the handle closes
  // whatever that answers.
  if (record->jobId) FinishDocument(*record);
  return ERROR_SUCCESS;
}

PRINTER_INFO_1W PrinterInfo1(const PrinterRecord& printer, InfoPacker& pack) {
  PRINTER_INFO_1W info{};
  info.Flags = PRINTER_ENUM_ICON8;
  // For example, name "P1", driver "D" and location "Lab" give the description "P1,D,Lab"; empty
  // fields still keep their commas.
  info.pDescription = pack.String(printer.name + u"," + printer.driverName + u"," + printer.location);
  info.pName = pack.String(printer.name);
  info.pComment = pack.String(printer.comment);
  return info;
}

PRINTER_INFO_2W PrinterInfo2(const PrinterRecord& printer, InfoPacker& pack) {
  PRINTER_INFO_2W info{};
  info.pDevMode = pack.DevMode(printer.devMode);  // first, where the alignment costs least
  info.pPrinterName = pack.String(printer.name);
  info.pShareName = pack.StringOrNull(printer.shareName);
  info.pPortName = pack.String(printer.portName);
  info.pDriverName = pack.String(printer.driverName);
  info.pComment = pack.String(printer.comment);
  info.pLocation = pack.String(printer.location);
  // The separator file and the parameters are always packed as empty strings.
  info.pSepFile = pack.String(u"");
  info.pPrintProcessor = pack.String(printer.printProcessor);
  info.pDatatype = pack.String(printer.dataType);
  info.pParameters = pack.String(u"");
  info.Attributes = printer.attributes;
  // Priority is not read from the record, so every printer reports DEF_PRIORITY.
  info.Priority = DEF_PRIORITY;
  info.Status = printer.status;
  info.cJobs = printer.jobs;
  return info;
}

PRINTER_INFO_4W PrinterInfo4(const PrinterRecord& printer, InfoPacker& pack) {
  PRINTER_INFO_4W info{};
  info.pPrinterName = pack.String(printer.name);
  info.Attributes = printer.attributes;
  return info;
}

PRINTER_INFO_5W PrinterInfo5(const PrinterRecord& printer, InfoPacker& pack) {
  PRINTER_INFO_5W info{};
  info.pPrinterName = pack.String(printer.name);
  info.pPortName = pack.String(printer.portName);
  info.Attributes = printer.attributes;
  info.DeviceNotSelectedTimeout = 15000;  // the spooler's defaults, in ms
  info.TransmissionRetryTimeout = 45000;
  return info;
}

// Every other level has no packer; GetPrinterInfo and EnumPrinterInfo reject it with
// ERROR_INVALID_LEVEL before any record is read.
bool IsPrinterInfoLevel(DWORD level) { return level == 1 || level == 2 || level == 4 || level == 5; }

DWORD PackPrinters(DWORD level, std::span<const PrinterRecord> printers, LPBYTE buffer, DWORD cbBuf,
                   LPDWORD pcbNeeded) {
  // Info is deduced from the builder's return type, so each level's PackInfo lays out entries of
  // its own structure, with entry i built from printers[i].
  auto pack = [&]<typename Info>(Info (*make)(const PrinterRecord&, InfoPacker&)) {
    return PackInfo<Info>(
        printers.size(), [&](size_t i, InfoPacker& packer) { return make(printers[i], packer); }, buffer, cbBuf,
        pcbNeeded);
  };
  switch (level) {
    case 1: return pack(&PrinterInfo1);
    case 2: return pack(&PrinterInfo2);
    case 4: return pack(&PrinterInfo4);
    case 5: return pack(&PrinterInfo5);
    default: return ERROR_INVALID_LEVEL;
  }
}

// Checks run in the order handle, buffer, level, so a bad handle is reported before a bad level.
DWORD GetPrinterInfo(HANDLE hPrinter, DWORD Level, LPBYTE pPrinter, DWORD cbBuf, LPDWORD pcbNeeded) {
  HandleUse handle;
  if (DWORD error = UseHandle(hPrinter, kPrinterHandleTag, handle)) return error;
  if (DWORD error = CheckInfoBuffer(pPrinter, cbBuf, pcbNeeded)) return error;
  if (!IsPrinterInfoLevel(Level)) return ERROR_INVALID_LEVEL;
  PrinterRecord printer;
  if (DWORD error = ReadPrinterRecord(handle->printerId, printer)) return error;
  // The single record is packed as a one-element span, which shares the enumeration path.
  return PackPrinters(Level, {&printer, 1}, pPrinter, cbBuf, pcbNeeded);
}

DWORD EnumPrinterInfo(DWORD Flags, LPWSTR Name, DWORD Level, LPBYTE pPrinterEnum, DWORD cbBuf, LPDWORD pcbNeeded,
                      LPDWORD pcReturned) {
  // Once this test passes, *pcReturned is zeroed, so every later failure reports zero entries.
  if (!pcReturned) return ERROR_INVALID_PARAMETER;
  *pcReturned = 0;
  if (DWORD error = CheckInfoBuffer(pPrinterEnum, cbBuf, pcbNeeded)) return error;
  std::u16string rest;
  if (DWORD error = StripLocalServer(Name ? Name : u"", rest)) return error;
  // Only a null or empty Name, or this computer's own "\\\\name", is accepted; a name that goes on
  // to a printer fails with ERROR_INVALID_NAME.
  if (!rest.empty()) return ERROR_INVALID_NAME;
  if (!IsPrinterInfoLevel(Level)) return ERROR_INVALID_LEVEL;
  std::vector<PrinterRecord> printers;
  // Only local printers exist here: no connections, no default printer.
  if (Flags & (PRINTER_ENUM_LOCAL | PRINTER_ENUM_NAME))
    if (DWORD error = ListPrinterRecords(printers)) return error;
  // With neither PRINTER_ENUM_LOCAL nor PRINTER_ENUM_NAME in Flags the list stays empty, so zero
  // entries are packed and the call succeeds with *pcReturned 0.
  if (DWORD error = PackPrinters(Level, printers, pPrinterEnum, cbBuf, pcbNeeded)) return error;
  *pcReturned = static_cast<DWORD>(printers.size());
  return ERROR_SUCCESS;
}

}  // namespace

DWORD UseHandle(HANDLE handle, DWORD tag, HandleUse& use) {
  {
    std::lock_guard guard(handlesLock);
    auto found = openHandles.find(handle);
    if (found == openHandles.end()) return ERROR_INVALID_HANDLE;
    // The record is copied out under the map lock, and the map lock is dropped before the record
    // lock is taken, so this code never holds both at once.
    use.record = found->second;
  }
  // use.guard keeps the record locked for the caller until the HandleUse goes away; the lock is
  // held even when the checks below fail, and those checks need it.
  use.guard = std::unique_lock(use.record->lock);
  // A handle of another kind, such as a server handle passed where a printer handle is required,
  // gets ERROR_INVALID_HANDLE just like a closed one.
  return use.record->closed || use.record->tag != tag ? ERROR_INVALID_HANDLE : ERROR_SUCCESS;
}

HANDLE RegisterHandle(std::shared_ptr<PrinterHandle> record) {
  // The record's address is the handle value, and it stays unique while the record is alive in the
  // map.
  HANDLE handle = record.get();
  std::lock_guard guard(handlesLock);
  openHandles.emplace(handle, std::move(record));
  return handle;
}

DWORD StripLocalServer(std::u16string_view name, std::u16string& rest) {
  // Names without a leading double backslash pass through unchanged; for example, "P1" stays "P1".
  if (!name.starts_with(u"\\\\")) {
    rest = name;
    return ERROR_SUCCESS;
  }
  name.remove_prefix(2);
  size_t end = name.find(u'\\');
  // The server part is compared case-insensitively with ComputerName() converted to UTF-16.
  if (!WideEqualsIgnoreCase(name.substr(0, end), Utf8ToUtf16(ComputerName()))) return ERROR_INVALID_NAME;
  // With no further backslash the whole name was a server name and rest becomes empty; for
  // example, "\\\\HOST" gives "".
  rest = end == std::u16string_view::npos ? std::u16string_view() : name.substr(end + 1);
  return ERROR_SUCCESS;
}

DWORD StoreDriverDefaultDevMode(int64_t printerId) {
  PrinterRecord printer;
  DriverRecord driver;
  if (DWORD error = ReadPrinterRecord(printerId, printer)) return error;
  if (DWORD error = FindDriverRecord(printer.driverName, driver)) return error;
  if (driver.configFile.empty()) return ERROR_MOD_NOT_FOUND;
  // As the spooler does for a new printer: the printer's user-interface
  // driver says what its default settings are.
  HMODULE module = LoadLibraryW(driver.configFile.c_str());
  if (!module) return ERROR_MOD_NOT_FOUND;
  using ConvertProc = BOOL(WINAPI*)(LPWSTR, PDEVMODEW, PDEVMODEW, PLONG, DWORD);
  auto convert = reinterpret_cast<ConvertProc>(reinterpret_cast<void*>(GetProcAddress(module, "DrvConvertDevMode")));
  DWORD error = convert ? ERROR_SUCCESS : ERROR_PROC_NOT_FOUND;
  Bytes devMode;
  LONG size = 0;
  // The first call has no output buffer and is expected to fail and report the needed size; if it
  // succeeds or reports no size, devMode stays empty and the check below turns that into
  // ERROR_INVALID_DATA.
  if (error == ERROR_SUCCESS && !convert(printer.name.data(), nullptr, nullptr, &size, CDM_DRIVER_DEFAULT) &&
      size > 0) {
    devMode.resize(static_cast<size_t>(size));
    // The second call may report a smaller size, and devMode is trimmed to it; a failure without a
    // last error becomes ERROR_INVALID_DATA.
    if (!convert(printer.name.data(), nullptr, reinterpret_cast<PDEVMODEW>(devMode.data()), &size,
                 CDM_DRIVER_DEFAULT))
      error = GetLastError() ? GetLastError() : ERROR_INVALID_DATA;
    else devMode.resize(static_cast<size_t>(size));
  }
  if (error == ERROR_SUCCESS && devMode.empty()) error = ERROR_INVALID_DATA;
  // The library is freed on every path after it loads, before the record update, because devMode
  // already holds its own copy of the bytes.
  FreeLibrary(module);
  if (error != ERROR_SUCCESS) return error;
  // Only the devMode field of the printer record is replaced.
  return UpdatePrinterRecord(printerId, [&](PrinterRecord& changed) {
    changed.devMode = devMode;
    return DWORD{ERROR_SUCCESS};
  });
}

}  // namespace platform::spooler

using namespace platform::spooler;

extern "C" {

BOOL WINAPI OpenPrinterW(LPWSTR pPrinterName, LPHANDLE phPrinter, LPPRINTER_DEFAULTSW pDefault) {
  return Succeeded(Finish([&] { return OpenPrinterHandle(pPrinterName, phPrinter, pDefault); }));
}

BOOL WINAPI ClosePrinter(HANDLE hPrinter) {
  return Succeeded(Finish([&] { return ClosePrinterHandle(hPrinter); }));
}

BOOL WINAPI GetPrinterW(HANDLE hPrinter, DWORD Level, LPBYTE pPrinter, DWORD cbBuf, LPDWORD pcbNeeded) {
  return Succeeded(Finish([&] { return GetPrinterInfo(hPrinter, Level, pPrinter, cbBuf, pcbNeeded); }));
}

BOOL WINAPI EnumPrintersW(DWORD Flags, LPWSTR Name, DWORD Level, LPBYTE pPrinterEnum, DWORD cbBuf,
                          LPDWORD pcbNeeded, LPDWORD pcReturned) {
  return Succeeded(Finish(
      [&] { return EnumPrinterInfo(Flags, Name, Level, pPrinterEnum, cbBuf, pcbNeeded, pcReturned); }));
}

}  // extern "C"
