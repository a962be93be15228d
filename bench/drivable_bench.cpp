// Host time and peak memory of find_drivable on a city of walled blocks: every cell
// holds a building box, with gaps for the streets, so the grid falls into many regions.
// It prints the milliseconds (best of three) and the most bytes held at once during the
// search, beside the aim: the 5120 x 5120 byte grid and int regions plus the fill stack.
#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "game/collision.h"

namespace {

std::atomic<long long> g_bytes{0};
std::atomic<long long> g_peak{0};

void* counted(std::size_t size) {
  void* p = std::malloc(size == 0 ? 1 : size);
  if (p == nullptr) throw std::bad_alloc();
  const long long now = g_bytes += static_cast<long long>(malloc_usable_size(p));
  long long peak = g_peak.load();
  while (now > peak && !g_peak.compare_exchange_weak(peak, now)) {
  }
  return p;
}

void uncounted(void* p) {
  if (p == nullptr) return;
  g_bytes -= static_cast<long long>(malloc_usable_size(p));
  std::free(p);
}

}  // namespace

void* operator new(std::size_t size) { return counted(size); }
void* operator new[](std::size_t size) { return counted(size); }
void operator delete(void* p) noexcept { uncounted(p); }
void operator delete[](void* p) noexcept { uncounted(p); }
void operator delete(void* p, std::size_t) noexcept { uncounted(p); }
void operator delete[](void* p, std::size_t) noexcept { uncounted(p); }

namespace {

using zolta::game::CityMap;
using zolta::game::data_linear;
using zolta::host::Memory;

void put_word(Memory& memory, uint16_t offset, uint16_t value) {
  memory.data[data_linear(offset)] = static_cast<uint8_t>(value);
  memory.data[data_linear(offset) + 1] = static_cast<uint8_t>(value >> 8);
}

// Cell type t (1-255) holds box list t: a building of (t mod 7 + 1) x 200 units square in
// the cell's middle, or one covering the whole cell for every fourth type. Every fourth
// row and column of cells is such a wall, so the city falls into 400 closed yards of
// 3 x 3 cells with streets (type 0, no boxes) and small buildings.
void build_city(Memory& memory, CityMap& map) {
  for (int type = 0; type < 256; ++type) {
    const auto data = static_cast<uint16_t>(0x1000 + 0x10 * type);
    put_word(memory, static_cast<uint16_t>(zolta::game::kCellTypeTable + 2 * type), data);
    memory.data[data_linear(static_cast<uint16_t>(data + 1))] = static_cast<uint8_t>(type);
    const auto list = static_cast<uint16_t>(0x2000 + 0x10 * type);
    put_word(memory, static_cast<uint16_t>(zolta::game::kBoxListTable + 2 * type), list);
    const int half = type % 4 == 0 ? 1100 : (type % 7 + 1) * 100;
    put_word(memory, list, type == 0 ? 0xFFFF : static_cast<uint16_t>(1024 - half));
    put_word(memory, static_cast<uint16_t>(list + 2), static_cast<uint16_t>(1024 - half));
    put_word(memory, static_cast<uint16_t>(list + 4), static_cast<uint16_t>(1024 + half));
    put_word(memory, static_cast<uint16_t>(list + 6), static_cast<uint16_t>(1024 + half));
    put_word(memory, static_cast<uint16_t>(list + 8), 0xFFFF);
  }
  for (int t = 0; t < 25; ++t) map.layout[t] = static_cast<uint8_t>(t % 12);
  for (int d = 0; d < 12; ++d) {
    for (int c = 0; c < 256; ++c) {
      const bool wall = (c / 16) % 4 == 0 || (c % 16) % 4 == 0;
      map.designs[d][c].type = static_cast<uint8_t>(wall ? 4 : c % 2 == 0 ? 0 : 1 + (c + d) % 3);
    }
  }
}

}  // namespace

int main() {
  auto memory = std::make_unique<Memory>();
  CityMap map;
  build_city(*memory, map);
  double best_ms = 1e30;
  long long peak_bytes = 0;
  size_t regions = 0;
  long long result_bytes = 0;
  for (int run = 0; run < 3; ++run) {
    const long long before = g_bytes.load();
    g_peak = before;
    const auto start = std::chrono::steady_clock::now();
    const zolta::game::DrivableMap drivable = zolta::game::find_drivable(*memory, map, 64);
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    best_ms = std::min(best_ms, ms);
    peak_bytes = g_peak.load() - before;
    result_bytes = g_bytes.load() - before;
    regions = drivable.sizes.size();
  }
  const long long grid = 5120LL * 5120;
  const long long aim = grid + grid * static_cast<long long>(sizeof(int));
  std::printf("find_drivable: %.1f ms (best of 3), %zu regions\n", best_ms, regions);
  std::printf("peak bytes held: %lld (aim: grid %lld + regions %lld = %lld, plus the fill stack; over the aim: %lld)\n",
              peak_bytes, grid, grid * static_cast<long long>(sizeof(int)), aim, peak_bytes - aim);
  std::printf("bytes held by the result: %lld\n", result_bytes);
  return 0;
}
