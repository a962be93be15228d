// Far freeway spawns: the game places new freeway traffic close ahead; two watches
// change the values its placement code uses so that new cars appear farther away.
//
// 51299h: CX = CX + 9 (16-bit, wrapping)      51262h: CX = (CX AND 1) OR 6
#pragma once

#include <cstdint>

#include "host/cpu.h"

namespace zolta::game {

inline constexpr uint32_t kSpawnDistance = 0x51299;
inline constexpr uint32_t kSpawnSlot = 0x51262;

// Adds the two watches to the CPU for its life.
void install_far_freeway_spawns(host::Cpu& cpu);

}  // namespace zolta::game
