// The no-freeway tests' fake game: booted but not started, with the original city built
// into its memory, and its stand-ins called one at a time with a return to 4009:E800.
#pragma once

#include <cstdint>
#include <filesystem>
#include <utility>
#include <vector>

#include "city_kit.h"
#include "game/no_freeway_points.h"
#include "game/no_freeways.h"
#include "support/game_machine.h"

namespace zolta::game::testing {

// Data words of nofreeway_game.asm.
inline constexpr uint16_t kTrace = 0x0010;
inline constexpr uint16_t kSeenAx = 0x0012;
inline constexpr uint16_t kSeenBp = 0x0014;
inline constexpr uint16_t kLogPtr = 0x0016;
inline constexpr uint16_t kLog = 0x0100;
inline constexpr uint16_t kRules = 0x0400;
inline constexpr uint16_t kRouteList = 0x0600;
inline constexpr uint16_t kStop = 0xE800;

struct NoFreewayGame {
  explicit NoFreewayGame(bool install = true) {
    build_original_city(machine().memory);
    machine().cpu.add_watch(kCodeLinear + kStop, [](host::Cpu& c) { c.stop = true; });
    if (install) install_no_freeways(machine());
  }

  host::Machine& machine() { return *game.machine; }
  host::Memory& memory() { return game.machine->memory; }
  uint16_t word(uint16_t offset) { return data_word(memory(), offset); }
  void put(uint16_t offset, uint16_t value) { put_word(memory(), offset, value); }

  // Runs the code at 4009:offset with the given registers set until it returns.
  void call(uint16_t offset, uint16_t ax = 0, uint16_t bx = 0, uint16_t si = 0, uint16_t bp = 0) {
    call_on(machine().cpu, offset, ax, bx, si, bp);
  }

  static void call_on(host::Cpu& cpu, uint16_t offset, uint16_t ax, uint16_t bx, uint16_t si, uint16_t bp) {
    host::Registers& r = cpu.regs;
    r.cs = kCodeSegment;
    r.ds = kDataSegment;
    r.es = kDataSegment;
    r.ss = 0x1100;
    r.sp = 0x1000;
    r.flags = 2;
    r.ax = ax;
    r.bx = bx;
    r.si = si;
    r.bp = bp;
    cpu.halted = false;
    cpu.push16(kStop);
    r.ip = offset;
    cpu.run(5'000'000);
  }

  // The traffic pass's log: (road word, 843Ah word) of each entry it reached.
  std::vector<std::pair<uint16_t, uint16_t>> log() {
    std::vector<std::pair<uint16_t, uint16_t>> pairs;
    for (uint16_t at = 0; at < word(kLogPtr); at += 4) {
      pairs.emplace_back(word(static_cast<uint16_t>(kLog + at)), word(static_cast<uint16_t>(kLog + at + 2)));
    }
    return pairs;
  }

  zolta::testing::GameMachine game{std::filesystem::path(ZOLTA_FIXTURE_DIR) / "NOFREEWAY_GAME.EXE"};
};

}  // namespace zolta::game::testing
