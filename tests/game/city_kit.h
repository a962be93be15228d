// Helpers of the city-map tests: the fake game's city built straight into guest memory,
// a distinctive map unlike it, and the little-endian words of the data segment.
#pragma once

#include <cstdint>

#include "game/city_map.h"
#include "host/memory.h"

namespace zolta::game::testing {

inline uint16_t data_word(const host::Memory& memory, uint16_t offset) {
  return static_cast<uint16_t>(memory.data[data_linear(offset)] | memory.data[data_linear(offset) + 1] << 8);
}

inline void put_word(host::Memory& memory, uint16_t offset, uint16_t value) {
  memory.data[data_linear(offset)] = static_cast<uint8_t>(value);
  memory.data[data_linear(offset) + 1] = static_cast<uint8_t>(value >> 8);
}

// The city that city_game.asm builds: big tile t shows design t mod 12, ground 7 (9 for
// the northern row), cell c of design d has type 10h d + 7 and elevation c and 3.
inline void build_original_city(host::Memory& memory) {
  for (int t = 0; t < kBigTiles; ++t) {
    put_word(memory, static_cast<uint16_t>(kMapDesignWords + 2 * t), static_cast<uint16_t>(kMapDesigns + 0x200 * (t % 12)));
    memory.data[data_linear(static_cast<uint16_t>(kMapGround + t))] = t < 20 ? 7 : 9;
  }
  put_word(memory, kMapWidth, 5);
  put_word(memory, kMapHeight, 5);
  for (int d = 0; d < kDesigns; ++d) {
    for (int c = 0; c < kDesignCells; ++c) {
      const uint32_t at = kMapDesignsLinear + 0x200u * d + 2u * c;
      memory.data[at] = static_cast<uint8_t>(0x10 * d + 7);
      memory.data[at + 1] = static_cast<uint8_t>(c & 3);
    }
  }
}

// A map whose every design choice, ground and cell type differs from the original's: big
// tile t shows design (7 t + 3) mod 12, ground 13 (passed through unchanged); cell c of
// design d has type d + 1 (its colour in the fake game's picture) in the northern half
// of the design (c >= 128) and 20h + d in the southern, elevation (c + d) mod 16.
inline CityMap distinctive_map(std::string name = "Bayside") {
  CityMap map;
  map.name = std::move(name);
  for (int t = 0; t < kBigTiles; ++t) {
    map.layout[t] = static_cast<uint8_t>((7 * t + 3) % 12);
    map.ground[t] = 13;
  }
  for (int d = 0; d < kDesigns; ++d) {
    for (int c = 0; c < kDesignCells; ++c) {
      map.designs[d][c] = {static_cast<uint8_t>(c >= 128 ? d + 1 : 0x20 + d), static_cast<uint8_t>((c + d) % 16)};
    }
  }
  return map;
}

}  // namespace zolta::game::testing
