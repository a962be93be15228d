#include "bench/allocation_count.h"

#include <atomic>
#include <cstdlib>
#include <new>

// The replaced global operator new and delete below pair malloc with free; GCC's
// check sees only the operators' names once inlined.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace {

std::atomic<uint64_t> g_allocations{0};

}  // namespace

namespace zolta::bench {

uint64_t allocations() { return g_allocations.load(std::memory_order_relaxed); }

}  // namespace zolta::bench

void* operator new(std::size_t size) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
