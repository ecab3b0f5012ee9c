// Windows, messages between threads, the broadcast, queues and named
// mutexes.
#include <algorithm>
#include <future>

#include "platform/text.h"

#include "user_fixture.h"
#include "user_probe.h"

namespace {

using namespace ui_test;
namespace automation = platform::automation;

// Every window in this file uses this procedure. WM_APP returns the id of the thread that handles
// it. WM_APP+1 sends WM_APP+2 back to the window passed in lParam and adds 1 to the answer of 41.
// Broadcasts, destruction and commands are logged, and WM_CLOSE turns into a quit with code 3.
LRESULT CALLBACK Recorder(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_APP: return static_cast<LRESULT>(GetCurrentThreadId());
    case WM_APP + 1: {
      // Sends back to the thread that is waiting for this answer.
      auto* other = reinterpret_cast<HWND>(lParam);
      // This nested send can finish only if the blocked sender's thread still handles messages
      // sent to it while it waits; 41 + 1 gives the 42 that the first test expects.
      return SendMessageW(other, WM_APP + 2, 0, 0) + 1;
    }
    case WM_APP + 2: return 41;
    case WM_DEVMODECHANGE: {
      WCHAR text[64] = {};
      GetWindowTextW(hwnd, text, 64);
      // lParam of WM_DEVMODECHANGE is read as a UTF-16 string, so each window logs a line such as
      // "one heard KV-5200T".
      Log(platform::Utf16ToUtf8(text) + " heard " + platform::Utf16ToUtf8(reinterpret_cast<LPCWSTR>(lParam)));
      return 0;
    }
    case WM_DESTROY: Log("destroy " + std::to_string(GetDlgCtrlID(hwnd))); return 0;
    case WM_NCDESTROY: Log("ncdestroy " + std::to_string(GetDlgCtrlID(hwnd))); return 0;
    // Quit code 3 ends the loop in StartWindows, which then logs "quit 3".
    case WM_CLOSE: PostQuitMessage(3); return 0;
    case WM_COMMAND: Log("command " + std::to_string(LOWORD(wParam))); return 0;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

// The result is not checked, so tests that call this again still go on; the Windows test checks
// separately that a clashing registration fails.
void RegisterRecorder() {
  WNDCLASSW cls{0, Recorder, 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr, u"Recorder"};
  RegisterClassW(&cls);
}

// With a parent the window is a child whose control id is passed through the HMENU argument;
// without one it is a top-level popup.
HWND NewWindow(const char16_t* title, HWND parent = nullptr, int id = 0) {
  return CreateWindowExW(0, u"Recorder", title, parent ? WS_CHILD : WS_POPUP, 0, 0, 10, 10, parent,
                         reinterpret_cast<HMENU>(static_cast<intptr_t>(id)), nullptr, nullptr);
}

class MessageTest : public WindowTest {
 protected:
  // Two windows on a thread that runs a message loop until WM_CLOSE.
  void StartWindows() {
    // The lambda holds made by reference, which works because StartWindows blocks on its future
    // until both handles are set.
    std::promise<std::pair<HWND, HWND>> made;
    OnUiThread([&made] {
      RegisterRecorder();
      HWND one = NewWindow(u"one"), two = NewWindow(u"two");
      made.set_value({one, two});
      MSG msg;
      while (GetMessageW(&msg, nullptr, 0, 0)) DispatchMessageW(&msg);
      // When GetMessageW returns false, msg.wParam holds the code given to PostQuitMessage.
      Log("quit " + std::to_string(msg.wParam));
      // The windows are destroyed by the thread that created them, after its loop has ended.
      DestroyWindow(one);
      DestroyWindow(two);
    });
    std::tie(one, two) = made.get_future().get();
    Idle();
  }
  HWND one = nullptr, two = nullptr;
};

TEST_F(MessageTest, SendFromAnotherThreadRunsOnTheOwnerAndCanBeAnsweredBack) {
  StartWindows();
  DWORD owner = GetWindowThreadProcessId(one, nullptr);
  // A send across threads runs on the owner's thread, so the reply is the owner's thread id, not
  // this thread's.
  EXPECT_EQ(static_cast<DWORD>(SendMessageW(one, WM_APP, 0, 0)), owner);
  EXPECT_NE(owner, GetCurrentThreadId());
  // While this thread waits, the owner sends to a window of this thread.
  RegisterRecorder();
  HWND mine = NewWindow(u"mine");
  EXPECT_EQ(SendMessageW(one, WM_APP + 1, 0, reinterpret_cast<LPARAM>(mine)), 42);
  DestroyWindow(mine);
  PostMessageW(one, WM_CLOSE, 0, 0);
  // Joining first makes sure the "quit 3" entry is in the log before it is taken.
  ui.join();
  auto events = TakeEvents();
  EXPECT_NE(std::find(events.begin(), events.end(), "quit 3"), events.end());
}

TEST_F(MessageTest, MenuCommandsReachTheWindowUnlessGrayed) {
  StartWindows();
  HMENU menu = LoadMenuW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDM_MAIN));
  ASSERT_TRUE(SetMenu(one, menu));
  ShowWindow(one, SW_SHOWNA);  // done by the window's own thread
  Idle();
  EXPECT_TRUE(automation::ChooseMenuItem(one, IDM_OPEN));
  EXPECT_FALSE(automation::ChooseMenuItem(one, IDM_EXIT));  // grayed
  EXPECT_FALSE(automation::ChooseMenuItem(one, 12345));     // no such item
  Idle();
  // Only the enabled item reaches Recorder; the grayed choice and the unknown id add nothing to
  // the log.
  EXPECT_EQ(TakeEvents(), std::vector<std::string>{"command 40001"});
  PostMessageW(one, WM_CLOSE, 0, 0);
}

TEST_F(MessageTest, BroadcastCarriesItsTextToEveryTopLevelWindow) {
  StartWindows();
  DWORD_PTR result = 0;
  // SMTO_ABORTIFHUNG and a 5-second limit keep a hung top-level window from stalling the test; the
  // call returns only after the windows have answered, so the log is complete when it is taken.
  EXPECT_TRUE(SendMessageTimeoutW(HWND_BROADCAST, WM_DEVMODECHANGE, 0, reinterpret_cast<LPARAM>(u"KV-5200T"),
                                  SMTO_ABORTIFHUNG, 5000, &result));
  auto heard = TakeEvents();
  // Sorting removes any dependence on the order in which the windows receive the broadcast.
  std::sort(heard.begin(), heard.end());
  EXPECT_EQ(heard, (std::vector<std::string>{"one heard KV-5200T", "two heard KV-5200T"}));
  PostMessageW(one, WM_CLOSE, 0, 0);
}

TEST_F(MessageTest, SendTimeoutWhenTheOwnerDoesNotAnswer) {
  RegisterRecorder();
  std::promise<HWND> made;
  std::promise<void> release;
  OnUiThread([&] {
    made.set_value(NewWindow(u"busy"));
    // The thread blocks here without handling messages, so the send below cannot be delivered.
    release.get_future().wait();  // busy: takes no messages
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
  });
  HWND busy = made.get_future().get();
  DWORD_PTR result = 99;
  SetLastError(0);
  // After 50 ms the send gives up: it returns false, sets ERROR_TIMEOUT and overwrites the 99 in
  // result with 0.
  EXPECT_FALSE(SendMessageTimeoutW(busy, WM_APP, 0, 0, SMTO_NORMAL, 50, &result));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_TIMEOUT));
  EXPECT_EQ(result, 0u);
  // Releasing lets the thread drain the pending message and end, so the join in TearDown returns.
  release.set_value();
}

TEST(Queues, PostPeekFilterAndQuit) {
  RegisterRecorder();
  HWND hwnd = NewWindow(u"queue");
  PostMessageW(hwnd, WM_APP + 5, 1, 2);
  PostMessageW(hwnd, WM_USER + 1, 3, 4);
  MSG msg;
  // PM_NOREMOVE leaves WM_APP+5 queued, so the window-filtered peek below still finds it.
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, WM_APP, WM_APP + 10, PM_NOREMOVE));
  EXPECT_EQ(msg.message, static_cast<UINT>(WM_APP + 5));
  // The WM_USER range skips the earlier WM_APP+5 and removes WM_USER+1 out of order.
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, WM_USER, WM_USER + 10, PM_REMOVE));
  EXPECT_EQ(msg.wParam, 3u);
  // A window filter with range 0..0 accepts any message for hwnd, so this takes the message left
  // in the queue.
  ASSERT_TRUE(PeekMessageW(&msg, hwnd, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, static_cast<UINT>(WM_APP + 5));
  EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
  PostQuitMessage(9);
  EXPECT_FALSE(GetMessageW(&msg, nullptr, 0, 0));
  EXPECT_EQ(msg.wParam, 9u);
  SetLastError(0);
  // A value that names no window makes GetMessageW return -1 rather than FALSE.
  EXPECT_EQ(GetMessageW(&msg, reinterpret_cast<HWND>(0x77), 0, 0), -1);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
  DestroyWindow(hwnd);
}

TEST(Windows, ClassesCreationLongsPropertiesAndDestructionOrder) {
  RegisterRecorder();
  // Class names compare without regard to case, so "RECORDER" clashes with "Recorder".
  WNDCLASSW again{0, Recorder, 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr, u"RECORDER"};
  SetLastError(0);
  EXPECT_EQ(RegisterClassW(&again), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CLASS_ALREADY_EXISTS));
  SetLastError(0);
  EXPECT_EQ(CreateWindowExW(0, u"NoSuchClass", u"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CANNOT_FIND_WND_CLASS));
  SetLastError(0);
  EXPECT_EQ(CreateWindowExW(0, u"Recorder", u"", WS_CHILD, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_TLW_WITH_WSCHILD));

  HWND parent = NewWindow(u"parent");
  HWND child = NewWindow(u"child", parent, 5);
  HWND grandchild = NewWindow(u"grandchild", child, 6);
  EXPECT_EQ(GetParent(grandchild), child);
  EXPECT_TRUE(IsChild(parent, grandchild));
  EXPECT_EQ(GetDlgItem(parent, 5), child);
  // SetWindowLongPtrW returns the previous value, which is 0 on a new window.
  EXPECT_EQ(SetWindowLongPtrW(parent, GWLP_USERDATA, 1234), 0);
  EXPECT_EQ(GetWindowLongPtrW(parent, GWLP_USERDATA), 1234);
  SetLastError(0);
  // The class has no extra window bytes, so index 64 is out of range.
  EXPECT_EQ(GetWindowLongPtrW(parent, 64), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_INDEX));
  // Property lookups ignore case: "Name", "NAME" and "name" are the same property.
  EXPECT_TRUE(SetPropW(parent, u"Name", reinterpret_cast<HANDLE>(7)));
  EXPECT_EQ(GetPropW(parent, u"NAME"), reinterpret_cast<HANDLE>(7));
  EXPECT_EQ(RemovePropW(parent, u"name"), reinterpret_cast<HANDLE>(7));
  EXPECT_EQ(GetPropW(parent, u"Name"), nullptr);
  EXPECT_EQ(FindWindowW(u"recorder", u"parent"), parent);

  TakeEvents();
  EXPECT_TRUE(DestroyWindow(parent));
  // WM_DESTROY goes from the parent down, and WM_NCDESTROY from the deepest child back up; the
  // numbers are control ids, 0 for the top-level window.
  EXPECT_EQ(TakeEvents(), (std::vector<std::string>{"destroy 0", "destroy 5", "destroy 6", "ncdestroy 6",
                                                    "ncdestroy 5", "ncdestroy 0"}));
  EXPECT_FALSE(IsWindow(child));
  SetLastError(0);
  EXPECT_FALSE(DestroyWindow(child));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
}

TEST_F(WindowTest, NamedMutexesAreSharedOwnedAndReleasedByTheirOwner) {
  HANDLE first = CreateMutexW(nullptr, TRUE, u"Global\\KvTestMutex");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
  // The name already exists, so this opens the same mutex and reports ERROR_ALREADY_EXISTS.
  HANDLE second = CreateMutexW(nullptr, TRUE, u"Global\\KvTestMutex");
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  HANDLE opened = OpenMutexW(SYNCHRONIZE, FALSE, u"Local\\KvTestMutex");  // one namespace in a session
  ASSERT_NE(opened, nullptr);

  // The lambda runs on another thread, which does not own the mutex: its zero wait times out and
  // its release fails with ERROR_NOT_OWNER.
  std::async(std::launch::async, [&] {
    EXPECT_EQ(WaitForSingleObject(opened, 0), static_cast<DWORD>(WAIT_TIMEOUT));
    SetLastError(0);
    EXPECT_FALSE(ReleaseMutex(first));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_OWNER));
  }).get();
  // The ownership count becomes 2 (the first create plus this wait), which the two releases below
  // bring back to 0.
  EXPECT_EQ(WaitForSingleObject(second, 0), static_cast<DWORD>(WAIT_OBJECT_0));  // recursive for its owner
  EXPECT_TRUE(ReleaseMutex(first));
  EXPECT_TRUE(ReleaseMutex(first));
  // Once it is fully released, another thread can take the mutex and release it.
  std::async(std::launch::async, [&] {
    EXPECT_EQ(WaitForSingleObject(opened, INFINITE), static_cast<DWORD>(WAIT_OBJECT_0));
    EXPECT_TRUE(ReleaseMutex(opened));
  }).get();

  // Closing all three handles drops the last reference, so the name can no longer be opened.
  for (HANDLE handle : {first, second, opened}) EXPECT_TRUE(CloseHandle(handle));
  SetLastError(0);
  EXPECT_EQ(OpenMutexW(SYNCHRONIZE, FALSE, u"Global\\KvTestMutex"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  SetLastError(0);
  // The closed handle value is no longer valid, so the wait fails.
  EXPECT_EQ(WaitForSingleObject(first, 0), WAIT_FAILED);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

}  // namespace
