// A port monitor whose one port never answers "GetConfigInfo" with a
// configuration: every query fails with ERROR_INVALID_PARAMETER. Its user
// interface is QDLBPMU7, so ConfigurePortW meets the failing answer.
#include <windows.h>
#include <winsplp.h>

#include <atomic>
#include <cstring>

#define EXPORT extern "C" __attribute__((visibility("default")))

namespace {

constexpr WCHAR kPortName[] = u"Stuck";
constexpr WCHAR kUiLibrary[] = u"QDLBPMU7.dll";
std::atomic<int> configInfoQueries{0};
int monitorHandle;
int xcvHandle;

BOOL WINAPI EnumPorts(HANDLE, LPWSTR, DWORD level, LPBYTE ports, DWORD size, LPDWORD needed, LPDWORD returned) {
  DWORD total = sizeof(PORT_INFO_1W) + sizeof kPortName;
  *needed = total;
  *returned = 0;
  if (level != 1 || size < total || !ports) {
    SetLastError(level != 1 ? ERROR_INVALID_LEVEL : ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  auto* info = reinterpret_cast<PORT_INFO_1W*>(ports);
  info->pName = reinterpret_cast<LPWSTR>(ports + sizeof(PORT_INFO_1W));
  std::memcpy(info->pName, kPortName, sizeof kPortName);
  *returned = 1;
  return TRUE;
}

BOOL WINAPI XcvOpenPort(HANDLE, LPCWSTR, ACCESS_MASK, PHANDLE xcv) {
  *xcv = &xcvHandle;
  return TRUE;
}

DWORD WINAPI XcvDataPort(HANDLE, LPCWSTR command, PBYTE, DWORD, PBYTE output, DWORD outputSize, PDWORD needed) {
  if (std::u16string_view(command) == u"MonitorUI") {
    if (needed) *needed = sizeof kUiLibrary;
    if (!output || outputSize < sizeof kUiLibrary) return ERROR_INSUFFICIENT_BUFFER;
    std::memcpy(output, kUiLibrary, sizeof kUiLibrary);
    return ERROR_SUCCESS;
  }
  // The count of queries, for the test: the monitor lives in the spooler
  // service, so it is asked on the configuration road too.
  if (std::u16string_view(command) == u"ConfigInfoQueries") {
    if (needed) *needed = sizeof(int);
    if (!output || outputSize < sizeof(int)) return ERROR_INSUFFICIENT_BUFFER;
    int queries = configInfoQueries;
    std::memcpy(output, &queries, sizeof queries);
    return ERROR_SUCCESS;
  }
  if (std::u16string_view(command) == u"GetConfigInfo") ++configInfoQueries;
  return ERROR_INVALID_PARAMETER;
}

BOOL WINAPI XcvClosePort(HANDLE) { return TRUE; }

}  // namespace

EXPORT LPMONITOR2 WINAPI InitializePrintMonitor2(PMONITORINIT, PHANDLE monitor) {
  static MONITOR2 table = [] {
    MONITOR2 entries = {};
    entries.cbSize = MONITOR2_SIZE_WIN2K;
    entries.pfnEnumPorts = EnumPorts;
    entries.pfnXcvOpenPort = XcvOpenPort;
    entries.pfnXcvDataPort = XcvDataPort;
    entries.pfnXcvClosePort = XcvClosePort;
    return entries;
  }();
  *monitor = &monitorHandle;
  return &table;
}
