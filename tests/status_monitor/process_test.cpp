// QDLBUIM7 as the language monitor starts it: a process of its own, the
// test on the other side of the status channel, its dialogs answered
// through the desktop as a person would.
#include <fstream>
#include <regex>
#include <sstream>

#include "platform/automation.h"
#include "status_fixture.h"

namespace status_test {
namespace {

namespace ui = platform::automation;

// Owns a started process: the destructor forcibly ends it if it is still running and closes both
// handles, so a test that stops early does not leave it behind.
struct Monitor {
  PROCESS_INFORMATION process{};
  // hProcess stays null until CreateProcessW fills it in, so the destructor skips a Monitor whose
  // Start failed.
  bool Started() const { return process.hProcess != nullptr; }
  // True when it ended within the time, with its exit code.
  bool Ended(DWORD milliseconds, DWORD* code = nullptr) {
    // Any wait result other than signalled, a wait failure included, counts as not ended; a
    // timeout of 0 only polls.
    if (WaitForSingleObject(process.hProcess, milliseconds) != WAIT_OBJECT_0) return false;
    if (code) GetExitCodeProcess(process.hProcess, code);
    return true;
  }
  // Ended(0) polls without blocking; a running process is killed and then waited on without limit
  // before its handles are closed.
  ~Monitor() {
    if (!Started()) return;
    if (!Ended(0)) {
      kill(static_cast<pid_t>(process.dwProcessId), SIGKILL);
      Ended(INFINITE);
    }
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
  }
};

// Starts the status monitor with the printer name as its whole command line.
void Start(Monitor& monitor, const std::u16string& printer) {
  // The printer name follows the program token unquoted, so a name with spaces such as kPrinter
  // stays the whole rest of the line.
  std::u16string commandLine = u"QDLBUIM7 " + printer;
  // KV_STATUS_MONITOR is a narrow string; each byte is widened to one UTF-16 unit, which keeps
  // only ASCII characters intact.
  std::u16string program(KV_STATUS_MONITOR, KV_STATUS_MONITOR + std::strlen(KV_STATUS_MONITOR));
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  // CreateProcessW may write to the command line, hence data(); on failure the assertion returns
  // from Start, prints the last error and leaves monitor.process zeroed.
  ASSERT_TRUE(CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                             &monitor.process))
      << GetLastError();
}

// Polls every 10 ms, at most 2000 times, so a condition gets about 20 seconds plus the time the
// checks take; false if it never held.
template <typename Check>
bool Eventually(Check check) {
  for (int i = 0; i < 2000; ++i) {
    if (check()) return true;
    Sleep(10);
  }
  return false;
}

// A visible (or, for the main window, any) top-level window of that process.
HWND WindowOf(const Monitor& monitor, const std::u16string& classOrCaption, bool byClass = false) {
  for (const auto& window : ui::DesktopWindows()) {
    if (window.process != monitor.process.dwProcessId) continue;
    // By class, visibility is not checked, so a hidden main window matches; by caption, the window
    // must be visible and its text equal exactly.
    if (byClass ? window.className == classOrCaption : (window.visible && window.text == classOrCaption))
      return window.hwnd;
  }
  return nullptr;
}

// Null when no such visible window appears within Eventually's limit.
HWND WaitWindow(const Monitor& monitor, const std::u16string& caption) {
  HWND found = nullptr;
  Eventually([&] { return (found = WindowOf(monitor, caption)) != nullptr; });
  return found;
}

bool Gone(const Monitor& monitor, const std::u16string& caption) {
  return Eventually([&] { return WindowOf(monitor, caption) == nullptr; });
}

// Clicks a control of a window of the other process in its picture.
bool ClickControl(HWND window, int id) {
  std::string json = ui::DescribeDesktopWindow(window);
  std::smatch match;
  // The comma after the id keeps id 1 from matching "id":10; the four rect numbers must come
  // before that object's closing brace.
  std::regex control("\\{\"id\":" + std::to_string(id) + ",[^}]*\"rect\":\\[(-?\\d+),(-?\\d+),(-?\\d+),(-?\\d+)\\]");
  if (!std::regex_search(json, match, control)) return false;
  // Clicks the centre by averaging the first with the third and the second with the fourth number:
  // rect [10,20,110,60] gives x 60, y 40.
  int x = (std::stoi(match[1]) + std::stoi(match[3])) / 2, y = (std::stoi(match[2]) + std::stoi(match[4])) / 2;
  return ui::MouseAt(window, x, y, ui::MouseAction::Click);
}

class StatusProcessTest : public StoreTest {
 protected:
  // The monitor's main window, once its channel is open.
  HWND WaitMain(const Monitor& monitor, const std::u16string& caption) {
    HWND main = nullptr;
    Eventually([&] {
      main = WindowOf(monitor, u"QDLBPS$UI", true);
      // Both must hold; the handle from the last attempt is returned even when the caption never
      // matched.
      return main && MainCaption(monitor) == caption;
    });
    return main;
  }
  static std::u16string MainCaption(const Monitor& monitor) {
    for (const auto& window : ui::DesktopWindows())
      if (window.process == monitor.process.dwProcessId && window.className == u"QDLBPS$UI") return window.text;
    return {};
  }
  void Quit(Monitor& monitor, Peer& peer) {
    // The quit reply must advance this sequence by exactly one, so no other reply may come in
    // between.
    DWORD sequence = peer.Block().replySequence;
    peer.Request(STATUS_REQUEST_QUIT);
    Reply reply = peer.WaitReply();
    EXPECT_EQ(reply.code, static_cast<DWORD>(STATUS_REPLY_QUIT));
    EXPECT_EQ(reply.sequence, sequence + 1);
    // Starts nonzero so a process that never ended, leaving the code unread, cannot pass the zero
    // check.
    DWORD code = 1;
    EXPECT_TRUE(monitor.Ended(10000, &code));
    EXPECT_EQ(code, 0u);
  }
  const std::u16string mainCaption_ = std::u16string(kPrinter) + u" - " + kPort;
};

// First run: the monitor's fresh block must be all zero bytes. Second run: values written before
// the monitor starts must survive its start.
TEST_F(StatusProcessTest, AFreshBlockIsZeroedAnExistingOneKept) {
  {
    Monitor monitor;
    Start(monitor, kPrinter);
    ASSERT_NE(WaitMain(monitor, mainCaption_), nullptr);
    Peer peer;  // opens what the monitor created
    ASSERT_TRUE(peer.Ready());
    const auto* bytes = reinterpret_cast<const unsigned char*>(&peer.Block());
    EXPECT_TRUE(std::all_of(bytes, bytes + sizeof(StatusBlock), [](unsigned char b) { return b == 0; }));
    Quit(monitor, peer);
  }
  // The first monitor and Peer are gone, so this Peer makes the block before the second monitor
  // starts.
  Peer peer;
  peer.Block().reserved2144[0] = 0x5A;
  peer.Block().replySequence = 0xFFFFFFFF;  // the sequence wraps
  Monitor monitor;
  Start(monitor, kPrinter);
  ASSERT_NE(WaitMain(monitor, mainCaption_), nullptr);
  // The quit reply wraps the sequence from 0xFFFFFFFF to 0, which Quit's sequence + 1 check also
  // expects.
  Quit(monitor, peer);
  EXPECT_EQ(peer.Block().reserved2144[0], 0x5A);
  EXPECT_EQ(peer.Block().replySequence, 0u);
}

// Peers for both ports exist before any monitor starts.
TEST_F(StatusProcessTest, OneInstancePerPort) {
  AddPrinter(u"Second", u"USB002");
  Peer peer, otherPeer(u"USB002");
  Monitor first, second, other;
  Start(first, kPrinter);
  ASSERT_NE(WaitMain(first, mainCaption_), nullptr);
  Start(second, kPrinter);
  DWORD code = 1;
  // A second monitor on an occupied port ends by itself within 10 seconds without a main window;
  // its exit code is not checked.
  EXPECT_TRUE(second.Ended(10000, &code));
  EXPECT_EQ(WindowOf(second, u"QDLBPS$UI", true), nullptr);
  Start(other, u"Second");
  ASSERT_NE(WaitMain(other, u"Second - USB002"), nullptr);
  Quit(other, otherPeer);
  // Quitting the other port's instance leaves the first running.
  EXPECT_FALSE(first.Ended(0));
  Quit(first, peer);
}

TEST_F(StatusProcessTest, AnUnknownPrinterIsReportedAndEnds) {
  Monitor monitor;
  Start(monitor, u"No Such Printer");
  // A printer absent from the store ends the process, and its message box must carry the expected
  // text and the printer name, matched as bytes.
  EXPECT_TRUE(monitor.Ended(10000));
  std::ifstream log(ui::MessageBoxLog());
  std::stringstream text;
  text << log.rdbuf();
  EXPECT_NE(text.str().find("印刷ポートを取得できませんでした。"), std::string::npos) << text.str();
  EXPECT_NE(text.str().find("No Such Printer"), std::string::npos);
}

// Each kind a request dialog answers, the button a person presses and the reply.
struct KindCase {
  // kind, param1 and state go into the request; caption names the dialog to wait for; button is
  // the control id clicked; the last three are the expected reply.
  DWORD kind, param1, state;
  const char16_t* caption;
  int button;
  DWORD replyCode, reply1, reply2;
};

TEST_F(StatusProcessTest, EveryRequestKindThroughTheChannel) {
  Peer peer;
  Monitor monitor;
  Start(monitor, kPrinter);
  ASSERT_NE(WaitMain(monitor, mainCaption_), nullptr);
  // Kinds 0 and 9 only rename; 12 and above change nothing.
  peer.Request(STATUS_REQUEST_NONE, 0, 0, STATUS_STATE_OPEN, [](StatusBlock& b) { SetText(b.text1, u"改名"); });
  EXPECT_TRUE(Eventually([&] { return MainCaption(monitor) == std::u16string(u"改名 - ") + kPort; }));
  peer.Request(STATUS_REQUEST_UNUSED, 0, 0, STATUS_STATE_OPEN, [](StatusBlock& b) { SetText(b.text1, kPrinter); });
  EXPECT_TRUE(Eventually([&] { return MainCaption(monitor) == mainCaption_; }));
  // An unknown kind: no reply within 300 ms and the caption unchanged.
  peer.Request(40, 0, 0, STATUS_STATE_OPEN, [](StatusBlock& b) { SetText(b.text1, u"無視"); });
  EXPECT_TRUE(peer.NoReply());
  EXPECT_EQ(MainCaption(monitor), mainCaption_);

  const KindCase cases[] = {
      {STATUS_REQUEST_ERROR_REISSUE, 1500, 0, kPrinter, 104, STATUS_REPLY_ERROR_REISSUE, STATUS_BUTTON_REISSUE, 0},
      {STATUS_REQUEST_ERROR, 204, 0, kPrinter, 103, STATUS_REPLY_ERROR, STATUS_BUTTON_FEED, 0},
      {STATUS_REQUEST_PEEL_OFF, 0, STATUS_STATE_OPEN, kPrinter, IDCANCEL, STATUS_REPLY_PEEL_OFF, 2, 0},
      {STATUS_REQUEST_TEST_PRINT, 0, STATUS_STATE_OPEN, u"テスト印字中...", IDCANCEL, STATUS_REPLY_TEST_PRINT, 2, 0},
      {STATUS_REQUEST_SERIAL_CHANGE, 42, 0, u"USBシリアルNo.の変更", IDCANCEL, STATUS_REPLY_SERIAL_CHANGE, 0, 0},
      {STATUS_REQUEST_ADDRESS_CHANGE, STATUS_MODEL_KV730NE, STATUS_STATE_OPEN, u"IPアドレス変更", 1050,
       STATUS_REPLY_ADDRESS_CHANGE, STATUS_ADDRESS_CONFIRMED, 0},
  };
  // Sent with every case; for the address change its exact bytes must come back.
  const AddressRecord present{0x0A01A8C0, 0x0000FFFF, 0x0101A8C0, 12, 9100};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    peer.Request(c.kind, c.param1, 0, c.state, [&](StatusBlock& b) {
      SetText(b.text1, kPrinter);
      b.currentAddress = present;
    });
    HWND dialog = WaitWindow(monitor, c.caption);
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(ClickControl(dialog, c.button));
    Reply reply = peer.WaitReply();
    EXPECT_EQ(reply.code, c.replyCode);
    EXPECT_EQ(reply.param1, c.reply1);
    EXPECT_EQ(reply.param2, c.reply2);
    if (c.kind == STATUS_REQUEST_ADDRESS_CHANGE) {
      // Confirmed (the question answered with its default, Yes): the present values go back.
      EXPECT_EQ(std::memcmp(&reply.newAddress, &present, sizeof(present)), 0);
      // A close request for the same kind follows before the dialog is expected to be gone.
      peer.Request(c.kind, 0, 0, STATUS_STATE_CLOSE);
    }
    // Each dialog must vanish before the next case begins.
    EXPECT_TRUE(Gone(monitor, c.caption));
  }

  // RS-232C test and installation: opened and closed by requests alone.
  peer.Request(STATUS_REQUEST_RS232C_TEST, 0, 0, STATUS_STATE_OPEN);
  ASSERT_NE(WaitWindow(monitor, u"RS-232Cテスト"), nullptr);
  peer.Request(STATUS_REQUEST_RS232C_TEST, 0, 0, STATUS_STATE_CLOSE);
  EXPECT_TRUE(Gone(monitor, u"RS-232Cテスト"));
  // Install start is sent with the close state and a total of 4096 bytes; a progress request with
  // param2 100 must swap its window for the notice.
  peer.Request(STATUS_REQUEST_INSTALL_START, STATUS_MODEL_KV5200T, 0, STATUS_STATE_CLOSE, [](StatusBlock& b) {
    SetText(b.text1, u"KV-5200T");
    b.totalBytes = 4096;
  });
  ASSERT_NE(WaitWindow(monitor, u"KV-5200T"), nullptr);
  peer.Request(STATUS_REQUEST_INSTALL_PROGRESS, 0, 100);
  HWND ready = WaitWindow(monitor, u"情報通知");
  ASSERT_NE(ready, nullptr);
  EXPECT_TRUE(Gone(monitor, u"KV-5200T"));
  ASSERT_TRUE(ClickControl(ready, IDOK));
  EXPECT_TRUE(Gone(monitor, u"情報通知"));
  // None of these requests may set the reply event within 300 ms.
  EXPECT_TRUE(peer.NoReply());
  Quit(monitor, peer);
}

}  // namespace
}  // namespace status_test
