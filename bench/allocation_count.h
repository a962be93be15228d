// Heap allocations made so far by a benchmark program: the programs that link
// allocation_count.cpp replace the global operator new with one that counts.
#pragma once

#include <cstdint>

namespace zolta::bench {

uint64_t allocations();

}  // namespace zolta::bench
