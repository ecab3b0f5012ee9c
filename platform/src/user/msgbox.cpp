// Message boxes and beeps. Every box is recorded (owner, text, caption,
// style, default button). In a process the automation drives, or a live one
// (its desktop is served to a person's browser), a box is a modal dialog
// that waits for its answer. Otherwise nobody could answer it: it is written
// to the message-box log and answered with its default button, as a user
// pressing Enter would, and the log says so.
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <fstream>

#include "platform/automation.h"
#include "platform/settings.h"
#include "platform/text.h"
#include "template.h"
#include "window.h"

namespace platform::user {
namespace {

// Atomic, so it can be set and read from different threads without the records lock. It is read
// only through MessageBoxesAreDialogs, which also says yes for live processes.
std::atomic<bool> boxesAreDialogs{false};
// Guards both the box records and the beep records. Every function here that reads or writes
// either vector takes it.
std::mutex recordsLock;
// Allocated on first call and never deleted, so the vector is still valid if it is reached while
// statics are being destroyed.
std::vector<automation::MessageBoxRecord>& Records() {
  static auto* records = new std::vector<automation::MessageBoxRecord>;
  return *records;
}
// One entry per MessageBeep call, holding its type, in call order.
std::vector<UINT>& BeepRecords() {
  static auto* beeps = new std::vector<UINT>;
  return *beeps;
}

struct Button {
  int id;
  const char16_t* text;
};

// The order matters: index n is the button that MB_DEFBUTTON(n+1) selects, and Help, when asked
// for, is always last. For example, MB_YESNOCANCEL|MB_HELP gives Yes, No, Cancel and Help at index
// 3. Type values not listed fall back to a lone OK.
std::vector<Button> ButtonsOf(UINT style) {
  std::vector<Button> buttons;
  switch (style & MB_TYPEMASK) {
    case MB_OKCANCEL: buttons = {{IDOK, u"OK"}, {IDCANCEL, u"キャンセル"}}; break;
    case MB_ABORTRETRYIGNORE: buttons = {{IDABORT, u"中止(&A)"}, {IDRETRY, u"再試行(&R)"}, {IDIGNORE, u"無視(&I)"}}; break;
    case MB_YESNOCANCEL: buttons = {{IDYES, u"はい(&Y)"}, {IDNO, u"いいえ(&N)"}, {IDCANCEL, u"キャンセル"}}; break;
    case MB_YESNO: buttons = {{IDYES, u"はい(&Y)"}, {IDNO, u"いいえ(&N)"}}; break;
    case MB_RETRYCANCEL: buttons = {{IDRETRY, u"再試行(&R)"}, {IDCANCEL, u"キャンセル"}}; break;
    case MB_CANCELTRYCONTINUE: buttons = {{IDCANCEL, u"キャンセル"}, {IDTRYAGAIN, u"再実行(&T)"}, {IDCONTINUE, u"続行(&C)"}}; break;
    default: buttons = {{IDOK, u"OK"}}; break;
  }
  if (style & MB_HELP) buttons.push_back({IDHELP, u"ヘルプ"});
  return buttons;
}

// The MB_DEFMASK bits shifted right by 8 give the index, so MB_DEFBUTTON2 (0x100) gives 1. An
// index past the end falls back to the first button: MB_YESNO|MB_DEFBUTTON3 gives index 2 with
// only two buttons, so the answer is IDYES.
int DefaultButtonOf(UINT style) {
  auto buttons = ButtonsOf(style);
  size_t index = (style & MB_DEFMASK) >> 8;
  return buttons[index < buttons.size() ? index : 0].id;
}

// Converted to UTF-8 before quoting, so each log line is UTF-8 JSON.
std::string Json(const std::u16string& text) { return platform::JsonQuote(platform::Utf16ToUtf8(text)); }

// Parent folders are created one level at a time. The search starts at 1 so that the leading slash
// of an absolute path does not yield an empty name. For "/a/b/ui.log" it makes "/a" and then
// "/a/b". mkdir failures, such as a folder that already exists, are ignored. The file is reopened
// in append mode for each line.
void AppendLog(const std::string& line) {
  std::string path = automation::MessageBoxLog();
  size_t slash = path.rfind('/');
  if (slash != std::string::npos) {
    std::string folder = path.substr(0, slash);
    for (size_t at = folder.find('/', 1); at != std::string::npos; at = folder.find('/', at + 1))
      mkdir(folder.substr(0, at).c_str(), 0777);
    mkdir(folder.c_str(), 0777);
  }
  std::ofstream out(path, std::ios::app);
  out << line << "\n";
}

// The returned index stays valid for SetRecord because records are only ever appended here, never
// removed.
size_t AddRecord(const automation::MessageBoxRecord& record) {
  std::lock_guard guard(recordsLock);
  Records().push_back(record);
  return Records().size() - 1;
}

void SetRecord(size_t index, HWND window, int answer) {
  std::lock_guard guard(recordsLock);
  Records()[index].window = window;
  Records()[index].answer = answer;
}

// The box's style arrives as the dialog's create parameter and is kept in DWLP_USER, so each
// WM_COMMAND can rebuild the button list and check the id against it.
INT_PTR CALLBACK BoxProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    SetWindowLongPtrW(hwnd, DWLP_USER, lParam);
    return TRUE;
  }
  if (message == WM_COMMAND) {
    UINT style = static_cast<UINT>(GetWindowLongPtrW(hwnd, DWLP_USER));
    int id = LOWORD(wParam);
    auto buttons = ButtonsOf(style);
    bool present = std::any_of(buttons.begin(), buttons.end(), [&](const Button& b) { return b.id == id; });
    if (id == IDCANCEL && !present) {
      // Escape or the close box: a box with only OK takes it as OK; boxes
      // without Cancel ignore it.
      if (buttons.size() == 1 && buttons[0].id == IDOK) EndDialog(hwnd, IDOK);
      return TRUE;
    }
    // Help and ids that are not the box's buttons leave the box open.
    if (present && id != IDHELP) EndDialog(hwnd, id);
    return TRUE;
  }
  return FALSE;
}

// Layout is in dialog units. The text is measured line by line and the widest line sets the width.
// Because the loop runs while start <= size, empty text counts as one line, and "ab\n" counts as
// two ("ab" and "").
int ShowBox(HWND owner, const std::u16string& text, const std::u16string& caption, UINT style, size_t record) {
  FontSpec font = DefaultFont();
  auto buttons = ButtonsOf(style);
  int defaultId = DefaultButtonOf(style);
  bool icon = (style & MB_ICONMASK) != 0;
  int textLeft = icon ? 42 : 10, textWidth = 0, lines = 0;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find(u'\n', start);
    if (end == std::u16string::npos) end = text.size();
    textWidth = std::max(textWidth, TextWidthUnits(text.substr(start, end - start), font));
    ++lines;
    start = end + 1;
  }
  // Each button is 50 wide with a 4 gap, so three buttons take 3*54-4 = 158.
  int buttonsWidth = static_cast<int>(buttons.size()) * 54 - 4;
  // For example, with no icon and text 200 wide, the text needs 10+200+10 = 220 and three buttons
  // need 178, so the width is 220. The result is clamped to 120..400.
  int width = std::clamp(std::max(textLeft + textWidth + 10, buttonsWidth + 20), 120, 400);
  int textHeight = std::max(lines * 8, icon ? 20 : 8);
  // Top margin 10, the text, a 14 gap, a 14-high button row and an 8 bottom margin. One line
  // without an icon gives 10+8+14+14+8 = 54.
  int height = 10 + textHeight + 14 + 14 + 8;
  TemplateBuilder builder(WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_CENTER | DS_SETFOREGROUND,
                          (style & (MB_TOPMOST | MB_SYSTEMMODAL)) ? WS_EX_TOPMOST : 0, RECT{0, 0, width, height},
                          caption, font);
  if (icon) builder.Add(WS_VISIBLE | SS_ICON, RECT{10, 10, 30, 30}, 20, u"Static", u"");
  // SS_NOPREFIX makes an & in the message show as written instead of underlining the next letter.
  builder.Add(WS_VISIBLE | SS_LEFT | SS_NOPREFIX, RECT{textLeft, 10, width - 10, 10 + textHeight}, 0xFFFF, u"Static", text);
  // The button row is centred, and its top sits 8 above the bottom edge less the button height.
  int x = (width - buttonsWidth) / 2, y = height - 8 - 14;
  for (size_t i = 0; i < buttons.size(); ++i) {
    DWORD kind = buttons[i].id == defaultId ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON;
    builder.Add(WS_VISIBLE | WS_TABSTOP | kind | (i == 0 ? WS_GROUP : 0), RECT{x, y, x + 50, y + 14},
                static_cast<DWORD>(buttons[i].id), u"Button", buttons[i].text);
    x += 54;
  }
  // The box is owned by the owner's root window, not by the child passed in.
  HWND root = owner ? Root(owner) : nullptr;
  HWND box = CreateDialogFromTemplate(nullptr, builder.Bytes().data(), builder.Bytes().size(), root, BoxProcedure,
                                      static_cast<LPARAM>(style), u"");
  // Returns 0 when creation fails. ShowMessageBox then stores 0 as the answer.
  if (!box) return 0;
  if (icon) {
    // MB_ICONMASK shifted right by 4 picks the icon: 0x10 gives IDI_HAND, 0x20 IDI_QUESTION, 0x30
    // IDI_EXCLAMATION and 0x40 IDI_ASTERISK. Larger values are clamped to the last one.
    static const LPCWSTR icons[] = {nullptr, IDI_HAND, IDI_QUESTION, IDI_EXCLAMATION, IDI_ASTERISK};
    size_t kind = std::min<size_t>((style & MB_ICONMASK) >> 4, 4);
    SendDlgItemMessageW(box, 20, STM_SETICON, reinterpret_cast<WPARAM>(LoadIconW(nullptr, icons[kind])), 0);
  }
  // Enter then chooses the default button, and that button is also stored as the dialog's saved
  // focus.
  SendMessageW(box, DM_SETDEFID, static_cast<WPARAM>(defaultId), 0);
  if (WindowPtr window = Find(box)) window->dialog.savedFocus = GetDlgItem(box, defaultId);
  // Publishing the window handle while the box is open is what lets CurrentMessageBox find it.
  SetRecord(record, box, 0);
  if (style & MB_SETFOREGROUND) SetDesktopForeground(box);
  // Blocks until BoxProcedure calls EndDialog, and returns the id passed to it.
  return static_cast<int>(RunModal(box, root));
}

}  // namespace

// A live process always gets real dialogs, whatever the flag says.
bool MessageBoxesAreDialogs() { return boxesAreDialogs || automation::IsLive(); }
void SetMessageBoxesAreDialogs(bool dialogs) { boxesAreDialogs = dialogs; }

// The record is added before the box is shown, so automation can see it while it waits. The
// default button is computed for the dialog path too.
int ShowMessageBox(HWND owner, const std::u16string& text, const std::u16string& caption, UINT style, bool ansi) {
  automation::MessageBoxRecord record{owner, text, caption, style, DefaultButtonOf(style), ansi, nullptr, 0};
  size_t index = AddRecord(record);
  int answer;
  if (MessageBoxesAreDialogs()) {
    answer = ShowBox(owner, text, caption, style, index);
  } else {
    answer = record.defaultButton;
    // Two quotes, at most 16 hex digits and the terminator need 19 bytes, which fits in 24.
    char handle[24];
    std::snprintf(handle, sizeof handle, "\"%llx\"", static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(owner)));
    AppendLog("{\"kind\":\"MessageBox\",\"owner\":" + std::string(handle) + ",\"caption\":" + Json(caption) +
              ",\"text\":" + Json(text) + ",\"style\":" + std::to_string(style) + ",\"default\":" +
              std::to_string(record.defaultButton) + ",\"ansi\":" + (ansi ? "true" : "false") + ",\"answer\":" +
              std::to_string(answer) + ",\"answeredBy\":\"default button: neither driven nor live\"}");
  }
  // Clearing the window marks the box as answered, so CurrentMessageBox stops returning it.
  SetRecord(index, nullptr, answer);
  return answer;
}

}  // namespace platform::user

namespace platform::automation {

// Returns a copy taken under the lock, so the caller can iterate it while new boxes are recorded.
std::vector<MessageBoxRecord> MessageBoxes() {
  std::lock_guard guard(user::recordsLock);
  return user::Records();
}

// Searches newest first. A record counts only while its window still exists and is visible.
std::optional<MessageBoxRecord> CurrentMessageBox() {
  std::lock_guard guard(user::recordsLock);
  for (auto it = user::Records().rbegin(); it != user::Records().rend(); ++it)
    if (it->window && user::Find(it->window) && IsWindowVisible(it->window)) return *it;
  return std::nullopt;
}

std::vector<UINT> Beeps() {
  std::lock_guard guard(user::recordsLock);
  return user::BeepRecords();
}

// A non-empty KV_UI_LOG overrides the default path under the session folder.
std::string MessageBoxLog() {
  const char* path = std::getenv("KV_UI_LOG");
  return path && *path ? std::string(path) : platform::SessionFolder() + "/ui.log";
}

}  // namespace platform::automation

using namespace platform::user;

extern "C" {

// An owner that is not a window fails with ERROR_INVALID_WINDOW_HANDLE. A null owner is allowed.
// Null text becomes empty, and a null caption gets the default caption.
int WINAPI MessageBoxW(HWND hWnd, LPCWSTR lpText, LPCWSTR lpCaption, UINT uType) {
  if (hWnd && !IsWindow(hWnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  return ShowMessageBox(hWnd, lpText ? lpText : u"", lpCaption ? lpCaption : u"エラー", uType, false);
}

int WINAPI MessageBoxA(HWND hWnd, LPCSTR lpText, LPCSTR lpCaption, UINT uType) {
  if (hWnd && !IsWindow(hWnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  // The ansi flag in the record tells which entry point was called.
  return ShowMessageBox(hWnd, Wide(lpText ? lpText : ""), lpCaption ? Wide(lpCaption) : u"エラー", uType, true);
}

// Every beep is recorded, but it is logged only when boxes are not dialogs. The call always
// returns TRUE.
BOOL WINAPI MessageBeep(UINT uType) {
  {
    std::lock_guard guard(recordsLock);
    BeepRecords().push_back(uType);
  }
  if (!MessageBoxesAreDialogs()) AppendLog("{\"kind\":\"MessageBeep\",\"type\":" + std::to_string(uType) + "}");
  return TRUE;
}

}  // extern "C"
