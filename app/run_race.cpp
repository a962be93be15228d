#include "app/run_race.h"

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <SDL.h>

#include "app/artwork.h"
#include "platform/audio_out.h"
#include "app/dev_link.h"
#include "app/driving_aids.h"
#include "app/enhanced_view.h"
#include "app/game_sound.h"
#include "app/invite_copy.h"
#include "platform/gamepad.h"
#include "platform/log_gate.h"
#include "app/link_config.h"
#include "app/online_race.h"
#include "app/player_markers.h"
#include "platform/preference_dirs.h"
#include "platform/presenter.h"
#include "app/race_loop.h"
#include "app/run_game_folder.h"
#include "app/run_objects.h"
#include "app/run_smooth.h"
#include "app/start_map.h"
#include "assets/paths.h"
#include "assets/printable.h"
#include "game/freeway_spawns.h"
#include "game/idle_skip.h"
#include "game/models/install_pack.h"
#include "game/no_freeway_drawing.h"
#include "game/no_freeways.h"
#include "host/machine.h"
#include "sound/sfx_bank_file.h"

namespace zolta {
namespace {

constexpr uint64_t kFastPcHz = 140'000'000;
constexpr uint64_t kAtHz = 12'000'000;

void open_audio(const Settings& settings, std::optional<AudioOut>& audio) {
  if (settings.effects == 0 && settings.music == 0) {
    SDL_Log("Sound: off");
    return;
  }
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    SDL_LogWarn(SDL_LOG_CATEGORY_AUDIO, "No sound: %s", SDL_GetError());
    return;
  }
  try {
    audio.emplace(kAudioRate);
  } catch (const std::exception& e) {
    SDL_LogWarn(SDL_LOG_CATEGORY_AUDIO, "No sound: %s", e.what());
  }
}

// Whether the PC gets a game port, with the log's word for it.
bool decide_joystick(int32_t setting, bool pad, const char*& text) {
  switch (setting) {
    case 1:
      text = pad ? "gamepad" : "game port present, no gamepad connected (centered)";
      return true;
    case 2:
      text = "none";
      return false;
    default:
      text = pad ? "gamepad" : "none";
      return pad;
  }
}

// The settings whose features come with subsystems that are not part of this build.
std::string features_to_come([[maybe_unused]] const Settings& s) {
  std::vector<std::string> items;
  std::string text;
  for (const std::string& item : items) text += (text.empty() ? "" : ", ") + item;
  return text;
}

}  // namespace

void run_race(const Options& options, RunSettings& settings, const GameDirSearch& search, const GameDir& game,
              Presenter& presenter, Gamepad& gamepad, ui::OnlineSession& session) {
  const Settings& live = settings.live;
  const bool online = session.link != nullptr;
  // What the sound backends find (the audio category) is shown like the program's own lines.
  SDL_LogSetPriority(SDL_LOG_CATEGORY_AUDIO, SDL_LOG_PRIORITY_INFO);
  log_game_folder(search, game);
  check_zolta_exe(game);

  std::optional<AudioOut> audio;
  open_audio(live, audio);

  host::MachineConfig config;
  config.game_dir = game.path;
  config.save_dir = save_dir();
  config.audio_rate = kAudioRate;
  config.bios.mouse = true;
  const std::string config_warning = default_link_config(game, config.save_dir);
  if (!config_warning.empty()) SDL_LogWarn(SDL_LOG_CATEGORY_APPLICATION, "%s", config_warning.c_str());
  config.cpu_hz = options.cpu_hz ? *options.cpu_hz : (live.pc == 0 ? kFastPcHz : kAtHz);
  const char* joystick = "none";
  config.bios.joystick = decide_joystick(live.joystick, gamepad.connected(), joystick);
  SDL_Log("Joystick: %s", joystick);

  // What the game program makes the PC log comes at the rate the program likes: it passes
  // gates that hold back floods, timed in emulated time. Made before the machine, which
  // logs as it goes.
  LogGate machine_log([](const std::string& line) { SDL_Log("%s", line.c_str()); });
  LogGate machine_warnings([](const std::string& line) {
    SDL_LogWarn(SDL_LOG_CATEGORY_APPLICATION, "%s", line.c_str());
  });
  host::Machine machine(config);
  machine.set_log([&](const std::string& line) { machine_log.line(line, machine.emulated_ns() / 1'000'000); });
  machine.dos.warn = [&](const std::string& line) {
    machine_warnings.line(line, machine.emulated_ns() / 1'000'000);
  };
  std::string error;
  if (!machine.boot(error)) throw std::runtime_error("Couldn't start ZOLTA.EXE: " + error);
  // The patches that write at the game's start point go in this order (the city map,
  // then the object pack), so that each sees what the one before wrote.
  if (online) {
    install_online_map(session, machine);
  } else {
    install_start_map(options, live, maps_dir(), machine);
  }
  // Kept for the smooth renderer and the Enhanced view, which draw the installed objects too.
  const std::optional<game::ModelPack> installed_pack = install_object_pack(options, live, machine, online);
  // Both players drive the same city: in an online race the host's choice; over the
  // development link the original's freeways, which the host's set-up always names.
  const bool dev_link = !online && (options.link_listen || options.link_connect);
  const bool no_freeways = online ? !session.setup.freeways : !dev_link && !live.freeways;
  if (dev_link) SDL_Log("Freeways: on (two-player races use them)");
  if (no_freeways) {
    game::install_no_freeways(machine);
    SDL_Log("Freeways: off (one connected city)");
  }
  SDL_Log("Saves: %s", shown_path(config.save_dir).c_str());
  game::install_idle_skip(machine);
  if (live.smooth_traffic) game::install_far_freeway_spawns(machine.cpu);

  std::unique_ptr<game::SmoothRenderer> smooth = make_smooth_renderer(live, machine);
  // Replayed frames draw the no-freeway city's cars and the pack's objects as the live game does.
  if (smooth && no_freeways) game::install_no_freeway_drawing(smooth->scratch_cpu());
  if (smooth && installed_pack && !installed_pack->objects.empty()) {
    game::install_object_draws(smooth->scratch_cpu(), *installed_pack);
  }
  const std::unique_ptr<EnhancedView> view = make_enhanced_view(live, no_freeways, installed_pack);
  if (view) view->menu_car = std::make_unique<enhanced::MenuCar>(machine);
  SDL_Log("Frame rate: %s; draw distance: %s; emulated CPU %.0f MHz", frame_rate_text(smooth.get()),
          draw_distance_text(view.get(), presenter).c_str(), static_cast<double>(config.cpu_hz) / 1e6);
  if (options.mute) audio.reset();
  const std::unique_ptr<GameSound> sound =
      make_game_sound(machine, live, audio.has_value(), settings_dir() / sound::kSfxBankFileName, search.versions);
  const std::string to_come = features_to_come(live);
  if (!to_come.empty()) {
    SDL_LogWarn(SDL_LOG_CATEGORY_APPLICATION, "Not in this build yet, so played as the original: %s",
                to_come.c_str());
  }
  const std::unique_ptr<Artwork> artwork = make_artwork(live, search.versions, machine, smooth.get());
  const std::unique_ptr<DrivingAids> aids = make_driving_aids(live, options, online, machine);
  if (sound && aids) connect_driving_aids(*sound, aids->driving);
  // Made after the driving aids and gone before them.
  const std::unique_ptr<TwoPlayerLink> link =
      online ? std::unique_ptr<TwoPlayerLink>(
                   make_online_race(std::move(session), live, machine, aids.get(), presenter.window.get()))
             : make_dev_link(options, live, machine);
  const std::unique_ptr<PlayerMarkers> markers = make_player_markers(machine, live.player_markers, link != nullptr);

  main_loop(presenter, machine, audio ? &*audio : nullptr, gamepad, smooth.get(), view.get(), sound.get(),
            artwork.get(), aids.get(), options, link.get(), markers.get(),
            invite_copy_args(options, search.versions.folder));
  log_smooth_statistics(smooth.get());
  log_enhanced_statistics(view.get(), presenter);
  if (markers) settings.live.player_markers = markers->shown;  // Tab's choice is kept
  settings.save(presenter);
}

}  // namespace zolta
