/*
 * Checks the simulated Windows version: each named version is set with SetWindowsVersion, then
 * GetVersionExW must report its major and minor numbers, platform id and product type. An unknown
 * name is refused. GetVersionExW accepts only the sizes of the two structure forms.
 */
#include <gtest/gtest.h>

#include "platform/settings.h"
#include "windows.h"

struct VersionCase {
  const char* name;
  DWORD major, minor, platformId;
  BYTE productType;
};

TEST(WindowsVersion, SimulatedVersions) {
  const VersionCase cases[] = {
      {"2000", 5, 0, VER_PLATFORM_WIN32_NT, VER_NT_WORKSTATION},
      {"xp", 5, 1, VER_PLATFORM_WIN32_NT, VER_NT_WORKSTATION},
      {"2003", 5, 2, VER_PLATFORM_WIN32_NT, VER_NT_SERVER},
      {"vista", 6, 0, VER_PLATFORM_WIN32_NT, VER_NT_WORKSTATION},
      {"7", 6, 1, VER_PLATFORM_WIN32_NT, VER_NT_WORKSTATION},
      {"8", 6, 2, VER_PLATFORM_WIN32_NT, VER_NT_WORKSTATION},
      {"95", 4, 0, VER_PLATFORM_WIN32_WINDOWS, 0},
      {"6.0-dc", 6, 0, VER_PLATFORM_WIN32_NT, VER_NT_DOMAIN_CONTROLLER},
  };
  for (const auto& c : cases) {
    // Each name in the table must be accepted before its numbers are read.
    ASSERT_TRUE(platform::SetWindowsVersion(c.name)) << c.name;
    OSVERSIONINFOEXW info{};
    info.dwOSVersionInfoSize = sizeof info;
    // The extended structure is passed through the basic pointer type; its size field tells the
    // call which form to fill.
    ASSERT_TRUE(GetVersionExW(reinterpret_cast<LPOSVERSIONINFOW>(&info)));
    EXPECT_EQ(info.dwMajorVersion, c.major) << c.name;
    EXPECT_EQ(info.dwMinorVersion, c.minor) << c.name;
    EXPECT_EQ(info.dwPlatformId, c.platformId) << c.name;
    EXPECT_EQ(info.wProductType, c.productType) << c.name;
  }
  // "ME" is not a known name, so it is refused; the test then leaves the version at "7".
  EXPECT_FALSE(platform::SetWindowsVersion("ME"));
  platform::SetWindowsVersion("7");
}

TEST(WindowsVersion, SizeMustBeOneOfTheTwoForms) {
  OSVERSIONINFOW basic{};
  basic.dwOSVersionInfoSize = sizeof basic;
  EXPECT_TRUE(GetVersionExW(&basic));
  // A size of 100 matches neither structure form, so the call fails with
  // ERROR_INSUFFICIENT_BUFFER.
  basic.dwOSVersionInfoSize = 100;
  SetLastError(0);
  EXPECT_FALSE(GetVersionExW(&basic));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
}
