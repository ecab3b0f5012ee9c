// Two processes exchanging requests and replies through the status block:
// the status monitor's side opens the channel and writes its replies with
// the program's own code; the language monitor's side checks that every
// reply comes exactly once, in order. Shared by the stress test and the
// benchmark.
#pragma once
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>

#include "status_fixture.h"
#include "status_monitor/status_monitor.h"

namespace status_test {

// Answers `count` error requests, each with reply 8 carrying the request's
// message number, as the dispatch thread takes them: request event in
// 200 ms waits, reset, then the block under the mutex.
inline int ServeRequests(const char16_t* port, uint32_t count) {
  StatusChannel channel;
  if (!OpenStatusChannel(channel, port)) return 1;
  int faults = 0;
  for (uint32_t served = 0; served < count;) {
    DWORD wait = WaitForSingleObject(channel.requestEvent, 200);
    if (wait == WAIT_TIMEOUT) continue;
    if (wait != WAIT_OBJECT_0) return faults + 1;
    ResetEvent(channel.requestEvent);
    if (WaitForSingleObject(channel.mutex, INFINITE) != WAIT_OBJECT_0) return faults + 1;
    if (channel.view->requestKind == STATUS_REQUEST_ERROR) {
      WriteReply(channel, STATUS_REPLY_ERROR, channel.view->requestParam1, 0, nullptr);
      ++served;
    } else {
      ++faults;
    }
    ReleaseMutex(channel.mutex);
  }
  CloseStatusChannel(channel);
  return faults;
}

// Sends requests 1..count and checks each reply's sequence and parameter;
// the number of lost, doubled or wrong replies.
inline int SendRequests(Peer& peer, uint32_t count) {
  int faults = 0;
  DWORD sequence = peer.Block().replySequence;
  for (uint32_t number = 1; number <= count; ++number) {
    peer.Request(STATUS_REQUEST_ERROR, number, 0, 0, [](StatusBlock&) {});
    Reply reply = peer.WaitReply(10000);
    if (reply.code != STATUS_REPLY_ERROR || reply.sequence != ++sequence || reply.param1 != number) ++faults;
  }
  return faults;
}

// The status monitor's side in a child process; the faults of both sides.
inline int ExchangeRequests(const char16_t* port, uint32_t count) {
  Peer peer(port);
  if (!peer.Ready()) return -1;
  pid_t child = fork();
  if (child == 0) _exit(std::min(ServeRequests(port, count), 100));
  int faults = SendRequests(peer, count);
  int status = 0;
  waitpid(child, &status, 0);
  return faults + (WIFEXITED(status) ? WEXITSTATUS(status) : 1000);
}

}  // namespace status_test
