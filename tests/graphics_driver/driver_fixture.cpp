/*
 * Builds a test environment in which the driver is loaded and called the way GDI would call it.
 * SetUp creates a private temporary folder for the spooler store and registers one driver record
 * and one printer per model. It then loads the driver module and fills table_ from
 * DrvEnableDriver. Context walks the DDI entry points in order: Enable runs DrvEnablePDEV,
 * DrvCompletePDEV and DrvEnableSurface, StartDoc opens a spool job before DrvStartDoc, pages and
 * EndDoc follow, and Disable releases surface, PDEV and engine device in reverse order. Printer
 * handles from OpenPrinter are kept and closed only in TearDown.
 */
#include "driver_fixture.h"

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/gdi.h"
#include "platform/settings.h"
#include "platform/spooler_store.h"

namespace driver_test {

using namespace platform::spooler;

void DriverTest::SetUp() {
  // mkdtemp replaces the trailing XXXXXX in place, so the template must be a writable array, not a
  // pointer to a literal.
  char folder[] = "/tmp/kv-driver-XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  folder_ = folder;
  // The store lives inside the fresh folder, so each test starts with an empty store and TearDown
  // can remove everything at once.
  platform::SetSpoolerStorePath(folder_ + "/spooler.db");
  platform::SetWindowsVersion("7");
  platform::SetCurrentUser("tester", true);
  // kPrinters[model] must line up with kv::kModels[model], since each printer takes its driverName
  // from the driver record of the same index.
  for (int model = 0; model < kv::kModelCount; ++model) {
    DriverRecord driver;
    driver.name = kv::kModels[model].driverName;
    driver.driverPath = u"QDLBPDG7.dll";
    driver.configFile = u"QDLBPDU7.dll";
    ASSERT_EQ(WriteDriverRecord(driver), static_cast<DWORD>(ERROR_SUCCESS));
    PrinterRecord printer;
    printer.name = kPrinters[model];
    printer.driverName = driver.name;
    printer.portName = u"LPT1:";  // a port no monitor serves: jobs stay in the store
    ASSERT_EQ(AddPrinterRecord(printer), static_cast<DWORD>(ERROR_SUCCESS));
  }
  // The module is loaded by the same file name that every driver record carries as driverPath.
  module_ = LoadLibraryW(u"QDLBPDG7.dll");
  ASSERT_NE(module_, nullptr) << GetLastError();
  auto enableDriver = Export<PFN_DrvEnableDriver>("DrvEnableDriver");
  ASSERT_NE(enableDriver, nullptr);
  // Every Context and Entry call looks functions up in table_ by index, so nothing after this
  // works unless it succeeds.
  ASSERT_TRUE(enableDriver(DDI_DRIVER_VERSION_NT5, sizeof(table_), &table_));
}

void DriverTest::TearDown() {
  for (HANDLE printer : printers_) ClosePrinter(printer);
  if (module_) FreeLibrary(module_);
  // The same version SetUp set is restored, so a test that changed it does not pass the change on.
  CloseStoreConnection();
  platform::SetWindowsVersion("7");
  std::error_code ignored;
  std::filesystem::remove_all(folder_, ignored);
}

// EXPECT rather than ASSERT lets a failed open return a null handle; the handle is still recorded
// and closed in TearDown.
HANDLE DriverTest::OpenPrinter(int model) {
  HANDLE printer = nullptr;
  PRINTER_DEFAULTSW access = {nullptr, nullptr, PRINTER_ALL_ACCESS};
  EXPECT_TRUE(OpenPrinterW(const_cast<LPWSTR>(kPrinters[model]), &printer, &access)) << GetLastError();
  printers_.push_back(printer);
  return printer;
}

kv::SettingsImage DriverTest::Settings(int model) {
  kv::SettingsImage image;
  kv::LoadPrinterSettings(image, OpenPrinter(model), kPrinters[model]);
  return image;
}

// Device settings go through the driver with a handle, then the record's devMode is overwritten
// with all sizeof(image.devmode) bytes of the image, private fields included.
void DriverTest::Store(int model, const kv::SettingsImage& image) {
  HANDLE printer = OpenPrinter(model);
  ASSERT_TRUE(kv::StoreDeviceSettings(image, printer));
  PrinterRecord record;
  ASSERT_EQ(FindPrinterRecord(kPrinters[model], record), static_cast<DWORD>(ERROR_SUCCESS));
  const auto* bytes = reinterpret_cast<const BYTE*>(&image.devmode);
  ASSERT_EQ(UpdatePrinterRecord(record.id,
                                [&](PrinterRecord& changed) {
                                  changed.devMode.assign(bytes, bytes + sizeof(image.devmode));
                                  return static_cast<DWORD>(ERROR_SUCCESS);
                                }),
            static_cast<DWORD>(ERROR_SUCCESS));
}

bool Context::Enable(int model, DEVMODEW* devmode) {
  printer_ = test_.OpenPrinter(model);
  return EnablePdev(devmode) && EnableSurface();
}

// Each call creates a new engine device and overwrites hdev_ and dhpdev_ without releasing the old
// ones; Reset saves them first for that reason.
bool Context::EnablePdev(DEVMODEW* devmode) {
  hdev_ = platform::gdi::CreateEngineDevice(test_.table_);
  HSURF patterns[HS_DDI_MAX];
  std::u16string port = u"LPT1:", name = u"printer";
  dhpdev_ = test_.Entry<PFN_DrvEnablePDEV>(INDEX_DrvEnablePDEV)(
      devmode, port.data(), HS_DDI_MAX, patterns, sizeof(gdiInfo_), reinterpret_cast<ULONG*>(&gdiInfo_),
      sizeof(devInfo_), &devInfo_, hdev_, name.data(), printer_);
  if (!dhpdev_) return false;
  // The engine device learns its PDEV only after DrvEnablePDEV returned one.
  platform::gdi::SetEngineDevicePdev(hdev_, dhpdev_);
  return true;
}

bool Context::EnableSurface() {
  test_.Entry<PFN_DrvCompletePDEV>(INDEX_DrvCompletePDEV)(dhpdev_, hdev_);
  surface_ = test_.Entry<PFN_DrvEnableSurface>(INDEX_DrvEnableSurface)(dhpdev_);
  return surface_ != nullptr;
}

// DrvResetPDEV gets the old PDEV and then the new one; afterwards the old surface, PDEV and engine
// device are released whatever the reset returned.
bool Context::Reset(DEVMODEW* devmode) {
  HDEV oldDevice = hdev_;
  DHPDEV oldPdev = dhpdev_;
  HSURF oldSurface = surface_;
  if (!EnablePdev(devmode)) return false;
  bool reset = test_.Entry<PFN_DrvResetPDEV>(INDEX_DrvResetPDEV)(oldPdev, dhpdev_) && EnableSurface();
  if (oldSurface) test_.Entry<PFN_DrvDisableSurface>(INDEX_DrvDisableSurface)(oldPdev);
  test_.Entry<PFN_DrvDisablePDEV>(INDEX_DrvDisablePDEV)(oldPdev);
  platform::gdi::DeleteEngineDevice(oldDevice);
  return reset;
}

// Surface before PDEV before engine device; the members are nulled so that a second call, such as
// the destructor's after Disable, does nothing.
void Context::DisableDriverContext() {
  if (surface_) test_.Entry<PFN_DrvDisableSurface>(INDEX_DrvDisableSurface)(dhpdev_);
  if (dhpdev_) test_.Entry<PFN_DrvDisablePDEV>(INDEX_DrvDisablePDEV)(dhpdev_);
  if (hdev_) platform::gdi::DeleteEngineDevice(hdev_);
  surface_ = nullptr;
  dhpdev_ = nullptr;
  hdev_ = nullptr;
}

void Context::Disable() {
  // A job left open by a test that stopped early, or by EndDriverDoc, is ended here.
  if (jobOpen_) EndDocPrinter(printer_);
  jobOpen_ = false;
  DisableDriverContext();
}

// The strings are copied into locals because DOC_INFO_1W holds non-const pointers.
void Context::StartDoc(const char16_t* name) {
  std::u16string document = name, dataType = u"RAW";
  DOC_INFO_1W info = {document.data(), nullptr, dataType.data()};
  jobId_ = StartDocPrinterW(printer_, 1, reinterpret_cast<LPBYTE>(&info));
  ASSERT_NE(jobId_, 0u) << GetLastError();
  jobOpen_ = true;
  // jobOpen_ is set before this assert so that Disable still ends the job when DrvStartDoc fails
  // and the assert returns early.
  ASSERT_TRUE(test_.Entry<PFN_DrvStartDoc>(INDEX_DrvStartDoc)(Surface(), document.data(), jobId_));
}

void Context::StartPage() { ASSERT_TRUE(test_.Entry<PFN_DrvStartPage>(INDEX_DrvStartPage)(Surface())); }

void Context::SendPage() { ASSERT_TRUE(test_.Entry<PFN_DrvSendPage>(INDEX_DrvSendPage)(Surface())); }

void Context::EndDriverDoc() { ASSERT_TRUE(test_.Entry<PFN_DrvEndDoc>(INDEX_DrvEndDoc)(Surface(), 0)); }

void Context::EndDoc() {
  EndDriverDoc();
  ASSERT_TRUE(EndDocPrinter(printer_));
  jobOpen_ = false;
}

// With pages 0 this produces a document that has no pages.
void Context::PrintPages(int pages) {
  StartDoc();
  for (int page = 0; page < pages; ++page) {
    StartPage();
    SendPage();
  }
  EndDoc();
}

void Context::Draw(const std::vector<BYTE>& bits, LONG width, LONG height) {
  HBITMAP source = EngCreateBitmap({width, height}, 0, BMF_1BPP, BMF_TOPDOWN, nullptr);
  ASSERT_NE(source, nullptr);
  SURFOBJ* so = EngLockSurface(reinterpret_cast<HSURF>(source));
  // The vector must have exactly the byte size the engine allocated for the bitmap; otherwise the
  // assert stops before the copy.
  ASSERT_EQ(so->cjBits, bits.size());
  std::memcpy(so->pvBits, bits.data(), bits.size());
  RECTL target = {0, 0, width, height};
  POINTL origin = {0, 0};
  EXPECT_TRUE(test_.Entry<PFN_DrvCopyBits>(INDEX_DrvCopyBits)(Surface(), so, nullptr, nullptr, &target, &origin))
      << GetLastError();
  EngUnlockSurface(so);
  EngDeleteSurface(reinterpret_cast<HSURF>(source));
}

std::vector<BYTE> JobBytes(DWORD jobId) {
  JobRecord job;
  EXPECT_EQ(ReadJobRecord(jobId, job), static_cast<DWORD>(ERROR_SUCCESS));
  // The job record names the spool file, which is read back whole as raw bytes.
  std::ifstream file(job.spoolFile, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

}  // namespace driver_test
