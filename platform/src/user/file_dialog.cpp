// The file-open dialog: a modal dialog of our own made in memory, with the
// sub-folders of the current folder, its files that match the chosen filter,
// a name edit and the filter's combo. Paths come back in the Windows form the
// rest of the platform gives (backslashes, as GetModuleFileNameW); the file
// functions take that form back.
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "commdlg.h"
#include "platform/text.h"
#include "template.h"
#include "window.h"

namespace platform::user {
namespace {

namespace fs = std::filesystem;

// Per-thread result of the last GetOpenFileNameW call. It is reset at the start of each call and
// read back by CommDlgExtendedError.
thread_local DWORD lastDialogError = 0;

struct Filter {
  std::u16string description;
  std::u16string patterns;  // "*.BIN;*.DAT"
};

// Shared between GetOpenFileNameW and the dialog procedure through DWLP_USER. It holds the
// caller's request, the parsed filters and the folder shown.
struct Browser {
  OPENFILENAMEW* request;
  std::vector<Filter> filters;
  std::string folder;  // platform form, slashes
};

// Only the separators change between the two forms.
std::string PlatformPath(const std::u16string& path) {
  std::string text = platform::Utf16ToUtf8(path);
  std::replace(text.begin(), text.end(), '\\', '/');
  return text;
}

std::u16string WindowsForm(const std::string& path) {
  std::u16string text = platform::Utf8ToUtf16(path);
  std::replace(text.begin(), text.end(), u'/', u'\\');
  return text;
}

// Reads pairs of NUL-terminated strings, with an empty string ending the list. If the list ends
// right after a description, that filter gets "*.*".
std::vector<Filter> FiltersOf(LPCWSTR list) {
  std::vector<Filter> filters;
  while (list && *list) {
    std::u16string description = list;
    list += description.size() + 1;
    std::u16string patterns = *list ? list : u"*.*";
    if (*list) list += patterns.size() + 1;
    filters.push_back({description, patterns});
  }
  // A null or empty list still yields one all-files filter, so FillLists can always index a
  // filter.
  if (filters.empty()) filters.push_back({u"すべてのファイル", u"*.*"});
  return filters;
}

// Upper-cases ASCII letters only; every other character compares exactly.
char16_t Folded(char16_t c) { return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - u'a' + u'A') : c; }

// Case-insensitive, with '*' and '?'; "*.*" matches names without a dot too.
bool Matches(std::u16string_view pattern, std::u16string_view name) {
  if (pattern == u"*.*") return true;
  // Wildcard matching that backtracks to the last '*'. On a mismatch, the star absorbs one more
  // name character and matching restarts after it. Tracing "*.BIN" on "a.bin": the star first
  // takes nothing, '.' fails on 'a', the star takes 'a', then ".bin" matches case-insensitively.
  size_t p = 0, n = 0, starAt = std::u16string_view::npos, resumeAt = 0;
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == u'?' || Folded(pattern[p]) == Folded(name[n]))) {
      ++p, ++n;
    } else if (p < pattern.size() && pattern[p] == u'*') {
      starAt = p++;
      resumeAt = n;
    } else if (starAt != std::u16string_view::npos) {
      p = starAt + 1;
      n = ++resumeAt;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == u'*') ++p;
  return p == pattern.size();
}

bool MatchesAny(const std::u16string& patterns, const std::u16string& name) {
  size_t start = 0;
  // Splits on ';' and tries each piece, so "*.BIN;*.DAT" matches either extension. A trailing ';'
  // adds an empty piece, which matches only an empty name.
  while (start <= patterns.size()) {
    size_t end = std::min(patterns.find(u';', start), patterns.size());
    if (Matches(std::u16string_view(patterns).substr(start, end - start), name)) return true;
    start = end + 1;
  }
  return false;
}

void AddString(HWND dialog, int id, UINT message, const std::u16string& text) {
  SendDlgItemMessageW(dialog, id, message, 0, reinterpret_cast<LPARAM>(text.c_str()));
}

std::u16string ItemText(HWND dialog, int id, int index) {
  LRESULT length = SendDlgItemMessageW(dialog, id, LB_GETTEXTLEN, static_cast<WPARAM>(index), 0);
  if (length < 0) return {};
  // The buffer has room for the terminator LB_GETTEXT writes and is then trimmed. A negative
  // length (LB_ERR) gives an empty string.
  std::u16string text(static_cast<size_t>(length) + 1, u'\0');
  SendDlgItemMessageW(dialog, id, LB_GETTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text.data()));
  text.resize(static_cast<size_t>(length));
  return text;
}

void FillLists(HWND dialog, Browser& browser) {
  std::vector<std::u16string> folders, files;
  std::error_code error;
  // Listing stops at the first error and keeps the entries read so far. An unreadable folder just
  // shows empty lists.
  for (fs::directory_iterator it(browser.folder, error), end; !error && it != end; it.increment(error)) {
    std::u16string name = platform::Utf8ToUtf16(it->path().filename().string());
    std::error_code kindError;
    // An entry whose kind cannot be read counts as a file.
    if (it->is_directory(kindError)) folders.push_back(name);
    else files.push_back(name);
  }
  std::sort(folders.begin(), folders.end());
  std::sort(files.begin(), files.end());
  LRESULT chosen = SendDlgItemMessageW(dialog, cmb1, CB_GETCURSEL, 0, 0);
  // If nothing is selected in the combo (a negative result), the first filter is used.
  const Filter& filter = browser.filters[chosen >= 0 ? static_cast<size_t>(chosen) : 0];
  SendDlgItemMessageW(dialog, lst2, LB_RESETCONTENT, 0, 0);
  SendDlgItemMessageW(dialog, lst1, LB_RESETCONTENT, 0, 0);
  // Folders are shown in brackets, and "[..]" appears everywhere except the root.
  if (browser.folder != "/") AddString(dialog, lst2, LB_ADDSTRING, u"[..]");
  for (const auto& name : folders) AddString(dialog, lst2, LB_ADDSTRING, u"[" + name + u"]");
  for (const auto& name : files)
    if (MatchesAny(filter.patterns, name)) AddString(dialog, lst1, LB_ADDSTRING, name);
  SetDlgItemTextW(dialog, stc1, WindowsForm(browser.folder).c_str());
}

void EnterFolder(HWND dialog, Browser& browser, const std::string& folder) {
  std::error_code error;
  // Canonicalising resolves the ".." from "[..]". On error the path is kept as given.
  fs::path canonical = fs::weakly_canonical(folder, error);
  browser.folder = error ? folder : canonical.string();
  // The trailing slash is dropped except on "/", so that joining with "/" + name gives a single
  // separator.
  if (browser.folder.size() > 1 && browser.folder.back() == '/') browser.folder.pop_back();
  FillLists(dialog, browser);
}

std::string Resolve(const Browser& browser, const std::u16string& typed) {
  std::string path = PlatformPath(typed);
  // typed is never empty here, because Accept returns earlier. A relative name is joined to the
  // shown folder, with the root giving "/x" rather than "//x".
  return path.front() == '/' ? path : (browser.folder == "/" ? "" : browser.folder) + "/" + path;
}

// OK: the typed name is a folder to enter, a file to accept, or a mistake to
// explain.
void Accept(HWND dialog, Browser& browser) {
  WCHAR typed[1024] = {};
  GetDlgItemTextW(dialog, edt1, typed, 1024);
  if (!typed[0]) return;
  std::string path = Resolve(browser, typed);
  std::error_code error;
  // A typed folder is entered rather than accepted, and the edit is cleared.
  if (fs::is_directory(path, error)) {
    SetDlgItemTextW(dialog, edt1, u"");
    EnterFolder(dialog, browser, path);
    return;
  }
  OPENFILENAMEW& request = *browser.request;
  std::u16string caption = request.lpstrTitle ? request.lpstrTitle : u"開く";
  // Everything before the last '/', keeping at least the first character: "/dir/file" gives "/dir"
  // and "/file" gives "/".
  std::string parent = path.substr(0, std::max<size_t>(path.rfind('/'), 1));
  // Either flag requires the parent folder to exist; only OFN_FILEMUSTEXIST also requires the file
  // itself.
  if ((request.Flags & (OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST)) && !fs::is_directory(parent, error)) {
    MessageBoxW(dialog, (std::u16string(typed) + u"\nパスが存在しません。\nパスを確認してください。").c_str(),
                caption.c_str(), MB_OK | MB_ICONEXCLAMATION);
    return;
  }
  if ((request.Flags & OFN_FILEMUSTEXIST) && !fs::exists(path, error)) {
    MessageBoxW(dialog, (std::u16string(typed) + u"\nファイルが見つかりません。\nファイル名を確認してください。").c_str(),
                caption.c_str(), MB_OK | MB_ICONEXCLAMATION);
    return;
  }
  std::u16string chosen = WindowsForm(path);
  // The path plus its terminator must fit: a 20-character path needs nMaxFile of at least 21.
  if (chosen.size() + 1 > request.nMaxFile) {
    // The caller learns the size it needs from the buffer's first character.
    if (request.nMaxFile >= 1) request.lpstrFile[0] = static_cast<WCHAR>(std::min<size_t>(chosen.size() + 1, 0xFFFF));
    lastDialogError = FNERR_BUFFERTOOSMALL;
    // Ending with FALSE makes GetOpenFileNameW return FALSE, while CommDlgExtendedError reports
    // the buffer error.
    EndDialog(dialog, FALSE);
    return;
  }
  std::copy(chosen.begin(), chosen.end(), request.lpstrFile);
  request.lpstrFile[chosen.size()] = u'\0';
  // nFileExtension points past the name's last dot, or at the terminator if the name has none. For
  // "\d\a.txt", nameAt is 3, the dot is at 4 and the extension offset is 5. A dot in a folder name
  // is ignored.
  size_t nameAt = chosen.rfind(u'\\') + 1, dot = chosen.rfind(u'.');
  request.nFileOffset = static_cast<WORD>(std::min<size_t>(nameAt, 0xFFFF));
  request.nFileExtension = static_cast<WORD>(dot != std::u16string::npos && dot > nameAt ? dot + 1 : chosen.size());
  // The index reported back is 1-based, matching the one read at WM_INITDIALOG.
  request.nFilterIndex = static_cast<DWORD>(SendDlgItemMessageW(dialog, cmb1, CB_GETCURSEL, 0, 0) + 1);
  if (request.lpstrFileTitle && request.nMaxFileTitle > 0) {
    // The bare name is cut to fit nMaxFileTitle together with its terminator.
    std::u16string name = chosen.substr(nameAt).substr(0, request.nMaxFileTitle - 1);
    std::copy(name.begin(), name.end(), request.lpstrFileTitle);
    request.lpstrFileTitle[name.size()] = u'\0';
  }
  EndDialog(dialog, TRUE);
}

INT_PTR CALLBACK BrowserProcedure(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    // The Browser pointer given at creation is kept here and used by every later WM_COMMAND.
    SetWindowLongPtrW(dialog, DWLP_USER, lParam);
    auto& browser = *reinterpret_cast<Browser*>(lParam);
    for (const auto& filter : browser.filters) AddString(dialog, cmb1, CB_ADDSTRING, filter.description);
    DWORD index = browser.request->nFilterIndex;
    // nFilterIndex is 1-based; 0 or out of range selects the first filter.
    SendDlgItemMessageW(dialog, cmb1, CB_SETCURSEL, index >= 1 && index <= browser.filters.size() ? index - 1 : 0, 0);
    EnterFolder(dialog, browser, browser.folder);
    SetFocus(GetDlgItem(dialog, edt1));
    // Returns FALSE because focus was already put on the name edit.
    return FALSE;
  }
  if (message != WM_COMMAND) return FALSE;
  auto& browser = *reinterpret_cast<Browser*>(GetWindowLongPtrW(dialog, DWLP_USER));
  int id = LOWORD(wParam), code = HIWORD(wParam);
  if (id == IDOK) Accept(dialog, browser);
  if (id == IDCANCEL) EndDialog(dialog, FALSE);
  if (id == cmb1 && code == CBN_SELCHANGE) FillLists(dialog, browser);
  // Selecting a file copies its name into the edit; a double-click also accepts it.
  if (id == lst1 && (code == LBN_SELCHANGE || code == LBN_DBLCLK)) {
    LRESULT row = SendDlgItemMessageW(dialog, lst1, LB_GETCURSEL, 0, 0);
    if (row >= 0) SetDlgItemTextW(dialog, edt1, ItemText(dialog, lst1, static_cast<int>(row)).c_str());
    if (row >= 0 && code == LBN_DBLCLK) Accept(dialog, browser);
  }
  if (id == lst2 && code == LBN_DBLCLK) {
    LRESULT row = SendDlgItemMessageW(dialog, lst2, LB_GETCURSEL, 0, 0);
    std::u16string item = row >= 0 ? ItemText(dialog, lst2, static_cast<int>(row)) : u"";
    // Entries look like "[name]", so the brackets are stripped. "[..]" becomes "..", which
    // EnterFolder resolves upward.
    if (item.size() > 2) EnterFolder(dialog, browser, browser.folder + "/" + platform::Utf16ToUtf8(item.substr(1, item.size() - 2)));
  }
  return TRUE;
}

std::string StartFolder(const OPENFILENAMEW& request) {
  std::error_code error;
  // The initial folder is used only when it names an existing folder. Otherwise the working
  // directory is used, or "/" if getcwd fails.
  if (request.lpstrInitialDir && *request.lpstrInitialDir) {
    std::string folder = PlatformPath(request.lpstrInitialDir);
    if (fs::is_directory(folder, error)) return folder;
  }
  char here[4096];
  return getcwd(here, sizeof here) ? here : "/";
}

std::vector<unsigned char> BrowserTemplate(const std::u16string& caption) {
  // Builds an in-memory template holding a folder caption, a folder list, a file list, a name
  // edit, a filter combo, and OK and Cancel buttons. Its IDs are the ones the dialog procedure
  // handles.
  TemplateBuilder builder(WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_CENTER, 0, RECT{0, 0, 280, 172},
                          caption, DefaultFont());
  constexpr DWORD kLabel = WS_VISIBLE | SS_LEFT;
  constexpr DWORD kList = WS_VISIBLE | WS_TABSTOP | WS_BORDER | WS_VSCROLL | LBS_NOTIFY;
  builder.Add(kLabel, RECT{7, 7, 50, 15}, 0xFFFF, u"Static", u"フォルダー:");
  // A folder's name is shown as it is, "&" included.
  builder.Add(kLabel | SS_NOPREFIX, RECT{52, 7, 273, 15}, stc1, u"Static", u"");
  builder.Add(kLabel, RECT{7, 19, 110, 27}, 0xFFFF, u"Static", u"フォルダー(&D):");
  builder.Add(kList | WS_GROUP, RECT{7, 29, 110, 128}, lst2, u"ListBox", u"");
  builder.Add(kLabel, RECT{117, 19, 273, 27}, 0xFFFF, u"Static", u"ファイル(&F):");
  builder.Add(kList | WS_GROUP, RECT{117, 29, 273, 128}, lst1, u"ListBox", u"");
  builder.Add(kLabel, RECT{7, 136, 74, 144}, 0xFFFF, u"Static", u"ファイル名(&N):");
  builder.Add(WS_VISIBLE | WS_TABSTOP | WS_BORDER | WS_GROUP | ES_AUTOHSCROLL, RECT{76, 134, 205, 146}, edt1, u"Edit", u"");
  builder.Add(kLabel, RECT{7, 154, 74, 162}, 0xFFFF, u"Static", u"ファイルの種類(&T):");
  builder.Add(WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | WS_GROUP | CBS_DROPDOWNLIST, RECT{76, 152, 205, 220}, cmb1,
              u"ComboBox", u"");
  builder.Add(WS_VISIBLE | WS_TABSTOP | WS_GROUP | BS_DEFPUSHBUTTON, RECT{213, 133, 273, 147}, IDOK, u"Button", u"開く(&O)");
  builder.Add(WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, RECT{213, 151, 273, 165}, IDCANCEL, u"Button", u"キャンセル");
  return builder.Bytes();
}

}  // namespace
}  // namespace platform::user

using namespace platform::user;

extern "C" {

BOOL WINAPI GetOpenFileNameW(LPOPENFILENAMEW lpofn) {
  lastDialogError = 0;
  // Both the current structure size and the older version-400 size are accepted.
  if (!lpofn || (lpofn->lStructSize != sizeof(OPENFILENAMEW) && lpofn->lStructSize != OPENFILENAME_SIZE_VERSION_400W)) {
    lastDialogError = CDERR_STRUCTSIZE;
    return FALSE;
  }
  if (!lpofn->lpstrFile || lpofn->nMaxFile == 0 || (lpofn->hwndOwner && !IsWindow(lpofn->hwndOwner))) {
    lastDialogError = CDERR_INITIALIZATION;
    return FALSE;
  }
  // Nobody could operate the dialog in a process neither driven nor live:
  // it is cancelled, as a person closing it would.
  if (!MessageBoxesAreDialogs()) return FALSE;
  // browser lives on this frame and is used by the dialog procedure throughout RunModal.
  Browser browser{lpofn, FiltersOf(lpofn->lpstrFilter), StartFolder(*lpofn)};
  auto bytes = BrowserTemplate(lpofn->lpstrTitle ? lpofn->lpstrTitle : u"開く");
  // The dialog is owned by the root of the given owner window.
  HWND owner = lpofn->hwndOwner ? Root(lpofn->hwndOwner) : nullptr;
  HWND dialog = CreateDialogFromTemplate(nullptr, bytes.data(), bytes.size(), owner, BrowserProcedure,
                                         reinterpret_cast<LPARAM>(&browser), u"");
  if (!dialog) {
    lastDialogError = CDERR_INITIALIZATION;
    return FALSE;
  }
  // A name already in the buffer is offered in the edit.
  std::u16string given(lpofn->lpstrFile, std::find(lpofn->lpstrFile, lpofn->lpstrFile + lpofn->nMaxFile, u'\0'));
  SetDlgItemTextW(dialog, edt1, given.substr(given.find_last_of(u"\\/") + 1).c_str());
  // TRUE only when Accept ended the dialog with a file. Cancel, or a buffer too small, gives
  // FALSE.
  return RunModal(dialog, owner) == TRUE;
}

DWORD WINAPI CommDlgExtendedError(void) { return lastDialogError; }

}  // extern "C"
