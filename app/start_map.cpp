/*
 * Installs a custom city map into the emulated machine, or logs that the original city stays. One
 * path loads the file named in the settings, the other takes the map carried by the online
 * session. A map that can't be used only costs a warning: the race goes on in the original city.
 */
#include "app/start_map.h"

#include <SDL.h>

#include "game/city_map.h"
#include "assets/printable.h"
#include "ui/map_files.h"

namespace zolta {

void install_start_map(const Options& options, const Settings& settings, const std::filesystem::path& maps_folder,
                       host::Machine& machine) {
  // Tested before the link, so that a run without a custom map logs nothing here.
  if (settings.map.empty()) return;
  if (options.link_listen || options.link_connect) {
    SDL_Log("Map: the original (two-player races use it)");
    return;
  }
  std::string error;
  const std::optional<game::CityMap> map = ui::load_map(maps_folder, settings.map, error);
  const bool installed = map && game::install_city_map(machine, *map);
  if (!installed) {
    // Without a map, `error` keeps what load_map left in it; only a refused install needs this
    // text.
    if (map) error = "its layout names a design above 11";
    SDL_LogWarn(SDL_LOG_CATEGORY_APPLICATION, "Map %s: %s; the original instead",
                shown_text(settings.map, kNameBytes).c_str(), error.c_str());
    return;
  }
  SDL_Log("Map: %s", shown_text(settings.map, kNameBytes).c_str());
}

void install_online_map(const ui::OnlineSession& session, host::Machine& machine) {
  if (!session.map) {
    SDL_Log("Map: the original (the host's choice)");
    return;
  }
  if (!game::install_city_map(machine, *session.map)) {
    SDL_LogWarn(SDL_LOG_CATEGORY_APPLICATION, "Map %s: its layout names a design above 11; the original instead",
                printable_text(session.map_name, 40).c_str());
    return;
  }
  SDL_Log("%s", host_map_note(session.map_name).c_str());
}

std::string host_map_note(std::string_view peer_map_name) {
  return "Map: " + printable_text(peer_map_name, 40) + " (the host's, for both players)";
}

}  // namespace zolta
