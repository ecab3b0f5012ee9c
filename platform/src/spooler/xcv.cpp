// The configuration road to port monitors (Xcv): OpenPrinterW on
// ",XcvMonitor <monitor>" or ",XcvPort <port>" opens the monitor's
// XcvOpenPort with the access the caller was granted, XcvDataW passes a
// command to XcvDataPort and returns its status, ClosePrinter ends with
// XcvClosePort.
#include <algorithm>

#include "monitors.h"
#include "platform/impersonation.h"
#include "platform/settings.h"
#include "platform/text.h"

namespace platform::spooler {
namespace {

constexpr std::u16string_view kMonitorPrefix = u",XcvMonitor ";
constexpr std::u16string_view kPortPrefix = u",XcvPort ";

// Open Xcv handles, so that unloading the monitors can close their side.
std::mutex xcvHandlesLock;
std::vector<std::weak_ptr<PrinterHandle>> xcvHandles;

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
  if (!handle->xcv) return ERROR_INVALID_HANDLE;  // its monitor was unloaded
  if (!pszDataName || !pdwStatus) return ERROR_INVALID_PARAMETER;
  if ((!pInputData && cbInputData) || (!pOutputData && cbOutputData)) return ERROR_INVALID_USER_BUFFER;
  *pdwStatus = handle->xcvMonitor->table->pfnXcvDataPort(handle->xcv, pszDataName, pInputData, cbInputData,
                                                         pOutputData, cbOutputData, pcbOutputNeeded);
  return ERROR_SUCCESS;
}

}  // namespace

DWORD OpenXcvHandle(std::u16string_view name, ACCESS_MASK desired, LPHANDLE phPrinter) {
  LoadedMonitor* monitor = nullptr;
  std::u16string object;
  bool isPort = false;
  if (DWORD error = FindXcvMonitor(name, monitor, object, isPort)) return error;
  auto record = std::make_shared<PrinterHandle>();
  record->tag = kXcvHandleTag;
  record->access = GrantedAccess(desired);
  record->xcvMonitor = monitor;
  if (!monitor->table->pfnXcvOpenPort(monitor->monitor, isPort ? object.c_str() : nullptr, record->access,
                                      &record->xcv) ||
      !record->xcv) {
    DWORD error = GetLastError();
    return error ? error : ERROR_INVALID_PARAMETER;
  }
  {
    std::lock_guard guard(xcvHandlesLock);
    std::erase_if(xcvHandles, [](const auto& weak) { return weak.expired(); });
    xcvHandles.push_back(record);
  }
  *phPrinter = RegisterHandle(std::move(record));
  return ERROR_SUCCESS;
}

void CloseXcv(PrinterHandle& handle) {
  if (handle.xcv) handle.xcvMonitor->table->pfnXcvClosePort(handle.xcv);
  handle.xcv = nullptr;
  handle.xcvMonitor = nullptr;
}

void CloseXcvHandles() {
  std::vector<std::shared_ptr<PrinterHandle>> open;
  {
    std::lock_guard guard(xcvHandlesLock);
    for (const auto& weak : xcvHandles)
      if (auto record = weak.lock()) open.push_back(std::move(record));
    xcvHandles.clear();
  }
  for (const auto& record : open) {
    std::lock_guard guard(record->lock);
    CloseXcv(*record);
  }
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
