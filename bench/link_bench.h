// What the direct and the online halves of the link benchmark share: the heap allocation
// count kept by link_bench.cpp's operator new, clock readings and closely polled waits.
#pragma once

#include <chrono>
#include <cstdint>

#include "support/wait.h"

// Counts the measuring thread's allocations while on.
void count_allocations(bool on);
// The allocations counted since the last call.
uint64_t take_allocations();
// The online link's figures (link_bench_online.cpp); 0 when they could be taken.
int online_figures();

namespace zolta::bench {

using Clock = std::chrono::steady_clock;

inline double ns_since(Clock::time_point start) {
  return static_cast<double>(std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - start).count());
}

// Polled every 50 us, so that a timed wait measures the link rather than the pause.
template <typename F>
bool wait_for(F&& done, int timeout_ms) {
  return testing::wait_for(done, timeout_ms, std::chrono::microseconds(50));
}

}  // namespace zolta::bench
