// The common property-sheet library: CommonPropertySheetUIW runs a sheet
// function (a printer driver's document or device sheet) through its
// reasons, takes the pages it adds (page handles, or COMPROPSHEETUI records
// of dialog pages), shows them as one property sheet, and reports the
// results the sheet function asks for.
#include <commctrl.h>
#include <compstui.h>
#include <prsht.h>
#include <windows.h>

#include <algorithm>
#include <mutex>
#include <vector>

#include "compstui_resource.h"

#define COMPSTUI_API extern "C" __attribute__((visibility("default")))

namespace {

HINSTANCE libraryInstance = nullptr;

// One sheet being run; its address is the handle the sheet function gets.
struct HostedSheet {
  PFNPROPSHEETUI function;
  PROPSHEETUI_INFO info;
  std::vector<HPROPSHEETPAGE> pages;
};

std::mutex sheetsLock;
std::vector<HostedSheet*> liveSheets;

HostedSheet* Live(HANDLE handle) {
  std::lock_guard guard(sheetsLock);
  auto found = std::find(liveSheets.begin(), liveSheets.end(), static_cast<HostedSheet*>(handle));
  return found == liveSheets.end() ? nullptr : *found;
}

LONG CallSheet(HostedSheet& sheet, WORD reason, LPARAM lParam) {
  sheet.info.Reason = reason;
  return sheet.function(&sheet.info, lParam);
}

// A COMPROPSHEETUI's dialog pages as property-sheet pages: each page gets
// the record's user data as its parameter. The library's predefined page
// sets and tree-view pages are not offered.
LONG_PTR AddDialogPages(HostedSheet& sheet, const COMPROPSHEETUI* record) {
  if (!record || record->cbSize < sizeof *record || !record->pDlgPage ||
      reinterpret_cast<ULONG_PTR>(record->pDlgPage) <= reinterpret_cast<ULONG_PTR>(CPSUI_PDLGPAGE_TREEVIEWONLY)) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return 0;
  }
  const size_t first = sheet.pages.size();
  for (WORD i = 0; i < record->cDlgPage; ++i) {
    const DLGPAGE& dialog = record->pDlgPage[i];
    PROPSHEETPAGEW page = {};
    page.dwSize = sizeof page;
    page.hInstance = record->hInstCaller;
    page.pszTemplate = MAKEINTRESOURCEW(dialog.DlgTemplateID);
    page.pfnDlgProc = dialog.DlgProc;
    page.lParam = static_cast<LPARAM>(record->UserData);
    HPROPSHEETPAGE made = dialog.cbSize >= sizeof dialog && dialog.DlgProc ? CreatePropertySheetPageW(&page) : nullptr;
    if (!made) {
      for (size_t k = first; k < sheet.pages.size(); ++k) DestroyPropertySheetPage(sheet.pages[k]);
      sheet.pages.resize(first);
      SetLastError(ERROR_INVALID_PARAMETER);
      return 0;
    }
    sheet.pages.push_back(made);
  }
  return first < sheet.pages.size() ? reinterpret_cast<LONG_PTR>(sheet.pages[first]) : 0;
}

// The functions a sheet function calls back: add a page handle (0), add a
// COMPROPSHEETUI (3), set the result (9). 0 for anything else.
LONG_PTR CALLBACK SheetCallback(HANDLE hComPropSheet, UINT Function, LPARAM lParam1, LPARAM lParam2) {
  HostedSheet* sheet = Live(hComPropSheet);
  if (!sheet) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  switch (Function) {
    case CPSFUNC_ADD_HPROPSHEETPAGE: {
      auto page = reinterpret_cast<HPROPSHEETPAGE>(lParam1);
      if (!page) return 0;
      sheet->pages.push_back(page);
      return lParam1;
    }
    case CPSFUNC_ADD_PCOMPROPSHEETUI: return AddDialogPages(*sheet, reinterpret_cast<const COMPROPSHEETUI*>(lParam1));
    case CPSFUNC_SET_RESULT: {
      SETRESULT_INFO result = {sizeof result, 0, reinterpret_cast<HANDLE>(lParam1), static_cast<LRESULT>(lParam2)};
      return CallSheet(*sheet, PROPSHEETUI_REASON_SET_RESULT, reinterpret_cast<LPARAM>(&result)) > 0 ? 1 : 0;
    }
  }
  SetLastError(ERROR_NOT_SUPPORTED);
  return 0;
}

// A text of the header: the library's own numbered texts, the caller's
// numbered texts, or the text itself.
void HeaderText(const PROPSHEETUI_INFO_HEADER& header, WCHAR (&text)[MAX_PATH]) {
  text[0] = 0;
  if (!IS_INTRESOURCE(header.pTitle)) {
    lstrcpynW(text, header.pTitle, MAX_PATH);
  } else if (header.pTitle) {
    const UINT number = static_cast<UINT>(reinterpret_cast<ULONG_PTR>(header.pTitle));
    LoadStringW(number >= IDS_CPSUI_STRID_FIRST ? libraryInstance : header.hInst, number, text, MAX_PATH);
  }
  if (!text[0]) LoadStringW(libraryInstance, IDS_CPSUI_DOCUMENT_TITLE, text, MAX_PATH);
}

HICON HeaderIcon(const PROPSHEETUI_INFO_HEADER& header) {
  if (header.Flags & PSUIHDRF_USEHICON) return header.hIcon;
  if (!header.IconID) return nullptr;
  HINSTANCE owner = header.IconID >= IDI_CPSUI_ICONID_FIRST ? libraryInstance : header.hInst;
  return LoadIconW(owner, MAKEINTRESOURCEW(header.IconID));
}

// Shows the pages; the property sheet's answer (1 when OK was pressed).
INT_PTR ShowSheet(HostedSheet& sheet, HWND owner) {
  PROPSHEETUI_INFO_HEADER header = {};
  header.cbSize = sizeof header;
  header.hWndParent = owner;
  CallSheet(sheet, PROPSHEETUI_REASON_GET_INFO_HEADER, reinterpret_cast<LPARAM>(&header));
  WCHAR caption[MAX_PATH];
  HeaderText(header, caption);
  PROPSHEETHEADERW frame = {};
  frame.dwSize = sizeof frame;
  frame.dwFlags = PSH_USEHICON | ((header.Flags & PSUIHDRF_NOAPPLYNOW) ? PSH_NOAPPLYNOW : 0) |
                  ((header.Flags & PSUIHDRF_PROPTITLE) ? PSH_PROPTITLE : 0);
  frame.hwndParent = owner;
  frame.hInstance = libraryInstance;
  frame.hIcon = HeaderIcon(header);
  frame.pszCaption = caption;
  frame.nPages = static_cast<UINT>(sheet.pages.size());
  frame.phpage = sheet.pages.data();
  INT_PTR answer = PropertySheetW(&frame);
  sheet.pages.clear();  // the property sheet released them
  return answer;
}

}  // namespace

COMPSTUI_API BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) {
    libraryInstance = instance;
    INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_STANDARD_CLASSES | ICC_TAB_CLASSES};
    InitCommonControlsEx(&controls);
  }
  return TRUE;
}

COMPSTUI_API LONG WINAPI CommonPropertySheetUIW(HWND hWndOwner, PFNPROPSHEETUI pfnPropSheetUI, LPARAM lParam,
                                                LPDWORD pResult) {
  if (!pfnPropSheetUI) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return -1;
  }
  auto* sheet = new HostedSheet{pfnPropSheetUI, {}, {}};
  sheet->info.cbSize = sizeof sheet->info;
  sheet->info.Version = 0x0100;
  sheet->info.hComPropSheet = sheet;
  sheet->info.pfnComPropSheet = SheetCallback;
  sheet->info.lParamInit = lParam;
  sheet->info.Result = CPSUI_CANCEL;
  {
    std::lock_guard guard(sheetsLock);
    liveSheets.push_back(sheet);
  }
  LONG answer = -1;
  if (CallSheet(*sheet, PROPSHEETUI_REASON_INIT, lParam) > 0) {
    INT_PTR shown = sheet->pages.empty() ? -1 : ShowSheet(*sheet, hWndOwner);
    if (shown > 0) {
      SETRESULT_INFO result = {sizeof result, 0, sheet->info.hComPropSheet, CPSUI_OK};
      CallSheet(*sheet, PROPSHEETUI_REASON_SET_RESULT, reinterpret_cast<LPARAM>(&result));
    }
    CallSheet(*sheet, PROPSHEETUI_REASON_DESTROY, shown > 0);
    answer = shown < 0 ? -1 : shown > 0 ? CPSUI_OK : CPSUI_CANCEL;
  }
  for (HPROPSHEETPAGE page : sheet->pages) DestroyPropertySheetPage(page);
  {
    std::lock_guard guard(sheetsLock);
    liveSheets.erase(std::find(liveSheets.begin(), liveSheets.end(), sheet));
  }
  if (pResult) *pResult = static_cast<DWORD>(sheet->info.Result);
  delete sheet;
  return answer;
}
