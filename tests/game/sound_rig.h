// The sound tests' fake game (sound_game.asm) booted in a whole machine, with its
// mailbox: a stand-in is called at its own address and run until it has returned.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "game/sound_events.h"
#include "host/machine.h"
#include "support/temp_dir.h"

namespace zolta::game::testing {

inline constexpr uint32_t kMailbox = kDataBase + 0x200;  // call, AX, SI, done count
inline constexpr uint16_t kCallFar = 0xFFFF;             // the mailbox's call of 501D:0009

inline std::filesystem::path sound_game_exe() {
  return std::filesystem::path(ZOLTA_FIXTURE_DIR) / "SOUND_GAME.EXE";
}

struct SoundGame {
  explicit SoundGame(uint64_t cpu_hz = 12'000'000) {
    std::filesystem::create_directories(tmp / "Game");
    std::filesystem::copy_file(sound_game_exe(), tmp.path() / "Game" / "ZOLTA.EXE");
    host::MachineConfig config;
    config.game_dir = tmp.path() / "Game";
    config.save_dir = tmp.path() / "save";
    config.cpu_hz = cpu_hz;
    machine = std::make_unique<host::Machine>(config);
    std::string error;
    if (!machine->boot(error)) ADD_FAILURE() << error;
    run_ms(30);  // the timer hooked, the mailbox watched
  }

  void poke8(uint32_t linear, uint8_t value) { machine->memory.write8(linear, value); }
  void poke16(uint32_t linear, uint16_t value) {
    poke8(linear, static_cast<uint8_t>(value));
    poke8(linear + 1, static_cast<uint8_t>(value >> 8));
  }
  uint16_t peek16(uint32_t linear) const {
    return static_cast<uint16_t>(machine->memory.data[linear] | machine->memory.data[linear + 1] << 8);
  }

  void run_ms(double ms) {
    machine->run_for(static_cast<uint64_t>(ms * 1e6));
    machine->take_audio(audio);
    ASSERT_EQ(machine->fatal, "");
  }

  // Calls the routine at CS:offset (kCallFar: linear 501D9h) with AX and SI and runs
  // until it has returned.
  void call(uint16_t offset, uint16_t ax = 0, uint16_t si = 0) {
    const uint16_t done = peek16(kMailbox + 6);
    poke16(kMailbox + 2, ax);
    poke16(kMailbox + 4, si);
    poke16(kMailbox, offset);
    for (int i = 0; i < 400 && peek16(kMailbox + 6) == done; ++i) run_ms(5);
    ASSERT_NE(peek16(kMailbox + 6), done) << "the call of " << std::hex << offset << " did not return";
  }

  zolta::testing::TempDir tmp{"zolta-sound"};
  std::unique_ptr<host::Machine> machine;
  std::vector<int16_t> audio;
};

}  // namespace zolta::game::testing
