/*
 * Boots the game on an emulated machine and polls its memory in short steps, first for the city
 * map and then for the world extracted from it. The order matters, as the world is only tried once
 * a map has been read, and both loops stop early when the program is asked to quit.
 */
#include "ui/map_editor_city.h"

#include <memory>
#include <optional>
#include <system_error>

#include "platform/quit_signal.h"
#include "enhanced/extract.h"
#include "host/machine.h"
#include "host/private_folder.h"

namespace zolta::ui {

namespace {

// Each search gives up after three seconds of running: 120 steps of 25 ms for the map, 30 steps of
// 100 ms for the world.
constexpr uint64_t kCpuHz = 140'000'000;
constexpr int kCityTries = 120;
constexpr uint64_t kCityStepNs = 25'000'000;
constexpr int kWorldTries = 30;
constexpr uint64_t kWorldStepNs = 100'000'000;

}  // namespace

bool read_city(const std::filesystem::path& game_folder, game::CityMap& map, enhanced::World& world,
               std::string& error) {
  std::optional<host::PrivateFolder> saves;
  try {
    saves.emplace("zolta2026_map_editor");
  } catch (const std::system_error&) {
    error = "couldn't make a folder for its saves";
    return false;
  }
  host::MachineConfig config;
  config.game_dir = game_folder;
  config.save_dir = saves->path();
  config.cpu_hz = kCpuHz;
  config.audio_rate = 48000;
  config.bios.mouse = true;
  config.bios.joystick = false;
  auto machine = std::make_unique<host::Machine>(config);
  if (!machine->boot(error)) return false;
  std::optional<game::CityMap> city;
  for (int i = 0; i < kCityTries && !city && !quit_signalled(); ++i) {
    machine->run_for(kCityStepNs, quit_signalled);
    city = game::CityMap::read(machine->memory, error);
  }
  if (!city) return false;
  bool extracted = false;
  for (int i = 0; i < kWorldTries && !extracted && !quit_signalled(); ++i) {
    machine->run_for(kWorldStepNs, quit_signalled);
    extracted = enhanced::extract_world(*machine, world, error);
  }
  if (!extracted) return false;
  // The caller's map is written only now, so a failure in either search leaves it as it was; world
  // has no such protection, as the extraction writes to it directly.
  map = std::move(*city);
  return true;
}

}  // namespace zolta::ui
