// The spooler's side of port monitors: the registry handles they and
// RegOpenKeyExW share, the loaded monitors, and despooling to their ports.
#pragma once
#include "spooler.h"
#include "winsplp.h"

namespace platform::spooler {

// Registry paths of the print subsystem, below HKEY_LOCAL_MACHINE (the top
// of the store's registry tree).
inline constexpr std::u16string_view kMonitorsKey = u"SYSTEM\\CurrentControlSet\\Control\\Print\\Monitors";
inline constexpr std::u16string_view kPrintersKey = u"SYSTEM\\CurrentControlSet\\Control\\Print\\Printers";

// A key handle of the registry calls: a record checked before use.
HANDLE NewKeyHandle(RegistryKey key);
DWORD KeyOfHandle(HANDLE handle, RegistryKey& key);  // ERROR_INVALID_HANDLE for a bad one
DWORD CloseKeyHandle(HANDLE handle);

// The registry functions handed to monitors, and the spooler handle that
// goes with them.
extern MONITORREG monitorRegistry;
HANDLE SpoolerHandleForMonitors();

// A port monitor loaded into this process.
struct LoadedMonitor {
  std::u16string name;
  HMODULE module = nullptr;
  MONITORINIT init{};
  LPMONITOR2 table = nullptr;
  HANDLE monitor = nullptr;
};

// Loads the registered monitors once per process (those that fail to load
// are left out) and returns them.
std::vector<LoadedMonitor*> PortMonitors();

// The ports of one monitor (EnumPorts level 1).
std::vector<std::u16string> PortNames(LoadedMonitor& monitor);

// Closes the monitors' side of every open Xcv handle (xcv.cpp), before the
// monitors are unloaded; the handles themselves stay until ClosePrinter.
void CloseXcvHandles();

// The monitor that has this port, and the port opened on it (once per
// port); ERROR_UNKNOWN_PORT when no monitor has it. With a language monitor
// named, the port is opened through it for the printer (once per printer)
// and `monitor` is the language monitor; ERROR_UNKNOWN_PRINT_MONITOR when
// it is not loaded.
DWORD OpenMonitorPort(std::u16string_view port, std::u16string_view languageMonitor,
                      std::u16string_view printerName, LoadedMonitor*& monitor, HANDLE& portHandle);

// Sends a completed job to its printer's port, if a monitor has the port.
void DespoolJob(DWORD jobId);

}  // namespace platform::spooler
