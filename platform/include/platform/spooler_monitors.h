// Port monitors in the spooler stand-in, for tools and tests.
#pragma once
#include <string>

#include "../winsplp.h"

namespace platform::spooler {

// Registers a port monitor: key Monitors\<name>, value "Driver" = library.
DWORD RegisterPortMonitor(const std::u16string& name, const std::u16string& library);

// The MONITORINIT the spooler gives the named monitor (its registry root is
// Monitors\<name>); for tests that drive a monitor's table themselves.
DWORD MonitorInitFor(const std::u16string& name, MONITORINIT& init);

// Closes the ports opened for despooling and unloads the monitors, so that
// the next use loads them again from the registry.
void UnloadPortMonitors();

// Despools a job again (after an error, or a restart).
DWORD RetryJob(DWORD jobId);

}  // namespace platform::spooler
