// Port monitors: registered under Monitors\<name> with the value "Driver"
// naming their library, loaded once per process by that name, initialised
// through InitializePrintMonitor2 with their registry root, in the spooler
// service, which reaches them for EnumPortsW and despools through them.
#include <algorithm>
#include <filesystem>

#include "monitors.h"
#include "service_client.h"
#include "store_generation.h"
#include "platform/settings.h"
#include "platform/spooler_monitors.h"
#include "platform/text.h"

namespace platform::spooler {
namespace {

// The signature of InitializePrintMonitor2 as looked up in the monitor library: it takes the
// MONITORINIT, writes the monitor's own handle and returns its function table, or null.
typedef LPMONITOR2(WINAPI* InitializeProc)(PMONITORINIT, PHANDLE);

// A port opened for despooling: on its port monitor, or through a language
// monitor for one printer.
struct OpenedPort {
  // Compared case-insensitively with the requested port.
  std::u16string name;
  LoadedMonitor* monitor;  // whose table reaches the port
  // The handle from pfnOpenPort or pfnOpenPortEx, kept open until UnloadPortMonitors closes it.
  HANDLE handle;
  // Empty for a port opened directly; this is how OpenMonitorPort tells the two kinds of entry
  // apart.
  std::u16string printerName;  // for a port opened through a language monitor
};

// Guards every variable below; LoadMonitors expects its caller to hold it.
std::mutex monitorsLock;
// Set by the first load and cleared by UnloadPortMonitors, which also makes the next load publish
// the spool directory again.
bool monitorsLoaded = false;
uint64_t monitorsGeneration = 0;        // of the store when the list was last read
// Names are compared exactly, and a monitor that failed stays out until UnloadPortMonitors clears
// this list.
std::vector<std::u16string> triedMonitors;  // loaded or failed: not tried again
std::vector<std::unique_ptr<LoadedMonitor>> monitors;
// Holds one entry per opened port, or per port and printer for language monitors, so each is
// opened once and then reused.
std::vector<OpenedPort> openedPorts;

std::u16string TextValue(const RegistryValue& value) {
  // The bytes are read as UTF-16 characters, so an odd last byte is dropped: 9 bytes give 4
  // characters. The text then ends at the first NUL or at the end of the data.
  std::u16string text(reinterpret_cast<const char16_t*>(value.data.data()), value.data.size() / sizeof(char16_t));
  size_t end = text.find(u'\0');
  return end == std::u16string::npos ? text : text.substr(0, end);
}

DWORD WriteText(RegistryKey key, std::u16string_view name, std::u16string_view text) {
  // The owned copy lets c_str() supply a terminator, and the stored size counts it: "abc" is
  // stored as 8 bytes.
  std::u16string terminated(text);
  auto bytes = reinterpret_cast<const BYTE*>(terminated.c_str());
  return SetRegistryValue(key, name, REG_SZ, {bytes, (terminated.size() + 1) * sizeof(char16_t)});
}

// The print key publishes the spooler's spool folder, where monitors may
// keep files of their own.
void PublishSpoolDirectory() {
  RegistryKey printers;
  // Every failure in this function is silent, and the spooler then runs without the value.
  if (CreateRegistryKey(RegistryRoot(), kPrintersKey, printers) != ERROR_SUCCESS) return;
  RegistryValue existing;
  // An existing value is kept, so a folder that is already set is not overwritten.
  if (QueryRegistryValue(printers, u"DefaultSpoolDirectory", existing) == ERROR_SUCCESS) return;
  std::string folder;
  if (PrepareSpoolFolder(folder) != ERROR_SUCCESS) return;
  WriteText(printers, u"DefaultSpoolDirectory", Utf8ToUtf16(folder));
}

std::unique_ptr<LoadedMonitor> LoadMonitor(const std::u16string& name) {
  auto loaded = std::make_unique<LoadedMonitor>();
  loaded->name = name;
  // MonitorInitFor creates Monitors\<name> and a key handle on it. That handle is the monitor's
  // registry root and also where "Driver" is read.
  if (MonitorInitFor(name, loaded->init) != ERROR_SUCCESS) return nullptr;
  RegistryKey root;
  RegistryValue driver;
  // The result is not checked because the handle was made by MonitorInitFor just above.
  KeyOfHandle(loaded->init.hckRegistryRoot, root);
  if (QueryRegistryValue(root, u"Driver", driver) == ERROR_SUCCESS)
    loaded->module = LoadLibraryW(TextValue(driver).c_str());
  auto initialize =
      loaded->module ? reinterpret_cast<InitializeProc>(reinterpret_cast<void*>(GetProcAddress(loaded->module, "InitializePrintMonitor2")))
                     : nullptr;
  // init is passed by address from inside the heap-allocated LoadedMonitor, so its address does
  // not change when the unique_ptr is moved into monitors.
  if (initialize) loaded->table = initialize(&loaded->init, &loaded->monitor);
  if (loaded->table) return loaded;
  // A monitor that does not load leaves no trace in the process.
  std::string reason = "spooler: port monitor " + Utf16ToUtf8(name) + " did not load (error " +
                       std::to_string(GetLastError()) + ")\n";
  // GetLastError here gives the thread's last error after the failed step.
  OutputDebugStringA(reason.c_str());
  if (loaded->module) FreeLibrary(loaded->module);
  // The library is freed first, then the registry handle given in init is closed.
  CloseKeyHandle(loaded->init.hckRegistryRoot);
  return nullptr;
}

// A monitor registered while the process runs (by another process too)
// joins at the next use; an unchanged store generation spares the registry.
void LoadMonitors() {
  // A generation of 0 never counts as unchanged, so in that case the list is reread on every call.
  const uint64_t generation = StoreGeneration();
  // Example: if the list was read at generation 7 and the store is still at 7, the function
  // returns at once. At 8 the Monitors key is enumerated again, and only names missing from
  // triedMonitors are loaded.
  if (monitorsLoaded && generation != 0 && generation == monitorsGeneration) return;
  if (!monitorsLoaded) PublishSpoolDirectory();
  // Set before the key is opened, so a store without a Monitors key is not retried until the
  // generation changes.
  monitorsLoaded = true;
  monitorsGeneration = generation;
  RegistryKey list;
  if (OpenRegistryKey(RegistryRoot(), kMonitorsKey, list) != ERROR_SUCCESS) return;
  std::u16string name;
  for (DWORD index = 0; EnumRegistryKey(list, index, name) == ERROR_SUCCESS; ++index) {
    if (std::ranges::find(triedMonitors, name) != triedMonitors.end()) continue;
    // The name is recorded before loading, so a monitor that fails is not retried on later calls.
    triedMonitors.push_back(name);
    if (auto loaded = LoadMonitor(name)) monitors.push_back(std::move(loaded));
  }
}

}  // namespace

std::vector<std::u16string> PortNames(LoadedMonitor& monitor) {
  std::vector<std::u16string> names;
  if (!monitor.table->pfnEnumPorts) return names;  // a language monitor has no ports of its own
  DWORD needed = 0, count = 0;
  // The first call has no buffer and only learns the byte count; its result is ignored. If the
  // monitor reports nothing, needed stays 0 and the empty list is returned.
  monitor.table->pfnEnumPorts(monitor.monitor, nullptr, 1, nullptr, 0, &needed, &count);
  std::vector<BYTE> buffer(needed);
  if (needed == 0 ||
      !monitor.table->pfnEnumPorts(monitor.monitor, nullptr, 1, buffer.data(), needed, &needed, &count))
    return names;
  auto* ports = reinterpret_cast<const PORT_INFO_1W*>(buffer.data());
  // The names point into buffer, so they are copied into strings before buffer goes away.
  for (DWORD i = 0; i < count; ++i) names.emplace_back(ports[i].pName);
  return names;
}

DWORD ListPortRows(DWORD level, std::vector<PortRow>& rows) {
  // The level is checked before rows is cleared, so a bad level leaves the caller's rows as they
  // were.
  if (level != 1 && level != 2) return ERROR_INVALID_LEVEL;
  rows.clear();
  // PortMonitors takes monitorsLock and may load new monitors; the pointers it returns are used
  // without the lock.
  for (LoadedMonitor* monitor : PortMonitors()) {
    if (!monitor->table->pfnEnumPorts) continue;
    DWORD needed = 0, count = 0;
    monitor->table->pfnEnumPorts(monitor->monitor, nullptr, level, nullptr, 0, &needed, &count);
    std::vector<BYTE> buffer(needed);
    // A monitor whose sizing or fill call fails is skipped, and the call still succeeds with the
    // other monitors' ports.
    if (needed == 0 ||
        !monitor->table->pfnEnumPorts(monitor->monitor, nullptr, level, buffer.data(), needed, &needed, &count))
      continue;
    for (DWORD i = 0; i < count; ++i) {
      if (level == 1) {
        rows.push_back({reinterpret_cast<const PORT_INFO_1W*>(buffer.data())[i].pName, u"", u"", 0});
      } else {
        const auto& info = reinterpret_cast<const PORT_INFO_2W*>(buffer.data())[i];
        // A null monitor name or description becomes an empty string.
        rows.push_back({info.pPortName, info.pMonitorName ? info.pMonitorName : u"",
                        info.pDescription ? info.pDescription : u"", info.fPortType});
      }
    }
  }
  return ERROR_SUCCESS;
}

namespace {

// The ports are those of the monitors the spooler service holds.
DWORD EnumAllPorts(LPWSTR pName, DWORD Level, LPBYTE pPort, DWORD cbBuf, LPDWORD pcbNeeded, LPDWORD pcReturned) {
  // Cleared first, so every failure reports zero ports.
  if (pcReturned) *pcReturned = 0;
  std::u16string rest;
  // Only the local server is served; a name with anything left after the server part is refused.
  if (DWORD error = StripLocalServer(pName ? pName : u"", rest)) return error;
  if (!rest.empty()) return ERROR_INVALID_NAME;
  if (Level != 1 && Level != 2) return ERROR_INVALID_LEVEL;
  if (!pcReturned) return ERROR_INVALID_PARAMETER;
  if (DWORD error = CheckInfoBuffer(pPort, cbBuf, pcbNeeded)) return error;
  std::vector<BYTE> reply;
  // The ports come from the spooler service process, where the monitors are loaded, not from this
  // process.
  if (DWORD error = service::Call(service::Request::EnumPorts, service::MessageWriter().Number(Level), reply))
    return error;
  service::MessageReader read(reply);
  // The reply starts with the service's own error code.
  if (DWORD error = read.Number()) return error;
  // The count from the reply is capped before anything is allocated, so a malformed count cannot
  // demand a huge vector; Complete then catches a reply whose fields do not match.
  std::vector<PortRow> rows(std::min<uint32_t>(read.Number(), service::kMaxPayload / 16));
  for (auto& row : rows) row = {read.Text(), read.Text(), read.Text(), read.Number()};
  if (!read.Complete()) return ERROR_SERVICE_NOT_ACTIVE;
  // PackInfo lays out the structs and their strings in pPort; the count is set only when it
  // succeeds.
  DWORD error = Level == 1 ? PackInfo<PORT_INFO_1W>(
                                 rows.size(),
                                 [&](size_t i, InfoPacker& pack) { return PORT_INFO_1W{pack.String(rows[i].name)}; },
                                 pPort, cbBuf, pcbNeeded)
                           : PackInfo<PORT_INFO_2W>(
                                 rows.size(),
                                 [&](size_t i, InfoPacker& pack) {
                                   // The final zero fills the reserved field of PORT_INFO_2W.
                                   return PORT_INFO_2W{pack.String(rows[i].name), pack.String(rows[i].monitorName),
                                                       pack.String(rows[i].description), rows[i].type, 0};
                                 },
                                 pPort, cbBuf, pcbNeeded);
  if (error == ERROR_SUCCESS) *pcReturned = static_cast<DWORD>(rows.size());
  return error;
}

}  // namespace

// Monitors are loaded or reloaded under the lock. The returned pointers stay owned by monitors and
// remain valid until UnloadPortMonitors.
std::vector<LoadedMonitor*> PortMonitors() {
  std::lock_guard guard(monitorsLock);
  LoadMonitors();
  std::vector<LoadedMonitor*> list;
  for (auto& monitor : monitors) list.push_back(monitor.get());
  return list;
}

DWORD OpenMonitorPort(std::u16string_view port, std::u16string_view languageMonitor,
                      std::u16string_view printerName, LoadedMonitor*& monitor, HANDLE& portHandle) {
  // Called before monitorsLock is taken, because PortMonitors takes that lock itself and
  // std::mutex is not recursive.
  std::vector<LoadedMonitor*> list = PortMonitors();
  std::lock_guard guard(monitorsLock);
  const bool throughLanguage = !languageMonitor.empty();
  for (const auto& opened : openedPorts) {
    // A direct open matches only entries without a printer. An open through a language monitor
    // also needs the same language monitor and exactly the same printer name.
    if (WideEqualsIgnoreCase(opened.name, port) &&
        (throughLanguage ? WideEqualsIgnoreCase(opened.monitor->name, languageMonitor) &&
                               opened.printerName == printerName
                         : opened.printerName.empty())) {
      monitor = opened.monitor;
      portHandle = opened.handle;
      return ERROR_SUCCESS;
    }
  }
  // The language monitor named by the printer's driver sits above the port:
  // it opens the port itself through the port monitor's table.
  LoadedMonitor* language = nullptr;
  if (throughLanguage) {
    auto named = std::ranges::find_if(list, [&](LoadedMonitor* m) { return WideEqualsIgnoreCase(m->name, languageMonitor); });
    // A language monitor must provide pfnOpenPortEx; one without it is reported as unknown.
    if (named == list.end() || !(*named)->table->pfnOpenPortEx) return ERROR_UNKNOWN_PRINT_MONITOR;
    language = *named;
  }
  for (LoadedMonitor* candidate : list) {
    // The first monitor that lists the port is used; PortNames calls into each monitor while
    // monitorsLock is held.
    for (const auto& name : PortNames(*candidate)) {
      if (!WideEqualsIgnoreCase(name, port)) continue;
      std::u16string text(name), printer(printerName);
      HANDLE handle = nullptr;
      // With a language monitor, the port is opened on the candidate port monitor through the
      // language monitor, which is given that port monitor's handle and table.
      if (language ? !language->table->pfnOpenPortEx(language->monitor, candidate->monitor, text.data(),
                                                      printer.data(), &handle, candidate->table)
                   : !candidate->table->pfnOpenPort(candidate->monitor, text.data(), &handle))
        return GetLastError();
      monitor = language ? language : candidate;
      // The port name is stored as the monitor spelled it.
      openedPorts.push_back({text, monitor, handle, language ? printer : std::u16string()});
      portHandle = handle;
      return ERROR_SUCCESS;
    }
  }
  return ERROR_UNKNOWN_PORT;
}

DWORD RegisterPortMonitor(const std::u16string& name, const std::u16string& library) {
  // A backslash would make the name span more than one key level under Monitors.
  if (name.empty() || name.find(u'\\') != std::u16string::npos || library.empty()) return ERROR_INVALID_PARAMETER;
  RegistryKey key;
  // The key is created if needed, so registering a monitor again just rewrites its "Driver".
  // LoadMonitors picks up a new monitor when the store generation changes.
  if (DWORD error = CreateRegistryKey(RegistryRoot(), std::u16string(kMonitorsKey) + u"\\" + name, key)) return error;
  return WriteText(key, u"Driver", library);
}

DWORD FindPortMonitorKey(const std::u16string& name, RegistryKey& key) {
  RegistryKey list;
  // Names that could not be a single subkey are reported as not found.
  if (name.empty() || name.find(u'\\') != std::u16string::npos) return ERROR_FILE_NOT_FOUND;
  if (DWORD error = OpenRegistryKey(RegistryRoot(), kMonitorsKey, list)) return error;
  return OpenRegistryKey(list, name, key);
}

DWORD MonitorInitFor(const std::u16string& name, MONITORINIT& init) {
  RegistryKey root;
  // Creates the key if it is missing, so a monitor always gets a root to write under.
  if (DWORD error = CreateRegistryKey(RegistryRoot(), std::u16string(kMonitorsKey) + u"\\" + name, root))
    return error;
  init = {};
  init.cbSize = sizeof init;
  init.hSpooler = SpoolerHandleForMonitors();
  // The handle belongs to the LoadedMonitor: LoadMonitor closes it on failure, and
  // UnloadPortMonitors closes it otherwise.
  init.hckRegistryRoot = NewKeyHandle(root);
  init.pMonitorReg = &monitorRegistry;
  init.bLocal = TRUE;
  return init.hckRegistryRoot ? ERROR_SUCCESS : ERROR_NOT_ENOUGH_MEMORY;
}

void UnloadPortMonitors() {
  std::lock_guard guard(monitorsLock);
  // Ports are closed before the libraries are freed, since pfnClosePort is code inside those
  // libraries.
  for (const auto& opened : openedPorts) opened.monitor->table->pfnClosePort(opened.handle);
  openedPorts.clear();
  for (auto& monitor : monitors) {
    FreeLibrary(monitor->module);
    CloseKeyHandle(monitor->init.hckRegistryRoot);
  }
  monitors.clear();
  // Clearing the tried list lets every monitor, including ones that failed, load again on the next
  // PortMonitors call.
  triedMonitors.clear();
  monitorsLoaded = false;
}

}  // namespace platform::spooler

using namespace platform::spooler;

extern "C" BOOL WINAPI EnumPortsW(LPWSTR pName, DWORD Level, LPBYTE pPort, DWORD cbBuf, LPDWORD pcbNeeded,
                                  LPDWORD pcReturned) {
  return Succeeded(Finish([&] { return EnumAllPorts(pName, Level, pPort, cbBuf, pcbNeeded, pcReturned); }));
}
