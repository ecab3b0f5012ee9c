// What the window-system tests share: a session folder of their own, the
// automation attached, a user-interface thread, and an event log that
// dialog procedures write to.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/automation.h"
#include "platform/settings.h"
#include "windows.h"

namespace ui_test {

inline std::mutex logLock;
inline std::vector<std::string> events;

inline void Log(const std::string& event) {
  std::lock_guard guard(logLock);
  events.push_back(event);
}

inline std::vector<std::string> TakeEvents() {
  std::lock_guard guard(logLock);
  return std::exchange(events, {});
}

class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/kv-window-test-XXXXXX";
    folder = mkdtemp(pattern);
    platform::SetSessionFolder(folder + "/session");
    platform::automation::Attach();
    TakeEvents();
  }
  void TearDown() override {
    if (ui.joinable()) ui.join();
    std::system(("rm -rf '" + folder + "'").c_str());
  }
  // Runs the body on a user-interface thread of its own (joined at the end).
  void OnUiThread(std::function<void()> body) { ui = std::thread(std::move(body)); }
  HWND WaitFor(const std::u16string& caption) {
    HWND found = platform::automation::WaitForWindow(caption);
    EXPECT_NE(found, nullptr);
    EXPECT_TRUE(platform::automation::WaitIdle());
    return found;
  }
  void Idle() { ASSERT_TRUE(platform::automation::WaitIdle()); }

  std::string folder;
  std::thread ui;
};

}  // namespace ui_test
