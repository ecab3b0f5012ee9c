// The status channel: two processes exchanging 100,000 error requests and
// their replies through the status block, the status monitor's side
// written with the program's own channel code.
#include <benchmark/benchmark.h>

#include <string>

#include "platform/settings.h"
#include "status_exchange.h"

namespace {

constexpr uint32_t kExchanges = 100000;

void StatusChannelExchange(benchmark::State& state) {
  static std::string folder = [] {
    char name[] = "/tmp/kv-status-bench-XXXXXX";
    return std::string(mkdtemp(name));
  }();
  platform::SetSessionFolder(folder + "/session");
  int faults = 0;
  for (auto _ : state) faults += status_test::ExchangeRequests(u"KVBENCH", kExchanges);
  if (faults) state.SkipWithError("lost, doubled or wrong replies");
  state.SetItemsProcessed(state.iterations() * kExchanges);
}

}  // namespace

BENCHMARK(StatusChannelExchange)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_MAIN();
