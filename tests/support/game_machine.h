// A whole emulated PC booted on a fake game: a game folder holding the fixture as
// ZOLTA.EXE and a save folder, both temporary, for tests of code that hooks the game.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

#include "host/machine.h"
#include "support/temp_dir.h"

namespace zolta::testing {

struct GameMachine {
  explicit GameMachine(const std::filesystem::path& exe, uint64_t cpu_hz = 12'000'000) {
    std::filesystem::create_directories(dir / "game");
    std::filesystem::create_directories(dir / "save");
    std::filesystem::copy_file(exe, dir / "game" / "ZOLTA.EXE");
    host::MachineConfig config;
    config.game_dir = dir / "game";
    config.save_dir = dir / "save";
    config.cpu_hz = cpu_hz;
    machine = std::make_unique<host::Machine>(config);
    std::string error;
    if (!machine->boot(error)) throw std::runtime_error("boot: " + error);
  }

  // Runs the game for `ms` emulated milliseconds; throws when it stopped on a fault.
  void run_ms(uint64_t ms) {
    machine->run_for(ms * 1'000'000);
    if (!machine->fatal.empty()) throw std::runtime_error("fault: " + machine->fatal);
  }

  TempDir dir{"zolta-game"};
  std::unique_ptr<host::Machine> machine;
};

}  // namespace zolta::testing
