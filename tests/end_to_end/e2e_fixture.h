// The whole chain: a spooler store of its own with its spooler service
// (started when a job first needs it), the network port monitor registered,
// printers of the package's driver on ports of the monitor, and the printer
// stand-in serving on loopback in a thread.
#pragma once
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "fixture.h"  // the port monitor tests' store and port helpers
#include "label_job.h"
#include "platform/gdi.h"
#include "printer_test_support.h"  // the printer stand-in tests' readers
#include "server.h"
#include "settings/catalogue.h"

namespace e2e {

// Waits until `connections` streams have ended at the printer (the port
// monitor's connection closes after the job; the printer logs its end a
// moment later) and returns their "end" records. A safety net against a
// hang, not a measure of anything.
inline std::vector<kvprinter::JsonValue> Ended(const kvtest::TestPrinter& printer, size_t connections) {
  for (int round = 0; round < 2000; ++round) {
    auto ended = printer.records("end");
    if (ended.size() >= connections) return ended;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return printer.records("end");
}

// A program run through the shell: its exit code and what it said on its
// standard output and error together.
struct ProgramRun {
  int exitCode = -1;
  std::string output;
};

inline ProgramRun RunProgram(const std::string& commandLine) {
  ProgramRun run;
  FILE* pipe = ::popen((commandLine + " 2>&1 </dev/null").c_str(), "r");
  if (!pipe) return run;
  char buffer[4096];
  while (size_t got = std::fread(buffer, 1, sizeof buffer, pipe)) run.output.append(buffer, got);
  const int status = ::pclose(pipe);
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

// Free loopback ports for the raw data and the status connections.
inline kvprinter::ServerOptions RawOptions() {
  kvprinter::ServerOptions options;
  options.dataPort = 0;
  return options;
}

inline kvprinter::Model ModelOf(int model) { return static_cast<kvprinter::Model>(model); }

class EndToEndTest : public fixture::StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    ASSERT_EQ(platform::spooler::RegisterPortMonitor(fixture::kMonitorName, u"QDLBPMS7.dll"), 0u);
  }
  void TearDown() override {
    platform::gdi::SetPageObserver(nullptr);
    StoreTest::TearDown();
  }

  // A printer of the model on a port of the monitor with that configuration.
  void AddPrinter(const std::u16string& name, int model, const std::u16string& port, const PortConfig& config) {
    fixture::AddPrinterOnPort(name, kv::kModels[model].driverName, port, config);
  }
};

}  // namespace e2e
