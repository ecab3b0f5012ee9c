#include <gtest/gtest.h>

#include <cstdlib>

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
  EXPECT_EQ(LoadLibraryW(u"NoSuchLibrary.dll"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));

  setenv("KV_PROBE_REFUSE_ATTACH", "1", 1);
  SetLastError(0);
  EXPECT_EQ(LoadLibraryW(u"KvLoaderProbe.dll"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DLL_INIT_FAILED));
  unsetenv("KV_PROBE_REFUSE_ATTACH");
}
