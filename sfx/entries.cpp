// The named sounds of the editor and their originals out of the game.
#include "sfx/entries.h"

#include "platform/quit_signal.h"
#include "platform/settings.h"
#include "assets/game_dir.h"
#include "game/sfx.h"
#include "host/machine.h"
#include "host/private_folder.h"

namespace zolta::sfx {
namespace {

// Builds the list of named sounds and fills it with what the DOS game itself plays for them. The
// list starts with names and labels alone; then the game folder is looked up, the game is booted
// in an emulated machine, and each sound's steps and pulses are copied out. When the game can't be
// found or booted, a text for the player comes back and the entries stay as they were.
struct NameLabel {
  const char* name;
  const char* label;
};

// The order is that of the list rows, from row 2 on. Fewer lines than kEntryCount would still
// compile and leave null names, which std::string can't be built from.
constexpr std::array<NameLabel, kEntryCount> kEntryNames = {{
    {"garage_rev", "Garage rev"},
    {"skid", "Skid"},
    {"siren", "Police siren"},
    {"title_tune", "Title tune"},
    {"win_tune", "Winner's tune"},
    {"crash", "Crash"},
    {"crash_car", "Crash into a car"},
    {"crash_rail", "Crash: guard rail"},
    {"hit_pedestrian", "Hit a pedestrian"},
    {"gear_grind", "Gear grind"},
    {"horn", "Horn (X key)"},
    {"helicopter", "Helicopter view"},
    {"countdown_beep", "Countdown beep"},
    {"countdown_go", "Countdown: go"},
    {"splash", "Into the bay"},
    {"thud", "Thud: bump or dip"},
    {"pulled_over", "Pulled over"},
    {"intro_cable_car", "Title: cable car"},
    {"intro_car", "Title: the car"},
    {"intro_logo", "Title: logo"},
    {"service_station", "Service station bell"},
}};

constexpr uint64_t kReadCpuHz = 140'000'000;
constexpr uint64_t kReadRunNs = 1'500'000'000;

}  // namespace

std::vector<Entry> make_entries() {
  std::vector<Entry> entries;
  for (const NameLabel& e : kEntryNames) entries.push_back(Entry{e.name, e.label, std::nullopt, {}});
  return entries;
}

std::string read_originals(const std::filesystem::path& game_dir, std::vector<Entry>& entries) {
  // Declared before the machine, so it is destroyed after the machine that was given its path.
  host::PrivateFolder save("zolta2026_sfx");
  host::MachineConfig config;
  config.game_dir = game_dir;
  config.save_dir = save.path();
  config.cpu_hz = kReadCpuHz;
  config.audio_rate = 48000;
  config.bios.mouse = true;
  config.bios.joystick = false;
  host::Machine machine(config);
  std::string error;
  if (!machine.boot(error)) {
    return "Couldn't start ZOLTA.EXE (" + error + "), so its original sounds can't be played.";
  }
  game::SoundEvents events(machine);
  // A run cut short still goes on to the loop below and returns an empty text, so the caller has
  // to ask about the quit itself.
  machine.run_for(kReadRunNs, quit_signalled);  // a quit asked meanwhile ends the boot
  for (Entry& entry : entries) {
    const std::optional<game::Sfx> sfx = game::sfx_from_name(entry.name);
    // A name that the game's table doesn't know keeps its entry without program and pulses.
    if (!sfx) continue;
    const game::SoundEvents::Program program = events.program(*sfx);
    // No steps leaves `program` unset rather than set and empty; the pulses are copied either way.
    if (!program.steps.empty()) {
      sound::SpeakerProgram p;
      for (const auto& step : program.steps) p.steps.push_back({static_cast<int>(step.ticks), step.hz});
      p.loop = program.loop;
      entry.program = p;
    }
    entry.pulses = program.pulses;
  }
  return {};
}

std::string collect_originals(const std::filesystem::path& settings_folder, std::vector<Entry>& entries) {
  Settings settings;
  if (!settings_folder.empty()) settings = load_settings(settings_folder / "settings.ini");
  GameDirSearch search;
  if (!settings.game_folder.empty()) search = find_game_dir(std::filesystem::path(settings.game_folder));
  // Also the second try when the folder named in the settings led to no game.
  if (!search.dir) search = find_game_dir(std::nullopt);
  if (!search.dir) return "The DOS game wasn't found, so its original sounds can't be played (O).";
  return read_originals(search.dir->path, entries);
}

}  // namespace zolta::sfx
