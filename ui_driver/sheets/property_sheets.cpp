// The two sheet functions the common property-sheet library calls, and the
// sheet's context behind them: made at the library's initialisation call in
// a private heap, with the working settings image the pages edit, the item
// tables in a second heap, and the pages added to the library's sheet; on
// OK the working image becomes the caller's DEVMODE or the printer's stored
// settings.
#include <cstring>

#include "labels/label_pages.h"
#include "maintenance/maintenance_dialogs.h"
#include "maintenance/utility_page.h"
#include "sheets/document_pages.h"
#include "sheets/isolation.h"
#include "sheets/item_tables.h"
#include "sheets/sheet_context.h"
#include "sheets/sheets_resource.h"
#include "ui_driver.h"

namespace kv::ui {
namespace {

// DeclarePages copies this name into the context, and BuildHelpPath joins it to the driver
// directory.
constexpr WCHAR kHelpFileName[] = u"QDLBPD7.CHM";
constexpr WORD kSheetIcon = 64062;         // the library's printer icon
constexpr UINT kDeviceSheetTitle = 64717;  // the library's own text
// Written into every COMPROPSHEETUI record.
constexpr WORD kCallerVersion = 0x030A;
// From this generation on, AddPages creates dialog pages directly.
constexpr LONG kGenerationXP = 104;

struct PageTemplate {
  DLGPROC procedure;
  WORD templateId;
};
// The label page comes first; ReportSheetOk reports the result through page 0.
constexpr PageTemplate kDocumentPages[] = {
    {LabelPageProc, IDD_LABEL_PAGE}, {GraphicsPageProc, IDD_GRAPHICS_PAGE}, {OptionsPageProc, IDD_OPTIONS_PAGE}};
constexpr WORD kUserLabelPageTemplate = 124;  // in labels.rc
constexpr WORD kUtilityPageTemplate = 117;    // in utility.rc
constexpr PageTemplate kDevicePages[] = {{UserLabelPageProc, kUserLabelPageTemplate},
                                         {UtilityPageProc, kUtilityPageTemplate}};

// ---- The context ---------------------------------------------------------------------

void DestroyContext(SheetContext* context) {
  // The heap is read before it is destroyed, because the context lives inside it. The tables' own
  // heap is released first. Callers must drop the pointer afterwards.
  HANDLE heap = context->heap;
  ReleaseTables(context->tables);
  HeapDestroy(heap);  // the context goes with it
}

// The printer's name from its handle (PRINTER_INFO_1), when the header has none.
void ReadPrinterName(SheetContext& context) {
  DWORD needed = 0;
  // The first call only asks for the size. A size of 0 leaves the name as it was.
  GetPrinterW(context.printer, 1, nullptr, 0, &needed);
  if (needed == 0) return;
  auto* info = static_cast<PRINTER_INFO_1W*>(HeapAlloc(context.heap, HEAP_ZERO_MEMORY, needed));
  if (!info) return;
  if (GetPrinterW(context.printer, 1, reinterpret_cast<LPBYTE>(info), needed, &needed) && info->pName)
    lstrcpynW(context.printerName, info->pName, kPathChars);
  HeapFree(context.heap, 0, info);
}

void TakePrinterName(SheetContext& context, LPCWSTR name) {
  // An explicit name wins. Without a name or a handle, the zeroed name stays empty.
  if (name)
    lstrcpynW(context.printerName, name, kPathChars);
  else if (context.printer)
    ReadPrinterName(context);
}

// On Windows 2000 the Printers folder asks for the user's defaults through a
// plain document sheet: its own process, one DEVMODE buffer for both ends.
bool IsPrintersFolderDefaults(const DOCUMENTPROPERTYHEADER& header) {
  // This case needs generation code 103, the same buffer for input and output, and no output size.
  if (OsGenerationCode() != 103 || header.pdmIn != header.pdmOut || header.cbOut != 0) return false;
  WCHAR module[MAX_PATH], expected[MAX_PATH];
  if (!GetModuleFileNameW(nullptr, module, MAX_PATH)) return false;
  UINT length = GetWindowsDirectoryW(expected, MAX_PATH);
  // The 14 covers the 13 characters of "\\explorer.exe" and the terminator.
  if (length == 0 || length + 14 >= MAX_PATH) return false;
  lstrcatW(expected, u"\\explorer.exe");
  return lstrcmpiW(module, expected) == 0;
}

bool ResolveWorking(SheetContext& context, const DEVMODEW* input, DWORD mode) {
  ResolveRequest request = {&context.working, sizeof context.working, input,           DevmodeBytes(input),
                            context.printer,  context.printerName,    kCallerDocument, mode};
  // Only a return of 1 counts as resolved.
  return ResolveSettings(request) == 1;
}

void DeclarePages(SheetContext& context) {
  // A device sheet gets its two pages, every other kind the three document pages; every declared
  // page is a dialog page.
  const PageTemplate* pages = context.kind == SheetKind::Device ? kDevicePages : kDocumentPages;
  const int count = context.kind == SheetKind::Device ? int(std::size(kDevicePages)) : int(std::size(kDocumentPages));
  for (int i = 0; i < count; ++i) {
    PageDescriptor& page = context.pages[i];
    page.kind = kPageDialog;
    page.dialogProc = pages[i].procedure;
    page.templateId = pages[i].templateId;
    page.instance = driverInstance;
  }
  context.pageCount = count;
  lstrcpyW(context.helpFileName, kHelpFileName);
}

// The help file lies in the version folder "3" of the local driver directory.
void BuildHelpPath(SheetContext& context) {
  WCHAR directory[kPathChars];
  DWORD needed = 0;
  // sizeof gives bytes, as the call expects. On failure the help path stays empty.
  if (!GetPrinterDriverDirectoryW(nullptr, nullptr, 1, reinterpret_cast<LPBYTE>(directory), sizeof directory, &needed))
    return;
  // A driver directory so long that the path would not fit leaves no help path.
  if (lstrlenW(directory) + lstrlenW(u"\\3\\") + lstrlenW(context.helpFileName) >= kPathChars) return;
  wsprintfW(context.helpPath, u"%s\\3\\%s", directory, context.helpFileName);
}

// Builds page index's COMPROPSHEETUI and DLGPAGE. They cover the option items added since
// firstItem, carry the context as user data, and set the permission flag from the sheet, where
// non-dialog pages may force or forbid it.
void FillPageRecords(SheetContext& context, int index, int firstItem) {
  const PageDescriptor& page = context.pages[index];
  const bool dialog = page.kind == kPageDialog;
  COMPROPSHEETUI& entry = context.pageEntries[index];
  entry.cbSize = sizeof entry;
  entry.Flags = (dialog ? 0 : CPSUIF_ABOUT_CALLBACK) | (context.permission ? CPSUIF_UPDATE_PERMISSION : 0);
  if (!dialog && (page.entryFlags & kEntryForcePermission)) entry.Flags |= CPSUIF_UPDATE_PERMISSION;
  if (!dialog && (page.entryFlags & kEntryForbidPermission)) entry.Flags &= ~CPSUIF_UPDATE_PERMISSION;
  entry.hInstCaller = driverInstance;
  entry.pCallerName = dialog ? const_cast<LPWSTR>(u"") : page.callerName;
  entry.UserData = reinterpret_cast<ULONG_PTR>(&context);
  entry.pHelpFile = context.helpPath;
  entry.pfnCallBack = dialog ? nullptr : page.callback;
  const ItemTable& items = context.tables.table[kItems];
  entry.pOptItem = reinterpret_cast<POPTITEM>(items.base) + firstItem;
  // For example, firstItem 1 and used 2 give one item: the placeholder added for this page.
  entry.cOptItem = static_cast<WORD>(items.used - firstItem);
  // Kinds from kPageOptionItems up use their own DLGPAGE. Lower kinds pass the kind value itself
  // in place of a pointer.
  if (page.kind >= kPageOptionItems) {
    entry.pDlgPage = &context.dialogPages[index];
    entry.cDlgPage = 1;
  } else {
    entry.pDlgPage = reinterpret_cast<PDLGPAGE>(static_cast<ULONG_PTR>(page.kind));  // a predefined set
  }
  entry.IconID = dialog ? 0 : page.icon;
  entry.pOptItemName = dialog ? const_cast<LPWSTR>(u"") : page.optionItemName;
  entry.CallerVersion = kCallerVersion;
  entry.OptItemVersion = 0;

  DLGPAGE& dialogPage = context.dialogPages[index];
  dialogPage.cbSize = sizeof dialogPage;
  dialogPage.Flags = 0;
  dialogPage.DlgProc = dialog ? page.dialogProc : nullptr;
  dialogPage.pTabName = dialog ? nullptr : page.tabName;
  dialogPage.DlgTemplateID = dialog ? page.templateId : 0xFFFF;
  dialogPage.IconID = 0;
}

// Creating the context (initialise reason): null when it cannot be made.
SheetContext* CreateContext(bool device, LPARAM header) {
  // Both headers begin with their size, so it is checked before the rest is read.
  if (!header) return nullptr;
  const WORD headerSize = *reinterpret_cast<const WORD*>(header);  // both headers begin with their size
  if (headerSize < (device ? sizeof(DEVICEPROPERTYHEADER) : sizeof(DOCUMENTPROPERTYHEADER))) return nullptr;
  HANDLE heap = HeapCreate(0, kSheetContextSize, 0);
  if (!heap) return nullptr;
  auto* context = static_cast<SheetContext*>(HeapAlloc(heap, HEAP_ZERO_MEMORY, kSheetContextSize));
  if (!context) {
    HeapDestroy(heap);
    return nullptr;
  }
  // The two self pointers and the size are what ValidContext checks later.
  context->self = context->selfAtEnd = context;
  context->size = kSheetContextSize;
  context->heap = heap;

  bool resolved;
  if (device) {
    const auto& deviceHeader = *reinterpret_cast<const DEVICEPROPERTYHEADER*>(header);
    context->printer = deviceHeader.hPrinter;
    TakePrinterName(*context, deviceHeader.pszPrinterName);
    context->kind = SheetKind::Device;
    // DPS_NOPERMISSION clears permission, and every page then locks its controls.
    context->permission = !(deviceHeader.Flags & DPS_NOPERMISSION);
    resolved = ResolveWorking(*context, nullptr, kResolveCopyImage);
  } else {
    const auto& documentHeader = *reinterpret_cast<const DOCUMENTPROPERTYHEADER*>(header);
    context->printer = documentHeader.hPrinter;
    TakePrinterName(*context, documentHeader.pszPrinterName);
    const DWORD mode = documentHeader.fMode;
    context->callerMode = mode;
    // DM_ADVANCED wins over DM_USER_DEFAULT.
    context->kind = (mode & DM_ADVANCED)       ? SheetKind::Advanced
                    : (mode & DM_USER_DEFAULT) ? SheetKind::UserDefault
                                               : SheetKind::Document;
    if (context->kind == SheetKind::Document && IsPrintersFolderDefaults(documentHeader))
      context->kind = SheetKind::UserDefault;
    context->permission = !(mode & DM_NOPERMISSION);
    // A caller's DEVMODE is merged into the copied image.
    resolved = ResolveWorking(*context, documentHeader.pdmIn,
                              documentHeader.pdmIn ? kResolveCopyImage | kResolveMerge : kResolveCopyImage);
  }
  if (!resolved) {
    DestroyContext(context);
    return nullptr;
  }
  // A snapshot of the resolved settings before any page edits them.
  context->initial = context->working;
  DeclarePages(*context);
  int dialogPages = 0;
  // The table capacities follow the number of dialog pages, one placeholder item each.
  for (int i = 0; i < context->pageCount; ++i) dialogPages += context->pages[i].kind == kPageDialog;
  if (!AllocateTables(context->tables, dialogPages)) {
    DestroyContext(context);
    return nullptr;
  }
  InitLabelPageState(*context);
  InitMaintenanceDialogState(*context);
  InitUtilityPageState(*context);
  BuildHelpPath(*context);
  for (int i = 0; i < context->pageCount; ++i) {
    // The item count before this page's additions marks where its items begin.
    const int firstItem = context->tables.table[kItems].used;
    if (context->pages[i].kind == kPageDialog) AddPlaceholderItem(context->tables, i);
    // The error is checked after each page. The first error shows the box, frees everything and
    // fails the initialisation.
    if (context->tables.error != kBuildOk) {
      ShowBuildError(context->tables);
      DestroyContext(context);
      return nullptr;
    }
    FillPageRecords(*context, i, firstItem);
  }
  // Marks the tables closed once every page's records are filled.
  context->tables.error = kTablesClosed;
  return context;
}

// Adding the pages to the library's sheet: directly made pages from XP on
// (or for pages with flags), COMPROPSHEETUI records otherwise.
bool AddPages(SheetContext& context) {
  const bool direct = OsGenerationCode() >= kGenerationXP;
  for (int i = 0; i < context.pageCount; ++i) {
    const PageDescriptor& page = context.pages[i];
    LONG_PTR handle = 0;
    // Before XP, a dialog page is created directly only when it has flags; otherwise its
    // COMPROPSHEETUI record goes to the library.
    if (page.kind == kPageDialog && (direct || page.flags != 0)) {
      PROPSHEETPAGEW description = {};
      description.dwSize = sizeof description;
      description.dwFlags =
          ((page.flags & kPageHasHelp) ? PSP_HASHELP : 0) | ((page.flags & kPageTabIcon) ? PSP_USEICONID : 0);
      description.hInstance = (page.flags & kPageForeignTemplate) ? page.instance : driverInstance;
      description.pszTemplate = MAKEINTRESOURCEW(page.templateId);
      description.pszIcon = MAKEINTRESOURCEW(page.iconId);
      description.pfnDlgProc = page.dialogProc;
      description.lParam = reinterpret_cast<LPARAM>(&context);
      HPROPSHEETPAGE made = IsolationAwareCreatePropertySheetPageW(&description);
      if (made) {
        handle = context.callback(context.sheetHandle, CPSFUNC_ADD_HPROPSHEETPAGE, reinterpret_cast<LPARAM>(made), 0);
        // The library did not take the page, so it is destroyed here.
        if (!handle) DestroyPropertySheetPage(made);
      }
    } else {
      handle = context.callback(context.sheetHandle, CPSFUNC_ADD_PCOMPROPSHEETUI,
                                reinterpret_cast<LPARAM>(&context.pageEntries[i]), 0);
    }
    // The first refused page stops the adding; Initialise then destroys the context.
    if (!handle) return false;
    context.pageHandles[i] = reinterpret_cast<HANDLE>(handle);
  }
  return true;
}

// ---- Reasons ---------------------------------------------------------------------------

LONG Initialise(PROPSHEETUI_INFO& info, bool device) {
  // Without the library's callback, no page can be added. Every failure returns -1, with nothing
  // left allocated.
  if (!info.pfnComPropSheet) return -1;
  SheetContext* context = CreateContext(device, info.lParamInit);
  if (!context) return -1;
  context->callback = info.pfnComPropSheet;
  context->sheetHandle = info.hComPropSheet;
  if (!AddPages(*context)) {
    DestroyContext(context);
    return -1;
  }
  // Later reasons find the context through this user data.
  info.UserData = reinterpret_cast<ULONG_PTR>(context);
  return 1;
}

LONG InfoHeader(const SheetContext&, LPARAM lParam, bool device) {
  auto* header = reinterpret_cast<PROPSHEETUI_INFO_HEADER*>(lParam);
  if (!header) return -1;
  // No Apply button, and the title is shown as a property title. Only the device sheet names a
  // title resource; a document sheet gets an empty one.
  header->Flags = PSUIHDRF_NOAPPLYNOW | PSUIHDRF_PROPTITLE;
  header->pTitle = device ? MAKEINTRESOURCEW(kDeviceSheetTitle) : const_cast<LPWSTR>(u"");
  header->hInst = driverInstance;
  header->IconID = kSheetIcon;
  return 1;
}

LONG SetResult(PROPSHEETUI_INFO& info, SheetContext& context, LPARAM lParam, bool device) {
  const auto* result = reinterpret_cast<const SETRESULT_INFO*>(lParam);
  if (!result) return -1;
  // Settings are written only on OK. The result itself is handed back whatever it is.
  if (result->Result == CPSUI_OK) {
    if (device) {
      RebuildStandardFields(context.working, context.printerName);
      // The change is announced only when storing succeeds.
      if (StoreDeviceSettings(context.working, context.printer)) AnnounceDevmodeChange(context.printerName);
    } else {
      const auto* header = reinterpret_cast<const DOCUMENTPROPERTYHEADER*>(info.lParamInit);
      // The caller's buffer is written only when it exists and DM_UPDATE or DM_COPY was asked for;
      // kDriverDevmodeSize bytes are copied.
      if (header && header->pdmOut && (context.callerMode & (DM_UPDATE | DM_COPY))) {
        RebuildStandardFields(context.working, context.printerName);
        std::memcpy(header->pdmOut, &context.working.devmode, kDriverDevmodeSize);
      }
    }
  }
  info.Result = static_cast<ULONG_PTR>(result->Result);
  return 1;
}

LONG SheetReason(PPROPSHEETUI_INFO info, LPARAM lParam, bool device) {
  if (info->Reason == PROPSHEETUI_REASON_INIT) return Initialise(*info, device);
  // Every reason after INIT needs the context stored by Initialise; an invalid one answers -1, as
  // do unknown reasons.
  SheetContext* context = ValidContext(info->UserData);
  if (!context) return -1;
  switch (info->Reason) {
    case PROPSHEETUI_REASON_GET_INFO_HEADER: return InfoHeader(*context, lParam, device);
    case PROPSHEETUI_REASON_DESTROY:
      DestroyContext(context);
      // Cleared so a later reason cannot reach the freed context.
      info->UserData = 0;
      return 1;
    case PROPSHEETUI_REASON_SET_RESULT: return SetResult(*info, *context, lParam, device);
  }
  return -1;
}

}  // namespace

SheetContext* ValidContext(ULONG_PTR candidate) {
  auto* context = reinterpret_cast<SheetContext*>(candidate);
  // Null is rejected, and so is any value whose self pointers or size do not match what
  // CreateContext wrote.
  if (!context || context->self != context || context->selfAtEnd != context || context->size != kSheetContextSize)
    return nullptr;
  return context;
}

void ReportSheetOk(const SheetContext& context) {
  // Only when page 0 is a dialog page and the library's callback is known.
  if (context.pageCount < 1 || context.pages[0].kind != kPageDialog || !context.callback) return;
  context.callback(context.sheetHandle, CPSFUNC_SET_RESULT, reinterpret_cast<LPARAM>(context.pageHandles[0]), CPSUI_OK);
}

}  // namespace kv::ui

LONG WINAPI DrvDocumentPropertySheets(PPROPSHEETUI_INFO pPSUIInfo, LPARAM lParam) {
  if (!pPSUIInfo) {
    // A null info asks for the settings without a sheet. The header must be present and at least
    // its full size.
    auto header = reinterpret_cast<PDOCUMENTPROPERTYHEADER>(lParam);
    if (!header || header->cbSize < sizeof *header) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return -1;
    }
    return DocumentPropertiesWithoutSheet(*header);
  }
  return kv::ui::SheetReason(pPSUIInfo, lParam, false);
}

LONG WINAPI DrvDevicePropertySheets(PPROPSHEETUI_INFO pPSUIInfo, LPARAM lParam) {
  // The device sheet has no call without a sheet, so a null info is refused.
  if (!pPSUIInfo) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return -1;
  }
  return kv::ui::SheetReason(pPSUIInfo, lParam, true);
}
