// The smooth renderer's tests: the smooth fake game booted in a machine, and the
// guest words the renderer reads and writes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

#include "game/smooth_addresses.h"
#include "game/smooth_renderer.h"
#include "host/ega.h"
#include "support/game_machine.h"

namespace zolta::game::testing {

inline std::filesystem::path smooth_game_exe() { return std::filesystem::path(ZOLTA_FIXTURE_DIR) / "SMOOTH_GAME.EXE"; }

// Data-segment words of the fake game (see smooth_game.asm).
inline constexpr uint16_t kRunaway = 0x0100;
inline constexpr uint16_t kHorizonRows = 0x0102;
inline constexpr uint16_t kSkippedCalls = 0x0104;
inline constexpr uint16_t kFramesDrawn = 0x0106;

inline uint16_t data_word(const std::vector<uint8_t>& memory, uint16_t offset) {
  const uint32_t at = smooth::kDataBase + offset;
  return static_cast<uint16_t>(memory[at] | memory[at + 1] << 8);
}

inline void poke_data(host::Machine& machine, uint16_t offset, uint16_t value) {
  machine.memory.write8(smooth::kDataBase + offset, static_cast<uint8_t>(value & 0xFF));
  machine.memory.write8(smooth::kDataBase + offset + 1, static_cast<uint8_t>(value >> 8));
}

inline void poke_linear(host::Machine& machine, uint32_t linear, uint16_t value) {
  machine.memory.write8(linear, static_cast<uint8_t>(value & 0xFF));
  machine.memory.write8(linear + 1, static_cast<uint8_t>(value >> 8));
}

// The first column in rows 40-59 drawn in the car's colour (12), or -1.
inline int car_column(const host::Ega::Frame& frame) {
  if (frame.width == 0) return -1;
  for (int x = 0; x < frame.width; ++x) {
    if (frame.pixels[static_cast<size_t>(50 * frame.width + x)] == 12) return x;
  }
  return -1;
}

// Runs the game until the renderer has taken `count` more snapshots.
inline void run_frames(zolta::testing::GameMachine& game, const SmoothRenderer& renderer, uint64_t count) {
  const uint64_t target = renderer.game_frames() + count;
  for (int i = 0; i < 400 && renderer.game_frames() < target; ++i) game.run_ms(10);
  game.run_ms(20);  // the frame's drawing ends a few milliseconds after its snapshot
}

}  // namespace zolta::game::testing
