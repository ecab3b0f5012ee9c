// kvprops: printing preferences or printer properties of a printer of the
// spooler store, opened the way the printers folder opens them: through
// DocumentPropertiesW / PrinterProperties, which run the printer's
// user-interface driver in the common property-sheet library. With the
// browser desktop (kvdesk) serving the store, the sheet appears there.
#include <windows.h>
#include <winddiui.h>  // DM_NOPERMISSION, which the printers folder passes
#include <winspool.h>

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "platform/automation.h"
#include "platform/settings.h"
#include "platform/spooler_monitors.h"
#include "platform/text.h"

namespace {

// Exit statuses of the tool. kCancelled, 3, is declared below the usage text.
constexpr int kOk = 0, kFailed = 1, kUsage = 2;

constexpr const char* kUsageText = R"(usage: kvprops [--store PATH] PRINTER [--preferences | --properties]
       kvprops --help

Opens a sheet of a printer of the spooler store, as the printers folder does:
  --preferences  printing preferences (the default): the printer's default
                 settings; OK stores them as its default settings
  --properties   printer properties: the printer's device settings and
                 user labels; the sheet stores what it changes itself

Without the right to administer the printer (KV_ADMIN=0) the sheet is shown
read-only. The spooler store is KV_SPOOL_STORE or --store. The sheet
appears in the browser desktop, which kvdesk must be serving for the store
(./kv props starts it). Exit status:
0 closed with OK (or the properties sheet closed), 3 cancelled, 1 the sheet
could not be shown or its settings not stored, 2 bad usage.
)";
constexpr int kCancelled = 3;

// Prints the problem and then the whole usage text to stderr, and returns status 2.
int UsageError(const char* problem) {
  std::fprintf(stderr, "kvprops: %s\n%s", problem, kUsageText);
  return kUsage;
}

int Failed(const std::string& what) {
  // The error code is read first, before printing can replace it. A module-not-found code gets a
  // hint about the driver or the sheet library.
  DWORD error = GetLastError();
  std::fprintf(stderr, "kvprops: %s (error %lu%s)\n", what.c_str(), static_cast<unsigned long>(error),
               error == ERROR_MOD_NOT_FOUND ? ": the driver or the sheet library compstui.dll is not built" : "");
  return kFailed;
}

// A handle that may administer the printer when the user may, else one to
// use it; `administer` tells which.
HANDLE OpenForSheet(std::u16string& name, bool& administer) {
  // Full access is tried first so that the sheet may store settings. If that open fails, a
  // use-only handle is opened instead. Null comes back when both opens fail.
  HANDLE printer = nullptr;
  PRINTER_DEFAULTSW full = {nullptr, nullptr, PRINTER_ALL_ACCESS};
  administer = OpenPrinterW(name.data(), &printer, &full);
  if (administer) return printer;
  PRINTER_DEFAULTSW use = {nullptr, nullptr, PRINTER_ACCESS_USE};
  return OpenPrinterW(name.data(), &printer, &use) ? printer : nullptr;
}

// The printer's default DEVMODE, else the driver's.
std::vector<BYTE> DefaultDevMode(HANDLE printer, std::u16string& name) {
  DWORD needed = 0;
  // This call only asks for the size of the level-2 information. A size of zero skips straight to
  // the driver's DEVMODE below.
  GetPrinterW(printer, 2, nullptr, 0, &needed);
  std::vector<BYTE> info(needed ? needed : 1);
  if (needed && GetPrinterW(printer, 2, info.data(), needed, &needed)) {
    const DEVMODEW* stored = reinterpret_cast<const PRINTER_INFO_2W*>(info.data())->pDevMode;
    if (stored) {
      const auto* bytes = reinterpret_cast<const BYTE*>(stored);
      // Copies the DEVMODE together with its driver-private tail. The copy is needed because it
      // points into `info`, which is freed on return.
      return {bytes, bytes + stored->dmSize + stored->dmDriverExtra};
    }
  }
  // With no buffers and mode 0, the call returns the size of the driver's DEVMODE. The second
  // call, with DM_OUT_BUFFER, fills it with the driver's defaults. Any failure gives an empty
  // vector.
  LONG size = DocumentPropertiesW(nullptr, printer, name.data(), nullptr, nullptr, 0);
  if (size <= 0) return {};
  std::vector<BYTE> devMode(static_cast<size_t>(size));
  if (DocumentPropertiesW(nullptr, printer, name.data(), reinterpret_cast<PDEVMODEW>(devMode.data()), nullptr,
                          DM_OUT_BUFFER) < 0)
    return {};
  return devMode;
}

int Preferences(HANDLE printer, std::u16string& name, bool administer) {
  std::vector<BYTE> input = DefaultDevMode(printer, name);
  // The output buffer is sized by the driver. The input and the size must both be present.
  LONG size = DocumentPropertiesW(nullptr, printer, name.data(), nullptr, nullptr, 0);
  if (input.empty() || size <= 0) return Failed("the printer's settings cannot be read");
  std::vector<BYTE> output(static_cast<size_t>(size));
  // DM_IN_PROMPT shows the sheet, starting from the input settings, and DM_OUT_BUFFER returns the
  // edited ones. DM_NOPERMISSION shows the sheet read-only to a user who holds only use access.
  DWORD mode = DM_IN_PROMPT | DM_OUT_BUFFER | DM_IN_BUFFER | (administer ? 0 : DM_NOPERMISSION);
  LONG answer = DocumentPropertiesW(nullptr, printer, name.data(), reinterpret_cast<PDEVMODEW>(output.data()),
                                    reinterpret_cast<PDEVMODEW>(input.data()), mode);
  if (answer < 0) return Failed("the printing preferences cannot be shown");
  // Any non-negative answer other than IDOK is reported as cancelled, with status 3.
  if (answer != IDOK) {
    std::printf("cancelled\n");
    return kCancelled;
  }
  // Without administer access, SetPrinterW is never called, so the edited settings are discarded.
  if (!administer) {
    std::printf("closed with OK; the settings are not stored without the right to administer the printer\n");
    return kOk;
  }
  // Level 8 replaces the printer's global default DEVMODE with the sheet's output.
  PRINTER_INFO_8W info = {reinterpret_cast<PDEVMODEW>(output.data())};
  if (!SetPrinterW(printer, 8, reinterpret_cast<LPBYTE>(&info), 0))
    return Failed("the settings cannot be stored as the printer's default");
  std::printf("stored as the default settings of \"%s\"\n", platform::Utf16ToUtf8(name).c_str());
  return kOk;
}

int Run(int argc, char** argv) {
  std::u16string name;
  bool properties = false;
  // Options and the printer name may come in any order, and the last of --preferences or
  // --properties wins. A --store with nothing after it falls through to the unknown-option error.
  // A second name is rejected.
  for (int at = 1; at < argc; ++at) {
    const std::string_view argument = argv[at];
    if (argument == "--help" || argument == "-h") {
      std::printf("%s", kUsageText);
      return kOk;
    }
    if (argument == "--store" && at + 1 < argc) {
      platform::SetSpoolerStorePath(argv[++at]);
    } else if (argument == "--preferences" || argument == "--properties") {
      properties = argument == "--properties";
    } else if (argument.starts_with("-")) {
      return UsageError("unknown option");
    } else if (name.empty()) {
      name = platform::Utf8ToUtf16(argument);
    } else {
      return UsageError("one printer only");
    }
  }
  if (name.empty()) return UsageError("the printer's name is missing");
  // Without a desktop server nobody could see the sheet or close it.
  if (!platform::automation::IsLive()) {
    std::fprintf(stderr, "kvprops: no desktop is served for this store; start kvdesk first (./kv props does)\n");
    return kFailed;
  }
  bool administer = false;
  HANDLE printer = OpenForSheet(name, administer);
  if (!printer) return Failed("no printer \"" + platform::Utf16ToUtf8(name) + "\" in the spooler store");
  int status = kOk;
  if (properties) {
    // The properties sheet stores its own changes, so only a failure to show it sets a status.
    if (!PrinterProperties(nullptr, printer)) status = Failed("the printer properties cannot be shown");
  } else {
    status = Preferences(printer, name, administer);
  }
  // The handle is closed on every path once the open has succeeded, whatever the status.
  ClosePrinter(printer);
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  int status = Run(argc, argv);
  // The monitors the spooler loaded for this process leave with it.
  platform::spooler::UnloadPortMonitors();
  // Buffered output is flushed before the status leaves the process.
  std::fflush(stdout);
  return status;
}
