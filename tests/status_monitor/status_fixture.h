// What the status monitor's tests share: a fresh store with a printer on a
// port, and the language monitor's side of the status channel.
#pragma once
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "platform/settings.h"
#include "platform/spooler_store.h"
#include "status_monitor/status_block.h"
#include "windows.h"

namespace status_test {

inline constexpr char16_t kPrinter[] = u"KV-730Ne ラベル";
inline constexpr char16_t kPort[] = u"USB001";

// Each test gets its own temporary folder holding the store and session, a driver record and a
// printer on kPort.
class StoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the trailing XXXXXX in place, so pattern becomes the created folder's path.
    std::string pattern = (std::filesystem::temp_directory_path() / "kv-status-test-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
    platform::SetSpoolerStorePath(folder_ + "/store/spooler.db");
    platform::SetSessionFolder(folder_ + "/session");
    platform::SetCurrentUser("tester", true);
    platform::spooler::DriverRecord driver;
    driver.name = u"HALBERN KV-730Ne";
    driver.driverPath = u"QDLBPDG7.dll";
    driver.configFile = u"QDLBPDU7.dll";
    // The driver record is written before AddPrinter, since printer records name it.
    ASSERT_EQ(platform::spooler::WriteDriverRecord(driver), static_cast<DWORD>(ERROR_SUCCESS));
    AddPrinter(kPrinter, kPort);
  }

  void TearDown() override {
    // The store connection is closed first because the database file lives inside the folder being
    // removed.
    platform::spooler::CloseStoreConnection();
    // Empty when SetUp failed before mkdtemp succeeded.
    if (!folder_.empty()) std::filesystem::remove_all(folder_);
  }

  // Static so tests can add a second printer on another port; a failed assertion returns only from
  // this helper.
  static void AddPrinter(const std::u16string& name, const std::u16string& port) {
    platform::spooler::PrinterRecord printer;
    printer.name = name;
    printer.driverName = u"HALBERN KV-730Ne";
    printer.portName = port;
    ASSERT_EQ(platform::spooler::AddPrinterRecord(printer), static_cast<DWORD>(ERROR_SUCCESS));
  }

  std::string folder_;
};

// Zeroes the field, then copies at most STATUS_TEXT_UNITS units; a text that long or longer leaves
// no terminating zero.
inline void SetText(WCHAR (&field)[STATUS_TEXT_UNITS], const std::u16string& text) {
  std::memset(field, 0, sizeof(field));
  std::memcpy(field, text.data(), std::min(text.size(), size_t{STATUS_TEXT_UNITS}) * sizeof(WCHAR));
}

struct Reply {
  DWORD sequence, code, param1, param2;
  AddressRecord newAddress;
};

// The language monitor's side: creates the channel's objects first, writes
// requests under the mutex and reads replies after the reply event.
class Peer {
 public:
  // Each Create call opens an existing object of the same name; a failed step leaves its handle
  // null and Ready false. Both events are manual-reset and start unsignalled.
  explicit Peer(const char16_t* port = kPort) {
    WCHAR name[STATUS_OBJECT_NAME_UNITS];
    FormatStatusObjectName(name, STATUS_MEMORY_NAME, port);
    mapping_ = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, sizeof(StatusBlock), name);
    if (mapping_) block_ = static_cast<StatusBlock*>(MapViewOfFile(mapping_, FILE_MAP_ALL_ACCESS, 0, 0, sizeof(StatusBlock)));
    FormatStatusObjectName(name, STATUS_MUTEX_NAME, port);
    mutex_ = CreateMutexW(nullptr, FALSE, name);
    FormatStatusObjectName(name, STATUS_REQUEST_EVENT_NAME, port);
    request_ = CreateEventW(nullptr, TRUE, FALSE, name);
    FormatStatusObjectName(name, STATUS_REPLY_EVENT_NAME, port);
    reply_ = CreateEventW(nullptr, TRUE, FALSE, name);
  }
  ~Peer() {
    if (block_) UnmapViewOfFile(block_);
    for (HANDLE handle : {mapping_, mutex_, request_, reply_})
      if (handle) CloseHandle(handle);
  }
  bool Ready() const { return block_ && mutex_ && request_ && reply_; }

  // Writes a request; `fill` may set more of the block.
  template <class Fill>
  void Request(DWORD kind, DWORD param1, DWORD param2, DWORD state, Fill fill) {
    // Fields are written under the mutex and the request event is set only after release, so the
    // other side never reads a half-written request.
    Lock();
    block_->requestKind = kind;
    block_->requestParam1 = param1;
    block_->requestParam2 = param2;
    block_->requestState = state;
    fill(*block_);
    ReleaseMutex(mutex_);
    SetEvent(request_);
  }
  // With the printer name in text1, as a request that opens something carries it.
  void Request(DWORD kind, DWORD param1 = 0, DWORD param2 = 0, DWORD state = STATUS_STATE_CLOSE) {
    Request(kind, param1, param2, state, [](StatusBlock& block) { SetText(block.text1, kPrinter); });
  }

  // The next reply, or one with code 0 when none came in time.
  Reply WaitReply(DWORD milliseconds = 10000) {
    Reply reply{};
    if (WaitForSingleObject(reply_, milliseconds) != WAIT_OBJECT_0) return reply;
    // Reset before reading, so a reply written after this point sets the event again and is not
    // missed.
    ResetEvent(reply_);
    Lock();
    reply = {block_->replySequence, block_->replyCode, block_->replyParam1, block_->replyParam2, block_->newAddress};
    ReleaseMutex(mutex_);
    return reply;
  }
  // Neither resets nor reads; a signalled reply not yet taken makes this false.
  bool NoReply(DWORD milliseconds = 300) { return WaitForSingleObject(reply_, milliseconds) == WAIT_TIMEOUT; }

  // Fails the test on timeout; an abandoned mutex still passes.
  void Lock() { ASSERT_NE(WaitForSingleObject(mutex_, 10000), static_cast<DWORD>(WAIT_TIMEOUT)); }
  void Unlock() { ReleaseMutex(mutex_); }
  StatusBlock& Block() { return *block_; }
  HANDLE ReplyEvent() const { return reply_; }

 private:
  HANDLE mapping_ = nullptr, mutex_ = nullptr, request_ = nullptr, reply_ = nullptr;
  StatusBlock* block_ = nullptr;
};

}  // namespace status_test
