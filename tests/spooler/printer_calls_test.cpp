// OpenPrinterW, ClosePrinter, GetPrinterW, EnumPrintersW and the driver calls.
#include <cstring>

#include "spooler_fixture.h"

namespace spooler_test {
namespace {

using PrinterCalls = SpoolerTest;

// Checks the printer-level calls against the SpoolerTest fixture: printers are added with
// AddPrinter and opened by name, and each call is checked for its results and for the error code
// it leaves after SetLastError(0). ExpectSizeRules drives a call through its buffer-size protocol
// and returns the filled buffer. ExpectInside checks that a returned pointer lands inside that
// buffer past the fixed structs, so strings and the DEVMODE are packed after them. Names match
// regardless of case and may carry this machine's name; names on other machines are refused.
TEST_F(PrinterCalls, OpenFindsPrintersWithoutRegardToCaseAndByLocalServerName) {
  AddPrinter(u"KV Label 730");
  HANDLE handle = Open(u"kv label 730", PRINTER_ACCESS_USE);
  EXPECT_TRUE(ClosePrinter(handle));
  handle = Open(u"\\\\" + platform::Utf8ToUtf16(platform::ComputerName()) + u"\\KV LABEL 730", PRINTER_ACCESS_USE);
  EXPECT_TRUE(ClosePrinter(handle));

  // An unknown name and a name on another machine both fail.
  for (std::u16string name : {u"KV Label 731", u"\\\\another-machine\\KV Label 730"}) {
    // Starts non-null so the test can see a failed open reset it to null.
    HANDLE missing = reinterpret_cast<HANDLE>(1);
    SetLastError(0);
    EXPECT_FALSE(OpenPrinterW(name.data(), &missing, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PRINTER_NAME));
    EXPECT_EQ(missing, nullptr);
  }
}

TEST_F(PrinterCalls, AdministeringNeedsAnAdministrator) {
  AddPrinter(u"P");
  struct Case {
    ACCESS_MASK desired;
    bool administrator;
    DWORD error;
  };
  // Use and read access are open to anyone; administer, all-access and generic-all need an
  // administrator.
  const Case cases[] = {
      {0, false, ERROR_SUCCESS},
      {PRINTER_ACCESS_USE, false, ERROR_SUCCESS},
      {GENERIC_READ, false, ERROR_SUCCESS},
      {PRINTER_ACCESS_ADMINISTER, false, ERROR_ACCESS_DENIED},
      {PRINTER_ALL_ACCESS, false, ERROR_ACCESS_DENIED},
      {GENERIC_ALL, false, ERROR_ACCESS_DENIED},
      {PRINTER_ALL_ACCESS, true, ERROR_SUCCESS},
      {GENERIC_ALL, true, ERROR_SUCCESS},
  };
  std::u16string name = u"P";
  for (const auto& test : cases) {
    // Sets the administrator flag for each case under the same user name.
    platform::SetCurrentUser("tester", test.administrator);
    PRINTER_DEFAULTSW defaults{nullptr, nullptr, test.desired};
    HANDLE handle = nullptr;
    SetLastError(0);
    BOOL opened = OpenPrinterW(name.data(), &handle, &defaults);
    // The hex access mask and the flag label a failing case.
    EXPECT_EQ(opened, test.error == ERROR_SUCCESS) << std::hex << test.desired << " admin " << test.administrator;
    if (opened) EXPECT_TRUE(ClosePrinter(handle));
    else EXPECT_EQ(GetLastError(), test.error);
  }
}

TEST_F(PrinterCalls, HandlesAreCheckedBeforeUse) {
  AddPrinter(u"P");
  HANDLE printer = Open(u"P");
  HANDLE server = nullptr;
  // A null name opens the server, not a printer.
  ASSERT_TRUE(OpenPrinterW(nullptr, &server, nullptr));
  // printer is closed at once, so below it is a stale handle.
  EXPECT_TRUE(ClosePrinter(printer));

  int notAHandle = 0;
  DWORD needed = 0;
  // A closed printer handle, the server handle, the address of an int and null all make
  // GetPrinterW fail with ERROR_INVALID_HANDLE.
  for (HANDLE bad : {printer, server, static_cast<HANDLE>(&notAHandle), static_cast<HANDLE>(nullptr)}) {
    // The server handle is good for ClosePrinter only, here.
    SetLastError(0);
    EXPECT_FALSE(GetPrinterW(bad, 2, nullptr, 0, &needed));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  }
  EXPECT_TRUE(ClosePrinter(server));
  SetLastError(0);
  // Closing the same handle a second time fails the same way.
  EXPECT_FALSE(ClosePrinter(printer));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

TEST_F(PrinterCalls, GetPrinterFollowsTheBufferRulesAtEveryLevel) {
  DEVMODEW devMode{};
  devMode.dmSize = sizeof devMode;
  devMode.dmDriverExtra = 6;
  devMode.dmCopies = 3;
  PrinterRecord record = AddPrinter(u"ラベル KV-730Ne");
  ASSERT_EQ(UpdatePrinterRecord(record.id,
                                [&](PrinterRecord& printer) {
                                  // The stored DEVMODE is the struct followed by 6 bytes of 0x5A,
                                  // matching dmDriverExtra.
                                  printer.devMode.assign(sizeof devMode + 6, 0x5A);
                                  std::memcpy(printer.devMode.data(), &devMode, sizeof devMode);
                                  printer.comment = u"comment";
                                  printer.location = u"dock 3";
                                  return DWORD{ERROR_SUCCESS};
                                }),
            static_cast<DWORD>(ERROR_SUCCESS));
  HANDLE handle = Open(u"ラベル KV-730Ne", PRINTER_ACCESS_USE);

  auto level = [&](DWORD at) {
    return ExpectSizeRules([&](LPBYTE buffer, DWORD size, LPDWORD needed) {
      return GetPrinterW(handle, at, buffer, size, needed);
    });
  };
  auto info1 = level(1);
  const auto* one = reinterpret_cast<const PRINTER_INFO_1W*>(info1.data());
  EXPECT_EQ(one->Flags, static_cast<DWORD>(PRINTER_ENUM_ICON8));
  EXPECT_EQ(Text(one->pName), "ラベル KV-730Ne");
  // pDescription joins the name, the driver and the location with commas.
  EXPECT_EQ(Text(one->pDescription), "ラベル KV-730Ne,HALBERN KV-730Ne,dock 3");
  EXPECT_EQ(Text(one->pComment), "comment");
  for (const void* text : {static_cast<const void*>(one->pName), static_cast<const void*>(one->pDescription)})
    ExpectInside(text, info1, sizeof *one);

  auto info2 = level(2);
  const auto* two = reinterpret_cast<const PRINTER_INFO_2W*>(info2.data());
  EXPECT_EQ(two->pServerName, nullptr);
  EXPECT_EQ(Text(two->pPrinterName), "ラベル KV-730Ne");
  EXPECT_EQ(two->pShareName, nullptr);
  EXPECT_EQ(Text(two->pPortName), "IP_10.0.0.1");
  EXPECT_EQ(Text(two->pDriverName), "HALBERN KV-730Ne");
  EXPECT_EQ(Text(two->pPrintProcessor), "WinPrint");
  EXPECT_EQ(Text(two->pDatatype), "RAW");
  EXPECT_EQ(two->Attributes, static_cast<DWORD>(PRINTER_ATTRIBUTE_LOCAL));
  EXPECT_EQ(two->Status, 0u);
  EXPECT_EQ(two->cJobs, 0u);
  ASSERT_NE(two->pDevMode, nullptr);
  ExpectInside(two->pDevMode, info2, sizeof *two);
  // The DEVMODE copy must be aligned for a pointer.
  EXPECT_EQ(reinterpret_cast<uintptr_t>(two->pDevMode) % alignof(void*), 0u);
  EXPECT_EQ(two->pDevMode->dmCopies, 3);
  // The last driver-extra byte, at sizeof devMode + 5, must be copied too.
  EXPECT_EQ(reinterpret_cast<const BYTE*>(two->pDevMode)[sizeof devMode + 5], 0x5A);

  auto info4 = level(4);
  const auto* four = reinterpret_cast<const PRINTER_INFO_4W*>(info4.data());
  EXPECT_EQ(Text(four->pPrinterName), "ラベル KV-730Ne");
  EXPECT_EQ(four->pServerName, nullptr);

  auto info5 = level(5);
  const auto* five = reinterpret_cast<const PRINTER_INFO_5W*>(info5.data());
  EXPECT_EQ(Text(five->pPortName), "IP_10.0.0.1");
  EXPECT_EQ(five->Attributes, static_cast<DWORD>(PRINTER_ATTRIBUTE_LOCAL));

  DWORD needed = 0;
  BYTE buffer[16];
  // Levels 0, 3, 6 and 9 are refused.
  for (DWORD bad : {0u, 3u, 6u, 9u}) {
    SetLastError(0);
    EXPECT_FALSE(GetPrinterW(handle, bad, buffer, sizeof buffer, &needed));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_LEVEL)) << bad;
  }
  SetLastError(0);
  // A null buffer with a non-zero size is a bad user buffer; a null needed is a bad parameter.
  EXPECT_FALSE(GetPrinterW(handle, 2, nullptr, 100, &needed));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_USER_BUFFER));
  SetLastError(0);
  EXPECT_FALSE(GetPrinterW(handle, 2, buffer, sizeof buffer, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_TRUE(ClosePrinter(handle));
}

TEST_F(PrinterCalls, EnumPrintersListsTheLocalPrintersInNameOrder) {
  AddPrinter(u"b printer", u"HALBERN KV-8800T", u"USB001");
  AddPrinter(u"A printer");
  for (DWORD level : {1u, 2u, 4u, 5u}) {
    // 99 is preset so that a call leaving the count unchanged is noticed.
    DWORD returned = 99;
    auto buffer = ExpectSizeRules([&](LPBYTE data, DWORD size, LPDWORD needed) {
      return EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, level, data, size, needed, &returned);
    });
    // Both printers come back at every level tried.
    ASSERT_EQ(returned, 2u) << level;
    if (level == 2) {
      const auto* printers = reinterpret_cast<const PRINTER_INFO_2W*>(buffer.data());
      EXPECT_EQ(Text(printers[0].pPrinterName), "A printer");
      EXPECT_EQ(Text(printers[1].pPrinterName), "b printer");
      EXPECT_EQ(Text(printers[1].pDriverName), "HALBERN KV-8800T");
      EXPECT_EQ(Text(printers[1].pPortName), "USB001");
      // The port strings of both entries lie after the two structs, in the same buffer.
      for (int i = 0; i < 2; ++i) ExpectInside(printers[i].pPortName, buffer, 2 * sizeof(PRINTER_INFO_2W));
    }
  }

  DWORD needed = 0, returned = 99;
  // Asking for connections succeeds with none.
  EXPECT_TRUE(EnumPrintersW(PRINTER_ENUM_CONNECTIONS, nullptr, 2, nullptr, 0, &needed, &returned));
  EXPECT_EQ(returned, 0u);
  std::u16string elsewhere = u"\\\\another-machine";
  SetLastError(0);
  // A server name other than this machine is refused as an invalid name.
  EXPECT_FALSE(EnumPrintersW(PRINTER_ENUM_NAME, elsewhere.data(), 2, nullptr, 0, &needed, &returned));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_NAME));
  SetLastError(0);
  EXPECT_FALSE(EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 3, nullptr, 0, &needed, &returned));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_LEVEL));
}

TEST_F(PrinterCalls, PrinterDriverGivesTheDriverFilesInTheDriverDirectory) {
  AddPrinter(u"P");
  HANDLE handle = Open(u"P", PRINTER_ACCESS_USE);
  std::u16string environment = u"Windows NT x86";
  // The environment is named explicitly and matches the one the driver reports.
  auto buffer = ExpectSizeRules([&](LPBYTE data, DWORD size, LPDWORD needed) {
    return GetPrinterDriverW(handle, environment.data(), 3, data, size, needed);
  });
  const auto* driver = reinterpret_cast<const DRIVER_INFO_3W*>(buffer.data());
  const std::string directory = "C:\\WINDOWS\\System32\\spool\\DRIVERS\\W32X86\\3\\";
  EXPECT_EQ(driver->cVersion, 3u);
  EXPECT_EQ(Text(driver->pName), "HALBERN KV-730Ne");
  EXPECT_EQ(Text(driver->pEnvironment), "Windows NT x86");
  // Driver files are full paths in the "3" subfolder of the driver directory.
  EXPECT_EQ(Text(driver->pDriverPath), directory + "QDLBPDG7.dll");
  EXPECT_EQ(Text(driver->pConfigFile), directory + "QDLBPDU7.dll");
  EXPECT_EQ(Text(driver->pDataFile), directory + "QDLBPD7.DAT");
  EXPECT_EQ(Text(driver->pHelpFile), directory + "QDLBPD7.CHM");
  EXPECT_EQ(driver->pDependentFiles, nullptr);
  EXPECT_EQ(driver->pMonitorName, nullptr);
  EXPECT_EQ(Text(driver->pDefaultDataType), "RAW");
  ExpectInside(driver->pDefaultDataType, buffer, sizeof *driver);

  DWORD needed = 0;
  std::u16string other = u"Windows x64";
  SetLastError(0);
  // Another environment is refused, and so is level 2.
  EXPECT_FALSE(GetPrinterDriverW(handle, other.data(), 3, nullptr, 0, &needed));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_ENVIRONMENT));
  SetLastError(0);
  EXPECT_FALSE(GetPrinterDriverW(handle, nullptr, 2, nullptr, 0, &needed));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_LEVEL));
  EXPECT_TRUE(ClosePrinter(handle));
}

TEST_F(PrinterCalls, DriverDirectorySizesAreInBytes) {
  const std::u16string expected = u"C:\\WINDOWS\\System32\\spool\\DRIVERS\\W32X86";
  auto buffer = ExpectSizeRules([&](LPBYTE data, DWORD size, LPDWORD needed) {
    return GetPrinterDriverDirectoryW(nullptr, nullptr, 1, data, size, needed);
  });
  // The size counts bytes, not characters: the 40-character path plus its terminator is 41 units,
  // 82 bytes.
  ASSERT_EQ(buffer.size(), (expected.size() + 1) * sizeof(WCHAR));
  EXPECT_EQ(std::u16string(reinterpret_cast<const WCHAR*>(buffer.data())), expected);

  DWORD needed = 0;
  SetLastError(0);
  // Level 2 is refused.
  EXPECT_FALSE(GetPrinterDriverDirectoryW(nullptr, nullptr, 2, nullptr, 0, &needed));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_LEVEL));
}

}  // namespace
}  // namespace spooler_test
