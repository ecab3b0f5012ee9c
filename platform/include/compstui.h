// Interface of the common property-sheet library "compstui.dll", which
// hosts the property sheets of printer drivers. The library is not part of
// the platform: callers load it at run time and look up
// CommonPropertySheetUIW by name.
#pragma once
#include "windows.h"

typedef LONG_PTR(CALLBACK* PFNCOMPROPSHEET)(HANDLE hComPropSheet, UINT Function, LPARAM lParam1, LPARAM lParam2);

// What the library passes to a sheet function (the driver's
// DrvDocumentPropertySheets or DrvDevicePropertySheets).
typedef struct _PROPSHEETUI_INFO {
  WORD cbSize;
  WORD Version;
  WORD Flags;
  WORD Reason;
  HANDLE hComPropSheet;
  PFNCOMPROPSHEET pfnComPropSheet;
  LPARAM lParamInit;
  ULONG_PTR UserData;
  ULONG_PTR Result;
} PROPSHEETUI_INFO, *PPROPSHEETUI_INFO;

typedef LONG(CALLBACK* PFNPROPSHEETUI)(PPROPSHEETUI_INFO pPSUIInfo, LPARAM lParam);

#define PROPSHEETUI_REASON_INIT 0
#define PROPSHEETUI_REASON_GET_INFO_HEADER 1
#define PROPSHEETUI_REASON_DESTROY 2
#define PROPSHEETUI_REASON_SET_RESULT 3

// Sheet results, returned by CommonPropertySheetUIW and through its pResult.
#define CPSUI_CANCEL 0
#define CPSUI_OK 1
#define CPSUI_RESTARTWINDOWS 2
#define CPSUI_REBOOTSYSTEM 3

// Runs a sheet: a negative result when it could not be shown, else the
// sheet's result; pResult receives the result the sheet function reported.
extern "C" LONG WINAPI CommonPropertySheetUIW(HWND hWndOwner, PFNPROPSHEETUI pfnPropSheetUI, LPARAM lParam,
                                              LPDWORD pResult);
typedef decltype(&CommonPropertySheetUIW) PFNCOMMONPROPERTYSHEETUIW;
