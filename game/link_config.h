// The game's configuration file set up for a race over the serial cable: the copy of
// CONFIG.BIN that makes the game use its serial port for the second player.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace zolta::game {

// The bytes with the little-endian words 0 and 1 set to 4, word 2 to 28 and word 9 to
// 4; empty when fewer than 20 bytes are given.
std::vector<uint8_t> link_config(std::span<const uint8_t> config);

}  // namespace zolta::game
