// A counter beside the store that every committed write of any process
// moves on, so that a reader can tell without a transaction whether what it
// read before is still what the store holds.
#pragma once
#include <cstdint>

namespace platform::spooler {

// The store's current generation; 0 when the counter cannot be had (then
// nothing may be taken from a cache).
uint64_t StoreGeneration();
// After a write was committed.
void AdvanceStoreGeneration();

}  // namespace platform::spooler
