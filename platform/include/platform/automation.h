// Driving the window system as a person would, from a test thread or a tool:
// find windows, read what they show, type, click, pick items, press keys,
// answer message boxes, move the clock, wait until the user-interface thread
// has nothing left to do, and draw any window to a PNG.
//
// Actions go through the owning thread's input queue, so the dialog code runs
// on its own thread exactly as with a real user; after an action, WaitIdle
// before looking at the result. Actions report false when a person could not
// do them (the window is disabled, hidden, or not there).
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "../windows.h"
#include "../winuser.h"

namespace platform::automation {

// Makes this process one that is driven: message boxes are answered by the
// automation and window timers follow the clock AdvanceClock moves. The two
// switches are independent; Attach sets both.
void Attach();
// Message boxes become dialogs that wait for AnswerMessageBox.
void AnswerMessageBoxesByAutomation(bool on);
// Window timers follow AdvanceClock instead of real time.
void UseManualClock(bool on);
// A process is live while a desktop server (kvdesk) serves its desktop: its
// message boxes are dialogs a person answers in the browser, its timers run
// on real time unless UseManualClock says otherwise. A process that is
// neither driven nor live records each message box in MessageBoxLog and
// answers it with its default button, since nobody could answer it.
bool IsLive();

// Waits until every thread that owns windows (or the given one) waits for
// input with nothing queued. False if that did not happen within the time.
bool WaitIdle(DWORD thread = 0, unsigned timeoutMilliseconds = 10000);
// Waits until a visible top-level window with this caption (or, with an
// empty caption, any new message box) exists; null after the time.
HWND WaitForWindow(const std::u16string& caption, unsigned timeoutMilliseconds = 10000);
void AdvanceClock(unsigned milliseconds);

// ---- Looking -------------------------------------------------------------------------
std::vector<HWND> TopLevelWindows();  // this process's, front first
HWND FindWindowByCaption(const std::u16string& caption);  // visible top-level window
// A dialog made from a template: module and template number.
HWND FindDialogByTemplate(HMODULE module, int templateId);
// A control by id anywhere inside a window (also inside property-sheet pages).
HWND FindControl(HWND window, int id);

struct WindowInfo {
  std::u16string className;
  std::u16string text;
  int id = 0;
  DWORD style = 0, exStyle = 0;
  RECT rect{};        // on the screen
  RECT dialogRect{};  // in the dialog units of its dialog (controls of dialogs)
  bool visible = false, enabled = false, focused = false;
  UINT check = 0;                    // buttons
  std::vector<std::u16string> items;  // list box, combo box, tab control
  int selection = -1;
  int low = 0, high = 0, position = 0;  // up-down (bottom, top), progress bar
  DWORD selStart = 0, selEnd = 0;       // edit
  UINT limit = 0;
  HWND buddy = nullptr;
};
std::optional<WindowInfo> Inspect(HWND hwnd);
std::u16string Text(HWND hwnd);
HWND Focus(DWORD thread = 0);  // the focus window of a thread (default: the one with the active window)
HWND Foreground();             // the session's foreground window, whatever its process

// ---- Acting --------------------------------------------------------------------------
bool Click(HWND control);                     // mouse down and up on it
bool SetFocusTo(HWND control);                // moves the focus there (a click that does nothing else)
bool Type(HWND edit, const std::u16string& text);  // focuses it, then one WM_CHAR per character
bool PressKey(HWND window, WORD virtualKey);  // to the focus of that window's thread
bool SelectItem(HWND control, int index);     // list box, combo box or tab control
bool PressArrow(HWND updown, bool up);
bool ChooseMenuItem(HWND window, UINT id);    // from the window's menu bar, or of the pop-up menu being tracked
void HoldKey(WORD virtualKey, bool down);     // what GetKeyState reports, e.g. Shift and Ctrl

// The mouse at a point of a window's picture (as DrawToPng draws it: frame,
// caption and menu bar included). The window there gets the message with
// the point in its client coordinates (WM_MOUSEWHEEL: on the screen, with
// the wheel's delta), as from a person's mouse: the open list of a combo
// box first, then the frontmost visible control, else the window itself.
bool MouseAt(HWND window, POINT picturePoint, UINT message, int wheelDelta = 0);
bool ClickAt(HWND window, POINT picturePoint);        // left button down and up
bool DoubleClickAt(HWND window, POINT picturePoint);  // down, up, double click, up
bool RightClickAt(HWND window, POINT picturePoint);   // right button down and up

// A log-off of the session as this process sees it: every top-level window
// is asked (WM_QUERYENDSESSION, ENDSESSION_LOGOFF); then all that were asked
// hear the outcome (WM_ENDSESSION, TRUE when every one agreed). Answers
// whether the log-off goes ahead.
bool RequestLogOff();

// ---- Message boxes ---------------------------------------------------------------------
struct MessageBoxRecord {
  HWND owner = nullptr;
  std::u16string text, caption;
  UINT style = 0;
  int defaultButton = 0;  // the id Enter would give
  bool ansi = false;      // shown by MessageBoxA
  HWND window = nullptr;  // while it is up (driven processes)
  int answer = 0;         // once answered
};
std::vector<MessageBoxRecord> MessageBoxes();   // every box of this process, oldest first
std::optional<MessageBoxRecord> CurrentMessageBox();
bool AnswerMessageBox(int buttonId);
std::vector<UINT> Beeps();
// The file where processes neither driven nor live write their message boxes and beeps,
// one JSON object a line: KV_UI_LOG, default ui.log in the session folder.
std::string MessageBoxLog();

// ---- Pictures ----------------------------------------------------------------------------
// Draws a window with everything in it: frame and caption of top-level
// windows, controls with their texts in the dialog font, check marks,
// selections, focus, disabled look.
bool DrawToPng(HWND hwnd, const std::string& path);
// The same picture as PNG bytes; empty when the window is not there.
std::vector<unsigned char> DrawPng(HWND hwnd);

// ---- The desktop across processes ---------------------------------------------------------
// What a desktop server needs: the top-level windows every process of the
// session's desktop publishes, and a person's input for one of them, given
// in the coordinates of the window's picture. A window of another process is
// reached through that process's desktop socket (same user only); every
// request is checked there, and false or empty means it could not be done.
struct DesktopWindow {
  HWND hwnd = nullptr;
  DWORD process = 0;
  HWND owner = nullptr;
  std::u16string className, text;
  DWORD style = 0;
  bool visible = false;
};
// Every process's visible and hidden top-level windows, this process's too.
std::vector<DesktopWindow> DesktopWindows();
enum class MouseAction { Click, DoubleClick, RightClick };
bool MouseAt(HWND topLevel, int x, int y, MouseAction action);
bool WheelAt(HWND topLevel, int x, int y, int delta);  // delta in WHEEL_DELTA units, up positive
// A key pressed or released for the focus of the window's thread; Shift,
// Ctrl and Alt as held at that moment.
enum KeyModifier : unsigned { kShift = 1, kControl = 2, kAlt = 4 };
bool KeyFor(HWND topLevel, WORD virtualKey, bool down, unsigned modifiers);
// Typed text (one WM_CHAR per UTF-16 unit) for the focus of the window's thread.
bool TextFor(HWND topLevel, const std::u16string& text);
// Draws a window of any process of the desktop.
std::vector<unsigned char> DrawDesktopWindow(HWND topLevel);
// The visible windows inside it, for a person who does not see the picture
// and for tests: a JSON array of {"id","class","text","rect":[l,t,r,b]}
// with rectangles in the picture's coordinates; empty when not there.
std::string DescribeDesktopWindow(HWND topLevel);
// Marks the desktop as served by this process at that address (the page's
// URL) while it lives; processes of the desktop are live meanwhile. An
// empty URL takes this process's mark away.
bool ServeDesktop(const std::string& url);
// The URL of the living server of this desktop, or empty.
std::string DesktopServer();

}  // namespace platform::automation
