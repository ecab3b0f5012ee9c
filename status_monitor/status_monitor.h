// QDLBUIM7: the program's values, the status channel and the dialogs.
#pragma once
#include <afxdialogex.h>
#include <afxwin.h>

#include <atomic>
#include <mutex>

#include "resource.h"
#include "status_block.h"

// Private messages of the main window.
#define WM_STATUS_REQUEST (WM_APP + 0)  // + request kind 0..10
#define WM_STATUS_CAPTION (WM_APP + 0x61)
#define WM_STATUS_CLOSE_READY (WM_APP + 0x62)
#define WM_STATUS_REPLY_PEEL_OFF (WM_APP + 0x64)
#define WM_STATUS_REPLY_ERROR_REISSUE (WM_APP + 0x65)
#define WM_STATUS_REPLY_ERROR (WM_APP + 0x66)
#define WM_STATUS_REPLY_TEST_PRINT (WM_APP + 0x67)
#define WM_STATUS_READY_CLOSED (WM_APP + 0x69)
#define WM_STATUS_REPLY_ADDRESS (WM_APP + 0x6A)
#define WM_STATUS_REPLY_SERIAL (WM_APP + 0x6B)

#define STATUS_NAME_UNITS 260

// Program-wide values. The printer name is written by the dispatch thread
// and read by the main thread, under its lock; the quit flag is written by
// the main thread only.
struct ProgramValues {
  std::mutex nameLock;
  WCHAR printerName[STATUS_NAME_UNITS] = {};
  WCHAR portName[STATUS_NAME_UNITS] = {};
  std::atomic<int> quit{0};
  int modelKind = 0;
};
ProgramValues& Program();
// Copies at most STATUS_PRINTER_NAME_CHARS units of text, stopping at its
// terminator or at `units`, whichever comes first.
void SetPrinterName(LPCWSTR text, size_t units);
void GetPrinterName(WCHAR (&name)[STATUS_NAME_UNITS]);
// A catalogue text by number; empty when there is none.
void LoadMessage(UINT number, LPWSTR text, int units);

// The five handles of the status channel and the main window, handed to the
// dispatch thread together.
struct StatusChannel {
  HANDLE mapping = nullptr;
  StatusBlock* view = nullptr;
  HANDLE mutex = nullptr;
  HANDLE requestEvent = nullptr;
  HANDLE replyEvent = nullptr;
  HWND window = nullptr;
  HANDLE copyHeap = nullptr;  // the private heap of the block copies handed to the main thread
};
bool OpenStatusChannel(StatusChannel& channel, LPCWSTR portName);
void CloseStatusChannel(StatusChannel& channel);
// Writes one reply into the block; the caller holds the mutex.
void WriteReply(StatusChannel& channel, DWORD code, DWORD param1, DWORD param2, const AddressRecord* newAddress);
DWORD WINAPI DispatchThread(LPVOID channel);
// Frees a block copy the dispatch thread posted.
void FreeBlockCopy(StatusChannel& channel, LPARAM copy);

// What the retry thread needs; written before the thread starts, read only
// while it runs.
struct RetryRecord {
  HWND window;
  UINT message;
  WPARAM param1;
  LPARAM param2;
  const std::atomic<int>* quit;
};
DWORD WINAPI RetryThread(LPVOID record);

class CUIDlg;

// What every request dialog shares: made modeless by the main dialog, placed
// above all windows when it opens, forgotten by the main dialog and deleted
// when its window is gone.
template <class Base>
class StatusDialog : public Base {
 public:
  StatusDialog(UINT templateId, CUIDlg* owner) : Base(templateId), m_owner(owner) {}
  bool Open();
  void CloseByRequest() { this->DestroyWindow(); }

 protected:
  void Reply(UINT message, WPARAM param1, LPARAM param2);
  void PostNcDestroy() override;
  CUIDlg* m_owner;
};

class CErrorPREDlg : public StatusDialog<CDialog> {
 public:
  CErrorPREDlg(CUIDlg* owner, UINT messageNumber, UINT templateId = IDD_ERROR_PRE, UINT replyMessage = WM_STATUS_REPLY_ERROR_REISSUE);
  BOOL OnInitDialog() override;
  void OnOK() override { Answer(STATUS_BUTTON_CONTINUE); }
  void OnCancel() override { Answer(STATUS_BUTTON_CANCEL); }
  afx_msg void OnFeed() { Answer(STATUS_BUTTON_FEED); }
  afx_msg void OnReissue() { Answer(STATUS_BUTTON_REISSUE); }
  UINT m_messageNumber;
  WCHAR m_text[1024] = {};

 private:
  void Answer(UINT button);
  UINT m_replyMessage;
  DECLARE_MESSAGE_MAP()
};

class CErrorPRRDlg : public CErrorPREDlg {
 public:
  CErrorPRRDlg(CUIDlg* owner, UINT messageNumber) : CErrorPREDlg(owner, messageNumber, IDD_ERROR_PRR, WM_STATUS_REPLY_ERROR) {}
};

class CPeelOffDlg : public StatusDialog<CDialog> {
 public:
  explicit CPeelOffDlg(CUIDlg* owner) : StatusDialog(IDD_PEEL_OFF, owner) {}
  BOOL OnInitDialog() override;
  void OnOK() override {}  // the hidden OK button answers nothing
  void OnCancel() override;
};

class CTestPrintDlg : public StatusDialog<CDialog> {
 public:
  explicit CTestPrintDlg(CUIDlg* owner) : StatusDialog(IDD_TEST_PRINT, owner) {}
  void OnOK() override {}
  void OnCancel() override;
  void SetLines(LPCWSTR line1, LPCWSTR line2);
};

class CTest232C : public StatusDialog<CDialog> {
 public:
  explicit CTest232C(CUIDlg* owner) : StatusDialog(IDD_TEST_232C, owner) {}
  void OnOK() override {}
  void OnCancel() override {}
};

class CInstallProgressDlg : public StatusDialog<CDialog> {
 public:
  CInstallProgressDlg(CUIDlg* owner, DWORD totalBytes) : StatusDialog(IDD_INSTALL_PROGRESS, owner), m_totalBytes(totalBytes) {}
  BOOL OnInitDialog() override;
  void OnOK() override {}
  void OnCancel() override {}
  // A progress request: error flag and percent done.
  void Progress(DWORD error, DWORD percent);
  DWORD m_totalBytes;
  DWORD m_sentBytes = 0;
  int m_percent = -1;
};

class CInstallReadyMsg : public StatusDialog<CDialog> {
 public:
  explicit CInstallReadyMsg(CUIDlg* owner) : StatusDialog(IDD_INSTALL_READY, owner) {}
  void OnOK() override;
  void OnCancel() override { OnOK(); }
};

class CInstallReadyMsg2 : public StatusDialog<CDialogEx> {
 public:
  explicit CInstallReadyMsg2(CUIDlg* owner) : StatusDialog(IDD_INSTALL_READY2, owner) {}
  void OnOK() override;
  void OnCancel() override { OnOK(); }
};

class CChangeIPDlg : public StatusDialog<CDialog> {
 public:
  CChangeIPDlg(CUIDlg* owner, const StatusBlock& request) : StatusDialog(IDD_CHANGE_IP, owner), m_current(request.currentAddress) {}
  BOOL OnInitDialog() override;
  void OnOK() override { OnChange(); }
  void OnCancel() override { OnClose(); }
  afx_msg void OnChange();
  afx_msg void OnClose();
  int m_progress = 0;  // 0 nothing sent, 1 new values sent, 2 cancelled
  AddressRecord m_current;
  AddressRecord m_new = {};

 private:
  DECLARE_MESSAGE_MAP()
};

class CChangeSerialDlg : public StatusDialog<CDialog> {
 public:
  CChangeSerialDlg(CUIDlg* owner, DWORD present) : StatusDialog(IDD_CHANGE_SERIAL, owner), m_present(present) {}
  BOOL OnInitDialog() override;
  void OnOK() override { OnChange(); }
  void OnCancel() override;
  afx_msg void OnChange();
  DWORD m_present;

 private:
  DECLARE_MESSAGE_MAP()
};

class CUIDlg : public CDialog {
 public:
  CUIDlg();
  ~CUIDlg() override;
  BOOL OnInitDialog() override;
  void OnOK() override;      // "Exit"
  void OnCancel() override;  // a close message
  // The dialog of that pointer is gone.
  void Forget(CWnd* dialog);

  StatusChannel m_channel;
  HANDLE m_dispatchThread = nullptr;
  HANDLE m_retryThread = nullptr;
  RetryRecord m_retry = {};
  AddressRecord m_newAddress = {};  // what reply 1 with 1 writes
  CChangeIPDlg* m_pChangeIPDlg = nullptr;
  CChangeSerialDlg* m_pChangeSerialDlg = nullptr;
  CPeelOffDlg* m_pPeelOffDlg = nullptr;
  CErrorPREDlg* m_pErrorPREDlg = nullptr;
  CErrorPRRDlg* m_pErrorPRRDlg = nullptr;
  CInstallProgressDlg* m_pInstallProgressDlg = nullptr;
  CTestPrintDlg* m_pTestPrintDlg = nullptr;
  CTest232C* m_pTest232C = nullptr;
  CInstallReadyMsg* m_pInstallReadyMsg = nullptr;
  CInstallReadyMsg2* m_pInstallReadyMsg2 = nullptr;

 protected:
  afx_msg LRESULT OnRequestAddress(WPARAM, LPARAM copy);
  afx_msg LRESULT OnRequestSerial(WPARAM, LPARAM copy);
  afx_msg LRESULT OnRequestInstallStart(WPARAM, LPARAM copy);
  afx_msg LRESULT OnRequestInstallProgress(WPARAM error, LPARAM percent);
  afx_msg LRESULT OnRequestPeelOff(WPARAM, LPARAM copy);
  afx_msg LRESULT OnRequestTestPrint(WPARAM, LPARAM copy);
  afx_msg LRESULT OnRequestErrorReissue(WPARAM number, LPARAM);
  afx_msg LRESULT OnRequestError(WPARAM number, LPARAM);
  afx_msg LRESULT OnRequestUnused(WPARAM, LPARAM copy);
  afx_msg LRESULT OnRequestRs232cTest(WPARAM, LPARAM copy);
  afx_msg LRESULT OnCaption(WPARAM, LPARAM);
  afx_msg LRESULT OnCloseReady(WPARAM, LPARAM);
  afx_msg LRESULT OnReadyClosed(WPARAM, LPARAM);
  afx_msg LRESULT OnReplyAddress(WPARAM p1, LPARAM p2);
  afx_msg LRESULT OnReplySerial(WPARAM p1, LPARAM p2);
  afx_msg LRESULT OnReplyPeelOff(WPARAM p1, LPARAM p2);
  afx_msg LRESULT OnReplyTestPrint(WPARAM p1, LPARAM p2);
  afx_msg LRESULT OnReplyErrorReissue(WPARAM p1, LPARAM p2);
  afx_msg LRESULT OnReplyError(WPARAM p1, LPARAM p2);
  afx_msg BOOL OnQueryEndSession();
  afx_msg void OnEndSession(BOOL bEnding);
  DECLARE_MESSAGE_MAP()

 private:
  // The reply path: 1 written, 0 not (handed to the retry thread or given up).
  LRESULT SendReply(UINT message, DWORD code, DWORD param1, DWORD param2);
  void OrderlyEnd();
  void CloseInstallReady();
  HICON m_hIcon;
};

void RegisterMainWindowClass(HINSTANCE instance);

class CUIApp : public CWinApp {
 public:
  BOOL InitInstance() override;
};
