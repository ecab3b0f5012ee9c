// Printer drivers: GetPrinterDriverW and GetPrinterDriverDirectoryW.
#include "platform/text.h"
#include "spooler.h"

namespace platform::spooler {
namespace {

// The one environment this spooler serves: 32-bit Windows NT on x86.
constexpr std::u16string_view kEnvironment = u"Windows NT x86";

// A null or empty environment counts as the one served here, and the name is compared without
// regard to case, so "windows nt x86" is accepted; any other environment gets
// ERROR_INVALID_ENVIRONMENT.
DWORD CheckEnvironment(LPWSTR pEnvironment) {
  if (!pEnvironment || !*pEnvironment || WideEqualsIgnoreCase(pEnvironment, kEnvironment)) return ERROR_SUCCESS;
  return ERROR_INVALID_ENVIRONMENT;
}

// Full path of a driver file: the driver directory, the driver's version
// folder, the file ("...\\W32X86\\3\\QDLBPDG7.dll").
std::u16string DriverFilePath(std::u16string_view directory, const DriverRecord& driver, std::u16string_view file) {
  // A driver that names no such file gets an empty string instead of a bare directory-and-version
  // path.
  if (file.empty()) return {};
  return std::u16string(directory) + u"\\" + Utf8ToUtf16(std::to_string(driver.version)) + u"\\" + std::u16string(file);
}

// Every file field runs through DriverFilePath, so all of them sit under the same version folder;
// the dependent files become one multi-string, and only the data, config and help files and the
// monitor name go through StringOrNull.
DRIVER_INFO_3W DriverInfo3(const DriverRecord& driver, std::u16string_view directory, InfoPacker& pack) {
  DRIVER_INFO_3W info{};
  info.cVersion = driver.version;
  info.pName = pack.String(driver.name);
  info.pEnvironment = pack.String(kEnvironment);
  info.pDriverPath = pack.String(DriverFilePath(directory, driver, driver.driverPath));
  info.pDataFile = pack.StringOrNull(DriverFilePath(directory, driver, driver.dataFile));
  info.pConfigFile = pack.StringOrNull(DriverFilePath(directory, driver, driver.configFile));
  info.pHelpFile = pack.StringOrNull(DriverFilePath(directory, driver, driver.helpFile));
  std::vector<std::u16string> dependentFiles;
  for (const auto& file : driver.dependentFiles) dependentFiles.push_back(DriverFilePath(directory, driver, file));
  info.pDependentFiles = pack.MultiString(dependentFiles);
  info.pMonitorName = pack.StringOrNull(driver.monitorName);
  info.pDefaultDataType = pack.String(driver.defaultDataType);
  return info;
}

// The checks run in a fixed order (handle, buffer, environment, level), so when several are wrong
// the earliest error is the one reported; only level 3 is served.
DWORD GetDriverInfo(HANDLE hPrinter, LPWSTR pEnvironment, DWORD Level, LPBYTE pDriverInfo, DWORD cbBuf,
                    LPDWORD pcbNeeded) {
  HandleUse handle;
  if (DWORD error = UseHandle(hPrinter, kPrinterHandleTag, handle)) return error;
  if (DWORD error = CheckInfoBuffer(pDriverInfo, cbBuf, pcbNeeded)) return error;
  if (DWORD error = CheckEnvironment(pEnvironment)) return error;
  if (Level != 3) return ERROR_INVALID_LEVEL;
  PrinterRecord printer;
  DriverRecord driver;
  std::u16string directory;
  // The chain goes printer record, then its driver found by name, then the driver directory; the
  // first failure's error is returned as it stands.
  if (DWORD error = ReadPrinterRecord(handle->printerId, printer)) return error;
  if (DWORD error = FindDriverRecord(printer.driverName, driver)) return error;
  if (DWORD error = ReadDriverDirectory(directory)) return error;
  return PackInfo<DRIVER_INFO_3W>(
      1, [&](size_t, InfoPacker& pack) { return DriverInfo3(driver, directory, pack); }, pDriverInfo, cbBuf,
      pcbNeeded);
}

// The server name must be null, empty or the local server with nothing left after it; only level 1
// is served.
DWORD GetDriverDirectory(LPWSTR pName, LPWSTR pEnvironment, DWORD Level, LPBYTE pDriverDirectory, DWORD cbBuf,
                         LPDWORD pcbNeeded) {
  if (DWORD error = CheckInfoBuffer(pDriverDirectory, cbBuf, pcbNeeded)) return error;
  std::u16string rest;
  if (StripLocalServer(pName ? pName : u"", rest) != ERROR_SUCCESS || !rest.empty()) return ERROR_INVALID_NAME;
  if (DWORD error = CheckEnvironment(pEnvironment)) return error;
  if (Level != 1) return ERROR_INVALID_LEVEL;
  std::u16string directory;
  if (DWORD error = ReadDriverDirectory(directory)) return error;
  *pcbNeeded = static_cast<DWORD>((directory.size() + 1) * sizeof(WCHAR));
  if (cbBuf < *pcbNeeded) return ERROR_INSUFFICIENT_BUFFER;
  // The copy takes the terminator along, because *pcbNeeded includes it.
  std::memcpy(pDriverDirectory, directory.c_str(), *pcbNeeded);
  return ERROR_SUCCESS;
}

}  // namespace
}  // namespace platform::spooler

using namespace platform::spooler;

extern "C" {

// The DWORD error from GetDriverInfo passes through Finish and Succeeded to become the BOOL
// result.
BOOL WINAPI GetPrinterDriverW(HANDLE hPrinter, LPWSTR pEnvironment, DWORD Level, LPBYTE pDriverInfo, DWORD cbBuf,
                              LPDWORD pcbNeeded) {
  return Succeeded(
      Finish([&] { return GetDriverInfo(hPrinter, pEnvironment, Level, pDriverInfo, cbBuf, pcbNeeded); }));
}

BOOL WINAPI GetPrinterDriverDirectoryW(LPWSTR pName, LPWSTR pEnvironment, DWORD Level, LPBYTE pDriverDirectory,
                                       DWORD cbBuf, LPDWORD pcbNeeded) {
  return Succeeded(
      Finish([&] { return GetDriverDirectory(pName, pEnvironment, Level, pDriverDirectory, cbBuf, pcbNeeded); }));
}

}  // extern "C"
