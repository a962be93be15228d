// The editor's PC-speaker synthesiser.
#include "sfx/speaker_preview.h"

#include <algorithm>

namespace zolta::sfx {
namespace {

// Half the height of the square wave, which swings between +0.18 and -0.18.
constexpr float kHigh = 0.18f;
// Each sample moves the level 35% of the way to its target, rounding the edges: from 0 towards
// 0.18 it reaches 0.063, then about 0.104.
constexpr float kSmoothing = 0.35f;

}  // namespace

void SpeakerPreview::play(const sound::SpeakerProgram& program) {
  steps = program.steps;
  loop = program.loop;
  pulses.clear();
  step = 0;
  phase = 0.0;
  left = steps.empty() ? 0.0 : steps[0].ticks / kSpeakerTickHz;
  playing = !steps.empty();
}

void SpeakerPreview::clicks(const std::vector<game::SoundEvents::Pulse>& list) {
  pulses = list;
  steps.clear();
  pulse_index = 0;
  pulse_time = 0.0;
  playing = !pulses.empty();
}

void SpeakerPreview::mix(float* out, int count) {
  constexpr double dt = 1.0 / kPreviewRate;
  for (int i = 0; i < count && playing; ++i) {
    float target = 0.0f;
    // play() empties the pulses and clicks() empties the steps, so only one kind of sound is
    // active at a time.
    if (pulses.empty() || !steps.empty()) {
      if (step >= steps.size()) {
        playing = false;
        break;
      }
      const float hz = steps[step].hz;
      if (hz > 0.0f) {
        phase += hz * dt;
        phase -= static_cast<double>(static_cast<int64_t>(phase));
        target = phase < 0.5 ? kHigh : -kHigh;
      }
      level += (target - level) * kSmoothing;
      out[i] += level;
      left -= dt;
      // The overshoot stays in `left` and shortens the next step, so rounding to samples doesn't
      // add up. Counting a step as at least one tick (about 13.7 ms) lets this loop end even when
      // a program loops over zero-length steps.
      while (left <= 0.0 && playing) {
        size_t next = step + 1;
        if (next >= steps.size()) {
          if (loop >= 0 && static_cast<size_t>(loop) < steps.size()) {
            next = static_cast<size_t>(loop);
          } else {
            playing = false;
            break;
          }
        }
        step = next;
        left += std::max(steps[step].ticks, 1) / kSpeakerTickHz;
      }
    } else {
      if (pulse_index >= pulses.size()) {
        playing = false;
        break;
      }
      const auto& pulse = pulses[pulse_index];
      // A pulse is high for first_us, then low for second_us. A sample lasts about 20.8 us, so a
      // first_us of 50 gives three high samples, at 0, 20.8 and 41.7 us.
      target = pulse_time * 1e6 < pulse.first_us ? kHigh : -kHigh;
      level += (target - level) * kSmoothing;
      out[i] += level;
      pulse_time += dt;
      if (pulse_time * 1e6 >= static_cast<double>(pulse.first_us) + pulse.second_us) {
        pulse_time = 0.0;
        if (++pulse_index >= pulses.size()) playing = false;
      }
    }
  }
}

}  // namespace zolta::sfx
