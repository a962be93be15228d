/*
 * Steps one emulated game through its menus as a state machine driven by repeated calls to poll.
 * CPU watches stamp the time at which each screen's code last ran; step compares those stamps with
 * the last key press, reads the current choice from the game's memory and taps one key towards the
 * wanted one. Each tap queues its release, and poll sends that before anything else may be typed.
 * The run ends in the racing phase, or in the failed phase with a reason in failure.
 */
#include "game/two_player_start.h"

#include <algorithm>
#include <cstdio>

#include "game/two_player_addresses.h"

namespace zolta::game {
namespace {

constexpr std::array<uint32_t, 9> kScreenPoints = {
    two_player::kTitle.linear,   two_player::kCar.linear,    two_player::kLevel.linear,
    two_player::kOpponent.linear, two_player::kCourse.linear, two_player::kSetup.linear,
    two_player::kWaiting.linear, two_player::kWaiting2.linear, two_player::kRaceStart.linear,
};
// Runs parallel to kScreenPoints and gives each point its Screen value. Both waiting points map to
// 6, so nine points fill the eight slots of seen_ns.
constexpr std::array<int, 9> kScreenOfPoint = {0, 1, 2, 3, 4, 5, 6, 6, 7};

}  // namespace

TwoPlayerStart::TwoPlayerStart(host::Machine& machine_in, Role role_in, TwoPlayerSetup setup_in, Own own_in)
    : machine(machine_in), role(role_in), setup(setup_in), own(own_in) {
  // The choices are limited to what the menus offer; a value outside would never match the game's
  // memory, and the keys would go on until a limit ended the phase.
  setup.course = std::clamp(setup.course, 1, 4);
  own.car = std::clamp(own.car, 0, 3);
  own.level = std::clamp(own.level, 0, 2);
  own.opponent = std::clamp(own.opponent, 0, 3);
  for (size_t i = 0; i < kScreenPoints.size(); ++i) {
    const size_t screen = static_cast<size_t>(kScreenOfPoint[i]);
    // The callbacks hold this, so the watches must not outlive the object; the destructor removes
    // them, and copying is deleted.
    watch_ids.push_back(
        machine.cpu.add_watch(kScreenPoints[i], [this, screen](host::Cpu&) { seen_ns[screen] = now(); }));
  }
  watch_ids.push_back(machine.cpu.add_watch(two_player::kReached.linear, [this](host::Cpu&) { reached = true; }));
  phase_ns = now();
}

TwoPlayerStart::~TwoPlayerStart() {
  for (const uint64_t id : watch_ids) machine.cpu.remove_watch(id);
}

const char* TwoPlayerStart::phase_name(Phase phase) {
  static constexpr std::array<const char*, 9> kNames = {
      "title", "car", "level", "opponent", "course", "two-player setup", "waiting for the other game", "starting",
      "racing"};
  const int value = static_cast<int>(phase);
  return value >= 0 && value <= 8 ? kNames[static_cast<size_t>(value)] : "failed";
}

uint8_t TwoPlayerStart::byte_at(uint32_t linear) const { return machine.memory.data[linear]; }

uint16_t TwoPlayerStart::word_at(uint32_t linear) const {
  return static_cast<uint16_t>(machine.memory.data[linear] | machine.memory.data[linear + 1] << 8);
}

bool TwoPlayerStart::second_slot() const { return byte_at(two_player::kSecondSlot.linear) != 0; }

// Only the press is sent here. The release, with bit 7 set, waits in releases until poll finds its
// time has come.
void TwoPlayerStart::tap(uint8_t scan_code) {
  machine.key(scan_code);
  releases.push_back(static_cast<uint8_t>(scan_code | 0x80));
  release_ns = now() + kReleaseNs;
  last_tap_ns = now();
  ++taps;
}

// The screen's code must have run at least 150 ms after the last tap; an earlier sighting may be
// the old screen still running. After a tap at 1000 ms, a sighting at 1100 ms doesn't count and
// one at 1150 ms does. A stamp of 0 means not seen yet.
bool TwoPlayerStart::next_seen(Screen screen) const {
  const uint64_t seen = seen_ns[static_cast<size_t>(screen)];
  return seen != 0 && seen >= last_tap_ns + kSettleNs && now() >= last_tap_ns + kSettleNs;
}

bool TwoPlayerStart::waiting_on(Screen screen) const { return next_seen(screen); }

// Resetting taps makes the tap limits count per phase, and phase_ns restarts the 30-second limit.
void TwoPlayerStart::enter(Phase next) {
  phase = next;
  phase_ns = now();
  taps = 0;
  log(std::string("-> ") + phase_name(next));
}

void TwoPlayerStart::fail(const std::string& reason) {
  // Built before phase changes, so the message names the phase that failed.
  failure = std::string("two-player start: ") + phase_name(phase) + ": " + reason;
  phase = Phase::failed;
  log(failure);
}

void TwoPlayerStart::log(const std::string& text) {
  if (!log_sink) return;
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "%.2fs ", static_cast<double>(now()) / 1e9);
  log_sink(stamp + text);
}

void TwoPlayerStart::poll() {
  if (!releases.empty() && now() >= release_ns) {
    for (const uint8_t code : releases) machine.key(code);
    releases.clear();
  }
  // While a key is still held nothing else happens, so presses never overlap.
  if (phase == Phase::racing || phase == Phase::failed || !releases.empty()) return;
  // The waiting phase has no limit, since its end depends on the other game.
  if (phase != Phase::waiting && now() - phase_ns > kPhaseLimitNs) {
    fail("the game didn't get there");
    return;
  }
  step();
}

void TwoPlayerStart::step() {
  switch (phase) {
    case Phase::title:
      // The game may already be past the title, so later menu screens are accepted as starting
      // points too.
      if (next_seen(Screen::car)) enter(Phase::car);
      else if (waiting_on(Screen::level)) enter(Phase::level);
      else if (waiting_on(Screen::opponent)) enter(Phase::opponent);
      else if (waiting_on(Screen::course)) enter(Phase::course);
      else if (seen_since_phase(Screen::race_start))
        fail("the race has begun: two players must be switched on before it (the start positions)");
      else if (waiting_on(Screen::title)) tap(kSpace);
      return;
    case Phase::car:
      if (next_seen(Screen::level)) {
        enter(Phase::level);
      } else if (waiting_on(Screen::car)) {
        const int car = static_cast<int16_t>(word_at(two_player::kCarChosen.linear));
        // One key per settled sighting: from car 0 to car 3 this taps Right three times, then
        // Enter.
        tap(car < own.car ? kRight : car > own.car ? kLeft : kEnter);
      }
      return;
    case Phase::level:
      if (next_seen(Screen::opponent)) enter(Phase::opponent);
      else if (waiting_on(Screen::level)) tap(byte_at(two_player::kLevelChosen.linear) == own.level ? kEnter : kDown);
      return;
    case Phase::opponent:
      if (next_seen(Screen::course)) {
        enter(Phase::course);
      } else if (waiting_on(Screen::opponent)) {
        // The game stores twice the opponent number, so opponent 3 reads as 6.
        tap(word_at(two_player::kOpponentChosen.linear) == 2 * own.opponent ? kEnter : kRight);
      }
      return;
    case Phase::course:
      if (next_seen(Screen::setup)) {
        // The keys after Esc are timed, 400 ms apart, and not tied to a screen: pending_steps 3
        // and 2 send Right, 1 sends Enter. When the setup screen doesn't follow, the round starts
        // again; at four taps a round, with no Down before them, the limit of 12 stops it after
        // the fourth round.
        enter(Phase::setup);
      } else if (pending_steps > 0 && now() >= last_tap_ns + kStepNs) {
        tap(pending_steps == 1 ? kEnter : kRight);
        --pending_steps;
      } else if (pending_steps == 0 && waiting_on(Screen::course)) {
        if (word_at(two_player::kCourseChosen.linear) != setup.course) {
          tap(kDown);
        } else if (taps > kMaxCourseTaps) {
          fail("the Communications menu didn't open the setup screen");
        } else {
          tap(kEsc);
          pending_steps = 3;
        }
      }
      return;
    case Phase::setup:
      if (next_seen(Screen::setup)) setup_row();
      return;
    case Phase::waiting:
      // The flag alone isn't enough: the course screen must also have run since the wait began, so
      // that Enter has a screen to act on.
      if (byte_at(two_player::kLinked.linear) != 0 && seen_since_phase(Screen::course)) {
        log(std::string("linked; this game starts in the ") + (second_slot() ? "second" : "first") + " position");
        // Entered before the tap, because enter clears the tap count.
        enter(Phase::starting);
        tap(kEnter);
      }
      return;
    case Phase::starting:
      if (seen_since_phase(Screen::race_start)) enter(Phase::racing);
      else if (reached && now() >= last_tap_ns + kStepNs) tap(kEnter);
      return;
    default:
      return;
  }
}

void TwoPlayerStart::setup_row() {
  const unsigned u = word_at(two_player::kSetupCursor.linear);
  // The cursor word is twice the row, so 20 and above would index past the ten-entry tables.
  if (u >= 20) {
    fail("unexpected setup screen row " + std::to_string(u / 2));
    return;
  }
  const size_t r = u / 2;
  const int x = word_at(two_player::kSetupRows.linear + 2 * static_cast<uint32_t>(r)) / 4;
  // Rows 3 to 8 are passed over whatever they show. Row 9, cursor 18, is the last, and Enter there
  // leaves the screen.
  if ((r >= 3 && r <= 8) || x == kWanted[r]) {
    if (u >= 18) {
      tap(kEnter);
      enter(Phase::waiting);
    } else {
      tap(kDown);
    }
    return;
  }
  if (taps > kMaxSetupTaps) {
    fail("the setup screen doesn't take the settings");
    return;
  }
  const int n = kItemCount[r];
  // Distance to the right around a ring of n choices; adding n keeps it from going negative. In
  // row 2, with 3 shown, 7 wanted and n = 7, d is 4 against 3 to the left, so Left is tapped.
  const int d = ((kWanted[r] - x) % n + n) % n;
  tap(d <= n - d ? kRight : kLeft);
}

}  // namespace zolta::game
