// Last error, heaps, critical sections, time, identity and debugger output.
#include <sys/stat.h>
#include <sched.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <unordered_map>

#include "platform/allocation_failure.h"
#include "platform/settings.h"
#include "platform/text.h"
#include "platform/thread_clock.h"
#include "windows.h"

namespace {

// Each thread keeps its own last error.
thread_local DWORD lastError = ERROR_SUCCESS;
// This is the innermost ThreadClock of the thread, or null for real time. Clocks nest through
// previous_.
thread_local platform::ThreadClock* threadClock = nullptr;
// While onRead runs, GetTickCount calls made from inside it return now without calling the hook
// again.
thread_local bool readingThreadClock = false;

// Every block carries its size in front, so GlobalSize and HeapSize can
// answer and a private heap can free what is left when it is destroyed.
struct BlockHeader {
  size_t size;
  size_t padding;  // keeps the caller's block 16-byte aligned
};

// Allocations are counted so that a chosen one can be made to fail; a target of 0 refuses none.
std::atomic<uint64_t> countedAllocations{0};
std::atomic<uint64_t> failingAllocation{0};

// A block is a header followed by the bytes, and the caller gets the address just past the header.
// A refused allocation returns null, as if memory had run out.
void* AllocateBlock(size_t bytes, bool zero) {
  if (platform::AllocationRefused()) return nullptr;
  auto* header = static_cast<BlockHeader*>(zero ? std::calloc(1, sizeof(BlockHeader) + bytes)
                                                : std::malloc(sizeof(BlockHeader) + bytes));
  if (!header) return nullptr;
  header->size = bytes;
  return header + 1;
}

// This undoes header + 1, so it holds only for pointers that AllocateBlock returned.
BlockHeader* HeaderOf(const void* block) {
  return const_cast<BlockHeader*>(static_cast<const BlockHeader*>(block) - 1);
}

// The map of blocks is what HeapFree checks and what HeapDestroy frees.
struct PrivateHeap {
  std::mutex lock;
  std::unordered_map<void*, size_t> blocks;
};

// The process heap is a static object whose address is its handle.
PrivateHeap processHeap;

// Identity: a short buffer reports the characters needed with the
// terminator. On success the user name's size counts the terminator and the
// computer name's does not, as Windows reports them.
template <typename Char>
BOOL CopyName(const std::basic_string<Char>& name, Char* buffer, LPDWORD size, bool sizeIncludesNull) {
  if (!size) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // needed counts the terminator: "bob" needs 4. On success the user name reports 4 and the
  // computer name 3. A short buffer gets ERROR_INSUFFICIENT_BUFFER for the user name and
  // ERROR_BUFFER_OVERFLOW for the computer name.
  DWORD needed = static_cast<DWORD>(name.size() + 1);
  if (!buffer || *size < needed) {
    *size = needed;
    SetLastError(sizeIncludesNull ? ERROR_INSUFFICIENT_BUFFER : ERROR_BUFFER_OVERFLOW);
    return FALSE;
  }
  std::copy(name.begin(), name.end(), buffer);
  buffer[name.size()] = 0;
  *size = sizeIncludesNull ? needed : needed - 1;
  return TRUE;
}

// The heap handle is the PrivateHeap's own address, cast back.
PrivateHeap* HeapOf(HANDLE heap) { return static_cast<PrivateHeap*>(heap); }

// The 8-bit names of the A functions are in the ANSI code page, as on
// Windows; characters it lacks become its default character.
std::string InAnsiCodePage(const std::string& utf8) {
  std::u16string wide = platform::Utf8ToUtf16(utf8);
  if (wide.empty()) return {};
  int units = static_cast<int>(wide.size());
  // The first call measures with no buffer and the second converts into a buffer of that size. A
  // size of zero or less gives an empty string.
  int size = WideCharToMultiByte(CP_ACP, 0, wide.data(), units, nullptr, 0, nullptr, nullptr);
  std::string text(size > 0 ? static_cast<size_t>(size) : 0, '\0');
  if (size > 0) WideCharToMultiByte(CP_ACP, 0, wide.data(), units, text.data(), size, nullptr, nullptr);
  return text;
}

}  // namespace

namespace platform {

void FailAllocation(uint64_t nth) {
  // The target is cleared before the count is reset, so no allocation counted during the reset is
  // refused.
  failingAllocation = 0;
  countedAllocations = 0;
  failingAllocation = nth;
}

uint64_t CountedAllocations() { return countedAllocations; }

bool AllocationRefused() {
  const uint64_t failing = failingAllocation;
  // Every call counts, even with no target set. With nth 3, calls 1 and 2 pass, call 3 is refused,
  // and later calls pass again.
  return ++countedAllocations == failing && failing != 0;
}

}  // namespace platform

extern "C" {

DWORD WINAPI GetLastError(void) { return lastError; }
void WINAPI SetLastError(DWORD dwErrCode) { lastError = dwErrCode; }

HGLOBAL WINAPI GlobalAlloc(UINT uFlags, SIZE_T dwBytes) {
  // Of the flags only GMEM_ZEROINIT is read, and the handle is the block pointer itself.
  void* block = AllocateBlock(dwBytes, (uFlags & GMEM_ZEROINIT) != 0);
  if (!block) SetLastError(ERROR_NOT_ENOUGH_MEMORY);
  return block;
}

HGLOBAL WINAPI GlobalFree(HGLOBAL hMem) {
  // Null is returned in every case, which is the success value of GlobalFree.
  if (hMem) std::free(HeaderOf(hMem));
  return nullptr;
}

SIZE_T WINAPI GlobalSize(HGLOBAL hMem) { return hMem ? HeaderOf(hMem)->size : 0; }

// The Local functions share the Global blocks, so either pair can free the other's.
HLOCAL WINAPI LocalAlloc(UINT uFlags, SIZE_T uBytes) { return GlobalAlloc(uFlags, uBytes); }
HLOCAL WINAPI LocalFree(HLOCAL hMem) { return GlobalFree(hMem); }

HANDLE WINAPI GetProcessHeap(void) { return &processHeap; }

HANDLE WINAPI HeapCreate(DWORD, SIZE_T, SIZE_T) {
  // Options and sizes are ignored, and a refused allocation count fails the creation like an
  // allocation.
  auto* heap = platform::AllocationRefused() ? nullptr : new (std::nothrow) PrivateHeap;
  if (!heap) SetLastError(ERROR_NOT_ENOUGH_MEMORY);
  return heap;
}

BOOL WINAPI HeapDestroy(HANDLE hHeap) {
  // The process heap cannot be destroyed.
  if (!hHeap || hHeap == &processHeap) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  auto* heap = HeapOf(hHeap);
  // Blocks still in the heap are freed with it, so their pointers are dead afterwards.
  for (auto& [block, size] : heap->blocks) std::free(HeaderOf(block));
  delete heap;
  return TRUE;
}

LPVOID WINAPI HeapAlloc(HANDLE hHeap, DWORD dwFlags, SIZE_T dwBytes) {
  if (!hHeap) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  // The block is allocated before the heap lock is taken, and the map records it for HeapFree and
  // HeapDestroy.
  void* block = AllocateBlock(dwBytes, (dwFlags & HEAP_ZERO_MEMORY) != 0);
  if (!block) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  auto* heap = HeapOf(hHeap);
  std::lock_guard guard(heap->lock);
  heap->blocks.emplace(block, dwBytes);
  return block;
}

BOOL WINAPI HeapFree(HANDLE hHeap, DWORD, LPVOID lpMem) {
  // A null pointer frees nothing and succeeds.
  if (!lpMem) return TRUE;
  if (!hHeap) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  auto* heap = HeapOf(hHeap);
  {
    std::lock_guard guard(heap->lock);
    // A pointer this heap did not allocate fails with ERROR_INVALID_PARAMETER. The entry is erased
    // under the lock and the block is freed outside it.
    if (heap->blocks.erase(lpMem) == 0) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
  }
  std::free(HeaderOf(lpMem));
  return TRUE;
}

SIZE_T WINAPI HeapSize(HANDLE hHeap, DWORD, LPCVOID lpMem) {
  // (SIZE_T)-1 is the failure value; otherwise the size is read from the block's header.
  if (!hHeap || !lpMem) return static_cast<SIZE_T>(-1);
  return HeaderOf(lpMem)->size;
}

// Each critical section holds a recursive mutex on the heap, so the owning thread may enter again
// but must leave as often as it entered.
void WINAPI InitializeCriticalSection(LPCRITICAL_SECTION cs) { cs->lock = new std::recursive_mutex; }
void WINAPI EnterCriticalSection(LPCRITICAL_SECTION cs) { static_cast<std::recursive_mutex*>(cs->lock)->lock(); }
void WINAPI LeaveCriticalSection(LPCRITICAL_SECTION cs) { static_cast<std::recursive_mutex*>(cs->lock)->unlock(); }
void WINAPI DeleteCriticalSection(LPCRITICAL_SECTION cs) {
  delete static_cast<std::recursive_mutex*>(cs->lock);
  cs->lock = nullptr;
}

void WINAPI Sleep(DWORD dwMilliseconds) {
  // Under a ThreadClock, Sleep does not wait; it moves the thread's virtual time forward.
  if (threadClock) {
    threadClock->now += dwMilliseconds;
    return;
  }
  // Sleep(0) gives up the rest of the time slice; nanosleep() of nothing
  // would wait the timer slack (about 50 us) instead.
  if (dwMilliseconds == 0) {
    sched_yield();
    return;
  }
  timespec wait{static_cast<time_t>(dwMilliseconds / 1000), static_cast<long>(dwMilliseconds % 1000) * 1000000L};
  // An interrupted nanosleep writes the time left into wait, so the loop sleeps only the
  // remainder.
  while (nanosleep(&wait, &wait) != 0) {
  }
}

DWORD WINAPI GetTickCount(void) {
  if (threadClock) {
    // The onRead hook runs on each outer read, letting it move the clock before now is returned.
    if (threadClock->onRead && !readingThreadClock) {
      readingThreadClock = true;
      threadClock->onRead(*threadClock);
      readingThreadClock = false;
    }
    return threadClock->now;
  }
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  uint64_t ms = static_cast<uint64_t>(now.tv_sec) * 1000u + static_cast<uint64_t>(now.tv_nsec) / 1000000u;
  const char* offset = std::getenv("KV_TICK_OFFSET");
  // KV_TICK_OFFSET is added as a decimal count of milliseconds; text that does not parse adds 0.
  if (offset) ms += std::strtoull(offset, nullptr, 10);
  return static_cast<DWORD>(ms);  // wraps after 49.7 days, as on Windows
}

static void FillSystemTime(LPSYSTEMTIME out, bool local) {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  tm parts{};
  if (local) localtime_r(&now.tv_sec, &parts);
  else gmtime_r(&now.tv_sec, &parts);
  // tm counts years from 1900 and months from 0, so both are shifted. Day of week 0 is Sunday in
  // both forms.
  out->wYear = static_cast<WORD>(parts.tm_year + 1900);
  out->wMonth = static_cast<WORD>(parts.tm_mon + 1);
  out->wDayOfWeek = static_cast<WORD>(parts.tm_wday);
  out->wDay = static_cast<WORD>(parts.tm_mday);
  out->wHour = static_cast<WORD>(parts.tm_hour);
  out->wMinute = static_cast<WORD>(parts.tm_min);
  out->wSecond = static_cast<WORD>(parts.tm_sec);
  out->wMilliseconds = static_cast<WORD>(now.tv_nsec / 1000000);
}

void WINAPI GetLocalTime(LPSYSTEMTIME lpSystemTime) { FillSystemTime(lpSystemTime, true); }
void WINAPI GetSystemTime(LPSYSTEMTIME lpSystemTime) { FillSystemTime(lpSystemTime, false); }

BOOL WINAPI GetUserNameW(LPWSTR lpBuffer, LPDWORD pcbBuffer) {
  return CopyName(platform::Utf8ToUtf16(platform::CurrentUser()), lpBuffer, pcbBuffer, true);
}

BOOL WINAPI GetUserNameA(LPSTR lpBuffer, LPDWORD pcbBuffer) {
  // The A forms convert the name to the ANSI code page before copying, so sizes count bytes of
  // that code page.
  return CopyName(InAnsiCodePage(platform::CurrentUser()), lpBuffer, pcbBuffer, true);
}

BOOL WINAPI GetComputerNameW(LPWSTR lpBuffer, LPDWORD nSize) {
  return CopyName(platform::Utf8ToUtf16(platform::ComputerName()), lpBuffer, nSize, false);
}

BOOL WINAPI GetComputerNameA(LPSTR lpBuffer, LPDWORD nSize) {
  return CopyName(InAnsiCodePage(platform::ComputerName()), lpBuffer, nSize, false);
}

void WINAPI OutputDebugStringA(LPCSTR text) {
  if (!text) return;
  // The static mutex serialises writers in the process. The log file is opened for append and
  // closed on every call, and its path is read each time.
  static std::mutex logLock;
  std::lock_guard guard(logLock);
  std::string path = platform::DebugLogPath();
  if (FILE* log = std::fopen(path.c_str(), "a")) {
    std::fputs(text, log);
    std::fclose(log);
  }
}

// The length copied, or the size needed (terminator included) when the
// buffer is too small.
UINT WINAPI GetWindowsDirectoryW(LPWSTR lpBuffer, UINT uSize) {
  std::u16string path = platform::Utf8ToUtf16(platform::WindowsFolder());
  for (char16_t& c : path)
    if (c == u'/') c = u'\\';
  // uSize must leave room for the terminator too. For a path of 10 units, uSize 10 returns 11,
  // while uSize 11 copies 11 units and returns 10.
  if (!lpBuffer || uSize <= path.size()) return static_cast<UINT>(path.size() + 1);
  std::char_traits<char16_t>::copy(lpBuffer, path.c_str(), path.size() + 1);
  return static_cast<UINT>(path.size());
}

void WINAPI OutputDebugStringW(LPCWSTR text) {
  // Wide text goes to the log as UTF-8 through the A form.
  if (text) OutputDebugStringA(platform::Utf16ToUtf8(text).c_str());
}

}  // extern "C"

namespace platform {

// The new clock becomes the thread's current one and the destructor restores the previous one, so
// clocks must end in reverse order on the thread that made them.
ThreadClock::ThreadClock(DWORD start) : now(start), previous_(threadClock) { threadClock = this; }
ThreadClock::~ThreadClock() { threadClock = previous_; }

}  // namespace platform
