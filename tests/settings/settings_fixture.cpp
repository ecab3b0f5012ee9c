#include "settings_fixture.h"

#include <stdlib.h>

#include <filesystem>

#include "platform/settings.h"

namespace settings_test {

using namespace platform::spooler;

void SpoolerTest::SetUp() {
  char folder[] = "/tmp/kv-settings-XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  folder_ = folder;
  platform::SetSpoolerStorePath(folder_ + "/spooler.db");
  platform::SetWindowsVersion("7");

  auto addPrinter = [](const char16_t* name, const char16_t* driverName) {
    DriverRecord driver;
    driver.name = driverName;
    driver.driverPath = u"QDLBPDG7.dll";
    driver.configFile = u"QDLBPDU7.dll";
    driver.dataFile = u"QDLBPD7.DAT";
    driver.helpFile = u"QDLBPD7.CHM";
    ASSERT_EQ(WriteDriverRecord(driver), static_cast<DWORD>(ERROR_SUCCESS));
    PrinterRecord printer;
    printer.name = name;
    printer.driverName = driverName;
    printer.portName = u"KV_192.168.0.10";
    ASSERT_EQ(AddPrinterRecord(printer), static_cast<DWORD>(ERROR_SUCCESS));
  };
  for (int model = 0; model < kv::kModelCount; ++model) addPrinter(kPrinterNames[model], kv::kModels[model].driverName);
  addPrinter(kOtherPrinter, kOtherDriver);
}

void SpoolerTest::TearDown() {
  for (HANDLE printer : opened_) ClosePrinter(printer);
  CloseStoreConnection();
  platform::SetWindowsVersion("7");
  std::error_code ignored;
  std::filesystem::remove_all(folder_, ignored);
}

HANDLE SpoolerTest::Open(const char16_t* printerName) {
  HANDLE printer = nullptr;
  PRINTER_DEFAULTSW access{nullptr, nullptr, PRINTER_ALL_ACCESS};
  EXPECT_TRUE(OpenPrinterW(const_cast<LPWSTR>(printerName), &printer, &access));
  opened_.push_back(printer);
  return printer;
}

PrinterRecord SpoolerTest::Record(const char16_t* printerName) {
  PrinterRecord printer;
  EXPECT_EQ(FindPrinterRecord(printerName, printer), static_cast<DWORD>(ERROR_SUCCESS));
  return printer;
}

void SpoolerTest::SetDefaultDevmode(const char16_t* printerName, const void* devmode, size_t size) {
  PrinterRecord printer = Record(printerName);
  const auto* bytes = static_cast<const BYTE*>(devmode);
  ASSERT_EQ(UpdatePrinterRecord(printer.id,
                                [&](PrinterRecord& record) {
                                  record.devMode.assign(bytes, bytes + size);
                                  return static_cast<DWORD>(ERROR_SUCCESS);
                                }),
            static_cast<DWORD>(ERROR_SUCCESS));
}

kv::SettingsImage SpoolerTest::Defaults(int model) {
  kv::SettingsImage image;
  kv::LoadPrinterSettings(image, OpenModel(model), kPrinterNames[model]);
  return image;
}

}  // namespace settings_test
