#include "ui/map_editor_city.h"

#include <cstdlib>
#include <memory>
#include <system_error>

#include "enhanced/extract.h"
#include "host/machine.h"

namespace zolta::ui {

namespace {

constexpr uint64_t kCpuHz = 140'000'000;
constexpr int kCityTries = 120;
constexpr uint64_t kCityStepNs = 25'000'000;
constexpr int kWorldTries = 30;
constexpr uint64_t kWorldStepNs = 100'000'000;

// A fresh folder only this run writes to, gone with the object.
class PrivateFolder {
 public:
  PrivateFolder() {
    std::error_code error;
    std::string pattern = (std::filesystem::temp_directory_path(error) / "zolta2026_map_editorXXXXXX").string();
    if (error) pattern = "/tmp/zolta2026_map_editorXXXXXX";
    if (::mkdtemp(pattern.data()) != nullptr) path = pattern;
  }
  ~PrivateFolder() {
    std::error_code error;
    if (!path.empty()) std::filesystem::remove_all(path, error);
  }
  PrivateFolder(const PrivateFolder&) = delete;
  PrivateFolder& operator=(const PrivateFolder&) = delete;

  std::filesystem::path path;
};

}  // namespace

bool read_city(const std::filesystem::path& game_folder, game::CityMap& map, enhanced::World& world,
               std::string& error) {
  const PrivateFolder saves;
  if (saves.path.empty()) {
    error = "couldn't make a folder for its saves";
    return false;
  }
  host::MachineConfig config;
  config.game_dir = game_folder;
  config.save_dir = saves.path;
  config.cpu_hz = kCpuHz;
  config.audio_rate = 48000;
  config.bios.mouse = true;
  config.bios.joystick = false;
  auto machine = std::make_unique<host::Machine>(config);
  if (!machine->boot(error)) return false;
  std::optional<game::CityMap> city;
  for (int i = 0; i < kCityTries && !city; ++i) {
    machine->run_for(kCityStepNs);
    city = game::CityMap::read(machine->memory, error);
  }
  if (!city) return false;
  bool extracted = false;
  for (int i = 0; i < kWorldTries && !extracted; ++i) {
    machine->run_for(kWorldStepNs);
    extracted = enhanced::extract_world(*machine, world, error);
  }
  if (!extracted) return false;
  map = std::move(*city);
  return true;
}

}  // namespace zolta::ui
