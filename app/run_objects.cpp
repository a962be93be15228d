/*
 * Decides whether the race uses the player's object pack or the game's own objects. Each way out
 * before the install returns nullopt with the machine untouched; otherwise the pack is installed
 * and returned, and run_race() hands it to the renderers.
 */
#include "app/run_objects.h"

#include <string>

#include <SDL.h>

#include "assets/printable.h"
#include "platform/preference_dirs.h"
#include "game/models/install_pack.h"
#include "ui/pack_files.h"

namespace zolta {

std::optional<game::ModelPack> install_object_pack(const Options& options, const Settings& settings,
                                                   host::Machine& machine, bool online) {
  if (settings.objects.empty()) return std::nullopt;
  // Tested before loading, so a broken pack causes no warning in a race that wouldn't use it.
  if (online || options.link_listen || options.link_connect) {
    SDL_Log("Objects: the original's (two-player races use them)");
    return std::nullopt;
  }
  std::string error;
  std::optional<game::ModelPack> pack = ui::load_object_pack(objects_dir(), settings.objects, error);
  if (!pack) {
    SDL_LogWarn(SDL_LOG_CATEGORY_APPLICATION, "Objects %s: %s; the original's instead",
                shown_text(settings.objects, kNameBytes).c_str(),
                error.c_str());
    return std::nullopt;
  }
  game::install_model_pack(machine, *pack);
  SDL_Log("Objects: %s (%d models, %d of the city's objects)", shown_text(settings.objects, kNameBytes).c_str(),
          static_cast<int>(pack->models.size()), static_cast<int>(pack->objects.size()));
  return pack;
}

}  // namespace zolta
