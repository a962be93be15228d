// The AdLib effect player as a backend of the game audio mixer: it has an instrument
// for every sound (the bank's fallback for unnamed ones) and is louder than the speaker.
#pragma once

#include <vector>

#include "sound/adlib_sfx.h"
#include "sound/sfx_backend.h"

namespace zolta::sound {

class AdlibBackend : public SfxBackend {
 public:
  // The player's output scaled into the mix.
  static constexpr float kGain = 2.5f;

  explicit AdlibBackend(int rate) : sfx(rate) {}

  void start(std::string_view name, const SpeakerProgram* program) override { sfx.start(name, program); }
  void stop(std::string_view name) override { sfx.stop(name); }
  bool playing(std::string_view name) const override { return sfx.playing(name); }
  bool covers(std::string_view) const override { return true; }
  void engine(const Engine& e) override { sfx.engine(e.on, e.pitch_hz); }
  void render(float* out, int count) override;

  AdlibSfx sfx;

 private:
  std::vector<float> buffer_;
};

}  // namespace zolta::sound
