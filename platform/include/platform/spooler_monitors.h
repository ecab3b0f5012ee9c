// The spooler stand-in's own operations for tools and tests: port monitors,
// despooling, pausing a queue, the driver's default settings of a printer.
#pragma once
#include <string>

#include "../winsplp.h"
#include "spooler_store.h"

namespace platform::spooler {

// Registers a port monitor: key Monitors\<name>, value "Driver" = library.
DWORD RegisterPortMonitor(const std::u16string& name, const std::u16string& library);

// The registry key of a registered monitor (Monitors\<name>), where its
// own keys lie; ERROR_FILE_NOT_FOUND when no monitor of that name is
// registered.
DWORD FindPortMonitorKey(const std::u16string& name, RegistryKey& key);

// The MONITORINIT the spooler gives the named monitor (its registry root is
// Monitors\<name>); for tests that drive a monitor's table themselves.
DWORD MonitorInitFor(const std::u16string& name, MONITORINIT& init);

// Closes the ports opened for despooling and unloads the monitors, so that
// the next use loads them again from the registry.
void UnloadPortMonitors();

// Sends a job to its port again when the user asks (after an error, or
// after its sender died). ERROR_SUCCESS when it was printed;
// ERROR_UNKNOWN_PORT when no monitor has its port (it waits in the queue);
// ERROR_NOT_READY when it was not delivered (it is in error, statusText
// says why); ERROR_PRINT_CANCELLED when it was deleted meanwhile;
// ERROR_BUSY while another process sends or spools it;
// ERROR_INVALID_PRINTER_STATE when its state or its printer's (paused)
// refuses it.
DWORD RetryJob(DWORD jobId);

// Asks the printer's user-interface driver (its configuration file) for
// its default DEVMODE (DrvConvertDevMode, CDM_DRIVER_DEFAULT) and makes it
// the printer's default DEVMODE, as the spooler does when a printer is
// added. ERROR_MOD_NOT_FOUND when the driver has no such file or it does
// not load.
DWORD StoreDriverDefaultDevMode(int64_t printerId);

// A short English reason for an error of the spooler's calls and store.
std::string SpoolerErrorText(DWORD error);

// What became of a submitted job, for the programs that submit jobs.
enum class JobFate {
  Printed,   // all its bytes reached the printer, which ended the job cleanly
  Waiting,   // still in its queue, not in error: a paused queue, a port no
             // monitor sends, or another process sending it now
  Failed,    // in its queue in error (not delivered, or its sender died)
  Deleted,   // gone before it was printed: deleted, cancelled, its printer deleted
  Unknown,   // gone, and its outcome is no longer known
};

// The job's fate and a sentence on it ("the printer refused ...").
JobFate FateOfJob(DWORD jobId, std::string& detail);

// Pauses or resumes a printer's queue. A paused queue holds its jobs;
// resuming sends the jobs waiting in it, in queue order, on this thread
// (sent counts those printed).
DWORD SetPrinterPaused(int64_t printerId, bool paused, DWORD* sent = nullptr);

}  // namespace platform::spooler
