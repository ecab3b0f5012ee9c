// CDialog: modal and modeless dialogs made from the program's templates.
#include "internal.h"

BEGIN_MESSAGE_MAP(CDialog, CWnd)
  ON_COMMAND(IDOK, &CDialog::OnOK)
  ON_COMMAND(IDCANCEL, &CDialog::OnCancel)
END_MESSAGE_MAP()

CDialog::CDialog(UINT nIDTemplate, CWnd* pParentWnd) : m_nIDHelp(nIDTemplate), m_nIDTemplate(nIDTemplate), m_pParentWnd(pParentWnd) {}

// Modeless creation; a parent given here replaces the stored one, and AfxDlgProc attaches this
// object to the window at WM_INITDIALOG.
BOOL CDialog::Create(UINT nIDTemplate, CWnd* pParentWnd) {
  m_nIDTemplate = nIDTemplate;
  if (pParentWnd) m_pParentWnd = pParentWnd;
  HWND hwnd = ::CreateDialogParamW(AfxGetResourceHandle(), MAKEINTRESOURCEW(nIDTemplate), m_pParentWnd ? m_pParentWnd->m_hWnd : nullptr,
                                   AfxDlgProc, reinterpret_cast<LPARAM>(this));
  return hwnd != nullptr;
}

// The loop of a modal dialog: the owner is disabled meanwhile, and keyboard
// input reaches every dialog of the library through its navigation.
INT_PTR CDialog::DoModal() {
  // The dialog is created modeless and run by its own loop, so EndDialog ends it by clearing
  // m_continueModal. The flags are reset before creation because OnInitDialog may already call
  // EndDialog or hide the dialog.
  HWND owner = m_pParentWnd ? m_pParentWnd->m_hWnd : nullptr;
  m_modal = true;
  m_continueModal = true;
  m_hiddenByInit = false;
  m_nModalResult = -1;
  HWND hwnd = ::CreateDialogParamW(AfxGetResourceHandle(), MAKEINTRESOURCEW(m_nIDTemplate), owner, AfxDlgProc,
                                   reinterpret_cast<LPARAM>(this));
  if (!hwnd) {
    m_modal = false;
    return -1;
  }
  // The owner is disabled only if it was enabled, so only a window disabled here is enabled again
  // afterwards.
  bool disabled = owner && ::IsWindowEnabled(owner);
  if (disabled) ::EnableWindow(owner, FALSE);
  if (m_continueModal && !m_hiddenByInit) ::ShowWindow(hwnd, SW_SHOWNORMAL);
  MSG msg;
  while (m_continueModal && ::IsWindow(hwnd)) {
    // On WM_QUIT the quit is posted again, so the enclosing loop also sees it and ends.
    if (!::GetMessageW(&msg, nullptr, 0, 0)) {
      ::PostQuitMessage(static_cast<int>(msg.wParam));
      break;
    }
    if (!AfxPreTranslateMessage(&msg)) {
      ::TranslateMessage(&msg);
      ::DispatchMessageW(&msg);
    }
  }
  if (disabled) ::EnableWindow(owner, TRUE);
  if (::IsWindow(hwnd)) ::DestroyWindow(hwnd);
  m_modal = false;
  // Stays -1 when the window went away without EndDialog being called.
  return m_nModalResult;
}

void CDialog::EndDialog(int nResult) {
  if (m_modal) {
    m_nModalResult = nResult;
    m_continueModal = false;
  }
  if (m_hWnd) ::EndDialog(m_hWnd, nResult);
}

void CDialog::GotoDlgCtrl(CWnd* pWndCtrl) {
  if (pWndCtrl) ::SendMessageW(m_hWnd, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(pWndCtrl->m_hWnd), TRUE);
}

// A dialog that hides itself while it initialises stays hidden when its
// modal loop starts.
BOOL CDialog::ShowWindow(int nCmdShow) {
  // m_initialising is set only while OnInitDialog runs, so a later SW_HIDE does not count.
  if (m_initialising && nCmdShow == SW_HIDE) m_hiddenByInit = true;
  return CWnd::ShowWindow(nCmdShow);
}

BOOL CDialog::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
  if (message != WM_INITDIALOG) return CWnd::OnWndMsg(message, wParam, lParam, pResult);
  // Calls OnInitDialog directly rather than through the message map; its result is the
  // WM_INITDIALOG return value that AfxDlgProc hands back unchanged.
  m_initialising = true;
  *pResult = OnInitDialog();
  m_initialising = false;
  return TRUE;
}

// IsDialogMessageW applies dialog keyboard navigation; true means it consumed the message, so the
// loop neither translates nor dispatches it.
bool CDialog::PreTranslateInput(MSG* msg) { return m_hWnd && ::IsDialogMessageW(m_hWnd, msg); }
