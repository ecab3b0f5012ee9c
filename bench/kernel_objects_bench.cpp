// Two processes exchanging requests and replies through a named mapping, a
// named mutex and two events, against a plain pipe round trip between the
// same two processes as the baseline.
#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "kernel_object_exchange.h"
#include "platform/settings.h"

namespace {

// Each timed iteration makes this many request and reply pairs, and SetItemsProcessed counts them,
// so items per second means round trips per second.
constexpr uint32_t kExchanges = 100000;

void UseOwnSession() {
  // The static initializer runs mkdtemp only on the first call, so every later run in this process
  // reuses the same temporary folder.
  static std::string folder = [] {
    char name[] = "/tmp/kv-kobj-bench-XXXXXX";
    return std::string(mkdtemp(name));
  }();
  platform::SetSessionFolder(folder + "/session");
}

void KernelObjectExchange(benchmark::State& state) {
  UseOwnSession();
  int faults = 0;
  // Faults from all iterations are summed, so any fault in any iteration marks the whole run as an
  // error.
  for (auto _ : state) faults += exchange::Exchange(u"KVBENCH", kExchanges);
  if (faults) state.SkipWithError("lost, doubled or wrong replies");
  state.SetItemsProcessed(state.iterations() * kExchanges);
}

void PipeRoundTrip(benchmark::State& state) {
  for (auto _ : state) {
    int request[2], reply[2];
    if (pipe(request) != 0 || pipe(reply) != 0) state.SkipWithError("pipe");
    // The pipes and the fork sit inside the timed loop, so each iteration's time includes starting
    // and reaping the child.
    pid_t child = fork();
    if (child == 0) {
      uint32_t value = 0;
      for (uint32_t i = 0; i < kExchanges; ++i) {
        // _exit ends the child without running the parent's exit handlers or flushing stdio
        // buffers it inherited.
        if (read(request[0], &value, sizeof value) != sizeof value) _exit(1);
        value = exchange::Answer(value);
        if (write(reply[1], &value, sizeof value) != sizeof value) _exit(1);
      }
      _exit(0);
    }
    // Requests count from 1, and each reply must equal Answer of the value sent.
    for (uint32_t i = 1; i <= kExchanges; ++i) {
      uint32_t value = i;
      if (write(request[1], &value, sizeof value) != sizeof value || read(reply[0], &value, sizeof value) != sizeof value ||
          value != exchange::Answer(i))
        state.SkipWithError("pipe exchange");
    }
    waitpid(child, nullptr, 0);
    for (int fd : {request[0], request[1], reply[0], reply[1]}) close(fd);
  }
  state.SetItemsProcessed(state.iterations() * kExchanges);
}

}  // namespace

// Each benchmark runs exactly three iterations, and the pipe baseline is registered first, so it
// runs first.
BENCHMARK(PipeRoundTrip)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(KernelObjectExchange)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_MAIN();
