#include "bench/allocation_count.h"

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

// The replaced global operator new and delete below pair malloc with free; GCC's
// check sees only the operators' names once inlined.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace {

std::atomic<uint64_t> g_allocations{0};
std::atomic<int64_t> g_live_bytes{0};

// Each block carries its size in front, one alignment unit long so that what follows
// keeps malloc's alignment.
constexpr std::size_t kHeader = alignof(std::max_align_t);

}  // namespace

namespace zolta::bench {

uint64_t allocations() { return g_allocations.load(std::memory_order_relaxed); }

int64_t live_bytes() { return g_live_bytes.load(std::memory_order_relaxed); }

}  // namespace zolta::bench

void* operator new(std::size_t size) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  void* block = std::malloc(size + kHeader);
  if (block == nullptr) throw std::bad_alloc();
  *static_cast<std::size_t*>(block) = size;
  g_live_bytes.fetch_add(static_cast<int64_t>(size), std::memory_order_relaxed);
  return static_cast<char*>(block) + kHeader;
}

void operator delete(void* p) noexcept {
  if (p == nullptr) return;
  void* block = static_cast<char*>(p) - kHeader;
  g_live_bytes.fetch_sub(static_cast<int64_t>(*static_cast<std::size_t*>(block)), std::memory_order_relaxed);
  std::free(block);
}

void operator delete(void* p, std::size_t) noexcept { operator delete(p); }
