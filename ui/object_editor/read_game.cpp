// Reading the game's models and city objects for the object editor, on a private PC.
#include <system_error>

#include "platform/quit_signal.h"
#include "assets/game_dir.h"
#include "enhanced/extract.h"
#include "game/models/install_pack.h"
#include "game/models/model_table.h"
#include "host/machine.h"
#include "host/private_folder.h"
#include "ui/object_editor/editor.h"

namespace zolta::ui {
namespace {

constexpr uint64_t kReadCpuHz = 140'000'000;
constexpr uint64_t kStartLimitNs = 10'000'000'000;

// Adds the city objects if they can be extracted. A failure here isn't reported: the lists stay
// empty and the editor opens with the models alone.
void read_city(const host::Machine& machine, GameObjects& objects) {
  enhanced::World world;
  std::string error;
  if (!enhanced::extract_world(machine, world, error)) return;
  for (const enhanced::CityObject& object : enhanced::city_objects(world)) {
    std::optional<game::ModelData> model = enhanced::routine_model(world, object.routine, error);
    // An object without a model is left out of both containers, so each listed routine has an
    // original to show.
    if (!model) continue;
    objects.city_originals[object.routine] = std::move(*model);
    objects.city_objects.push_back(object);
  }
}

}  // namespace

GameObjects read_game_objects(const GameDir& game_dir) {
  GameObjects objects;
  // Declared outside the try block so the folder outlasts it, and before the machine so that it is
  // destroyed after the machine that uses its path.
  std::optional<host::PrivateFolder> save;
  try {
    save.emplace("zolta2026_object_editor");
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
  // A quit can end this wait as well as the time limit. The error is set either way, but
  // start_up() checks for a quit before it shows any failure.
  if (!game::run_until_started(*machine, kStartLimitNs, quit_signalled)) {
    objects.error = "it didn't start";
    return objects;
  }
  for (int slot = 0; slot < game::kModelSlots; ++slot) {
    objects.originals[slot] = game::read_model(machine->memory, slot);
  }
  if (const auto after_table = game::model_after_table(machine->memory)) objects.moved_slot = after_table->first;
  read_city(*machine, objects);
  return objects;
}

}  // namespace zolta::ui
