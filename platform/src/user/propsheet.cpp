// Property sheets as the common controls run them: pages made from dialog
// templates and created when first shown, the tab control that switches
// between them, and the OK, Cancel and Apply buttons with the page
// notifications. A page answers a notification through DWLP_MSGRESULT and
// a TRUE return from its dialog procedure:
//   PSN_KILLACTIVE  TRUE keeps the sheet on the page;
//   PSN_APPLY       PSNRET_INVALID shows the page and keeps the sheet open,
//                   PSNRET_INVALID_NOCHANGEPAGE keeps it open on the current page;
//   PSN_SETACTIVE   -1 refuses to be shown;
//   PSN_QUERYCANCEL TRUE keeps the sheet open.
#include <algorithm>
#include <cstring>
#include <set>
#include <unordered_map>

#include "template.h"
#include "window.h"

// The copy holds at least sizeof(PROPSHEETPAGEW) zeroed bytes, so page() can read every field even
// when the caller's dwSize is smaller. It also holds all dwSize bytes, so any extra data the
// caller put after the structure reaches the page through WM_INITDIALOG.
struct _PSP {
  std::vector<unsigned char> copy;  // the caller's structure, as pages get it in WM_INITDIALOG
  PROPSHEETPAGEW& page() { return *reinterpret_cast<PROPSHEETPAGEW*>(copy.data()); }
};

namespace platform::user {
namespace {

std::mutex pagesLock;
// Handles made by CreatePropertySheetPageW and not yet destroyed. DestroyPropertySheetPage and
// PropertySheetW reject any handle missing from this set.
std::set<HPROPSHEETPAGE>& LivePages() {
  static auto* pages = new std::set<HPROPSHEETPAGE>;
  return *pages;
}

// One per PropertySheetW call, found from its window through the sheets map. pages and windows
// have the same length, and a window slot stays null until its page is first shown. current is -1
// until a page has been shown.
struct Sheet {
  PROPSHEETHEADERW header{};
  std::vector<HPROPSHEETPAGE> pages;
  std::vector<HWND> windows;
  int current = -1;
  bool applied = false;
  INT_PTR restart = 0;  // ID_PSRESTARTWINDOWS or ID_PSREBOOTSYSTEM once a page asks
  bool done = false;
  HWND hwnd = nullptr, tab = nullptr;
  // The client position of each page's top-left corner, worked out in WM_INITDIALOG from the tab
  // control.
  PagePlacement area{0, 0};
};

std::mutex sheetsLock;
// Entries are added in WM_INITDIALOG and removed in WM_DESTROY. Outside that span SheetOf returns
// null and SheetProcedure ignores the message.
std::unordered_map<HWND, Sheet*> sheets;

Sheet* SheetOf(HWND hwnd) {
  std::lock_guard guard(sheetsLock);
  auto found = sheets.find(hwnd);
  return found == sheets.end() ? nullptr : found->second;
}

// An in-memory template carries no length, so 1 MiB is passed as the size. A resource template
// gets its real size.
bool PageTemplate(HPROPSHEETPAGE handle, const void*& data, size_t& size) {
  PROPSHEETPAGEW& page = handle->page();
  if (page.dwFlags & PSP_DLGINDIRECT) {
    data = page.pResource, size = 1 << 20;
    return data != nullptr;
  }
  ResourceData resource;
  if (!FindModuleResource(page.hInstance, RT_DIALOG, page.pszTemplate, resource)) return false;
  data = resource.data, size = resource.size;
  return true;
}

// Takes a string or a resource id. Resource strings are read into a 256-unit buffer, and a failed
// LoadStringW yields an empty string.
std::u16string LoadText(HINSTANCE instance, LPCWSTR text) {
  if (!text) return {};
  if (!IS_INTRESOURCE(text)) return text;
  WCHAR buffer[256];
  int length = LoadStringW(instance, static_cast<UINT>(reinterpret_cast<ULONG_PTR>(text)), buffer, 256);
  return std::u16string(buffer, static_cast<size_t>(std::max(length, 0)));
}

// An explicit PSP_USETITLE title wins. Otherwise the dialog template's caption is used, and the
// title is empty if the template cannot be read.
std::u16string PageTitle(HPROPSHEETPAGE handle) {
  PROPSHEETPAGEW& page = handle->page();
  if (page.dwFlags & PSP_USETITLE) return LoadText(page.hInstance, page.pszTitle);
  const void* data = nullptr;
  size_t size = 0;
  SIZE units{};
  std::u16string caption;
  FontSpec font;
  if (PageTemplate(handle, data, size)) TemplateInfo(data, size, units, caption, font);
  return caption;
}

// Returns the page's answer. A page that was never created, or has been destroyed, answers 0, so
// it never refuses anything.
LRESULT Notify(Sheet& sheet, HWND page, UINT code, LPARAM lParam) {
  if (!page || !Find(page)) return 0;
  PSHNOTIFY notify{{sheet.hwnd, 0, code}, lParam};
  return SendMessageW(page, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&notify));
}

// Pages are created lazily. A PSPCB_CREATE callback that returns 0 refuses creation. The dialog's
// create parameter points at the stored copy of the page structure. A failed creation leaves the
// slot null, so a later call tries again.
bool CreatePage(Sheet& sheet, size_t index) {
  if (sheet.windows[index]) return true;
  HPROPSHEETPAGE handle = sheet.pages[index];
  PROPSHEETPAGEW& page = handle->page();
  if ((page.dwFlags & PSP_USECALLBACK) && page.pfnCallback && !page.pfnCallback(nullptr, PSPCB_CREATE, &page))
    return false;
  const void* data = nullptr;
  size_t size = 0;
  if (!PageTemplate(handle, data, size)) return false;
  HWND window = CreateDialogFromTemplate(page.hInstance, data, size, sheet.hwnd, page.pfnDlgProc,
                                         reinterpret_cast<LPARAM>(&page), NameOf(page.pszTemplate), &sheet.area);
  sheet.windows[index] = window;
  return window != nullptr;
}

// The steps run in this order: reject the page already shown or an out-of-range index, let the old
// page refuse through PSN_KILLACTIVE (only when killCurrent), create the new page, let it refuse
// through PSN_SETACTIVE, then swap visibility. If the new page refuses, the old one stays current
// and visible. Focus moves to the new page's first tab stop only when it was in the old page or
// nowhere, and only while the sheet is visible.
bool ShowPage(Sheet& sheet, int index, bool killCurrent) {
  if (index == sheet.current || index < 0 || static_cast<size_t>(index) >= sheet.pages.size()) return false;
  HWND old = sheet.current >= 0 ? sheet.windows[static_cast<size_t>(sheet.current)] : nullptr;
  if (killCurrent && old && Notify(sheet, old, PSN_KILLACTIVE, 0)) return false;
  if (!CreatePage(sheet, static_cast<size_t>(index))) return false;
  HWND page = sheet.windows[static_cast<size_t>(index)];
  if (Notify(sheet, page, PSN_SETACTIVE, 0) == -1) return false;
  HWND focus = GetFocus();
  bool focusInOld = !focus || (old && (focus == old || IsChild(old, focus)));
  if (old) SetVisible(old, false);
  SetWindowPos(page, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);  // over the tab control
  SetVisible(page, true);
  sheet.current = index;
  // Keeps the tab strip's selection in step with the page shown.
  SendMessageW(sheet.tab, TCM_SETCURSEL, static_cast<WPARAM>(index), 0);
  if (focusInOld && IsWindowVisible(sheet.hwnd)) {
    if (HWND first = GetNextDlgTabItem(page, nullptr, FALSE)) DialogSetFocus(first);
  }
  return true;
}

// Returns null before any page has been shown.
HWND CurrentPage(const Sheet& sheet) {
  return sheet.current >= 0 ? sheet.windows[static_cast<size_t>(sheet.current)] : nullptr;
}

// The current page gets PSN_KILLACTIVE first, then each created page gets PSN_APPLY in order.
// Pages never shown get none. closing is TRUE for OK and FALSE for Apply. The first page that
// answers invalid stops the loop. PSNRET_INVALID also switches to that page, without another
// PSN_KILLACTIVE.
bool Apply(Sheet& sheet, bool closing) {
  if (Notify(sheet, CurrentPage(sheet), PSN_KILLACTIVE, 0)) return false;
  for (size_t i = 0; i < sheet.windows.size(); ++i) {
    if (!sheet.windows[i]) continue;
    LRESULT result = Notify(sheet, sheet.windows[i], PSN_APPLY, closing);
    if (result == PSNRET_INVALID) {
      ShowPage(sheet, static_cast<int>(i), false);
      return false;
    }
    if (result == PSNRET_INVALID_NOCHANGEPAGE) return false;
  }
  sheet.applied = true;
  EnableWindow(GetDlgItem(sheet.hwnd, IDC_PS_APPLYNOW), FALSE);
  return true;
}

// The sheet's answer: saved changes (1, or the restart a page asked for),
// else 0.
INT_PTR Result(const Sheet& sheet) { return sheet.applied ? (sheet.restart ? sheet.restart : 1) : 0; }

// done is set first, so PSM_GETRESULT and PSM_GETCURRENTPAGEHWND see the sheet as closed from then
// on. A modeless sheet is destroyed, and a modal one ends with Result.
void Close(Sheet& sheet) {
  sheet.done = true;
  if (sheet.header.dwFlags & PSH_MODELESS) DestroyWindow(sheet.hwnd);
  else EndDialog(sheet.hwnd, Result(sheet));
}

// Only the current page is asked through PSN_QUERYCANCEL. Every page slot then gets PSN_RESET, and
// Notify skips the empty ones.
void Cancel(Sheet& sheet) {
  if (Notify(sheet, CurrentPage(sheet), PSN_QUERYCANCEL, 0)) return;
  for (HWND page : sheet.windows) Notify(sheet, page, PSN_RESET, FALSE);
  Close(sheet);
}

// A dialog procedure that returns TRUE makes its DWLP_MSGRESULT value the result of the
// SendMessage, which is how every PSM_ answer reaches its caller.
LRESULT Answer(HWND hwnd, LRESULT value) {
  SetWindowLongPtrW(hwnd, DWLP_MSGRESULT, value);
  return TRUE;
}

// For WM_INITDIALOG, lParam is the Sheet that PropertySheetW created. Registering it in the map
// lets every later message find it.
INT_PTR CALLBACK SheetProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    auto* sheet = reinterpret_cast<Sheet*>(lParam);
    sheet->hwnd = hwnd;
    sheet->tab = GetDlgItem(hwnd, IDC_PS_TABCONTROL);
    {
      std::lock_guard guard(sheetsLock);
      sheets[hwnd] = sheet;
    }
    RECT tab{};
    GetWindowRect(sheet->tab, &tab);
    POINT origin{tab.left, tab.top};
    ScreenToClient(hwnd, &origin);
    // Pages sit 4 dialog units right of and 16 below the tab control's corner, leaving room for
    // the tab strip. This matches the 8 and 20 units that SheetTemplate adds around the largest
    // page.
    RECT margin{4, 16, 0, 0};
    MapDialogRect(hwnd, &margin);
    sheet->area = {origin.x + margin.left, origin.y + margin.top};
    for (size_t i = 0; i < sheet->pages.size(); ++i) {
      std::u16string title = PageTitle(sheet->pages[i]);
      TCITEMW item{TCIF_TEXT, 0, 0, title.data(), 0, -1, 0};
      SendMessageW(sheet->tab, TCM_INSERTITEMW, i, reinterpret_cast<LPARAM>(&item));
    }
    int start = 0;
    // Compares against each page's title and does not stop at a match, so the last page with that
    // title wins. If no title matches, page 0 is shown.
    if (sheet->header.dwFlags & PSH_USEPSTARTPAGE) {
      std::u16string wanted = LoadText(sheet->header.hInstance, sheet->header.pStartPage);
      for (size_t i = 0; i < sheet->pages.size(); ++i)
        if (PageTitle(sheet->pages[i]) == wanted) start = static_cast<int>(i);
    } else if (sheet->header.nStartPage < sheet->pages.size()) {
      start = static_cast<int>(sheet->header.nStartPage);
    }
    // If the chosen start page refuses, page 0 is tried once.
    if (!ShowPage(*sheet, start, false) && start != 0) ShowPage(*sheet, 0, false);
    if (sheet->header.dwFlags & PSH_USECALLBACK && sheet->header.pfnCallback)
      sheet->header.pfnCallback(hwnd, PSCB_INITIALIZED, 0);
    // Returning FALSE stops the dialog manager from setting focus itself.
    return FALSE;
  }
  Sheet* sheet = SheetOf(hwnd);
  if (!sheet) return FALSE;
  switch (message) {
    case WM_COMMAND:
      switch (LOWORD(wParam)) {
        case IDOK:
          // Closes only when every created page accepts PSN_APPLY.
          if (Apply(*sheet, TRUE)) Close(*sheet);
          return TRUE;
        case IDCANCEL: Cancel(*sheet); return TRUE;
        case IDC_PS_APPLYNOW: Apply(*sheet, FALSE); return TRUE;
        case IDHELP: Notify(*sheet, CurrentPage(*sheet), PSN_HELP, 0); return TRUE;
      }
      return FALSE;
    case WM_NOTIFY: {
      auto* header = reinterpret_cast<NMHDR*>(lParam);
      // Only the tab control's notifications are handled here; all others return FALSE.
      if (header->hwndFrom != sheet->tab) return FALSE;
      if (header->code == TCN_SELCHANGING) {
        // Leaving the page: it may refuse.
        return Answer(hwnd, Notify(*sheet, CurrentPage(*sheet), PSN_KILLACTIVE, 0) ? TRUE : FALSE);
      }
      if (header->code == TCN_SELCHANGE) {
        int wanted = static_cast<int>(SendMessageW(sheet->tab, TCM_GETCURSEL, 0, 0));
        // If the chosen page refuses, the tab selection goes back to the current page.
        if (!ShowPage(*sheet, wanted, false)) SendMessageW(sheet->tab, TCM_SETCURSEL, static_cast<WPARAM>(sheet->current), 0);
      }
      return FALSE;
    }
    case PSM_CHANGED: EnableWindow(GetDlgItem(hwnd, IDC_PS_APPLYNOW), TRUE); return Answer(hwnd, TRUE);
    case PSM_UNCHANGED: EnableWindow(GetDlgItem(hwnd, IDC_PS_APPLYNOW), FALSE); return Answer(hwnd, TRUE);
    // A page handle in lParam takes precedence over the index in wParam. Here the current page
    // gets PSN_KILLACTIVE, which a tab click already sent through TCN_SELCHANGING.
    case PSM_SETCURSEL: {
      int index = static_cast<int>(wParam);
      if (lParam)
        for (size_t i = 0; i < sheet->pages.size(); ++i)
          if (sheet->pages[i] == reinterpret_cast<HPROPSHEETPAGE>(lParam)) index = static_cast<int>(i);
      return Answer(hwnd, ShowPage(*sheet, index, true));
    }
    // Null once the sheet has closed.
    case PSM_GETCURRENTPAGEHWND: return Answer(hwnd, reinterpret_cast<LRESULT>(sheet->done ? nullptr : CurrentPage(*sheet)));
    case PSM_GETTABCONTROL: return Answer(hwnd, reinterpret_cast<LRESULT>(sheet->tab));
    case PSM_INDEXTOHWND:
      return Answer(hwnd, wParam < sheet->windows.size() ? reinterpret_cast<LRESULT>(sheet->windows[wParam]) : 0);
    case PSM_HWNDTOINDEX: {
      auto at = std::find(sheet->windows.begin(), sheet->windows.end(), reinterpret_cast<HWND>(wParam));
      return Answer(hwnd, at == sheet->windows.end() ? -1 : at - sheet->windows.begin());
    }
    // Asks each created page in turn and stops at the first nonzero answer.
    case PSM_QUERYSIBLINGS:
      for (HWND page : sheet->windows)
        if (page)
          if (LRESULT answer = SendMessageW(page, PSM_QUERYSIBLINGS, wParam, lParam)) return Answer(hwnd, answer);
      return Answer(hwnd, 0);
    // Disables Cancel and relabels OK. It answers 0.
    case PSM_CANCELTOCLOSE:
      EnableWindow(GetDlgItem(hwnd, IDCANCEL), FALSE);
      SetDlgItemTextW(hwnd, IDOK, u"閉じる");
      return Answer(hwnd, 0);
    // The restart flags accumulate, but Result reports them only if changes were applied.
    case PSM_RESTARTWINDOWS: sheet->restart |= ID_PSRESTARTWINDOWS; return Answer(hwnd, 0);
    case PSM_REBOOTSYSTEM: sheet->restart |= ID_PSREBOOTSYSTEM; return Answer(hwnd, 0);
    case PSM_APPLY: return Answer(hwnd, Apply(*sheet, FALSE));
    case PSM_PRESSBUTTON: {
      // Indexed by the PSBTN_ value. The wizard buttons 0..2 map to 0 and are excluded by the
      // range check. Posting the click means it is handled after the current message returns.
      static const int buttons[] = {0, 0, 0, IDOK, IDC_PS_APPLYNOW, IDCANCEL, IDHELP};
      if (wParam >= PSBTN_OK && wParam <= PSBTN_HELP)
        PostMessageW(hwnd, WM_COMMAND, MAKEWPARAM(buttons[wParam], BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(hwnd, buttons[wParam])));
      return Answer(hwnd, 0);
    }
    case PSM_SETTITLEW: {
      // lParam may be a string or a resource id. PSH_PROPTITLE in wParam appends the properties
      // suffix.
      std::u16string title = LoadText(sheet->header.hInstance, reinterpret_cast<LPCWSTR>(lParam));
      if (wParam & PSH_PROPTITLE) title += u"のプロパティ";
      SetWindowTextW(hwnd, title.c_str());
      return Answer(hwnd, 0);
    }
    // Answers -1 while the sheet is still open.
    case PSM_GETRESULT: return Answer(hwnd, sheet->done ? Result(*sheet) : -1);
    // Unregisters the sheet before any freeing, so later messages find no sheet.
    case WM_DESTROY: {
      {
        std::lock_guard guard(sheetsLock);
        sheets.erase(hwnd);
      }
      if (sheet->header.dwFlags & PSH_MODELESS) {  // a modal sheet is released by PropertySheetW
        for (HPROPSHEETPAGE page : sheet->pages) DestroyPropertySheetPage(page);
        delete sheet;
      }
      return FALSE;
    }
  }
  return FALSE;
}

// The frame: the tab control over the pages' area and the buttons under it,
// sized for the largest page in the first page's font.
std::vector<unsigned char> SheetTemplate(const Sheet& sheet, const std::u16string& caption) {
  SIZE largest{0, 0};
  FontSpec font = DefaultFont();
  for (size_t i = 0; i < sheet.pages.size(); ++i) {
    const void* data = nullptr;
    size_t size = 0;
    SIZE units{};
    std::u16string pageCaption;
    FontSpec pageFont;
    // Pages whose templates cannot be read are skipped for sizing. The font comes from page 0 only
    // when its template is readable.
    if (!PageTemplate(sheet.pages[i], data, size) || !TemplateInfo(data, size, units, pageCaption, pageFont)) continue;
    if (i == 0) font = pageFont;
    largest.cx = std::max(largest.cx, units.cx);
    largest.cy = std::max(largest.cy, units.cy);
  }
  DWORD flags = sheet.header.dwFlags;
  DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_CENTER | DS_3DLOOK |
                ((flags & PSH_NOCONTEXTHELP) ? 0 : DS_CONTEXTHELP);
  // For a largest page of 200 by 100 units, the tab control ends at 212 across and 124 down, the
  // buttons start at 130, and the frame is 216 by 150.
  int tabRight = 4 + largest.cx + 8, tabBottom = 4 + largest.cy + 20;
  int buttonTop = tabBottom + 6;
  RECT frame{0, 0, tabRight + 4, buttonTop + 14 + 6};
  TemplateBuilder builder(style, WS_EX_DLGMODALFRAME | WS_EX_CONTROLPARENT, frame, caption, font);
  builder.Add(WS_VISIBLE | WS_TABSTOP | WS_GROUP, RECT{4, 4, tabRight, tabBottom}, IDC_PS_TABCONTROL, WC_TABCONTROLW, u"");
  struct Button {
    int id;
    const char16_t* text;
    bool shown;
    bool enabled;
  };
  // Apply starts disabled until a page sends PSM_CHANGED.
  const Button buttons[] = {{IDOK, u"OK", true, true},
                            {IDCANCEL, u"キャンセル", true, true},
                            {IDC_PS_APPLYNOW, u"適用(&A)", !(flags & PSH_NOAPPLYNOW), false},
                            {IDHELP, u"ヘルプ", (flags & PSH_HASHELP) != 0, true}};
  int shown = 0;
  for (const auto& button : buttons) shown += button.shown;
  // Right-aligns the shown buttons so the last one ends at tabRight. With three shown and tabRight
  // 212, x runs 54, 108, 162, and the last button ends at 212.
  int x = tabRight - shown * 54 + 4;
  for (const auto& button : buttons) {
    if (!button.shown) continue;
    DWORD kind = button.id == IDOK ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON;
    builder.Add(WS_VISIBLE | WS_TABSTOP | kind | (button.enabled ? 0 : WS_DISABLED), RECT{x, buttonTop, x + 50, buttonTop + 14},
                static_cast<DWORD>(button.id), u"Button", button.text);
    x += 54;
  }
  return builder.Bytes();
}

}  // namespace
}  // namespace platform::user

using namespace platform::user;

extern "C" {

// The structure must reach at least pszHeaderTitle and name a dialog procedure. The caller's bytes
// are copied, and the PSPCB_ADDREF callback and the pcRefParent increment here are undone by
// DestroyPropertySheetPage.
HPROPSHEETPAGE WINAPI CreatePropertySheetPageW(LPCPROPSHEETPAGEW constPropSheetPagePointer) {
  const PROPSHEETPAGEW* page = constPropSheetPagePointer;
  if (!page || page->dwSize < offsetof(PROPSHEETPAGEW, pszHeaderTitle) || !page->pfnDlgProc) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto* handle = new _PSP;
  handle->copy.assign(std::max<size_t>(page->dwSize, sizeof(PROPSHEETPAGEW)), 0);
  std::memcpy(handle->copy.data(), page, page->dwSize);
  PROPSHEETPAGEW& copy = handle->page();
  if ((copy.dwFlags & PSP_USECALLBACK) && copy.pfnCallback) copy.pfnCallback(nullptr, PSPCB_ADDREF, &copy);
  if ((copy.dwFlags & PSP_USEREFPARENT) && copy.pcRefParent) ++*copy.pcRefParent;
  std::lock_guard guard(pagesLock);
  LivePages().insert(handle);
  return handle;
}

// A handle that is unknown or already destroyed fails with ERROR_INVALID_HANDLE. The release
// callback and the reference decrement mirror CreatePropertySheetPageW.
BOOL WINAPI DestroyPropertySheetPage(HPROPSHEETPAGE hPSPage) {
  {
    std::lock_guard guard(pagesLock);
    if (!LivePages().erase(hPSPage)) {
      SetLastError(ERROR_INVALID_HANDLE);
      return FALSE;
    }
  }
  PROPSHEETPAGEW& page = hPSPage->page();
  if ((page.dwFlags & PSP_USECALLBACK) && page.pfnCallback) page.pfnCallback(nullptr, PSPCB_RELEASE, &page);
  if ((page.dwFlags & PSP_USEREFPARENT) && page.pcRefParent) --*page.pcRefParent;
  delete hPSPage;
  return TRUE;
}

// Pages come either from PROPSHEETPAGEW structures laid end to end, each stepped over by its own
// dwSize, or from handles that must still be live. If any page fails, the pages gathered so far
// are destroyed and -1 is returned.
INT_PTR WINAPI PropertySheetW(LPCPROPSHEETHEADERW lppsph) {
  if (!lppsph || lppsph->dwSize < offsetof(PROPSHEETHEADERW, pfnCallback) || lppsph->nPages == 0 ||
      (!(lppsph->dwFlags & PSH_PROPSHEETPAGE) && !lppsph->phpage) || ((lppsph->dwFlags & PSH_PROPSHEETPAGE) && !lppsph->ppsp)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return -1;
  }
  auto* sheet = new Sheet;
  std::memcpy(&sheet->header, lppsph, std::min<size_t>(lppsph->dwSize, sizeof(PROPSHEETHEADERW)));
  // The header is copied only up to the caller's dwSize, and a short header gets no callback.
  if (lppsph->dwSize < sizeof(PROPSHEETHEADERW)) sheet->header.pfnCallback = nullptr;
  const auto* next = reinterpret_cast<const unsigned char*>(lppsph->ppsp);
  for (UINT i = 0; i < lppsph->nPages; ++i) {
    HPROPSHEETPAGE page;
    if (lppsph->dwFlags & PSH_PROPSHEETPAGE) {
      const auto* description = reinterpret_cast<const PROPSHEETPAGEW*>(next);
      page = CreatePropertySheetPageW(description);
      next += description->dwSize;
    } else {
      page = lppsph->phpage[i];
      std::lock_guard guard(pagesLock);
      if (!LivePages().count(page)) page = nullptr;
    }
    if (!page) {
      for (HPROPSHEETPAGE made : sheet->pages) DestroyPropertySheetPage(made);
      delete sheet;
      SetLastError(ERROR_INVALID_PARAMETER);
      return -1;
    }
    sheet->pages.push_back(page);
  }
  sheet->windows.assign(sheet->pages.size(), nullptr);
  std::u16string caption = LoadText(lppsph->hInstance, lppsph->pszCaption);
  if (lppsph->dwFlags & PSH_PROPTITLE) caption += u"のプロパティ";
  // The frame template is built before creation, so the PSCB_PRECREATE callback receives its bytes
  // before the dialog is made from them.
  std::vector<unsigned char> frame = SheetTemplate(*sheet, caption);
  if ((sheet->header.dwFlags & PSH_USECALLBACK) && sheet->header.pfnCallback)
    sheet->header.pfnCallback(nullptr, PSCB_PRECREATE, reinterpret_cast<LPARAM>(frame.data()));
  HWND owner = lppsph->hwndParent ? Root(lppsph->hwndParent) : nullptr;
  HWND hwnd = CreateDialogFromTemplate(lppsph->hInstance, frame.data(), frame.size(), owner, SheetProcedure,
                                       reinterpret_cast<LPARAM>(sheet), u"");
  auto release = [&] {
    for (HPROPSHEETPAGE page : sheet->pages) DestroyPropertySheetPage(page);
    delete sheet;
  };
  if (!hwnd) {
    release();
    return -1;
  }
  // A modeless sheet returns its window. Its Sheet and pages are freed in WM_DESTROY.
  if (lppsph->dwFlags & PSH_MODELESS) {
    ShowWindow(hwnd, SW_SHOW);
    return reinterpret_cast<INT_PTR>(hwnd);  // released when the sheet's window goes
  }
  // RunModal returns the value Close passed to EndDialog, which is Result. The pages and the sheet
  // are then freed here.
  INT_PTR result = RunModal(hwnd, owner);
  release();
  return result;
}

}  // extern "C"
