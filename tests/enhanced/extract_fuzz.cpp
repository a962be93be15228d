// Fuzz target: the city extraction on random city data behind valid fingerprints. The
// input replaces the map size, tile designs, ground colours, cell-type records and the
// model table of the city game's image; routine ids in the records are mapped onto the
// city game's quick routines so that every input probes in bounded time. The image and
// the sandbox CPU are made once; each input starts from a fresh copy of the image.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "enhanced/extract.h"
#include "enhanced/game_addresses.h"
#include "enhanced/tracer.h"
#include "tests/enhanced/city_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zolta::enhanced;
  using namespace zolta::enhanced::testing;
  static const std::vector<uint8_t> base = city_image();
  static std::vector<uint8_t> memory = base;
  static Tracer sandbox(base.data());
  static const uint16_t kRoutines[] = {kConst, kDetail, kFlagB, kModel, kCaller, kCull,
                                       kReorder, kYawFixed, kYawCamera, kYawStored, kModel59, kUnhooked};
  size_t at = 0;
  auto next = [&]() -> uint8_t { return at < size ? data[at++] : 0; };
  // Map size (small), tile pointers and ground.
  poke16(memory, ds_linear(0x856F), next() % 7);
  poke16(memory, ds_linear(0x8571), next() % 4);
  for (int t = 0; t < 25; ++t) {
    memory[ds_linear(0x8556) + t] = next();
    poke16(memory, ds_linear(static_cast<uint16_t>(0x8524 + 2 * t)), static_cast<uint16_t>(0xD000 + next() * 2));
  }
  // Designs: types 0-7 at random heights.
  for (int i = 0; i < 1024 && at < size; i += 2) {
    memory[ds_linear(0xD000) + i] = next() & 7;
    memory[ds_linear(0xD000) + i + 1] = next();
  }
  // Records of types 0-7 at DS:E100 + 64 t: bytes as given, routine words mapped.
  for (int t = 0; t < 8; ++t) poke16(memory, ds_linear(static_cast<uint16_t>(0x9D73 + 2 * t)), static_cast<uint16_t>(0xE100 + 64 * t));
  for (int i = 0; i < 512; ++i) memory[ds_linear(0xE100) + i] = next();
  // Both lists of each record are walked as the extraction walks them (8-byte entries,
  // FFFFh ends a list and list 1 follows it), so that no routine word escapes the mapping.
  for (int t = 0; t < 8; ++t) {
    uint16_t offset = static_cast<uint16_t>(0xE100 + 64 * t + 2);
    for (int list = 0; list < 2; ++list) {
      for (int e = 0; e <= 64; ++e) {
        const uint32_t linear = ds_linear(offset);
        const uint16_t word = static_cast<uint16_t>(memory[linear] | memory[linear + 1] << 8);
        offset = static_cast<uint16_t>(offset + (word == 0xFFFF ? 2 : 8));
        if (word == 0xFFFF) break;
        poke16(memory, linear, kRoutines[word % std::size(kRoutines)]);
      }
    }
  }
  // The model table and model data: the rest of the input.
  for (int i = 0; i < 59 * 8 && at < size; ++i) memory[kModelTable + i] = next();
  for (uint32_t i = 0; i < 0x1000 && at < size; ++i) memory[0x345A0 + i] = next();

  World world;
  std::string error;
  extract_world(memory.data(), &sandbox, world, error);
  memory = base;
  // Only the quick routines and what they call were probed: stray code would run for
  // every probe of its routine, up to the sandbox's cycle limit where it never returns.
  std::set<uint16_t> probed_ok(std::begin(kRoutines), std::end(kRoutines));
  for (const Routine& r : world.routines)
    for (const Variant& v : r.variants)
      for (const SubCall& call : v.calls) probed_ok.insert(call.routine);
  for (const Routine& r : world.routines)
    if (probed_ok.count(r.id) == 0) std::abort();
  return 0;
}
