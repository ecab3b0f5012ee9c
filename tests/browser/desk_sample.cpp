// A user-interface process for the browser tests: shows a message box or a
// dialog with a long list, and prints what the person chose.
//   desk_sample message   a yes/no box; prints "answer <id>"
//   desk_sample list      40 items, 8 in sight; prints "wheel <n>", "top <first row in sight>" and
//                         "chosen <item>" or "cancelled"
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/text.h"

namespace {

// kList is the control number of the list box. Items are numbered from 1 to kItems.
constexpr int kList = 100;
constexpr int kItems = 40;
// wheels is counted by CountingList. topIndex stays at -1 until the dialog closes through OK or
// Cancel.
int wheels = 0;
// This holds the list box's own procedure, returned by SetWindowLongPtrW when the list is
// subclassed. CountingList forwards every message to it.
WNDPROC listProcedure = nullptr;
std::string chosen;
int topIndex = -1;

// A dialog template in memory: header, then items on DWORD boundaries.
struct TemplateWriter {
  // The template is built in 16-bit units, so a DWORD boundary means an even word count.
  std::vector<WORD> words;
  // The low word goes first, which matches the little-endian DWORD layout.
  void Dword(DWORD value) { words.push_back(LOWORD(value)), words.push_back(HIWORD(value)); }
  void Text(const std::u16string& text) {
    words.insert(words.end(), text.begin(), text.end());
    words.push_back(0);
  }
  void Align() {
    // An odd count gets one zero word of padding.
    if (words.size() % 2) words.push_back(0);
  }
  void Item(DWORD style, short x, short y, short cx, short cy, WORD id, WORD atom, const std::u16string& text) {
    Align();
    // WS_CHILD and WS_VISIBLE are always added to the item's style, followed by an extended style
    // of 0.
    Dword(style | WS_CHILD | WS_VISIBLE), Dword(0);
    // The value 0xFFFF followed by an atom names a predefined class by ordinal. This file uses
    // 0x0083 for the list box and 0x0080 for the buttons.
    words.insert(words.end(), {static_cast<WORD>(x), static_cast<WORD>(y), static_cast<WORD>(cx),
                               static_cast<WORD>(cy), id, 0xFFFF, atom});
    Text(text);
    // This last zero word is the size of the item's creation data, which is empty.
    words.push_back(0);
  }
};

LRESULT CALLBACK CountingList(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  // Wheel messages are counted and then still passed on, so the list keeps scrolling.
  if (message == WM_MOUSEWHEEL) ++wheels;
  return CallWindowProcW(listProcedure, hwnd, message, wParam, lParam);
}

INT_PTR CALLBACK ListDialog(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  if (message == WM_INITDIALOG) {
    HWND list = GetDlgItem(dialog, kList);
    for (int i = 1; i <= kItems; ++i) {
      // Numbers below 10 get a leading zero, so the items run from "Item 01" to "Item 40".
      std::u16string item = u"Item " + platform::Utf8ToUtf16((i < 10 ? "0" : "") + std::to_string(i));
      SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item.c_str()));
    }
    listProcedure = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(list, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(CountingList)));
    return TRUE;
  }
  if (message == WM_COMMAND && (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL)) {
    HWND list = GetDlgItem(dialog, kList);
    // LB_GETCURSEL returns -1 when nothing is selected. The top row is recorded for either button.
    int index = static_cast<int>(SendMessageW(list, LB_GETCURSEL, 0, 0));
    topIndex = static_cast<int>(SendMessageW(list, LB_GETTOPINDEX, 0, 0));
    // Only OK with a selection sets chosen. Cancel, or OK with nothing selected, leaves it empty.
    if (LOWORD(wParam) == IDOK && index >= 0) {
      WCHAR text[64] = {};
      SendMessageW(list, LB_GETTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text));
      chosen = platform::Utf16ToUtf8(text);
    }
    EndDialog(dialog, LOWORD(wParam));
    return TRUE;
  }
  return FALSE;
}

int ShowList() {
  TemplateWriter writer;
  writer.Dword(WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT | DS_CENTER), writer.Dword(0);
  // The item count of 3 must match the three Item calls below.
  writer.words.insert(writer.words.end(), {3, 0, 0, 160, 120, 0, 0});  // items, x, y, cx, cy, no menu, no class
  writer.Text(u"KV list");
  // DS_SETFONT requires a point size, here 9, followed by the face name.
  writer.words.push_back(9);
  writer.Text(u"ＭＳ Ｐゴシック");
  writer.Item(WS_BORDER | WS_VSCROLL | WS_TABSTOP | LBS_NOTIFY, 10, 10, 140, 76, kList, 0x0083, u"");
  writer.Item(WS_TABSTOP | BS_DEFPUSHBUTTON, 30, 96, 50, 14, IDOK, 0x0080, u"OK");
  writer.Item(WS_TABSTOP | BS_PUSHBUTTON, 90, 96, 50, 14, IDCANCEL, 0x0080, u"キャンセル");
  INT_PTR result = DialogBoxIndirectParamW(nullptr, reinterpret_cast<LPCDLGTEMPLATEW>(writer.words.data()), nullptr,
                                           ListDialog, 0);
  std::printf("wheel %d\n", wheels);
  std::printf("top %d\n", topIndex);
  // OK with no selection also prints "cancelled", because chosen is still empty.
  if (result == IDOK && !chosen.empty()) std::printf("chosen %s\n", chosen.c_str());
  else std::printf("cancelled\n");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // Line buffering sends each result line out as soon as it is printed.
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  if (argc == 2 && std::strcmp(argv[1], "message") == 0) {
    int answer = MessageBoxW(nullptr, u"ラベルを印刷しますか?", u"KV sample", MB_YESNO | MB_ICONQUESTION);
    std::printf("answer %d\n", answer);
    return 0;
  }
  if (argc == 2 && std::strcmp(argv[1], "list") == 0) return ShowList();
  std::fprintf(stderr, "usage: desk_sample message|list\n");
  // Exit code 2 marks wrong usage, separate from the 0 of both modes.
  return 2;
}
