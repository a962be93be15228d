#include "app/run.h"

#include <cstdio>
#include <exception>
#include <optional>
#include <stdexcept>
#include <string>

#include <SDL.h>

#include "app/gamepad.h"
#include "app/options.h"
#include "app/preference_dirs.h"
#include "app/presenter.h"
#include "app/report_error.h"
#include "app/run_dump.h"
#include "app/run_game_folder.h"
#include "app/run_race.h"
#include "app/run_settings.h"
#include "app/run_ticks.h"
#include "app/sdl_error.h"
#include "ui/launcher.h"
#include "ui/object_editor/editor.h"

namespace zolta {
namespace {

constexpr uint64_t kAppLinkWaitNs = 500'000'000;
constexpr uint32_t kIdleDelayMs = 10;
constexpr const char* kNoOnlineRaces = "Online race: online races are not in this build yet";

// The desktop may hand over the zolta2026:// link it started the program with as a
// dropped file: the window's events are drained for half a second after from_ns. False
// when the window was closed meanwhile.
bool wait_for_app_link(uint64_t from_ns, std::optional<std::string>& invite) {
  while (ticks_ns() - from_ns < kAppLinkWaitNs) {
    bool any = false;
    SDL_Event event;
    while (SDL_PollEvent(&event) != 0) {
      any = true;
      if (event.type == SDL_QUIT) return false;
      if (event.type == SDL_DROPFILE || event.type == SDL_DROPTEXT) {
        const std::string text = event.drop.file != nullptr ? event.drop.file : "";
        SDL_free(event.drop.file);
        if (event.type == SDL_DROPFILE && text.size() >= 13 && text.starts_with("zolta2026://")) invite = text;
      }
    }
    if (invite) return true;
    if (!any) SDL_Delay(kIdleDelayMs);
  }
  return true;
}

void apply_picture_settings(const Settings& settings, Presenter& presenter) {
  presenter.smooth = settings.scaling == 1;
  presenter.frame_resolution = settings.view_resolution == 1;
  presenter.depth_buffer = settings.depth_buffer;
  presenter.dither = settings.dither;
}

int run_game(const Options& options) {
  if (SDL_Init(SDL_INIT_VIDEO) != 0) throw_sdl_error("SDL_Init");
  RunSettings settings(settings_dir() / "settings.ini", options);
  GameDirSearch search = search_game_folder(options, settings.live);
  std::optional<GameDir> game = std::move(search.dir);
  search.dir.reset();
  // Without a game folder the launch menu opens, and says there what is missing.
  if (!game) SDL_LogWarn(SDL_LOG_CATEGORY_APPLICATION, "%s", missing_game_files_text(search).c_str());
  if (options.object_editor && game) {
    Presenter presenter("ZOLTA! 2026");
    Gamepad gamepad;
    const ui::EditorScript& script = options.editor_script;
    const bool scripted = !script.keys.empty() || !script.mouse.empty() || !script.shots.empty() || script.quit_ms != 0;
    ui::run_object_editor(presenter, gamepad, *game, objects_dir(), *options.object_editor,
                          scripted ? &script : nullptr);
    return 0;
  }
  if (options.online_screen || options.online_host || options.online_code || options.invite) {
    throw std::runtime_error(kNoOnlineRaces);
  }

  SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
  Presenter presenter("ZOLTA! 2026");
  presenter.set_fullscreen(settings.live.fullscreen);
  apply_picture_settings(settings.live, presenter);
  Gamepad gamepad;
  const uint64_t opened_ns = ticks_ns();

  std::optional<std::string> invite;
  if (!wait_for_app_link(opened_ns, invite)) return 0;
  if (invite) {
    SDL_Log("Invite: %s", invite->c_str());
    throw std::runtime_error(kNoOnlineRaces);
  }
  // The menu is also shown whenever there is no game folder: it is chosen there.
  const bool menu = options.launcher ? *options.launcher : settings.live.launcher;
  if (menu || !game) {
    const int result = ui::run_launcher(presenter, gamepad, settings.live, game, search, nullptr, maps_dir(),
                                        objects_dir());
    settings.save(presenter);
    if (result == ui::kLaunchQuit || !game) return 0;
    // The menu may have changed how the race is drawn.
    apply_picture_settings(settings.live, presenter);
  }
  run_race(options, settings, search, *game, presenter, gamepad);
  return 0;
}

}  // namespace

int run(int argc, char** argv) {
  const std::optional<Options> options = parse_args(argc, argv);
  if (!options) return 2;
  if (options->help) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  const bool dump = options->dump_frame.has_value();
  try {
    return dump ? dump_title_frame(*options) : run_game(*options);
  } catch (const std::exception& e) {
    report_error(e.what(), !dump);
    return 1;
  }
}

}  // namespace zolta
