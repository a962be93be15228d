// The race: ZOLTA.EXE run in real time in the window, fed the player's input and the
// test script, its sound played and recorded and each frame presented, until it ends.
#pragma once

#include <string>
#include <vector>

namespace zolta {

class AudioOut;
class Gamepad;
class Presenter;
struct Options;

namespace host {
class Machine;
}
namespace game {
class SmoothRenderer;
}

// The race objects and the two-player link join the race with the subsystems they tie
// in; a null pointer means that the feature is off for this run.
class EnhancedView;
class GameSound;
class Artwork;
class DrivingAids;
class TwoPlayerLink;
class PlayerMarkers;

// Runs until the quit event (Alt+Q makes one), the game's exit or the script's quit
// time. Throws std::runtime_error "ZOLTA.EXE stopped: <reason>" after a guest fault,
// and when the WAV recording cannot be written. Everything is borrowed. A copy started to
// join a friend's invite gets the link and `invite_args`.
void main_loop(Presenter& presenter, host::Machine& machine, AudioOut* audio, Gamepad& gamepad,
               game::SmoothRenderer* smooth, EnhancedView* view, GameSound* sound, Artwork* artwork,
               DrivingAids* aids, const Options& options, TwoPlayerLink* link, PlayerMarkers* markers,
               std::vector<std::string> invite_args);

}  // namespace zolta
