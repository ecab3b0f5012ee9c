// Printer-driver user-interface interface: the entry points a printer's
// user-interface driver exports to the spooler, to applications (through
// the print API) and to the Printers folder, with the structures they pass.
#pragma once
#include "compstui.h"
#include "windows.h"
#include "winspool.h"

// DRVUIAPI gives each export C linkage and default visibility. The names therefore stay unmangled
// and visible in the shared object even when the rest is built with hidden visibility. WINAPI
// expands to nothing (windef.h), so there is no special calling convention.
#define DRVUIAPI extern "C" __attribute__((visibility("default")))

// A 32-bit unsigned flag word, used here only for the profile flags that DrvQueryColorProfile
// passes back through pflProfileData.
typedef ULONG FLONG;

// ---- Document properties ---------------------------------------------------
// Modes beyond DM_UPDATE, DM_COPY, DM_PROMPT and DM_MODIFY (wingdi.h).
#define DM_ADVANCED 0x10
// These extra mode bits are single bits distinct from DM_UPDATE, DM_COPY, DM_PROMPT and DM_MODIFY
// (1, 2, 4, 8), so all of them can be ORed into one fMode word without clashing.
#define DM_NOPERMISSION 0x20
#define DM_USER_DEFAULT 0x40

// The header a document property sheet receives. It carries the same printer, input DEVMODE,
// output DEVMODE and mode bits that DrvDocumentProperties takes as separate arguments. cbOut is a
// DWORD byte count that goes with pdmOut.
typedef struct _DOCUMENTPROPERTYHEADER {
  WORD cbSize;
  WORD Reserved;
  HANDLE hPrinter;
  LPWSTR pszPrinterName;
  PDEVMODEW pdmIn;
  PDEVMODEW pdmOut;
  DWORD cbOut;
  DWORD fMode;
} DOCUMENTPROPERTYHEADER, *PDOCUMENTPROPERTYHEADER;

// A bit for DEVICEPROPERTYHEADER::Flags. It shares the value 1 with other unrelated flags in this
// file, so it must only be tested against Flags.
#define DPS_NOPERMISSION 0x0001
typedef struct _DEVICEPROPERTYHEADER {
  WORD cbSize;
  WORD Flags;
  HANDLE hPrinter;
  LPWSTR pszPrinterName;
} DEVICEPROPERTYHEADER, *PDEVICEPROPERTYHEADER;

// ---- DEVMODE conversion ----------------------------------------------------
#define CDM_CONVERT 0x01
#define CDM_CONVERT351 0x02
#define CDM_DRIVER_DEFAULT 0x04

// ---- Device capabilities ---------------------------------------------------
#define DC_FIELDS 1
#define DC_PAPERS 2
#define DC_PAPERSIZE 3
#define DC_MINEXTENT 4
#define DC_MAXEXTENT 5
#define DC_BINS 6
#define DC_DUPLEX 7
#define DC_SIZE 8
#define DC_EXTRA 9
#define DC_VERSION 10
#define DC_DRIVER 11
#define DC_BINNAMES 12
#define DC_ENUMRESOLUTIONS 13
#define DC_FILEDEPENDENCIES 14
#define DC_TRUETYPE 15
#define DC_PAPERNAMES 16
#define DC_ORIENTATION 17
#define DC_COPIES 18
#define DC_BINADJUST 19
#define DC_EMF_COMPLIANT 20
#define DC_DATATYPE_PRODUCED 21
#define DC_COLLATE 22
#define DC_MANUFACTURER 23
#define DC_MODEL 24
#define DC_PERSONALITY 25
#define DC_PRINTRATE 26
#define DC_PRINTRATEUNIT 27
#define DC_PRINTERMEM 28
#define DC_MEDIAREADY 29
#define DC_STAPLE 30
#define DC_PRINTRATEPPM 31
#define DC_COLORDEVICE 32
#define DC_NUP 33
#define DC_MEDIATYPENAMES 34
#define DC_MEDIATYPES 35
// A result bit rather than a DC_ index. It equals DC_FIELDS numerically, so a capability index and
// a result word must not be mixed in one variable.
#define DCTT_BITMAP 0x0000001L

// ---- Printing permission ----------------------------------------------------
typedef struct _DEVQUERYPRINT_INFO {
  WORD cbSize;
  WORD Level;
  HANDLE hPrinter;
  PDEVMODEW pDevMode;
  LPWSTR pszErrorStr;
  DWORD cchErrorStr;
  DWORD cchNeeded;
} DEVQUERYPRINT_INFO, *PDEVQUERYPRINT_INFO;

// ---- Job attributes ---------------------------------------------------------
#define BORDER_PRINT 0x00000000
#define BORDER_NOPRINT 0x00000001
#define COLOR_OPTIMIZATION 0x00000001

// The four ATTRIBUTE_INFO levels each repeat the previous level's fields in the same order and
// then append new ones. The first seven DWORDs sit at the same offsets in all four, so code
// reading only those can accept a buffer of any level. DrvQueryJobAttributes's dwLevel says which
// layout lpAttributeInfo holds.
typedef struct _ATTRIBUTE_INFO_1 {
  DWORD dwJobNumberOfPagesPerSide;
  DWORD dwDrvNumberOfPagesPerSide;
  DWORD dwNupBorderFlags;
  DWORD dwJobPageOrderFlags;
  DWORD dwDrvPageOrderFlags;
  DWORD dwJobNumberOfCopies;
  DWORD dwDrvNumberOfCopies;
} ATTRIBUTE_INFO_1, *PATTRIBUTE_INFO_1;
typedef struct _ATTRIBUTE_INFO_2 {
  DWORD dwJobNumberOfPagesPerSide;
  DWORD dwDrvNumberOfPagesPerSide;
  DWORD dwNupBorderFlags;
  DWORD dwJobPageOrderFlags;
  DWORD dwDrvPageOrderFlags;
  DWORD dwJobNumberOfCopies;
  DWORD dwDrvNumberOfCopies;
  DWORD dwColorOptimization;
} ATTRIBUTE_INFO_2, *PATTRIBUTE_INFO_2;
typedef struct _ATTRIBUTE_INFO_3 {
  DWORD dwJobNumberOfPagesPerSide;
  DWORD dwDrvNumberOfPagesPerSide;
  DWORD dwNupBorderFlags;
  DWORD dwJobPageOrderFlags;
  DWORD dwDrvPageOrderFlags;
  DWORD dwJobNumberOfCopies;
  DWORD dwDrvNumberOfCopies;
  DWORD dwColorOptimization;
  // The two shorts together fill exactly four bytes, so level 3 is 32 + 4 = 36 bytes with no
  // padding.
  short dmPrintQuality;
  short dmYResolution;
} ATTRIBUTE_INFO_3, *PATTRIBUTE_INFO_3;
typedef struct _ATTRIBUTE_INFO_4 {
  DWORD dwJobNumberOfPagesPerSide;
  DWORD dwDrvNumberOfPagesPerSide;
  DWORD dwNupBorderFlags;
  DWORD dwJobPageOrderFlags;
  DWORD dwDrvPageOrderFlags;
  DWORD dwJobNumberOfCopies;
  DWORD dwDrvNumberOfCopies;
  DWORD dwColorOptimization;
  short dmPrintQuality;
  short dmYResolution;
  // The offsets follow from eight DWORDs plus two shorts: 32 + 4 = 36. dwBookletFlags then lands
  // at 36 + 4 + 4 = 44, and the five trailing DWORDs give 36 + 20 = 56.
  DWORD dwDuplexFlags;
  DWORD dwNupDirection;
  DWORD dwBookletFlags;
  DWORD dwScalingPercentX;
  DWORD dwScalingPercentY;
} ATTRIBUTE_INFO_4, *PATTRIBUTE_INFO_4;
// The asserts pin the layouts: 7 × 4 = 28 and 8 × 4 = 32 bytes. A field added or reordered
// anywhere breaks the build instead of silently shifting the bytes exchanged through
// DrvQueryJobAttributes.
static_assert(sizeof(ATTRIBUTE_INFO_1) == 28 && sizeof(ATTRIBUTE_INFO_2) == 32);
static_assert(sizeof(ATTRIBUTE_INFO_3) == 36 && sizeof(ATTRIBUTE_INFO_4) == 56);
static_assert(offsetof(ATTRIBUTE_INFO_4, dwDuplexFlags) == 36 && offsetof(ATTRIBUTE_INFO_4, dwBookletFlags) == 44);

// ---- Printer events -----------------------------------------------------------
#define PRINTER_EVENT_CONFIGURATION_CHANGE 0
#define PRINTER_EVENT_ADD_CONNECTION 1
#define PRINTER_EVENT_DELETE_CONNECTION 2
#define PRINTER_EVENT_INITIALIZE 3
#define PRINTER_EVENT_DELETE 4
#define PRINTER_EVENT_CACHE_REFRESH 5
#define PRINTER_EVENT_CACHE_DELETE 6
#define PRINTER_EVENT_ATTRIBUTES_CHANGED 7
#define PRINTER_EVENT_CONFIGURATION_UPDATE 8
#define PRINTER_EVENT_FLAG_NO_UI 0x00000001

// ---- Document events ------------------------------------------------------------
#define DOCUMENTEVENT_FAILURE (-1)
#define DOCUMENTEVENT_UNSUPPORTED 0
#define DOCUMENTEVENT_SUCCESS 1

// ---- Driver upgrade ---------------------------------------------------------------
typedef struct _DRIVER_UPGRADE_INFO_1W {
  LPWSTR pPrinterName;
  LPWSTR pOldDriverDirectory;
} DRIVER_UPGRADE_INFO_1W, *PDRIVER_UPGRADE_INFO_1W;
typedef struct _DRIVER_UPGRADE_INFO_2W {
  LPWSTR pPrinterName;
  LPWSTR pOldDriverDirectory;
  DWORD cVersion;
  LPWSTR pName;
  LPWSTR pEnvironment;
  LPWSTR pDriverPath;
  LPWSTR pDataFile;
  LPWSTR pConfigFile;
  LPWSTR pHelpFile;
  LPWSTR pDependentFiles;
  LPWSTR pMonitorName;
  LPWSTR pDefaultDataType;
  LPWSTR pszzPreviousNames;
} DRIVER_UPGRADE_INFO_2W, *PDRIVER_UPGRADE_INFO_2W;

// ---- The driver's exports -------------------------------------------------------------
DRVUIAPI LONG WINAPI DrvDocumentPropertySheets(PPROPSHEETUI_INFO pPSUIInfo, LPARAM lParam);
DRVUIAPI LONG WINAPI DrvDevicePropertySheets(PPROPSHEETUI_INFO pPSUIInfo, LPARAM lParam);
// The output DEVMODE comes before the input one. Both are PDEVMODEW, so swapping them at a call
// compiles without complaint.
DRVUIAPI LONG WINAPI DrvDocumentProperties(HWND hWnd, HANDLE hPrinter, LPWSTR pDeviceName, PDEVMODEW pdmOutput,
                                           PDEVMODEW pdmInput, DWORD fMode);
DRVUIAPI LONG WINAPI DrvAdvancedDocumentProperties(HWND hWnd, HANDLE hPrinter, LPWSTR pDeviceName, PDEVMODEW pdmOutput,
                                                   PDEVMODEW pdmInput);
DRVUIAPI BOOL WINAPI PrinterProperties(HWND hWnd, HANDLE hPrinter);
// pcbNeeded is a signed LONG, unlike the DWORD sizes used elsewhere in this file.
DRVUIAPI BOOL WINAPI DrvConvertDevMode(LPWSTR pPrinterName, PDEVMODEW pdmIn, PDEVMODEW pdmOut, PLONG pcbNeeded,
                                       DWORD fMode);
DRVUIAPI DWORD WINAPI DrvDeviceCapabilities(HANDLE hPrinter, LPWSTR pDeviceName, WORD iDevCap, PVOID pvOutput,
                                            PDEVMODEW pDevMode);
// Unlike DrvDeviceCapabilities, this variant carries cchBufSize, so its output is bounded by a
// character count the caller supplies.
DRVUIAPI DWORD WINAPI DrvSplDeviceCaps(HANDLE hPrinter, LPWSTR pDeviceName, WORD Capability, PVOID pOutput,
                                       DWORD cchBufSize, PDEVMODEW pDevMode);
DRVUIAPI BOOL WINAPI DevQueryPrintEx(PDEVQUERYPRINT_INFO pDQPInfo);
DRVUIAPI BOOL WINAPI DevQueryPrint(HANDLE hPrinter, LPDEVMODEW pDevMode, DWORD* pResID);
// lpAttributeInfo is untyped. dwLevel alone decides whether it points at 28, 32, 36 or 56 bytes,
// as pinned by the asserts above.
DRVUIAPI BOOL WINAPI DrvQueryJobAttributes(HANDLE hPrinter, PDEVMODEW pDevMode, DWORD dwLevel, LPBYTE lpAttributeInfo);
DRVUIAPI BOOL WINAPI DrvPrinterEvent(LPWSTR pPrinterName, INT DriverEvent, DWORD Flags, LPARAM lParam);
// iEsc selects the event. cbIn and cbOut are byte counts for pvIn and pvOut, and the result is one
// of the DOCUMENTEVENT_ values.
DRVUIAPI INT WINAPI DrvDocumentEvent(HANDLE hPrinter, HDC hdc, INT iEsc, ULONG cbIn, PVOID pvIn, ULONG cbOut,
                                     PVOID pvOut);
DRVUIAPI BOOL WINAPI DrvUpgradePrinter(DWORD Level, LPBYTE pDriverUpgradeInfo);
DRVUIAPI BOOL WINAPI DrvQueryColorProfile(HANDLE hPrinter, PDEVMODEW pdevmode, ULONG ulQueryMode, VOID* pvProfileData,
                                          ULONG* pcbProfileData, FLONG* pflProfileData);
