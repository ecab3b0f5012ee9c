// The module's exports, printer and document events, permission to print,
// upgrade and colour profile.
#include <objbase.h>

#include <cstring>

#include "platform/spooler_store.h"
#include "ui_fixture.h"

namespace ui_test {
namespace {

// The model whose printer every test here uses, reached through Name(kModel) for calls and
// kPrinterNames[kModel] for the stored values.
constexpr int kModel = kv::kModelKV8800T;
// A second printer, added only by the initialisation test: it is the only printer expected to
// receive the SPLUserModePrinterDriver value, while the model's own printer must not.
constexpr char16_t kUserModePrinter[] = u"UserMode";
constexpr char16_t kUserModeDriver[] = u"PL-PDK Driver CM with UserMode";

using EventsTest = UiDriverTest;

// Each listed entry point must resolve in the loaded module, and a failure streams the missing
// name as its message. The mangled settings symbol is looked up only to show it is not exported.
TEST_F(EventsTest, ModuleExportsEveryEntryPoint) {
  for (const char* name :
       {"DllMain", "DrvDocumentPropertySheets", "DrvDevicePropertySheets", "DrvDocumentProperties",
        "DrvAdvancedDocumentProperties", "PrinterProperties", "DrvConvertDevMode", "DrvDeviceCapabilities",
        "DrvSplDeviceCaps", "DevQueryPrintEx", "DevQueryPrint", "DrvQueryJobAttributes", "DrvPrinterEvent",
        "DrvDocumentEvent", "DrvUpgradePrinter", "DrvQueryColorProfile"})
    EXPECT_NE(GetProcAddress(module_, name), nullptr) << name;
  // Nothing of the settings library is visible from outside.
  EXPECT_EQ(GetProcAddress(module_, "_ZN2kv15ResolveSettingsERKNS_14ResolveRequestE"), nullptr);
}

// Codes 1, 2 and 4 to 8 must return TRUE. Code 3 is absent from the table, so its result is not
// checked. Anything below 1 or above 8 must return FALSE and set ERROR_INVALID_PARAMETER.
TEST_F(EventsTest, PrinterEventsOneToEightAreAccepted) {
  auto event = UI_EXPORT(DrvPrinterEvent);
  struct Case {
    INT event;
    BOOL result;
  } cases[] = {{-1, FALSE}, {0, FALSE}, {1, TRUE}, {2, TRUE},  {4, TRUE},    {5, TRUE},
               {6, TRUE},   {7, TRUE},  {8, TRUE}, {9, FALSE}, {1000, FALSE}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.event);
    // Clearing the last error per case keeps an ERROR_INVALID_PARAMETER left by an earlier case
    // from satisfying the check of a later one.
    SetLastError(0);
    // Every case passes PRINTER_EVENT_FLAG_NO_UI and a zero lParam, so only the event code varies.
    EXPECT_EQ(event(Name(kModel), c.event, PRINTER_EVENT_FLAG_NO_UI, 0), c.result);
    if (!c.result) {
      EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    }
  }
  // None of them touched the printer's settings.
  EXPECT_TRUE(PrinterValue(kPrinterNames[kModel], kv::kPrivateDevmodeValue).empty());
}

// A configuration update is read and let go, whatever it holds.
TEST_F(EventsTest, ConfigurationUpdateReadsAnyNotification) {
  // S_OK rather than S_FALSE shows COM was not yet initialised on this thread, so the three
  // notifications below really run with a parser available.
  ASSERT_EQ(CoInitialize(nullptr), S_OK);
  auto event = UI_EXPORT(DrvPrinterEvent);
  std::u16string many =
      u"<bidi:Notification xmlns:bidi=\"http://schemas.microsoft.com/windows/2005/03/printing/bidi\">";
  // Twenty identical schema entries make a long, well-formed notification. The other two texts are
  // a truncated tag and a foreign root, and all three must still return TRUE.
  for (int i = 0; i < 20; ++i) many += u"<schema name=\"\\Printer.Count\"><BIDI_INT>7</BIDI_INT></schema>";
  many += u"</bidi:Notification>";
  for (const std::u16string& text : {many, std::u16string(u"<broken"), std::u16string(u"<other/>")})
    EXPECT_TRUE(event(Name(kModel), PRINTER_EVENT_CONFIGURATION_UPDATE, 0, reinterpret_cast<LPARAM>(text.c_str())));
  // After COM is released, the same long notification is sent again to cover the path where no
  // parser can be created.
  CoUninitialize();
  // Without COM on the thread there is no parser; still accepted.
  EXPECT_TRUE(event(Name(kModel), PRINTER_EVENT_CONFIGURATION_UPDATE, 0, reinterpret_cast<LPARAM>(many.c_str())));
  // The private devmode value is still empty, so no configuration update wrote settings.
  EXPECT_TRUE(PrinterValue(kPrinterNames[kModel], kv::kPrivateDevmodeValue).empty());
}

TEST_F(EventsTest, InitialisationStoresDefaultsAndTheUserModeName) {
  AddPrinter(kUserModePrinter, kUserModeDriver, settings_test::kPort);
  // Whatever was stored before gives way to the defaults.
  kv::SettingsImage changed = Settings(kModel);
  changed.device.copiesHandling = 0;
  StoreSettings(kModel, changed);

  auto event = UI_EXPORT(DrvPrinterEvent);
  // Both printers are initialised. The const_cast is only there because the entry point takes
  // LPWSTR.
  for (const char16_t* printer : {kPrinterNames[kModel], kUserModePrinter})
    EXPECT_TRUE(event(const_cast<LPWSTR>(printer), PRINTER_EVENT_INITIALIZE, 0, 0));

  // The expected image is built by the same settings call from a zeroed image, so the stored bytes
  // can be compared with memcmp.
  kv::SettingsImage defaults = {};
  kv::BuildDefaultSettings(defaults, OpenModel(kModel), Name(kModel));
  std::vector<BYTE> stored = PrinterValue(kPrinterNames[kModel], kv::kPrivateDevmodeValue);
  // Only the device part of the settings is stored, exactly kDeviceSettingsSize bytes.
  ASSERT_EQ(stored.size(), kv::kDeviceSettingsSize);
  EXPECT_EQ(std::memcmp(stored.data(), &defaults.device, kv::kDeviceSettingsSize), 0);
  EXPECT_TRUE(PrinterValue(kPrinterNames[kModel], u"SPLUserModePrinterDriver").empty());

  std::vector<BYTE> name = PrinterValue(kUserModePrinter, u"SPLUserModePrinterDriver");
  // The byte count is halved to get char16_t units. The expected 8 units are "PLPDKUM" plus its
  // terminating null, so the stored value carries the null (16 bytes).
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(name.data()), name.size() / 2),
            std::u16string(u"PLPDKUM", 8));
  EXPECT_EQ(PrinterValue(kUserModePrinter, kv::kPrivateDevmodeValue).size(), kv::kDeviceSettingsSize);

  // A printer that cannot be opened is no failure of the event.
  EXPECT_TRUE(event(const_cast<LPWSTR>(u"Nobody"), PRINTER_EVENT_INITIALIZE, 0, 0));
}

TEST_F(EventsTest, SmallEntries) {
  // Level 1, the model's printer handle and no DEVMODE or output buffers: the query must still
  // accept the job.
  DEVQUERYPRINT_INFO query = {sizeof query, 1, OpenModel(kModel), nullptr, nullptr, 0, 0};
  EXPECT_TRUE(UI_EXPORT(DevQueryPrintEx)(&query));
  // resource starts at 77, so reading 0 afterwards proves DevQueryPrint wrote it; the next call
  // shows a null out pointer is allowed.
  DWORD resource = 77;
  EXPECT_TRUE(UI_EXPORT(DevQueryPrint)(OpenModel(kModel), nullptr, &resource));
  EXPECT_EQ(resource, 0u);
  EXPECT_TRUE(UI_EXPORT(DevQueryPrint)(OpenModel(kModel), nullptr, nullptr));

  // Every escape tried, from 0 to 9999, returns DOCUMENTEVENT_UNSUPPORTED.
  for (INT escape : {0, 1, 2, 13, 9999})
    EXPECT_EQ(UI_EXPORT(DrvDocumentEvent)(OpenModel(kModel), nullptr, escape, 0, nullptr, 0, nullptr),
              DOCUMENTEVENT_UNSUPPORTED);

  SetLastError(0);
  ULONG size = 0;
  FLONG flags = 0;
  // The colour-profile query refuses with FALSE and ERROR_NOT_SUPPORTED even though size and flags
  // pointers are supplied.
  EXPECT_FALSE(UI_EXPORT(DrvQueryColorProfile)(OpenModel(kModel), nullptr, 0, nullptr, &size, &flags));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_SUPPORTED));
}

TEST_F(EventsTest, UpgradeAcceptsLevelsOneAndTwo) {
  // One zeroed structure serves both accepted levels, since only its presence is tested, not its
  // contents.
  DRIVER_UPGRADE_INFO_2W info = {};
  auto upgrade = UI_EXPORT(DrvUpgradePrinter);
  // Levels 1 and 2 with a buffer succeed. A null buffer at either level, or levels 0 and 3, fail
  // with ERROR_INVALID_PARAMETER.
  struct Case {
    DWORD level;
    bool withInfo;
    BOOL result;
  } cases[] = {{1, true, TRUE},   {2, true, TRUE},  {1, false, FALSE},
               {2, false, FALSE}, {0, true, FALSE}, {3, true, FALSE}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.level);
    SetLastError(0);
    EXPECT_EQ(upgrade(c.level, c.withInfo ? reinterpret_cast<LPBYTE>(&info) : nullptr), c.result);
    if (!c.result) {
      EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    }
  }
}

}  // namespace
}  // namespace ui_test
