#include "app/run_race.h"

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <SDL.h>

#include "app/audio_out.h"
#include "app/game_sound.h"
#include "app/gamepad.h"
#include "app/link_config.h"
#include "app/preference_dirs.h"
#include "app/presenter.h"
#include "app/race_loop.h"
#include "app/run_game_folder.h"
#include "assets/paths.h"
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
std::string features_to_come(const Settings& s) {
  std::vector<std::string> items;
  if (s.frame_rate == 0) items.emplace_back("smooth frames");
  if (s.draw_distance != 0) items.emplace_back("the Enhanced 3D view");
  if (!s.map.empty()) items.push_back("the map " + s.map);
  if (!s.objects.empty()) items.push_back("the objects " + s.objects);
  if (!s.freeways) items.emplace_back("no freeways");
  if (s.smooth_traffic) items.emplace_back("smooth freeway traffic");
  if (s.effects == 2) items.emplace_back("AdLib sound effects");
  if (s.effects == 3) items.emplace_back("Macintosh sound effects");
  if (s.music == 2) items.emplace_back("PC-98 FM music");
  if (s.graphics == 1) items.emplace_back("PC-98 art");
  if (s.graphics == 2) items.emplace_back("Macintosh art");
  if (s.improved_driving) items.emplace_back("improved driving");
  if (s.lane_centering) items.emplace_back("lane centering");
  std::string text;
  for (const std::string& item : items) text += (text.empty() ? "" : ", ") + item;
  return text;
}

}  // namespace

void run_race(const Options& options, RunSettings& settings, const GameDirSearch& search, const GameDir& game,
              Presenter& presenter, Gamepad& gamepad) {
  const Settings& live = settings.live;
  log_game_folder(search, game);
  check_zolta_exe(game);

  std::optional<AudioOut> audio;
  open_audio(live, audio);

  host::MachineConfig config;
  config.game_dir = game.path;
  config.save_dir = save_dir();
  config.audio_rate = kAudioRate;
  config.bios.mouse = true;
  default_link_config(game, config.save_dir);
  config.cpu_hz = options.cpu_hz ? *options.cpu_hz : (live.pc == 0 ? kFastPcHz : kAtHz);
  const char* joystick = "none";
  config.bios.joystick = decide_joystick(live.joystick, gamepad.connected(), joystick);
  SDL_Log("Joystick: %s", joystick);

  host::Machine machine(config);
  machine.set_log([](const std::string& line) { SDL_Log("%s", line.c_str()); });
  std::string error;
  if (!machine.boot(error)) throw std::runtime_error("Couldn't start ZOLTA.EXE: " + error);
  SDL_Log("Saves: %s", path_to_utf8(config.save_dir).c_str());

  // The game patches, the smooth frames, the Enhanced view, the art, the driving aids
  // and the name tags join here with their subsystems; until then the game runs as
  // the original.
  SDL_Log("Frame rate: original; draw distance: original; emulated CPU %.0f MHz",
          static_cast<double>(config.cpu_hz) / 1e6);
  if (options.mute) audio.reset();
  const std::unique_ptr<GameSound> sound =
      make_game_sound(machine, live, audio.has_value(), settings_dir() / sound::kSfxBankFileName);
  const std::string to_come = features_to_come(live);
  if (!to_come.empty()) {
    SDL_LogWarn(SDL_LOG_CATEGORY_APPLICATION, "Not in this build yet, so played as the original: %s",
                to_come.c_str());
  }
  if (options.link_listen || options.link_connect) {
    throw std::runtime_error("Two players: the two-player link is not in this build yet");
  }

  SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "0");
  main_loop(presenter, machine, audio ? &*audio : nullptr, gamepad, nullptr, nullptr, sound.get(), nullptr, nullptr,
            options, nullptr, nullptr);
  settings.save(presenter);
}

}  // namespace zolta
