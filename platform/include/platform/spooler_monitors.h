// Port monitors in the spooler stand-in, for tools and tests.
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

// Despools a job again (after an error, or a restart).
DWORD RetryJob(DWORD jobId);

}  // namespace platform::spooler
