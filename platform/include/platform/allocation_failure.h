// Test switch of the platform's memory: the kernel's heaps (GlobalAlloc,
// LocalAlloc, HeapCreate, HeapAlloc) and the graphics engine's objects that
// a driver asks for (bitmaps, device surfaces, palettes, brush
// realizations). A test makes one allocation fail, as running out of memory
// would, to walk every failure path of its caller.
#pragma once
#include <cstdint>

namespace platform {

// Counts allocations from now on (all threads); the nth one (1 the next)
// fails. 0 counts without failing.
void FailAllocation(uint64_t nth);
// The allocations counted since FailAllocation was last called.
uint64_t CountedAllocations();

// For the platform's allocators: counts one allocation and tells whether it
// is the one to fail.
bool AllocationRefused();

}  // namespace platform
