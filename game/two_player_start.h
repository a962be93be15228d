// Types the menu keys into one emulated game until it races the other game over the
// cable: title, car, level, opponent, course, the Communications menu's two-player
// setup screen, the wait for the other game, and the start.
//
// Screens are told apart by watches on their code (two_player_addresses.h); keys are
// PC/XT scan codes: Space 39h, Enter 1Ch, Esc 01h, Left 4Bh, Right 4Dh, Down 50h,
// each released (code | 80h) 100 ms after its press.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "game/two_player_setup.h"
#include "host/machine.h"

namespace zolta::game {

class TwoPlayerStart {
 public:
  enum class Role : int { host = 0, guest = 1 };
  enum class Phase : int {
    title = 0,
    car = 1,
    level = 2,
    opponent = 3,
    course = 4,
    setup = 5,
    waiting = 6,
    starting = 7,
    racing = 8,
    failed = 9,
  };
  enum class Screen : int { title = 0, car, level, opponent, course, setup, waiting, race_start };
  struct Own {
    int car = 0;
    int level = 0;
    int opponent = 0;
  };

  static constexpr uint8_t kSpace = 0x39;
  static constexpr uint8_t kEnter = 0x1C;
  static constexpr uint8_t kEsc = 0x01;
  static constexpr uint8_t kLeft = 0x4B;
  static constexpr uint8_t kRight = 0x4D;
  static constexpr uint8_t kDown = 0x50;

  static constexpr uint64_t kReleaseNs = 100'000'000;
  static constexpr uint64_t kSettleNs = 150'000'000;
  static constexpr uint64_t kStepNs = 400'000'000;
  static constexpr uint64_t kPhaseLimitNs = 30'000'000'000;
  static constexpr int kMaxCourseTaps = 12;
  static constexpr int kMaxSetupTaps = 60;
  static constexpr int kRows = 10;
  // The value each setup row must show (rows 3-8 are left alone) and its choices.
  static constexpr std::array<int, kRows> kWanted = {1, 1, 7, 0, 0, 0, 0, 0, 0, 1};
  static constexpr std::array<int, kRows> kItemCount = {2, 2, 7, 2, 2, 2, 2, 2, 2, 2};

  TwoPlayerStart(host::Machine& machine, Role role, TwoPlayerSetup setup, Own own);
  ~TwoPlayerStart();
  TwoPlayerStart(const TwoPlayerStart&) = delete;
  TwoPlayerStart& operator=(const TwoPlayerStart&) = delete;

  void poll();
  void tap(uint8_t scan_code);
  void enter(Phase phase);
  void fail(const std::string& reason);
  void log(const std::string& text);
  bool waiting_on(Screen screen) const;
  bool second_slot() const;
  static const char* phase_name(Phase phase);

  std::function<void(const std::string&)> log_sink;
  host::Machine& machine;
  Role role;
  TwoPlayerSetup setup;
  Own own;
  Phase phase = Phase::title;
  std::string failure;
  std::array<uint64_t, 8> seen_ns{};
  uint64_t last_tap_ns = 0;
  uint64_t phase_ns = 0;
  int taps = 0;
  int pending_steps = 0;
  bool reached = false;
  std::vector<uint8_t> releases;
  uint64_t release_ns = 0;
  std::vector<uint64_t> watch_ids;

 private:
  uint64_t now() const { return machine.emulated_ns(); }
  uint8_t byte_at(uint32_t linear) const;
  uint16_t word_at(uint32_t linear) const;
  // The screen's code ran after the last key had time to act.
  bool next_seen(Screen screen) const;
  bool seen_since_phase(Screen screen) const { return seen_ns[static_cast<size_t>(screen)] >= phase_ns && seen_ns[static_cast<size_t>(screen)] != 0; }
  void step();
  void setup_row();
};

}  // namespace zolta::game
