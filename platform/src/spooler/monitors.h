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

// The spooler service's side of an Xcv handle: the monitor the name reaches
// and its XcvOpenPort with the access the client was granted.
DWORD ServeXcvOpen(std::u16string_view name, ACCESS_MASK access, LoadedMonitor*& monitor, HANDLE& xcv);

// One port of EnumPorts (level 1 fills the name only).
struct PortRow {
  std::u16string name, monitorName, description;
  DWORD type = 0;
};
// The ports of every loaded monitor.
DWORD ListPortRows(DWORD level, std::vector<PortRow>& rows);

// The monitor that has this port, and the port opened on it (once per
// port); ERROR_UNKNOWN_PORT when no monitor has it. With a language monitor
// named, the port is opened through it for the printer (once per printer)
// and `monitor` is the language monitor; ERROR_UNKNOWN_PRINT_MONITOR when
// it is not loaded.
DWORD OpenMonitorPort(std::u16string_view port, std::u16string_view languageMonitor,
                      std::u16string_view printerName, LoadedMonitor*& monitor, HANDLE& portHandle);

// A job taken for sending, and the port it goes to.
struct ClaimedJob {
  JobRecord job;
  JobLock lock;
  LoadedMonitor* monitor = nullptr;
  HANDLE port = nullptr;
  bool keepPrinted = false;  // its printer keeps printed jobs
};

// Opens the port of the job's printer and claims the job for the purpose
// (ClaimJob). ERROR_UNKNOWN_PORT when no monitor has the port (the job
// stays as it was); ClaimJob's errors.
DWORD ClaimForSending(DWORD jobId, ClaimPurpose purpose, ClaimedJob& claimed);

// Sends a claimed job to its port and settles it; the claim ends with it.
// ERROR_SUCCESS when it was printed; ERROR_NOT_READY when it was not
// delivered (it is in error); ERROR_PRINT_CANCELLED when it was deleted
// meanwhile.
DWORD SendClaimedJob(ClaimedJob& claimed);

// Tells the spooler service of this store that there is work (a job
// completed, a queue or job resumed, a job restarted), starting the service
// when none runs. A service that cannot be reached finds the work when it
// next starts, by its scan of the store.
void NotifySpoolerService();

}  // namespace platform::spooler
