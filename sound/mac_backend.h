// The Macintosh version's recordings in place of the game's sounds: each sound a
// sampled voice at its table rate and length, the engine a loop pitched by the revs.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "assets/mac_sound.h"
#include "sound/sfx_backend.h"

namespace zolta::sound {

class MacBackend : public SfxBackend {
 public:
  // A sample's scale into the mix: 2^-15 x 0.78125.
  static constexpr double kScale = 0.78125 / 32768.0;
  // A level moves by this much per output sample: a fade of 10 ms at 48000 Hz.
  static constexpr float kFadeStep = 1.0f / 480.0f;

  struct Voice {
    std::string name;
    const assets::MacSound* sound = nullptr;
    double position = 0;  // in samples of the sound
    double step = 0;      // samples of the sound per output sample
    double seconds = 0;   // time left to play; 0: the sound's own length
    bool loop = false;
    float gain = 0;
    float target = 0;
  };

  MacBackend(std::vector<assets::MacSound> sounds, int rate);

  // The first sound of that name (ASCII case ignored) with samples, or null.
  const assets::MacSound* find(std::string_view name) const;

  void start(std::string_view name, const SpeakerProgram* program) override;
  void stop(std::string_view name) override;
  bool playing(std::string_view name) const override;
  bool covers(std::string_view name) const override;
  void engine(const Engine& e) override;
  void render(float* out, int count) override;

  const std::vector<Voice>& voices() const { return voices_; }
  const Voice* engine_voice() const { return has_engine_ ? &engine_ : nullptr; }

 private:
  std::vector<assets::MacSound> sounds_;
  int rate_;
  std::vector<Voice> voices_;
  Voice engine_;
  bool has_engine_ = false;
};

}  // namespace zolta::sound
