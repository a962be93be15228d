// Helpers of the Enhanced view tests: the city game's memory image as the machine
// loads it, and the city game booted in a whole machine.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "host/machine.h"
#include "support/game_machine.h"
#include "tests/enhanced/city_game.h"

namespace zolta::enhanced::testing {

inline std::filesystem::path city_game_exe() { return std::filesystem::path(ZOLTA_FIXTURE_DIR) / "CITY_GAME.EXE"; }

// 1 MiB of guest memory holding the city game's load module at segment 1000h, as the
// machine loads it (the object routines and tables need no relocation).
inline std::vector<uint8_t> city_image() {
  std::ifstream in(city_game_exe(), std::ios::binary);
  const std::vector<uint8_t> exe((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<uint8_t> memory(0x100000, 0);
  if (exe.size() < 32) return memory;
  const size_t header = static_cast<size_t>(exe[8] | exe[9] << 8) * 16;
  for (size_t i = header; i < exe.size() && 0x10000 + i - header < memory.size(); ++i)
    memory[0x10000 + i - header] = exe[i];
  return memory;
}

inline void poke16(std::vector<uint8_t>& memory, uint32_t linear, uint16_t value) {
  memory[linear] = static_cast<uint8_t>(value & 0xFF);
  memory[linear + 1] = static_cast<uint8_t>(value >> 8);
}

inline constexpr uint32_t ds_linear(uint16_t offset) { return 0x224A0u + offset; }
inline constexpr uint32_t code_linear(uint16_t offset) { return 0x40090u + offset; }

// The city game booted (not run) in a machine of its own temporary game folder.
struct CityMachine : zolta::testing::GameMachine {
  CityMachine() : GameMachine(city_game_exe()) {}
};

}  // namespace zolta::enhanced::testing
