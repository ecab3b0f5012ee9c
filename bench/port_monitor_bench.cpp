// The network port monitor's throughput: a 256 MiB job handed to QDLBPMS7
// through StartDocPort, WritePort (16 KiB at a time, as the spooler hands it
// over) and EndDocPort, raw to a loopback sink and by LPR with an exact byte
// count to an in-process LPD on loopback. Each iteration also times a plain
// socket copy of the same bytes, in the same chunks, to a loopback sink.
// The "AtLinkSpeed" forms send a 16 MiB job to sinks that read no faster
// than a 100 Mbit/s link, as a printer's network does.
// Counters: "MiB/s" of the monitor, "plain_MiB/s" of the copy, and "ratio"
// = the copy's time / the monitor's time (1 = as fast as a plain copy).
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>
#include <windows.h>
#include <winsplp.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <span>
#include <vector>

#include "peers.h"
#include "platform/settings.h"
#include "platform/spooler_monitors.h"
#include "platform/spooler_store.h"
#include "port_config.h"

namespace {

using namespace platform::spooler;
using Clock = std::chrono::steady_clock;

constexpr size_t kJobBytes = 256u << 20;
constexpr size_t kLinkJobBytes = 16u << 20;
constexpr uint64_t kLinkBytesPerSecond = 100'000'000 / 8;
constexpr size_t kChunkBytes = 16 * 1024;
constexpr COMMTIMEOUTS kTimeouts = {0, 0, 10000, 0, 60000};  // as the despooler gives them
constexpr char16_t kMonitor[] = u"HALBERN KV Port";
constexpr int kWaitMs = 120000;

typedef LPMONITOR2(WINAPI* InitializeProc)(PMONITORINIT, PHANDLE);

const std::vector<BYTE>& JobData() {
  static const std::vector<BYTE> data = [] {
    std::vector<BYTE> bytes(kJobBytes);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<BYTE>((i * 2654435761u) >> 13);
    return bytes;
  }();
  return data;
}

// A store of its own with the monitor registered, a printer on one port of
// the given configuration and a queued job on it, and the monitor loaded
// and that port opened as the spooler opens it.
class MonitorPort {
 public:
  explicit MonitorPort(const PortConfig& config) {
    char pattern[] = "/tmp/kv-bench-XXXXXX";
    folder_ = mkdtemp(pattern);
    platform::SetSpoolerStorePath(folder_ + "/spooler.db");
    platform::SetCurrentUser("bench", true);
    setenv("KV_DEBUG_LOG", (folder_ + "/debug.log").c_str(), 1);
    RegistryKey monitorKey, portKey;
    DriverRecord driver;
    driver.name = u"KV-730Ne";
    driver.driverPath = u"QDLBPDG7.dll";
    PrinterRecord printer;
    printer.name = u"Bench";
    printer.driverName = driver.name;
    printer.portName = u"Bench";
    JobRecord job;
    job.document = u"labels";
    auto bytes = reinterpret_cast<const BYTE*>(&config);
    if (RegisterPortMonitor(kMonitor, u"QDLBPMS7.dll") || FindPortMonitorKey(kMonitor, monitorKey) ||
        CreateRegistryKey(monitorKey, u"Ports\\Bench", portKey) ||
        SetRegistryValue(portKey, u"Property", REG_BINARY, {bytes, sizeof config}) || WriteDriverRecord(driver) ||
        AddPrinterRecord(printer))
      return;
    job.printerId = printer.id;
    if (CreateJobRecord(job)) return;
    jobId_ = job.id;
    module_ = LoadLibraryW(u"QDLBPMS7.dll");
    auto initialize = module_ ? reinterpret_cast<InitializeProc>(reinterpret_cast<void*>(
                                    GetProcAddress(module_, "InitializePrintMonitor2")))
                              : nullptr;
    if (!initialize || MonitorInitFor(kMonitor, init_)) return;
    table_ = initialize(&init_, &monitor_);
    std::u16string name = u"Bench";
    if (table_ && !table_->pfnOpenPort(monitor_, name.data(), &port_)) port_ = nullptr;
  }

  ~MonitorPort() {
    if (port_) table_->pfnClosePort(port_);
    if (init_.pMonitorReg) init_.pMonitorReg->fpCloseKey(init_.hckRegistryRoot, init_.hSpooler);
    if (module_) FreeLibrary(module_);
    CloseStoreConnection();
    std::filesystem::remove_all(folder_);
  }

  bool Ready() const { return port_ != nullptr; }

  bool SendJob(std::span<const BYTE> data) {
    std::u16string printer = u"Bench", document = u"labels";
    DOC_INFO_1W doc = {document.data(), nullptr, nullptr};
    COMMTIMEOUTS timeouts = kTimeouts;
    table_->pfnSetPortTimeOuts(port_, &timeouts, 0);
    if (!table_->pfnStartDocPort(port_, printer.data(), jobId_, 1, reinterpret_cast<LPBYTE>(&doc))) return false;
    bool sent = true;
    for (size_t at = 0; at < data.size() && sent;) {
      DWORD written = 0;
      DWORD size = static_cast<DWORD>(std::min(kChunkBytes, data.size() - at));
      sent = table_->pfnWritePort(port_, const_cast<BYTE*>(data.data() + at), size, &written) && written > 0;
      at += written;
    }
    return table_->pfnEndDocPort(port_) && sent;
  }

 private:
  std::string folder_;
  DWORD jobId_ = 0;
  HMODULE module_ = nullptr;
  MONITORINIT init_ = {};
  HANDLE monitor_ = nullptr;
  LPMONITOR2 table_ = nullptr;
  HANDLE port_ = nullptr;
};

PortConfig Config(bool lpr, uint16_t portNumber) {
  PortConfig config = {};
  config.kind = PORT_KIND_TCPIP;
  config.waitTimeout = 10000;
  config.portNumber = portNumber;
  std::memcpy(config.hostAddress, u"127.0.0.1", sizeof u"127.0.0.1");
  if (lpr) {
    config.protocol = PORT_PROTOCOL_LPR;
    config.lprByteCount = 1;
    std::memcpy(config.queueName, u"lp", sizeof u"lp");
  }
  return config;
}

double Seconds(Clock::duration duration) { return std::chrono::duration<double>(duration).count(); }

// One iteration: the plain copy and the monitor's job, one after the other;
// each ends when its sink has counted every byte. `received` reads what the monitor's sink counted.
void Measure(benchmark::State& state, std::span<const BYTE> data, MonitorPort& port, peers::RawSink& plainSink,
             const std::function<uint64_t()>& received, const std::function<bool(int)>& monitorDone) {
  double plainTime = 0, monitorTime = 0;
  int round = 0;
  for (auto _ : state) {
    ++round;
    auto plain = [&] {
      auto start = Clock::now();
      bool sent = peers::SendPlain(plainSink.Port(), data.data(), data.size(), kChunkBytes) &&
                  plainSink.WaitForConnections(round, kWaitMs);
      plainTime += Seconds(Clock::now() - start);
      return sent;
    };
    double elapsed = 0;
    auto monitor = [&] {
      auto start = Clock::now();
      bool sent = port.SendJob(data) && monitorDone(round);
      elapsed = Seconds(Clock::now() - start);
      return sent;
    };
    // Whichever goes second runs faster on a loaded machine: the order
    // alternates, so that neither side gains by it.
    bool plainFirst = round % 2 == 1;
    if (!(plainFirst ? plain() && monitor() : monitor() && plain()))
      return state.SkipWithError("a copy did not arrive");
    monitorTime += elapsed;
    state.SetIterationTime(elapsed);
  }
  if (plainSink.Hash().bytes != round * data.size() || received() != round * data.size())
    return state.SkipWithError("bytes were lost");
  double mebibytes = static_cast<double>(round) * data.size() / (1 << 20);
  state.counters["MiB/s"] = mebibytes / monitorTime;
  state.counters["plain_MiB/s"] = mebibytes / plainTime;
  state.counters["ratio"] = plainTime / monitorTime;
  state.SetBytesProcessed(static_cast<int64_t>(round * data.size()));
}

void RawJob(benchmark::State& state, size_t bytes, uint64_t linkBytesPerSecond) {
  peers::RawSink plainSink(peers::SinkMode::Count), printer(peers::SinkMode::Count);
  plainSink.LimitRate(linkBytesPerSecond);
  printer.LimitRate(linkBytesPerSecond);
  MonitorPort port(Config(false, printer.Port()));
  if (!port.Ready()) return state.SkipWithError("the monitor did not load");
  Measure(
      state, std::span(JobData()).first(bytes), port, plainSink, [&] { return printer.Hash().bytes; },
      [&](int round) { return printer.WaitForConnections(round, kWaitMs); });
}

void LprJobWithByteCount(benchmark::State& state, size_t bytes, uint64_t linkBytesPerSecond) {
  if (geteuid() != 0) return state.SkipWithError("LPR needs root for ports 515 and 721-731");
  peers::RawSink plainSink(peers::SinkMode::Count);
  peers::LpdPeer printer("127.0.0.1", peers::LpdAnswer::Zero, 0, true);
  if (!printer.Listening()) return state.SkipWithError("127.0.0.1:515 is taken");
  plainSink.LimitRate(linkBytesPerSecond);
  printer.LimitRate(linkBytesPerSecond);
  MonitorPort port(Config(true, 0));
  if (!port.Ready()) return state.SkipWithError("the monitor did not load");
  Measure(
      state, std::span(JobData()).first(bytes), port, plainSink, [&] { return printer.DataHash().bytes; },
      [&](int round) { return printer.WaitForConnections(round, kWaitMs); });
}

BENCHMARK_CAPTURE(RawJob, Loopback, kJobBytes, 0)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(4);
BENCHMARK_CAPTURE(LprJobWithByteCount, Loopback, kJobBytes, 0)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(4);
BENCHMARK_CAPTURE(RawJob, AtLinkSpeed, kLinkJobBytes, kLinkBytesPerSecond)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);
BENCHMARK_CAPTURE(LprJobWithByteCount, AtLinkSpeed, kLinkJobBytes, kLinkBytesPerSecond)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);

}  // namespace

BENCHMARK_MAIN();
