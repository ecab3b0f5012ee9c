// The output buffer's flushing rules and its write-error mark.
#include <gtest/gtest.h>

#include <vector>

#include "output.h"

namespace {

// Records every WritePrinter-like call; can take fewer bytes than offered or
// fail from a given call on.
struct Spooler {
  // One entry per call in call order, including calls that fail.
  std::vector<DWORD> offered;
  // The bytes taken by successful calls, concatenated.
  std::vector<BYTE> received;
  DWORD takeAtMost = 0xFFFFFFFF;
  // Calls after this many fail; 0 makes the very first call fail.
  size_t failFromCall = SIZE_MAX;
  DWORD takeOnSuccess = 0xFFFFFFFF;  // bytes reported taken, capped by the offer
};

// Takes min(count, takeAtMost, takeOnSuccess); with takeAtMost 4000, offers of 10000, 6000 and
// 2000 take 4000, 4000 and 2000.
BOOL Write(PVOID context, const BYTE* data, DWORD count, LPDWORD written) {
  auto* spooler = static_cast<Spooler*>(context);
  spooler->offered.push_back(count);
  if (spooler->offered.size() > spooler->failFromCall) {
    *written = 0;
    SetLastError(ERROR_DISK_FULL);
    // On failure nothing is taken and the reason is ERROR_DISK_FULL.
    return FALSE;
  }
  DWORD taken = std::min(count, std::min(spooler->takeAtMost, spooler->takeOnSuccess));
  spooler->received.insert(spooler->received.end(), data, data + taken);
  *written = taken;
  return TRUE;
}

struct Fixture {
  // Declared before output because members initialize in order and output points at memory.data().
  std::vector<BYTE> memory = std::vector<BYTE>(OUTPUT_BUFFER_SIZE);
  Spooler spooler;
  OUTPUT_BUFFER output = {memory.data(), 0, Write, &spooler, FALSE, FALSE, ERROR_SUCCESS};
};

// Counts up from first and wraps past 255, e.g. Bytes(3, 7) gives 7, 8, 9.
std::vector<BYTE> Bytes(DWORD count, BYTE first = 0) {
  std::vector<BYTE> bytes(count);
  for (DWORD i = 0; i < count; ++i) bytes[i] = static_cast<BYTE>(first + i);
  return bytes;
}

TEST(OutputBuffer, SmallWritesCollectUntilTheBufferWouldFill) {
  Fixture f;
  auto a = Bytes(63000), b = Bytes(488, 7), c = Bytes(1, 9);
  ASSERT_TRUE(WriteOutput(&f.output, a.data(), static_cast<DWORD>(a.size())));
  EXPECT_TRUE(f.spooler.offered.empty());
  // 63000 + 488 reaches 63,488 exactly: the buffered bytes go first.
  ASSERT_TRUE(WriteOutput(&f.output, b.data(), static_cast<DWORD>(b.size())));
  EXPECT_EQ(f.spooler.offered, std::vector<DWORD>{63000});
  EXPECT_EQ(f.output.filled, 488u);
  // The single byte stays buffered until FlushOutput sends it with the 488, hence 489.
  ASSERT_TRUE(WriteOutput(&f.output, c.data(), 1));
  ASSERT_TRUE(FlushOutput(&f.output));
  EXPECT_EQ(f.spooler.offered, (std::vector<DWORD>{63000, 489}));
  EXPECT_EQ(f.output.filled, 0u);
  std::vector<BYTE> all = a;
  all.insert(all.end(), b.begin(), b.end());
  all.insert(all.end(), c.begin(), c.end());
  EXPECT_EQ(f.spooler.received, all);
  EXPECT_TRUE(f.output.dataWritten);
}

TEST(OutputBuffer, BlocksLargerThanTheBufferGoDirectlyAfterWhatIsBuffered) {
  Fixture f;
  auto small = Bytes(10), large = Bytes(OUTPUT_BUFFER_SIZE + 1, 3);
  WriteOutput(&f.output, small.data(), 10);
  // The 10 buffered bytes are sent first, then the large block goes out in one call without being
  // buffered.
  ASSERT_TRUE(WriteOutput(&f.output, large.data(), static_cast<DWORD>(large.size())));
  EXPECT_EQ(f.spooler.offered, (std::vector<DWORD>{10, OUTPUT_BUFFER_SIZE + 1}));
  EXPECT_EQ(f.output.filled, 0u);
  // A block of exactly the buffer's size is buffered (after a flush).
  auto exact = Bytes(OUTPUT_BUFFER_SIZE);
  WriteOutput(&f.output, small.data(), 10);
  WriteOutput(&f.output, exact.data(), OUTPUT_BUFFER_SIZE);
  // The last call sent the earlier 10 bytes, so the exact-size block is still in the buffer.
  EXPECT_EQ(f.spooler.offered.back(), 10u);
  EXPECT_EQ(f.output.filled, static_cast<DWORD>(OUTPUT_BUFFER_SIZE));
}

TEST(OutputBuffer, PartialWritesAreRepeatedWithTheRemainder) {
  Fixture f;
  f.spooler.takeAtMost = 4000;
  auto bytes = Bytes(10000);
  WriteOutput(&f.output, bytes.data(), 10000);
  ASSERT_TRUE(FlushOutput(&f.output));
  // Each partial take leads to a new offer of the remainder: 10000, 10000 - 4000, 6000 - 4000.
  EXPECT_EQ(f.spooler.offered, (std::vector<DWORD>{10000, 6000, 2000}));
  EXPECT_EQ(f.spooler.received, bytes);
}

TEST(OutputBuffer, AFailedWriteStopsAllFurtherOutput) {
  struct Case {
    const char* name;
    size_t failFromCall;
    DWORD takeOnSuccess;
    DWORD error;  // the reason every later call reports
  } cases[] = {{"WritePrinter fails", 0, 0xFFFFFFFF, ERROR_DISK_FULL},
               {"WritePrinter takes nothing", SIZE_MAX, 0, ERROR_WRITE_FAULT}};
  for (const auto& c : cases) {
    Fixture f;
    f.spooler.failFromCall = c.failFromCall;
    f.spooler.takeOnSuccess = c.takeOnSuccess;
    auto bytes = Bytes(100), large = Bytes(OUTPUT_BUFFER_SIZE + 5);
    EXPECT_TRUE(WriteOutput(&f.output, bytes.data(), 100)) << c.name;
    EXPECT_FALSE(FlushOutput(&f.output)) << c.name;
    EXPECT_TRUE(f.output.writeError) << c.name;
    EXPECT_EQ(GetLastError(), c.error) << c.name;
    // The call count is kept so the checks below can prove that no later Write call happens.
    size_t calls = f.spooler.offered.size();
    // Later writes are buffered and dropped; nothing reaches the spooler.
    SetLastError(ERROR_SUCCESS);
    EXPECT_FALSE(WriteOutput(&f.output, bytes.data(), 100)) << c.name;
    EXPECT_EQ(GetLastError(), c.error) << c.name;
    EXPECT_FALSE(WriteOutput(&f.output, large.data(), static_cast<DWORD>(large.size()))) << c.name;
    SetLastError(ERROR_SUCCESS);
    EXPECT_FALSE(FlushOutput(&f.output)) << c.name;
    EXPECT_EQ(GetLastError(), c.error) << c.name;
    EXPECT_EQ(f.spooler.offered.size(), calls) << c.name;
    // Dropped bytes are not kept in the buffer.
    EXPECT_EQ(f.output.filled, 0u) << c.name;
  }
}

}  // namespace
