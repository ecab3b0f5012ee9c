// QDLBPDU7 loaded by name, as the spooler and applications load it, over the
// settings tests' store (a printer per model); the settings library,
// compiled in, gives the expected values.
#pragma once
#include <gtest/gtest.h>
#include <winddiui.h>

#include <string>
#include <vector>

#include "settings_fixture.h"

namespace ui_test {

using settings_test::kPrinterNames;

class UiDriverTest : public settings_test::SpoolerTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  template <typename Function>
  Function Export(const char* name) const {
    auto function = reinterpret_cast<Function>(reinterpret_cast<ULONG_PTR>(GetProcAddress(module_, name)));
    EXPECT_NE(function, nullptr) << name;
    return function;
  }
#define UI_EXPORT(name) Export<decltype(&name)>(#name)

  static LPWSTR Name(int model) { return const_cast<LPWSTR>(kPrinterNames[model]); }

  // An image whose DEVMODE is the printer's default and whose device
  // settings are stored as "Private DevMode" of the given size (the real
  // size unless a test damages it).
  void StoreSettings(int model, const kv::SettingsImage& image, DWORD deviceBytes = kv::kDeviceSettingsSize);
  // The printer's settings as stored, or defaults.
  kv::SettingsImage Settings(int model);
  // A user label in the given slot of the printer's stored settings.
  void AddUserLabel(int model, int slot, LONG labelId, const char16_t* name, LONG width, LONG length);
  // The printer's driver DEVMODE (CDM_DRIVER_DEFAULT), this driver's own.
  std::vector<BYTE> OwnDevmode(int model);
  // A printer-data value as stored; empty when missing.
  std::vector<BYTE> PrinterValue(const char16_t* printerName, const char16_t* value);

  HMODULE module_ = nullptr;
};

// The tests' common property-sheet library: found only while a test asks
// for it, released when that test ends.
class SheetLibrary {
 public:
  SheetLibrary();
  ~SheetLibrary();
  bool Loaded() const { return module_ != nullptr; }
  // What the library answers and the result the sheet reports.
  void Answer(LONG answer, DWORD result);
  // Number of sheets run so far; the last sheet function and header.
  int LastCall(PFNPROPSHEETUI& sheet, void* header, DWORD size);

 private:
  HMODULE module_ = nullptr;
};

// A common property-sheet library without its sheet function, found in
// place of the real one while it lives.
class SheetLibraryWithoutFunction {
 public:
  SheetLibraryWithoutFunction();
  ~SheetLibraryWithoutFunction();
};

}  // namespace ui_test
