// CWinApp and the library's WinMain.
#include <atomic>

#include "internal.h"

namespace {
// The application object most recently constructed; AfxGetApp, AfxGetInstanceHandle and AfxWinMain
// all read it.
std::atomic<CWinApp*> application{nullptr};
}

CWinApp::CWinApp(LPCWSTR lpszAppName) : m_pszAppName(lpszAppName) { application = this; }

// The compare-exchange clears the pointer only if it still names this object, so destroying an
// older application never unregisters a newer one.
CWinApp::~CWinApp() {
  CWinApp* self = this;
  application.compare_exchange_strong(self, nullptr);
}

int CWinApp::Run() {
  MSG msg;
  // Runs until GetMessageW returns zero for WM_QUIT; keyboard input for library dialogs is first
  // offered to their navigation.
  while (::GetMessageW(&msg, nullptr, 0, 0)) {
    if (!AfxPreTranslateMessage(&msg)) {
      ::TranslateMessage(&msg);
      ::DispatchMessageW(&msg);
    }
  }
  ExitInstance();
  // The exit code carried by WM_QUIT; ExitInstance's own result is dropped here.
  return static_cast<int>(msg.wParam);
}

HICON CWinApp::LoadIcon(UINT nIDResource) const { return ::LoadIconW(AfxGetResourceHandle(), MAKEINTRESOURCEW(nIDResource)); }

CWinApp* AfxGetApp() { return application; }

HINSTANCE AfxGetInstanceHandle() {
  CWinApp* app = application;
  // Falls back to the executable's handle while there is no application object or AfxWinMain has
  // not yet set m_hInstance.
  return app && app->m_hInstance ? app->m_hInstance : ::GetModuleHandleW(nullptr);
}

HINSTANCE AfxGetResourceHandle() { return AfxGetInstanceHandle(); }

// Skips the program name, up to the closing quote or the first blank, then any blanks: '"a b.exe"
// -v' gives "-v", and an unclosed quote gives an empty tail.
LPWSTR AfxCommandLineTail(LPWSTR commandLine) {
  if (!commandLine) return nullptr;
  LPWSTR at = commandLine;
  if (*at == u'"') {
    ++at;
    while (*at && *at != u'"') ++at;
    if (*at == u'"') ++at;
  } else {
    while (*at && *at != u' ' && *at != u'\t') ++at;
  }
  while (*at == u' ' || *at == u'\t') ++at;
  return at;
}

int AfxWinMain(HINSTANCE hInstance, HINSTANCE, LPSTR, int nCmdShow) {
  CWinApp* app = application;
  if (!app) return -1;
  app->m_hInstance = hInstance;
  app->m_lpCmdLine = AfxCommandLineTail(::GetCommandLineW());
  app->m_nCmdShow = nCmdShow;
  // When InitInstance fails, ExitInstance's result becomes the exit code and the message loop is
  // never entered.
  if (!app->InitInstance()) return app->ExitInstance();
  return app->Run();
}

int WINAPI WinMain(HINSTANCE hInstance, HINSTANCE hPrevInstance, LPSTR lpCmdLine, int nShowCmd) {
  return AfxWinMain(hInstance, hPrevInstance, lpCmdLine, nShowCmd);
}
