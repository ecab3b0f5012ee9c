// Dialogs and their controls driven as a person would: focus, radio groups,
// edits, lists, the up-down control, modal loops, message boxes, timers and
// a picture of a dialog.
#include <commctrl.h>

#include <algorithm>
#include <atomic>
#include <fstream>

#include "user_fixture.h"
#include "user_probe.h"

namespace {

using namespace ui_test;
namespace automation = platform::automation;

// Read by LoggingDialog on UDN_DELTAPOS; while it is true, the dialog refuses the up-down
// control's change.
std::atomic<bool> refuseSpin{false};
// DialogBoxParamW's result, stored on the UI thread and checked after join.
std::atomic<INT_PTR> dialogResult{0};

// The control id from the low word of a WM_COMMAND wParam, as decimal text.
std::string Id(WPARAM wParam) { return std::to_string(LOWORD(wParam)); }

// The events that start with one of the prefixes, in order.
std::vector<std::string> Only(const std::vector<std::string>& events, std::initializer_list<const char*> prefixes) {
  // Keeps the events' order. An event that matches two prefixes would be kept twice.
  std::vector<std::string> kept;
  for (const auto& event : events)
    for (const char* prefix : prefixes)
      if (event.rfind(prefix, 0) == 0) kept.push_back(event);
  return kept;
}

// Logs the notifications the tests look at.
INT_PTR CALLBACK LoggingDialog(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG: {
      // The combo gets three items with the middle one selected. The list gets three unsorted
      // items, which a default list box stores as A, B, C.
      HWND combo = GetDlgItem(hwnd, IDC_COMBO);
      for (const char16_t* item : {u"小", u"中", u"大"}) SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item));
      SendMessageW(combo, CB_SETCURSEL, 1, 0);
      HWND list = GetDlgItem(hwnd, IDC_LIST);
      for (const char16_t* item : {u"B", u"A", u"C"}) SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item));
      // A range of -5 to 100000, with -5 passed through WPARAM. Position 99999 leaves one step to
      // the top.
      SendDlgItemMessageW(hwnd, IDC_SPIN, UDM_SETRANGE32, static_cast<WPARAM>(-5), 100000);
      SendDlgItemMessageW(hwnd, IDC_SPIN, UDM_SETPOS32, 0, 99999);
      // An 8-character limit, which the edit test overflows by one character.
      SendDlgItemMessageW(hwnd, IDC_NAME, EM_LIMITTEXT, 8, 0);
      SendDlgItemMessageW(hwnd, IDC_PROGRESS, PBM_SETPOS, 40, 0);
      CheckRadioButton(hwnd, IDC_RADIO_A, IDC_RADIO_C, IDC_RADIO_B);
      CheckDlgButton(hwnd, IDC_RADIO_X, BST_CHECKED);
      // Drops the notifications this setup itself caused, so each test sees only its own.
      TakeEvents();
      // Returning TRUE lets the dialog manager focus the first tab stop, which the tests expect to
      // be the name edit.
      return TRUE;
    }
    case WM_COMMAND: {
      WORD code = HIWORD(wParam);
      // " focused" records whether GetFocus already returns the control by the time EN_SETFOCUS
      // arrives.
      if (code == EN_SETFOCUS) Log("setfocus " + Id(wParam) + (GetFocus() == reinterpret_cast<HWND>(lParam) ? " focused" : ""));
      if (code == EN_KILLFOCUS) Log("killfocus " + Id(wParam));
      if (code == EN_CHANGE && LOWORD(wParam) == IDC_NAME) Log("change");
      if (code == EN_MAXTEXT) Log("maxtext");
      if (code == BN_CLICKED && LOWORD(wParam) >= IDC_CHECK && LOWORD(wParam) <= IDC_RADIO_Y) Log("clicked " + Id(wParam));
      if (code == CBN_SELCHANGE && LOWORD(wParam) == IDC_COMBO) Log("combo " + std::to_string(SendMessageW(reinterpret_cast<HWND>(lParam), CB_GETCURSEL, 0, 0)));
      if (code == LBN_SELCHANGE && LOWORD(wParam) == IDC_LIST) Log("list " + std::to_string(SendMessageW(reinterpret_cast<HWND>(lParam), LB_GETCURSEL, 0, 0)));
      // OK and Cancel end the modal loop with their own id as the result, logged just before.
      if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) {
        Log("end " + Id(wParam));
        EndDialog(hwnd, LOWORD(wParam));
      }
      return TRUE;
    }
    case WM_NOTIFY: {
      // Only the leading header is read before the code is checked; any other notification gets
      // FALSE.
      auto* change = reinterpret_cast<NMUPDOWN*>(lParam);
      if (change->hdr.code != UDN_DELTAPOS) return FALSE;
      Log("delta " + std::to_string(change->iPos) + " " + std::to_string(change->iDelta));
      // The answer to UDN_DELTAPOS goes through DWLP_MSGRESULT, because the procedure's return
      // only says the message was handled. TRUE there stops the change.
      SetWindowLongPtrW(hwnd, DWLP_MSGRESULT, refuseSpin ? TRUE : FALSE);
      return TRUE;
    }
    case WM_HELP: Log("help " + std::to_string(reinterpret_cast<HELPINFO*>(lParam)->iCtrlId)); return TRUE;
    case WM_VSCROLL:
      // The position in the high word has only 16 bits: 100000 becomes 34464, which read as a
      // short is -31072.
      if (LOWORD(wParam) == SB_THUMBPOSITION) Log("scroll " + std::to_string(static_cast<short>(HIWORD(wParam))));
      return TRUE;
  }
  return FALSE;
}

class DialogTest : public WindowTest {
 protected:
  // Runs IDD_SAMPLE modally on the UI thread. Returns once the window with its caption exists,
  // with the events from its creation discarded.
  HWND OpenSample(HWND owner = nullptr) {
    OnUiThread([owner] {
      dialogResult = DialogBoxParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDD_SAMPLE), owner, LoggingDialog, 0);
    });
    HWND dialog = WaitFor(u"サンプル");
    TakeEvents();
    return dialog;
  }
  HWND Item(HWND dialog, int id) { return GetDlgItem(dialog, id); }
};

TEST_F(DialogTest, FocusMovesWithKillBeforeSetAndTabSelectsTheEditText) {
  HWND dialog = OpenSample();
  ASSERT_EQ(automation::Focus(), Item(dialog, IDC_NAME));
  automation::Type(Item(dialog, IDC_NAME), u"ab");
  Idle();
  TakeEvents();
  // The two typed characters let the Shift+Tab back show that tabbing in selects the whole text, 0
  // to 2.
  ASSERT_TRUE(automation::PressKey(dialog, VK_TAB));
  Idle();
  // The old control hears of the loss before the new one of the gain, and
  // the new one already has the focus when it hears.
  EXPECT_EQ(TakeEvents(), (std::vector<std::string>{"killfocus 1001", "setfocus 1002 focused"}));
  // Holding Shift around Tab reverses the direction of the move.
  automation::HoldKey(VK_SHIFT, true);
  automation::PressKey(dialog, VK_TAB);
  Idle();
  automation::HoldKey(VK_SHIFT, false);
  EXPECT_EQ(TakeEvents(), (std::vector<std::string>{"killfocus 1002", "setfocus 1001 focused"}));
  auto name = automation::Inspect(Item(dialog, IDC_NAME));
  EXPECT_EQ(name->selStart, 0u);  // tabbing in selects the whole text
  EXPECT_EQ(name->selEnd, 2u);
  // A click on a disabled control does nothing.
  EXPECT_FALSE(automation::Click(Item(dialog, IDC_DISABLED)));
  automation::PressKey(dialog, VK_ESCAPE);
  Idle();
}

TEST_F(DialogTest, RadioGroupsKeepOneCheckedEach) {
  HWND dialog = OpenSample();
  auto checked = [&](int id) { return IsDlgButtonChecked(dialog, id) == BST_CHECKED; };
  EXPECT_TRUE(checked(IDC_RADIO_B));
  EXPECT_TRUE(checked(IDC_RADIO_X));
  // Clicking C unchecks A and B of its own group.
  automation::Click(Item(dialog, IDC_RADIO_C));
  Idle();
  EXPECT_FALSE(checked(IDC_RADIO_A));
  EXPECT_FALSE(checked(IDC_RADIO_B));
  EXPECT_TRUE(checked(IDC_RADIO_C));
  EXPECT_TRUE(checked(IDC_RADIO_X));  // the other group is left alone
  EXPECT_EQ(Only(TakeEvents(), {"clicked"}), std::vector<std::string>{"clicked 1006"});
  // Arrows move within the group and check as they go, wrapping at its end.
  automation::PressKey(dialog, VK_DOWN);
  Idle();
  EXPECT_TRUE(checked(IDC_RADIO_A));
  EXPECT_FALSE(checked(IDC_RADIO_C));
  EXPECT_EQ(automation::Focus(), Item(dialog, IDC_RADIO_A));
  // Only the checked member of a group is a tab stop.
  EXPECT_TRUE(GetWindowLongW(Item(dialog, IDC_RADIO_A), GWL_STYLE) & WS_TABSTOP);
  EXPECT_FALSE(GetWindowLongW(Item(dialog, IDC_RADIO_C), GWL_STYLE) & WS_TABSTOP);
  automation::PressKey(dialog, VK_TAB);
  Idle();
  EXPECT_EQ(automation::Focus(), Item(dialog, IDC_RADIO_X));
  // The check box toggles, the program's CheckRadioButton does not notify.
  automation::Click(Item(dialog, IDC_CHECK));
  automation::Click(Item(dialog, IDC_CHECK));
  Idle();
  // Two clicks bring the check box back to unchecked.
  EXPECT_FALSE(checked(IDC_CHECK));
  TakeEvents();
  automation::PressKey(dialog, VK_ESCAPE);
  Idle();
}

TEST_F(DialogTest, EditLimitReadOnlyPasswordAndChangeNotifications) {
  HWND dialog = OpenSample();
  HWND name = Item(dialog, IDC_NAME);
  automation::Type(name, u"名前abcdefg");  // 9 characters, the limit is 8
  Idle();
  EXPECT_EQ(automation::Text(name), u"名前abcdef");
  auto events = TakeEvents();
  // One change per accepted character, 8 in all, then maxtext for the ninth, which did not fit.
  EXPECT_EQ(std::count(events.begin(), events.end(), "change"), 8);
  EXPECT_EQ(events.back(), "maxtext");
  automation::PressKey(dialog, VK_BACK);
  Idle();
  EXPECT_EQ(automation::Text(name), u"名前abcde");
  EXPECT_EQ(TakeEvents(), std::vector<std::string>{"change"});
  // A read-only edit takes no typing, sends no change notification and beeps instead.
  SendMessageW(name, EM_SETREADONLY, TRUE, 0);
  automation::Type(name, u"x");
  Idle();
  EXPECT_EQ(automation::Text(name), u"名前abcde");
  EXPECT_TRUE(TakeEvents().empty());
  EXPECT_FALSE(automation::Beeps().empty());
  // The program's SetWindowText of a single-line edit notifies as well.
  SetDlgItemTextW(dialog, IDC_NAME, u"123");
  EXPECT_EQ(TakeEvents(), std::vector<std::string>{"change"});
  BOOL translated = FALSE;
  // FALSE parses the text as unsigned, and translated reports that parsing succeeded.
  EXPECT_EQ(GetDlgItemInt(dialog, IDC_NAME, &translated, FALSE), 123u);
  EXPECT_TRUE(translated);

  HWND secret = Item(dialog, IDC_SECRET);
  automation::Type(secret, u"pw");
  Idle();
  EXPECT_EQ(automation::Text(secret), u"pw");
  // The text reads back in clear, while EM_GETPASSWORDCHAR reports the mask character U+25CF.
  EXPECT_EQ(SendMessageW(secret, EM_GETPASSWORDCHAR, 0, 0), u'\x25CF');
  // F1 asks the dialog for help about the control with the focus.
  TakeEvents();
  automation::PressKey(dialog, VK_F1);
  Idle();
  EXPECT_EQ(TakeEvents(), std::vector<std::string>{"help 1002"});
  automation::PressKey(dialog, VK_ESCAPE);
  Idle();
}

TEST_F(DialogTest, ComboAndListSelectionsNotifyTheDialog) {
  HWND dialog = OpenSample();
  HWND combo = Item(dialog, IDC_COMBO), list = Item(dialog, IDC_LIST);
  EXPECT_EQ(automation::Text(combo), u"中");
  // SelectItem acts as a person choosing, so the dialog receives the selection-change
  // notifications.
  ASSERT_TRUE(automation::SelectItem(combo, 2));
  ASSERT_TRUE(automation::SelectItem(list, 0));
  Idle();
  EXPECT_EQ(Only(TakeEvents(), {"combo", "list"}), (std::vector<std::string>{"combo 2", "list 0"}));
  auto listInfo = automation::Inspect(list);
  EXPECT_EQ(listInfo->items, (std::vector<std::u16string>{u"A", u"B", u"C"}));  // sorted by default
  EXPECT_EQ(automation::Text(combo), u"大");
  // Index 3 is past the last of three items.
  EXPECT_FALSE(automation::SelectItem(list, 3));
  // An out-of-range LB_SETCURSEL returns LB_ERR and leaves no selection.
  EXPECT_EQ(SendMessageW(list, LB_SETCURSEL, 7, 0), LB_ERR);
  EXPECT_EQ(SendMessageW(list, LB_GETCURSEL, 0, 0), LB_ERR);
  // Searching from -1 starts at the top and finds 小 at index 0.
  EXPECT_EQ(SendMessageW(combo, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(u"小")), 0);
  // Returns the 2 items left. The selected 大 moves from index 2 to 1.
  EXPECT_EQ(SendMessageW(combo, CB_DELETESTRING, 0, 0), 2);
  EXPECT_EQ(SendMessageW(combo, CB_GETCURSEL, 0, 0), 1);  // the selection follows its item
  automation::PressKey(dialog, VK_ESCAPE);
  Idle();
}

TEST_F(DialogTest, UpDownKeepsWithinItsRangeAndAsksTheParent) {
  HWND dialog = OpenSample();
  HWND spin = Item(dialog, IDC_SPIN), edit = Item(dialog, IDC_SPIN_EDIT);
  EXPECT_EQ(automation::Text(edit), u"99999");
  // Two steps up from 99999. The first reaches 100000. The second still asks the parent ("delta
  // 100000 1") but stays at the top.
  automation::PressArrow(spin, true);
  automation::PressArrow(spin, true);  // at the top: stays
  Idle();
  EXPECT_EQ(automation::Text(edit), u"100000");
  EXPECT_EQ(TakeEvents(), (std::vector<std::string>{"delta 99999 1", "scroll -31072", "delta 100000 1", "scroll -31072"}));
  EXPECT_EQ(SendMessageW(spin, UDM_GETPOS32, 0, 0), 100000);
  // The parent refuses a change: nothing moves.
  refuseSpin = true;
  automation::PressArrow(spin, false);
  Idle();
  refuseSpin = false;
  EXPECT_EQ(automation::Text(edit), u"100000");
  EXPECT_EQ(TakeEvents(), std::vector<std::string>{"delta 100000 -1"});
  // The position is read back from what the user typed, clamped.
  SetWindowTextW(edit, u"-40");
  BOOL error = FALSE;
  // "-40" is below the range and "12x" is not a number. Both come back as -5 with the error flag
  // set.
  EXPECT_EQ(SendMessageW(spin, UDM_GETPOS32, 0, reinterpret_cast<LPARAM>(&error)), -5);
  EXPECT_TRUE(error);
  SetWindowTextW(edit, u"12x");
  EXPECT_EQ(SendMessageW(spin, UDM_GETPOS32, 0, reinterpret_cast<LPARAM>(&error)), -5);
  EXPECT_TRUE(error);
  // Setting 500000, above the range, returns -5 while the buddy still shows the upper bound
  // 100000.
  EXPECT_EQ(SendMessageW(spin, UDM_SETPOS32, 0, 500000), -5);
  EXPECT_EQ(automation::Text(edit), u"100000");
  // The arrow keys in the buddy work the control too.
  automation::SetFocusTo(edit);
  automation::PressKey(dialog, VK_DOWN);
  Idle();
  // Down in the buddy steps one below 100000.
  EXPECT_EQ(automation::Text(edit), u"99999");
  TakeEvents();
  automation::PressKey(dialog, VK_ESCAPE);
  Idle();
}

// IDC_OPEN opens the sample modally over this dialog and logs the nested result. Cancel ends this
// dialog with 77.
INT_PTR CALLBACK OwnerDialog(HWND hwnd, UINT message, WPARAM wParam, LPARAM) {
  if (message == WM_INITDIALOG) return TRUE;
  if (message != WM_COMMAND) return FALSE;
  if (LOWORD(wParam) == IDC_OPEN)  // a modal dialog inside a modal dialog
    Log("nested " + std::to_string(DialogBoxParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDD_SAMPLE), hwnd, LoggingDialog, 0)));
  if (LOWORD(wParam) == IDCANCEL) EndDialog(hwnd, 77);
  return TRUE;
}

TEST_F(DialogTest, ModalLoopsDisableTheirOwnerAndEndWithTheirResult) {
  OnUiThread([] {
    dialogResult = DialogBoxParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDD_OWNER), nullptr, OwnerDialog, 0);
  });
  HWND owner = WaitFor(u"所有者");
  ASSERT_TRUE(automation::Click(GetDlgItem(owner, IDC_OPEN)));
  HWND nested = WaitFor(u"サンプル");
  // While the nested loop runs, its owner is disabled, so clicks on the owner fail.
  EXPECT_FALSE(IsWindowEnabled(owner));
  EXPECT_FALSE(automation::Click(GetDlgItem(owner, IDC_CHECK)));
  EXPECT_EQ(GetWindow(nested, GW_OWNER), owner);
  EXPECT_EQ(GetLastActivePopup(owner), nested);
  // Enter presses the default button; the nested loop ends, the owner is back.
  automation::PressKey(nested, VK_RETURN);
  Idle();
  EXPECT_FALSE(IsWindow(nested));
  EXPECT_TRUE(IsWindowEnabled(owner));
  EXPECT_EQ(automation::Focus(), GetDlgItem(owner, IDC_OPEN));  // back where it was before
  // Enter gives IDOK, 1. The nested dialog logs "end 1" before DialogBoxParamW hands that result
  // to the owner's log.
  EXPECT_EQ(Only(TakeEvents(), {"end", "nested"}), (std::vector<std::string>{"end 1", "nested 1"}));
  PostMessageW(owner, WM_CLOSE, 0, 0);  // the close box means Cancel
  ui.join();
  EXPECT_EQ(dialogResult, 77);
}

TEST_F(DialogTest, MessageBoxIsRecordedAndAnswered) {
  OnUiThread([] {
    // A modeless sample dialog serves as owner, followed by two boxes in turn. The log records
    // each answer and whether the owner is enabled again after the first box.
    HWND owner = CreateDialogParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDD_SAMPLE), nullptr, LoggingDialog, 0);
    ShowWindow(owner, SW_SHOW);
    // MB_DEFBUTTON2 makes No the default, which the test checks through defaultButton and the
    // focus.
    Log("answer " + std::to_string(MessageBoxW(owner, u"続けますか？\n二行目", u"確認", MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2)));
    Log(IsWindowEnabled(owner) ? "owner enabled" : "owner disabled");
    // The narrow entry point with no owner; the record marks it as ansi and holds its text
    // converted.
    Log("second " + std::to_string(MessageBoxA(nullptr, "\x93\xfa\x96\x7b", "ANSI", MB_OK)));
    DestroyWindow(owner);
  });
  HWND box = WaitFor(u"確認");
  HWND owner = automation::FindWindowByCaption(u"サンプル");
  auto current = automation::CurrentMessageBox();
  ASSERT_TRUE(current);
  EXPECT_EQ(current->window, box);
  EXPECT_EQ(current->owner, owner);
  EXPECT_EQ(current->text, u"続けますか？\n二行目");
  EXPECT_EQ(current->caption, u"確認");
  EXPECT_EQ(current->style, static_cast<UINT>(MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2));
  EXPECT_EQ(current->defaultButton, IDNO);
  EXPECT_FALSE(IsWindowEnabled(owner));
  EXPECT_EQ(automation::Focus(), GetDlgItem(box, IDNO));
  // A YESNO box has neither OK nor Cancel, so both the OK answer and Escape are refused and the
  // box stays open.
  EXPECT_FALSE(automation::AnswerMessageBox(IDOK));  // the box has no such button
  automation::PressKey(box, VK_ESCAPE);             // nor a way to cancel
  Idle();
  EXPECT_TRUE(IsWindowVisible(box));
  ASSERT_TRUE(automation::AnswerMessageBox(IDYES));
  HWND second = WaitFor(u"ANSI");
  current = automation::CurrentMessageBox();
  ASSERT_TRUE(current);
  EXPECT_TRUE(current->ansi);
  EXPECT_EQ(current->text, u"日本");
  EXPECT_EQ(current->owner, nullptr);
  automation::PressKey(second, VK_RETURN);
  ui.join();
  // 6 is IDYES and 1 is IDOK.
  EXPECT_EQ(Only(TakeEvents(), {"answer", "owner", "second"}), (std::vector<std::string>{"answer 6", "owner enabled", "second 1"}));
  // Every box shown stays recorded, in order, with its answer. CurrentMessageBox is empty once no
  // box is open.
  auto all = automation::MessageBoxes();
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0].answer, IDYES);
  EXPECT_EQ(all[1].answer, IDOK);
  EXPECT_FALSE(automation::CurrentMessageBox());
}

TEST_F(WindowTest, TimersFollowTheClockTheTestMoves) {
  // Static because the window procedure is a captureless lambda, converted to a function pointer
  // that cannot capture ticks.
  static std::atomic<int> ticks{0};
  std::atomic<HWND> window{nullptr};
  OnUiThread([&] {
    WNDCLASSW cls{0, [](HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
                    if (message == WM_TIMER && wParam == 7 && ++ticks == 3) KillTimer(hwnd, 7);
                    if (message == WM_CLOSE) PostQuitMessage(0);
                    return DefWindowProcW(hwnd, message, wParam, lParam);
                  },
                  0, 0, nullptr, nullptr, nullptr, nullptr, nullptr, u"TimerProbe"};
    RegisterClassW(&cls);
    HWND hwnd = CreateWindowExW(0, u"TimerProbe", u"timers", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    // A 1000 ms timer with id 7, which ticks only as the test moves the clock.
    SetTimer(hwnd, 7, 1000, nullptr);
    window = hwnd;
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0)) DispatchMessageW(&msg);
    DestroyWindow(hwnd);
  });
  while (!window) std::this_thread::yield();
  Idle();
  // 999 ms is one short of the period, so no tick yet; one more millisecond brings the first.
  automation::AdvanceClock(999);
  Idle();
  EXPECT_EQ(ticks, 0);
  automation::AdvanceClock(1);
  Idle();
  EXPECT_EQ(ticks, 1);
  // Four more seconds would make five ticks, but the procedure kills the timer at the third.
  for (int i = 0; i < 4; ++i) {
    automation::AdvanceClock(1000);
    Idle();
  }
  EXPECT_EQ(ticks, 3);  // killed at the third
  PostMessageW(window, WM_CLOSE, 0, 0);
}

// A picture of the sample dialog in a state a person would leave it in.
TEST_F(DialogTest, PictureOfADialog) {
  HWND dialog = OpenSample();
  automation::Type(GetDlgItem(dialog, IDC_NAME), u"ラベル1");
  automation::Click(GetDlgItem(dialog, IDC_CHECK));
  automation::SelectItem(GetDlgItem(dialog, IDC_LIST), 1);
  Idle();
  std::string path = std::string(KV_TEST_OUTPUT) + "/sample_dialog.png";
  ASSERT_TRUE(automation::DrawToPng(dialog, path));
  std::ifstream png(path, std::ios::binary);
  unsigned char header[24] = {};
  // The first 24 bytes hold the signature and the IHDR chunk, with the width at offset 16 and the
  // height at 20, big-endian.
  png.read(reinterpret_cast<char*>(header), 24);
  ASSERT_EQ(std::string(reinterpret_cast<char*>(header + 1), 3), "PNG");
  auto be32 = [&](int at) { return (header[at] << 24) | (header[at + 1] << 16) | (header[at + 2] << 8) | header[at + 3]; };
  RECT client{0, 0, 260, 180};
  // The sample is 260 by 180 dialog units; MapDialogRect converts them to the client area's
  // pixels.
  MapDialogRect(dialog, &client);
  EXPECT_EQ(be32(16), client.right + 2 * 3);        // frame on both sides
  EXPECT_EQ(be32(20), client.bottom + 22 + 2 * 3);  // and the caption
  automation::PressKey(dialog, VK_ESCAPE);
  Idle();
}

TEST(Formatting, WindowSystemFormatStrings) {
  WCHAR out[128];
  // 21 characters: 8 for the folder, 1 separator and 12 for the file name. The count excludes the
  // terminator.
  EXPECT_EQ(wsprintfW(out, u"%s\\%s", u"C:\\Setup", u"QDLBCONF.DLL"), 21);
  EXPECT_EQ(std::u16string(out), u"C:\\Setup\\QDLBCONF.DLL");
  wsprintfW(out, u"%s\n%d", u"a", -1);
  EXPECT_EQ(std::u16string(out), u"a\n-1");
  // %02x pads 0x11 to "11", so 3 and 0x11 print as 3.11.
  wsprintfW(out, u"%s %x.%02x", u"Version", 3, 0x11);
  EXPECT_EQ(std::u16string(out), u"Version 3.11");
  // %5d aligns right, %-4u aligns left, %hs takes a narrow string in the wide function and %c a
  // wide character.
  wsprintfW(out, u"[%5d|%-4u|%hs|%c]", 42, 7u, "ab", u'字');
  EXPECT_EQ(std::u16string(out), u"[   42|7   |ab|字]");
  char narrow[64];
  // Conversely, %ls takes a wide string in the narrow function, and # adds the 0x prefix.
  wsprintfA(narrow, "%s=%ls %#x", "x", u"y", 255);
  EXPECT_EQ(std::string(narrow), "x=y 0xff");
}

}  // namespace
