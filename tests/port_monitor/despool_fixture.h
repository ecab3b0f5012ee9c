// Printing through the spooler to printers whose ports belong to QDLBPMS7:
// the monitor registered, a driver installed, printers added, and jobs of a
// known pattern printed in chunks; kvspool run as a user runs it.
#pragma once
#include <windows.h>
#include <stdio.h>
#include <sys/wait.h>
#include <winspool.h>

#include "fixture.h"
#include "peers.h"

namespace fixture {

struct ToolRun {
  int exitCode = -1;
  std::string output;  // standard output and error together
};

// kvspool run as a user runs it; the store's path travels in the
// environment (KV_SPOOL_STORE).
inline ToolRun RunKvspool(const std::vector<std::string>& arguments) {
  std::string command = KVSPOOL_PATH;
  for (const auto& argument : arguments) command += " '" + argument + "'";
  command += " 2>&1";
  ToolRun run;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return run;
  char buffer[4096];
  for (size_t got; (got = fread(buffer, 1, sizeof buffer, pipe)) > 0;) run.output.append(buffer, got);
  int status = pclose(pipe);
  if (WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
  return run;
}

// A safety net against a hang, far beyond any job of the tests.
inline constexpr DWORD kSendLimitMs = 120000;

class DespoolTest : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    ASSERT_EQ(platform::spooler::RegisterPortMonitor(kMonitorName, u"QDLBPMS7.dll"), 0u);
    platform::spooler::DriverRecord driver;
    driver.name = u"KV-730Ne";
    driver.driverPath = u"QDLBPDG7.dll";
    ASSERT_EQ(platform::spooler::WriteDriverRecord(driver), 0u);
  }

  void AddPrinter(const std::u16string& name, const std::u16string& port) {
    platform::spooler::PrinterRecord printer;
    printer.name = name;
    printer.driverName = u"KV-730Ne";
    printer.portName = port;
    ASSERT_EQ(platform::spooler::AddPrinterRecord(printer), 0u);
  }

  // Prints `size` bytes of a known pattern in chunks and waits while the
  // spooler service sends it; returns the job id.
  DWORD Print(const std::u16string& printerName, uint64_t size, peers::StreamHash* hash = nullptr) {
    std::u16string name = printerName, document = u"labels";
    HANDLE printer = nullptr;
    EXPECT_TRUE(OpenPrinterW(name.data(), &printer, nullptr));
    DOC_INFO_1W doc = {document.data(), nullptr, nullptr};
    DWORD job = StartDocPrinterW(printer, 1, reinterpret_cast<LPBYTE>(&doc));
    EXPECT_NE(job, 0u);
    std::vector<BYTE> chunk(1 << 20);
    for (uint64_t at = 0; at < size;) {
      DWORD part = static_cast<DWORD>(std::min<uint64_t>(chunk.size(), size - at));
      for (DWORD i = 0; i < part; ++i) chunk[i] = static_cast<BYTE>(((at + i) * 2654435761u) >> 13);
      if (hash) hash->Add(chunk.data(), part);
      DWORD written = 0;
      EXPECT_TRUE(WritePrinter(printer, chunk.data(), part, &written));
      at += part;
    }
    EXPECT_TRUE(EndDocPrinter(printer));
    EXPECT_TRUE(ClosePrinter(printer));
    Await(job);
    return job;
  }

  // The job's fate once the spooler service is done with it.
  platform::spooler::JobFate Await(DWORD id) {
    std::string detail;
    return platform::spooler::AwaitJobFate(id, kSendLimitMs, detail);
  }

  bool JobExists(DWORD id, platform::spooler::JobRecord& job) { return platform::spooler::ReadJobRecord(id, job) == ERROR_SUCCESS; }
};

}  // namespace fixture
