// QDLBPMS7 loaded as the spooler loads it, for tests that drive its MONITOR2
// table themselves.
#pragma once
#include <windows.h>
#include <winsplp.h>

#include "fixture.h"

namespace fixture {

typedef LPMONITOR2(WINAPI* InitializeProc)(PMONITORINIT, PHANDLE);

class MonitorTest : public StoreTest {
 protected:
  void TearDown() override {
    Unload();
    StoreTest::TearDown();
  }

  // Loads the library and calls InitializePrintMonitor2; null when the
  // monitor refuses to load.
  LPMONITOR2 Load() {
    module_ = LoadLibraryW(u"QDLBPMS7.dll");
    if (!module_) return nullptr;
    auto initialize = reinterpret_cast<InitializeProc>(reinterpret_cast<void*>(GetProcAddress(module_, "InitializePrintMonitor2")));
    if (!initialize || platform::spooler::MonitorInitFor(kMonitorName, init_) != ERROR_SUCCESS)
      return nullptr;
    table_ = initialize(&init_, &monitor_);
    return table_;
  }

  void Unload() {
    if (init_.pMonitorReg) init_.pMonitorReg->fpCloseKey(init_.hckRegistryRoot, init_.hSpooler);
    init_ = {};
    if (module_) FreeLibrary(module_);
    module_ = nullptr;
    table_ = nullptr;
  }

  HANDLE Open(const char16_t* name) {
    std::u16string text(name);
    HANDLE port = nullptr;
    EXPECT_TRUE(table_->pfnOpenPort(monitor_, text.data(), &port)) << GetLastError();
    return port;
  }

  // The printer of StartDoc on that port, and a job queued on it whose
  // status the monitor reads and changes; returns the job's id.
  DWORD QueueJob(const std::u16string& portName) {
    using namespace platform::spooler;
    PrinterRecord printer;
    if (FindPrinterRecord(u"Label printer", printer) != ERROR_SUCCESS) {
      DriverRecord driver;
      driver.name = u"KV-730Ne";
      driver.driverPath = u"QDLBPDG7.dll";
      EXPECT_EQ(WriteDriverRecord(driver), 0u);
      printer.name = u"Label printer";
      printer.driverName = driver.name;
      printer.portName = portName;
      EXPECT_EQ(AddPrinterRecord(printer), 0u);
    }
    JobRecord job;
    job.printerId = printer.id;
    job.document = u"label";
    job.userName = u"ab";
    EXPECT_EQ(CreateJobRecord(job), 0u);
    return job.id;
  }

  BOOL StartDoc(HANDLE port, DWORD jobId = 0) {
    std::u16string printer = u"Label printer", document = u"label";
    DOC_INFO_1W doc = {document.data(), nullptr, nullptr};
    return table_->pfnStartDocPort(port, printer.data(), jobId, 1, reinterpret_cast<LPBYTE>(&doc));
  }

  HMODULE module_ = nullptr;
  MONITORINIT init_ = {};
  HANDLE monitor_ = nullptr;
  LPMONITOR2 table_ = nullptr;
};

}  // namespace fixture
