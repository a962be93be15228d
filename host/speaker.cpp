#include "host/speaker.h"

#include <algorithm>
#include <cmath>

#include "host/clock.h"

namespace zolta::host {

void Speaker::update(uint64_t now, bool speaker_data, const Pit& pit) {
  const Pit::Channel& c = pit.channels[2];
  history.push_back({now, speaker_data, c.gate, c.mode, c.reload, c.start});
}

double Speaker::high_time(const State& state, uint64_t from, uint64_t to) {
  if (!state.speaker_data || to <= from) return 0.0;
  if (!state.gate || state.mode != 3) return static_cast<double>(to - from);
  // The high half of counter 2's square wave: the first (r + 1) / 2 ticks of each period.
  const uint64_t r = state.reload;
  const uint64_t h = (r + 1) / 2;
  const uint64_t a = from > state.start ? from - state.start : 0;
  const uint64_t b = to > state.start ? to - state.start : 0;
  const uint64_t high = std::min(h, b % r) + h * (b / r - a / r) - std::min(h, a % r);
  return static_cast<double>(high);
}

void Speaker::render(uint64_t now, int rate, std::vector<int16_t>& out) {
  if (rate <= 0) return;
  const auto r = static_cast<uint64_t>(rate);
  if (rate != sample_rate) {
    sample_rate = rate;
    next_sample = scale_ceil(rendered_until, r, kPitHz);
  }
  size_t used = 0;  // history entries made current
  for (;;) {
    const uint64_t t0 = scale_floor(next_sample, kPitHz, r);
    const uint64_t t1 = scale_floor(next_sample + 1, kPitHz, r);
    if (t1 > now) break;
    double high = 0.0;
    uint64_t at = t0;
    do {
      while (used < history.size() && history[used].time <= at) current = history[used++];
      const uint64_t until = used < history.size() ? std::min(history[used].time, t1) : t1;
      high += high_time(current, at, until);
      at = until;
    } while (at < t1);
    // A rate above the tick rate gives empty samples: they take the level at t0.
    const double fraction = t1 > t0 ? high / static_cast<double>(t1 - t0) : high_time(current, t0, t0 + 1);
    const double level = 2.0 * fraction - 1.0;
    filtered = 0.995 * filtered + (level - last_level);
    last_level = level;
    const long sample = filtered < -1.0 ? std::lround(-8191.75) : std::lround(std::min(filtered, 1.0) * 8191.75);
    out.push_back(static_cast<int16_t>(sample));
    rendered_until = t1;
    ++next_sample;
  }
  history.erase(history.begin(), history.begin() + static_cast<std::ptrdiff_t>(used));
}

}  // namespace zolta::host
