/*
 * Checks Win32-style kernel calls that involve no named objects: a last error kept per thread,
 * zeroed and exactly sized global and heap blocks, a test switch that refuses one chosen
 * allocation, a tick count that wraps at 32 bits, and the buffer-size and code-page rules of the
 * user and computer name calls. Process-wide settings come from platform setters, and the tests
 * that change the tick offset or the current user set them back before they end.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <thread>

#include "platform/allocation_failure.h"
#include "platform/settings.h"
#include "windows.h"

TEST(LastError, IsPerThread) {
  SetLastError(ERROR_ACCESS_DENIED);
  DWORD seenByOther = 12345;
  std::thread other([&] {
    seenByOther = GetLastError();
    SetLastError(ERROR_INVALID_PARAMETER);
  });
  other.join();
  EXPECT_EQ(seenByOther, static_cast<DWORD>(ERROR_SUCCESS));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
}

TEST(Heaps, ZeroInitialisedAndSized) {
  auto* global = static_cast<BYTE*>(GlobalAlloc(GPTR, 6460));
  ASSERT_NE(global, nullptr);
  EXPECT_EQ(GlobalSize(global), 6460u);
  for (int i = 0; i < 6460; ++i) ASSERT_EQ(global[i], 0);
  GlobalFree(global);

  HANDLE heap = HeapCreate(0, 0, 0);
  ASSERT_NE(heap, nullptr);
  auto* block = static_cast<BYTE*>(HeapAlloc(heap, HEAP_ZERO_MEMORY, 100));
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(HeapSize(heap, 0, block), 100u);
  EXPECT_EQ(block[99], 0);
  HeapAlloc(heap, 0, 50);  // left for HeapDestroy to free
  int local = 0;
  SetLastError(0);
  // A pointer the heap never gave out is refused with ERROR_INVALID_PARAMETER rather than freed.
  EXPECT_FALSE(HeapFree(heap, 0, &local));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_TRUE(HeapFree(heap, 0, block));
  EXPECT_TRUE(HeapDestroy(heap));
  SetLastError(0);
  EXPECT_FALSE(HeapDestroy(GetProcessHeap()));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

TEST(Heaps, TheTestSwitchRefusesTheNthAllocationOfAnyHeap) {
  HANDLE heap = HeapCreate(0, 0, 0);
  ASSERT_NE(heap, nullptr);
  // Counting starts here: GlobalAlloc is first, HeapAlloc second, LocalAlloc third and refused,
  // and the fourth GlobalAlloc succeeds, so only the third allocation fails.
  platform::FailAllocation(3);
  HGLOBAL first = GlobalAlloc(GPTR, 8);
  LPVOID second = HeapAlloc(heap, 0, 8);
  // Cleared so the error checked next can only come from the refused LocalAlloc.
  SetLastError(ERROR_SUCCESS);
  HLOCAL third = LocalAlloc(LPTR, 8);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_ENOUGH_MEMORY));
  HGLOBAL fourth = GlobalAlloc(GPTR, 8);
  EXPECT_EQ(platform::CountedAllocations(), 4u);
  platform::FailAllocation(0);
  EXPECT_NE(first, nullptr);
  EXPECT_NE(second, nullptr);
  EXPECT_EQ(third, nullptr);
  EXPECT_NE(fourth, nullptr);
  GlobalFree(first);
  GlobalFree(fourth);
  EXPECT_TRUE(HeapDestroy(heap));
}

TEST(TickCount, WrapsAt32Bits) {
  platform::SetTickOffset(0);
  DWORD base = GetTickCount();
  // With base as the raw count, the offset puts the count at 0xFFFFFFFA. Twenty ms later it reads
  // about 14, and 14 minus 0xFFFFFFFA in DWORD arithmetic is 20.
  platform::SetTickOffset(0xFFFFFFFFu - base - 5);  // 5 ms before the wrap
  DWORD before = GetTickCount();
  Sleep(20);
  DWORD after = GetTickCount();
  platform::SetTickOffset(0);
  EXPECT_GT(before, 0xFFFFFF00u);
  EXPECT_LT(after, 1000u);
  EXPECT_GE(static_cast<DWORD>(after - before), 20u);  // unsigned difference survives the wrap
}

TEST(Identity, BufferRules) {
  platform::SetCurrentUser("kenji", false);
  WCHAR name[UNLEN + 1];
  DWORD size = 3;
  SetLastError(0);
  EXPECT_FALSE(GetUserNameW(name, &size));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  // On failure, size becomes the length needed with the terminator: 5 letters plus one. After the
  // successful call it is still 6.
  EXPECT_EQ(size, 6u);
  ASSERT_TRUE(GetUserNameW(name, &size));
  EXPECT_EQ(std::u16string(name), u"kenji");
  EXPECT_EQ(size, 6u);
  EXPECT_FALSE(platform::CurrentUserIsAdministrator());

  char computer[MAX_COMPUTERNAME_LENGTH + 64];
  DWORD computerSize = 1;
  SetLastError(0);
  EXPECT_FALSE(GetComputerNameA(computer, &computerSize));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BUFFER_OVERFLOW));
  DWORD needed = computerSize;
  computerSize = sizeof computer;
  ASSERT_TRUE(GetComputerNameA(computer, &computerSize));
  // Unlike GetUserNameW, the failing call reports the size with the terminator, while the
  // succeeding call reports the length without it.
  EXPECT_EQ(computerSize + 1, needed);
  EXPECT_EQ(std::strlen(computer), computerSize);
  platform::SetCurrentUser("root", true);
}

// The A functions answer in the ANSI code page (932 here), not in UTF-8.
TEST(Kernel, EightBitNamesAreInTheAnsiCodePage) {
  platform::SetAnsiCodePage(932);
  platform::SetCurrentUser("山田", false);
  setenv("KV_COMPUTER_NAME", "端末1", 1);
  char user[16] = {}, computer[16] = {};
  DWORD userSize = sizeof user, computerSize = sizeof computer;
  ASSERT_TRUE(GetUserNameA(user, &userSize));
  EXPECT_EQ(std::string(user), "\x8e\x52\x93\x63");
  // Four bytes plus the terminator, as GetUserNameW counts; GetComputerNameA below reports its
  // five bytes without the terminator.
  EXPECT_EQ(userSize, 5u);
  ASSERT_TRUE(GetComputerNameA(computer, &computerSize));
  EXPECT_EQ(std::string(computer), "\x92\x5b\x96\x96" "1");
  EXPECT_EQ(computerSize, 5u);
  unsetenv("KV_COMPUTER_NAME");
  platform::SetCurrentUser("root", true);
}
