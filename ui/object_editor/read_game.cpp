// Reading the game's models and city objects for the object editor, on a private PC.
#include <stdlib.h>

#include <cerrno>
#include <system_error>

#include "assets/game_dir.h"
#include "enhanced/extract.h"
#include "game/models/install_pack.h"
#include "game/models/model_table.h"
#include "host/machine.h"
#include "ui/object_editor/editor.h"

namespace zolta::ui {
namespace {

constexpr uint64_t kReadCpuHz = 140'000'000;
constexpr uint64_t kStartLimitNs = 10'000'000'000;

// The reading PC's save folder: made private to this run and removed afterwards.
class PrivateFolder {
 public:
  PrivateFolder() {
    std::error_code ec;
    std::filesystem::path base = std::filesystem::temp_directory_path(ec);
    if (ec) base = ".";
    std::string pattern = (base / "zolta2026_object_editorXXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::system_error(errno, std::generic_category(), "mkdtemp");
    path_ = pattern;
  }
  ~PrivateFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  PrivateFolder(const PrivateFolder&) = delete;
  PrivateFolder& operator=(const PrivateFolder&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

void read_city(const host::Machine& machine, GameObjects& objects) {
  enhanced::World world;
  std::string error;
  if (!enhanced::extract_world(machine, world, error)) return;
  for (const enhanced::CityObject& object : enhanced::city_objects(world)) {
    std::optional<game::ModelData> model = enhanced::routine_model(world, object.routine, error);
    if (!model) continue;
    objects.city_originals[object.routine] = std::move(*model);
    objects.city_objects.push_back(object);
  }
}

}  // namespace

GameObjects read_game_objects(const GameDir& game_dir) {
  GameObjects objects;
  std::optional<PrivateFolder> save;
  try {
    save.emplace();
  } catch (const std::system_error& e) {
    objects.error = e.what();
    return objects;
  }
  host::MachineConfig config;
  config.game_dir = game_dir.path;
  config.save_dir = save->path();
  config.cpu_hz = kReadCpuHz;
  config.audio_rate = 48000;
  config.bios.mouse = true;
  config.bios.joystick = false;
  auto machine = std::make_unique<host::Machine>(config);
  if (!machine->boot(objects.error)) return objects;
  if (!game::run_until_started(*machine, kStartLimitNs)) {
    objects.error = "it didn't start";
    return objects;
  }
  for (int slot = 0; slot < game::kModelSlots; ++slot) {
    objects.originals[slot] = game::read_model(machine->memory, slot);
  }
  read_city(*machine, objects);
  return objects;
}

}  // namespace zolta::ui
