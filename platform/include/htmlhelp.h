// HTML Help: the entry applications link, which loads the help viewer
// library ("hhctrl.ocx") on first use and hands every call to its HtmlHelpW.
#pragma once
#include <windows.h>

#define HH_DISPLAY_TOPIC 0x0000
#define HH_DISPLAY_INDEX 0x0002
#define HH_KEYWORD_LOOKUP 0x000D
#define HH_CLOSE_ALL 0x0012
#define HH_TP_HELP_CONTEXTMENU 0x0010
#define HH_TP_HELP_WM_HELP 0x0011

typedef struct tagHH_AKLINK {
  int cbStruct;
  BOOL fReserved;
  LPCWSTR pszKeywords;  // keywords separated by ';'
  LPCWSTR pszUrl;
  LPCWSTR pszMsgText;
  LPCWSTR pszMsgTitle;
  LPCWSTR pszWindow;
  BOOL fIndexOnFail;
} HH_AKLINK, *PHH_AKLINK;

// The viewer's window, or null (also when the viewer library is missing).
extern "C" HWND WINAPI HtmlHelpW(HWND hwndCaller, LPCWSTR pszFile, UINT uCommand, DWORD_PTR dwData);
