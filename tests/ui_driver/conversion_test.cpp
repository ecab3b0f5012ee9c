// DEVMODE conversion, document properties with and without their sheet, and
// the printer-properties sheet with its permission probe.
#include <winuser.h>

#include <cstring>

#include "ui_fixture.h"

namespace ui_test {
namespace {

// Model used by every test in this file.
constexpr int kModel = kv::kModelKV730Ne;
// Fill byte that shows which output bytes a call left unwritten.
constexpr BYTE kUntouched = 0xCC;

// Views the bytes as the driver's own DEVMODE. The caller must pass at least the full driver
// devmode size.
const kv::DriverDevmode& AsDriver(const std::vector<BYTE>& bytes) {
  return *reinterpret_cast<const kv::DriverDevmode*>(bytes.data());
}

// An older caller's DEVMODE: 156 bytes of standard part, nothing private.
std::vector<BYTE> OlderDevmode() {
  // The dmDriverExtra field stays 0, because the vector is zero-filled.
  std::vector<BYTE> bytes(156, 0);
  auto* dm = reinterpret_cast<DEVMODEW*>(bytes.data());
  std::char_traits<char16_t>::copy(dm->dmDeviceName, u"KV730", 5);
  dm->dmSpecVersion = 0x0320;
  dm->dmSize = 156;
  dm->dmFields = DM_COPIES | DM_ORIENTATION;
  dm->dmCopies = 3;
  dm->dmOrientation = DMORIENT_LANDSCAPE;
  return bytes;
}

using ConversionTest = UiDriverTest;

TEST_F(ConversionTest, ConvertNeedsRoomForTheWholeDevmode) {
  auto convert = UI_EXPORT(DrvConvertDevMode);
  std::vector<BYTE> input = OwnDevmode(kModel);
  struct Case {
    LONG size;
    BOOL result;
    DWORD error;
    LONG sizeAfter;
  } cases[] = {
      {507, FALSE, ERROR_INSUFFICIENT_BUFFER, 507},
      {0, FALSE, ERROR_INSUFFICIENT_BUFFER, 0},
      {-1, FALSE, ERROR_INSUFFICIENT_BUFFER, -1},
      {508, TRUE, 0, 508},
      {600, TRUE, 0, 508},
  };
  // The output must have room for the full 508-byte devmode. With 507, 0 or -1, the call fails
  // with ERROR_INSUFFICIENT_BUFFER, leaves the size as given and writes nothing. With 600, the
  // call succeeds, reports 508, and the first 508 bytes copy the input.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    std::vector<BYTE> output(600, kUntouched);
    LONG size = c.size;
    SetLastError(0);
    EXPECT_EQ(convert(Name(kModel), reinterpret_cast<PDEVMODEW>(input.data()),
                      reinterpret_cast<PDEVMODEW>(output.data()), &size, CDM_CONVERT),
              c.result);
    if (!c.result) {
      EXPECT_EQ(GetLastError(), c.error);
    }
    EXPECT_EQ(size, c.sizeAfter);
    if (c.result) {
      output.resize(kv::kDriverDevmodeSize);
      EXPECT_EQ(output, input);
    } else {
      EXPECT_EQ(output, std::vector<BYTE>(600, kUntouched));
    }
  }
}

TEST_F(ConversionTest, BadCallsAreRefusedWithInvalidParameter) {
  auto convert = UI_EXPORT(DrvConvertDevMode);
  std::vector<BYTE> input = OwnDevmode(kModel);
  std::vector<BYTE> output(kv::kDriverDevmodeSize);
  auto in = reinterpret_cast<PDEVMODEW>(input.data());
  auto out = reinterpret_cast<PDEVMODEW>(output.data());
  LONG size = kv::kDriverDevmodeSize;
  struct Case {
    const char* what;
    LPWSTR printer;
    PDEVMODEW in, out;
    PLONG size;
    DWORD mode;
  } cases[] = {
      {"no input", Name(kModel), nullptr, out, &size, CDM_CONVERT},
      {"no output", Name(kModel), in, nullptr, &size, CDM_CONVERT},
      {"no size", Name(kModel), in, out, nullptr, CDM_CONVERT},
      {"no such printer", const_cast<LPWSTR>(u"Nobody"), in, out, &size, CDM_CONVERT},
      {"default without size", Name(kModel), nullptr, out, nullptr, CDM_DRIVER_DEFAULT},
      {"default for no such printer", const_cast<LPWSTR>(u"Nobody"), nullptr, out, &size, CDM_DRIVER_DEFAULT},
      {"3.51 conversion", Name(kModel), in, out, &size, CDM_CONVERT351},
      {"no mode", Name(kModel), in, out, &size, 0},
      {"two modes", Name(kModel), in, out, &size, CDM_CONVERT | CDM_DRIVER_DEFAULT},
  };
  // The size is reset on each pass, so that only the case under test makes the call fail. A
  // missing pointer, an unknown printer, an unsupported or missing mode, or two modes at once all
  // give FALSE with ERROR_INVALID_PARAMETER.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    size = kv::kDriverDevmodeSize;
    SetLastError(0);
    EXPECT_FALSE(convert(c.printer, c.in, c.out, c.size, c.mode));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  }
}

TEST_F(ConversionTest, DriverDefaultIsThePrintersStoredSettings) {
  kv::SettingsImage stored = Settings(kModel);
  stored.devmode.copies = 7;
  stored.devmode.landscapeRotation = 1;
  // Rebuilds the standard fields after the changes, so that the image stored is a consistent
  // devmode.
  kv::RebuildStandardFields(stored, Name(kModel));
  StoreSettings(kModel, stored);

  auto convert = UI_EXPORT(DrvConvertDevMode);
  std::vector<BYTE> output(kv::kDriverDevmodeSize, kUntouched);
  LONG size = kv::kDriverDevmodeSize;
  // The driver default ignores any input and returns the stored image byte for byte, including the
  // private rotation field.
  ASSERT_TRUE(convert(Name(kModel), nullptr, reinterpret_cast<PDEVMODEW>(output.data()), &size, CDM_DRIVER_DEFAULT));
  EXPECT_EQ(size, static_cast<LONG>(kv::kDriverDevmodeSize));
  EXPECT_EQ(AsDriver(output).dm.dmCopies, 7);
  EXPECT_EQ(AsDriver(output).landscapeRotation, 1);
  EXPECT_EQ(std::memcmp(output.data(), &stored.devmode, kv::kDriverDevmodeSize), 0);

  // Too little room, or none: the size needed and the reason.
  for (auto [room, buffer] : {std::pair{LONG{507}, output.data()}, {LONG{508}, nullptr}}) {
    size = room;
    SetLastError(0);
    EXPECT_FALSE(convert(Name(kModel), nullptr, reinterpret_cast<PDEVMODEW>(buffer), &size, CDM_DRIVER_DEFAULT));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(size, static_cast<LONG>(kv::kDriverDevmodeSize));
  }
}

// An older format comes back in its own size and version, with the standard
// fields merged; the size reported is what was written.
TEST_F(ConversionTest, OlderDevmodeComesBackInItsOwnSizeAndVersion) {
  std::vector<BYTE> input = OlderDevmode();
  // Checks the standard fields and version of the older input, and that nothing was written past
  // its 156 bytes.
  auto check = [&](const std::vector<BYTE>& output) {
    const auto* dm = reinterpret_cast<const DEVMODEW*>(output.data());
    EXPECT_EQ(dm->dmSize, 156);
    EXPECT_EQ(dm->dmSpecVersion, 0x0320);
    EXPECT_EQ(dm->dmDriverExtra, 0);
    EXPECT_EQ(dm->dmCopies, 3);
    EXPECT_EQ(dm->dmOrientation, DMORIENT_LANDSCAPE);
    for (size_t i = 156; i < output.size(); ++i) ASSERT_EQ(output[i], kUntouched) << "written at " << i;
  };

  std::vector<BYTE> converted(kv::kDriverDevmodeSize, kUntouched);
  LONG size = kv::kDriverDevmodeSize;
  ASSERT_TRUE(UI_EXPORT(DrvConvertDevMode)(Name(kModel), reinterpret_cast<PDEVMODEW>(input.data()),
                                           reinterpret_cast<PDEVMODEW>(converted.data()), &size, CDM_CONVERT));
  EXPECT_EQ(size, 156);
  check(converted);

  std::vector<BYTE> copied(kv::kDriverDevmodeSize, kUntouched);
  // Copying through DrvDocumentProperties keeps the older format in the same way as the conversion
  // does.
  EXPECT_EQ(UI_EXPORT(DrvDocumentProperties)(nullptr, OpenModel(kModel), Name(kModel),
                                             reinterpret_cast<PDEVMODEW>(copied.data()),
                                             reinterpret_cast<PDEVMODEW>(input.data()), DM_COPY | DM_MODIFY),
            1);
  check(copied);
}

TEST_F(ConversionTest, DocumentPropertiesWithoutSheet) {
  auto properties = UI_EXPORT(DrvDocumentProperties);
  HANDLE printer = OpenModel(kModel);
  std::vector<BYTE> input = OwnDevmode(kModel);
  reinterpret_cast<DEVMODEW*>(input.data())->dmCopies = 4;
  struct Case {
    const char* what;
    bool withInput, withOutput;
    DWORD mode;
    LONG result;
    DWORD error;
    int copiesOut;  // 0: output untouched
  } cases[] = {
      {"size query", false, false, 0, 508, 0, 0},
      {"copy without output", true, false, DM_COPY, -1, ERROR_INVALID_PARAMETER, 0},
      {"modify without input", false, true, DM_MODIFY | DM_COPY, -1, ERROR_INVALID_PARAMETER, 0},
      {"copy of the printer's settings", false, true, DM_COPY, 1, 0, 1},
      {"modify and copy", true, true, DM_MODIFY | DM_COPY, 1, 0, 4},
      {"update", true, true, DM_MODIFY | DM_UPDATE, 1, 0, 4},
      {"modify only", true, true, DM_MODIFY, 1, 0, 0},
      {"copy, no output to fill", false, false, DM_UPDATE, 508, 0, 0},
  };
  // Size queries and DM_UPDATE without an output return 508. A missing pointer that a requested
  // bit needs gives -1. DM_MODIFY alone writes nothing. A copy without input yields the printer's
  // settings, with 1 copy. With input, the output carries the 4 copies and the driver signature.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<BYTE> output(kv::kDriverDevmodeSize, kUntouched);
    SetLastError(0);
    EXPECT_EQ(
        properties(nullptr, printer, Name(kModel), c.withOutput ? reinterpret_cast<PDEVMODEW>(output.data()) : nullptr,
                   c.withInput ? reinterpret_cast<PDEVMODEW>(input.data()) : nullptr, c.mode),
        c.result);
    if (c.result == -1) {
      EXPECT_EQ(GetLastError(), c.error);
    }
    if (c.copiesOut) {
      EXPECT_EQ(AsDriver(output).dm.dmCopies, c.copiesOut);
      EXPECT_EQ(AsDriver(output).signature, kv::kDevmodeSignature);
    } else {
      EXPECT_EQ(output, std::vector<BYTE>(kv::kDriverDevmodeSize, kUntouched));
    }
  }
  // The update bit stored nothing for the printer.
  EXPECT_TRUE(PrinterValue(kPrinterNames[kModel], kv::kPrivateDevmodeValue).empty());
}

TEST_F(ConversionTest, DocumentPropertySheetsWithoutSheetInfoFillsTheHeader) {
  auto sheets = UI_EXPORT(DrvDocumentPropertySheets);
  std::vector<BYTE> output(kv::kDriverDevmodeSize, kUntouched);
  DOCUMENTPROPERTYHEADER header = {
      sizeof header, 0, OpenModel(kModel), Name(kModel), nullptr, reinterpret_cast<PDEVMODEW>(output.data()), 0,
      DM_COPY};
  // Without sheet information, the call copies into pdmOut and reports the bytes written in cbOut.
  EXPECT_EQ(sheets(nullptr, reinterpret_cast<LPARAM>(&header)), 1);
  EXPECT_EQ(header.cbOut, kv::kDriverDevmodeSize);
  EXPECT_EQ(AsDriver(output).signature, kv::kDevmodeSignature);

  // A cbSize that is one byte short is refused, as is a zero lParam for either sheet function.
  header.cbSize = sizeof header - 1;
  SetLastError(0);
  EXPECT_EQ(sheets(nullptr, reinterpret_cast<LPARAM>(&header)), -1);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(sheets(nullptr, 0), -1);
  EXPECT_EQ(UI_EXPORT(DrvDevicePropertySheets)(nullptr, 0), -1);
}

// The sheet library always lies beside the platform; one without its sheet
// function is what the driver cannot use.
TEST_F(ConversionTest, PromptingNeedsTheSheetLibrary) {
  // While this object is in scope, the sheet library lacks its sheet function.
  SheetLibraryWithoutFunction unusable;
  HANDLE printer = OpenModel(kModel);
  std::vector<BYTE> output(kv::kDriverDevmodeSize, kUntouched);
  auto out = reinterpret_cast<PDEVMODEW>(output.data());
  SetLastError(0);
  // Prompting needs the sheet function, so its absence gives -1 with ERROR_PROC_NOT_FOUND.
  EXPECT_EQ(UI_EXPORT(DrvDocumentProperties)(nullptr, printer, Name(kModel), out, nullptr, DM_COPY | DM_PROMPT), -1);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PROC_NOT_FOUND));
  SetLastError(0);
  EXPECT_EQ(UI_EXPORT(DrvAdvancedDocumentProperties)(nullptr, printer, Name(kModel), out, nullptr), -1);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PROC_NOT_FOUND));
  SetLastError(0);
  // A missing output is still reported as ERROR_INVALID_PARAMETER, and no output buffer was
  // written in any of these calls.
  EXPECT_EQ(UI_EXPORT(DrvAdvancedDocumentProperties)(nullptr, printer, Name(kModel), nullptr, nullptr), -1);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(output, std::vector<BYTE>(kv::kDriverDevmodeSize, kUntouched));
}

TEST_F(ConversionTest, PromptRunsTheDocumentSheetAndReturnsItsResult) {
  SheetLibrary library;
  ASSERT_TRUE(library.Loaded());
  HANDLE printer = OpenModel(kModel);
  std::vector<BYTE> input = OwnDevmode(kModel);
  std::vector<BYTE> output(kv::kDriverDevmodeSize);
  struct Case {
    LONG answer;
    DWORD result;
    LONG expected;
  } cases[] = {{CPSUI_OK, CPSUI_OK, IDOK}, {CPSUI_CANCEL, CPSUI_CANCEL, IDCANCEL}, {-5, CPSUI_OK, -1}};
  // The sheet's result is mapped: CPSUI_OK gives IDOK and CPSUI_CANCEL gives IDCANCEL. A failing
  // first answer of -5 gives -1 even though the result is CPSUI_OK.
  for (const Case& c : cases) {
    library.Answer(c.answer, c.result);
    EXPECT_EQ(
        UI_EXPORT(DrvDocumentProperties)(nullptr, printer, Name(kModel), reinterpret_cast<PDEVMODEW>(output.data()),
                                         reinterpret_cast<PDEVMODEW>(input.data()), DM_COPY | DM_MODIFY | DM_PROMPT),
        c.expected);
  }
  PFNPROPSHEETUI sheet = nullptr;
  DOCUMENTPROPERTYHEADER header = {};
  // The header handed to the sheet repeats the caller's printer, name, buffers and mode unchanged,
  // with cbOut at 0.
  EXPECT_EQ(library.LastCall(sheet, &header, sizeof header), 3);
  EXPECT_EQ(sheet, UI_EXPORT(DrvDocumentPropertySheets));
  EXPECT_EQ(header.cbSize, sizeof header);
  EXPECT_EQ(header.hPrinter, printer);
  EXPECT_EQ(header.pszPrinterName, Name(kModel));
  EXPECT_EQ(header.pdmIn, reinterpret_cast<PDEVMODEW>(input.data()));
  EXPECT_EQ(header.pdmOut, reinterpret_cast<PDEVMODEW>(output.data()));
  EXPECT_EQ(header.cbOut, 0u);
  EXPECT_EQ(header.fMode, static_cast<DWORD>(DM_COPY | DM_MODIFY | DM_PROMPT));

  library.Answer(CPSUI_OK, CPSUI_OK);
  EXPECT_EQ(UI_EXPORT(DrvAdvancedDocumentProperties)(nullptr, printer, Name(kModel),
                                                     reinterpret_cast<PDEVMODEW>(output.data()), nullptr),
            IDOK);
  library.LastCall(sheet, &header, sizeof header);
  // The advanced call adds DM_ADVANCED to DM_COPY and DM_PROMPT.
  EXPECT_EQ(header.fMode, static_cast<DWORD>(DM_COPY | DM_PROMPT | DM_ADVANCED));
}

// Who may not write printer data gets the sheet without permission; the
// probe leaves "Permission" behind for who may.
TEST_F(ConversionTest, PrinterPropertiesProbesThePermission) {
  auto printerProperties = UI_EXPORT(PrinterProperties);
  // The administrator handle comes from the fixture. The user handle has only PRINTER_ACCESS_USE,
  // and it opens a different model's printer.
  HANDLE administrator = OpenModel(kModel);
  HANDLE user = spooler_test::SpoolerTest::Open(kPrinterNames[kv::kModelKV8800T], PRINTER_ACCESS_USE);

  {
    SheetLibraryWithoutFunction unusable;
    SetLastError(0);
    EXPECT_FALSE(printerProperties(nullptr, administrator));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PROC_NOT_FOUND));
  }
  // The probe has already left "Permission" as the DWORD 1 for the administrator, even though the
  // sheet could not be shown.
  EXPECT_EQ(PrinterValue(kPrinterNames[kModel], u"Permission"), (std::vector<BYTE>{1, 0, 0, 0}));

  SheetLibrary library;
  ASSERT_TRUE(library.Loaded());
  struct Case {
    HANDLE printer;
    DWORD result;
    BOOL expected;
    WORD flags;
  } cases[] = {
      {administrator, CPSUI_OK, TRUE, 0},
      {administrator, CPSUI_CANCEL, FALSE, 0},
      {user, CPSUI_OK, TRUE, DPS_NOPERMISSION},
  };
  for (const Case& c : cases) {
    library.Answer(CPSUI_OK, c.result);
    // The result follows the sheet: CPSUI_OK gives TRUE and CPSUI_CANCEL gives FALSE. Only the
    // user handle gets DPS_NOPERMISSION, and no printer name is passed in any case.
    EXPECT_EQ(printerProperties(nullptr, c.printer), c.expected);
    PFNPROPSHEETUI sheet = nullptr;
    DEVICEPROPERTYHEADER header = {};
    library.LastCall(sheet, &header, sizeof header);
    EXPECT_EQ(sheet, UI_EXPORT(DrvDevicePropertySheets));
    EXPECT_EQ(header.cbSize, sizeof header);
    EXPECT_EQ(header.Flags, c.flags);
    EXPECT_EQ(header.hPrinter, c.printer);
    EXPECT_EQ(header.pszPrinterName, nullptr);
  }
  // The probe left no "Permission" value for the printer that the user opened.
  EXPECT_TRUE(PrinterValue(kPrinterNames[kv::kModelKV8800T], u"Permission").empty());
  ClosePrinter(user);
}

}  // namespace
}  // namespace ui_test
