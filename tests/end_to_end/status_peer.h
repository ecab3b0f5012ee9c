// Plays the status monitor on a port's status channel, in a thread of the
// test: it holds the port's single-instance mutex (so a status monitor
// started by the language monitor ends at once), takes every request as
// the status monitor's dispatch thread does, and writes the replies a test
// gives it.
#pragma once
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "status_block.h"

namespace statuspeer {

struct Request {
  DWORD kind, state, param1, param2, totalBytes;
  std::u16string text1, text2;
  AddressRecord currentAddress;
};

inline std::u16string Name(LPCWSTR prefix, const std::u16string& port) {
  WCHAR name[STATUS_OBJECT_NAME_UNITS];
  FormatStatusObjectName(name, prefix, port.c_str());
  return name;
}

inline std::u16string Text(const WCHAR (&text)[STATUS_TEXT_UNITS]) {
  size_t length = 0;
  while (length < STATUS_TEXT_UNITS && text[length]) ++length;
  return std::u16string(text, length);
}

class Peer {
 public:
  explicit Peer(const std::u16string& port) {
    instance_ = CreateMutexW(nullptr, FALSE, Name(STATUS_INSTANCE_MUTEX_NAME, port).c_str());
    mapping_ = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, sizeof(StatusBlock),
                                  Name(STATUS_MEMORY_NAME, port).c_str());
    block_ = static_cast<StatusBlock*>(MapViewOfFile(mapping_, FILE_MAP_ALL_ACCESS, 0, 0, 0));
    mutex_ = CreateMutexW(nullptr, FALSE, Name(STATUS_MUTEX_NAME, port).c_str());
    request_ = CreateEventW(nullptr, TRUE, FALSE, Name(STATUS_REQUEST_EVENT_NAME, port).c_str());
    reply_ = CreateEventW(nullptr, TRUE, FALSE, Name(STATUS_REPLY_EVENT_NAME, port).c_str());
    EXPECT_TRUE(instance_ && block_ && mutex_ && request_ && reply_);
    thread_ = std::thread([this] { Dispatch(); });
  }
  ~Peer() {
    quit_ = true;
    thread_.join();
    UnmapViewOfFile(block_);
    for (HANDLE handle : {mapping_, mutex_, request_, reply_, instance_}) CloseHandle(handle);
  }

  // Waits (bounded: a safety net, not a measure) for the next request of
  // the kind and takes it with those before it.
  Request Await(DWORD kind) {
    std::unique_lock lock(lock_);
    const bool came = changed_.wait_for(lock, std::chrono::seconds(30), [&] {
      for (size_t i = taken_; i < requests_.size(); ++i)
        if (requests_[i].kind == kind) return true;
      return false;
    });
    EXPECT_TRUE(came) << "no request of kind " << kind;
    while (came && taken_ < requests_.size())
      if (requests_[taken_++].kind == kind) return requests_[taken_ - 1];
    return Request{};
  }

  // Every request so far.
  std::vector<Request> Requests() {
    std::lock_guard lock(lock_);
    return requests_;
  }

  void Reply(DWORD code, DWORD param1, DWORD param2 = 0, const AddressRecord* address = nullptr) {
    ASSERT_EQ(WaitForSingleObject(mutex_, 5000), WAIT_OBJECT_0);
    ++block_->replySequence;
    block_->replyCode = code;
    block_->replyParam1 = param1;
    block_->replyParam2 = param2;
    if (address) block_->newAddress = *address;
    SetEvent(reply_);
    ReleaseMutex(mutex_);
  }

 private:
  void Dispatch() {
    while (!quit_) {
      if (WaitForSingleObject(request_, 50) != WAIT_OBJECT_0) continue;
      ResetEvent(request_);
      if (WaitForSingleObject(mutex_, 5000) != WAIT_OBJECT_0) continue;
      const StatusBlock& b = *block_;
      Request taken{b.requestKind, b.requestState, b.requestParam1, b.requestParam2,
                    b.totalBytes,  Text(b.text1),  Text(b.text2),   b.currentAddress};
      ReleaseMutex(mutex_);
      // The status monitor answers the quit request as it ends.
      if (taken.kind == STATUS_REQUEST_QUIT) Reply(STATUS_REPLY_QUIT, 0);
      std::lock_guard lock(lock_);
      requests_.push_back(taken);
      changed_.notify_all();
    }
  }

  HANDLE instance_ = nullptr, mapping_ = nullptr, mutex_ = nullptr, request_ = nullptr, reply_ = nullptr;
  StatusBlock* block_ = nullptr;
  std::atomic<bool> quit_{false};
  std::mutex lock_;
  std::condition_variable changed_;
  std::vector<Request> requests_;
  size_t taken_ = 0;
  std::thread thread_;
};

}  // namespace statuspeer
