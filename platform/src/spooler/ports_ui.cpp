// AddPortW, ConfigurePortW and DeletePortW: as on Windows, the client side
// asks the monitor (through its Xcv name) for its "MonitorUI" library, loads
// it, takes its MONITORUI table from InitializePrintMonitorUI and calls the
// entry; the library shows its dialogs and talks to the monitor itself.
#include "spooler.h"
#include "winsplp.h"

namespace platform::spooler {
namespace {

typedef PMONITORUI(WINAPI* InitializeUiProc)();

enum class PortAction { Add, Configure, Delete };

// The Xcv name of the monitor (adding) or of the port, after the server.
std::u16string XcvName(LPCWSTR server, PortAction action, LPCWSTR object) {
  std::u16string name = server && *server ? std::u16string(server) + u"\\" : u"";
  name += action == PortAction::Add ? u",XcvMonitor " : u",XcvPort ";
  return name + object;
}

// The monitor's "MonitorUI" answer: the name of its user-interface library.
DWORD MonitorUiLibrary(std::u16string name, std::u16string& library) {
  PRINTER_DEFAULTSW defaults = {nullptr, nullptr, SERVER_ACCESS_ENUMERATE};
  HANDLE xcv = nullptr;
  if (!OpenPrinterW(name.data(), &xcv, &defaults)) return GetLastError();
  DWORD needed = 0, status = 0;
  std::vector<BYTE> answer;
  BOOL reached = XcvDataW(xcv, u"MonitorUI", nullptr, 0, nullptr, 0, &needed, &status);
  if (reached && status == ERROR_INSUFFICIENT_BUFFER && needed) {
    answer.resize(needed);
    reached = XcvDataW(xcv, u"MonitorUI", nullptr, 0, answer.data(), needed, &needed, &status);
  }
  DWORD error = reached ? status : GetLastError();
  ClosePrinter(xcv);
  if (error) return error;
  // A monitor without a user interface answers nothing usable.
  library.assign(reinterpret_cast<const char16_t*>(answer.data()), answer.size() / sizeof(char16_t));
  library = library.substr(0, library.find(u'\0'));
  return library.empty() ? ERROR_NOT_SUPPORTED : ERROR_SUCCESS;
}

DWORD RunPortUi(LPCWSTR server, HWND hWnd, PortAction action, LPCWSTR object) {
  if (!object || !*object) return ERROR_INVALID_PARAMETER;
  std::u16string library;
  if (DWORD error = MonitorUiLibrary(XcvName(server, action, object), library)) return error;
  HMODULE module = LoadLibraryW(library.c_str());
  if (!module) return GetLastError();
  auto initialize =
      reinterpret_cast<InitializeUiProc>(reinterpret_cast<void*>(GetProcAddress(module, "InitializePrintMonitorUI")));
  PMONITORUI table = initialize ? initialize() : nullptr;
  DWORD error = ERROR_SUCCESS;
  if (!table || table->dwMonitorUISize < MONITORUI_SIZE) {
    error = ERROR_INVALID_FUNCTION;
  } else {
    BOOL done = FALSE;
    SetLastError(ERROR_SUCCESS);
    switch (action) {
      case PortAction::Add:
        done = table->pfnAddPortUI && table->pfnAddPortUI(server, hWnd, object, nullptr);
        break;
      case PortAction::Configure:
        done = table->pfnConfigurePortUI && table->pfnConfigurePortUI(server, hWnd, object);
        break;
      case PortAction::Delete:
        done = table->pfnDeletePortUI && table->pfnDeletePortUI(server, hWnd, object);
        break;
    }
    // A failure without a reason still fails.
    if (!done) error = GetLastError() ? GetLastError() : ERROR_INVALID_FUNCTION;
  }
  FreeLibrary(module);
  return error;
}

}  // namespace
}  // namespace platform::spooler

using namespace platform::spooler;

extern "C" BOOL WINAPI AddPortW(LPWSTR pName, HWND hWnd, LPWSTR pMonitorName) {
  return Succeeded(Finish([&] { return RunPortUi(pName, hWnd, PortAction::Add, pMonitorName); }));
}

extern "C" BOOL WINAPI ConfigurePortW(LPWSTR pName, HWND hWnd, LPWSTR pPortName) {
  return Succeeded(Finish([&] { return RunPortUi(pName, hWnd, PortAction::Configure, pPortName); }));
}

extern "C" BOOL WINAPI DeletePortW(LPWSTR pName, HWND hWnd, LPWSTR pPortName) {
  return Succeeded(Finish([&] { return RunPortUi(pName, hWnd, PortAction::Delete, pPortName); }));
}
