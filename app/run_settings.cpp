/*
 * Lays the command line's one-run options over the settings read from the file, and saves back
 * only what the run itself changed. The run edits `live`, while `start` keeps the state to compare
 * with; save() hands both to save_changes. An override stands in both copies alike, so by itself
 * it makes no difference to save.
 */
#include "app/run_settings.h"

#include <SDL.h>

#include "platform/presenter.h"
#include "assets/paths.h"
#include "assets/printable.h"

namespace zolta {
namespace {

template <typename T, typename U>
void take(T& setting, const std::optional<U>& option) {
  if (option) setting = static_cast<T>(*option);
}

// "original" names the game's own map or objects: no file.
void take_name(std::string& setting, const std::optional<std::string>& option) {
  if (option) setting = *option == "original" ? std::string() : setting_text(*option);
}

}  // namespace

void apply_overrides(Settings& settings, const Options& options) {
  if (options.player_name) settings.player_name = clean_player_name(*options.player_name);
  take(settings.online_server, options.online_server);
  take(settings.frame_rate, options.frame_rate);
  take(settings.pc, options.pc);
  take(settings.draw_distance, options.draw_distance);
  // Not a plain take(): true becomes 1 and false becomes 2, where a cast would turn false into 0.
  if (options.joystick) settings.joystick = *options.joystick ? 1 : 2;
  take(settings.effects, options.effects);
  take(settings.music, options.music);
  take(settings.graphics, options.graphics);
  take(settings.scaling, options.scaling);
  take(settings.view_resolution, options.view_resolution);
  take(settings.skyline, options.skyline);
  take(settings.depth_buffer, options.depth_buffer);
  take(settings.dither, options.dither);
  take(settings.improved_driving, options.improved_driving);
  take(settings.lane_centering, options.lane_centering);
  take(settings.smooth_traffic, options.smooth_traffic);
  take_name(settings.map, options.map);
  take_name(settings.objects, options.objects);
  take(settings.freeways, options.freeways);
}

RunSettings::RunSettings(std::filesystem::path file, const Options& options)
    : path(std::move(file)), live(load_settings(path, &left_out)) {
  apply_overrides(live, options);
  // Copied after the overrides; copied before them, each override would count as a change of the
  // run and reach the file.
  start = live;
}

void RunSettings::save(const Presenter& presenter) {
  live.fullscreen = presenter.fullscreen();
  std::string reason;
  // A failed save returns with `start` untouched, so the next save tries the same changes again.
  if (!save_changes(path, start, live, reason)) {
    SDL_LogWarn(SDL_LOG_CATEGORY_APPLICATION, "Couldn't save %s: %s", shown_path(path).c_str(), reason.c_str());
    return;
  }
  start = live;  // a later save writes only what changes after this one
}

}  // namespace zolta
