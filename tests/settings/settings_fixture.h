// The spooler tests' fresh store, with a printer for each model (named
// after it) and one whose driver is no model's.
#pragma once
#include <string>
#include <vector>

#include "settings/settings.h"
#include "spooler_fixture.h"

namespace settings_test {

inline const char16_t* const kPrinterNames[kv::kModelCount] = {u"KV730", u"KV5200", u"KV5200 24", u"KV8800"};
inline constexpr char16_t kOtherPrinter[] = u"Other";
inline constexpr char16_t kOtherDriver[] = u"HALBERN KV-730";  // a prefix of a model name is no match
inline constexpr char16_t kPort[] = u"KV_192.168.0.10";

class SpoolerTest : public spooler_test::SpoolerTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Opened with full access; closed at tear-down.
  HANDLE Open(const char16_t* printerName);
  HANDLE OpenModel(int model) { return Open(kPrinterNames[model]); }
  platform::spooler::PrinterRecord Record(const char16_t* printerName);
  // The printer's default DEVMODE as the spooler keeps it.
  void SetDefaultDevmode(const char16_t* printerName, const void* devmode, size_t size);
  // Defaults of a model's printer, with the signature stored.
  kv::SettingsImage Defaults(int model);

 private:
  std::vector<HANDLE> opened_;
};

}  // namespace settings_test
