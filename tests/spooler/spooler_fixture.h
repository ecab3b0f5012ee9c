// A fresh spooler store per test, with the helpers the spooler tests share.
#pragma once
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/settings.h"
#include "platform/spooler_store.h"
#include "platform/text.h"
#include "winspool.h"

namespace spooler_test {

using namespace platform::spooler;

inline constexpr char16_t kDriver[] = u"HALBERN KV-730Ne";

class SpoolerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "kv-spooler-test-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
    platform::SetSpoolerStorePath(folder_ + "/store/spooler.db");
    platform::SetCurrentUser("tester", true);
  }

  void TearDown() override {
    CloseStoreConnection();
    if (!folder_.empty()) std::filesystem::remove_all(folder_);
  }

  // Registers the package's driver under `driver` and adds a printer using it.
  PrinterRecord AddPrinter(std::u16string_view name, std::u16string_view driver = kDriver,
                           std::u16string_view port = u"IP_10.0.0.1") {
    DriverRecord record;
    record.name = driver;
    record.driverPath = u"QDLBPDG7.dll";
    record.configFile = u"QDLBPDU7.dll";
    record.dataFile = u"QDLBPD7.DAT";
    record.helpFile = u"QDLBPD7.CHM";
    EXPECT_EQ(WriteDriverRecord(record), static_cast<DWORD>(ERROR_SUCCESS));
    PrinterRecord printer;
    printer.name = name;
    printer.driverName = driver;
    printer.portName = port;
    EXPECT_EQ(AddPrinterRecord(printer), static_cast<DWORD>(ERROR_SUCCESS));
    return printer;
  }

  // Opens a printer; null (with a test failure) when it cannot.
  static HANDLE Open(std::u16string name, ACCESS_MASK access = PRINTER_ALL_ACCESS) {
    PRINTER_DEFAULTSW defaults{nullptr, nullptr, access};
    HANDLE handle = nullptr;
    EXPECT_TRUE(OpenPrinterW(name.data(), &handle, &defaults)) << GetLastError();
    return handle;
  }

  std::string folder_;
};

// A store with one printer "P", opened with full access as handle_.
class OnePrinterTest : public SpoolerTest {
 protected:
  void SetUp() override {
    SpoolerTest::SetUp();
    AddPrinter(u"P");
    handle_ = Open(u"P");
  }
  void TearDown() override {
    ClosePrinter(handle_);
    SpoolerTest::TearDown();
  }

  HANDLE handle_ = nullptr;
};

// The buffer rules shared by the spooler's Get and Enum calls: no buffer and
// a buffer one byte short fail with ERROR_INSUFFICIENT_BUFFER and report the
// size needed; exactly that size succeeds and writes nothing beyond it.
// Returns the filled buffer (its storage stays where the call wrote it).
inline std::vector<BYTE> ExpectSizeRules(const std::function<BOOL(LPBYTE, DWORD, LPDWORD)>& call) {
  constexpr size_t kGuard = 32;
  DWORD needed = 0;
  SetLastError(0);
  EXPECT_FALSE(call(nullptr, 0, &needed));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  if (needed == 0) {
    ADD_FAILURE() << "no size reported";
    return {};
  }
  std::vector<BYTE> buffer(needed + kGuard, 0xCC);
  DWORD again = 0;
  SetLastError(0);
  EXPECT_FALSE(call(buffer.data(), needed - 1, &again));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_EQ(again, needed);
  again = 0;
  EXPECT_TRUE(call(buffer.data(), needed, &again)) << GetLastError();
  EXPECT_EQ(again, needed);
  for (size_t i = needed; i < buffer.size(); ++i) EXPECT_EQ(buffer[i], 0xCC) << "written past the needed size at " << i;
  buffer.resize(needed);
  return buffer;
}

// A pointer the call packed into the caller's buffer, after the structures.
inline void ExpectInside(const void* pointer, const std::vector<BYTE>& buffer, size_t structures) {
  auto* at = static_cast<const BYTE*>(pointer);
  EXPECT_TRUE(at >= buffer.data() + structures && at < buffer.data() + buffer.size())
      << "pointer outside the caller's buffer";
}

inline std::string Text(const WCHAR* text) { return platform::Utf16ToUtf8(text); }

inline Bytes Pattern(size_t size, unsigned seed) {
  Bytes bytes(size);
  unsigned state = seed * 2654435761u + 1;
  for (auto& byte : bytes) {
    state = state * 1103515245u + 12345u;
    byte = static_cast<BYTE>(state >> 16);
  }
  return bytes;
}

}  // namespace spooler_test
