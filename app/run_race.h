// One race from start to end: sound output, the emulated PC built and booted with
// ZOLTA.EXE, the race loop, and the settings saved afterwards.
#pragma once

#include "app/options.h"
#include "app/run_settings.h"
#include "assets/game_dir.h"

namespace zolta::ui {
struct OnlineSession;
}  // namespace zolta::ui

namespace zolta {

class Gamepad;
class Presenter;

// The rate of the machine's sound, of the audio output and of the WAV recording.
inline constexpr int kAudioRate = 48000;

// A session that holds a link is moved into the online race. Throws
// std::runtime_error for a game that does not start or stops with a fault.
void run_race(const Options& options, RunSettings& settings, const GameDirSearch& search, const GameDir& game,
              Presenter& presenter, Gamepad& gamepad, ui::OnlineSession& session);

}  // namespace zolta
