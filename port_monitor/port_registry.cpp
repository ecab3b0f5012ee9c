// The ports' persistence through the spooler's registry functions, relative
// to the monitor's registry root: key "Ports", one sub-key per port, value
// "Property" holding the port's PortConfig.
#include "port_monitor.h"

namespace {

#define PORTS_KEY u"Ports"
#define PROPERTY_VALUE u"Property"

// Turns a registry LONG status into the thread's last error and returns FALSE, so each caller can
// end with return Failed(error) and its own caller reads the cause from GetLastError.
BOOL Failed(LONG error) {
  SetLastError(static_cast<DWORD>(error));
  return FALSE;
}

// "Ports\<port>" in a buffer long enough for any port name.
void PortKeyPath(LPCWSTR port, WCHAR (&path)[PORT_NAME_MAX + 8]) {
  // The buffer takes "Ports\" (6 characters), up to PORT_NAME_MAX name characters and the
  // terminator, PORT_NAME_MAX + 7 in all; lstrcpynW copies at most PORT_NAME_MAX characters, so a
  // longer name is cut short. Port "LPT9" gives "Ports\LPT9".
  lstrcpyW(path, PORTS_KEY u"\\");
  lstrcpynW(path + lstrlenW(path), port, PORT_NAME_MAX + 1);
}

LONG OpenKey(const MONITORINIT& init, LPCWSTR path, REGSAM access, HANDLE* key) {
  return init.pMonitorReg->fpOpenKey(init.hckRegistryRoot, path, access, key, init.hSpooler);
}

void CloseKey(const MONITORINIT& init, HANDLE key) { init.pMonitorReg->fpCloseKey(key, init.hSpooler); }

}  // namespace

BOOL CountRegistryPorts(const MONITORINIT& init, DWORD* count) {
  *count = 0;
  HANDLE ports = nullptr;
  LONG error = OpenKey(init, PORTS_KEY, KEY_ALL_ACCESS, &ports);
  // A monitor with no Ports key yet has no ports: success with a count of 0.
  if (error == ERROR_FILE_NOT_FOUND) return TRUE;
  if (error != ERROR_SUCCESS) return Failed(error);
  for (DWORD index = 0;; ++index) {
    WCHAR name[PORT_NAME_MAX + 1];
    DWORD length = PORT_NAME_MAX + 1;
    error = init.pMonitorReg->fpEnumKey(ports, index, name, &length, nullptr, init.hSpooler);
    // ERROR_MORE_DATA means a sub-key name longer than the buffer, and that sub-key still counts
    // as a port; any other error stops the walk and is reported below.
    if (error != ERROR_SUCCESS && error != ERROR_MORE_DATA) break;
    ++*count;
  }
  CloseKey(init, ports);
  // The walk ends normally only with ERROR_NO_MORE_ITEMS; any other ending error is reported as
  // failure, even though count holds the ports seen so far.
  return error == ERROR_NO_MORE_ITEMS ? TRUE : Failed(error);
}

// Returns the index-th sub-key of Ports in enumeration order, the order CountRegistryPorts walked,
// so indexes 0 to count-1 match while the key stays unchanged. Unlike the count, a missing Ports
// key is a failure here.
BOOL ReadRegistryPortName(const MONITORINIT& init, DWORD index, LPWSTR name, DWORD size) {
  HANDLE ports = nullptr;
  LONG error = OpenKey(init, PORTS_KEY, KEY_ALL_ACCESS, &ports);
  if (error != ERROR_SUCCESS) return Failed(error);
  DWORD length = size;
  error = init.pMonitorReg->fpEnumKey(ports, index, name, &length, nullptr, init.hSpooler);
  CloseKey(init, ports);
  return error == ERROR_SUCCESS ? TRUE : Failed(error);
}

BOOL ReadPortConfig(const MONITORINIT& init, LPCWSTR port, PortConfig* config) {
  WCHAR path[PORT_NAME_MAX + 8];
  PortKeyPath(port, path);
  HANDLE key = nullptr;
  LONG error = OpenKey(init, path, KEY_READ, &key);
  if (error != ERROR_SUCCESS) return Failed(error);
  // A shorter value leaves the rest of the (zeroed) config as it is; a longer
  // one does not fit and fails.
  DWORD type = 0, size = sizeof(PortConfig);
  error = init.pMonitorReg->fpQueryValue(key, PROPERTY_VALUE, &type, reinterpret_cast<PBYTE>(config), &size,
                                         init.hSpooler);
  CloseKey(init, key);
  return error == ERROR_SUCCESS ? TRUE : Failed(error);
}

BOOL WritePortConfig(const MONITORINIT& init, LPCWSTR port, const PortConfig* config) {
  WCHAR path[PORT_NAME_MAX + 8];
  PortKeyPath(port, path);
  HANDLE key = nullptr;
  // The key is opened, not created, so CreatePortKey must have run for this port first; otherwise
  // the open fails and nothing is written.
  LONG error = OpenKey(init, path, KEY_WRITE, &key);
  if (error != ERROR_SUCCESS) return Failed(error);
  // The whole PortConfig is stored as REG_BINARY, sizeof(PortConfig) bytes, the exact size
  // ReadPortConfig accepts back.
  error = init.pMonitorReg->fpSetValue(key, PROPERTY_VALUE, REG_BINARY, reinterpret_cast<const BYTE*>(config),
                                       sizeof(PortConfig), init.hSpooler);
  CloseKey(init, key);
  return error == ERROR_SUCCESS ? TRUE : Failed(error);
}

BOOL CreatePortKey(const MONITORINIT& init, LPCWSTR port) {
  WCHAR path[PORT_NAME_MAX + 8];
  PortKeyPath(port, path);
  HANDLE key = nullptr;
  DWORD disposition = 0;
  // Creates the port's sub-key under Ports. disposition is not examined, so the call does not tell
  // a new key from an existing one; the handle is only closed.
  LONG error = init.pMonitorReg->fpCreateKey(init.hckRegistryRoot, path, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                                             nullptr, &key, &disposition, init.hSpooler);
  if (error != ERROR_SUCCESS) return Failed(error);
  CloseKey(init, key);
  return TRUE;
}

BOOL DeletePortKey(const MONITORINIT& init, LPCWSTR port) {
  HANDLE ports = nullptr;
  LONG error = OpenKey(init, PORTS_KEY, KEY_ALL_ACCESS, &ports);
  if (error != ERROR_SUCCESS) return Failed(error);
  // The port name is passed relative to the Ports key as it stands, not through PortKeyPath.
  error = init.pMonitorReg->fpDeleteKey(ports, port, init.hSpooler);
  CloseKey(init, ports);
  return error == ERROR_SUCCESS ? TRUE : Failed(error);
}
