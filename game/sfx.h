// The game's named sounds and their names, by which the sound events, the
// AdLib bank's sections and every sound backend know a sound.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace zolta::game {

enum class Sfx : uint8_t {
  engine = 0,
  garage_rev = 1,
  skid = 2,
  siren = 3,
  title_tune = 4,
  win_tune = 5,
  crash = 6,
  crash_car = 7,
  crash_rail = 8,
  hit_pedestrian = 9,
  gear_grind = 10,
  horn = 11,
  helicopter = 12,
  countdown_beep = 13,
  countdown_go = 14,
  splash = 15,
  thud = 16,
  pulled_over = 17,
  intro_cable_car = 18,
  intro_car = 19,
  intro_logo = 20,
  service_station = 21,
};

inline constexpr int kSfxCount = 22;

// Internal linkage (not inline): the model slots' table is game::kNames too, and two
// inline variables of one name would be merged into one by the linker.
constexpr const char* kNames[kSfxCount] = {
    "engine",         "garage_rev",  "skid",           "siren",          "title_tune",
    "win_tune",       "crash",       "crash_car",      "crash_rail",     "hit_pedestrian",
    "gear_grind",     "horn",        "helicopter",     "countdown_beep", "countdown_go",
    "splash",         "thud",        "pulled_over",    "intro_cable_car", "intro_car",
    "intro_logo",     "service_station",
};

// The sound's name; null for a value outside the table.
inline const char* sfx_name(Sfx sfx) {
  const auto index = static_cast<unsigned>(sfx);
  return index < static_cast<unsigned>(kSfxCount) ? kNames[index] : nullptr;
}

// How the game makes a sound: its sequence player, a noise routine, a sound that the
// game holds on while a condition lasts, or a one-shot cue of its own code.
enum class SfxKind : uint8_t { sequence = 0, noise = 1, cue = 2, held = 3 };

// The kind of a sound; values past the table are sequences.
inline SfxKind sfx_kind(Sfx sfx) {
  constexpr uint8_t kKinds[16] = {1, 1, 1, 1, 1, 3, 3, 2, 2, 2, 2, 2, 2, 2, 2, 2};  // from crash on
  const unsigned value = static_cast<unsigned>(sfx);
  if (value < 6 || value > 21) return SfxKind::sequence;
  return static_cast<SfxKind>(kKinds[value - 6]);
}

// The sound of exactly that name (case matters).
inline std::optional<Sfx> sfx_from_name(std::string_view name) {
  for (int i = 0; i < kSfxCount; ++i) {
    if (name == kNames[i]) return static_cast<Sfx>(i);
  }
  return std::nullopt;
}

}  // namespace zolta::game
