/*
 * Builds a spooler store for each settings test with one printer per model and one printer whose
 * driver matches no model, all on one port, with the reported Windows version set to "7". Each
 * handle from Open is kept in opened_ and closed at tear-down, before the base fixture tears down
 * the store.
 */
#include "settings_fixture.h"

#include "platform/settings.h"

namespace settings_test {

using namespace platform::spooler;

void SpoolerTest::SetUp() {
  spooler_test::SpoolerTest::SetUp();
  // The version is set before any printer is added, so every printer is created while "7" is
  // reported.
  platform::SetWindowsVersion("7");
  // Printer names come from kPrinterNames and drivers from kv::kModels, both indexed by model, so
  // the two tables must stay in the same order.
  for (int model = 0; model < kv::kModelCount; ++model) AddPrinter(kPrinterNames[model], kv::kModels[model].driverName, kPort);
  AddPrinter(kOtherPrinter, kOtherDriver, kPort);
}

void SpoolerTest::TearDown() {
  // Handles are closed before the version is reset and the base store is torn down. A test that
  // changed the version therefore cannot affect the next test.
  for (HANDLE printer : opened_) ClosePrinter(printer);
  platform::SetWindowsVersion("7");
  spooler_test::SpoolerTest::TearDown();
}

HANDLE SpoolerTest::Open(const char16_t* printerName) {
  HANDLE printer = spooler_test::SpoolerTest::Open(printerName);
  opened_.push_back(printer);
  return printer;
}

PrinterRecord SpoolerTest::Record(const char16_t* printerName) {
  PrinterRecord printer;
  // EXPECT rather than ASSERT: when the printer is not found the test goes on with a
  // default-constructed record.
  EXPECT_EQ(FindPrinterRecord(printerName, printer), static_cast<DWORD>(ERROR_SUCCESS));
  return printer;
}

void SpoolerTest::SetDefaultDevmode(const char16_t* printerName, const void* devmode, size_t size) {
  const auto* bytes = static_cast<const BYTE*>(devmode);
  // Replaces the stored devMode with a copy of exactly size bytes through the record's id. Any
  // failure status from the update ends the test.
  ASSERT_EQ(UpdatePrinterRecord(Record(printerName).id,
                                [&](PrinterRecord& record) {
                                  record.devMode.assign(bytes, bytes + size);
                                  return static_cast<DWORD>(ERROR_SUCCESS);
                                }),
            static_cast<DWORD>(ERROR_SUCCESS));
}

kv::SettingsImage SpoolerTest::Defaults(int model) {
  kv::SettingsImage image;
  // OpenModel records the handle, so TearDown closes it.
  kv::LoadPrinterSettings(image, OpenModel(model), kPrinterNames[model]);
  return image;
}

}  // namespace settings_test
