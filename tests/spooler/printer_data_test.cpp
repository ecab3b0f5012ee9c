// GetPrinterDataW, SetPrinterDataW and DeletePrinterDataW: types, sizes,
// access rights, the print processor's values, and writers in parallel.
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <thread>

#include "spooler_fixture.h"

namespace spooler_test {
namespace {

// Fixture on top of OnePrinterTest, so each test starts with printer "P" and handle_ opened on it
// with full access; the helpers are static so the lambdas run by other threads can call them.
class PrinterData : public OnePrinterTest {
 protected:

  // The name is taken by value because SetPrinterDataW needs a writable pointer to it; the
  // function's return code is passed back unchanged, with 0 meaning success.
  static DWORD Set(HANDLE handle, std::u16string name, DWORD type, Bytes data) {
    return SetPrinterDataW(handle, name.data(), type, data.data(), static_cast<DWORD>(data.size()));
  }

  // The value as GetPrinterDataW gives it, after a size query.
  static DWORD Get(HANDLE handle, std::u16string name, DWORD& type, Bytes& data) {
    // A size query first: no buffer and size 0, so needed receives the value's length.
    DWORD needed = 0;
    DWORD error = GetPrinterDataW(handle, name.data(), &type, nullptr, 0, &needed);
    data.assign(needed, 0);
    // The second call is made only on ERROR_MORE_DATA; any other first result, such as success for
    // an empty value or ERROR_FILE_NOT_FOUND for a missing one, is returned as it stands, with
    // data resized to needed.
    if (error == ERROR_MORE_DATA) error = GetPrinterDataW(handle, name.data(), &type, data.data(), needed, &needed);
    return error;
  }

};

// Builds a string's stored bytes: the UTF-16 text, one terminating NUL, and with multi a second
// NUL closing a REG_MULTI_SZ list; two bytes per unit, so u"ラベル" gives 3 + 1 units = 8 bytes.
Bytes StringValue(std::u16string_view text, bool multi = false) {
  std::u16string terminated(text);
  terminated += u'\0';
  if (multi) terminated += u'\0';
  Bytes bytes(terminated.size() * 2);
  std::memcpy(bytes.data(), terminated.data(), bytes.size());
  return bytes;
}

// Every case is written before any is read, so a later write must leave earlier values untouched;
// the empty value and the nonstandard type 0x1234 must come back exactly as given.
TEST_F(PrinterData, ValuesKeepTheirTypeAndBytes) {
  struct Case {
    std::u16string name;
    DWORD type;
    Bytes data;
  };
  const Case cases[] = {
      {u"Permission", REG_DWORD, {1, 0, 0, 0}},
      {u"Name", REG_SZ, StringValue(u"ラベル")},
      {u"Private DevMode", REG_BINARY, Pattern(5952, 1)},
      {u"List", REG_MULTI_SZ, StringValue(u"a\0bc", true)},
      {u"Empty", REG_BINARY, {}},
      {u"Odd type", 0x1234, {7}},
  };
  for (const auto& test : cases) ASSERT_EQ(Set(handle_, test.name, test.type, test.data), 0u);
  for (const auto& test : cases) {
    DWORD type = 0;
    Bytes data;
    // Text labels a failure with the value name in UTF-8.
    ASSERT_EQ(Get(handle_, test.name, type, data), 0u) << Text(test.name.c_str());
    EXPECT_EQ(type, test.type);
    EXPECT_EQ(data, test.data);
  }
}

TEST_F(PrinterData, SmallBuffersGetMoreDataAndMissingValuesFileNotFound) {
  Bytes value = Pattern(100, 2);
  // Written as "QDLBLMStatus" but read below as "qdlblmstatus".
  ASSERT_EQ(Set(handle_, u"QDLBLMStatus", REG_BINARY, value), 0u);
  std::u16string name = u"qdlblmstatus";  // names compare without case
  Bytes buffer(120, 0xEE);
  DWORD type = 0, needed = 0;
  // Size 0 without a buffer, and 99, one byte short of the 100-byte value: both must fail, report
  // 100 as needed and still report the type.
  for (DWORD size : {0u, 99u}) {
    // Cleared first so the GetLastError check proves this call set the error.
    SetLastError(0);
    EXPECT_EQ(GetPrinterDataW(handle_, name.data(), &type, size ? buffer.data() : nullptr, size, &needed),
              static_cast<DWORD>(ERROR_MORE_DATA));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MORE_DATA));
    EXPECT_EQ(needed, 100u);
    EXPECT_EQ(type, static_cast<DWORD>(REG_BINARY));
  }
  // The buffer was filled with 0xEE, so an unchanged first byte shows the 99-byte call wrote
  // nothing.
  EXPECT_EQ(buffer[0], 0xEE);  // nothing written into a short buffer
  // A null type pointer is accepted, and exactly 100 bytes is enough.
  EXPECT_EQ(GetPrinterDataW(handle_, name.data(), nullptr, buffer.data(), 100, &needed), 0u);
  EXPECT_TRUE(std::equal(value.begin(), value.end(), buffer.begin()));
  // The byte just past the value is untouched.
  EXPECT_EQ(buffer[100], 0xEE);

  std::u16string missing = u"Missing";
  needed = 7;
  SetLastError(0);
  EXPECT_EQ(GetPrinterDataW(handle_, missing.data(), &type, buffer.data(), 120, &needed),
            static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  // A null name and, below, a null needed pointer are both parameter errors.
  EXPECT_EQ(GetPrinterDataW(handle_, nullptr, &type, buffer.data(), 120, &needed),
            static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(GetPrinterDataW(handle_, name.data(), &type, buffer.data(), 120, nullptr),
            static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  // The address of a local int is a handle OpenPrinterW never returned.
  int bogus = 0;
  EXPECT_EQ(GetPrinterDataW(&bogus, name.data(), &type, buffer.data(), 120, &needed),
            static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

TEST_F(PrinterData, WritingReplacesTheWholeValueAndDeletingRemovesIt) {
  // The second write uses the same name in other case and replaces both type and data: the 500
  // binary bytes leave no trace behind the 4-byte DWORD.
  ASSERT_EQ(Set(handle_, u"Value", REG_BINARY, Pattern(500, 3)), 0u);
  ASSERT_EQ(Set(handle_, u"VALUE", REG_DWORD, {9, 0, 0, 0}), 0u);
  DWORD type = 0;
  Bytes data;
  ASSERT_EQ(Get(handle_, u"value", type, data), 0u);
  EXPECT_EQ(type, static_cast<DWORD>(REG_DWORD));
  EXPECT_EQ(data, (Bytes{9, 0, 0, 0}));

  std::u16string name = u"Value";
  EXPECT_EQ(DeletePrinterDataW(handle_, name.data()), 0u);
  // A second delete finds nothing, and reading afterwards reports the value missing as well.
  EXPECT_EQ(DeletePrinterDataW(handle_, name.data()), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(Get(handle_, name, type, data), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

TEST_F(PrinterData, ChangesNeedAHandleThatAdministers) {
  // Written through handle_, which has full access.
  ASSERT_EQ(Set(handle_, u"Permission", REG_DWORD, {1, 0, 0, 0}), 0u);
  HANDLE useOnly = Open(u"P", PRINTER_ACCESS_USE);
  std::u16string name = u"Permission";
  SetLastError(0);
  // Both the return code and the last error report the refusal.
  EXPECT_EQ(Set(useOnly, name, REG_DWORD, {2, 0, 0, 0}), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_EQ(DeletePrinterDataW(useOnly, name.data()), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  DWORD type = 0;
  Bytes data;
  EXPECT_EQ(Get(useOnly, name, type, data), 0u);  // reading needs no more than use
  EXPECT_EQ(data, (Bytes{1, 0, 0, 0}));
  EXPECT_TRUE(ClosePrinter(useOnly));

  // A user who may not administer printers gets no such handle at all.
  platform::SetCurrentUser("guest", false);
  PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ALL_ACCESS};
  HANDLE denied = nullptr;
  std::u16string printer = u"P";
  SetLastError(0);
  // OpenPrinterW fails, sets ERROR_ACCESS_DENIED, and leaves the output handle null.
  EXPECT_FALSE(OpenPrinterW(printer.data(), &denied, &defaults));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_EQ(denied, nullptr);
}

TEST_F(PrinterData, PrintProcessorCapabilitiesComeFromThePrintersPrintProcessor) {
  std::u16string name = u"PrintProcCaps_NT EMF 1.006";
  DWORD type = 0;
  Bytes data;
  // Before anything is written, the printer has no such value.
  EXPECT_EQ(Get(handle_, name, type, data), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));

  PRINTPROCESSOR_CAPS_1 caps{1, 0x812B, REVERSE_PRINT | BOOKLET_PRINT, 999};
  // The structure's raw bytes are stored as binary and compared byte for byte below.
  Bytes capsBytes(reinterpret_cast<const BYTE*>(&caps), reinterpret_cast<const BYTE*>(&caps) + sizeof caps);
  // Stored under "winprint" while the printer's processor reads back as "WinPrint" in the store
  // tests, so processor names match without regard to case.
  ASSERT_EQ(WriteProcessorValue(u"winprint", name, REG_BINARY, capsBytes), 0u);
  ASSERT_EQ(Get(handle_, name, type, data), 0u);
  EXPECT_EQ(type, static_cast<DWORD>(REG_BINARY));
  EXPECT_EQ(data, capsBytes);

  // Read-only through a printer, and another print processor has its own.
  EXPECT_EQ(Set(handle_, name, REG_BINARY, capsBytes), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  // Delete is refused too, even though handle_ has full access.
  EXPECT_EQ(DeletePrinterDataW(handle_, name.data()), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  PrinterRecord printer;
  ASSERT_EQ(FindPrinterRecord(u"P", printer), 0u);
  // Points the printer at a processor that has no such value; the read that follows then fails,
  // showing the lookup follows the printer's current processor.
  ASSERT_EQ(UpdatePrinterRecord(printer.id,
                                [](PrinterRecord& changed) {
                                  changed.printProcessor = u"OtherProc";
                                  return DWORD{ERROR_SUCCESS};
                                }),
            0u);
  EXPECT_EQ(Get(handle_, name, type, data), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

TEST_F(PrinterData, ThreadsWritingAtOnceLoseNothing) {
  // 4 threads times 60 values: 240 values, all read back afterwards through handle_.
  constexpr int kThreads = 4, kValues = 60;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([t] {
      // Each thread opens its own handle instead of sharing handle_.
      HANDLE handle = Open(u"P");
      for (int v = 0; v < kValues; ++v) {
        // Names are unique per thread and index, so no two writers touch the same value.
        std::u16string name = platform::Utf8ToUtf16("thread " + std::to_string(t) + " value " + std::to_string(v));
        // Size and seed differ per value: t = 2, v = 5 gives 69 bytes from seed 2005, so data
        // landing under the wrong name is caught.
        EXPECT_EQ(Set(handle, name, REG_BINARY, Pattern(64 + v, t * 1000 + v)), 0u);
      }
      ClosePrinter(handle);
      // Releases the store connection this thread kept before the thread ends.
      CloseStoreConnection();
    });
  // All writers finish before any read.
  for (auto& thread : threads) thread.join();
  for (int t = 0; t < kThreads; ++t)
    for (int v = 0; v < kValues; ++v) {
      DWORD type = 0;
      Bytes data;
      ASSERT_EQ(Get(handle_, platform::Utf8ToUtf16("thread " + std::to_string(t) + " value " + std::to_string(v)),
                    type, data),
                0u);
      EXPECT_EQ(data, Pattern(64 + v, t * 1000 + v));
    }
}

TEST_F(PrinterData, ReadersSeeEachValueWholeWhileItIsRewritten) {
  // Two sizes and fill bytes, so a torn or truncated read matches neither.
  const Bytes big(5952, 0xAA), small(100, 0xBB);
  std::atomic<bool> done = false;
  std::thread writer([&] {
    HANDLE handle = Open(u"P");
    for (int round = 0; round < 150; ++round)
      EXPECT_EQ(Set(handle, u"Private DevMode", REG_BINARY, round % 2 ? small : big), 0u);
    ClosePrinter(handle);
    CloseStoreConnection();
    done = true;
  });
  int reads = 0;
  std::u16string name = u"Private DevMode";
  // The loop runs until the writer is done and at least one read has been checked, even if the
  // writer finished first.
  while (!done || reads == 0) {
    DWORD type = 0, needed = 0;
    // 6000 bytes is more than the larger value, so every read fits in one call.
    Bytes data(6000);
    DWORD error = GetPrinterDataW(handle_, name.data(), &type, data.data(), 6000, &needed);
    if (error == ERROR_FILE_NOT_FOUND) continue;  // not written yet
    ASSERT_EQ(error, 0u);
    // Trimmed to the reported length before it is compared.
    data.resize(needed);
    ASSERT_TRUE(data == big || data == small) << "a value read half written, " << data.size() << " bytes";
    ++reads;
  }
  writer.join();
}

TEST_F(PrinterData, TwoProcessesWritingAtOnceLoseNothing) {
  constexpr int kValues = 150;
  // Returns false at the first failure instead of asserting, since a forked child can report only
  // through its exit status.
  auto writeValues = [](const char* prefix) {
    HANDLE handle = Open(u"P");
    // If Open fails, ok starts false and no values are written.
    bool ok = handle != nullptr;
    for (int v = 0; ok && v < kValues; ++v) {
      std::u16string name = platform::Utf8ToUtf16(prefix + std::to_string(v));
      ok = Set(handle, name, REG_BINARY, Pattern(200 + v, v)) == ERROR_SUCCESS;
    }
    ClosePrinter(handle);
    return ok;
  };
  // Parent and child write 150 values each at the same time, under different prefixes.
  pid_t child = fork();
  ASSERT_GE(child, 0);
  // _exit ends the child with its result, 0 or 1, and skips the test framework's teardown.
  if (child == 0) _exit(writeValues("child ") ? 0 : 1);
  EXPECT_TRUE(writeValues("parent "));
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  // The child must have exited normally before its status means anything.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);

  // This thread's connection is dropped, so the listing below opens a new one.
  CloseStoreConnection();
  std::vector<RegistryValue> values;
  PrinterRecord printer;
  ASSERT_EQ(FindPrinterRecord(u"P", printer), 0u);
  ASSERT_EQ(ListPrinterValues(printer.id, values), 0u);
  // 300 values: both writers' values, none lost and none added.
  EXPECT_EQ(values.size(), 2u * kValues);
  for (const char* prefix : {"parent ", "child "})
    for (int v = 0; v < kValues; ++v) {
      DWORD type = 0;
      Bytes data;
      ASSERT_EQ(Get(handle_, platform::Utf8ToUtf16(prefix + std::to_string(v)), type, data), 0u) << prefix << v;
      EXPECT_EQ(data, Pattern(200 + v, v));
    }
}

}  // namespace
}  // namespace spooler_test
