// The Windows road to the driver's sheets: DocumentPropertiesW,
// AdvancedDocumentPropertiesW and PrinterProperties of the spooler load
// QDLBPDU7 (the config file of the printer's driver) and, for a sheet, the
// common property-sheet library by name; the tests' library double records
// the sheet function and header it was given. SetPrinterW level 8 stores
// the printing defaults chosen.
#include <winspool.h>

#include <cstring>

#include "platform/settings.h"
#include "ui_fixture.h"

namespace {

using namespace ui_test;

constexpr LONG kDevmodeSize = 508;

class PropertiesRoadTest : public UiDriverTest {
 protected:
  HANDLE Printer(ACCESS_MASK access = PRINTER_ALL_ACCESS) {
    HANDLE printer = spooler_test::SpoolerTest::Open(kPrinterNames[0], access);
    handles_.push_back(printer);
    return printer;
  }
  void TearDown() override {
    for (HANDLE handle : handles_) ClosePrinter(handle);
    UiDriverTest::TearDown();
  }
  std::vector<HANDLE> handles_;
};

// Size queries and copies without a sheet give what the driver gives.
TEST_F(PropertiesRoadTest, DocumentPropertiesWithoutSheetAnswerAsTheDriver) {
  HANDLE printer = Printer();
  EXPECT_EQ(DocumentPropertiesW(nullptr, printer, Name(0), nullptr, nullptr, 0), kDevmodeSize);
  EXPECT_EQ(DocumentPropertiesW(nullptr, printer, Name(0), nullptr, nullptr, DM_OUT_BUFFER), kDevmodeSize);

  std::vector<BYTE> road(kDevmodeSize, 0xCC), direct(kDevmodeSize, 0xCC);
  auto* out = reinterpret_cast<PDEVMODEW>(road.data());
  EXPECT_EQ(DocumentPropertiesW(nullptr, printer, Name(0), out, nullptr, DM_OUT_BUFFER), IDOK);
  EXPECT_EQ(UI_EXPORT(DrvDocumentProperties)(nullptr, printer, Name(0), reinterpret_cast<PDEVMODEW>(direct.data()),
                                             nullptr, DM_OUT_BUFFER),
            IDOK);
  EXPECT_EQ(road, direct);
  EXPECT_EQ(out->dmSize + out->dmDriverExtra, kDevmodeSize);

  // The input merged into the output: the copies asked for come back.
  out->dmCopies = 3;
  std::vector<BYTE> merged(kDevmodeSize, 0);
  EXPECT_EQ(DocumentPropertiesW(nullptr, printer, Name(0), reinterpret_cast<PDEVMODEW>(merged.data()), out,
                                DM_IN_BUFFER | DM_OUT_BUFFER),
            IDOK);
  EXPECT_EQ(reinterpret_cast<PDEVMODEW>(merged.data())->dmCopies, 3);

  SetLastError(0);
  EXPECT_LT(DocumentPropertiesW(nullptr, nullptr, Name(0), out, nullptr, DM_OUT_BUFFER), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  EXPECT_LT(DocumentPropertiesW(nullptr, printer, Name(0), out, nullptr, DM_IN_BUFFER | DM_OUT_BUFFER), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

// With DM_PROMPT the library runs the driver's document sheets with the
// header of the call; its result becomes IDOK or IDCANCEL.
TEST_F(PropertiesRoadTest, DocumentPropertiesPromptRunsTheDriversSheet) {
  SheetLibrary library;
  ASSERT_TRUE(library.Loaded());
  HANDLE printer = Printer();
  struct Case {
    LONG answer;
    DWORD result;
    LONG expected;
  };
  for (const Case& test : {Case{1, CPSUI_OK, IDOK}, Case{1, CPSUI_CANCEL, IDCANCEL}, Case{-1, CPSUI_CANCEL, -1}}) {
    SCOPED_TRACE(test.result);
    library.Answer(test.answer, test.result);
    std::vector<BYTE> in(kDevmodeSize, 0), out(kDevmodeSize, 0);
    ASSERT_EQ(DocumentPropertiesW(nullptr, printer, Name(0), reinterpret_cast<PDEVMODEW>(in.data()), nullptr,
                                  DM_OUT_BUFFER),
              IDOK);
    DWORD mode = DM_IN_PROMPT | DM_IN_BUFFER | DM_OUT_BUFFER;
    EXPECT_EQ(DocumentPropertiesW(nullptr, printer, Name(0), reinterpret_cast<PDEVMODEW>(out.data()),
                                  reinterpret_cast<PDEVMODEW>(in.data()), mode),
              test.expected);
    PFNPROPSHEETUI sheet = nullptr;
    DOCUMENTPROPERTYHEADER header{};
    library.LastCall(sheet, &header, sizeof header);
    EXPECT_EQ(sheet, UI_EXPORT(DrvDocumentPropertySheets));
    EXPECT_EQ(header.cbSize, sizeof header);
    EXPECT_EQ(header.hPrinter, printer);
    EXPECT_EQ(header.fMode, mode);
    EXPECT_EQ(header.pdmIn, reinterpret_cast<PDEVMODEW>(in.data()));
    EXPECT_EQ(header.pdmOut, reinterpret_cast<PDEVMODEW>(out.data()));
    EXPECT_EQ(header.cbOut, static_cast<DWORD>(kDevmodeSize));
  }
  library.Answer(1, CPSUI_CANCEL);
  std::vector<BYTE> out(kDevmodeSize, 0);
  auto* devmode = reinterpret_cast<PDEVMODEW>(out.data());
  ASSERT_EQ(DocumentPropertiesW(nullptr, printer, Name(0), devmode, nullptr, DM_OUT_BUFFER), IDOK);
  EXPECT_EQ(AdvancedDocumentPropertiesW(nullptr, printer, Name(0), devmode, devmode), 1);
  library.Answer(-1, CPSUI_CANCEL);
  EXPECT_EQ(AdvancedDocumentPropertiesW(nullptr, printer, Name(0), devmode, devmode), 0);
}

// The device sheets run on a handle that may administer the printer when
// the user may; who may not gets them read-only.
TEST_F(PropertiesRoadTest, PrinterPropertiesRunsTheDeviceSheetsWithPermission) {
  SheetLibrary library;
  ASSERT_TRUE(library.Loaded());
  struct Case {
    bool administrator;
    ACCESS_MASK access;
    WORD flags;
  };
  for (const Case& test : {Case{true, PRINTER_ALL_ACCESS, 0}, Case{true, PRINTER_ACCESS_USE, 0},
                           Case{false, PRINTER_ACCESS_USE, DPS_NOPERMISSION}}) {
    SCOPED_TRACE(test.administrator);
    platform::SetCurrentUser("ab", test.administrator);
    library.Answer(1, CPSUI_OK);
    EXPECT_TRUE(PrinterProperties(nullptr, Printer(test.access)));
    PFNPROPSHEETUI sheet = nullptr;
    DEVICEPROPERTYHEADER header{};
    library.LastCall(sheet, &header, sizeof header);
    EXPECT_EQ(sheet, UI_EXPORT(DrvDevicePropertySheets));
    EXPECT_EQ(header.cbSize, sizeof header);
    EXPECT_EQ(header.Flags, test.flags);
    EXPECT_NE(header.hPrinter, nullptr);
    EXPECT_NE(header.pszPrinterName, nullptr);  // the spooler's copy, gone after the call
  }
  platform::SetCurrentUser("ab", true);
  library.Answer(-1, CPSUI_CANCEL);
  EXPECT_FALSE(PrinterProperties(nullptr, Printer()));
  SetLastError(0);
  EXPECT_FALSE(PrinterProperties(nullptr, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

// Printing defaults chosen in the printers folder become the printer's
// default DEVMODE; only a handle that may administer the printer stores
// them, and only a DEVMODE whose sizes hold.
TEST_F(PropertiesRoadTest, SetPrinterLevel8StoresTheDefaultDevmode) {
  HANDLE printer = Printer();
  std::vector<BYTE> devmode(kDevmodeSize, 0);
  auto* chosen = reinterpret_cast<PDEVMODEW>(devmode.data());
  ASSERT_EQ(DocumentPropertiesW(nullptr, printer, Name(0), chosen, nullptr, DM_OUT_BUFFER), IDOK);
  chosen->dmCopies = 7;
  PRINTER_INFO_8W info{chosen};
  ASSERT_TRUE(SetPrinterW(printer, 8, reinterpret_cast<LPBYTE>(&info), 0)) << GetLastError();
  EXPECT_EQ(Record(kPrinterNames[0]).devMode, devmode);

  DEVMODEW damaged = *chosen;
  damaged.dmSize = 2;
  PRINTER_INFO_8W bad{&damaged}, none{nullptr};
  struct Case {
    HANDLE handle;
    DWORD level;
    PRINTER_INFO_8W* info;
    DWORD command;
    DWORD error;
  };
  const Case cases[] = {
      {Printer(PRINTER_ACCESS_USE), 8, &info, 0, ERROR_ACCESS_DENIED},
      {printer, 9, &info, 0, ERROR_INVALID_LEVEL},
      {printer, 8, &info, 1, ERROR_INVALID_PARAMETER},
      {printer, 8, &bad, 0, ERROR_INVALID_PARAMETER},
      {printer, 8, &none, 0, ERROR_INVALID_PARAMETER},
      {nullptr, 8, &info, 0, ERROR_INVALID_HANDLE},
  };
  for (const Case& test : cases) {
    SetLastError(0);
    EXPECT_FALSE(SetPrinterW(test.handle, test.level, reinterpret_cast<LPBYTE>(test.info), test.command));
    EXPECT_EQ(GetLastError(), test.error);
  }
  EXPECT_EQ(Record(kPrinterNames[0]).devMode, devmode);
}

}  // namespace
