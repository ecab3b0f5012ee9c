// kvspool's printer commands: add, delete, list, pause and resume printers.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "commands.h"
#include "platform/spooler_monitors.h"
#include "platform/text.h"

namespace kvspool {
namespace {

using namespace platform::spooler;

// Pairs the name a user types after --model with the driver name that the printer record and the
// driver record use.
struct Model {
  std::string_view shortName;
  std::u16string_view driverName;
};

// FindModel scans these rows in order. AddPrinter's unknown-model message lists the same four
// names as fixed text, so a row added here also needs to go into that message.
constexpr Model kModels[] = {
    {"KV-730Ne", u"HALBERN KV-730Ne"},
    {"KV-5200T", u"HALBERN KV-5200T"},
    {"KV-5200T 24dpm", u"HALBERN KV-5200T 24dpm"},
    {"KV-8800T", u"HALBERN KV-8800T"},
};

// Model names compare without case, spaces, hyphens or underscores, so
// "kv5200t-24dpm" and "HALBERN KV-5200T 24dpm" both name the same model.
std::string Squeeze(std::string_view name) {
  // Only ASCII A–Z are lowered, by adding 32. Every other byte, including UTF-8 multibyte
  // sequences, is kept unchanged. For example, "KV-5200T 24dpm" becomes "kv5200t24dpm".
  std::string squeezed;
  for (char c : name)
    if (c != ' ' && c != '-' && c != '_') squeezed += static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  return squeezed;
}

const Model* FindModel(std::string_view name) {
  // Both sides are squeezed, so case and separators typed by the user never decide the match.
  std::string wanted = Squeeze(name);
  for (const auto& model : kModels)
    if (wanted == Squeeze(model.shortName) || wanted == Squeeze(Narrow(model.driverName))) return &model;
  // An unknown name, or an empty one, which squeezes to "" and equals no row, yields nullptr.
  return nullptr;
}

// The driver record of the package's files, under the given driver name.
DriverRecord PackageDriver(std::u16string_view name) {
  // Only the name varies. Every driver registered this way gets the same four package files,
  // whichever model or --driver name asked for it.
  DriverRecord driver;
  driver.name = name;
  driver.driverPath = u"QDLBPDG7.dll";
  driver.configFile = u"QDLBPDU7.dll";
  driver.dataFile = u"QDLBPD7.DAT";
  driver.helpFile = u"QDLBPD7.CHM";
  return driver;
}

// The driver of that name, registered with the package's files if missing.
DWORD EnsureDriver(std::u16string_view name) {
  DriverRecord driver;
  DWORD found = FindDriverRecord(name, driver);
  // A record is written only when the lookup reports ERROR_UNKNOWN_PRINTER_DRIVER, so an existing
  // driver record is never replaced. Success returns the lookup's result, and any other lookup
  // error is passed back unchanged.
  return found == ERROR_UNKNOWN_PRINTER_DRIVER ? WriteDriverRecord(PackageDriver(name)) : found;
}

// Ports whose jobs stay in the queue (printing to them is not offered):
// they need no monitor.
bool IsKeptPort(std::string_view port) {
  // These names are compared exactly and with case, so "file:" is not a kept port and goes on to
  // the monitor check.
  if (port == "FILE:" || port == "NUL:") return true;
  // Accepts prefix + 1 to `digits` decimal digits + suffix. "LPT1:" and "USB001" pass. "LPT10:"
  // fails because it has two digits, and "USB" fails because the number is empty. Lower-case forms
  // such as "lpt1:" also fail.
  auto numbered = [&](std::string_view prefix, std::string_view suffix, size_t digits) {
    if (!port.starts_with(prefix) || !port.ends_with(suffix)) return false;
    std::string_view number = port.substr(prefix.size(), port.size() - prefix.size() - suffix.size());
    return !number.empty() && number.size() <= digits &&
           number.find_first_not_of("0123456789") == std::string_view::npos;
  };
  return numbered("LPT", ":", 1) || numbered("COM", ":", 1) || numbered("USB", "", 3);
}

// Whether a loaded port monitor has the port (EnumPortsW), case-blind.
bool MonitorHasPort(std::u16string_view port) {
  DWORD needed = 0, count = 0;
  // The first call has no buffer and only reports the size needed, so its failure is expected and
  // ignored.
  EnumPortsW(nullptr, 1, nullptr, 0, &needed, &count);
  // The buffer gets at least one byte, so data() points at real storage even when no size is
  // reported.
  std::vector<BYTE> buffer(needed ? needed : 1);
  // If enumeration fails, the port counts as absent and AddPrinter refuses it.
  if (!EnumPortsW(nullptr, 1, buffer.data(), needed, &needed, &count)) return false;
  const auto* ports = reinterpret_cast<const PORT_INFO_1W*>(buffer.data());
  for (DWORD i = 0; i < count; ++i)
    if (platform::WideEqualsIgnoreCase(ports[i].pName, port)) return true;
  return false;
}

int AddPrinter(const Arguments& arguments) {
  // The two Has results are equal when both options or neither are given, so this demands exactly
  // one.
  if (arguments.Has("--model") == arguments.Has("--driver")) return Fail("add-printer: give either --model or --driver");
  if (!arguments.Has("--port")) return Fail("add-printer: --port is missing");
  std::u16string driverName;
  if (arguments.Has("--model")) {
    const Model* model = FindModel(arguments.Get("--model"));
    if (!model)
      return Fail("add-printer: unknown model \"" + arguments.Get("--model") +
                  "\" (models: KV-730Ne, KV-5200T, \"KV-5200T 24dpm\", KV-8800T)");
    driverName = model->driverName;
  } else {
    // A --driver name is not checked against kModels. If no such driver exists, EnsureDriver
    // registers it with the package's files.
    driverName = Wide(arguments.Get("--driver"));
  }
  PrinterRecord printer;
  // Relies on positional[0] being present for this command.
  printer.name = Wide(arguments.positional[0]);
  printer.driverName = driverName;
  printer.portName = Wide(arguments.Get("--port"));
  // Without --processor the printer gets "WinPrint". Comment and location take Get's fallback when
  // absent.
  printer.printProcessor = Wide(arguments.Get("--processor", "WinPrint"));
  printer.comment = Wide(arguments.Get("--comment"));
  printer.location = Wide(arguments.Get("--location"));
  if (arguments.Has("--attributes")) {
    uint64_t attributes = 0;
    // The maximum of 0xFFFFFFFF keeps the DWORD cast below lossless. For example, "0x240" gives
    // 576, while "0x100000000" is rejected. Without --attributes the record keeps its own default.
    if (!ParseNumber(arguments.Get("--attributes"), 0xFFFFFFFFu, attributes))
      return Fail("add-printer: --attributes takes a number (decimal or 0x...)");
    printer.attributes = static_cast<DWORD>(attributes);
  }
  // The port check comes before any driver work, so a bad port leaves nothing registered. Kept
  // ports skip the monitor lookup.
  if (!IsKeptPort(arguments.Get("--port")) && !MonitorHasPort(printer.portName))
    return Fail("add-printer: no port monitor has the port \"" + arguments.Get("--port") +
                "\" (kvspool list-ports lists them; kvspool add-port adds one)");
  // The driver must exist before a printer record names it. If a later step fails, a driver
  // registered here stays registered.
  if (DWORD error = EnsureDriver(driverName)) return FailWith("add-printer: driver \"" + Narrow(driverName) + "\"", error);
  if (DWORD error = AddPrinterRecord(printer)) return FailWith("add-printer: \"" + arguments.positional[0] + "\"", error);
  // StoreDriverDefaultDevMode uses printer.id, read after AddPrinterRecord.
  if (DWORD error = StoreDriverDefaultDevMode(printer.id)) {
    // The printer is removed again, and the delete's own result is ignored. The command thus
    // leaves either a printer with the driver's defaults or no printer at all.
    DeletePrinterRecord(printer.name);
    return FailWith("add-printer: the driver's default settings for \"" + arguments.positional[0] + "\"", error);
  }
  std::printf("added printer \"%s\" (driver \"%s\", port \"%s\")\n", arguments.positional[0].c_str(),
              Narrow(driverName).c_str(), Narrow(printer.portName).c_str());
  return kOk;
}

int DeletePrinter(const Arguments& arguments) {
  // Any error from DeletePrinterRecord, including an unknown name, is reported through FailWith.
  if (DWORD error = DeletePrinterRecord(Wide(arguments.positional[0])))
    return FailWith("delete-printer: \"" + arguments.positional[0] + "\"", error);
  std::printf("deleted printer \"%s\"\n", arguments.positional[0].c_str());
  return kOk;
}

int ListPrinters(const Arguments&) {
  std::vector<PrinterRecord> printers;
  // A listing error stops before any header is printed.
  if (DWORD error = ListPrinterRecords(printers)) return FailWith("list-printers", error);
  if (printers.empty()) {
    std::printf("no printers\n");
    return kOk;
  }
  // The widths pad but do not cut, so a name longer than its column pushes the later columns
  // right.
  std::printf("%-28s %-26s %-16s %-8s %s\n", "NAME", "DRIVER", "PORT", "STATUS", "JOBS");
  for (const auto& printer : printers) {
    // A status of 0 reads as ready. Any status with the PAUSED bit reads as paused, even if other
    // bits are set, so PAUSED|ERROR shows "paused". Any other nonzero value reads as error.
    const char* status = printer.status == 0 ? "ready" : (printer.status & PRINTER_STATUS_PAUSED) ? "paused" : "error";
    std::printf("%-28s %-26s %-16s %-8s %u\n", Narrow(printer.name).c_str(), Narrow(printer.driverName).c_str(),
                Narrow(printer.portName).c_str(), status, printer.jobs);
  }
  return kOk;
}

// Shared by pause-printer and resume-printer, which differ only in `paused`.
int SetPaused(const Arguments& arguments, bool paused) {
  PrinterRecord printer;
  // FindPrinter has already printed why, so only the exit code is returned.
  if (!FindPrinter(arguments.positional[0], printer)) return kFailed;
  DWORD sent = 0;
  // `sent` receives the number of jobs the change sent on. It is reported only on resume.
  if (DWORD error = SetPrinterPaused(printer.id, paused, &sent)) return FailWith(arguments.positional[0], error);
  if (paused) {
    std::printf("paused printer \"%s\": its jobs wait until it is resumed\n", arguments.positional[0].c_str());
    return kOk;
  }
  std::vector<JobRecord> left;
  // The result is not checked. The count printed is whatever ListJobRecords leaves in `left`,
  // which starts empty.
  ListJobRecords(printer.id, left);
  std::printf("resumed printer \"%s\": %u job%s printed, %zu in the queue\n", arguments.positional[0].c_str(), sent,
              sent == 1 ? "" : "s", left.size());
  return kOk;
}

// Shows a printer's default DEVMODE, saves it, or replaces it with a file's
// or with the driver's own.
int DefaultDevMode(const Arguments& arguments) {
  PrinterRecord printer;
  if (!FindPrinter(arguments.positional[0], printer)) return kFailed;
  // The conflict check runs after the printer lookup, so an unknown printer is reported first.
  if (arguments.Has("--load") && arguments.Has("--driver-default"))
    return Fail("devmode: give --load or --driver-default, not both");
  if (arguments.Has("--load")) {
    Bytes devMode;
    std::string problem;
    if (!ReadRegularFile(arguments.Get("--load"), devMode, problem))
      return Fail("devmode: cannot read \"" + arguments.Get("--load") + "\": " + problem);
    // The callback replaces only the DEVMODE bytes. Returning ERROR_SUCCESS lets
    // UpdatePrinterRecord store the changed record.
    DWORD error = UpdatePrinterRecord(printer.id, [&](PrinterRecord& changed) {
      changed.devMode = devMode;
      return DWORD{ERROR_SUCCESS};
    });
    // UpdatePrinterRecord answers ERROR_INVALID_PARAMETER for bytes it rejects. This is turned
    // into a message that explains the size rule, while other errors go through FailWith.
    if (error == ERROR_INVALID_PARAMETER)
      return Fail("devmode: \"" + arguments.Get("--load") + "\" is not a DEVMODE (its dmSize + dmDriverExtra must be "
                  "its length)");
    if (error) return FailWith("devmode: \"" + arguments.positional[0] + "\"", error);
  } else if (arguments.Has("--driver-default")) {
    if (DWORD error = StoreDriverDefaultDevMode(printer.id))
      return FailWith("devmode: the driver's default settings for \"" + arguments.positional[0] + "\"", error);
  }
  // Re-reading the record makes the saved and shown bytes the ones stored after --load or
  // --driver-default, not the snapshot from FindPrinter.
  if (DWORD error = ReadPrinterRecord(printer.id, printer)) return FailWith("devmode", error);
  // --save works with or without a change. An empty DEVMODE writes an empty file, and the file is
  // written before anything is shown.
  if (arguments.Has("--save")) {
    std::string problem;
    if (!WriteWholeFile(arguments.Get("--save"), printer.devMode, problem))
      return Fail("devmode: cannot write \"" + arguments.Get("--save") + "\": " + problem);
  }
  if (printer.devMode.empty()) {
    std::printf("printer \"%s\" has no default DEVMODE\n", arguments.positional[0].c_str());
    return kOk;
  }
  DEVMODEW header{};
  // At most sizeof(DEVMODEW) bytes are copied. A shorter blob, such as 100 bytes, fills only the
  // start, and the zero-initialised rest reads as 0.
  std::memcpy(&header, printer.devMode.data(), std::min(printer.devMode.size(), sizeof header));
  std::u16string device(header.dmDeviceName, CCHDEVICENAME);
  // dmDeviceName need not be terminated. find returns npos then, and min keeps all CCHDEVICENAME
  // characters.
  device.resize(std::min(device.size(), device.find(u'\0')));
  // With multiLine set, DescribeValue returns a hex dump whose lines each end in a newline, so the
  // format string ends right at %s.
  std::printf("default DEVMODE of \"%s\": %zu bytes (dmSize %u, dmDriverExtra %u), device \"%s\"\n%s",
              arguments.positional[0].c_str(), printer.devMode.size(), header.dmSize, header.dmDriverExtra,
              Narrow(device).c_str(), DescribeValue(REG_BINARY, printer.devMode, true).c_str());
  return kOk;
}

int PausePrinter(const Arguments& arguments) { return SetPaused(arguments, true); }
int ResumePrinter(const Arguments& arguments) { return SetPaused(arguments, false); }

// Each entry gives the name, usage, help text, option list, two counts and handler. The options
// ending in "=" are the ones read with Get, and --driver-default is only tested with Has.
constexpr Command kCommands[] = {
    {"add-printer", "NAME (--model MODEL | --driver DRIVER) --port PORT [--processor P] [--attributes N] "
                    "[--comment TEXT] [--location TEXT]",
     "add a printer of one of the four models (or of a named driver)",
     "--model= --driver= --port= --processor= --attributes= --comment= --location=", 1, 1, AddPrinter},
    {"delete-printer", "NAME", "delete a printer with its printer data and jobs", "", 1, 1, DeletePrinter},
    {"list-printers", "", "list the printers", "", 0, 0, ListPrinters},
    {"pause-printer", "NAME", "pause a printer's queue: its jobs wait", "", 1, 1, PausePrinter},
    {"resume-printer", "NAME", "resume a paused printer's queue and send the jobs waiting in it", "", 1, 1,
     ResumePrinter},
    {"devmode", "NAME [--load FILE | --driver-default] [--save FILE]",
     "show a printer's default DEVMODE; replace it with a file's or the driver's default; save it",
     "--load= --driver-default --save=", 1, 1, DefaultDevMode},
};

}  // namespace

// The span views a static array, so it stays valid for the whole program.
std::span<const Command> PrinterCommands() { return kCommands; }

}  // namespace kvspool
