// kvspool's port commands: register the network port monitor, list the
// ports of the loaded monitors, and add or delete ports of the network port
// monitor. A port is its key under the monitor's "Ports" key with the value
// "Property" = the 1244-byte PortConfig, which the monitor reads when it
// loads (in the next process that uses the spooler).
#include <cstdio>
#include <cstring>

#include "commands.h"
#include "platform/automation.h"
#include "platform/spooler_monitors.h"
#include "platform/text.h"
#include "port_monitor/port_config.h"
#include "port_name.h"

namespace kvspool {
namespace {

using namespace platform::spooler;

// The name of the network port monitor that owns the ports these commands write; it is also the
// default for register-monitor and add-port-dialog.
constexpr char16_t kMonitorName[] = u"HALBERN KV Port";
constexpr char16_t kMonitorLibrary[] = u"QDLBPMS7.dll";
// The subkey under the monitor's key that holds one key per port.
constexpr char16_t kPortsKey[] = u"Ports";
// Each port key stores its PortConfig under this binary value.
constexpr char16_t kPropertyValue[] = u"Property";

// What the port dialog writes for a new port.
constexpr DWORD kDefaultPortNumber = 10000;
// These values match what the port dialog writes for a new port, so a port added here is set up
// the same way.
constexpr DWORD kDialogWaitTimeout = 10000;
constexpr DWORD kDialogTimeouts[5] = {0, 0, 5000, 0, 5000};
constexpr DWORD kDialogSnmpDeviceIndex = 1;
constexpr char16_t kDialogSnmpCommunity[] = u"vardel";
constexpr char16_t kDialogSubnetMask[] = u"255.255.0.0";

// Rejects text of N or more units so the field always keeps a terminator; a field of N units holds
// at most N-1 characters. The field is zeroed first so a shorter text leaves no old bytes behind.
template <size_t N>
bool SetText(WCHAR (&field)[N], std::u16string_view text) {
  if (text.size() >= N) return false;
  std::memset(field, 0, sizeof field);
  std::memcpy(field, text.data(), text.size() * sizeof(WCHAR));
  return true;
}

// A stored text field up to its terminator (or its width).
template <size_t N>
std::string GetText(const WCHAR (&field)[N]) {
  // A field filled to its width with no zero is read as all N units.
  size_t length = 0;
  while (length < N && field[length]) ++length;
  return Narrow(std::u16string_view(field, length));
}

bool IsDottedAddress(std::string_view host) {
  return !host.empty() && host.size() < 16 && host.find_first_not_of("0123456789.") == std::string_view::npos;
}

// The "Ports" key of the network port monitor, or a message and false.
bool FindPortsKey(RegistryKey& ports, bool create) {
  RegistryKey monitor;
  DWORD error = FindPortMonitorKey(kMonitorName, monitor);
  if (error == ERROR_FILE_NOT_FOUND) {
    Fail("the port monitor \"HALBERN KV Port\" is not registered (kvspool register-monitor)");
    return false;
  }
  // With create set, the Ports key is made if missing; otherwise a missing key means the monitor
  // has no ports.
  if (!error) error = create ? CreateRegistryKey(monitor, kPortsKey, ports) : OpenRegistryKey(monitor, kPortsKey, ports);
  if (error == ERROR_FILE_NOT_FOUND && !create) {
    Fail("the port monitor has no ports");
    return false;
  }
  if (error) FailWith("the port monitor's registry", error);
  return error == ERROR_SUCCESS;
}

// A port's stored configuration; a shorter value reads as zero beyond its
// end, as the monitor reads it.
bool ReadConfig(RegistryKey ports, std::u16string_view name, PortConfig& config) {
  RegistryKey port;
  RegistryValue value;
  // config is zeroed before reading, so a missing key or value leaves it all zero.
  config = {};
  if (OpenRegistryKey(ports, name, port) || QueryRegistryValue(port, kPropertyValue, value)) return false;
  std::memcpy(&config, value.data.data(), std::min(value.data.size(), sizeof config));
  // A value longer than PortConfig gives false, though its first bytes are still copied into
  // config.
  return value.data.size() <= sizeof config;
}

std::string DescribeConfig(const PortConfig& config) {
  // Only TCP/IP ports have a destination; the other kinds are described by kind alone.
  if (config.kind != PORT_KIND_TCPIP) return config.kind == PORT_KIND_FILE ? "file (discards)" : "null (discards)";
  std::string text = UsesLpr(config) ? "lpr " + GetText(config.hostAddress) + " queue \"" +
                                           GetText(config.queueName) + "\"" +
                                           (config.lprByteCount ? ", byte count" : "")
                                     : "raw " + GetText(config.hostAddress) + ":" + std::to_string(config.portNumber);
  // A status port of 0 is left out of the description.
  if (config.statusPort) text += ", status port " + std::to_string(config.statusPort);
  return text;
}

int RegisterMonitor(const Arguments& arguments) {
  std::u16string name = Wide(arguments.Get("--name", Narrow(kMonitorName)));
  std::u16string library = Wide(arguments.Get("--library", Narrow(kMonitorLibrary)));
  if (DWORD error = RegisterPortMonitor(name, library)) return FailWith("register-monitor", error);
  std::printf("registered port monitor \"%s\" (library %s)\n", Narrow(name).c_str(), Narrow(library).c_str());
  return kOk;
}

int ListPorts(const Arguments&) {
  DWORD needed = 0, count = 0;
  // The first call only asks for the buffer size; its failure is expected and ignored.
  EnumPortsW(nullptr, 2, nullptr, 0, &needed, &count);
  std::vector<BYTE> buffer(needed);
  // If no size is needed, the second call is skipped and count keeps what the first call reported.
  if (needed && !EnumPortsW(nullptr, 2, buffer.data(), needed, &needed, &count))
    return FailWith("list-ports", GetLastError());
  if (count == 0) {
    std::printf("no ports\n");
    return kOk;
  }
  RegistryKey monitor, ports;
  // If the monitor or its Ports key is missing, every destination is left blank rather than
  // failing the listing.
  bool haveConfigs = FindPortMonitorKey(kMonitorName, monitor) == ERROR_SUCCESS &&
                     OpenRegistryKey(monitor, kPortsKey, ports) == ERROR_SUCCESS;
  std::printf("%-24s %-18s %-12s %-11s %s\n", "NAME", "MONITOR", "DESCRIPTION", "TYPE", "DESTINATION");
  auto* infos = reinterpret_cast<const PORT_INFO_2W*>(buffer.data());
  for (DWORD i = 0; i < count; ++i) {
    const PORT_INFO_2W& info = infos[i];
    std::u16string monitorName = info.pMonitorName ? info.pMonitorName : u"";
    PortConfig config;
    // A stored configuration is read only for ports of this monitor; other monitors' ports show an
    // empty destination.
    std::string destination = haveConfigs && monitorName == kMonitorName && ReadConfig(ports, info.pPortName, config)
                                  ? DescribeConfig(config)
                                  : "";
    // Every port is taken as writable; the read bit adds "read".
    std::string type = (info.fPortType & PORT_TYPE_READ) ? "write,read" : "write";
    std::printf("%-24s %-18s %-12s %-11s %s\n", platform::Utf16ToUtf8(info.pPortName).c_str(),
                Narrow(monitorName).c_str(), platform::Utf16ToUtf8(info.pDescription).c_str(), type.c_str(),
                destination.c_str());
  }
  return kOk;
}

int AddPort(const Arguments& arguments) {
  std::u16string name = Wide(arguments.positional[0]);
  // All argument checks come before the registry is touched, so a rejected command leaves no key
  // behind.
  if (!IsValidPortName(name.c_str()))
    return Fail("add-port: \"" + arguments.positional[0] +
                "\" is not a port name (1 to 63 characters, none of \\ / : * ? \" < > |)");
  if (!arguments.Has("--host")) return Fail("add-port: --host is missing");
  // --byte-count applies only to LPR ports.
  if (arguments.Has("--byte-count") && !arguments.Has("--lpr")) return Fail("add-port: --byte-count needs --lpr");

  PortConfig config = {};
  config.kind = PORT_KIND_TCPIP;
  config.waitTimeout = kDialogWaitTimeout;
  std::memcpy(config.timeoutSet, kDialogTimeouts, sizeof kDialogTimeouts);
  config.snmpDeviceIndex = kDialogSnmpDeviceIndex;
  SetText(config.snmpCommunity, kDialogSnmpCommunity);
  SetText(config.subnetMask, kDialogSubnetMask);
  std::string host = arguments.Get("--host");
  if (host.empty() || !SetText(config.hostAddress, Wide(host)))
    return Fail("add-port: --host takes a host name or dotted address of 1 to 48 characters");
  // A host that looks like a dotted address is also stored in the address-text field; a host name
  // leaves that field zero.
  if (IsDottedAddress(host)) SetText(config.ipAddressText, Wide(host));
  uint64_t number = kDefaultPortNumber, statusPort = 0;
  // --port must be 1 to 65535 and defaults to 10000. --status-port may be 0, which means none.
  if ((arguments.Has("--port") && (!ParseNumber(arguments.Get("--port"), 65535, number) || number == 0)) ||
      (arguments.Has("--status-port") && !ParseNumber(arguments.Get("--status-port"), 65535, statusPort)))
    return Fail("add-port: a TCP port number is 1 to 65535");
  config.portNumber = static_cast<DWORD>(number);
  config.statusPort = static_cast<DWORD>(statusPort);
  if (arguments.Has("--lpr")) {
    config.protocol = PORT_PROTOCOL_LPR;
    // lprByteCount stays 0 for raw ports because config was zero-initialised.
    config.lprByteCount = arguments.Has("--byte-count") ? 1 : 0;
    std::string queue = arguments.Get("--lpr");
    if (queue.empty() || !SetText(config.queueName, Wide(queue)))
      return Fail("add-port: --lpr takes a queue name of 1 to 31 characters");
  }

  RegistryKey ports, port;
  if (!FindPortsKey(ports, true)) return kFailed;
  bool created = false;
  // The created flag tells a new key from an existing one, so an existing port is never
  // overwritten.
  if (DWORD error = CreateRegistryKey(ports, name, port, &created)) return FailWith("add-port", error);
  if (!created) return Fail("add-port: a port named \"" + arguments.positional[0] + "\" exists");
  auto bytes = reinterpret_cast<const BYTE*>(&config);
  // The whole PortConfig is written as REG_BINARY, the same layout that ReadConfig copies back.
  if (DWORD error = SetRegistryValue(port, kPropertyValue, REG_BINARY, {bytes, sizeof config})) {
    // A port key without its value would keep the monitor from loading.
    DeleteRegistryKey(ports, name);
    return FailWith("add-port", error);
  }
  std::printf("added port \"%s\": %s\n", arguments.positional[0].c_str(), DescribeConfig(config).c_str());
  return kOk;
}

int DeletePort(const Arguments& arguments) {
  std::u16string name = Wide(arguments.positional[0]);
  RegistryKey ports, port;
  if (!FindPortsKey(ports, false)) return kFailed;
  // An invalid name is reported as "no port" rather than opened.
  if (!IsValidPortName(name.c_str()) || OpenRegistryKey(ports, name, port) != ERROR_SUCCESS)
    return Fail("delete-port: no port named \"" + arguments.positional[0] + "\"");
  std::vector<PrinterRecord> printers;
  if (DWORD error = ListPrinterRecords(printers)) return FailWith("delete-port", error);
  // Refuses while any printer's port name matches, ignoring case, so no printer is left without
  // its port.
  for (const auto& printer : printers)
    if (platform::WideEqualsIgnoreCase(printer.portName, name))
      return Fail("delete-port: printer \"" + Narrow(printer.name) + "\" uses the port");
  if (DWORD error = DeleteRegistryKey(ports, name)) return FailWith("delete-port", error);
  std::printf("deleted port \"%s\"\n", arguments.positional[0].c_str());
  return kOk;
}

// The port dialogs, shown by this process as the spooler shows them for a
// person. They wait for a person's input: kvdesk shows them in a browser.
int ShowDialog(const char* what, BOOL shown) {
  // shown is the BOOL from the dialog call; on FALSE the reason comes from GetLastError, which
  // must be read before any other call.
  if (shown) {
    std::printf("%s: done\n", what);
    return kOk;
  }
  DWORD error = GetLastError();
  if (error == ERROR_CANCELLED) {
    std::printf("%s: cancelled\n", what);
    // A cancelled dialog is reported on standard output but still exits as a failure.
    return kFailed;
  }
  return FailWith(what, error);
}

void SayWhereTheDialogIs() {
  // These notes go to standard error so standard output carries only the result line from
  // ShowDialog.
  std::string server = platform::automation::DesktopServer();
  if (server.empty())
    std::fprintf(stderr, "kvspool: no kvdesk serves this desktop; the dialog waits until one shows it\n");
  else
    std::fprintf(stderr, "kvspool: the dialog is shown at %s\n", server.c_str());
}

int AddPortDialog(const Arguments& arguments) {
  std::u16string monitor = Wide(arguments.Get("--monitor", Narrow(kMonitorName)));
  SayWhereTheDialogIs();
  // With no --monitor, the dialog of the monitor named in kMonitorName is shown.
  return ShowDialog("add-port-dialog", AddPortW(nullptr, nullptr, monitor.data()));
}

int ConfigurePortDialog(const Arguments& arguments) {
  std::u16string port = Wide(arguments.positional[0]);
  SayWhereTheDialogIs();
  // The port name is passed as given; its monitor and its existence are not checked here.
  return ShowDialog("configure-port-dialog", ConfigurePortW(nullptr, nullptr, port.data()));
}

// Option lists follow the same convention as in the other command tables: a trailing '=' means the
// option takes a value, so --byte-count is a flag.
constexpr Command kCommands[] = {
    {"register-monitor", "[--name NAME] [--library FILE]",
     "register the network port monitor (\"HALBERN KV Port\", QDLBPMS7.dll)", "--name= --library=", 0, 0,
     RegisterMonitor},
    {"list-ports", "", "list the ports of the port monitors", "", 0, 0, ListPorts},
    {"add-port", "NAME --host HOST [--port N] [--lpr QUEUE [--byte-count]] [--status-port N]",
     "add a network port: raw to HOST:N (default 10000), or LPR to QUEUE on HOST",
     "--host= --port= --lpr= --byte-count --status-port=", 1, 1, AddPort},
    {"delete-port", "NAME", "delete a network port no printer uses", "", 1, 1, DeletePort},
    {"add-port-dialog", "[--monitor NAME]", "add a port through the monitor's dialog (shown by kvdesk)", "--monitor=", 0,
     0, AddPortDialog},
    {"configure-port-dialog", "NAME", "configure a port through its monitor's dialog (shown by kvdesk)", "", 1, 1,
     ConfigurePortDialog},
};

}  // namespace

// Returns a span over the static table, so it stays valid for the whole run.
std::span<const Command> PortCommands() { return kCommands; }

}  // namespace kvspool
