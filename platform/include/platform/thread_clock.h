// A clock that moves only when told, for tests of code that waits: while a
// ThreadClock lives, GetTickCount on the thread that made it answers the
// clock's time, and Sleep on that thread moves the clock on by the time
// asked and returns at once. Waits of seconds then take none, and a test
// reads exactly how long the code waited. Other threads keep real time.
#pragma once
#include <functional>

#include "../windows.h"

namespace platform {

class ThreadClock {
 public:
  explicit ThreadClock(DWORD start = 0);
  ~ThreadClock();
  ThreadClock(const ThreadClock&) = delete;
  ThreadClock& operator=(const ThreadClock&) = delete;

  // The clock's time; a test moves it on by adding to it.
  DWORD now;
  // Called at every GetTickCount of the thread before it answers, so that a
  // test can act at a chosen point of a waiting loop (answer it, or move the
  // clock on). GetTickCount inside it answers without calling it again.
  std::function<void(ThreadClock&)> onRead;

 private:
  ThreadClock* previous_;
};

}  // namespace platform
