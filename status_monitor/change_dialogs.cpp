// The address-change and serial-number change dialogs.
#include <winsock2.h>

#include <cstdio>

#include "status_monitor.h"

namespace {

// The five new-value edit controls are IDC_NEW_FIRST to IDC_NEW_FIRST+4 in this order.
// kFieldErrors, the valid array in OnChange and ShowAddress/ShowNumber in OnInitDialog all rely on
// the same order.
constexpr int kFields = 5;  // address, mask, gateway, machine number, port number
constexpr UINT kFieldErrors[kFields] = {IDS_BAD_ADDRESS, IDS_BAD_MASK, IDS_BAD_GATEWAY, IDS_BAD_MACHINE, IDS_BAD_PORT};

// The address is kept in network byte order, so on this little-endian platform the low byte is the
// first octet: 0x0101A8C0 shows as 192.168.1.1.
void ShowAddress(CWnd& dialog, int id, DWORD address) {
  WCHAR text[32];
  wsprintfW(text, u"%d.%d.%d.%d", address & 0xFF, (address >> 8) & 0xFF, (address >> 16) & 0xFF, address >> 24);
  dialog.SetDlgItemText(id, text);
}

void ShowNumber(CWnd& dialog, int id, DWORD number) {
  WCHAR text[16];
  wsprintfW(text, u"%d", number);
  dialog.SetDlgItemText(id, text);
}

// An address typed into a field, in network byte order; false when the
// text is empty, too long for the ANSI code page or not an address.
bool ParseAddress(LPCWSTR text, DWORD& address) {
  char ansi[129];
  if (text[0] == 0) return false;
  // The conversion returns 0 when the text does not fit in 129 bytes with its terminator, so
  // over-long input is refused.
  int bytes = WideCharToMultiByte(CP_ACP, 0, text, -1, ansi, sizeof(ansi), nullptr, nullptr);
  if (bytes <= 0 || bytes > 129) return false;
  ULONG value = inet_addr(ansi);
  // inet_addr gives INADDR_NONE for text it cannot read as an address.
  if (value == INADDR_NONE) return false;
  address = value;
  return true;
}

// A host address: 1 to 223 in its first octet (0 names no host), neither 0
// nor 255 in its last.
bool ParseHostAddress(LPCWSTR text, DWORD& address) {
  if (!ParseAddress(text, address)) return false;
  DWORD first = address & 0xFF, last = address >> 24;
  return first != 0 && first < 224 && last != 0 && last != 255;
}

// A decimal number within [low, high], digits only.
bool ParseNumber(LPCWSTR text, DWORD low, DWORD high, DWORD& value) {
  // Empty text fails, even when low is 0.
  if (text[0] == 0) return false;
  unsigned long long number = 0;
  for (; *text; ++text) {
    if (*text < u'0' || *text > u'9') return false;
    number = number * 10 + (*text - u'0');
    // The check after each digit stops the number from growing past high: "70000" against 65534
    // fails at its fifth digit. Leading zeros pass, so "0080" reads as 80.
    if (number > high) return false;
  }
  value = static_cast<DWORD>(number);
  // value is stored even when the number is below low; "1023" against 1024 sets 1023 but returns
  // false.
  return number >= low;
}

// A message box titled with the port name; the button pressed is returned.
int Ask(CWnd& dialog, UINT number, UINT type) {
  WCHAR text[256];
  LoadMessage(number, text, static_cast<int>(std::size(text)));
  return dialog.MessageBox(text, Program().portName, type);
}

// An error box titled with the printer name.
void ShowError(CWnd& dialog, UINT number) {
  WCHAR text[256], printer[STATUS_NAME_UNITS];
  LoadMessage(number, text, static_cast<int>(std::size(text)));
  GetPrinterName(printer);
  dialog.MessageBox(text, printer, MB_OK | MB_ICONERROR);
}

}  // namespace

BEGIN_MESSAGE_MAP(CChangeIPDlg, CDialog)
  ON_BN_CLICKED(IDC_CHANGE, &CChangeIPDlg::OnChange)
  ON_WM_CLOSE()
END_MESSAGE_MAP()

BOOL CChangeIPDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  // modelKind is set from the request by CUIDlg::OnRequestAddress before this dialog opens. Model
  // kinds count from 1 in radio order, so only kinds in the KV-730Ne to KV-8800T range check a
  // button.
  int model = Program().modelKind;
  if (model >= STATUS_MODEL_KV730NE && model <= STATUS_MODEL_KV8800T)
    CheckRadioButton(IDC_MODEL_FIRST, IDC_MODEL_LAST, IDC_MODEL_FIRST + model - 1);
  // The new-value fields start out equal to the current ones, at the same +0 to +4 positions.
  for (int first : {IDC_CURRENT_FIRST, IDC_NEW_FIRST}) {
    ShowAddress(*this, first, m_current.ipAddress);
    ShowAddress(*this, first + 1, m_current.subnetMask);
    ShowAddress(*this, first + 2, m_current.gateway);
    ShowNumber(*this, first + 3, m_current.machineNumber);
    ShowNumber(*this, first + 4, m_current.portNumber);
  }
  WCHAR text[512];
  if (model == STATUS_MODEL_KV8800T) {
    LoadMessage(IDS_ADDRESS_EXPLANATION_KV8800T, text, static_cast<int>(std::size(text)));
  } else {
    lstrcpynW(text,
              u"アドレスを変更します。\r\n実行する前にKVをアドレス変更モードで起動して下さい。\r\n（アドレス変更モード ･･･ "
              u"KVの[MODE]キーを押したまま電源ON → [MODE]キー点灯）\r\n\r\n※IPアドレス・機械番号は、同一ネットワーク上で使用されていない値を入力して下さい。",
              static_cast<int>(std::size(text)));
  }
  SetDlgItemText(IDC_EXPLANATION, text);
  return TRUE;
}

// Checks the five new values in order; the first that fails is reported
// and gets the focus. Then, once confirmed, they go to the language monitor.
void CChangeIPDlg::OnChange() {
  WCHAR texts[kFields][130];
  for (int field = 0; field < kFields; ++field) GetDlgItemText(IDC_NEW_FIRST + field, texts[field], 130);
  AddressRecord record{};
  DWORD machine = 0, port = 0;
  bool valid[kFields] = {
      ParseHostAddress(texts[0], record.ipAddress),
      ParseAddress(texts[1], record.subnetMask) && record.subnetMask != 0,
      lstrcmpW(texts[2], u"0.0.0.0") == 0 || ParseHostAddress(texts[2], record.gateway),
      ParseNumber(texts[3], 1, 99, machine),
      ParseNumber(texts[4], 1024, 65534, port),
  };
  for (int field = 0; field < kFields; ++field) {
    if (valid[field]) continue;
    ShowError(*this, kFieldErrors[field]);
    GotoDlgCtrl(GetDlgItem(IDC_NEW_FIRST + field));
    return;
  }
  if (Ask(*this, IDS_ADDRESS_CONFIRM, MB_YESNO | MB_ICONQUESTION) != IDYES) return;
  record.machineNumber = static_cast<WORD>(machine);
  record.portNumber = static_cast<WORD>(port);
  m_new = record;
  // Progress 1 means the confirmation reply has been requested, so a later OnClose sends no
  // cancellation.
  m_progress = 1;
  for (int id : {IDC_CHANGE, static_cast<int>(IDCANCEL)}) GetDlgItem(id)->EnableWindow(FALSE);
  for (int field = 0; field < kFields; ++field) GetDlgItem(IDC_NEW_FIRST + field)->EnableWindow(FALSE);
  // SendReply writes m_newAddress into the block only for STATUS_ADDRESS_CONFIRMED, so the record
  // must reach the owner before the reply.
  m_owner->m_newAddress = m_new;
  Reply(WM_STATUS_REPLY_ADDRESS, STATUS_ADDRESS_CONFIRMED, 0);
}

// Closing before anything was sent cancels the change.
void CChangeIPDlg::OnClose() {
  // Progress 2 means the dialog has already been torn down; a second close does nothing.
  if (m_progress == 2) return;
  if (m_progress == 0) Reply(WM_STATUS_REPLY_ADDRESS, STATUS_ADDRESS_CANCELLED, 0);
  m_progress = 2;
  DestroyWindow();
}

BEGIN_MESSAGE_MAP(CChangeSerialDlg, CDialog)
  ON_BN_CLICKED(IDC_CHANGE, &CChangeSerialDlg::OnChange)
END_MESSAGE_MAP()

BOOL CChangeSerialDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  ShowNumber(*this, IDC_CURRENT_FIRST, m_present);
  ShowNumber(*this, IDC_NEW_FIRST, m_present);
  // At most two characters fit, matching the 1 to 99 range that OnChange checks.
  SendDlgItemMessage(IDC_NEW_FIRST, EM_LIMITTEXT, 2);
  return TRUE;
}

void CChangeSerialDlg::OnChange() {
  WCHAR text[8];
  DWORD number = 0;
  GetDlgItemText(IDC_NEW_FIRST, text, static_cast<int>(std::size(text)));
  if (!ParseNumber(text, 1, 99, number)) {
    ShowError(*this, IDS_BAD_SERIAL);
    GotoDlgCtrl(GetDlgItem(IDC_NEW_FIRST));
    return;
  }
  if (Ask(*this, IDS_SERIAL_CONFIRM, MB_SYSTEMMODAL | MB_ICONQUESTION | MB_YESNO | MB_DEFBUTTON2) != IDYES) return;
  // The reply carries the present number and the chosen one.
  Reply(WM_STATUS_REPLY_SERIAL, m_present, number);
  DestroyWindow();
}

void CChangeSerialDlg::OnCancel() {
  // A cancellation is sent with both parameters 0.
  Reply(WM_STATUS_REPLY_SERIAL, 0, 0);
  DestroyWindow();
}
