// The dialog application class library: an application object, windows
// with message maps, modal and modeless dialogs made from resource
// templates. Only what dialog programs of this system use.
#pragma once
#include <windows.h>

#include <map>
#include <memory>

#define afx_msg

class CWnd;

// One message-map entry: the message (with the notification code and the
// control ids for WM_COMMAND) and the handler, called on the window object.
struct AFX_MSGMAP_ENTRY {
  UINT nMessage;
  UINT nCode;
  UINT nID;
  UINT nLastID;
  LRESULT (*pfn)(CWnd* window, WPARAM wParam, LPARAM lParam);
};

struct AFX_MSGMAP {
  const AFX_MSGMAP* (*pfnGetBaseMap)();
  const AFX_MSGMAP_ENTRY* lpEntries;
};

#define DECLARE_MESSAGE_MAP()                      \
 protected:                                        \
  static const AFX_MSGMAP* GetThisMessageMap();    \
  const AFX_MSGMAP* GetMessageMap() const override;

#define BEGIN_MESSAGE_MAP(theClass, baseClass)                                        \
  const AFX_MSGMAP* theClass::GetMessageMap() const { return GetThisMessageMap(); }  \
  const AFX_MSGMAP* theClass::GetThisMessageMap() {                                  \
    typedef theClass ThisClass;                                                       \
    typedef baseClass TheBaseClass;                                                   \
    static const AFX_MSGMAP_ENTRY _messageEntries[] = {
#define END_MESSAGE_MAP()                                                              \
  {0, 0, 0, 0, nullptr}                                                                \
  }                                                                                    \
  ;                                                                                    \
  static const AFX_MSGMAP messageMap = {&TheBaseClass::GetThisMessageMap, &_messageEntries[0]}; \
  return &messageMap;                                                                  \
  }

// Handlers of WM_COMMAND: void member functions.
#define ON_COMMAND(id, memberFxn) ON_CONTROL(0, id, memberFxn)
#define ON_CONTROL(code, id, memberFxn)                                                                  \
  {WM_COMMAND, static_cast<UINT>(code), static_cast<UINT>(id), static_cast<UINT>(id),                   \
   [](CWnd* w, WPARAM, LPARAM) -> LRESULT { (static_cast<ThisClass*>(w)->*(memberFxn))(); return 0; }},
#define ON_BN_CLICKED(id, memberFxn) ON_CONTROL(BN_CLICKED, id, memberFxn)
// A message of the program's own: LRESULT memberFxn(WPARAM, LPARAM).
#define ON_MESSAGE(message, memberFxn)                                                              \
  {static_cast<UINT>(message), 0, 0, 0,                                                             \
   [](CWnd* w, WPARAM wp, LPARAM lp) -> LRESULT { return (static_cast<ThisClass*>(w)->*(memberFxn))(wp, lp); }},
#define ON_WM_CLOSE() \
  {WM_CLOSE, 0, 0, 0, [](CWnd* w, WPARAM, LPARAM) -> LRESULT { static_cast<ThisClass*>(w)->OnClose(); return 0; }},
#define ON_WM_DESTROY() \
  {WM_DESTROY, 0, 0, 0, [](CWnd* w, WPARAM, LPARAM) -> LRESULT { static_cast<ThisClass*>(w)->OnDestroy(); return 0; }},
#define ON_WM_QUERYENDSESSION()                                                            \
  {WM_QUERYENDSESSION, 0, 0, 0,                                                            \
   [](CWnd* w, WPARAM, LPARAM) -> LRESULT { return static_cast<ThisClass*>(w)->OnQueryEndSession(); }},
#define ON_WM_ENDSESSION()                                                                               \
  {WM_ENDSESSION, 0, 0, 0, [](CWnd* w, WPARAM wp, LPARAM) -> LRESULT {                                   \
     static_cast<ThisClass*>(w)->OnEndSession(static_cast<BOOL>(wp));                                  \
     return 0;                                                                                            \
   }},

class CCmdTarget {
 public:
  virtual ~CCmdTarget() = default;
};

class CWnd : public CCmdTarget {
 public:
  CWnd() = default;
  CWnd(const CWnd&) = delete;
  CWnd& operator=(const CWnd&) = delete;
  ~CWnd() override;

  HWND m_hWnd = nullptr;
  static const CWnd wndTopMost;
  static const CWnd wndNoTopMost;

  HWND GetSafeHwnd() const { return m_hWnd; }
  operator HWND() const { return GetSafeHwnd(); }
  // The object of a window made by this library, or null.
  static CWnd* FromHandlePermanent(HWND hwnd);

  BOOL ShowWindow(int nCmdShow);
  BOOL IsWindowVisible() const;
  BOOL EnableWindow(BOOL bEnable = TRUE);
  BOOL IsWindowEnabled() const;
  BOOL SetWindowPos(const CWnd* pWndInsertAfter, int x, int y, int cx, int cy, UINT nFlags);
  void CenterWindow(CWnd* pAlternateOwner = nullptr);
  void SetWindowText(LPCWSTR lpszString);
  int GetWindowText(LPWSTR lpszStringBuf, int nMaxCount) const;
  HICON SetIcon(HICON hIcon, BOOL bBigIcon);
  DWORD GetStyle() const;
  CWnd* SetFocus();
  // A control of this window, as an object kept while the window lives.
  CWnd* GetDlgItem(int nID);
  void SetDlgItemText(int nID, LPCWSTR lpszString);
  int GetDlgItemText(int nID, LPWSTR lpStr, int nMaxCount) const;
  void CheckDlgButton(int nIDButton, UINT nCheck);
  void CheckRadioButton(int nIDFirstButton, int nIDLastButton, int nIDCheckButton);
  LRESULT SendDlgItemMessage(int nID, UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
  LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
  BOOL PostMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
  int MessageBox(LPCWSTR lpszText, LPCWSTR lpszCaption = nullptr, UINT nType = MB_OK);
  virtual BOOL DestroyWindow();

  // What the library does with a message the map does not handle.
  LRESULT Default();

  afx_msg void OnClose();
  afx_msg void OnDestroy();
  afx_msg BOOL OnQueryEndSession();
  afx_msg void OnEndSession(BOOL bEnding);

  // Runs the handler of a message from the maps of this class and its
  // bases; false when none handles it (or it asked for Default).
  virtual BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult);
  virtual BOOL OnCommand(WPARAM wParam, LPARAM lParam);

 protected:
  static const AFX_MSGMAP* GetThisMessageMap();
  virtual const AFX_MSGMAP* GetMessageMap() const;
  // Called after the window's last message; modeless dialogs delete themselves here.
  virtual void PostNcDestroy() {}

  void Attach(HWND hwnd);
  void Detach();

 private:
  explicit CWnd(HWND hwnd) : m_hWnd(hwnd) {}
  friend struct AfxWindowAccess;
  std::map<int, std::unique_ptr<CWnd>> m_controls;
  bool m_permanent = false;  // attached to its window by Attach
};

class CWinApp : public CCmdTarget {
 public:
  explicit CWinApp(LPCWSTR lpszAppName = nullptr);
  ~CWinApp() override;

  HINSTANCE m_hInstance = nullptr;
  LPWSTR m_lpCmdLine = nullptr;  // the command line after the program's name, verbatim
  int m_nCmdShow = SW_SHOWNORMAL;
  LPCWSTR m_pszAppName = nullptr;
  CWnd* m_pMainWnd = nullptr;

  virtual BOOL InitInstance() { return TRUE; }
  // The message loop of an application whose InitInstance answered TRUE.
  virtual int Run();
  virtual int ExitInstance() { return 0; }
  HICON LoadIcon(UINT nIDResource) const;
};

CWinApp* AfxGetApp();
HINSTANCE AfxGetInstanceHandle();
HINSTANCE AfxGetResourceHandle();
// The part of a command line after the program's name (quoted or up to the
// first blank), without the blanks that follow the name.
LPWSTR AfxCommandLineTail(LPWSTR commandLine);
// The library's WinMain: sets the application object up from the process's
// start, then InitInstance, Run when it answered TRUE, ExitInstance.
int AfxWinMain(HINSTANCE hInstance, HINSTANCE hPrevInstance, LPSTR lpCmdLine, int nCmdShow);

class CDialog : public CWnd {
 public:
  CDialog() = default;
  explicit CDialog(UINT nIDTemplate, CWnd* pParentWnd = nullptr);

  // Modal: shows the dialog and runs its loop until EndDialog; the answer.
  virtual INT_PTR DoModal();
  // Modeless: the dialog's window, left to live on its own.
  virtual BOOL Create(UINT nIDTemplate, CWnd* pParentWnd = nullptr);
  void EndDialog(int nResult);
  void GotoDlgCtrl(CWnd* pWndCtrl);
  BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;

  virtual BOOL OnInitDialog() { return TRUE; }
  virtual void OnOK() { EndDialog(IDOK); }
  virtual void OnCancel() { EndDialog(IDCANCEL); }

  BOOL ShowWindow(int nCmdShow);

  UINT m_nIDHelp = 0;
  UINT m_nIDTemplate = 0;
  CWnd* m_pParentWnd = nullptr;

 protected:
  bool PreTranslateInput(MSG* msg);
  DECLARE_MESSAGE_MAP()

 private:
  friend struct AfxWindowAccess;
  bool m_modal = false;
  bool m_continueModal = false;
  bool m_initialising = false;
  bool m_hiddenByInit = false;
  INT_PTR m_nModalResult = -1;
};
