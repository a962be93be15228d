// extract_bench: times the city extraction on the city game (tests/fixtures/city_game.inc)
// widened to 5 x 5 big tiles, whose cells draw routines that follow the camera's
// position as well as constant, detail-dependent, face-tested and model routines.
// Prints extract_ms, the number of sandbox runs and the runs per second (best of three).
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "enhanced/extract.h"
#include "tests/enhanced/city_game.h"

namespace {

using namespace zolta::enhanced;
using namespace zolta::enhanced::testing;

constexpr uint32_t kDs = 0x224A0;

void poke16(std::vector<uint8_t>& m, uint32_t at, uint16_t v) {
  m[at] = static_cast<uint8_t>(v & 0xFF);
  m[at + 1] = static_cast<uint8_t>(v >> 8);
}

bool load(std::vector<uint8_t>& memory) {
  std::ifstream in(ZOLTA_CITY_GAME, std::ios::binary);
  const std::vector<uint8_t> exe((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (exe.size() < 32) return false;
  const size_t header = static_cast<size_t>(exe[8] | exe[9] << 8) * 16;
  for (size_t i = header; i < exe.size() && 0x10000 + i - header < memory.size(); ++i)
    memory[0x10000 + i - header] = exe[i];
  return true;
}

}  // namespace

int main() {
  std::vector<uint8_t> memory(0x100000, 0);
  if (!load(memory)) {
    std::fprintf(stderr, "extract_bench: cannot read %s\n", ZOLTA_CITY_GAME);
    return 1;
  }
  // 5 x 5 big tiles: tile 0 keeps its compound cells, the others are all type 1.
  poke16(memory, kDs + 0x856F, 5);
  poke16(memory, kDs + 0x8571, 5);
  for (int t = 0; t < 25; ++t) {
    poke16(memory, kDs + 0x8524 + 2 * t, t == 0 ? 0xD000 : 0xD200);
    memory[kDs + 0x8556 + t] = static_cast<uint8_t>(t);
  }
  // Type 1 draws a camera-following set of routines.
  const uint16_t list0[] = {kCamera, kToggle, kDetail, kFlagB, kCull, kReorder, kYawFixed, kYawCamera, kYawStored};
  uint32_t at = kDs + 0xE400;
  poke16(memory, kDs + 0x9D73 + 2, 0xE400);
  memory[at++] = 2;
  memory[at++] = 0;
  for (uint16_t id : list0) {
    poke16(memory, at, id);
    poke16(memory, at + 2, 512);
    poke16(memory, at + 4, 512);
    poke16(memory, at + 6, 0);
    at += 8;
  }
  poke16(memory, at, 0xFFFF);
  poke16(memory, at + 2, kModel);
  for (int k = 1; k < 4; ++k) poke16(memory, at + 2 + 2 * k, 0);
  poke16(memory, at + 10, 0xFFFF);

  double best_ms = 0;
  uint64_t runs = 0;
  for (int attempt = 0; attempt < 3; ++attempt) {
    World world;
    std::string error;
    if (!extract_world(memory.data(), world, error)) {
      std::fprintf(stderr, "extract_bench: %s\n", error.c_str());
      return 1;
    }
    if (attempt == 0 || world.extract_ms < best_ms) best_ms = world.extract_ms;
    runs = world.probe_runs;
    if (attempt == 0)
      std::printf("city 5 x 5: %d cell types, %d routines (%d positional), %d variants, %d compounds\n",
                  world.cell_type_count, world.routine_count, world.positional_routine_count, world.variant_count,
                  static_cast<int>(world.compounds.size()));
  }
  std::printf("extract_ms %.1f\n", best_ms);
  std::printf("probe runs %llu\n", static_cast<unsigned long long>(runs));
  std::printf("runs per second %.0f\n", best_ms > 0 ? runs * 1000.0 / best_ms : 0.0);
  std::printf("aim: under 1000 ms: %s\n", best_ms < 1000 ? "met" : "missed");
  return 0;
}
