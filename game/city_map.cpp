/*
 * Moves the city map between the guest's data segment and a CityMap value. Reading checks the two
 * size words and each big tile's design pointer, so memory without a city gives a reason instead
 * of a map. Writing turns the design numbers back into pointers. Installation joins both in a
 * watch: there a read serves as the test that a city is in memory, its result is dropped, and the
 * kept copy is written over it.
 */
#include "game/city_map.h"

#include <algorithm>

namespace zolta::game {
namespace {

uint16_t data_word(const host::Memory& memory, uint16_t offset) {
  const uint32_t at = data_linear(offset);
  return static_cast<uint16_t>(memory.data[at] | memory.data[at + 1] << 8);
}

}  // namespace

bool CityMap::layout_valid() const {
  return std::all_of(layout.begin(), layout.end(), [](uint8_t d) { return d < kDesigns; });
}

std::optional<CityMap> CityMap::read(host::Memory& memory, std::string& error) {
  if (data_word(memory, kMapWidth) != 5 || data_word(memory, kMapHeight) != 5) {
    error = "the map isn't the original's 5 x 5 big tiles (or ZOLTA.EXE hasn't started yet)";
    return std::nullopt;
  }
  CityMap map;
  for (int t = 0; t < kBigTiles; ++t) {
    const uint16_t p = data_word(memory, static_cast<uint16_t>(kMapDesignWords + 2 * t));
    // Together the tests admit just 8573h + 200h x d for d from 0 to 11: 8973h gives 400h / 200h =
    // design 2, while 9D73h is already the cell-type table.
    if (p < kMapDesigns || (p - kMapDesigns) % kDesignBytes != 0 || p >= kCellTypeTable) {
      error = "big tile " + std::to_string(t) + " doesn't point at one of the 12 designs";
      return std::nullopt;
    }
    map.layout[t] = static_cast<uint8_t>((p - kMapDesigns) / kDesignBytes);
    map.ground[t] = memory.data[data_linear(static_cast<uint16_t>(kMapGround + t))];
  }
  for (int d = 0; d < kDesigns; ++d) {
    const uint32_t base = kMapDesignsLinear + static_cast<uint32_t>(kDesignBytes * d);
    for (int c = 0; c < kDesignCells; ++c) {
      map.designs[d][c] = {memory.data[base + 2 * c], memory.data[base + 2 * c + 1]};
    }
  }
  return map;
}

bool CityMap::write(host::Memory& memory) const {
  // Checked before the first write8, so a refused map leaves memory untouched.
  if (!layout_valid()) return false;
  for (int t = 0; t < kBigTiles; ++t) {
    const uint32_t word = kMapDesignWordsLinear + 2u * static_cast<uint32_t>(t);
    memory.write8(word, kMapDesigns & 0xFF);
    // A design is 200h bytes, so the low byte stays 73h and the high byte grows by 2 per design:
    // design 3 gives 85h + 6 = 8Bh, the word 8B73h.
    memory.write8(word + 1, static_cast<uint8_t>((kMapDesigns >> 8) + 2 * layout[t]));
    memory.write8(kMapGroundLinear + static_cast<uint32_t>(t), ground[t]);
  }
  for (int d = 0; d < kDesigns; ++d) {
    const uint32_t base = kMapDesignsLinear + static_cast<uint32_t>(kDesignBytes * d);
    for (int c = 0; c < kDesignCells; ++c) {
      memory.write8(base + 2 * c, designs[d][c].type);
      memory.write8(base + 2 * c + 1, designs[d][c].elevation);
    }
  }
  return true;
}

int CityMap::sharing(int design) const {
  return static_cast<int>(std::count(layout.begin(), layout.end(), design));
}

bool install_city_map(host::Machine& machine, const CityMap& map) {
  if (!map.layout_valid()) return false;
  machine.cpu.add_watch(kGameStartLinear, [copy = map](host::Cpu& cpu) {
    std::string ignored;
    if (CityMap::read(cpu.memory, ignored)) copy.write(cpu.memory);
  });
  return true;
}

}  // namespace zolta::game
