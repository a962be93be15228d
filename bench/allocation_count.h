// Heap allocations made so far by a benchmark program, and the bytes still held: the
// programs that link allocation_count.cpp replace the global operator new with one that counts.
#pragma once

#include <cstdint>

namespace zolta::bench {

uint64_t allocations();
// The bytes asked of operator new and not yet given back (what the program holds, not
// the heap's own overhead).
int64_t live_bytes();

}  // namespace zolta::bench
