// QDLBPMS7: the library's entry points and the MONITOR2 table it hands to
// the spooler.
#include "port_monitor.h"

#define EXPORT extern "C" __attribute__((visibility("default")))

namespace {

HMODULE thisModule = nullptr;

struct VersionCode {
  DWORD major, minor;
  int workstation;  // code for a workstation
  int server;       // code for a server or domain controller
};

constexpr VersionCode kVersionCodes[] = {
    {5, 0, 103, 103}, {5, 1, 104, 104}, {5, 2, 201, 105}, {6, 0, 106, 107}, {6, 1, 108, -1},
};

int ComputeVersionCode() {
  OSVERSIONINFOEXW info = {};
  info.dwOSVersionInfoSize = sizeof info;
  if (!GetVersionExW(reinterpret_cast<LPOSVERSIONINFOW>(&info))) return -1;
  for (const VersionCode& code : kVersionCodes) {
    if (code.major == info.dwMajorVersion && code.minor == info.dwMinorVersion)
      return info.wProductType == VER_NT_WORKSTATION ? code.workstation : code.server;
  }
  return -1;
}

// Ports are added only through the configuration interface.
BOOL WINAPI AddPortExEntry(HANDLE, LPWSTR, DWORD Level, LPBYTE, LPWSTR) {
  SetLastError(Level == 1 || Level == 2 ? ERROR_INVALID_PARAMETER : ERROR_INVALID_LEVEL);
  return FALSE;
}

// The port list stays until the library is unloaded.
VOID WINAPI ShutdownEntry(HANDLE) {}

DWORD WINAPI SendRecvBidiDataFromPortEntry(HANDLE, DWORD, LPCWSTR, PBIDI_REQUEST_CONTAINER,
                                           PBIDI_RESPONSE_CONTAINER*) {
  return ERROR_NOT_SUPPORTED;
}

MONITOR2 monitorTable = {
    0,  // cbSize: set by the Windows version
    EnumPortsEntry,
    OpenPortEntry,
    nullptr,  // OpenPortEx
    StartDocPortEntry,
    WritePortEntry,
    ReadPortEntry,
    EndDocPortEntry,
    ClosePortEntry,
    nullptr,  // AddPort
    AddPortExEntry,
    nullptr,  // ConfigurePort
    nullptr,  // DeletePort
    GetPrinterDataFromPortEntry,
    SetPortTimeOutsEntry,
    XcvOpenPortEntry,
    XcvDataPortEntry,
    XcvClosePortEntry,
    ShutdownEntry,
    SendRecvBidiDataFromPortEntry,
};

// 32-bit Windows sizes: the whole table, and the table of Windows 2000.
constexpr DWORD kMonitor2Size = sizeof(DWORD) + 4 * 19;
static_assert(kMonitor2Size == 80 && MONITOR2_SIZE_WIN2K == 76);

}  // namespace

HMODULE MonitorModule() { return thisModule; }

int WindowsVersionCode() {
  static const int code = ComputeVersionCode();
  return code;
}

EXPORT BOOL WINAPI DllMain(HINSTANCE hinstDLL, DWORD fdwReason, LPVOID) {
  if (fdwReason == DLL_PROCESS_ATTACH) {
    thisModule = hinstDLL;
    InitializePortList();
    DisableThreadLibraryCalls(hinstDLL);
  } else if (fdwReason == DLL_PROCESS_DETACH) {
    ReleasePortList();
  }
  return TRUE;
}

EXPORT LPMONITOR2 WINAPI InitializePrintMonitor2(PMONITORINIT pMonitorInit, PHANDLE phMonitor) {
  if (!pMonitorInit || !phMonitor) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  PortEntry* head = LoadPortList(*pMonitorInit);
  if (!head) return nullptr;
  *phMonitor = head;
  monitorTable.cbSize = WindowsVersionCode() == 103 ? MONITOR2_SIZE_WIN2K : kMonitor2Size;
  return &monitorTable;
}
