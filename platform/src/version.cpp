// GetVersionExW answers with the Windows version the platform plays.
#include <cstring>

#include "platform/settings.h"
#include "windows.h"

// The caller must set dwOSVersionInfoSize to one of the two structure sizes; any other size, or a
// null pointer, fails with ERROR_INSUFFICIENT_BUFFER. Values come from
// platform::CurrentWindowsVersion, and the service-pack text is always left empty.
extern "C" BOOL WINAPI GetVersionExW(LPOSVERSIONINFOW info) {
  if (!info || (info->dwOSVersionInfoSize != sizeof(OSVERSIONINFOW) &&
                info->dwOSVersionInfoSize != sizeof(OSVERSIONINFOEXW))) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  platform::WindowsVersion version = platform::CurrentWindowsVersion();
  info->dwMajorVersion = version.major;
  info->dwMinorVersion = version.minor;
  info->dwBuildNumber = version.build;
  info->dwPlatformId = version.platformId;
  std::memset(info->szCSDVersion, 0, sizeof info->szCSDVersion);
  // The extended fields are written only when the caller declared the larger structure, which is
  // the only one with room for them; service pack and suite are always zero.
  if (info->dwOSVersionInfoSize == sizeof(OSVERSIONINFOEXW)) {
    auto* extended = reinterpret_cast<LPOSVERSIONINFOEXW>(info);
    extended->wServicePackMajor = 0;
    extended->wServicePackMinor = 0;
    extended->wSuiteMask = 0;
    extended->wProductType = static_cast<BYTE>(version.productType);
    extended->wReserved = 0;
  }
  return TRUE;
}
