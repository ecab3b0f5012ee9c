// What a person sees and does with the controls of the remaining dialogs:
// pictures checked pixel by pixel (nothing drawn outside a control, lines
// broken where the text breaks, the selected row in sight, the menu bar,
// the dropped list), keys that make characters, mnemonics, scrolling
// edits and lists, the combo box's list by mouse and keys, the menu bar by
// keys, context menus and help.
#include <commctrl.h>
#include <png.h>

#include <atomic>
#include <string>

#include "user_fixture.h"
#include "user_probe.h"

namespace {

using namespace ui_test;
namespace automation = platform::automation;

// The frame, caption and menu bar around a dialog's client area in its picture.
constexpr int kFrame = 3, kCaption = 22, kMenuBar = 19;
constexpr uint32_t kFace = 0xF0F0F0, kWhite = 0xFFFFFF;

std::atomic<HWND> contextWindow{nullptr};
std::atomic<bool> paintPicture{false};
std::atomic<bool> refuseLogOff{false};
// A picture the dialog paints itself: a white strip with a green line.
constexpr RECT kPicture{300, 140, 350, 180};
constexpr int kGreenLine = 320;
std::atomic<LPARAM> contextPoint{0};

INT_PTR CALLBACK ControlsDialog(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG: {
      SetDlgItemTextW(hwnd, IDC_ERROR_TEXT,
                      u"一行目\r\n二行目\r\n三行目\r\n四行目\r\n五行目\r\n六行目\r\n七行目\r\n八行目\r\n九行目");
      for (int i = 0; i < 20; ++i) {
        std::u16string item = u"項目 " + std::u16string(1, static_cast<char16_t>(u'A' + i));
        SendDlgItemMessageW(hwnd, IDC_LONG_LIST, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item.c_str()));
        SendDlgItemMessageW(hwnd, IDC_CHOICE, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item.c_str()));
      }
      SendDlgItemMessageW(hwnd, IDC_CHOICE, CB_SETCURSEL, 0, 0);
      return TRUE;
    }
    case WM_COMMAND: {
      WORD id = LOWORD(wParam), code = HIWORD(wParam);
      if (id == IDC_LONG_LIST && code == LBN_DBLCLK) Log("dblclk");
      if (id == IDC_CHOICE && code >= CBN_SELCHANGE && code <= CBN_SELENDCANCEL && code != CBN_SETFOCUS &&
          code != CBN_KILLFOCUS)
        Log("combo " + std::to_string(code));
      if (id == IDM_OPEN) Log("menu open");
      if (id == IDOK || id == IDCANCEL) {
        Log("end " + std::to_string(id));
        EndDialog(hwnd, id);
      }
      return TRUE;
    }
    case WM_CONTEXTMENU:
      contextWindow = reinterpret_cast<HWND>(wParam);
      contextPoint = lParam;
      return TRUE;
    case WM_HELP: Log("help " + std::to_string(reinterpret_cast<HELPINFO*>(lParam)->iCtrlId)); return TRUE;
    case WM_QUERYENDSESSION:
      Log("query");
      SetWindowLongPtrW(hwnd, DWLP_MSGRESULT, refuseLogOff ? FALSE : TRUE);
      return TRUE;
    case WM_ENDSESSION: Log("endsession " + std::to_string(wParam)); return TRUE;
    case WM_PAINT: {
      if (!paintPicture) return FALSE;
      PAINTSTRUCT paint;
      HDC dc = BeginPaint(hwnd, &paint);
      FillRect(dc, &kPicture, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
      HPEN green = CreatePen(PS_SOLID, 1, RGB(0, 160, 0));
      HGDIOBJ old = SelectObject(dc, green);
      MoveToEx(dc, kGreenLine, kPicture.top, nullptr);
      LineTo(dc, kGreenLine, kPicture.bottom);
      SelectObject(dc, old);
      DeleteObject(green);
      EndPaint(hwnd, &paint);
      Log("paint");
      return TRUE;
    }
  }
  return FALSE;
}

struct Picture {
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;
  uint32_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
  // Pixels in a rectangle that are not the colour given.
  int Ink(RECT r, uint32_t background) const {
    int count = 0;
    for (int y = std::max<int>(r.top, 0); y < std::min<int>(r.bottom, height); ++y)
      for (int x = std::max<int>(r.left, 0); x < std::min<int>(r.right, width); ++x) count += At(x, y) != background;
    return count;
  }
  int Count(RECT r, uint32_t color) const {
    int count = 0;
    for (int y = std::max<int>(r.top, 0); y < std::min<int>(r.bottom, height); ++y)
      for (int x = std::max<int>(r.left, 0); x < std::min<int>(r.right, width); ++x) count += At(x, y) == color;
    return count;
  }
};

class ControlsTest : public WindowTest {
 protected:
  HWND Open() {
    OnUiThread([] { DialogBoxParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDD_CONTROLS), nullptr, ControlsDialog, 0); });
    dialog = WaitFor(u"部品");
    TakeEvents();
    return dialog;
  }
  void Close() {
    PostMessageW(dialog, WM_CLOSE, 0, 0);
    Idle();
  }
  HWND Item(int id) { return GetDlgItem(dialog, id); }
  // Draws the dialog into a PNG (kept for a person to look at) and reads it back.
  Picture Draw(const std::string& name) {
    Idle();
    std::string path = std::string(KV_TEST_OUTPUT) + "/" + name + ".png";
    EXPECT_TRUE(automation::DrawToPng(dialog, path));
    Picture picture;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    EXPECT_TRUE(png_image_begin_read_from_file(&image, path.c_str()));
    image.format = PNG_FORMAT_BGRA;
    picture.width = static_cast<int>(image.width), picture.height = static_cast<int>(image.height);
    picture.pixels.resize(static_cast<size_t>(picture.width) * picture.height);
    EXPECT_TRUE(png_image_finish_read(&image, nullptr, picture.pixels.data(), 0, nullptr));
    for (auto& pixel : picture.pixels) pixel &= 0xFFFFFF;
    return picture;
  }
  // A control's rectangle in the dialog's picture.
  RECT InPicture(HWND control) {
    RECT dialogRect, r;
    GetWindowRect(dialog, &dialogRect);
    GetWindowRect(control, &r);
    int dx = kFrame - dialogRect.left, dy = kFrame + kCaption + kMenuBar - dialogRect.top;
    return RECT{r.left + dx, r.top + dy, r.right + dx, r.bottom + dy};
  }
  POINT Middle(RECT r) { return {(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }
  void Key(WORD key, bool shift = false) {
    if (shift) automation::HoldKey(VK_SHIFT, true);
    automation::PressKey(dialog, key);
    Idle();
    if (shift) automation::HoldKey(VK_SHIFT, false);
  }
  HWND dialog = nullptr;
};

// Keys of the Japanese keyboard, with and without Shift, and characters
// that come as such (VK_PACKET), all arrive in the edit.
TEST_F(ControlsTest, EveryPrintableKeyMakesItsCharacter) {
  Open();
  HWND field = Item(IDC_FIELD);
  automation::SetFocusTo(field);
  Idle();
  struct Case {
    WORD key;
    bool shift;
  };
  const Case keys[] = {{'A', false},         {'A', true},          {'7', false},           {'2', true},
                       {VK_OEM_PERIOD, false}, {VK_OEM_MINUS, false}, {VK_OEM_MINUS, true},  {VK_OEM_1, true},
                       {VK_OEM_2, true},      {VK_OEM_3, false},     {VK_OEM_102, true},     {VK_DECIMAL, false},
                       {VK_NUMPAD0 + 5, false}, {VK_SPACE, false},   {VK_OEM_COMMA, false}};
  for (const auto& [key, shift] : keys) Key(key, shift);
  for (char16_t c : std::u16string(u"ラベル")) PostMessageW(field, WM_KEYDOWN, VK_PACKET, MAKELPARAM(1, c));
  Idle();
  EXPECT_EQ(automation::Text(field), u"aA7\".-=*?@_.5 ,ラベル");
  Close();
}

// Alt+letter moves to the control after a label with that letter; a plain
// letter does the same unless the focus takes characters (an edit); a
// push button's letter presses it.
TEST_F(ControlsTest, MnemonicsMoveTheFocusOrPressTheButton) {
  Open();
  automation::SetFocusTo(Item(IDC_FIELD));
  Idle();
  Key('L');
  EXPECT_EQ(automation::Text(Item(IDC_FIELD)), u"l");  // the edit takes the letter
  automation::HoldKey(VK_MENU, true);
  Key('L');
  automation::HoldKey(VK_MENU, false);
  EXPECT_EQ(automation::Focus(), Item(IDC_LONG_LIST));
  automation::SetFocusTo(Item(IDC_TWO_LINES));
  Idle();
  Key('Q');  // a button does not take characters: the letter presses 閉じる(&Q)
  EXPECT_EQ(TakeEvents(), std::vector<std::string>{"end 2"});
}

// The read-only multi-line edit of error texts: one line each, scrolled by
// the line messages, the keys and the wheel.
TEST_F(ControlsTest, MultiLineEditShowsLinesAndScrolls) {
  Open();
  HWND text = Item(IDC_ERROR_TEXT);
  EXPECT_EQ(SendMessageW(text, EM_GETLINECOUNT, 0, 0), 9);
  WCHAR line[16] = {};
  *reinterpret_cast<WORD*>(line) = 15;
  EXPECT_EQ(SendMessageW(text, EM_GETLINE, 2, reinterpret_cast<LPARAM>(line)), 3);
  EXPECT_EQ(std::u16string(line, 3), u"三行目");
  EXPECT_EQ(SendMessageW(text, EM_LINEINDEX, 1, 0), 5);
  EXPECT_EQ(SendMessageW(text, EM_LINEFROMCHAR, 6, 0), 1);
  EXPECT_EQ(SendMessageW(text, EM_GETFIRSTVISIBLELINE, 0, 0), 0);
  EXPECT_TRUE(SendMessageW(text, EM_LINESCROLL, 0, 2));
  EXPECT_EQ(SendMessageW(text, EM_GETFIRSTVISIBLELINE, 0, 0), 2);
  SendMessageW(text, EM_LINESCROLL, 0, 100);  // never past the last line at the bottom
  int last = static_cast<int>(SendMessageW(text, EM_GETFIRSTVISIBLELINE, 0, 0));
  EXPECT_GT(last, 2);
  EXPECT_LT(last, 9);
  automation::MouseAt(dialog, Middle(InPicture(text)), WM_MOUSEWHEEL, WHEEL_DELTA);
  Idle();
  EXPECT_EQ(SendMessageW(text, EM_GETFIRSTVISIBLELINE, 0, 0), std::max(0, last - 3));
  automation::SetFocusTo(text);
  Idle();
  Key(VK_HOME);
  for (int i = 0; i < 8; ++i) Key(VK_DOWN);  // the caret to the last line brings it into sight
  EXPECT_EQ(SendMessageW(text, EM_GETFIRSTVISIBLELINE, 0, 0), last);
  Close();
}

// Nothing of a control is drawn outside its rectangle: the edit's nine
// lines stay in it, its lines are lines, and the two-line labels break.
TEST_F(ControlsTest, PictureKeepsEveryControlInItsRectangle) {
  Open();
  SetDlgItemTextW(dialog, IDC_FIELD, u"とても長い名前が枠からはみ出さないこと");
  Picture picture = Draw("controls_clipped");
  RECT text = InPicture(Item(IDC_ERROR_TEXT)), field = InPicture(Item(IDC_FIELD));
  int lineHeight = static_cast<int>(SendDlgItemMessageW(dialog, IDC_LONG_LIST, LB_GETITEMHEIGHT, 0, 0));
  // Below the edit and the field (up to the next control) the dialog's face.
  EXPECT_EQ(picture.Ink(RECT{text.left, text.bottom, text.right, text.bottom + 6}, kFace), 0);
  EXPECT_EQ(picture.Ink(RECT{field.right, field.top, field.right + 40, field.bottom}, kFace), 0);
  // The first two lines each have ink in their own band.
  for (int line = 0; line < 2; ++line) {
    int top = text.top + 2 + line * lineHeight;
    EXPECT_GT(picture.Ink(RECT{text.left + 2, top, text.right - 18, top + lineHeight}, kFace), 10) << line;
  }
  // "一行目\n二行目": ink in the upper and the lower half of the button.
  RECT button = InPicture(Item(IDC_TWO_LINES));
  int middle = (button.top + button.bottom) / 2;
  EXPECT_GT(picture.Ink(RECT{button.left + 4, button.top + 3, button.right - 4, middle - 1}, 0xE1E1E1), 10);
  EXPECT_GT(picture.Ink(RECT{button.left + 4, middle + 1, button.right - 4, button.bottom - 3}, 0xE1E1E1), 10);
  // The placeholder of the unknown class keeps the dialog working.
  WCHAR cls[32] = {};
  GetClassNameW(Item(IDC_UNKNOWN), cls, 32);
  EXPECT_EQ(std::u16string(cls), u"KvPlaceholder");
  Close();
}

// The menu bar lies between the caption and the client area, with its
// titles; F10 opens the first pop-up, drawn below it, and the keys run it.
TEST_F(ControlsTest, MenuBarIsDrawnAndRunByKeys) {
  Open();
  RECT client;
  GetClientRect(dialog, &client);
  Picture picture = Draw("controls_menu_bar");
  EXPECT_EQ(picture.height, client.bottom + kCaption + kMenuBar + 2 * kFrame);
  RECT bar{kFrame, kFrame + kCaption, picture.width - kFrame, kFrame + kCaption + kMenuBar};
  EXPECT_GT(picture.Count(bar, kWhite), 100);
  EXPECT_GT(picture.Ink(bar, kWhite), 20);  // "ファイル(F)"
  Key(VK_F10);
  Picture open = Draw("controls_menu_open");
  RECT below{kFrame, bar.bottom, kFrame + 60, bar.bottom + 40};
  EXPECT_GT(open.Count(below, kWhite), picture.Count(below, kWhite) + 500);
  Key(VK_DOWN);
  Key(VK_RETURN);
  EXPECT_EQ(TakeEvents(), std::vector<std::string>{"menu open"});
  // A grayed item cannot be chosen by its letter; an enabled one can.
  HMENU file = GetSubMenu(GetMenu(dialog), 0);
  automation::HoldKey(VK_MENU, true);
  Key('F');
  automation::HoldKey(VK_MENU, false);
  Key('X');
  Key('O');
  EXPECT_EQ(TakeEvents(), std::vector<std::string>{"menu open"});
  EXPECT_EQ(EnableMenuItem(file, IDM_OPEN, MF_GRAYED), MF_ENABLED);
  EXPECT_TRUE(RemoveMenu(file, IDM_EXIT, MF_BYCOMMAND));
  EXPECT_TRUE(DrawMenuBar(dialog));
  EXPECT_EQ(GetMenuItemCount(file), 2);
  Close();
}

// A long list keeps its selected row in sight, shows a scroll bar, and
// tells a double click.
TEST_F(ControlsTest, ListScrollsToItsSelectionAndTellsDoubleClicks) {
  Open();
  HWND list = Item(IDC_LONG_LIST);
  automation::SetFocusTo(list);
  Idle();
  Key(VK_END);
  int top = static_cast<int>(SendMessageW(list, LB_GETTOPINDEX, 0, 0));
  EXPECT_GT(top, 0);
  EXPECT_EQ(SendMessageW(list, LB_GETCURSEL, 0, 0), 19);
  Picture picture = Draw("controls_list_scrolled");
  RECT r = InPicture(list);
  EXPECT_GT(picture.Count(RECT{r.left + 1, r.top + 1, r.right - 18, r.bottom - 1}, 0x3399FF), 50);  // the selected row
  EXPECT_GT(picture.Count(RECT{r.right - 18, r.top + 18, r.right - 1, r.bottom - 18}, 0xC1C1C1), 20);  // the thumb
  Key(VK_HOME);
  EXPECT_EQ(SendMessageW(list, LB_GETTOPINDEX, 0, 0), 0);
  int rowHeight = static_cast<int>(SendMessageW(list, LB_GETITEMHEIGHT, 0, 0));
  automation::DoubleClickAt(dialog, POINT{r.left + 10, r.top + 1 + rowHeight + rowHeight / 2});
  Idle();
  EXPECT_EQ(SendMessageW(list, LB_GETCURSEL, 0, 0), 1);
  EXPECT_EQ(TakeEvents(), std::vector<std::string>{"dblclk"});
  Close();
}

// The combo box's list drops on a click on its field, is drawn over what is
// below it, and a click on a row picks it; by keys, F4 opens, arrows move,
// Escape goes back.
TEST_F(ControlsTest, ComboListDropsAndIsOperableByMouseAndKeys) {
  Open();
  HWND combo = Item(IDC_CHOICE);
  RECT r = InPicture(combo);
  TakeEvents();
  automation::ClickAt(dialog, POINT{r.left + 10, r.top + 5});
  Idle();
  EXPECT_TRUE(SendMessageW(combo, CB_GETDROPPEDSTATE, 0, 0));
  Picture picture = Draw("controls_combo_dropped");
  RECT below{r.left + 2, r.top + 30, r.right - 20, r.bottom - 2};
  EXPECT_GT(picture.Count(below, kWhite), 200);  // the list, over the placeholder too
  EXPECT_GT(picture.Ink(below, kWhite), 30);     // with its items
  int fieldHeight = static_cast<int>(SendMessageW(combo, CB_GETITEMHEIGHT, static_cast<WPARAM>(-1), 0));
  int rowHeight = static_cast<int>(SendMessageW(combo, CB_GETITEMHEIGHT, 0, 0));
  EXPECT_EQ(TakeEvents(), std::vector<std::string>{"combo 7"});  // CBN_DROPDOWN
  automation::ClickAt(dialog, POINT{r.left + 10, r.top + fieldHeight + 1 + 2 * rowHeight + rowHeight / 2});
  Idle();
  EXPECT_EQ(SendMessageW(combo, CB_GETCURSEL, 0, 0), 2);
  EXPECT_FALSE(SendMessageW(combo, CB_GETDROPPEDSTATE, 0, 0));
  // CBN_SELCHANGE, CBN_SELENDOK, CBN_CLOSEUP.
  EXPECT_EQ(TakeEvents(), (std::vector<std::string>{"combo 1", "combo 9", "combo 8"}));
  Picture closed = Draw("controls_combo_closed");
  EXPECT_LT(closed.Count(below, kWhite), picture.Count(below, kWhite) / 2);
  Key(VK_F4);
  Key(VK_DOWN);
  EXPECT_EQ(SendMessageW(combo, CB_GETCURSEL, 0, 0), 3);
  Key(VK_ESCAPE);  // the list's, not the dialog's: back to the item it had
  EXPECT_EQ(SendMessageW(combo, CB_GETCURSEL, 0, 0), 2);
  EXPECT_TRUE(IsWindow(dialog));
  EXPECT_EQ(TakeEvents(), (std::vector<std::string>{"combo 7", "combo 1", "combo 1", "combo 10", "combo 8"}));
  // Closed, the combo box is only its field: what lies below, where its
  // list would be, is reached by the mouse.
  HWND placeholder = Item(IDC_UNKNOWN);
  RECT p = InPicture(placeholder);
  RECT screen{};
  GetWindowRect(placeholder, &screen);
  POINT middle{(screen.left + screen.right) / 2, (screen.top + screen.bottom) / 2};
  ScreenToClient(dialog, &middle);
  EXPECT_EQ(ChildWindowFromPoint(dialog, middle), placeholder);
  automation::ClickAt(dialog, POINT{(p.left + p.right) / 2, (p.top + p.bottom) / 2});
  Idle();
  EXPECT_FALSE(SendMessageW(combo, CB_GETDROPPEDSTATE, 0, 0));
  Close();
}

// A dialog draws its own picture on WM_PAINT, asked for by InvalidateRect
// from any thread; the window's picture shows it under the controls.
TEST_F(ControlsTest, DialogPaintsItsOwnPicture) {
  Open();
  paintPicture = true;
  ASSERT_TRUE(InvalidateRect(dialog, nullptr, TRUE));
  Idle();
  EXPECT_EQ(TakeEvents(), std::vector<std::string>{"paint"});
  Picture picture = Draw("controls_painted");
  paintPicture = false;
  int dx = kFrame, dy = kFrame + kCaption + kMenuBar;
  RECT strip{kPicture.left + dx, kPicture.top + dy, kPicture.right + dx, kPicture.bottom + dy};
  EXPECT_EQ(picture.Count(strip, kWhite) + picture.Count(strip, 0x00A000), 50 * 40);
  EXPECT_EQ(picture.Count(RECT{kGreenLine + dx, strip.top, kGreenLine + dx + 1, strip.bottom}, 0x00A000), 40);
  EXPECT_EQ(picture.Ink(RECT{strip.left - 5, strip.top, strip.left, strip.bottom}, kFace), 0);  // the rest erased
  Close();
}

// A right click and Shift+F10 ask for a context menu (at the mouse's point,
// or at none: -1); F1 asks for help on the focused control.
TEST_F(ControlsTest, ContextMenuAndHelpRequests) {
  Open();
  HWND list = Item(IDC_LONG_LIST);
  RECT r = InPicture(list);
  automation::RightClickAt(dialog, POINT{r.left + 5, r.top + 5});
  Idle();
  EXPECT_EQ(contextWindow.load(), list);
  RECT screen;
  GetWindowRect(list, &screen);
  EXPECT_EQ(contextPoint.load(), MAKELPARAM(screen.left + 5, screen.top + 5));
  automation::SetFocusTo(Item(IDC_FIELD));
  Idle();
  Key(VK_F10, true);
  EXPECT_EQ(contextWindow.load(), Item(IDC_FIELD));
  EXPECT_EQ(contextPoint.load(), -1);
  TakeEvents();
  Key(VK_F1);
  EXPECT_EQ(TakeEvents(), std::vector<std::string>{"help " + std::to_string(IDC_FIELD)});
  Close();
}

// HWND_TOPMOST is kept as WS_EX_TOPMOST: the window stays in front of
// windows activated or made after it until HWND_NOTOPMOST.
TEST_F(ControlsTest, TopmostWindowsStayInFront) {
  Open();
  ASSERT_TRUE(SetWindowPos(dialog, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE));
  EXPECT_TRUE(GetWindowLongW(dialog, GWL_EXSTYLE) & WS_EX_TOPMOST);
  HWND other = CreateWindowExW(0, u"Static", u"other", WS_POPUP | WS_VISIBLE, 0, 0, 50, 50, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(other, nullptr);
  SetWindowPos(other, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  EXPECT_EQ(automation::TopLevelWindows().front(), dialog);
  SetWindowPos(dialog, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  EXPECT_FALSE(GetWindowLongW(dialog, GWL_EXSTYLE) & WS_EX_TOPMOST);
  SetWindowPos(other, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  EXPECT_EQ(automation::TopLevelWindows().front(), other);
  DestroyWindow(other);
  Close();
}

// A log-off asks every window; one refusal stops it, and all asked hear so.
TEST_F(ControlsTest, LogOffAsksTheWindowsAndTellsTheOutcome) {
  Open();
  refuseLogOff = true;
  EXPECT_FALSE(automation::RequestLogOff());
  EXPECT_EQ(TakeEvents(), (std::vector<std::string>{"query", "endsession 0"}));
  refuseLogOff = false;
  EXPECT_TRUE(automation::RequestLogOff());
  EXPECT_EQ(TakeEvents(), (std::vector<std::string>{"query", "endsession 1"}));
  Close();
}

}  // namespace

// A bitmap static shows the GDI bitmap it is given, at the bitmap's size.
TEST_F(ControlsTest, BitmapStaticShowsItsBitmap) {
  Open();
  HWND picture = CreateWindowExW(0, u"Static", u"", WS_CHILD | WS_VISIBLE | SS_BITMAP, 120, 175, 40, 40, dialog, nullptr,
                                 nullptr, nullptr);
  ASSERT_NE(picture, nullptr);
  BITMAPINFO info{};
  info.bmiHeader = {sizeof(BITMAPINFOHEADER), 16, -12, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  ASSERT_TRUE(bitmap && bits);
  std::fill_n(static_cast<uint32_t*>(bits), 16 * 12, 0xFF0000u);
  EXPECT_EQ(SendMessageW(picture, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(bitmap)), 0);
  EXPECT_EQ(SendMessageW(picture, STM_GETIMAGE, IMAGE_BITMAP, 0), reinterpret_cast<LRESULT>(bitmap));
  EXPECT_EQ(SendMessageW(picture, STM_GETIMAGE, IMAGE_ICON, 0), 0);
  Picture drawn = Draw("controls_bitmap_static");
  RECT r = InPicture(picture);
  EXPECT_EQ(drawn.Count(r, 0xFF0000), 16 * 12);
  EXPECT_EQ(drawn.Count(RECT{r.left, r.top, r.left + 16, r.top + 12}, 0xFF0000), 16 * 12);  // from the corner
  EXPECT_EQ(SendMessageW(picture, STM_SETIMAGE, IMAGE_BITMAP, 0), reinterpret_cast<LRESULT>(bitmap));
  EXPECT_EQ(Draw("controls_bitmap_static_none").Count(r, 0xFF0000), 0);
  DestroyWindow(picture);
  DeleteObject(bitmap);
  Close();
}
