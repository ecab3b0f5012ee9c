#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <future>
#include <thread>

#include "windows.h"

typedef int(WINAPI* IntProc)();

TEST(Modules, LoadByWindowsNameAndCallExports) {
  HMODULE module = LoadLibraryW(u"C:\\Windows\\System32\\KVLOADERPROBE.DLL");
  ASSERT_NE(module, nullptr);
  auto attachCount = reinterpret_cast<IntProc>(GetProcAddress(module, "ProbeAttachCount"));
  ASSERT_NE(attachCount, nullptr);
  EXPECT_EQ(attachCount(), 1);

  // A second load shares the module and does not run DllMain again.
  HMODULE again = LoadLibraryA("kvloaderprobe.dll");
  EXPECT_EQ(again, module);
  EXPECT_EQ(attachCount(), 1);
  EXPECT_EQ(GetModuleHandleW(u"KvLoaderProbe.dll"), module);

  auto byOrdinal = reinterpret_cast<IntProc>(GetProcAddress(module, reinterpret_cast<LPCSTR>(7)));
  ASSERT_NE(byOrdinal, nullptr);
  EXPECT_EQ(byOrdinal(), 7);

  SetLastError(0);
  EXPECT_EQ(GetProcAddress(module, "NoSuchExport"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PROC_NOT_FOUND));
  EXPECT_TRUE(FreeLibrary(again));
  EXPECT_TRUE(FreeLibrary(module));
  SetLastError(0);
  EXPECT_FALSE(FreeLibrary(module));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

TEST(Modules, MissingAndRefusingModules) {
  SetLastError(0);
  EXPECT_EQ(LoadLibraryW(u"nosuchmodule.dll"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));

  setenv("KV_PROBE_REFUSE_ATTACH", "1", 1);
  SetLastError(0);
  EXPECT_EQ(LoadLibraryW(u"KvLoaderProbe.dll"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DLL_INIT_FAILED));
  unsetenv("KV_PROBE_REFUSE_ATTACH");
}

// A module's DllMain may take a lock of the module's own that another thread
// holds while it looks up the module's resources; freeing the module must not
// then deadlock on the loader's own lock.
namespace detachLock {
CRITICAL_SECTION moduleLock;
HANDLE holding, detaching;
void Hook() {
  SetEvent(detaching);
  EnterCriticalSection(&moduleLock);
  LeaveCriticalSection(&moduleLock);
}
}  // namespace detachLock

TEST(Modules, ResourceLookUpUnderAModuleLockDoesNotBlockItsDetach) {
  using namespace detachLock;
  InitializeCriticalSection(&moduleLock);
  holding = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  detaching = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HMODULE module = LoadLibraryW(u"KvLoaderProbe.dll");
  ASSERT_NE(module, nullptr);
  auto setHook = reinterpret_cast<void(WINAPI*)(void (*)())>(GetProcAddress(module, "ProbeSetDetachHook"));
  ASSERT_NE(setHook, nullptr);
  setHook(&Hook);

  // The looker-up holds the module's lock until its look-up returns, which it
  // makes only once the detach has begun and waits for that lock.
  DWORD lookUpWait = WAIT_FAILED;
  std::thread lookUp([&] {
    EnterCriticalSection(&moduleLock);
    SetEvent(holding);
    lookUpWait = WaitForSingleObject(detaching, 60000);
    WCHAR text[16];
    LoadStringW(module, 1, text, 16);
    LeaveCriticalSection(&moduleLock);
  });
  ASSERT_EQ(WaitForSingleObject(holding, 60000), WAIT_OBJECT_0);
  std::promise<BOOL> freed;
  std::future<BOOL> result = freed.get_future();
  std::thread freeing([&] { freed.set_value(FreeLibrary(module)); });
  if (result.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
    // Deadlocked: the two threads can never be joined.
    lookUp.detach(), freeing.detach();
    FAIL() << "FreeLibrary and the resource look-up deadlocked";
  }
  EXPECT_TRUE(result.get());
  freeing.join();
  lookUp.join();
  EXPECT_EQ(lookUpWait, WAIT_OBJECT_0);
  CloseHandle(holding);
  CloseHandle(detaching);
  DeleteCriticalSection(&moduleLock);
}
