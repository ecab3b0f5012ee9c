// The window system used from several threads at once: a person typing
// while another thread draws the window, and control state changed on the
// dialog's thread while another inspects and draws it. A lock-order fault
// hangs these tests; a state written outside the lock shows under
// ThreadSanitizer (./kv tsan).
#include <commctrl.h>

#include <atomic>
#include <thread>

#include "user_fixture.h"
#include "user_probe.h"

namespace {

using namespace ui_test;
namespace automation = platform::automation;

INT_PTR CALLBACK QuietDialog(HWND hwnd, UINT message, WPARAM wParam, LPARAM) {
  if (message == WM_INITDIALOG) return TRUE;
  if (message == WM_COMMAND && (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL)) {
    EndDialog(hwnd, LOWORD(wParam));
    return TRUE;
  }
  return FALSE;
}

class ThreadsTest : public WindowTest {
 protected:
  HWND Open() {
    OnUiThread([] { DialogBoxParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDD_SAMPLE), nullptr, QuietDialog, 0); });
    return WaitFor(u"サンプル");
  }
  // Draws and inspects the dialog over and over until told to stop.
  void StartLooking(HWND dialog) {
    looker = std::thread([this, dialog] {
      std::string path = folder + "/drawn.png";
      while (!stop) {
        EXPECT_TRUE(automation::DrawToPng(dialog, path));
        for (int id : {IDC_NAME, IDC_CHECK, IDC_SPIN, IDC_LIST, IDC_COMBO, IDC_PROGRESS}) {
          auto info = automation::Inspect(GetDlgItem(dialog, id));
          EXPECT_TRUE(info.has_value());
        }
        ++looks;
      }
    });
  }
  void StopLooking(HWND dialog) {
    // At least one look overlapped the changes.
    while (looks < 2) std::this_thread::yield();
    stop = true;
    looker.join();
    automation::PressKey(dialog, VK_ESCAPE);
    Idle();
  }
  std::thread looker;
  std::atomic<bool> stop{false};
  std::atomic<int> looks{0};
};

TEST_F(ThreadsTest, TypingWhileAnotherThreadDrawsDoesNotHang) {
  HWND dialog = Open();
  HWND name = GetDlgItem(dialog, IDC_NAME);
  SendMessageW(name, EM_LIMITTEXT, 0, 0);
  StartLooking(dialog);
  for (int round = 0; round < 40; ++round) {
    ASSERT_TRUE(automation::Type(name, u"ab.-"));
    automation::PressKey(dialog, VK_LEFT);
    Idle();
  }
  EXPECT_EQ(automation::Text(name).size(), 160u);
  StopLooking(dialog);
}

// Every kind of control state, changed on the dialog's thread (messages
// sent from here run there) while the other thread reads it.
TEST_F(ThreadsTest, ControlStateChangesWhileAnotherThreadReadsIt) {
  HWND dialog = Open();
  HWND name = GetDlgItem(dialog, IDC_NAME), check = GetDlgItem(dialog, IDC_CHECK), spin = GetDlgItem(dialog, IDC_SPIN),
       list = GetDlgItem(dialog, IDC_LIST), combo = GetDlgItem(dialog, IDC_COMBO),
       progress = GetDlgItem(dialog, IDC_PROGRESS);
  StartLooking(dialog);
  for (int round = 0; round < 30; ++round) {
    SendMessageW(name, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(u"名前"));
    SendMessageW(name, EM_SETSEL, 0, -1);
    SendMessageW(name, EM_REPLACESEL, 0, reinterpret_cast<LPARAM>(u"x"));
    SendMessageW(check, BM_SETCHECK, round % 2 ? BST_CHECKED : BST_UNCHECKED, 0);
    SendMessageW(check, BM_SETSTATE, round % 2, 0);
    SendMessageW(spin, UDM_SETRANGE32, 0, 50);
    SendMessageW(spin, UDM_SETPOS32, 0, round);
    SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"項目"));
    SendMessageW(list, LB_SETCURSEL, static_cast<WPARAM>(round), 0);
    SendMessageW(list, LB_SETTOPINDEX, static_cast<WPARAM>(round), 0);
    SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"候補"));
    SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(round), 0);
    SendMessageW(combo, CB_SHOWDROPDOWN, round % 2, 0);
    SendMessageW(progress, PBM_SETPOS, static_cast<WPARAM>(round * 3), 0);
    SendMessageW(progress, PBM_STEPIT, 0, 0);
    if (round % 10 == 9) SendMessageW(list, LB_RESETCONTENT, 0, 0);
  }
  SendMessageW(combo, CB_SHOWDROPDOWN, FALSE, 0);
  auto info = automation::Inspect(progress);
  EXPECT_EQ(info->position, 97);
  EXPECT_EQ(automation::Text(name), u"x");
  StopLooking(dialog);
}

}  // namespace
