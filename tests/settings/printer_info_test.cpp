// Printer queries, print-processor capabilities, the Windows generation
// code and job names.
#include <cstring>
#include <vector>

#include "platform/settings.h"
#include "settings_fixture.h"

namespace settings_test {
namespace {

using platform::spooler::PrinterRecord;

class PrinterInfo : public SpoolerTest {
 protected:
  // bytes is the size passed to QueryPrinterInfo. The vector holds one more character and is
  // pre-filled with '#', so the result runs up to the terminator the query writes.
  std::u16string Text(HANDLE printer, DWORD selector, DWORD bytes = 512) {
    std::vector<WCHAR> buffer(bytes / 2 + 1, u'#');
    EXPECT_TRUE(kv::QueryPrinterInfo(printer, selector, buffer.data(), bytes)) << selector;
    return buffer.data();
  }
  // The spooler's driver directory, used to build the expected paths.
  std::u16string DriverDirectory() {
    std::u16string directory;
    EXPECT_EQ(platform::spooler::ReadDriverDirectory(directory), static_cast<DWORD>(ERROR_SUCCESS));
    return directory;
  }
  // Edits the named printer's stored record directly in the spooler store. The port is replaced
  // only when one is given.
  void SetAttributes(const char16_t* name, DWORD attributes, const char16_t* port = nullptr) {
    ASSERT_EQ(platform::spooler::UpdatePrinterRecord(Record(name).id,
                                                     [&](PrinterRecord& printer) {
                                                       printer.attributes = attributes;
                                                       if (port) printer.portName = port;
                                                       return static_cast<DWORD>(ERROR_SUCCESS);
                                                     }),
              static_cast<DWORD>(ERROR_SUCCESS));
  }
  // Writes the print processor's capability value as level, n-up mask, page-order flags, maximum
  // copies and a trailing zero. Only size bytes are written, 16 by default, so the fifth DWORD is
  // included only when size is 20.
  void SetCaps(DWORD level, DWORD nup, DWORD order, DWORD copies, DWORD size = 16) {
    const DWORD value[5] = {level, nup, order, copies, 0};
    ASSERT_EQ(platform::spooler::WriteProcessorValue(u"WinPrint", kv::kPrintProcCapsValue, REG_BINARY,
                                                     {reinterpret_cast<const BYTE*>(value), size}),
              static_cast<DWORD>(ERROR_SUCCESS));
  }
};

// Selectors 0 and 11 give the driver name, 4 the print processor, 12 the port, 14 the printer name
// and 2 the driver directory. Selectors 1, 3 and 100 give the directory's "\3" subdirectory, and
// 110 and 111 name files in that subdirectory.
TEST_F(PrinterInfo, StringSelectors) {
  HANDLE printer = OpenModel(kv::kModelKV8800T);
  EXPECT_EQ(Text(printer, 0), u"HALBERN KV-8800T");
  EXPECT_EQ(Text(printer, 11), u"HALBERN KV-8800T");
  EXPECT_EQ(Text(printer, 4), u"WinPrint");
  EXPECT_EQ(Text(printer, 12), u"KV_192.168.0.10");
  EXPECT_EQ(Text(printer, 14), u"KV8800");
  EXPECT_EQ(Text(printer, 2), DriverDirectory());
  for (DWORD selector : {1, 3, 100}) EXPECT_EQ(Text(printer, selector), DriverDirectory() + u"\\3");
  EXPECT_EQ(Text(printer, 110), DriverDirectory() + u"\\3\\QDLBPD7.CHM");
  EXPECT_EQ(Text(printer, 111), DriverDirectory() + u"\\3\\QDLBPD7.DAT");
  // Cut to the buffer (bytes, halved for characters) and terminated.
  EXPECT_EQ(Text(printer, 0, 10), u"HALB");
  // A path is cut the same way as a name: 10 bytes hold four characters and the terminator.
  EXPECT_EQ(Text(printer, 2, 10), DriverDirectory().substr(0, 4));
}

// Each failing call must set its own last error: an unknown selector, an attribute DWORD that does
// not fit, a path one character short of its terminator, or a null handle.
TEST_F(PrinterInfo, FailuresAndTheirErrors) {
  HANDLE printer = OpenModel(0);
  const struct {
    const char* what;
    HANDLE printer;
    DWORD selector, size;
    DWORD error;
  } cases[] = {
      {"unknown selector", printer, 5, 64, ERROR_INVALID_PARAMETER},
      {"attributes in 3 bytes", printer, 13, 3, ERROR_INSUFFICIENT_BUFFER},
      {"level-5 attributes in 3 bytes", printer, 30, 3, ERROR_INSUFFICIENT_BUFFER},
      {"directory and \\3 do not fit", printer, 1,
       static_cast<DWORD>((DriverDirectory().size() + 2) * sizeof(WCHAR)), ERROR_INSUFFICIENT_BUFFER},
      {"no printer", nullptr, 0, 64, ERROR_INVALID_HANDLE},
  };
  for (const auto& c : cases) {
    // One guard byte past the size handed to the query, pre-set to 0xAB.
    std::vector<BYTE> buffer(c.size + 1, 0xAB);
    SetLastError(0);
    EXPECT_FALSE(kv::QueryPrinterInfo(c.printer, c.selector, buffer.data(), c.size)) << c.what;
    EXPECT_EQ(GetLastError(), c.error) << c.what;
    // The buffer is zeroed first, and only the buffer.
    EXPECT_EQ(std::count(buffer.begin(), buffer.end() - 1, 0), static_cast<long>(c.size)) << c.what;
    EXPECT_EQ(buffer.back(), 0xAB) << c.what;
  }
  // Just enough room for the directory, "\3" and the terminator.
  std::vector<WCHAR> exact(DriverDirectory().size() + 3);
  // With room for the directory plus three characters the query succeeds, one character more than
  // the failing case above.
  EXPECT_TRUE(kv::QueryPrinterInfo(printer, 1, exact.data(), exact.size() * sizeof(WCHAR)));
}

// Selectors 13, 20 and 30 each return the same attribute DWORD.
TEST_F(PrinterInfo, AttributesOfEachLevel) {
  SetAttributes(kPrinterNames[0], PRINTER_ATTRIBUTE_LOCAL | PRINTER_ATTRIBUTE_ENABLE_BIDI);
  HANDLE printer = OpenModel(0);
  for (DWORD selector : {13, 20, 30}) {
    DWORD attributes = 0;
    ASSERT_TRUE(kv::QueryPrinterInfo(printer, selector, &attributes, sizeof attributes));
    EXPECT_EQ(attributes, static_cast<DWORD>(PRINTER_ATTRIBUTE_LOCAL | PRINTER_ATTRIBUTE_ENABLE_BIDI)) << selector;
  }
  // With mask 0, PrinterAttributeTest returns the whole attribute set. With a mask it returns 1 if
  // any bit of the mask is set, so BIDI|DIRECT gives 1 even though DIRECT is clear. A null printer
  // gives 0.
  EXPECT_EQ(kv::PrinterAttributeTest(printer, 0), static_cast<DWORD>(PRINTER_ATTRIBUTE_LOCAL | PRINTER_ATTRIBUTE_ENABLE_BIDI));
  EXPECT_EQ(kv::PrinterAttributeTest(printer, PRINTER_ATTRIBUTE_ENABLE_BIDI | PRINTER_ATTRIBUTE_DIRECT), 1u);
  EXPECT_EQ(kv::PrinterAttributeTest(printer, PRINTER_ATTRIBUTE_DIRECT), 0u);
  EXPECT_EQ(kv::PrinterAttributeTest(nullptr, 0), 0u);
}

// Selector 10 copies the printer's default devmode. Into a 600-byte buffer it writes 508 bytes and
// zeroes the other 92. A 100-byte buffer receives only the first 100 bytes, and the call still
// succeeds.
TEST_F(PrinterInfo, DefaultDevmodeIsCutToTheBufferAndToItsSizes) {
  kv::SettingsImage image = Defaults(0);
  SetDefaultDevmode(kPrinterNames[0], &image.devmode, kv::kDriverDevmodeSize);
  HANDLE printer = OpenModel(0);
  std::vector<BYTE> buffer(600, 0xAB);
  ASSERT_TRUE(kv::QueryPrinterInfo(printer, 10, buffer.data(), buffer.size()));
  EXPECT_EQ(std::memcmp(buffer.data(), &image.devmode, kv::kDriverDevmodeSize), 0);
  EXPECT_EQ(std::count(buffer.begin() + kv::kDriverDevmodeSize, buffer.end(), 0), 600 - 508);
  std::vector<BYTE> small(100);
  ASSERT_TRUE(kv::QueryPrinterInfo(printer, 10, small.data(), small.size()));
  EXPECT_EQ(std::memcmp(small.data(), &image.devmode, small.size()), 0);
}

// Each model's printer maps to its own index. A printer of another driver and a null handle both
// give 0.
TEST_F(PrinterInfo, ModelIndexByExactDriverName) {
  for (int model = 0; model < kv::kModelCount; ++model) EXPECT_EQ(kv::ModelIndexOf(OpenModel(model)), model);
  EXPECT_EQ(kv::ModelIndexOf(Open(kOtherPrinter)), 0);
  EXPECT_EQ(kv::ModelIndexOf(nullptr), 0);
}

TEST_F(PrinterInfo, PrintProcessorCapabilities) {
  HANDLE printer = OpenModel(0);
  kv::PrintProcessorCaps caps;
  // No capability value has been written yet, so the read fails.
  EXPECT_FALSE(kv::ReadPrintProcessorCaps(printer, nullptr, kv::kPrintProcCapsValue, caps));  // no value

  // With the mask 0x800B the reader must list the four n-up values 1, 2, 4 and 16 and report
  // booklet support. The page-order flags and 999 copies come through unchanged.
  SetCaps(1, 0x800B, 3, 999);
  ASSERT_TRUE(kv::ReadPrintProcessorCaps(printer, nullptr, kv::kPrintProcCapsValue, caps));
  ASSERT_EQ(caps.nupCount, 4);
  EXPECT_EQ(caps.nupValues[0], 1);
  EXPECT_EQ(caps.nupValues[1], 2);
  EXPECT_EQ(caps.nupValues[2], 4);
  EXPECT_EQ(caps.nupValues[3], 16);
  EXPECT_TRUE(kv::SupportsNup(caps, 16));
  EXPECT_FALSE(kv::SupportsNup(caps, 3));
  EXPECT_EQ(caps.pageOrderFlags, 3u);
  EXPECT_TRUE(caps.bookletSupported);
  EXPECT_EQ(caps.maxCopies, 999u);
  // A null processor name means the printer's own, WinPrint. A given name matches regardless of
  // case, and any other processor has no value.
  EXPECT_TRUE(kv::ReadPrintProcessorCaps(printer, u"winprint", kv::kPrintProcCapsValue, caps));
  EXPECT_FALSE(kv::ReadPrintProcessorCaps(printer, u"OtherProc", kv::kPrintProcCapsValue, caps));

  // A level-2 value, a 12-byte value and a 20-byte value are each refused, so only a 16-byte
  // level-1 value is read.
  SetCaps(2, 0xB, 1, 1);
  EXPECT_FALSE(kv::ReadPrintProcessorCaps(printer, nullptr, kv::kPrintProcCapsValue, caps));
  SetCaps(1, 0xB, 1, 1, 12);
  EXPECT_FALSE(kv::ReadPrintProcessorCaps(printer, nullptr, kv::kPrintProcCapsValue, caps));
  SetCaps(1, 0xB, 1, 1, 20);
  EXPECT_FALSE(kv::ReadPrintProcessorCaps(printer, nullptr, kv::kPrintProcCapsValue, caps));

  SetCaps(1, 0xB, 1, 1);
  // Well-formed data is still refused once the printer is raw-only.
  SetAttributes(kPrinterNames[0], PRINTER_ATTRIBUTE_LOCAL | PRINTER_ATTRIBUTE_RAW_ONLY);
  EXPECT_FALSE(kv::ReadPrintProcessorCaps(printer, nullptr, kv::kPrintProcCapsValue, caps));
}

// Capabilities count only for a local printer that is neither direct nor raw-only and whose port
// is not "file:".
TEST_F(PrinterInfo, CapabilitiesUsableOnlyForSpooledPrintingToAPort) {
  SetCaps(1, 0xB, 1, 1);
  const struct {
    DWORD attributes;
    const char16_t* port;
    bool usable;
  } cases[] = {
      {PRINTER_ATTRIBUTE_LOCAL, u"KV_192.168.0.10", true},
      {PRINTER_ATTRIBUTE_LOCAL | PRINTER_ATTRIBUTE_DIRECT, u"KV_192.168.0.10", false},
      {PRINTER_ATTRIBUTE_LOCAL, u"file:", false},
      {PRINTER_ATTRIBUTE_LOCAL | PRINTER_ATTRIBUTE_RAW_ONLY, u"USB001", false},
  };
  for (const auto& c : cases) {
    SetAttributes(kPrinterNames[0], c.attributes, c.port);
    EXPECT_EQ(kv::PrintProcessorCapsUsable(OpenModel(0), nullptr, kv::kPrintProcCapsValue), c.usable)
        << c.attributes;
  }
}

// With capabilities present, the merge takes the n-up and reverse-order fields. It refuses the
// booklet value 2, so booklet stays 0. While DM_COLLATE is clear, collate comes from the private
// field.
TEST_F(PrinterInfo, MergeTakesPageLayoutOnlyWithCapabilities) {
  SetCaps(1, 0xB, 3, 999);
  HANDLE printer = OpenModel(0);
  kv::SettingsImage image = Defaults(0);
  kv::DriverDevmode input = image.devmode;
  input.pagesPerSheet = 4;
  input.reverseOrder = 1;
  input.booklet = 2;  // out of range
  input.collate = 1;
  input.dm.dmFields &= ~DM_COLLATE;
  kv::MergeDevmode(image, &input.dm, sizeof input, printer, kPrinterNames[0], 0, 0);
  EXPECT_EQ(image.devmode.pagesPerSheet, 4);
  EXPECT_EQ(image.devmode.reverseOrder, 1);
  EXPECT_EQ(image.devmode.booklet, 0);
  EXPECT_EQ(image.devmode.collate, 1);

  // 3 pages per sheet is not among the offered values, so 4 is kept. With DM_COLLATE set,
  // dmCollate decides instead of the private field's 0.
  input.pagesPerSheet = 3;  // not among 1, 2, 4
  input.collate = 0;
  input.dm.dmFields |= DM_COLLATE;
  input.dm.dmCollate = 1;  // the standard field wins
  kv::MergeDevmode(image, &input.dm, sizeof input, printer, kPrinterNames[0], 0, 0);
  EXPECT_EQ(image.devmode.pagesPerSheet, 4);
  EXPECT_EQ(image.devmode.collate, 1);

  // Once the capability value is deleted, no page-layout field is taken, so the 2 is ignored.
  platform::spooler::DeleteProcessorValue(u"WinPrint", kv::kPrintProcCapsValue);
  input.pagesPerSheet = 2;
  kv::MergeDevmode(image, &input.dm, sizeof input, printer, kPrinterNames[0], 0, 0);
  EXPECT_EQ(image.devmode.pagesPerSheet, 4);
}

// Each simulated Windows version maps to a code. IsVistaOrLater is true exactly when the code is
// 106 or more, so "2008r2", "8", "5.3" and "10.0", whose code is -1, count as not Vista or later.
TEST(OsGenerationCode, EachSimulatedWindows) {
  const struct {
    const char* version;
    LONG code;
  } cases[] = {
      {"nt3", 101},  {"95", 2},      {"nt4", 102},     {"2000", 103},    {"xp", 104},   {"xp64", 201},
      {"2003", 105}, {"5.2-dc", 105}, {"vista", 106},  {"2008", 107},    {"6.0-dc", 107}, {"7", 108},
      {"2008r2", -1}, {"8", -1},     {"5.3", -1},      {"10.0", -1},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(platform::SetWindowsVersion(c.version)) << c.version;
    EXPECT_EQ(kv::OsGenerationCode(), c.code) << c.version;
    EXPECT_EQ(kv::IsVistaOrLater(), c.code >= 106) << c.version;
  }
  // Puts the simulated version back to "7" for the tests that follow.
  platform::SetWindowsVersion("7");
}

// The job is created directly in the spooler store for the first printer. A 5-character buffer
// holds four characters and the terminator, and an unknown job id fails.
TEST_F(PrinterInfo, JobDocumentName) {
  platform::spooler::JobRecord job;
  job.printerId = Record(kPrinterNames[0]).id;
  job.document = u"Shipping labels";
  ASSERT_EQ(platform::spooler::CreateJobRecord(job), static_cast<DWORD>(ERROR_SUCCESS));
  HANDLE printer = OpenModel(0);
  WCHAR name[64];
  ASSERT_TRUE(kv::JobDocumentName(printer, job.id, name, 64));
  EXPECT_EQ(std::u16string(name), u"Shipping labels");
  ASSERT_TRUE(kv::JobDocumentName(printer, job.id, name, 5));
  EXPECT_EQ(std::u16string(name), u"Ship");
  EXPECT_FALSE(kv::JobDocumentName(printer, job.id + 100, name, 64));
}

}  // namespace
}  // namespace settings_test
