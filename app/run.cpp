#include "app/run.h"

#include <cstdio>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <SDL.h>

#include "platform/display_loss.h"
#include "platform/gamepad.h"
#include "app/options.h"
#include "platform/preference_dirs.h"
#include "platform/presenter.h"
#include "platform/quit_signal.h"
#include "platform/report_error.h"
#include "app/run_dump.h"
#include "app/run_game_folder.h"
#include "app/run_race.h"
#include "app/run_settings.h"
#include "platform/run_ticks.h"
#include "platform/sdl_error.h"
#include "platform/xdg_paths.h"
#include "ui/launcher.h"
#include "ui/object_editor/editor.h"
#include "ui/online/connect_online.h"
#include "ui/online/invite_forwarding.h"
#include "ui/online/online_screen.h"
#include "ui/online/online_setup.h"
#include "ui/window_size.h"

namespace zolta {
namespace {

constexpr uint64_t kAppLinkWaitNs = 500'000'000;
constexpr uint32_t kIdleDelayMs = 10;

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

// One key press of the --online-screen test entry, sent to the window at its time.
struct Timed {
  uint64_t at_ns = 0;
  uint32_t scancode = 0;
  uint16_t mod = 0;
  uint32_t window_id = 0;
};

uint32_t send_timed_press(uint32_t, void* param) {
  const auto* timed = static_cast<const Timed*>(param);
  for (const bool down : {true, false}) {
    SDL_Event event{};
    event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    event.key.windowID = timed->window_id;
    event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    event.key.keysym.scancode = static_cast<SDL_Scancode>(timed->scancode);
    event.key.keysym.sym = SDL_GetKeyFromScancode(static_cast<SDL_Scancode>(timed->scancode));
    event.key.keysym.mod = timed->mod;
    SDL_PushEvent(&event);
  }
  return 0;
}

// The hidden test entry: the online race screen alone, with the command line's presses.
void run_online_screen(const Options& options, Settings& live, const GameDir& game) {
  Presenter presenter("ZOLTA! 2026", ui::kMinimumWindowWidth, ui::kMinimumWindowHeight);
  presenter.set_fullscreen(live.fullscreen);
  Gamepad gamepad;
  std::vector<std::unique_ptr<Timed>> timed;
  std::vector<SDL_TimerID> timers;
  if (SDL_InitSubSystem(SDL_INIT_TIMER) != 0) throw_sdl_error("SDL_InitSubSystem");
  for (const ScriptedPress& press : options.presses) {
    timed.push_back(std::make_unique<Timed>(
        Timed{press.at_ns, press.scancode, press.mod, SDL_GetWindowID(presenter.window.get())}));
    timers.push_back(SDL_AddTimer(static_cast<uint32_t>(press.at_ns / 1'000'000), send_timed_press, timed.back().get()));
  }
  ui::OnlineSession session;
  ui::run_online(presenter, gamepad, live, game, maps_dir(), session, "");
  for (const SDL_TimerID id : timers) SDL_RemoveTimer(id);
}

int run_game(const Options& options, const char* program) {
  catch_quit_signals();
  if (SDL_Init(SDL_INIT_VIDEO) != 0) throw_sdl_error("SDL_Init");
  const QuitSignalEvents quit_events;
  keep_on_display_loss();
  RunSettings settings(settings_dir() / "settings.ini", options);
  GameDirSearch search = search_game_folder(options, settings.live);
  std::optional<GameDir> game = std::move(search.dir);
  search.dir.reset();
  // Without a game folder the launch menu opens, and says there what is missing.
  if (!game) SDL_LogWarn(SDL_LOG_CATEGORY_APPLICATION, "%s", missing_game_files_text(search).c_str());
  if (options.object_editor && game) {
    Presenter presenter("ZOLTA! 2026", ui::kMinimumWindowWidth, ui::kMinimumWindowHeight);
    Gamepad gamepad;
    const EditorScript& script = options.editor_script;
    const bool scripted = !script.keys.empty() || !script.mouse.empty() || !script.shots.empty() || script.quit_ms != 0;
    ui::run_object_editor(presenter, gamepad, *game, objects_dir(), *options.object_editor,
                          scripted ? &script : nullptr);
    return 0;
  }
  if (options.online_screen && game) {
    run_online_screen(options, settings.live, *game);
    return 0;
  }

  // One window per invite: a copy that runs already takes the link.
  if (options.invite && ui::online_available() && ui::forward_invite(*options.invite)) {
    SDL_Log("Invite: handed to the game that's already running.");
    return 0;
  }
  // A quit asked for while the running copy was asked ends the program here.
  if (quit_signalled()) return 0;
  ui::accept_forwarded_invites(program);

  Presenter presenter("ZOLTA! 2026", ui::kMinimumWindowWidth, ui::kMinimumWindowHeight);
  presenter.set_fullscreen(settings.live.fullscreen);
  apply_picture_settings(settings.live, presenter);
  // A setting changed on a screen is saved when the display goes away under it, as it
  // is on every other way out.
  const KeepOnDisplayLoss keep_settings([&settings, &presenter] { settings.save(presenter); });
  Gamepad gamepad;
  const uint64_t opened_ns = ticks_ns();

  std::optional<std::string> invite = options.invite;
  if (!invite && !wait_for_app_link(opened_ns, invite)) return 0;
  ui::OnlineSession session;
  bool launched = false;
  if (invite && game && ui::online_available()) {
    SDL_Log("Invite: %s", ui::masked_invite(*invite).c_str());
    const bool ready = ui::run_online(presenter, gamepad, settings.live, *game, maps_dir(), session, *invite);
    settings.save(presenter);
    if (!ready && !session.link) {
      const int result = ui::run_launcher(presenter, gamepad, settings.live, game, search, &session, maps_dir(),
                                          objects_dir(), std::exchange(settings.left_out, {}));
      settings.save(presenter);
      if (result == ui::kLaunchQuit || !game) return 0;
    }
    launched = true;
  }
  // The menu is also shown whenever there is no game folder: it is chosen there.
  const bool menu = options.launcher ? *options.launcher : settings.live.launcher;
  if (!launched && (menu || !game)) {
    // An invite that came before the game folder waits on the menu until one is chosen.
    const int result = ui::run_launcher(presenter, gamepad, settings.live, game, search, &session, maps_dir(),
                                        objects_dir(), std::exchange(settings.left_out, {}), invite);
    settings.save(presenter);
    if (result == ui::kLaunchQuit || !game) return 0;
    launched = true;
  }
  // The menu may have changed how the race is drawn.
  if (launched) apply_picture_settings(settings.live, presenter);
  if (!session.link && (options.online_host || options.online_code)) {
    Settings online = settings.live;
    if (options.online_server) online.online_server = *options.online_server;
    std::string error;
    if (!ui::connect_online(online, *game, maps_dir(), options.online_host, options.online_code.value_or(""),
                            session, error, ui::kConnectLimitSeconds)) {
      // Quitting while waiting for the friend is no error.
      if (SDL_HasEvent(SDL_QUIT) == SDL_TRUE) {
        SDL_Log("Online race: %s", error.c_str());
        return 0;
      }
      throw std::runtime_error("Online race: " + error);
    }
  }
  run_race(options, settings, search, *game, presenter, gamepad, session);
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
  use_whole_xdg_paths();
  const bool dump = options->dump_frame.has_value();
  try {
    return dump ? dump_title_frame(*options) : run_game(*options, argc > 0 ? argv[0] : nullptr);
  } catch (const std::exception& e) {
    report_error(e.what(), !dump);
    return 1;
  }
}

}  // namespace zolta
