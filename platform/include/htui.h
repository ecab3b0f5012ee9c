// The halftone user-interface library "htui.dll": the colour-adjustment
// dialog a printer driver offers for halftoned pictures. Drivers load the
// library at run time and look the function up by name.
#pragma once
#include "windows.h"

// Shows the dialog on the caller's thread for pColorAdjustment (caSize must
// be sizeof(COLORADJUSTMENT)). ShowMonochromeOnly leaves out the colour-only
// fields; without UpdatePermission the fields are only shown. Answers more
// than 0 after OK (the structure then holds the edited values), 0 after
// Cancel (the structure is unchanged), less than 0 on an error.
extern "C" LONG WINAPI HTUI_ColorAdjustmentW(LPWSTR pCallerTitle, HANDLE hDefDIB, LPWSTR pDefDIBTitle,
                                             PCOLORADJUSTMENT pColorAdjustment, BOOL ShowMonochromeOnly,
                                             BOOL UpdatePermission);
typedef decltype(&HTUI_ColorAdjustmentW) PFNHTUICOLORADJUSTMENTW;
