// The dialogs of error recovery, peel-off, test print, RS-232C test and
// program installation.
#include <commctrl.h>

#include "status_monitor.h"

// Opens modeless request dialogs for the status monitor and sends each answer back to the owning
// main dialog. Open creates the window from its template, keeps it above all other windows and
// shows it. If creation fails, Open deletes the object, so a caller that gets false must drop its
// pointer. Reply sends a message and waits for it to be handled. PostNcDestroy runs when a window
// is gone: it tells the owner to forget the pointer and then deletes the object. Each derived
// dialog maps its buttons or requests to a reply code or to a progress display.
template <class Base>
bool StatusDialog<Base>::Open() {
  if (!this->Create(this->m_nIDTemplate, m_owner)) {
    delete this;
    return false;
  }
  this->SetWindowPos(&CWnd::wndTopMost, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  this->ShowWindow(SW_SHOW);
  return true;
}

// Replies go to the main window at once, so that a reply is written before
// anything that follows it (a log-off's end, say).
template <class Base>
void StatusDialog<Base>::Reply(UINT message, WPARAM param1, LPARAM param2) {
  m_owner->SendMessage(message, param1, param2);
}

template <class Base>
void StatusDialog<Base>::PostNcDestroy() {
  // The owner clears its pointer first, so it never holds a pointer to a freed dialog.
  m_owner->Forget(this);
  delete this;
}

// Members are defined only in this file, so each base that a dialog uses must be instantiated
// here.
template class StatusDialog<CDialog>;
template class StatusDialog<CDialogEx>;

namespace {

// The caption of every request dialog is the printer name held in the program values.
void SetPrinterCaption(CWnd& dialog) {
  WCHAR printer[STATUS_NAME_UNITS];
  GetPrinterName(printer);
  dialog.SetWindowText(printer);
}

}  // namespace

BEGIN_MESSAGE_MAP(CErrorPREDlg, CDialog)
  ON_BN_CLICKED(IDC_FEED, &CErrorPREDlg::OnFeed)
  ON_BN_CLICKED(IDC_REISSUE, &CErrorPREDlg::OnReissue)
END_MESSAGE_MAP()

CErrorPREDlg::CErrorPREDlg(CUIDlg* owner, UINT messageNumber, UINT templateId, UINT replyMessage)
    : StatusDialog(templateId, owner), m_messageNumber(messageNumber), m_replyMessage(replyMessage) {}

BOOL CErrorPREDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  SetPrinterCaption(*this);
  // The size passed is the element count of m_text, not its byte count.
  LoadMessage(m_messageNumber, m_text, static_cast<int>(std::size(m_text)));
  SetDlgItemText(IDC_MESSAGE, m_text);
  return TRUE;
}

// All four buttons end here. PostNcDestroy deletes this object inside DestroyWindow, so nothing
// after that call may touch members.
void CErrorPREDlg::Answer(UINT button) {
  Reply(m_replyMessage, button, 0);
  DestroyWindow();
}

BOOL CPeelOffDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  SetPrinterCaption(*this);
  // The beep makes a sound when the dialog opens.
  MessageBeep(MB_OK);
  return TRUE;
}

// Cancel is the only answer this dialog gives, because OnOK does nothing.
void CPeelOffDlg::OnCancel() {
  Reply(WM_STATUS_REPLY_PEEL_OFF, STATUS_BUTTON_CANCEL, 0);
  DestroyWindow();
}

void CTestPrintDlg::OnCancel() {
  Reply(WM_STATUS_REPLY_TEST_PRINT, STATUS_BUTTON_CANCEL, 0);
  DestroyWindow();
}

void CTestPrintDlg::SetLines(LPCWSTR line1, LPCWSTR line2) {
  SetDlgItemText(IDC_LINE1, line1);
  SetDlgItemText(IDC_LINE2, line2);
}

BOOL CInstallProgressDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  SetPrinterCaption(*this);
  // The range is 0 to 100, so a percent can be passed to the bar directly.
  SendDlgItemMessage(IDC_PROGRESS, PBM_SETRANGE, 0, MAKELPARAM(0, 100));
  return TRUE;
}

void CInstallProgressDlg::Progress(DWORD error, DWORD percent) {
  // A nonzero error shows a modal box and then closes the dialog, and no reply is sent.
  if (error != 0) {
    WCHAR text[256], printer[STATUS_NAME_UNITS];
    LoadMessage(IDS_INSTALL_ERROR, text, static_cast<int>(std::size(text)));
    GetPrinterName(printer);
    MessageBox(text, printer, MB_OK | MB_ICONERROR);
    DestroyWindow();
    return;
  }
  // A repeated percent is skipped. Because m_percent starts at -1, the first request, even 0, is
  // still drawn.
  if (static_cast<int>(percent) == m_percent) return;
  m_percent = static_cast<int>(percent);
  // The value is widened before multiplying. For example, 3,000,000,000 bytes at 50 percent gives
  // 150,000,000,000 / 100 = 1,500,000,000.
  m_sentBytes = static_cast<DWORD>(static_cast<unsigned long long>(percent) * m_totalBytes / 100);
  WCHAR text[16];
  wsprintfW(text, u"%d%%", m_percent);
  SetDlgItemText(IDC_PERCENT, text);
  SendDlgItemMessage(IDC_PROGRESS, PBM_SETPOS, percent, 0);
  if (percent == 100) MessageBeep(MB_ICONEXCLAMATION);
}

// OnCancel also leads here, so both buttons tell the owner that the ready message closed.
void CInstallReadyMsg::OnOK() {
  m_owner->SendMessage(WM_STATUS_READY_CLOSED);
  DestroyWindow();
}

void CInstallReadyMsg2::OnOK() {
  m_owner->SendMessage(WM_STATUS_READY_CLOSED);
  DestroyWindow();
}
