// Two processes exchanging requests and replies through a named mapping, a
// named mutex and two automatic-reset events (one per direction), as a
// status channel does. Shared by the kernel-object tests and their benchmark.
#pragma once
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "windows.h"

namespace exchange {

struct Block {
  uint32_t requestSequence;
  uint32_t requestValue;
  uint32_t replySequence;
  uint32_t replyValue;
};

struct Channel {
  HANDLE mapping = nullptr;
  Block* block = nullptr;
  HANDLE mutex = nullptr;
  HANDLE requestEvent = nullptr;
  HANDLE replyEvent = nullptr;
};

inline std::u16string Name(const char16_t* kind, const std::u16string& port) {
  return u"Global\\$KVX" + std::u16string(kind) + u"$" + port;
}

inline Channel Open(const std::u16string& port) {
  Channel channel;
  channel.mapping = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, sizeof(Block),
                                       Name(u"MEMORY", port).c_str());
  if (channel.mapping)
    channel.block = static_cast<Block*>(MapViewOfFile(channel.mapping, FILE_MAP_ALL_ACCESS, 0, 0, sizeof(Block)));
  channel.mutex = CreateMutexW(nullptr, FALSE, Name(u"MUTEX", port).c_str());
  channel.requestEvent = CreateEventW(nullptr, FALSE, FALSE, Name(u"EVENTM", port).c_str());
  channel.replyEvent = CreateEventW(nullptr, FALSE, FALSE, Name(u"EVENTA", port).c_str());
  return channel;
}

inline bool Complete(const Channel& channel) {
  return channel.block && channel.mutex && channel.requestEvent && channel.replyEvent;
}

inline void Close(Channel& channel) {
  if (channel.block) UnmapViewOfFile(channel.block);
  for (HANDLE handle : {channel.mapping, channel.mutex, channel.requestEvent, channel.replyEvent})
    if (handle) CloseHandle(handle);
  channel = {};
}

inline uint32_t Answer(uint32_t value) { return value * 7 + 1; }

// Answers requests 1..count, each exactly once and in order; the number of
// faults seen (a request out of sequence, a failed wait).
inline int Serve(const Channel& channel, uint32_t count) {
  int faults = 0;
  for (uint32_t expected = 1; expected <= count;) {
    if (WaitForSingleObject(channel.requestEvent, INFINITE) != WAIT_OBJECT_0) return faults + 1;
    if (WaitForSingleObject(channel.mutex, INFINITE) != WAIT_OBJECT_0) return faults + 1;
    if (channel.block->requestSequence == expected) {
      channel.block->replySequence = expected;
      channel.block->replyValue = Answer(channel.block->requestValue);
      ++expected;
    } else {
      ++faults;
    }
    ReleaseMutex(channel.mutex);
    SetEvent(channel.replyEvent);
  }
  return faults;
}

// Sends requests 1..count and checks each reply; the number of lost,
// doubled or wrong replies.
inline int Request(const Channel& channel, uint32_t count) {
  int faults = 0;
  for (uint32_t sequence = 1; sequence <= count; ++sequence) {
    if (WaitForSingleObject(channel.mutex, INFINITE) != WAIT_OBJECT_0) return faults + 1;
    channel.block->requestSequence = sequence;
    channel.block->requestValue = sequence ^ 0x5A5A;
    ReleaseMutex(channel.mutex);
    SetEvent(channel.requestEvent);
    if (WaitForSingleObject(channel.replyEvent, INFINITE) != WAIT_OBJECT_0) return faults + 1;
    if (WaitForSingleObject(channel.mutex, INFINITE) != WAIT_OBJECT_0) return faults + 1;
    if (channel.block->replySequence != sequence || channel.block->replyValue != Answer(sequence ^ 0x5A5A)) ++faults;
    ReleaseMutex(channel.mutex);
  }
  return faults;
}

// Runs the server in a child process that opens the channel for itself;
// the client's faults plus the server's (its exit status).
inline int Exchange(const std::u16string& port, uint32_t count) {
  Channel channel = Open(port);
  if (!Complete(channel)) return -1;
  pid_t child = fork();
  if (child == 0) {
    Channel own = Open(port);
    _exit(Complete(own) ? std::min(Serve(own, count), 100) : 101);
  }
  int faults = Request(channel, count);
  int status = 0;
  waitpid(child, &status, 0);
  Close(channel);
  return faults + (WIFEXITED(status) ? WEXITSTATUS(status) : 1000);
}

}  // namespace exchange
