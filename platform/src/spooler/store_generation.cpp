// The store's generation counter: eight bytes in a file beside the store
// ("<store>-generation", owner-only), mapped shared by every process that
// uses the store and changed with atomic operations, without a lock.
#include "store_generation.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <map>
#include <mutex>
#include <string>

#include "platform/settings.h"

namespace platform::spooler {
namespace {

using Counter = std::atomic<uint64_t>;
static_assert(sizeof(Counter) == 8 && Counter::is_always_lock_free);

std::mutex mappingsLock;
// One mapping per store a process has used, kept for the life of the process.
std::map<std::string, Counter*> mappings;

Counter* Map(const std::string& store) {
  int fd = open((store + "-generation").c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return nullptr;
  struct stat info {};
  void* mapped = MAP_FAILED;
  if (fstat(fd, &info) == 0 && (info.st_size >= 8 || ftruncate(fd, 8) == 0))
    mapped = mmap(nullptr, 8, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  close(fd);
  return mapped == MAP_FAILED ? nullptr : static_cast<Counter*>(mapped);
}

// The counter of the store in use; the last one is remembered per thread.
Counter* CounterOfStore() {
  thread_local std::string lastStore;
  thread_local Counter* last = nullptr;
  std::string store = SpoolerStorePath();
  if (last && store == lastStore) return last;
  std::lock_guard guard(mappingsLock);
  auto found = mappings.find(store);
  Counter* counter = found != mappings.end() ? found->second : Map(store);
  if (!counter) return nullptr;
  mappings.emplace(store, counter);
  lastStore = store;
  last = counter;
  return counter;
}

}  // namespace

uint64_t StoreGeneration() {
  Counter* counter = CounterOfStore();
  // The counter moves on by 2 and is read odd, so never 0 ("no counter").
  return counter ? counter->load(std::memory_order_acquire) | 1 : 0;
}

void AdvanceStoreGeneration() {
  if (Counter* counter = CounterOfStore()) counter->fetch_add(2, std::memory_order_acq_rel);
}

}  // namespace platform::spooler
