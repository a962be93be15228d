/*
 * Bends loud peaks smoothly towards full scale, so that the scaled value fits 16 bits.
 */
#include "app/race_loop_sound.h"

#include <algorithm>
#include <cmath>

namespace zolta {

void soft_clip(const std::vector<float>& mix, std::vector<int16_t>& samples) {
  constexpr float kKnee = 0.8f;
  constexpr float kWidth = 1.0f - kKnee;
  const size_t count = std::min(mix.size(), samples.size());
  for (size_t i = 0; i < count; ++i) {
    const float x = mix[i];
    const float magnitude = std::fabs(x);
    float y = std::isnan(x) ? 0.0f : x;
    // An x of 1.0 gives 0.8 + 0.2 * tanh(1), about 0.952. NaN fails this test and stays 0.
    if (magnitude > kKnee) y = std::copysign(kKnee + kWidth * std::tanh((magnitude - kKnee) / kWidth), x);
    samples[i] = static_cast<int16_t>(y * 32767.0f);
  }
}

}  // namespace zolta
