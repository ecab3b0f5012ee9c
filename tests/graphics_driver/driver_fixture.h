// The driver loaded by name through the platform loader, a spooler store of
// the test's own with a printer of each model, and a test that plays GDI
// towards the driver's function table.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <winddi.h>
#include <winspool.h>

#include "settings/settings.h"
#include "settings/spec_record.h"
#include "stream_reader.h"

namespace driver_test {

inline const char16_t* const kPrinters[kv::kModelCount] = {u"KV730", u"KV5200", u"KV5200 24", u"KV8800"};

// The bytes a spool job has received.
std::vector<BYTE> JobBytes(DWORD jobId);

class DriverTest : public ::testing::Test {
 public:
  void SetUp() override;
  void TearDown() override;

  // A driver entry point from the table DrvEnableDriver gave.
  template <typename Function>
  Function Entry(ULONG index) const {
    for (ULONG i = 0; i < table_.c; ++i)
      if (table_.pdrvfn[i].iFunc == index)
        return reinterpret_cast<Function>(reinterpret_cast<ULONG_PTR>(table_.pdrvfn[i].pfn));
    ADD_FAILURE() << "no function of index " << index;
    return nullptr;
  }
  template <typename Function>
  Function Export(const char* name) const {
    return reinterpret_cast<Function>(reinterpret_cast<ULONG_PTR>(GetProcAddress(module_, name)));
  }

  // The printer's settings as the driver resolves them without a DEVMODE.
  kv::SettingsImage Settings(int model);
  // Makes an image the printer's settings: its DEVMODE the printer's
  // default, its device settings the printer data.
  void Store(int model, const kv::SettingsImage& image);
  // Changes the printer's stored settings.
  template <typename Change>
  kv::SettingsImage Configure(int model, Change change) {
    kv::SettingsImage image = Settings(model);
    change(image);
    Store(model, image);
    return image;
  }
  HANDLE OpenPrinter(int model);

  HMODULE module_ = nullptr;
  DRVENABLEDATA table_ = {};
  std::string folder_;
  std::vector<HANDLE> printers_;
};

// One device context enabled as GDI enables it, with its spool job.
class Context {
 public:
  explicit Context(DriverTest& test) : test_(test) {}
  ~Context() { Disable(); }

  // DrvEnablePDEV, DrvCompletePDEV and DrvEnableSurface for a printer.
  bool Enable(int model, DEVMODEW* devmode = nullptr);
  // ResetDC: a new driver context for the same printer takes over the job
  // (DrvEnablePDEV, DrvResetPDEV, DrvCompletePDEV, DrvEnableSurface), then
  // the old one is released.
  bool Reset(DEVMODEW* devmode);
  void Disable();

  // StartDocPrinterW, then DrvStartDoc with the job's id.
  void StartDoc(const char16_t* name = u"label");
  void StartPage();
  void SendPage();
  // DrvEndDoc; the spooled bytes stay readable until EndDocPrinter.
  void EndDriverDoc();
  // DrvEndDoc and EndDocPrinter.
  void EndDoc();
  void PrintPages(int pages);

  // Copies a 1-bit image (1 = white) onto the page at its origin.
  void Draw(const std::vector<BYTE>& bits, LONG width, LONG height);
  // The bytes the job has received.
  std::vector<BYTE> JobBytes() const { return driver_test::JobBytes(jobId_); }
  std::vector<Record> JobRecords() const { return ParseStream(JobBytes()); }

  SURFOBJ* Surface() const { return EngLockSurface(surface_); }
  DHPDEV Pdev() const { return dhpdev_; }
  HANDLE Printer() const { return printer_; }
  DWORD JobId() const { return jobId_; }
  const GDIINFO& GdiInfo() const { return gdiInfo_; }
  const DEVINFO& DevInfo() const { return devInfo_; }
 private:
  // DrvEnablePDEV on the context's printer, as the new current context.
  bool EnablePdev(DEVMODEW* devmode);
  bool EnableSurface();
  void DisableDriverContext();

  DriverTest& test_;
  HANDLE printer_ = nullptr;
  HDEV hdev_ = nullptr;
  DHPDEV dhpdev_ = nullptr;
  HSURF surface_ = nullptr;
  GDIINFO gdiInfo_ = {};
  DEVINFO devInfo_ = {};
  DWORD jobId_ = 0;
  bool jobOpen_ = false;
};

}  // namespace driver_test
