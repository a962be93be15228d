// The sound of one emulated game at the output rate: the emulated PC speaker, muted
// while it plays a sound that a backend replaces, plus every backend, each sound
// started and stopped at the exact sample where the game did it. A game that isn't
// the known build is heard through its speaker alone.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "game/sound_events.h"
#include "sound/sfx_backend.h"
#include "sound/speaker_program.h"

namespace zolta::host {
class Machine;
}

namespace zolta::sound {

class GameAudio {
 public:
  // Which backend plays what; the pointers are borrowed and outlive the GameAudio.
  struct Sources {
    bool effects_off = false;
    SfxBackend* effects = nullptr;   // null: the effects stay on the speaker
    bool music_off = false;
    SfxBackend* music = nullptr;     // null: the tunes are the effects' (or the speaker's)
    SfxBackend* fallback = nullptr;  // for effects the effects backend lacks
  };

  // Where a sound goes: the speaker stays audible for it, and/or a backend plays it.
  struct Route {
    bool speaker = false;
    SfxBackend* backend = nullptr;

    bool operator==(const Route&) const = default;
  };

  // Adds the sound watches to the machine, which outlives this.
  GameAudio(host::Machine& machine, int rate, const Sources& sources);
  GameAudio(const GameAudio&) = delete;
  GameAudio& operator=(const GameAudio&) = delete;

  // One block: `speaker` holds the PC speaker's samples from emulated time start_ns
  // on; `out` gets as many unclipped floats.
  void render(uint64_t start_ns, const std::vector<int16_t>& speaker, std::vector<float>& out);

  Route route(game::Sfx sfx) const;
  // The speaker is heard: it plays nothing that has a replacement.
  bool speaker_open() const;
  // The game's own program of the sound, decoded once; null when it has none.
  const SpeakerProgram* original(game::Sfx sfx);

  // The steps of render.
  void apply(const game::SoundEvent& event);
  void continuous();
  void mix(const std::vector<int16_t>& speaker, std::vector<float>& out, int from, int to);

  game::SoundEvents& events() { return events_; }
  bool muted() const { return muted_; }

 private:
  SfxBackend* engine_backend(const char* name) const;

  game::SoundEvents events_;
  int rate_;
  Sources sources_;
  std::vector<SfxBackend*> backends_;
  std::array<std::optional<SpeakerProgram>, game::kSfxCount> programs_;
  std::vector<game::SoundEvent> block_events_;
  std::optional<game::Sfx> sequence_slot_;  // what the speaker's sequence player plays
  std::optional<game::Sfx> noise_slot_;     // the noise routine's sound
  bool muted_ = false;
};

}  // namespace zolta::sound
