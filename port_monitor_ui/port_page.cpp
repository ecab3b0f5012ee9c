// The property sheet of one port and its page (template 104): page start,
// the rules while editing, and the checks of Apply with their messages.
#include <commctrl.h>
#include <winsock2.h>
#include <winspool.h>

#include <algorithm>
#include <iterator>

#include "port_name.h"
#include "port_ui.h"
#include "resource.h"

const WCHAR kPortSheetCaption[] = u"HALBERN KV Port";

namespace {

constexpr WCHAR kNewPortName[] = u"Halbern Port";
// Where a new port points until the user types the printer's address.
constexpr WCHAR kDefaultPrinterAddress[] = u"192.168.1.100";
constexpr DWORD kDefaultPortNumber = 10000;
constexpr int kHostAddressLimit = 126;  // what may be typed
constexpr int kHostAddressRead = 48;    // what is read back
constexpr int kPortNameRead = 127;
constexpr LONG kLowestPortNumber = 1024;
constexpr LONG kHighestPortNumber = 65534;

// Each message with its box style and the size of the buffer it is loaded
// into.
struct PageMessage {
  UINT id;
  UINT style;
  int units;
};
constexpr PageMessage kMessages[] = {
    {IDS_NO_PORT_NAME, MB_OK, 128},
    {IDS_PORT_NAME_IN_USE, MB_OK, 128},
    {IDS_BAD_PORT_NAME, MB_OK, 128},
    {IDS_BAD_HOST_ADDRESS, MB_SYSTEMMODAL | MB_ICONINFORMATION, 260},
    {IDS_BAD_ADDRESS_CHARACTER, MB_SYSTEMMODAL | MB_ICONINFORMATION, 260},
    {IDS_BAD_PORT_NUMBER, MB_SYSTEMMODAL | MB_ICONINFORMATION, 260},
};

void ShowPageMessage(HWND page, UINT id) {
  for (const PageMessage& message : kMessages) {
    if (message.id != id) continue;
    WCHAR text[260];
    if (LoadStringW(portUiInstance, id, text, message.units) <= 0) text[0] = 0;
    MessageBoxW(page, text, kPortSheetCaption, message.style);
  }
}

// The address and port settings a new port starts with.
void ApplyAddressDefaults(PortConfig* config) {
  config->protocol = PORT_PROTOCOL_RAW;
  config->portNumber = kDefaultPortNumber;
  config->statusPort = kDefaultPortNumber + 1;
  CopyTextField(config->subnetMask, u"255.255.0.0");
  CopyTextField(config->gateway, kDefaultPrinterAddress);
  CopyTextField(config->hostAddress, kDefaultPrinterAddress);
}

WorkingCopy* PageCopy(HWND page) { return reinterpret_cast<WorkingCopy*>(GetWindowLongPtrW(page, DWLP_USER)); }

void StartPage(HWND page, WorkingCopy* copy) {
  HWND sheet = GetParent(page);
  SetWindowLongPtrW(sheet, GWL_EXSTYLE, GetWindowLongPtrW(sheet, GWL_EXSTYLE) & ~WS_EX_CONTEXTHELP);
  // The forms carry at most this many characters of a port name.
  SendDlgItemMessageW(page, IDC_PORT_NAME, EM_LIMITTEXT, PORT_NAME_FORM_MAX, 0);
  if (copy->adding) {
    ApplyAddressDefaults(&copy->config);
    SetDlgItemTextW(page, IDC_PORT_NAME, kNewPortName);
  } else {
    SetDlgItemTextW(page, IDC_PORT_NAME, copy->portName);
    SendDlgItemMessageW(page, IDC_PORT_NAME, EM_SETREADONLY, TRUE, 0);
  }
  SendDlgItemMessageW(page, IDC_PORT_NUMBER, EM_SETREADONLY, TRUE, 0);
  SendDlgItemMessageW(page, IDC_HOST_ADDRESS, EM_LIMITTEXT, kHostAddressLimit, 0);
  SetFocus(GetDlgItem(page, IDC_HOST_ADDRESS));
  SetDlgItemTextW(page, IDC_HOST_ADDRESS, copy->config.hostAddress);
  BOOL raw = !UsesLpr(copy->config);
  EnableWindow(GetDlgItem(page, IDC_PORT_NUMBER_LABEL), raw);
  EnableWindow(GetDlgItem(page, IDC_PORT_NUMBER), raw);
  SetDlgItemInt(page, IDC_PORT_NUMBER, copy->config.portNumber, FALSE);
}

// A change of the address field: refused characters are pointed out, and a
// new port is named after the address.
void HostAddressChanged(HWND page, const WorkingCopy* copy) {
  WCHAR host[kHostAddressRead + 1];
  if (!GetDlgItemTextW(page, IDC_HOST_ADDRESS, host, kHostAddressRead + 1)) host[0] = 0;
  for (LPCWSTR at = host; *at; ++at) {
    if (*at == u'\\' || *at == u',' || *at == u'!' || *at == u' ') {
      ShowPageMessage(page, IDS_BAD_ADDRESS_CHARACTER);
      break;
    }
  }
  if (copy->adding) {
    WCHAR name[kPortNameRead + 1];
    wsprintfW(name, u"%s %s", kNewPortName, host);
    SetDlgItemTextW(page, IDC_PORT_NAME, name);
  }
}

// A dotted IPv4 address of a printer: not multicast or above, not a network
// or broadcast address by its last number.
BOOL IsPrinterAddress(LPCWSTR text) {
  char bytes[128];
  if (!text[0] || !WideCharToMultiByte(CP_ACP, 0, text, -1, bytes, sizeof bytes, nullptr, nullptr)) return FALSE;
  ULONG address = inet_addr(bytes);
  if (address == INADDR_NONE) return FALSE;
  const BYTE* parts = reinterpret_cast<const BYTE*>(&address);  // network order: the first number first
  return parts[0] < 224 && parts[3] != 0 && parts[3] != 255;
}

// Leading spaces, an optional sign, then decimal digits up to the first
// other character. Large values stop growing well outside the valid range.
LONG ParsePortNumber(LPCWSTR text) {
  while (*text == u' ' || *text == u'\t') ++text;
  bool negative = *text == u'-';
  if (*text == u'-' || *text == u'+') ++text;
  LONG value = 0;
  for (; *text >= u'0' && *text <= u'9'; ++text)
    if (value <= kHighestPortNumber) value = value * 10 + (*text - u'0');
  return negative ? -value : value;
}

enum class NameCheck { Free, InUse, Unreadable };

// Whether the server has a port of this name, ignoring case.
NameCheck CheckPortName(LPCWSTR server, LPCWSTR name) {
  LPWSTR serverName = const_cast<LPWSTR>(server);
  DWORD needed = 0, count = 0;
  if (EnumPortsW(serverName, 1, nullptr, 0, &needed, &count)) return NameCheck::Free;  // no ports at all
  if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || needed == 0) return NameCheck::Unreadable;
  LPBYTE buffer = static_cast<LPBYTE>(GlobalAlloc(GPTR, needed));
  if (!buffer) return NameCheck::Unreadable;
  NameCheck result = NameCheck::Unreadable;
  if (EnumPortsW(serverName, 1, buffer, needed, &needed, &count)) {
    result = NameCheck::Free;
    const PORT_INFO_1W* ports = reinterpret_cast<const PORT_INFO_1W*>(buffer);
    for (DWORD i = 0; i < count; ++i)
      if (ports[i].pName && lstrcmpiW(ports[i].pName, name) == 0) result = NameCheck::InUse;
  }
  GlobalFree(buffer);
  return result;
}

LONG Refuse(HWND page, UINT messageId) {
  ShowPageMessage(page, messageId);
  return PSNRET_INVALID;
}

// The checks of Apply, in order; the first refusal ends them.
LONG ApplyPage(HWND page, WorkingCopy* copy) {
  if (copy->adding) {
    WCHAR name[kPortNameRead + 1];
    if (!GetDlgItemTextW(page, IDC_PORT_NAME, name, kPortNameRead + 1)) name[0] = 0;
    if (!name[0]) return Refuse(page, IDS_NO_PORT_NAME);
    if (!IsValidPortName(name)) return Refuse(page, IDS_BAD_PORT_NAME);
    switch (CheckPortName(copy->server, name)) {
      case NameCheck::InUse: return Refuse(page, IDS_PORT_NAME_IN_USE);
      case NameCheck::Unreadable: return Refuse(page, IDS_BAD_PORT_NAME);
      case NameCheck::Free: break;
    }
    lstrcpynW(copy->portName, name, PORT_NAME_FIELD);
  }
  WCHAR host[kHostAddressRead + 1];
  if (!GetDlgItemTextW(page, IDC_HOST_ADDRESS, host, kHostAddressRead + 1)) host[0] = 0;
  if (!IsPrinterAddress(host)) return Refuse(page, IDS_BAD_HOST_ADDRESS);
  CopyTextField(copy->config.hostAddress, host);

  WCHAR number[16];
  if (!GetDlgItemTextW(page, IDC_PORT_NUMBER, number, 16)) number[0] = 0;
  LONG portNumber = ParsePortNumber(number);
  if (portNumber < kLowestPortNumber || portNumber > kHighestPortNumber) return Refuse(page, IDS_BAD_PORT_NUMBER);
  copy->config.portNumber = portNumber;
  copy->config.statusPort = portNumber + 1;
  copy->config.lprByteCount = 0;
  return PSNRET_NOERROR;
}

INT_PTR CALLBACK PortPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG: {
      auto* copy = reinterpret_cast<WorkingCopy*>(reinterpret_cast<const PROPSHEETPAGEW*>(lParam)->lParam);
      SetWindowLongPtrW(page, DWLP_USER, reinterpret_cast<LONG_PTR>(copy));
      StartPage(page, copy);
      return FALSE;  // the focus is on the address field
    }
    case WM_COMMAND: {
      WorkingCopy* copy = PageCopy(page);
      if (!copy) break;
      if (HIWORD(wParam) == EN_CHANGE) {
        PropSheet_Changed(GetParent(page), page);
        if (LOWORD(wParam) == IDC_HOST_ADDRESS) HostAddressChanged(page, copy);
        return TRUE;
      }
      if (HIWORD(wParam) == BN_CLICKED && LOWORD(wParam) == IDC_VERSION_BUTTON) {
        ShowVersionDialog(page);
        return TRUE;
      }
      break;
    }
    case WM_NOTIFY: {
      WorkingCopy* copy = PageCopy(page);
      if (!copy || reinterpret_cast<const NMHDR*>(lParam)->code != PSN_APPLY) break;
      SetWindowLongPtrW(page, DWLP_MSGRESULT, ApplyPage(page, copy));
      return TRUE;
    }
  }
  return FALSE;
}

// The library's activation context, active for as long as the sheet is up.
class ActivationScope {
 public:
  ActivationScope() {
    active_ = portUiActivationContext != INVALID_HANDLE_VALUE && ActivateActCtx(portUiActivationContext, &cookie_);
  }
  ~ActivationScope() {
    if (active_) DeactivateActCtx(0, cookie_);
  }
  ActivationScope(const ActivationScope&) = delete;
  ActivationScope& operator=(const ActivationScope&) = delete;

 private:
  BOOL active_ = FALSE;
  ULONG_PTR cookie_ = 0;
};

}  // namespace

void ApplyNewPortDefaults(PortConfig* config) {
  *config = {};
  config->kind = PORT_KIND_TCPIP;
  config->waitTimeout = 10000;
  const DWORD timeouts[5] = {0, 0, 5000, 0, 5000};
  std::copy(std::begin(timeouts), std::end(timeouts), config->timeoutSet);
  config->snmpDeviceIndex = 1;
  CopyTextField(config->snmpCommunity, u"vardel");
  ApplyAddressDefaults(config);
}

INT_PTR ShowPortSheet(HWND owner, WorkingCopy* copy) {
  WCHAR title[64];
  if (LoadStringW(portUiInstance, IDS_PAGE_TITLE, title, 64) <= 0) title[0] = 0;
  PROPSHEETPAGEW page = {};
  page.dwSize = sizeof page;
  page.dwFlags = PSP_USETITLE;
  page.hInstance = portUiInstance;
  page.pszTemplate = MAKEINTRESOURCEW(IDD_PORT_PAGE);
  page.pszTitle = title;
  page.pfnDlgProc = PortPageProc;
  page.lParam = reinterpret_cast<LPARAM>(copy);
  PROPSHEETHEADERW header = {};
  header.dwSize = sizeof header;
  header.dwFlags = PSH_PROPSHEETPAGE;
  header.hwndParent = owner;
  header.hInstance = portUiInstance;
  header.pszCaption = kPortSheetCaption;
  header.nPages = 1;
  header.nStartPage = 0;
  header.ppsp = &page;
  ActivationScope scope;
  return PropertySheetW(&header);
}
