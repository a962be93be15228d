// The square-wave synthesiser that plays the game's original PC-speaker sounds
// in the editor: speaker program steps or noise pulses, added to a float buffer.
#pragma once

#include <cstdint>
#include <vector>

#include "game/sound_events.h"
#include "sound/speaker_program.h"

namespace zolta::sfx {

inline constexpr double kSpeakerTickHz = 72.8260498046875;  // 1193182 / 16384
inline constexpr int kPreviewRate = 48000;

struct SpeakerPreview {
  std::vector<sound::SpeakerProgram::Step> steps;
  int loop = -1;
  std::vector<game::SoundEvents::Pulse> pulses;
  uint64_t pulse_index = 0;
  double pulse_time = 0.0;  // seconds into the current pulse
  size_t step = 0;
  double left = 0.0;        // seconds left in the current step
  double phase = 0.0;       // 0 to 1
  float level = 0.0f;       // smoothed speaker level, kept between blocks
  bool playing = false;

  // Plays a program from its first step.
  void play(const sound::SpeakerProgram& program);
  // Plays a pulse list instead of steps.
  void clicks(const std::vector<game::SoundEvents::Pulse>& list);
  // Adds `count` samples at 48000 Hz to `out` while playing.
  void mix(float* out, int count);
};

}  // namespace zolta::sfx
