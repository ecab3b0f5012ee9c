// The index window: the help file's keywords in a list with a search field
// above it, and the page of the chosen keyword beside it. A modeless window
// on the caller's thread, one per help file; typing selects the nearest
// keyword, a double click, "表示" or Enter shows its page.
#include <algorithm>
#include <memory>
#include <mutex>
#include <vector>

#include "hhctrl.h"
#include "platform/text.h"
#include "resource.h"

namespace help {
namespace {

// The dialog owns this through DWLP_USER. It is deleted in WM_DESTROY, or replaced when ShowIndex
// reuses the window.
struct Viewer {
  std::u16string path;
  Archive archive;
  // ShowSelectedPage uses the list box row as an index into entries, so the rows must be added in
  // this order.
  std::vector<IndexEntry> entries;  // by keyword
};

// The thread is recorded so that FindViewer reuses a window only on the thread that made it.
struct OpenViewer {
  HWND window;
  std::u16string path;
  DWORD thread;
};

std::mutex viewersLock;  // leaf: the open index windows
std::vector<OpenViewer> viewers;

Viewer* ViewerOf(HWND dialog) { return reinterpret_cast<Viewer*>(GetWindowLongPtrW(dialog, DWLP_USER)); }

// The sort is by UTF-16 code unit, so "B" comes before "a". stable_sort keeps equal keywords in
// the file's order.
std::vector<IndexEntry> SortedEntries(const Archive& archive) {
  auto index = archive.find("index.txt");
  std::vector<IndexEntry> entries = index == archive.end() ? std::vector<IndexEntry>{} : ParseIndex(index->second);
  std::stable_sort(entries.begin(), entries.end(), [](const IndexEntry& a, const IndexEntry& b) {
    return platform::Utf8ToUtf16(a.keyword) < platform::Utf8ToUtf16(b.keyword);
  });
  return entries;
}

// A page's text for a multi-line edit, which breaks lines at CR LF.
std::u16string PageText(const std::string& page) {
  std::u16string text;
  for (char16_t c : platform::Utf8ToUtf16(page)) {
    if (c == u'\r') continue;
    if (c == u'\n') text += u'\r';
    text += c;
  }
  return text;
}

void FillIndex(HWND dialog, const Viewer& viewer) {
  HWND list = GetDlgItem(dialog, IDC_INDEX);
  // The list is reset first because ShowIndex refills a window it reuses. The page pane is cleared
  // at the same time.
  SendMessageW(list, LB_RESETCONTENT, 0, 0);
  for (const auto& entry : viewer.entries) {
    std::u16string keyword = platform::Utf8ToUtf16(entry.keyword);
    SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(keyword.c_str()));
  }
  SetDlgItemTextW(dialog, IDC_PAGE, u"");
}

void ShowSelectedPage(HWND dialog) {
  Viewer* viewer = ViewerOf(dialog);
  LRESULT selected = SendDlgItemMessageW(dialog, IDC_INDEX, LB_GETCURSEL, 0, 0);
  // LB_GETCURSEL returns a negative value when nothing is selected, and then nothing is shown.
  if (!viewer || selected < 0 || static_cast<size_t>(selected) >= viewer->entries.size()) return;
  auto page = viewer->archive.find(viewer->entries[static_cast<size_t>(selected)].page);
  SetDlgItemTextW(dialog, IDC_PAGE, page == viewer->archive.end() ? u"" : PageText(page->second).c_str());
}

void SetCaption(HWND dialog, const std::u16string& path) {
  // The caption uses only the file name after the last slash or backslash.
  size_t slash = path.find_last_of(u"\\/");
  std::u16string name = slash == std::u16string::npos ? path : path.substr(slash + 1);
  WCHAR format[64];
  WCHAR caption[400];
  // If the title text cannot be loaded, the caption is left unchanged.
  if (!LoadStringW(instance, IDS_VIEWER_TITLE, format, 64)) return;
  // The name is cut to 300 characters. With a format of at most 63 characters, the result stays
  // under the 400-character buffer.
  wsprintfW(caption, format, name.substr(0, 300).c_str());
  SetWindowTextW(dialog, caption);
}

void Forget(HWND dialog) {
  std::lock_guard guard(viewersLock);
  std::erase_if(viewers, [&](const OpenViewer& open) { return open.window == dialog; });
}

INT_PTR CALLBACK ViewerProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG: {
      auto* viewer = reinterpret_cast<Viewer*>(lParam);
      // The pointer is stored here so that later messages can reach the Viewer through ViewerOf.
      SetWindowLongPtrW(dialog, DWLP_USER, lParam);
      SetCaption(dialog, viewer->path);
      FillIndex(dialog, *viewer);
      return TRUE;
    }
    case WM_COMMAND:
      switch (LOWORD(wParam)) {
        case IDC_KEYWORD:
          if (HIWORD(wParam) == EN_CHANGE) {
            WCHAR typed[256];
            GetDlgItemTextW(dialog, IDC_KEYWORD, typed, 256);
            // The search starts from the first row and selects the first row whose text begins
            // with the typed text. If nothing matches, the selection stays as it was.
            LRESULT nearest = SendDlgItemMessageW(dialog, IDC_INDEX, LB_FINDSTRING, static_cast<WPARAM>(-1),
                                                  reinterpret_cast<LPARAM>(typed));
            if (nearest >= 0) SendDlgItemMessageW(dialog, IDC_INDEX, LB_SETCURSEL, static_cast<WPARAM>(nearest), 0);
          }
          return TRUE;
        case IDC_INDEX:
          if (HIWORD(wParam) == LBN_DBLCLK) ShowSelectedPage(dialog);
          return TRUE;
        case IDC_DISPLAY:
        case IDOK:
          ShowSelectedPage(dialog);
          return TRUE;
        case IDCANCEL:
          // The window is modeless, so Cancel and Esc destroy it rather than ending a dialog loop.
          DestroyWindow(dialog);
          return TRUE;
      }
      break;
    case WM_CLOSE:
      DestroyWindow(dialog);
      return TRUE;
    case WM_DESTROY:
      // The window is removed from the registry before its Viewer is freed. The pointer is cleared
      // so that ShowSelectedPage and ViewerOf see null afterwards.
      Forget(dialog);
      delete ViewerOf(dialog);
      SetWindowLongPtrW(dialog, DWLP_USER, 0);
      return TRUE;
  }
  return FALSE;
}

HWND FindViewer(const std::u16string& path) {
  std::lock_guard guard(viewersLock);
  for (const auto& open : viewers)
    if (open.thread == GetCurrentThreadId() && platform::WideEqualsIgnoreCase(open.path, path)) return open.window;
  return nullptr;
}

}  // namespace

// The new Viewer is built before the lookup. On reuse, it replaces the window's old Viewer, which
// is deleted, and the list is refilled from it.
HWND ShowIndex(HWND owner, const std::u16string& path, Archive archive, const std::u16string& keyword) {
  auto viewer = std::make_unique<Viewer>(Viewer{path, std::move(archive), {}});
  viewer->entries = SortedEntries(viewer->archive);
  HWND dialog = FindViewer(path);
  if (dialog) {
    delete ViewerOf(dialog);
    SetWindowLongPtrW(dialog, DWLP_USER, reinterpret_cast<LONG_PTR>(viewer.release()));
    FillIndex(dialog, *ViewerOf(dialog));
  } else {
    HWND root = owner ? GetAncestor(owner, GA_ROOT) : nullptr;
    Viewer* created = viewer.release();
    dialog = CreateDialogParamW(instance, MAKEINTRESOURCEW(IDD_VIEWER), root, ViewerProc,
                                reinterpret_cast<LPARAM>(created));
    if (!dialog) {
      delete created;
      return nullptr;
    }
    // The window is added to the registry only after it has been created successfully.
    std::lock_guard guard(viewersLock);
    viewers.push_back({dialog, path, GetCurrentThreadId()});
  }
  SetDlgItemTextW(dialog, IDC_KEYWORD, keyword.c_str());
  Viewer* shown = ViewerOf(dialog);
  // The row is selected only when the keyword has a page in this archive. Otherwise the typed text
  // stays in the field and no page is shown.
  bool found = !keyword.empty() && PageOfKeyword(shown->archive, platform::Utf16ToUtf8(keyword));
  if (found) {
    LRESULT exact = SendDlgItemMessageW(dialog, IDC_INDEX, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                        reinterpret_cast<LPARAM>(keyword.c_str()));
    SendDlgItemMessageW(dialog, IDC_INDEX, LB_SETCURSEL, static_cast<WPARAM>(exact), 0);
    ShowSelectedPage(dialog);
  }
  ShowWindow(dialog, SW_SHOW);
  SetForegroundWindow(dialog);
  SetFocus(GetDlgItem(dialog, IDC_KEYWORD));
  return dialog;
}

// Posting WM_CLOSE lets each window be destroyed by its own thread. Forget, which takes
// viewersLock, then runs only after this lock has been released.
void CloseIndexWindows() {
  std::lock_guard guard(viewersLock);
  for (const auto& open : viewers) PostMessageW(open.window, WM_CLOSE, 0, 0);
}

}  // namespace help
