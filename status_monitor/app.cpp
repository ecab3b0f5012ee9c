// CUIApp: the start of QDLBUIM7. The command line is the printer name; one
// instance runs per port.
#include <commctrl.h>
#include <winspool.h>

#include <vector>

#include "status_monitor.h"

namespace {

// The port of the printer, or false when it cannot be read or does not fit.
bool ReadPortName(LPWSTR printer, WCHAR (&port)[STATUS_NAME_UNITS]) {
  PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ACCESS_USE};
  HANDLE handle = nullptr;
  if (!OpenPrinterW(printer, &handle, &defaults)) return false;
  DWORD needed = 0;
  GetPrinterW(handle, 2, nullptr, 0, &needed);
  std::vector<BYTE> buffer(needed);
  bool read = needed && GetPrinterW(handle, 2, buffer.data(), needed, &needed);
  ClosePrinter(handle);
  if (!read) return false;
  LPCWSTR name = reinterpret_cast<PRINTER_INFO_2W*>(buffer.data())->pPortName;
  if (!name || lstrlenW(name) >= STATUS_NAME_UNITS) return false;
  lstrcpynW(port, name, STATUS_NAME_UNITS);
  return true;
}

}  // namespace

// The main window is found by this class: the dialog class under another name.
void RegisterMainWindowClass(HINSTANCE instance) {
  WNDCLASSW dialogClass{};
  if (!GetClassInfoW(nullptr, WC_DIALOG, &dialogClass)) return;
  dialogClass.hInstance = instance;
  dialogClass.lpszClassName = u"QDLBPS$UI";
  RegisterClassW(&dialogClass);
}

BOOL CUIApp::InitInstance() {
  INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_WIN95_CLASSES | ICC_STANDARD_CLASSES};
  InitCommonControlsEx(&controls);
  RegisterMainWindowClass(m_hInstance);
  auto& program = Program();
  SetPrinterName(m_lpCmdLine ? m_lpCmdLine : u"", STATUS_NAME_UNITS);
  WCHAR printer[STATUS_NAME_UNITS];
  GetPrinterName(printer);
  if (!ReadPortName(printer, program.portName)) {
    MessageBoxW(nullptr, u"印刷ポートを取得できませんでした。", printer, MB_OK | MB_ICONERROR | MB_SYSTEMMODAL);
    return FALSE;
  }
  WCHAR name[STATUS_OBJECT_NAME_UNITS];
  FormatStatusObjectName(name, STATUS_INSTANCE_MUTEX_NAME, program.portName);
  HANDLE instance = CreateMutexW(nullptr, FALSE, name);
  if (instance && GetLastError() == ERROR_ALREADY_EXISTS) {
    CloseHandle(instance);
    return FALSE;
  }
  {
    CUIDlg dialog;
    m_pMainWnd = &dialog;
    dialog.DoModal();
    m_pMainWnd = nullptr;
  }
  if (instance) CloseHandle(instance);
  return FALSE;
}
