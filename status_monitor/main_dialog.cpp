// CUIDlg: the hidden main dialog. It owns the status channel, turns
// requests into the request dialogs and writes their replies.
#include "status_monitor.h"

namespace {

// The block copy of a request message; freed when the handler ends.
struct BlockCopy {
  // Every handler is served on the window that owns this channel, so the copy is freed against the
  // heap it came from.
  StatusChannel& channel;
  // The LPARAM posted by DispatchRequest: a block copy on the channel heap, or 0.
  LPARAM copy;
  // Frees the copy on every return path of the handler, including the early returns.
  ~BlockCopy() { FreeBlockCopy(channel, copy); }
  const StatusBlock* operator->() const { return reinterpret_cast<const StatusBlock*>(copy); }
  const StatusBlock& operator*() const { return *reinterpret_cast<const StatusBlock*>(copy); }
  // A copy whose heap went with the channel is not read.
  explicit operator bool() const { return copy && channel.copyHeap; }
};

// A wait that returns WAIT_ABANDONED still hands this thread the mutex, so it counts as owned.
bool Obtained(DWORD wait) { return wait == WAIT_OBJECT_0 || wait == WAIT_ABANDONED; }

// Returns null when Open fails, so the caller's pointer stays empty and a later request can try
// again.
template <class Dialog, class... Arguments>
Dialog* OpenDialog(Arguments&&... arguments) {
  auto* dialog = new Dialog(std::forward<Arguments>(arguments)...);
  return dialog->Open() ? dialog : nullptr;
}

}  // namespace

// The request handlers sit at WM_STATUS_REQUEST plus the request kind, matching what
// DispatchRequest posts.
BEGIN_MESSAGE_MAP(CUIDlg, CDialog)
  ON_MESSAGE(WM_STATUS_REQUEST + STATUS_REQUEST_ADDRESS_CHANGE, &CUIDlg::OnRequestAddress)
  ON_MESSAGE(WM_STATUS_REQUEST + STATUS_REQUEST_SERIAL_CHANGE, &CUIDlg::OnRequestSerial)
  ON_MESSAGE(WM_STATUS_REQUEST + STATUS_REQUEST_INSTALL_START, &CUIDlg::OnRequestInstallStart)
  ON_MESSAGE(WM_STATUS_REQUEST + STATUS_REQUEST_INSTALL_PROGRESS, &CUIDlg::OnRequestInstallProgress)
  ON_MESSAGE(WM_STATUS_REQUEST + STATUS_REQUEST_PEEL_OFF, &CUIDlg::OnRequestPeelOff)
  ON_MESSAGE(WM_STATUS_REQUEST + STATUS_REQUEST_TEST_PRINT, &CUIDlg::OnRequestTestPrint)
  ON_MESSAGE(WM_STATUS_REQUEST + STATUS_REQUEST_ERROR_REISSUE, &CUIDlg::OnRequestErrorReissue)
  ON_MESSAGE(WM_STATUS_REQUEST + STATUS_REQUEST_ERROR, &CUIDlg::OnRequestError)
  ON_MESSAGE(WM_STATUS_REQUEST + STATUS_REQUEST_UNUSED, &CUIDlg::OnRequestUnused)
  ON_MESSAGE(WM_STATUS_REQUEST + STATUS_REQUEST_RS232C_TEST, &CUIDlg::OnRequestRs232cTest)
  ON_MESSAGE(WM_STATUS_CAPTION, &CUIDlg::OnCaption)
  ON_MESSAGE(WM_STATUS_CLOSE_READY, &CUIDlg::OnCloseReady)
  ON_MESSAGE(WM_STATUS_READY_CLOSED, &CUIDlg::OnReadyClosed)
  ON_MESSAGE(WM_STATUS_REPLY_ADDRESS, &CUIDlg::OnReplyAddress)
  ON_MESSAGE(WM_STATUS_REPLY_SERIAL, &CUIDlg::OnReplySerial)
  ON_MESSAGE(WM_STATUS_REPLY_PEEL_OFF, &CUIDlg::OnReplyPeelOff)
  ON_MESSAGE(WM_STATUS_REPLY_TEST_PRINT, &CUIDlg::OnReplyTestPrint)
  ON_MESSAGE(WM_STATUS_REPLY_ERROR_REISSUE, &CUIDlg::OnReplyErrorReissue)
  ON_MESSAGE(WM_STATUS_REPLY_ERROR, &CUIDlg::OnReplyError)
  ON_WM_QUERYENDSESSION()
  ON_WM_ENDSESSION()
END_MESSAGE_MAP()

CUIDlg::CUIDlg() : CDialog(IDD_QDLBUIM7_DIALOG), m_hIcon(AfxGetApp() ? AfxGetApp()->LoadIcon(IDR_MAINFRAME) : nullptr) {}

// Harmless after an earlier OrderlyEnd, which returns at once when the channel view is null.
CUIDlg::~CUIDlg() { OrderlyEnd(); }

BOOL CUIDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  SetIcon(m_hIcon, TRUE);
  SetIcon(m_hIcon, FALSE);
  ShowWindow(SW_HIDE);
  // The quit flag is cleared before the dispatch thread starts, since that thread leaves its loop
  // once the flag is set.
  Program().quit = 0;
  const bool opened = OpenStatusChannel(m_channel, Program().portName);
  // The caption is set whether or not the channel opened.
  OnCaption(0, 0);
  if (opened) {
    // DispatchRequest posts to channel.window, so it must be set before the thread starts.
    m_channel.window = m_hWnd;
    m_dispatchThread = CreateThread(nullptr, 0, DispatchThread, &m_channel, 0, nullptr);
  }
  return TRUE;
}

LRESULT CUIDlg::OnCaption(WPARAM, LPARAM) {
  WCHAR printer[STATUS_NAME_UNITS], caption[2 * STATUS_NAME_UNITS + 4];
  GetPrinterName(printer);
  wsprintfW(caption, u"%s - %s", printer, Program().portName);
  SetWindowText(caption);
  return 0;
}

// "Exit" (or Enter) does nothing while Shift or Ctrl is held.
void CUIDlg::OnOK() {
  // GetKeyState is negative while the key is down.
  if (GetKeyState(VK_SHIFT) < 0 || GetKeyState(VK_CONTROL) < 0) return;
  OrderlyEnd();
  EndDialog(IDOK);
}

void CUIDlg::OnCancel() {
  OrderlyEnd();
  EndDialog(IDCANCEL);
}

// Clears whichever of the ten dialog pointers equals the given window; a window matching none
// leaves them all unchanged.
void CUIDlg::Forget(CWnd* dialog) {
  CWnd** pointers[] = {reinterpret_cast<CWnd**>(&m_pChangeIPDlg),      reinterpret_cast<CWnd**>(&m_pChangeSerialDlg),
                       reinterpret_cast<CWnd**>(&m_pPeelOffDlg),       reinterpret_cast<CWnd**>(&m_pErrorPREDlg),
                       reinterpret_cast<CWnd**>(&m_pErrorPRRDlg),      reinterpret_cast<CWnd**>(&m_pInstallProgressDlg),
                       reinterpret_cast<CWnd**>(&m_pTestPrintDlg),     reinterpret_cast<CWnd**>(&m_pTest232C),
                       reinterpret_cast<CWnd**>(&m_pInstallReadyMsg),  reinterpret_cast<CWnd**>(&m_pInstallReadyMsg2)};
  for (CWnd** pointer : pointers) {
    if (*pointer == dialog) *pointer = nullptr;
  }
}

LRESULT CUIDlg::OnRequestAddress(WPARAM, LPARAM copy) {
  BlockCopy block{m_channel, copy};
  if (!block) return 0;
  // OPEN opens the dialog only if none is open, and CLOSE closes it only if one is; repeats are
  // ignored.
  if (block->requestState == STATUS_STATE_OPEN && !m_pChangeIPDlg) {
    // Stored before construction because CChangeIPDlg::OnInitDialog reads modelKind to pick the
    // radio button.
    Program().modelKind = static_cast<int>(block->requestParam1);
    m_pChangeIPDlg = OpenDialog<CChangeIPDlg>(this, *block);
  } else if (block->requestState == STATUS_STATE_CLOSE && m_pChangeIPDlg) {
    m_pChangeIPDlg->CloseByRequest();
  }
  return 0;
}

LRESULT CUIDlg::OnRequestSerial(WPARAM, LPARAM copy) {
  BlockCopy block{m_channel, copy};
  // No request state is checked and no open dialog is looked for here; each request assigns a new
  // dialog to the pointer.
  if (block) m_pChangeSerialDlg = OpenDialog<CChangeSerialDlg>(this, block->requestParam1);
  return 0;
}

LRESULT CUIDlg::OnRequestInstallStart(WPARAM, LPARAM copy) {
  BlockCopy block{m_channel, copy};
  if (!block) return 0;
  SetPrinterName(block->text1, STATUS_TEXT_UNITS);
  Program().modelKind = static_cast<int>(block->requestParam1);
  // An install already in progress has its dialog closed before a new one opens, sized by the
  // block's totalBytes.
  if (m_pInstallProgressDlg) m_pInstallProgressDlg->CloseByRequest();
  m_pInstallProgressDlg = OpenDialog<CInstallProgressDlg>(this, block->totalBytes);
  return 0;
}

LRESULT CUIDlg::OnRequestInstallProgress(WPARAM error, LPARAM percent) {
  // wParam carries an error code and lParam the percentage.
  if (percent < 0 || percent > 100) return 0;  // not a percentage: nothing to show
  if (m_pInstallProgressDlg) {
    m_pInstallProgressDlg->Progress(static_cast<DWORD>(error), static_cast<DWORD>(percent));
  } else if (percent < 100) {
    m_pInstallProgressDlg = OpenDialog<CInstallProgressDlg>(this, 0);
    if (m_pInstallProgressDlg && percent != 0) m_pInstallProgressDlg->Progress(0, static_cast<DWORD>(percent));
  }
  // At 100 the progress dialog closes and one ready message opens, with the KV-8800T getting its
  // own variant; a ready message already open is not opened again.
  if (percent == 100) {
    if (m_pInstallProgressDlg) m_pInstallProgressDlg->CloseByRequest();
    if (Program().modelKind == STATUS_MODEL_KV8800T) {
      if (!m_pInstallReadyMsg2) m_pInstallReadyMsg2 = OpenDialog<CInstallReadyMsg2>(this);
    } else if (!m_pInstallReadyMsg) {
      m_pInstallReadyMsg = OpenDialog<CInstallReadyMsg>(this);
    }
  }
  return 0;
}

LRESULT CUIDlg::OnRequestPeelOff(WPARAM, LPARAM copy) {
  BlockCopy block{m_channel, copy};
  if (!block) return 0;
  if (block->requestState == STATUS_STATE_OPEN && !m_pPeelOffDlg) {
    m_pPeelOffDlg = OpenDialog<CPeelOffDlg>(this);
  } else if (block->requestState == STATUS_STATE_CLOSE && m_pPeelOffDlg) {
    m_pPeelOffDlg->CloseByRequest();
  }
  return 0;
}

LRESULT CUIDlg::OnRequestTestPrint(WPARAM, LPARAM copy) {
  BlockCopy block{m_channel, copy};
  if (!block) return 0;
  // The lines are read within their fields whatever the block holds.
  WCHAR line1[STATUS_TEXT_UNITS], line2[STATUS_TEXT_UNITS];
  // Copying before the switch keeps the lines readable after the copy is freed on return.
  lstrcpynW(line1, block->text1, STATUS_TEXT_UNITS);
  lstrcpynW(line2, block->text2, STATUS_TEXT_UNITS);
  switch (block->requestState) {
    case STATUS_STATE_OPEN:
      if (!m_pTestPrintDlg) m_pTestPrintDlg = OpenDialog<CTestPrintDlg>(this);
      break;
    case STATUS_STATE_CLOSE:
      if (m_pTestPrintDlg) m_pTestPrintDlg->CloseByRequest();
      break;
    // An update opens the dialog if needed and then shows both lines.
    case STATUS_STATE_UPDATE:
      if (!m_pTestPrintDlg) m_pTestPrintDlg = OpenDialog<CTestPrintDlg>(this);
      if (m_pTestPrintDlg) m_pTestPrintDlg->SetLines(line1, line2);
      break;
  }
  return 0;
}

// Kinds 7 and 8 toggle: the first opens, the next closes without a reply.
LRESULT CUIDlg::OnRequestErrorReissue(WPARAM number, LPARAM) {
  if (m_pErrorPREDlg) m_pErrorPREDlg->CloseByRequest();
  else m_pErrorPREDlg = OpenDialog<CErrorPREDlg>(this, static_cast<UINT>(number));
  return 0;
}

LRESULT CUIDlg::OnRequestError(WPARAM number, LPARAM) {
  if (m_pErrorPRRDlg) m_pErrorPRRDlg->CloseByRequest();
  else m_pErrorPRRDlg = OpenDialog<CErrorPRRDlg>(this, static_cast<UINT>(number));
  return 0;
}

// This kind carries a copy that is never read; it is only freed.
LRESULT CUIDlg::OnRequestUnused(WPARAM, LPARAM copy) {
  FreeBlockCopy(m_channel, copy);
  return 0;
}

LRESULT CUIDlg::OnRequestRs232cTest(WPARAM, LPARAM copy) {
  BlockCopy block{m_channel, copy};
  if (!block) return 0;
  if (block->requestState == STATUS_STATE_OPEN && !m_pTest232C) {
    m_pTest232C = OpenDialog<CTest232C>(this);
  } else if (block->requestState == STATUS_STATE_CLOSE && m_pTest232C) {
    m_pTest232C->CloseByRequest();
  }
  return 0;
}

void CUIDlg::CloseInstallReady() {
  if (m_pInstallReadyMsg) m_pInstallReadyMsg->CloseByRequest();
  if (m_pInstallReadyMsg2) m_pInstallReadyMsg2->CloseByRequest();
}

LRESULT CUIDlg::OnCloseReady(WPARAM, LPARAM) {
  CloseInstallReady();
  return 0;
}

// Both pointers are cleared together, whichever ready message closed.
LRESULT CUIDlg::OnReadyClosed(WPARAM, LPARAM) {
  m_pInstallReadyMsg = nullptr;
  m_pInstallReadyMsg2 = nullptr;
  return 0;
}

LRESULT CUIDlg::OnReplyAddress(WPARAM p1, LPARAM p2) {
  // Each reply handler returns SendReply's result, and RetryThread keeps resending the same
  // message until that result is nonzero.
  return SendReply(WM_STATUS_REPLY_ADDRESS, STATUS_REPLY_ADDRESS_CHANGE, static_cast<DWORD>(p1), static_cast<DWORD>(p2));
}
LRESULT CUIDlg::OnReplySerial(WPARAM p1, LPARAM p2) {
  return SendReply(WM_STATUS_REPLY_SERIAL, STATUS_REPLY_SERIAL_CHANGE, static_cast<DWORD>(p1), static_cast<DWORD>(p2));
}
LRESULT CUIDlg::OnReplyPeelOff(WPARAM p1, LPARAM p2) {
  return SendReply(WM_STATUS_REPLY_PEEL_OFF, STATUS_REPLY_PEEL_OFF, static_cast<DWORD>(p1), static_cast<DWORD>(p2));
}
LRESULT CUIDlg::OnReplyTestPrint(WPARAM p1, LPARAM p2) {
  return SendReply(WM_STATUS_REPLY_TEST_PRINT, STATUS_REPLY_TEST_PRINT, static_cast<DWORD>(p1), static_cast<DWORD>(p2));
}
LRESULT CUIDlg::OnReplyErrorReissue(WPARAM p1, LPARAM p2) {
  return SendReply(WM_STATUS_REPLY_ERROR_REISSUE, STATUS_REPLY_ERROR_REISSUE, static_cast<DWORD>(p1),
                   static_cast<DWORD>(p2));
}
LRESULT CUIDlg::OnReplyError(WPARAM p1, LPARAM p2) {
  return SendReply(WM_STATUS_REPLY_ERROR, STATUS_REPLY_ERROR, static_cast<DWORD>(p1), static_cast<DWORD>(p2));
}

// The reply path. A reply that finds the mutex busy goes to the retry
// thread, unless one is pending already or the program is ending.
LRESULT CUIDlg::SendReply(UINT message, DWORD code, DWORD param1, DWORD param2) {
  // Returning 1 stops a retry thread from resending the reply.
  if (!m_channel.view) return 1;  // no channel: nobody to answer
  // A zero-timeout wait that times out means the retry thread is still running.
  bool retryRunning = m_retryThread && WaitForSingleObject(m_retryThread, 0) == WAIT_TIMEOUT;
  // A finished retry thread's handle is closed here so a new one can be started.
  if (m_retryThread && !retryRunning) {
    CloseHandle(m_retryThread);
    m_retryThread = nullptr;
  }
  if (!Obtained(WaitForSingleObject(m_channel.mutex, 100))) {
    if (retryRunning || Program().quit) return 0;
    // m_retry is a member so the record outlives this call while the thread reads it; it holds one
    // reply, so only one retry can be pending.
    m_retry = RetryRecord{m_hWnd, message, param1, param2, &Program().quit};
    m_retryThread = CreateThread(nullptr, 0, RetryThread, &m_retry, 0, nullptr);
    return 0;
  }
  // Only a confirmed address change carries the new address into the block.
  bool withAddress = code == STATUS_REPLY_ADDRESS_CHANGE && param1 == STATUS_ADDRESS_CONFIRMED;
  WriteReply(m_channel, code, param1, param2, withAddress ? &m_newAddress : nullptr);
  ReleaseMutex(m_channel.mutex);
  return 1;
}

// Sets the quit flag, lets both threads end, writes reply 11 and closes the
// channel. The retry thread may be waiting for this thread to take its
// reply: sent messages are served while it ends.
void CUIDlg::OrderlyEnd() {
  // The view is null when the channel never opened or was already closed, so a second call does
  // nothing.
  if (!m_channel.view) return;
  Program().quit = 1;
  if (m_retryThread) {
    MSG msg;
    while (WaitForSingleObject(m_retryThread, 10) == WAIT_TIMEOUT) PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);
    CloseHandle(m_retryThread);
    m_retryThread = nullptr;
  }
  if (m_dispatchThread) {
    // The dispatch thread checks the quit flag at least every 200 ms.
    WaitForSingleObject(m_dispatchThread, INFINITE);
    CloseHandle(m_dispatchThread);
    m_dispatchThread = nullptr;
  }
  // The wait is repeated in 3-second rounds until the mutex is owned; the quit reply is always
  // written before the channel closes.
  while (!Obtained(WaitForSingleObject(m_channel.mutex, 3000))) {
  }
  WriteReply(m_channel, STATUS_REPLY_QUIT, 0, 0, nullptr);
  ReleaseMutex(m_channel.mutex);
  CloseStatusChannel(m_channel);
}

BOOL CUIDlg::OnQueryEndSession() {
  CloseInstallReady();
  // Ending the session is refused while any of these six dialogs is open; the install-ready
  // messages are closed first in either case.
  if (m_pPeelOffDlg || m_pInstallProgressDlg || m_pErrorPREDlg || m_pErrorPRRDlg || m_pTest232C || m_pTestPrintDlg)
    return FALSE;
  // WM_CLOSE on the address dialog sends the cancellation reply if nothing was sent.
  if (m_pChangeIPDlg) m_pChangeIPDlg->SendMessage(WM_CLOSE);
  if (m_pChangeSerialDlg) m_pChangeSerialDlg->SendMessage(WM_CLOSE);
  return TRUE;
}

void CUIDlg::OnEndSession(BOOL bEnding) {
  // Nothing is torn down unless the session really ends.
  if (!bEnding) return;
  OrderlyEnd();
  EndDialog(IDCANCEL);
}
