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

// The module holding an address, and the reference that the call adds
// unless told not to.
TEST(Modules, ModuleHandleFromAnAddress) {
  HMODULE module = LoadLibraryW(u"KvLoaderProbe.dll");
  ASSERT_NE(module, nullptr);
  auto inModule = reinterpret_cast<LPCWSTR>(reinterpret_cast<void*>(GetProcAddress(module, "ProbeAttachCount")));
  HMODULE found = nullptr;
  ASSERT_TRUE(GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, inModule, &found));
  EXPECT_EQ(found, module);
  EXPECT_TRUE(FreeLibrary(found));  // the reference the call added
  static int inProgram = 0;
  ASSERT_TRUE(GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                                 reinterpret_cast<LPCWSTR>(&inProgram), &found));
  EXPECT_EQ(found, GetModuleHandleW(nullptr));
  ASSERT_TRUE(GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT, u"kvloaderprobe.dll", &found));
  EXPECT_EQ(found, module);

  struct Case {
    DWORD flags;
    LPCWSTR name;
    DWORD error;
  };
  const Case cases[] = {
      {GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, nullptr, ERROR_MOD_NOT_FOUND},
      {GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, reinterpret_cast<LPCWSTR>(0x10), ERROR_MOD_NOT_FOUND},
      {0, u"NoSuchModule.dll", ERROR_MOD_NOT_FOUND},
      {0x100, u"KvLoaderProbe.dll", ERROR_INVALID_PARAMETER},
  };
  for (const Case& test : cases) {
    SetLastError(0);
    found = module;
    EXPECT_FALSE(GetModuleHandleExW(test.flags, test.name, &found));
    EXPECT_EQ(found, nullptr);
    EXPECT_EQ(GetLastError(), test.error);
  }
  EXPECT_TRUE(FreeLibrary(module));
  EXPECT_EQ(GetModuleHandleW(u"KvLoaderProbe.dll"), nullptr);
}

TEST(Modules, MissingAndRefusingModules) {
  SetLastError(0);
  EXPECT_EQ(LoadLibraryW(u"compstui.dll"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));

  setenv("KV_PROBE_REFUSE_ATTACH", "1", 1);
  SetLastError(0);
  EXPECT_EQ(LoadLibraryW(u"KvLoaderProbe.dll"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DLL_INIT_FAILED));
  unsetenv("KV_PROBE_REFUSE_ATTACH");
}
