#include "bench/allocation_count.h"

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

// The replaced global operators new and delete below pair malloc with free; GCC's
// check sees only the operators' names once inlined.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace {

std::atomic<uint64_t> g_allocations{0};
std::atomic<int64_t> g_live_bytes{0};

// Each block carries its size in front, in a header one alignment unit long (the
// block's own alignment when that is larger) so that what follows keeps its alignment.
// Every form of new and delete below goes through these two, so that whatever form a
// library allocates with, the form it frees with finds the same header.
std::size_t header_for(std::size_t alignment) {
  return alignment > alignof(std::max_align_t) ? alignment : alignof(std::max_align_t);
}

void* counted_new(std::size_t size, std::size_t alignment) noexcept {
  const std::size_t header = header_for(alignment);
  void* block = nullptr;
  if (alignment > alignof(std::max_align_t)) {
    // aligned_alloc wants a size that is a whole number of alignments.
    const std::size_t whole = (header + size + alignment - 1) / alignment * alignment;
    block = std::aligned_alloc(alignment, whole);
  } else {
    block = std::malloc(header + size);
  }
  if (block == nullptr) return nullptr;
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  g_live_bytes.fetch_add(static_cast<int64_t>(size), std::memory_order_relaxed);
  char* p = static_cast<char*>(block) + header;
  *reinterpret_cast<std::size_t*>(p - sizeof(std::size_t)) = size;
  return p;
}

void* counted_new_or_throw(std::size_t size, std::size_t alignment) {
  void* p = counted_new(size, alignment);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}

void counted_delete(void* p, std::size_t alignment) noexcept {
  if (p == nullptr) return;
  char* at = static_cast<char*>(p);
  const std::size_t size = *reinterpret_cast<std::size_t*>(at - sizeof(std::size_t));
  g_live_bytes.fetch_sub(static_cast<int64_t>(size), std::memory_order_relaxed);
  std::free(at - header_for(alignment));
}

constexpr std::size_t kPlain = alignof(std::max_align_t);

std::size_t as_size(std::align_val_t alignment) { return static_cast<std::size_t>(alignment); }

}  // namespace

namespace zolta::bench {

uint64_t allocations() { return g_allocations.load(std::memory_order_relaxed); }

int64_t live_bytes() { return g_live_bytes.load(std::memory_order_relaxed); }

}  // namespace zolta::bench

void* operator new(std::size_t size) { return counted_new_or_throw(size, kPlain); }
void* operator new[](std::size_t size) { return counted_new_or_throw(size, kPlain); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return counted_new(size, kPlain); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return counted_new(size, kPlain); }
void* operator new(std::size_t size, std::align_val_t alignment) {
  return counted_new_or_throw(size, as_size(alignment));
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
  return counted_new_or_throw(size, as_size(alignment));
}
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  return counted_new(size, as_size(alignment));
}
void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  return counted_new(size, as_size(alignment));
}

void operator delete(void* p) noexcept { counted_delete(p, kPlain); }
void operator delete[](void* p) noexcept { counted_delete(p, kPlain); }
void operator delete(void* p, std::size_t) noexcept { counted_delete(p, kPlain); }
void operator delete[](void* p, std::size_t) noexcept { counted_delete(p, kPlain); }
void operator delete(void* p, const std::nothrow_t&) noexcept { counted_delete(p, kPlain); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { counted_delete(p, kPlain); }
void operator delete(void* p, std::align_val_t alignment) noexcept { counted_delete(p, as_size(alignment)); }
void operator delete[](void* p, std::align_val_t alignment) noexcept { counted_delete(p, as_size(alignment)); }
void operator delete(void* p, std::size_t, std::align_val_t alignment) noexcept {
  counted_delete(p, as_size(alignment));
}
void operator delete[](void* p, std::size_t, std::align_val_t alignment) noexcept {
  counted_delete(p, as_size(alignment));
}
void operator delete(void* p, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  counted_delete(p, as_size(alignment));
}
void operator delete[](void* p, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  counted_delete(p, as_size(alignment));
}
