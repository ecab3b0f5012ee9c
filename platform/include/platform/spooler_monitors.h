// The spooler stand-in's own operations for tools and tests: port monitors,
// the spooler service that despools, pausing a queue, the driver's default
// settings of a printer.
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

// Has the spooler service send a job to its port again when the user asks
// (after an error, or after its sender died): the service claims it at
// once and sends it on its own thread (AwaitJobFate tells the end).
// ERROR_SUCCESS when it was taken; ERROR_UNKNOWN_PORT when no monitor has
// its port (it waits in the queue); ERROR_BUSY while it is spooled or
// sent; ERROR_INVALID_PRINTER_STATE when its state or its printer's
// (paused) refuses it; ERROR_INVALID_PARAMETER when there is no such job;
// ERROR_SERVICE_NOT_ACTIVE when the service cannot be started or reached.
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

// Waits, up to timeoutMs, while the spooler service has the job to send
// (queued or being sent), then tells its fate. A job still in the
// service's hands at the limit is Waiting, and the detail says it goes on
// in the queue.
JobFate AwaitJobFate(DWORD jobId, DWORD timeoutMs, std::string& detail);

// Pauses or resumes a printer's queue. A paused queue holds its jobs;
// resuming has the spooler service send the jobs waiting in it, in queue
// order.
DWORD SetPrinterPaused(int64_t printerId, bool paused);

// ---- the spooler service ------------------------------------------------------
//
// One service per store despools every printer's jobs on its own threads
// and holds the port monitors the configuration calls reach. Clients find
// it on an owner-only local socket beside the store (<store>-service) and
// start it when none answers; a lock beside the store
// (<store>-service.lock) makes it one. It ends when asked, when its store
// is deleted, or after a while without clients and work.

// Starts the service of the current store unless one runs.
DWORD StartSpoolerService();
// Asks the service to end and waits until it has ended (its documents in
// progress done); ERROR_SUCCESS also when none ran.
DWORD StopSpoolerService();
struct SpoolerServiceState {
  DWORD processId = 0;
  DWORD jobsPending = 0;  // queued or being sent
};
// ERROR_SERVICE_NOT_ACTIVE when none runs (none is started).
DWORD QuerySpoolerService(SpoolerServiceState& state);
// The service itself, run by its program in the foreground; returns its exit
// status.
int RunSpoolerService();

}  // namespace platform::spooler
