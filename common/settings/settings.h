// The settings library shared by the graphics driver and the user-interface
// driver: label look-ups, model data, the DEVMODE check and merge, loading
// and storing a printer's settings, and small printer queries. Nothing here
// keeps state between calls, and no settings routine fails on bad input: an
// invalid field keeps the current or default value.
#pragma once
#include <windows.h>
#include <winspool.h>

#include "settings/catalogue.h"
#include "settings/settings_image.h"

namespace kv {

// ---- Model ----------------------------------------------------------------

// The model the image was built for; a damaged model index reads as the
// first model.
const ModelInfo& ModelOf(const SettingsImage& image);
// Index of the printer's driver name in the model catalogue; 0 when it
// matches none (or the name cannot be read).
int ModelIndexOf(HANDLE printer);

struct Resolution {
  LONG xDpi, yDpi, diagonalDpi, dotsPerMm;
};
Resolution ResolutionOf(const SettingsImage& image);
LONG HeadWidthMm(const SettingsImage& image);
LONG HeadWidthDots(const SettingsImage& image);
SizeLimits CustomSizeLimits(const SettingsImage& image);
// Position of a media identifier in the media list, or -1.
int MediaIndexOf(LONG mediaType);
constexpr LONG MaxCopies() { return kMaxCopies; }

// Feature handling codes (kFeature*) of the image's four selectors.
LONG NupHandlingCode(const SettingsImage& image);
LONG PageOrderHandlingCode(const SettingsImage& image);
LONG CollateHandlingCode(const SettingsImage& image);
LONG CopiesHandlingCode(const SettingsImage& image);

// ---- Labels ---------------------------------------------------------------
// The combined label list is the model's catalogue (positions 0-3) followed
// by the non-empty user-label slots in slot order.

int CatalogueCount(const SettingsImage& image);
bool IsBuiltInLabel(const SettingsImage& image, LONG labelId);  // 257 .. 256 + CatalogueCount - 1
int LabelIndexOf(const SettingsImage& image, LONG labelId);     // list position or -1
int UserSlotOf(const SettingsImage& image, int k);              // slot of the k-th non-empty slot or -1
LONG LabelIdAt(const SettingsImage& image, int index);          // -1 for a position outside the list
// Copies the name at a list position into buffer (chars characters, always
// terminated when chars > 0); an empty name for a position outside the list.
void LabelNameAt(const SettingsImage& image, int index, LPWSTR buffer, int chars);

struct LabelSize {
  LONG width, length;  // 0.1 mm
};
LabelSize LabelSizeAt(const SettingsImage& image, int index);  // 0 x 0 outside the list

struct Margins {
  LONG left, top, right, bottom;  // 0.1 mm
};
// Margins of a label by identifier: the custom label's from the DEVMODE,
// built-in labels 0, a user label from the first non-empty slot with that
// identifier; all four -1 when no label has it.
Margins LabelMargins(const SettingsImage& image, LONG labelId);
Margins CurrentMargins(const SettingsImage& image);  // of `labelId`

// Attributes by label identifier: built-in labels give the model constants,
// 256 the DEVMODE's custom label, others the first user slot (empty or not)
// with that identifier; otherwise the fallback noted.
LONG LabelGap(const SettingsImage& image, LONG labelId);                 // fallback 0
LONG LabelSpeed(const SettingsImage& image, LONG labelId);               // 0
LONG LabelDensity(const SettingsImage& image, LONG labelId);             // -1
LONG LabelType(const SettingsImage& image, LONG labelId);                // 0
LONG LabelSensorType(const SettingsImage& image, LONG labelId);          // -1
LONG LabelSensorDetect(const SettingsImage& image, LONG labelId);        // -1
LONG LabelIssueMode(const SettingsImage& image, LONG labelId);           // 0
LONG LabelFeedAtJobEnd(const SettingsImage& image, LONG labelId);        // 1
LONG LabelRibbonWidth(const SettingsImage& image, LONG labelId);         // 0
LONG LabelCutEveryUnit(const SettingsImage& image, LONG labelId);        // 1
LONG LabelCutUnit(const SettingsImage& image, LONG labelId);             // 1; 9999 when cut every unit is not 1
LONG LabelBackfeedLongLabels(const SettingsImage& image, LONG labelId);  // 1
LONG LabelHeadCheck(const SettingsImage& image, LONG labelId);           // 1
LONG LabelHeadCheckTiming(const SettingsImage& image, LONG labelId);     // 0
LONG LabelHeadCheckCount(const SettingsImage& image, LONG labelId);      // 1

// ---- DEVMODE --------------------------------------------------------------
// A caller's DEVMODE comes with the number of bytes that may be read at it;
// nothing past min(that, dmSize + dmDriverExtra) is read. Callers that only
// hold the pointer pass dmSize + dmDriverExtra.

inline constexpr DWORD kCheckSpecVersion = 0x01;
inline constexpr DWORD kCheckDriverVersion = 0x02;
inline constexpr DWORD kCheckSize = 0x04;
inline constexpr DWORD kCheckDriverExtra = 0x08;
inline constexpr DWORD kCheckSignature = 0x10;
inline constexpr DWORD kCheckDeviceName = 0x20;

// 0 when the DEVMODE is this driver's own, for this printer.
DWORD CheckDevmode(const DEVMODEW* devmode, DWORD available, LPCWSTR printerName);
// The check as a boolean; from Windows Vista on the device name is not compared.
bool IsOwnDevmode(const DEVMODEW* devmode, DWORD available, LPCWSTR printerName);

void BuildDefaultSettings(SettingsImage& image, HANDLE printer, LPCWSTR printerName);
// The defaults of a model given by its index, for programs that know the
// model without a printer to ask.
void BuildModelDefaultSettings(SettingsImage& image, int modelIndex, LPCWSTR printerName);
// Merges a caller's DEVMODE; the private fields only when mask (from
// CheckDevmode) is 0. callerCode 1 takes dmCopies without DM_COPIES.
void MergeDevmode(SettingsImage& image, const DEVMODEW* input, DWORD available, HANDLE printer,
                  LPCWSTR printerName, LONG callerCode, DWORD mask);
// Recomputes the 220-byte standard part from the private fields; the device
// name is the printer name up to its first comma.
void RebuildStandardFields(SettingsImage& image, LPCWSTR printerName);

// ---- Printer settings -----------------------------------------------------

inline constexpr WCHAR kPrivateDevmodeValue[] = u"Private DevMode";

// Fills the image from the printer's default DEVMODE and "Private DevMode",
// or with defaults when they are missing or not this driver's. False, with
// ERROR_NOT_ENOUGH_MEMORY, only when memory ran out while reading them: the
// printer's settings are not to be replaced by defaults then.
bool LoadPrinterSettings(SettingsImage& image, HANDLE printer, LPCWSTR printerName);
// Writes the device settings as "Private DevMode"; true when the spooler took them.
bool StoreDeviceSettings(const SettingsImage& image, HANDLE printer);

inline constexpr DWORD kResolveStore = 0x0001;       // store the device settings
inline constexpr DWORD kResolveCopyDevmode = 0x0002; // the DEVMODE (508 bytes or the caller's older format) to output
inline constexpr DWORD kResolveMerge = 0x0008;       // merge the input DEVMODE
inline constexpr DWORD kResolveCopyImage = 0x1000;   // the whole image to output
inline constexpr DWORD kResolveMergeAlt = 0x2000;    // merge the input DEVMODE

struct ResolveRequest {
  void* output;           // receives the DEVMODE or the image
  DWORD outputSize;       // bytes writable at output
  const DEVMODEW* input;  // caller's DEVMODE, may be null
  DWORD inputSize;        // bytes readable at input
  HANDLE printer;
  LPCWSTR printerName;
  LONG callerCode;
  DWORD mode;             // kResolve* bits
};
// Combines the stored settings, defaults and a caller's DEVMODE. Returns the
// image size (6460) for mode 0, 1 on success, 0 when no image could be
// allocated (ERROR_NOT_ENOUGH_MEMORY) or the output is too small for what
// the mode asks (ERROR_INSUFFICIENT_BUFFER, nothing written).
LONG ResolveSettings(const ResolveRequest& request);

// ---- Printer queries ------------------------------------------------------

// Selectors of QueryPrinterInfo (11 answers as 0; 3 and 100 as 1).
inline constexpr DWORD kInfoDriverName = 0;
inline constexpr DWORD kInfoVersionDirectory = 1;  // driver directory and "\3"
inline constexpr DWORD kInfoDriverDirectory = 2;
inline constexpr DWORD kInfoPrintProcessor = 4;
inline constexpr DWORD kInfoDefaultDevmode = 10;
inline constexpr DWORD kInfoPortName = 12;
inline constexpr DWORD kInfoAttributes = 13;
inline constexpr DWORD kInfoPrinterName = 14;
inline constexpr DWORD kInfoAttributes4 = 20;
inline constexpr DWORD kInfoAttributes5 = 30;
inline constexpr DWORD kInfoHelpFile = 110;
inline constexpr DWORD kInfoDataFile = 111;

// Zeroes buffer (size bytes), then fills it by selector. Strings are cut to
// the buffer and terminated. FALSE when the spooler call fails, a 32-bit
// answer does not fit, the directory plus "\3" does not fit, or for an
// unknown selector (ERROR_INVALID_PARAMETER).
BOOL QueryPrinterInfo(HANDLE printer, DWORD selector, LPVOID buffer, DWORD size);
// The level-5 attributes; with a non-zero mask 1 when any masked bit is set.
DWORD PrinterAttributeTest(HANDLE printer, DWORD mask);

inline constexpr WCHAR kPrintProcCapsValue[] = u"PrintProcCaps_NT EMF 1.006";

struct PrintProcessorCaps {
  int nupCount;
  LONG nupValues[32];     // pages per side the print processor can put on a sheet
  DWORD pageOrderFlags;   // bit 0 reverse order, bit 1 booklet
  bool bookletSupported;
  DWORD maxCopies;
};
bool SupportsNup(const PrintProcessorCaps& caps, LONG pagesPerSheet);
// The capabilities are available when the printer is not raw-only, its
// print processor is the required one (any when null, compared without
// case) and the value holds 16 bytes of level 1.
bool ReadPrintProcessorCaps(HANDLE printer, LPCWSTR requiredProcessor, LPCWSTR valueName,
                            PrintProcessorCaps& caps);
// Available, and the printer neither prints directly nor to "FILE:".
bool PrintProcessorCapsUsable(HANDLE printer, LPCWSTR requiredProcessor, LPCWSTR valueName);

// 103 Windows 2000, 104 XP, 106 Vista, 108 Windows 7, ... -1 anything else.
LONG OsGenerationCode();
inline constexpr LONG kGenerationVista = 106;
// Numeric on the code: the 2003 server code counts as later, -1 as earlier.
inline bool IsVistaOrLater() { return OsGenerationCode() >= kGenerationVista; }

// The document name of a spooled job, cut to chars characters; false when
// the job cannot be read.
bool JobDocumentName(HANDLE printer, DWORD jobId, LPWSTR buffer, DWORD chars);

}  // namespace kv
