// The editor's list of named sounds: each sound's bank name, its label and the
// game's own PC-speaker program read out of a briefly booted copy of the game.
#pragma once

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "game/sound_events.h"
#include "sound/speaker_program.h"

namespace zolta::sfx {

struct Entry {
  std::string name;   // the sound's name in the bank
  std::string label;  // the text of its list row
  std::optional<sound::SpeakerProgram> program;     // the game's steps, when it gave any
  std::vector<game::SoundEvents::Pulse> pulses;     // the game's noise pulses, maybe none
};

inline constexpr int kEntryCount = 21;
inline constexpr int kRowCount = kEntryCount + 2;  // engine, fallback, the named sounds

// The 21 entries in the order of the game's sound numbers, without programs.
std::vector<Entry> make_entries();

// Boots ZOLTA.EXE from `game_dir` for 1.5 emulated seconds at 140 MHz and fills in each
// entry's program and pulses. Returns an empty text, or the status message explaining
// why the originals can't be played.
std::string read_originals(const std::filesystem::path& game_dir, std::vector<Entry>& entries);

// Finds the game folder from settings.ini in `settings_folder` (empty: defaults) and
// reads the originals; returns the start-up message (empty when all went well).
std::string collect_originals(const std::filesystem::path& settings_folder, std::vector<Entry>& entries);

}  // namespace zolta::sfx
