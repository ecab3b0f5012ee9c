// The configuration road to port monitors (Xcv): OpenPrinterW on
// ",XcvMonitor <monitor>" or ",XcvPort <port>" opens the monitor's
// XcvOpenPort with the access the caller was granted, XcvDataW passes a
// command to XcvDataPort and returns its status, ClosePrinter ends with
// XcvClosePort. The monitors live in the spooler service: each Xcv handle
// keeps a connection to it, and the service closes the monitor's side of
// the handles of a connection that ends.
#include <unistd.h>

#include <algorithm>

#include "monitors.h"
#include "platform/impersonation.h"
#include "platform/settings.h"
#include "platform/text.h"
#include "service_client.h"

namespace platform::spooler {
namespace {

constexpr std::u16string_view kMonitorPrefix = u",XcvMonitor ";
constexpr std::u16string_view kPortPrefix = u",XcvPort ";

// Rights on the print server: generic rights map to the server's own, and
// administering is granted only to those allowed to administer (the rest of
// the request is granted; the monitor refuses what needs more).
ACCESS_MASK GrantedAccess(ACCESS_MASK desired) {
  ACCESS_MASK access = desired & ~(GENERIC_READ | GENERIC_WRITE | GENERIC_EXECUTE | GENERIC_ALL);
  if (desired & GENERIC_READ) access |= SERVER_READ;
  if (desired & GENERIC_WRITE) access |= SERVER_WRITE;
  if (desired & GENERIC_EXECUTE) access |= SERVER_EXECUTE;
  if (desired & GENERIC_ALL) access |= SERVER_ALL_ACCESS;
  if (!CurrentUserIsAdministrator() && !ThreadActsAsSpooler()) access &= ~SERVER_ACCESS_ADMINISTER;
  return access;
}

bool HasXcvEntries(const MONITOR2& table) {
  constexpr size_t kXcvClosePortEntry = 17;  // entries up to and including pfnXcvClosePort
  return MONITOR2_ENTRIES(table.cbSize) >= kXcvClosePortEntry && table.pfnXcvOpenPort && table.pfnXcvDataPort &&
         table.pfnXcvClosePort;
}

// The monitor a name reaches, and the object its XcvOpenPort is given (the
// port, or none for the monitor itself).
DWORD FindXcvMonitor(std::u16string_view name, LoadedMonitor*& found, std::u16string& object, bool& isPort) {
  isPort = name.starts_with(kPortPrefix);
  if (!isPort && !name.starts_with(kMonitorPrefix)) return ERROR_INVALID_PRINTER_NAME;
  std::u16string_view target = name.substr(isPort ? kPortPrefix.size() : kMonitorPrefix.size());
  if (target.empty()) return ERROR_INVALID_PRINTER_NAME;
  for (LoadedMonitor* monitor : PortMonitors()) {
    auto named = [&](std::u16string_view candidate) { return WideEqualsIgnoreCase(candidate, target); };
    if (isPort ? !std::ranges::any_of(PortNames(*monitor), named) : !named(monitor->name)) continue;
    if (!HasXcvEntries(*monitor->table)) return ERROR_NOT_SUPPORTED;
    found = monitor;
    object = target;
    return ERROR_SUCCESS;
  }
  return ERROR_INVALID_PRINTER_NAME;
}

DWORD XcvData(HANDLE hXcv, LPCWSTR pszDataName, PBYTE pInputData, DWORD cbInputData, PBYTE pOutputData,
              DWORD cbOutputData, PDWORD pcbOutputNeeded, PDWORD pdwStatus) {
  HandleUse handle;
  if (DWORD error = UseHandle(hXcv, kXcvHandleTag, handle)) return error;
  if (!handle->xcvId) return ERROR_INVALID_HANDLE;
  if (!pszDataName || !pdwStatus) return ERROR_INVALID_PARAMETER;
  if ((!pInputData && cbInputData) || (!pOutputData && cbOutputData)) return ERROR_INVALID_USER_BUFFER;
  if (cbInputData > service::kMaxPayload / 2 || cbOutputData > service::kMaxPayload / 2) return ERROR_NOT_ENOUGH_MEMORY;
  service::MessageWriter request;
  request.Number(handle->xcvId).Number(cbOutputData).Text(pszDataName).Block({pInputData, cbInputData});
  std::vector<BYTE> reply;
  // A service that ended took the monitor's side of the handle with it.
  if (service::Exchange(handle->xcvSocket, service::Request::XcvData, request, reply)) return ERROR_INVALID_HANDLE;
  service::MessageReader read(reply);
  DWORD error = read.Number(), status = read.Number(), needed = read.Number();
  std::vector<BYTE> output = read.Block();
  if (!read.Complete() || output.size() > cbOutputData) return ERROR_INVALID_HANDLE;
  if (error) return error;
  if (!output.empty()) std::memcpy(pOutputData, output.data(), output.size());
  if (pcbOutputNeeded) *pcbOutputNeeded = needed;
  *pdwStatus = status;
  return ERROR_SUCCESS;
}

}  // namespace

DWORD OpenXcvHandle(std::u16string_view name, ACCESS_MASK desired, LPHANDLE phPrinter) {
  if (!name.starts_with(kPortPrefix) && !name.starts_with(kMonitorPrefix)) return ERROR_INVALID_PRINTER_NAME;
  auto record = std::make_shared<PrinterHandle>();
  record->tag = kXcvHandleTag;
  record->access = GrantedAccess(desired);
  if (DWORD error = service::Connect(record->xcvSocket, true)) return error;
  std::vector<BYTE> reply;
  DWORD error = service::Exchange(record->xcvSocket, service::Request::XcvOpen,
                                  service::MessageWriter().Number(record->access).Text(name), reply);
  service::MessageReader read(reply);
  if (error == ERROR_SUCCESS) error = read.Number();
  record->xcvId = read.Number();
  if (error == ERROR_SUCCESS && (!read.Complete() || !record->xcvId)) error = ERROR_SERVICE_NOT_ACTIVE;
  if (error) {
    close(record->xcvSocket);
    return error;
  }
  *phPrinter = RegisterHandle(std::move(record));
  return ERROR_SUCCESS;
}

void CloseXcv(PrinterHandle& handle) {
  std::vector<BYTE> reply;
  if (handle.xcvId)
    service::Exchange(handle.xcvSocket, service::Request::XcvClose, service::MessageWriter().Number(handle.xcvId),
                      reply);
  if (handle.xcvSocket >= 0) close(handle.xcvSocket);
  handle.xcvSocket = -1;
  handle.xcvId = 0;
}

DWORD ServeXcvOpen(std::u16string_view name, ACCESS_MASK access, LoadedMonitor*& monitor, HANDLE& xcv) {
  std::u16string object;
  bool isPort = false;
  if (DWORD error = FindXcvMonitor(name, monitor, object, isPort)) return error;
  xcv = nullptr;
  if (!monitor->table->pfnXcvOpenPort(monitor->monitor, isPort ? object.c_str() : nullptr, access, &xcv) || !xcv) {
    DWORD error = GetLastError();
    return error ? error : ERROR_INVALID_PARAMETER;
  }
  return ERROR_SUCCESS;
}

}  // namespace platform::spooler

using namespace platform::spooler;

extern "C" BOOL WINAPI XcvDataW(HANDLE hXcv, LPCWSTR pszDataName, PBYTE pInputData, DWORD cbInputData,
                                PBYTE pOutputData, DWORD cbOutputData, PDWORD pcbOutputNeeded, PDWORD pdwStatus) {
  return Succeeded(Finish([&] {
    return XcvData(hXcv, pszDataName, pInputData, cbInputData, pOutputData, cbOutputData, pcbOutputNeeded,
                   pdwStatus);
  }));
}
