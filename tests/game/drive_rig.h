// The fake game that drives the game's way (drive_game.asm) booted in a whole machine,
// with its data-segment variables at hand.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>

#include "host/machine.h"
#include "support/game_machine.h"

namespace zolta::game::testing {

inline constexpr uint32_t kData = 0x224A0;
// The fake game's own counters (drive_game.asm).
inline constexpr uint16_t kFrames = 0x0200, kPolls = 0x0202, kGround = 0x0212;

struct DriveGame {
  explicit DriveGame(uint64_t cpu_hz = 12'000'000)
      : game(std::filesystem::path(ZOLTA_FIXTURE_DIR) / "DRIVE_GAME.EXE", cpu_hz), machine(game.machine) {}

  zolta::testing::GameMachine game;
  std::unique_ptr<host::Machine>& machine;

  int16_t word(uint16_t offset) const {
    const auto& d = machine->memory.data;
    return static_cast<int16_t>(d[kData + offset] | d[kData + offset + 1] << 8);
  }
  void poke(uint16_t offset, int value) {
    machine->memory.write8(kData + offset, static_cast<uint8_t>(value));
    machine->memory.write8(kData + offset + 1, static_cast<uint8_t>(value >> 8));
  }
  void poke8(uint16_t offset, int value) { machine->memory.write8(kData + offset, static_cast<uint8_t>(value)); }
  double x() const { return word(0x2D57) * 32768.0 + static_cast<uint16_t>(word(0x2D35)); }
  double y() const { return word(0x2D59) * 32768.0 + static_cast<uint16_t>(word(0x2D37)); }

  // Runs until the emulated time reaches at_ns.
  void run_to(uint64_t at_ns) {
    while (machine->fatal.empty() && !machine->dos.exited && machine->emulated_ns() < at_ns) {
      machine->run_for(std::min<uint64_t>(10'000'000, at_ns - machine->emulated_ns()));
    }
    ASSERT_EQ(machine->fatal, "");
  }
};

}  // namespace zolta::game::testing
