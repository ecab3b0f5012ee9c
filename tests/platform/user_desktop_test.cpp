// Live mode and the desktop across processes: the two automation switches,
// message boxes in a live process, and another process's window drawn and
// operated through its desktop socket, which takes any bytes without harm.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <regex>
#include <sstream>

#include "platform/text.h"
#include "user/window.h"
#include "user_fixture.h"

// The environment passed to posix_spawn, so the child starts with the same variables as the test
// process.
extern char** environ;

namespace {

namespace automation = platform::automation;
using namespace std::chrono_literals;

// Reads the whole file as text. A missing file gives an empty string, and the log checks then find
// nothing in it.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Calls check every 10 ms until it holds or 20 s pass. It returns false on timeout, so callers can
// ASSERT on it instead of hanging.
template <typename Check>
bool Eventually(Check check) {
  auto deadline = std::chrono::steady_clock::now() + 20s;
  while (!check()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(10ms);
  }
  return true;
}

// The middle of a control in its window's picture, from the description.
bool ControlMiddle(HWND window, int id, int& x, int& y) {
  std::string json = automation::DescribeDesktopWindow(window);
  std::smatch match;
  // Finds the object whose "id" is the given number and, without crossing a '}', its "rect" of
  // four integers, which may be negative: left, top, right, bottom.
  std::regex control("\\{\"id\":" + std::to_string(id) + ",[^}]*\"rect\":\\[(-?\\d+),(-?\\d+),(-?\\d+),(-?\\d+)\\]");
  if (!std::regex_search(json, match, control)) return false;
  // Each coordinate is the integer average of two edges: a rect [10,20,91,45] gives x 50 and y 32.
  x = (std::stoi(match[1]) + std::stoi(match[3])) / 2;
  y = (std::stoi(match[2]) + std::stoi(match[4])) / 2;
  return true;
}

// Each test starts with automation not answering message boxes and the clock on real time. Each
// ends by stopping the desktop server and reattaching, so the switches one test sets do not carry
// into the next.
class DesktopTest : public ui_test::WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    automation::AnswerMessageBoxesByAutomation(false);
    automation::UseManualClock(false);
  }
  void TearDown() override {
    automation::ServeDesktop("");
    automation::Attach();
    WindowTest::TearDown();
  }
};

// Three settings of the two switches. Only with neither set does a box return at once with its
// default button and get written to the message box log.
TEST_F(DesktopTest, MessageBoxesAreDialogsWhenDrivenOrLiveAndLoggedDefaultsOtherwise) {
  struct Case {
    const char* name;
    bool automated, live;
  };
  const Case cases[] = {{"neither", false, false}, {"driven", true, false}, {"live", false, true}};
  // The log's path is fetched once; the file is read after each box has closed.
  std::string log = automation::MessageBoxLog();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    automation::AnswerMessageBoxesByAutomation(c.automated);
    // Serving a desktop is what makes the process live, as the IsLive check confirms.
    automation::ServeDesktop(c.live ? "http://127.0.0.1:1/" : "");
    EXPECT_EQ(automation::IsLive(), c.live);
    std::atomic<int> answer{-1};
    // The box runs on the UI thread so this thread stays free to find and answer it. answer stays
    // -1 until MessageBoxW returns.
    OnUiThread([&] { answer = MessageBoxW(nullptr, u"続けますか?", u"KV desk", MB_YESNO); });
    if (c.automated || c.live) {
      HWND box = WaitFor(u"KV desk");
      ASSERT_NE(box, nullptr);
      if (c.live) {
        // A person's click on the picture, where "No" is drawn.
        int x = 0, y = 0;
        ASSERT_TRUE(ControlMiddle(box, IDNO, x, y));
        EXPECT_TRUE(automation::MouseAt(box, x, y, automation::MouseAction::Click));
      } else {
        // Driven but not live: the automation answers the box directly rather than clicking its
        // picture.
        EXPECT_TRUE(automation::AnswerMessageBox(IDNO));
      }
      ui.join();
      EXPECT_EQ(answer, IDNO);
      EXPECT_EQ(ReadFile(log).find("続けますか"), std::string::npos) << "answered boxes are not logged";
    } else {
      ui.join();
      // Without MB_DEFBUTTON2, Yes is the default of a YESNO box, so an unattended box returns
      // IDYES.
      EXPECT_EQ(answer, IDYES) << "the default button";
      std::string written = ReadFile(log);
      EXPECT_NE(written.find("\"text\":\"続けますか?\""), std::string::npos) << written;
      EXPECT_NE(written.find("\"answeredBy\":\"default button: neither driven nor live\""), std::string::npos) << written;
      std::remove(log.c_str());
    }
  }
}

// Message boxes driven by the automation, timers still on real time; then
// the manual clock alone, which holds them until it is moved.
TEST_F(DesktopTest, TimersFollowRealTimeUnlessTheClockIsManual) {
  automation::AnswerMessageBoxesByAutomation(true);
  for (bool manual : {false, true}) {
    SCOPED_TRACE(manual ? "manual clock" : "real time");
    automation::UseManualClock(manual);
    std::atomic<int> ticks{0};
    std::atomic<HWND> window{nullptr};
    OnUiThread([&] {
      // A 30 ms timer on a visible static window. The loop counts WM_TIMER before dispatching and
      // ends itself at the third tick by destroying the window and posting quit.
      HWND hwnd = CreateWindowExW(0, u"Static", u"ticking", WS_POPUP | WS_VISIBLE, 0, 0, 50, 20, nullptr, nullptr,
                                  nullptr, nullptr);
      SetTimer(hwnd, 1, 30, nullptr);
      window = hwnd;
      MSG msg;
      while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        if (msg.message == WM_TIMER && ++ticks == 3) DestroyWindow(hwnd), PostQuitMessage(0);
        DispatchMessageW(&msg);
      }
    });
    // Waiting for the window makes sure SetTimer has run before ticks are checked or the clock is
    // moved.
    ASSERT_TRUE(Eventually([&] { return window.load() != nullptr; }));
    if (manual) {
      // 100 ms is more than three 30 ms periods, so zero ticks shows that the manual clock is
      // holding them.
      std::this_thread::sleep_for(100ms);
      EXPECT_EQ(ticks, 0) << "the manual clock has not moved";
      for (int i = 0; i < 3; ++i) {
        // Each 30 ms step is one period. WaitIdle lets the UI thread handle that tick before the
        // next step, which gives exactly three.
        automation::AdvanceClock(30);
        ASSERT_TRUE(automation::WaitIdle());
      }
    }
    EXPECT_TRUE(Eventually([&] { return ticks == 3; }));
    ui.join();
  }
}

// Another process's message box: listed, drawn, described, and answered by
// a click on its picture; requests it cannot carry out, and bytes that are
// no request at all, fail without harm to it.
TEST_F(DesktopTest, AnotherProcessWindowIsDrawnAndOperatedThroughItsSocket) {
  ASSERT_TRUE(automation::ServeDesktop("http://127.0.0.1:1/"));  // the child is live: its box waits
  std::string output = folder + "/sample.out";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The child's standard output, fd 1, goes to sample.out, which is read at the end for the answer
  // the child prints.
  posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  char program[] = KV_DESK_SAMPLE, mode[] = "message";
  char* argv[] = {program, mode, nullptr};
  pid_t child = 0;
  ASSERT_EQ(posix_spawn(&child, program, &actions, nullptr, argv, environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  // Kills and reaps the child if the test leaves early while the child still runs; waitpid with
  // WNOHANG returns 0 only for a running child. Setting pid to 0 disarms it.
  struct Reaper {
    pid_t pid;
    ~Reaper() {
      if (pid > 0 && waitpid(pid, nullptr, WNOHANG) == 0) kill(pid, SIGKILL), waitpid(pid, nullptr, 0);
    }
  } reaper{child};

  HWND box = nullptr;
  // The child's box is found by owning process id, visibility and caption, retried until it
  // appears.
  ASSERT_TRUE(Eventually([&] {
    for (const auto& window : automation::DesktopWindows())
      if (window.process == static_cast<DWORD>(child) && window.visible && window.text == u"KV sample") box = window.hwnd;
    return box != nullptr;
  }));
  auto png = automation::DrawDesktopWindow(box);
  ASSERT_GT(png.size(), 24u);
  // Bytes 1 to 3 of a PNG signature spell "PNG". The 24-byte minimum covers the signature and the
  // start of the image header.
  EXPECT_EQ(std::string(png.begin() + 1, png.begin() + 4), "PNG");
  EXPECT_NE(automation::DescribeDesktopWindow(box).find("いいえ"), std::string::npos);

  int x = 0, y = 0;
  ASSERT_TRUE(ControlMiddle(box, IDNO, x, y));
  // One past the box's handle, used as a window the child does not serve.
  auto other = reinterpret_cast<HWND>(reinterpret_cast<uintptr_t>(box) + 1);
  // Each call below asks for something that cannot be done, and each must return false: a point
  // left of or far beyond the picture, a MouseAction value outside the enum, a foreign handle, key
  // 0, a key call with 99 as its last argument, 5000 characters or a lone null as text, and a zero
  // wheel step.
  EXPECT_FALSE(automation::MouseAt(box, -1, y, automation::MouseAction::Click));
  EXPECT_FALSE(automation::MouseAt(box, 100000, y, automation::MouseAction::Click));
  EXPECT_FALSE(automation::MouseAt(box, x, y, static_cast<automation::MouseAction>(7)));
  EXPECT_FALSE(automation::MouseAt(other, x, y, automation::MouseAction::Click));
  EXPECT_FALSE(automation::KeyFor(box, 0, true, 0));
  EXPECT_FALSE(automation::KeyFor(box, VK_RETURN, true, 99));
  EXPECT_FALSE(automation::TextFor(box, std::u16string(5000, u'a')));
  EXPECT_FALSE(automation::TextFor(box, std::u16string(1, u'\0')));
  EXPECT_FALSE(automation::WheelAt(box, x, y, 0));
  EXPECT_TRUE(automation::DrawDesktopWindow(other).empty());

  // Raw bytes: too short, a wrong mark, a text longer than allowed, an
  // unknown kind, a connection that sends nothing.
  struct Raw {
    const char* name;
    std::vector<uint32_t> words;
  };
  // The 64-bit handle travels as two 32-bit words, low word first.
  uint64_t handle = reinterpret_cast<uintptr_t>(box);
  auto low = static_cast<uint32_t>(handle), high = static_cast<uint32_t>(handle >> 32);
  const Raw raws[] = {
      {"short", {0x5244564B, 1}},
      {"wrong mark", {0xDEADBEEF, 1, low, high, 0, 0, 0, 0, 0, 0}},
      {"long text", {0x5244564B, 5, low, high, 0, 0, 0, 0, 0x7FFFFFFF, 0}},
      {"unknown kind", {0x5244564B, 99, low, high, 0, 0, 0, 0, 0, 0}},
      {"nothing", {}},
  };
  for (const auto& raw : raws) {
    SCOPED_TRACE(raw.name);
    int fd = platform::user::ConnectDesktopInput(static_cast<DWORD>(child));
    ASSERT_GE(fd, 0);
    // Four bytes per word, in host order. MSG_NOSIGNAL keeps a connection the child has already
    // closed from raising SIGPIPE here.
    if (!raw.words.empty()) send(fd, raw.words.data(), raw.words.size() * 4, MSG_NOSIGNAL);
    // Closing the write side marks the end of the request, so the child cannot wait for more and
    // recv returns.
    shutdown(fd, SHUT_WR);
    char reply[16];
    ssize_t got = recv(fd, reply, sizeof reply, 0);
    close(fd);
    // Only the unknown kind must get a full 16-byte reply; the other inputs may simply be dropped.
    if (std::string(raw.name) == "unknown kind") EXPECT_EQ(got, 16) << "answered: not done";
    // After each bad input the child must still answer a draw request.
    EXPECT_FALSE(automation::DrawDesktopWindow(box).empty()) << "still serves";
  }

  // The click lands on No. The child then exits with status 0 and prints IDNO's value, 7.
  EXPECT_TRUE(automation::MouseAt(box, x, y, automation::MouseAction::Click));
  int status = 0;
  ASSERT_TRUE(Eventually([&] { return waitpid(child, &status, WNOHANG) == child; }));
  // The child is reaped here, so the Reaper must not wait for it again.
  reaper.pid = 0;
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(ReadFile(output), "answer 7\n");
}

}  // namespace
