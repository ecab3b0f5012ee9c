// What the library's files share: the window objects by handle and the
// dialog procedure every dialog of the library runs.
#pragma once
#include <afxwin.h>

struct AfxWindowAccess {
  static void Attach(CWnd* window, HWND hwnd) { window->Attach(hwnd); }
  static void Detach(CWnd* window) { window->Detach(); }
  static void PostNcDestroy(CWnd* window) { window->PostNcDestroy(); }
  static CDialog* AsDialog(CWnd* window) { return dynamic_cast<CDialog*>(window); }
  static bool PreTranslateInput(CDialog* dialog, MSG* msg) { return dialog->PreTranslateInput(msg); }
};

INT_PTR CALLBACK AfxDlgProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
// Keyboard input for a dialog of the library goes through its dialog
// navigation, whichever loop takes it from the queue.
bool AfxPreTranslateMessage(MSG* msg);
