// The library's start, its MONITORUI table and the three entry points:
// each opens the monitor by its Xcv name, shows at most one sheet,
// exchanges its commands with the monitor and closes the handle.
#include <commctrl.h>
#include <winspool.h>
#include <winsplp.h>

#include <algorithm>
#include <iterator>

#include "port_ui.h"

#define PORTUI_API extern "C" __attribute__((visibility("default")))

HINSTANCE portUiInstance = nullptr;
HANDLE portUiActivationContext = INVALID_HANDLE_VALUE;

namespace {

// "GetConfigInfo" is asked again every 100 ms while the port prints (3008,
// which ends with the job); any other failing answer ends the wait after
// this many attempts, since it would never change.
constexpr DWORD kConfigInfoRetryMs = 100;
constexpr int kConfigInfoAttempts = 10;

// A handle on ",XcvMonitor <monitor>" or ",XcvPort <port>", closed on leaving
// with the last error kept across the close.
class XcvHandle {
 public:
  XcvHandle() = default;
  XcvHandle(const XcvHandle&) = delete;
  XcvHandle& operator=(const XcvHandle&) = delete;
  ~XcvHandle() {
    if (!handle_) return;
    DWORD error = GetLastError();
    ClosePrinter(handle_);
    SetLastError(error);
  }

  // server: optional; form: L"XcvMonitor" or L"XcvPort"; object: the
  // monitor or port name.
  BOOL Open(LPCWSTR server, LPCWSTR form, LPCWSTR object) {
    WCHAR name[MAX_PATH * 2];
    int serverLength = server ? lstrlenW(server) : 0;
    if (!object || serverLength + lstrlenW(form) + lstrlenW(object) + 4 > static_cast<int>(std::size(name))) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    name[0] = 0;
    if (serverLength) {
      lstrcpyW(name, server);
      lstrcatW(name, u"\\");
    }
    lstrcatW(name, u",");
    lstrcatW(name, form);
    lstrcatW(name, u" ");
    lstrcatW(name, object);
    PRINTER_DEFAULTSW defaults = {nullptr, nullptr, SERVER_ACCESS_ADMINISTER};
    return OpenPrinterW(name, &handle_, &defaults);
  }

  // XcvDataW; FALSE when the monitor could not be reached, else the
  // command's status in *status.
  BOOL Data(LPCWSTR command, const void* input, DWORD inputSize, void* output, DWORD outputSize, DWORD* status) {
    DWORD needed = 0;
    return XcvDataW(handle_, command, static_cast<PBYTE>(const_cast<void*>(input)), inputSize,
                    static_cast<PBYTE>(output), outputSize, &needed, status);
  }

 private:
  HANDLE handle_ = nullptr;
};

// A status other than 0 becomes the last error and the entry's failure.
BOOL Answered(DWORD status) {
  if (status == ERROR_SUCCESS) return TRUE;
  SetLastError(status);
  return FALSE;
}

// Creates the activation context of the manifest resource; the common
// controls are initialised inside it.
void StartCommonControls(HINSTANCE instance) {
  ACTCTXW request = {};
  request.cbSize = sizeof request;
  request.dwFlags = ACTCTX_FLAG_HMODULE_VALID | ACTCTX_FLAG_RESOURCE_NAME_VALID;
  request.hModule = instance;
  request.lpResourceName = MAKEINTRESOURCEW(ISOLATIONAWARE_MANIFEST_RESOURCE_ID);
  portUiActivationContext = CreateActCtxW(&request);
  ULONG_PTR cookie = 0;
  BOOL active = portUiActivationContext != INVALID_HANDLE_VALUE && ActivateActCtx(portUiActivationContext, &cookie);
  InitCommonControls();
  INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_STANDARD_CLASSES};
  InitCommonControlsEx(&controls);
  if (active) DeactivateActCtx(0, cookie);
}

// A port name of the caller into the name field of a form.
void CopyPortName(WCHAR (&field)[PORT_NAME_FIELD], LPCWSTR name) {
  std::fill(std::begin(field), std::end(field), 0);
  if (name) lstrcpynW(field, name, PORT_NAME_FIELD);
}

}  // namespace

WorkingCopyPtr NewWorkingCopy(LPCWSTR server, LPCWSTR portName) {
  WorkingCopyPtr copy(static_cast<WorkingCopy*>(GlobalAlloc(GPTR, sizeof(WorkingCopy))));
  if (!copy) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return copy;
  }
  copy->server = server;
  copy->adding = portName == nullptr;
  CopyPortName(copy->portName, portName);
  return copy;
}

PORTUI_API BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
  if (reason == DLL_PROCESS_ATTACH) {
    portUiInstance = instance;
    DisableThreadLibraryCalls(instance);
    StartCommonControls(instance);
  } else if (reason == DLL_PROCESS_DETACH && portUiActivationContext != INVALID_HANDLE_VALUE) {
    ReleaseActCtx(portUiActivationContext);
    portUiActivationContext = INVALID_HANDLE_VALUE;
  }
  return TRUE;
}

BOOL WINAPI AddPortUI(PCWSTR pszServer, HWND hWnd, PCWSTR pszMonitorNameIn, PWSTR* ppszPortNameOut) {
  XcvHandle monitor;
  if (!monitor.Open(pszServer, u"XcvMonitor", pszMonitorNameIn)) return FALSE;
  WorkingCopyPtr copy = NewWorkingCopy(pszServer, nullptr);
  if (!copy) return FALSE;
  ApplyNewPortDefaults(&copy->config);
  if (ShowPortSheet(hWnd, copy.get()) != 1) {
    SetLastError(ERROR_CANCELLED);
    return FALSE;
  }
  if (!copy->portName[0]) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  PortConfigEnvelope envelope = {};
  CopyPortName(envelope.portName, copy->portName);
  envelope.version = CONFIG_FORM_VERSION;
  envelope.signature = PORT_ENTRY_SIGNATURE;
  envelope.size = sizeof envelope;
  envelope.config = copy->config;
  DWORD status = 0;
  if (!monitor.Data(u"AddPort", &envelope, sizeof envelope, nullptr, 0, &status)) return FALSE;
  return Answered(status);
}

BOOL WINAPI ConfigurePortUI(PCWSTR pName, HWND hWnd, PCWSTR pPortName) {
  XcvHandle port;
  if (!port.Open(pName, u"XcvPort", pPortName)) return FALSE;
  WorkingCopyPtr copy = NewWorkingCopy(pName, pPortName);
  if (!copy) return FALSE;

  ConfigInfoRequest request = {};
  request.version = CONFIG_FORM_VERSION;
  PortConfigEnvelope envelope;
  for (int failures = 0;;) {
    envelope = {};
    DWORD status = 0;
    if (!port.Data(u"GetConfigInfo", &request, sizeof request, &envelope, sizeof envelope, &status)) return FALSE;
    if (envelope.portName[0]) break;
    if (status != ERROR_PRINT_MONITOR_IN_USE && ++failures == kConfigInfoAttempts)
      return Answered(status ? status : ERROR_INVALID_DATA);
    Sleep(kConfigInfoRetryMs);
  }
  copy->config = envelope.config;
  // The monitor's record may come from anywhere; the page shows this text.
  copy->config.hostAddress[std::size(copy->config.hostAddress) - 1] = 0;

  if (ShowPortSheet(hWnd, copy.get()) == -1) return FALSE;
  envelope.config = copy->config;
  DWORD status = 0;
  return port.Data(u"ConfigPort", &envelope, sizeof envelope, nullptr, 0, &status);
}

BOOL WINAPI DeletePortUI(PCWSTR pszServer, HWND hWnd, PCWSTR pszPortName) {
  XcvHandle port;
  if (!port.Open(pszServer, u"XcvPort", pszPortName)) return FALSE;
  DeletePortData deletion = {};
  CopyPortName(deletion.portName, pszPortName);
  deletion.version = CONFIG_FORM_VERSION;
  DWORD status = 0;
  if (!port.Data(u"DeletePort", &deletion, sizeof deletion, nullptr, 0, &status)) return FALSE;
  return Answered(status);
}

PORTUI_API PMONITORUI WINAPI InitializePrintMonitorUI(void) {
  static MONITORUI table = {MONITORUI_SIZE, AddPortUI, ConfigurePortUI, DeletePortUI};
  return &table;
}
