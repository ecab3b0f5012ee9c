// The window model shared by the user-interface part of the platform:
// classes, windows with their control state, per-thread queues and the
// process's desktop.
//
// Locks, always taken in this order and never the other way round:
//   1. a thread's queue lock (ThreadQueue::lock), one at a time;
//   2. the model lock (ModelLock), recursive: windows, their control state,
//      classes, the top-level list;
//   3. leaf locks, under which nothing else is taken: the table of queues,
//      the clock, menus, fonts, icons, message-box records, property sheets,
//      window device contexts, GDI's tables.
// So whoever holds the model lock never waits for a queue (read what a
// queue says first, then take the model lock), and window procedures,
// SendMessage and PostMessage are never called with the model lock held.
// Every field of a Window is written under the model lock; its own thread
// may read without it what only that thread writes (control state), every
// other thread reads under it.
#pragma once
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "commctrl.h"
#include "windows.h"
#include "winuser.h"

namespace platform::user {

// Placeholder stands for a control whose class the platform lacks.
enum class Builtin { None, Dialog, Static, Edit, Button, ListBox, ComboBox, UpDown, Progress, Tab, Placeholder };

struct WindowClass {
  std::u16string name;
  ATOM atom = 0;
  UINT style = 0;
  WNDPROC proc = nullptr;
  int windowExtra = 0;
  HINSTANCE instance = nullptr;
  HICON icon = nullptr;
  HCURSOR cursor = nullptr;
  HBRUSH background = nullptr;
  Builtin builtin = Builtin::None;
  bool ansi = false;
  bool system = false;  // the platform's own classes, usable from any module
};

struct ListItem {
  std::u16string text;
  LPARAM data = 0;
  bool selected = false;
};

// The dialog manager's record of a dialog window.
struct DialogState {
  bool isDialog = false;
  bool modal = false;
  bool ended = false;
  INT_PTR result = 0;
  HWND savedFocus = nullptr;
  UINT defaultId = IDOK;
  int baseX = 6, baseY = 13;  // dialog base units of the template's font
  std::u16string fontFace;
  int fontPoints = 0;
  HMODULE templateModule = nullptr;
  std::u16string templateName;  // "#104" for a numbered template
};

struct Window {
  HWND handle = nullptr;
  DWORD thread = 0;
  std::shared_ptr<WindowClass> cls;
  WNDPROC proc = nullptr;
  bool ansi = false;
  HWND parent = nullptr;  // child windows
  HWND owner = nullptr;   // owned top-level windows
  DWORD style = 0;
  DWORD exStyle = 0;
  std::u16string text;
  RECT rect{};  // a child's in its parent's client coordinates, a top-level window's on the screen
  LONG_PTR id = 0;
  HMENU menu = nullptr;
  HINSTANCE instance = nullptr;
  LONG_PTR userData = 0;
  std::vector<unsigned char> extra;
  std::vector<std::pair<std::u16string, HANDLE>> props;
  std::vector<HWND> children;  // creation order: z order and tab order
  HFONT font = nullptr;
  HICON icon = nullptr;
  HBITMAP bitmap = nullptr;  // of an SS_BITMAP static, the application's
  HWND lastActivePopup = nullptr;
  bool destroying = false;
  bool minimized = false;
  DialogState dialog;
  // Control state.
  DWORD selStart = 0, selEnd = 0;  // edit
  UINT limit = 30000;
  bool modified = false;
  WCHAR passwordChar = 0;
  UINT check = BST_UNCHECKED;  // button
  bool pushed = false;
  std::vector<ListItem> items;  // list box, combo box, tab control
  int current = -1;
  int topIndex = 0;  // first item in sight (list box, dropped combo list), first line (edit)
  bool dropped = false;
  int selectionWhenDropped = -1;  // combo: what Escape goes back to
  std::u16string placeholderFor;  // the class a placeholder stands for
  // Painting (paint.cpp): WM_PAINT is due; the window's own drawing surface
  // (its thread's), and the copy of it its picture shows, published when a
  // DC is released.
  bool needsPaint = false;
  HBITMAP surface = nullptr;
  void* surfaceBits = nullptr;
  int surfaceWidth = 0, surfaceHeight = 0;
  std::vector<uint32_t> painted;  // 0xRRGGBB rows of paintedWidth
  int paintedWidth = 0;
  int low = 0, high = 100, position = 0;  // up-down, progress bar
  HWND buddy = nullptr;
  int base = 10;
  int step = 10;
  void* internal = nullptr;  // the platform's own data of its windows (property sheets)
};

using WindowPtr = std::shared_ptr<Window>;

// Input waiting for a thread, delivered after its posted messages. Keys go
// to the window that has the focus when they are taken from the queue.
struct InputEvent {
  HWND target;  // null: the thread's focus window
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
};

struct SentMessage {
  HWND hwnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  LRESULT result = 0;
  bool done = false;
  std::weak_ptr<struct ThreadQueue> sender;
};

struct Timer {
  HWND hwnd;
  UINT_PTR id;
  UINT interval;
  uint64_t due;
  TIMERPROC proc;
};

struct ThreadQueue {
  DWORD thread = 0;
  std::mutex lock;
  std::condition_variable wake;
  std::deque<MSG> posted;
  std::deque<InputEvent> input;
  std::deque<std::shared_ptr<SentMessage>> sent;
  std::vector<Timer> timers;
  bool quit = false;
  int quitCode = 0;
  bool waiting = false;  // blocked for lack of anything to do
  bool ended = false;    // its thread has ended
  bool inSend = false;
  HWND focus = nullptr;
  HWND active = nullptr;
};

// ---- The model (windows.cpp) ------------------------------------------------------

std::recursive_mutex& ModelLock();
WindowPtr Find(HWND hwnd);                 // a window of this process, or null
WindowPtr FindOrFail(HWND hwnd);           // same, with ERROR_INVALID_WINDOW_HANDLE
std::vector<HWND> TopLevelWindows();       // this process's, front first
std::vector<HWND> Children(HWND hwnd);     // direct children in z order
HWND Root(HWND hwnd);                      // the top-level window of a window
bool IsOwnedByProcess(HWND hwnd);          // the handle names a window of this process
void RegisterSystemClass(const char16_t* name, WNDPROC proc, Builtin builtin, int windowExtra = 0);
// The class of the stand-ins for dialog controls of classes nobody registered.
constexpr const char16_t* kPlaceholderClass = u"KvPlaceholder";
void EnsureSystemClasses();
// Makes a window visible or hidden without activation (controls, pages).
void SetVisible(HWND hwnd, bool visible);
// The client rectangle in screen coordinates.
RECT ScreenRect(HWND hwnd);
void NotifyTopLevelChanged();  // the desktop's record of this process is out of date
void RemoveThreadWindows(DWORD thread);

// ---- Messages (messages.cpp) -------------------------------------------------------

std::shared_ptr<ThreadQueue> QueueOf(DWORD thread, bool create);
std::shared_ptr<ThreadQueue> CurrentQueue();
LRESULT CallProcedure(const WindowPtr& window, UINT message, WPARAM wParam, LPARAM lParam);
// Sends to the window's parent WM_COMMAND with the control's id and a code.
void NotifyParent(HWND control, WORD code);
LRESULT SendNotify(HWND control, NMHDR& header);
void PostInput(DWORD thread, const InputEvent& event);
uint64_t ClockNow();
void SetManualClock(bool manual);
void AdvanceClock(uint32_t milliseconds);
bool WaitIdle(DWORD thread, uint32_t timeoutMilliseconds);
// The character a key makes on the keyboard, 0 for none.
WCHAR KeyCharacter(WPARAM key, LPARAM lParam, bool shift, bool control);
void DropTimers(HWND hwnd);

// Messages the platform posts to itself; GetMessageW never returns them.
constexpr UINT kInternalFirst = 0x03F0;
constexpr UINT kInternalSetFocus = 0x03F0;      // input: move the focus to the target
constexpr UINT kInternalSelectItem = 0x03F1;    // input: pick item wParam of a list, combo or tab
constexpr UINT kInternalArrow = 0x03F2;         // input: press an up-down arrow, wParam 1 up
constexpr UINT kInternalShowWindow = 0x03F3;    // from another process: ShowWindow(wParam)
constexpr UINT kInternalForeground = 0x03F4;    // from another process: activate
constexpr UINT kInternalMenuChoice = 0x03F5;    // input: pick item wParam of the tracked pop-up menu
constexpr UINT kInternalLast = 0x03FF;

// ---- Painting (paint.cpp) ---------------------------------------------------------

// Windows that paint themselves (not the built-in controls, which the
// pictures draw) need WM_PAINT once shown; with them their children.
void InvalidateTree(HWND hwnd);
HWND WindowNeedingPaint(DWORD thread);  // one of the thread's, or null
void ReleaseSurface(Window& window);    // when the window goes

// ---- Focus and activation (focus.cpp) -------------------------------------------

HWND ChangeFocus(HWND hwnd);
HWND Activate(HWND hwnd);
void SetKeyDown(int key, bool down);  // the keyboard state GetKeyState reports

// ---- Fonts (font.cpp) -------------------------------------------------------------

struct FontSpec {
  std::u16string face;
  int points = 9;
  int weight = FW_NORMAL;
  bool italic = false;
};
HFONT FontHandle(const FontSpec& spec);
bool FontSpecOf(HFONT font, FontSpec& out);
FontSpec DefaultFont();  // the system's dialog font
// Average character width and height in pixels, as dialog base units are
// measured from a font.
void MeasureFont(const FontSpec& spec, int& averageWidth, int& height);
int TextWidthPixels(const std::u16string& text, const FontSpec& spec);

// ---- Dialogs (dialog.cpp) -------------------------------------------------------------

// A dialog made a property-sheet page: a child at this place in its sheet.
struct PagePlacement {
  int x, y;
};
HWND CreateDialogFromTemplate(HINSTANCE instance, const void* data, size_t size, HWND parent, DLGPROC proc,
                              LPARAM param, const std::u16string& templateName,
                              const PagePlacement* page = nullptr);
// Size (dialog units), caption and font of a template.
bool TemplateInfo(const void* data, size_t size, SIZE& units, std::u16string& caption, FontSpec& font);
INT_PTR RunModal(HWND dialog, HWND owner);
LRESULT CALLBACK DialogProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
bool IsDialog(HWND hwnd);
std::vector<HWND> GroupOf(HWND control);  // the controls of a control's group, in order
// Focus moved by the dialog manager: an edit gets its whole text selected.
void DialogSetFocus(HWND control);
HWND NearestDialog(HWND hwnd);

// ---- Resources (resources.cpp) ------------------------------------------------------

struct ResourceData {
  const unsigned char* data = nullptr;
  size_t size = 0;
};
// A resource of a module (null: the program), by type and name (numbers
// through MAKEINTRESOURCEW); sets the last error when it is missing.
bool FindModuleResource(HMODULE module, LPCWSTR type, LPCWSTR name, ResourceData& out);
std::u16string NameOf(LPCWSTR name);  // "#104" or the text
bool IconImage(HICON icon, const unsigned char*& data, size_t& size, int& systemId);


// ---- Controls --------------------------------------------------------------------------

LRESULT CALLBACK StaticProcedure(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK EditProcedure(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK ButtonProcedure(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK ListBoxProcedure(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK ComboBoxProcedure(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK UpDownProcedure(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK ProgressProcedure(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK TabProcedure(HWND, UINT, WPARAM, LPARAM);
// Checks or unchecks a button without notification (auto radio groups).
void SetButtonCheck(HWND button, UINT check);
DWORD ButtonType(HWND button);

// ---- Menus and message boxes -------------------------------------------------------

struct Menu;
Menu* MenuOf(HMENU menu);
void ChooseTrackedItem(UINT id);             // on the tracking thread
HMENU TrackedMenu(DWORD& thread);            // the pop-up menu being tracked, and by whom
// What a picture shows of the pop-up menu tracked over a window.
struct TrackedMenuView {
  POINT at{};
  int highlighted = -1;
  std::vector<std::pair<UINT, std::u16string>> items;  // flags and text
};
bool TrackedMenuOver(HWND root, TrackedMenuView& out);
// Mnemonics: the key a letter stands for (lower case, full-width letters as
// their ASCII ones), and the one a caption marks with '&' (0: none).
char16_t MnemonicKey(char16_t c);
char16_t MnemonicOf(const std::u16string& text);
bool OpenBarMenu(HWND root, char16_t letter);  // 0: the first title
// Where a title of a menu bar starts, from the left of the client area.
int BarTitleOffset(HMENU bar, int index);
std::vector<std::pair<UINT, std::u16string>> MenuItems(HMENU menu);
bool MessageBoxesAreDialogs();
void SetMessageBoxesAreDialogs(bool dialogs);

// ---- Other processes' windows (desktop.cpp) --------------------------------------------

struct ForeignWindow {
  HWND handle = nullptr;
  DWORD process = 0, thread = 0;
  DWORD style = 0, exStyle = 0;
  bool minimized = false;
  HWND lastActivePopup = nullptr;
  HWND owner = nullptr;
  std::u16string className, text;
  std::vector<std::pair<std::u16string, HANDLE>> props;
};
DWORD ProcessOfHandle(HWND hwnd);
bool FindForeign(HWND hwnd, ForeignWindow& out);
std::vector<ForeignWindow> ForeignTopLevelWindows();
bool SendToProcess(DWORD process, UINT message, HWND hwnd, WPARAM wParam, LPARAM lParam);
void PublishDesktop();
HWND DesktopForeground();
void SetDesktopForeground(HWND hwnd);
// A person's input for, or the picture of, a top-level window of another
// process of the desktop, over that process's desktop stream socket.
enum class DeskRequestKind : uint32_t { Draw = 1, Mouse, Wheel, Key, Text, Describe };
struct DeskInput {
  int x = 0, y = 0, value = 0;  // picture point; mouse action, wheel delta or virtual key
  unsigned flags = 0;           // keys: 1 down, modifiers from bit 1
  std::u16string text;
};
constexpr size_t kMaxDeskText = 4096;
bool DesktopRequest(HWND hwnd, DeskRequestKind kind, const DeskInput& input, std::vector<unsigned char>* reply);
int ConnectDesktopInput(DWORD process);  // a socket connected to the process's input, bounded in time; -1 if none

// ---- Text helpers -------------------------------------------------------------------------

std::u16string Wide(LPCSTR text);          // ANSI code page to UTF-16
std::string Narrow(const std::u16string& text);  // UTF-16 to the ANSI code page
int CopyText(const std::u16string& text, LPWSTR buffer, int size);  // GetWindowText rules

}  // namespace platform::user
