/*
 * Implements the UI driver fixture and two scoped helpers. UiDriverTest loads QDLBPDU7.dll on top
 * of the spooler store that the base fixture prepares. Its helpers write and read each model's
 * printer settings in that store, and ask the loaded driver for its own DEVMODE. SheetLibrary and
 * SheetLibraryWithoutFunction set KV_MODULE_PATH for as long as they live and unset it when
 * destroyed. If two of them are alive at once, the inner one's destruction clears the variable for
 * the outer one as well.
 */
#include "ui_fixture.h"

#include <stdlib.h>

#include <cstring>

#include "platform/spooler_store.h"

namespace ui_test {

using namespace platform::spooler;

void UiDriverTest::SetUp() {
  // The base SetUp runs first so the store and its printers exist before the driver module is
  // loaded.
  settings_test::SpoolerTest::SetUp();
  module_ = LoadLibraryW(u"QDLBPDU7.dll");
  // On failure this reports GetLastError and ends SetUp. module_ then stays null, so TearDown
  // skips FreeLibrary.
  ASSERT_NE(module_, nullptr) << GetLastError();
}

void UiDriverTest::TearDown() {
  // This reverses SetUp's order: the module is freed before the base fixture is torn down.
  if (module_) FreeLibrary(module_);
  settings_test::SpoolerTest::TearDown();
}

void UiDriverTest::StoreSettings(int model, const kv::SettingsImage& image, DWORD deviceBytes) {
  SetDefaultDevmode(kPrinterNames[model], &image.devmode, sizeof image.devmode);
  // The buffer holds exactly deviceBytes zeroed bytes. The copy takes the smaller of the two
  // sizes, so a larger deviceBytes leaves zero padding and a smaller one truncates; for example,
  // 10 stores only the first 10 bytes of the device settings.
  std::vector<BYTE> device(deviceBytes, 0);
  std::memcpy(device.data(), &image.device, std::min<size_t>(deviceBytes, sizeof image.device));
  ASSERT_EQ(WritePrinterValue(Record(kPrinterNames[model]).id, kv::kPrivateDevmodeValue, REG_BINARY, device),
            static_cast<DWORD>(ERROR_SUCCESS));
}

kv::SettingsImage UiDriverTest::Settings(int model) {
  kv::SettingsImage image;
  kv::LoadPrinterSettings(image, OpenModel(model), kPrinterNames[model]);
  return image;
}

void UiDriverTest::AddUserLabel(int model, int slot, LONG labelId, const char16_t* name, LONG width, LONG length) {
  kv::SettingsImage image = Settings(model);
  kv::LabelRecord& label = image.device.userLabels[slot];
  // The record is cleared first, so the copied name, whose terminator is not copied, ends in zeros
  // and no earlier characters remain.
  label = {};
  std::char_traits<char16_t>::copy(label.name, name, std::char_traits<char16_t>::length(name));
  label.labelId = labelId;
  label.width = width;
  label.length = length;
  StoreSettings(model, image);
}

std::vector<BYTE> UiDriverTest::OwnDevmode(int model) {
  std::vector<BYTE> devmode(kv::kDriverDevmodeSize, 0);
  LONG size = static_cast<LONG>(devmode.size());
  // A failed conversion is only a non-fatal expectation, so the zero-filled buffer is still
  // returned.
  EXPECT_TRUE(UI_EXPORT(DrvConvertDevMode)(Name(model), nullptr, reinterpret_cast<PDEVMODEW>(devmode.data()), &size,
                                           CDM_DRIVER_DEFAULT))
      << GetLastError();
  return devmode;
}

std::vector<BYTE> UiDriverTest::PrinterValue(const char16_t* printerName, const char16_t* name) {
  RegistryValue value;
  // Any read error yields an empty vector, the same result as a value stored with no bytes.
  if (ReadPrinterValue(Record(printerName).id, name, value) != ERROR_SUCCESS) return {};
  return value.data;
}

SheetLibrary::SheetLibrary() {
  // The last argument 1 overwrites any existing value. The variable is set before the load, and
  // Loaded() reports whether the load succeeded.
  setenv("KV_MODULE_PATH", SHEET_LIBRARY_DIR, 1);
  module_ = LoadLibraryW(u"compstui.dll");
}

SheetLibrary::~SheetLibrary() {
  if (module_) FreeLibrary(module_);
  unsetenv("KV_MODULE_PATH");
}

void SheetLibrary::Answer(LONG answer, DWORD result) {
  // The looked-up export is called without a null check, so Answer and LastCall need Loaded() to
  // be true.
  auto set = reinterpret_cast<void(WINAPI*)(LONG, DWORD)>(
      reinterpret_cast<ULONG_PTR>(GetProcAddress(module_, "SheetDoubleAnswer")));
  set(answer, result);
}

int SheetLibrary::LastCall(PFNPROPSHEETUI& sheet, void* header, DWORD size) {
  auto last = reinterpret_cast<int(WINAPI*)(PFNPROPSHEETUI*, BYTE*, DWORD)>(
      reinterpret_cast<ULONG_PTR>(GetProcAddress(module_, "SheetDoubleLastCall")));
  return last(&sheet, static_cast<BYTE*>(header), size);
}

SheetLibraryWithoutFunction::SheetLibraryWithoutFunction() {
  // This only sets the path; nothing is loaded or freed here.
  setenv("KV_MODULE_PATH", SHEET_LIBRARY_WITHOUT_FUNCTION_DIR, 1);
}

SheetLibraryWithoutFunction::~SheetLibraryWithoutFunction() { unsetenv("KV_MODULE_PATH"); }

}  // namespace ui_test
