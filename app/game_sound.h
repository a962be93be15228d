// The race's game sound: the mixer of the game's recognised sounds on the machine,
// the backends that replace them, and the AdLib bank reloaded when its file changes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

#include "platform/settings.h"
#include "sound/adlib_backend.h"
#include "sound/game_audio.h"
#include "sound/sfx_backend.h"
#include "sound/sfx_bank.h"

namespace zolta {

struct GameVersions;
namespace host {
class Machine;
}
namespace game {
class Driving;
}

// The mixer's sources for the `effects` and `music` settings (kEffects, kMusic) and
// the backends that exist; a missing Macintosh backend falls back to AdLib.
sound::GameAudio::Sources sound_sources(int32_t effects, int32_t music, sound::SfxBackend* adlib,
                                        sound::SfxBackend* mac, sound::SfxBackend* pc98);

class GameSound {
 public:
  static constexpr uint64_t kBankCheckNs = 1'000'000'000;

  // Takes over the two backends (either may be null) and loads the bank.
  GameSound(host::Machine& machine, const Settings& settings, std::unique_ptr<sound::SfxBackend> mac_backend,
            std::unique_ptr<sound::SfxBackend> pc98_backend, std::filesystem::path bank);
  GameSound(const GameSound&) = delete;
  GameSound& operator=(const GameSound&) = delete;

  // Reads the bank file (the built-in bank when it can't be opened).
  void load_bank();
  // Once a second of real ticks: reloads the bank when its file's time has changed.
  void check_bank(uint64_t now_ns);
  // The race loop's sound of one pass: the reload check, the mix of the speaker's
  // samples (from emulated time start_ns) and the soft clipping back into them.
  void play(uint64_t start_ns, uint64_t now_ns, std::vector<int16_t>& samples);

  // The effects for "adlib" and the fallback of every other backend.
  sound::AdlibBackend adlib;
  std::unique_ptr<sound::SfxBackend> mac;
  std::unique_ptr<sound::SfxBackend> pc98;
  std::unique_ptr<sound::GameAudio> audio;
  std::filesystem::path bank_path;
  std::filesystem::file_time_type bank_time = std::filesystem::file_time_type::min();
  uint64_t next_check_ns = 0;
  std::vector<float> mix;
};

// The Macintosh version's sounds as an effects backend, or null with the audio
// warnings that say why.
std::unique_ptr<sound::SfxBackend> mac_sound(const GameVersions& versions);

// The start-up's sound step: logs "Sound effects: ...; music: ..." and makes the game
// sound, or returns null when the emulated PC speaker plays everything as it is.
std::unique_ptr<GameSound> make_game_sound(host::Machine& machine, const Settings& settings, bool audio_open,
                                           const std::filesystem::path& bank_path, const GameVersions& versions);

// Ties the sound to the driving aids, which are made after it and go before it: the
// aids report a hard landing as the "thud", and the frames' own thud test is skipped
// while their car is in the air or has landed in this frame.
void connect_driving_aids(GameSound& sound, game::Driving& driving);

}  // namespace zolta
