#include "host/speaker.h"

#include <algorithm>
#include <cmath>

#include "host/clock.h"

namespace zolta::host {

namespace {

// Ticks in [0, x) during which the speaker is high under one state (counting from
// the state's counter start); high time over [a, b) is the difference of two.
uint64_t high_until(const Speaker::State& s, uint64_t x) {
  if (!s.speaker_data) return 0;
  if (!s.gate || s.mode != 3) return x;
  // Counter 2's square wave is high for the first (r + 1) / 2 ticks of each period.
  const uint64_t r = s.reload;
  const uint64_t h = (r + 1) / 2;
  const uint64_t e = x > s.start ? x - s.start : 0;
  return h * (e / r) + std::min(h, e % r);
}

// The ticks at which consecutive samples start, stepped without division.
class SampleClock {
 public:
  SampleClock(uint64_t sample, uint64_t rate) : rate_(rate), step_(kPitHz / rate), step_rest_(kPitHz % rate) {
    tick_ = scale_floor(sample, kPitHz, rate);
    rest_ = sample % rate * kPitHz % rate;
  }
  uint64_t tick() const { return tick_; }
  void advance() {
    tick_ += step_;
    rest_ += step_rest_;
    if (rest_ >= rate_) {
      rest_ -= rate_;
      ++tick_;
    }
  }

 private:
  uint64_t rate_, step_, step_rest_;
  uint64_t tick_ = 0, rest_ = 0;  // sample x kPitHz = tick_ x rate + rest_
};

// The speaker's high ticks under one state, followed stretch by stretch from a
// position: the square wave's phase is carried along, so a stretch shorter than
// the period costs no division, and none of it branches on the phase.
class SquareWave {
 public:
  SquareWave() = default;
  SquareWave(const Speaker::State& s, uint64_t at)
      : data_(s.speaker_data), square_(s.speaker_data && s.gate && s.mode == 3), period_(s.reload) {
    if (!square_) return;
    half_ = (period_ + 1) / 2;
    phase_ = at > s.start ? (at - s.start) % period_ : 0;
    inverse_ = ((uint64_t{1} << kShift) + period_ - 1) / period_;
  }

  // High ticks in the next n ticks.
  uint64_t advance(uint64_t n) {
    if (!square_) return data_ ? n : 0;
    uint64_t high = 0;
    if (n >= period_) {
      // Whole periods by multiplying with the rounded-up reciprocal: exact for
      // n below 2^21 (a stretch lies within one sample) and periods up to 2^16,
      // since n x (inverse x period - 2^39) < 2^37.
      const uint64_t whole = n < (uint64_t{1} << 21) ? n * inverse_ >> kShift : n / period_;
      high = whole * half_;
      n -= whole * period_;
    }
    const uint64_t end = phase_ + n;
    const uint64_t wrap = end >= period_ ? 1 : 0;
    const uint64_t wrapped = end - wrap * period_;
    high += std::min(half_, end) - std::min(half_, phase_) + wrap * std::min(half_, wrapped);
    phase_ = wrapped;
    return high;
  }

 private:
  static constexpr int kShift = 39;
  bool data_ = false;
  bool square_ = false;
  uint64_t period_ = 1;
  uint64_t half_ = 1;
  uint64_t phase_ = 0;  // ticks into the current period
  uint64_t inverse_ = 0;
};

// lround(clamp(level, -1, 1) x 8191.75), without branches that depend on the
// sound: a tone's cost must not depend on its frequency.
int16_t to_sample(double level) {
  const double scaled = std::clamp(level, -1.0, 1.0) * 8191.75;
  const auto whole = static_cast<int>(scaled);  // towards zero
  const double rest = scaled - whole;            // exact
  return static_cast<int16_t>(whole + (rest >= 0.5) - (rest <= -0.5));
}

}  // namespace

void Speaker::update(uint64_t now, bool speaker_data, const Pit& pit) {
  const Pit::Channel& c = pit.channels[2];
  const State state{now, speaker_data, c.gate, c.mode, c.reload, c.start};
  // Changes within one tick: only the last is ever heard, so a program that writes port
  // 61h as fast as it can keeps one entry a tick (not one a write) until the next render.
  if (!history.empty() && history.back().time == now) {
    history.back() = state;
  } else {
    history.push_back(state);
  }
}

double Speaker::high_time(const State& state, uint64_t from, uint64_t to) {
  if (to <= from) return 0.0;
  return static_cast<double>(high_until(state, to) - high_until(state, from));
}

void Speaker::render(uint64_t now, int rate, std::vector<int16_t>& out) {
  if (rate <= 0) return;
  if (rate == sample_rate && rate == pending_rate_ && next_sample == pending_sample_ && now < pending_end_) return;
  const auto r = static_cast<uint64_t>(rate);
  if (rate != sample_rate) {
    sample_rate = rate;
    next_sample = scale_ceil(rendered_until, r, kPitHz);
  }
  SampleClock clock(next_sample, r);
  uint64_t t0 = clock.tick();
  size_t used = 0;  // history entries made current
  SquareWave wave;
  bool fresh = true;  // `wave` must be set up for `current`
  for (;;) {
    clock.advance();
    const uint64_t t1 = clock.tick();
    if (t1 > now) {
      pending_sample_ = next_sample;
      pending_end_ = t1;
      pending_rate_ = rate;
      break;
    }
    uint64_t high = 0;
    uint64_t at = t0;
    do {
      while (used < history.size() && history[used].time <= at) {
        current = history[used++];
        fresh = true;
      }
      if (fresh) {
        wave = SquareWave(current, at);
        fresh = false;
      }
      const uint64_t until = used < history.size() ? std::min(history[used].time, t1) : t1;
      high += wave.advance(until - at);
      at = until;
    } while (at < t1);
    // A rate above the tick rate gives empty samples: they take the level at t0.
    const double fraction = t1 > t0 ? static_cast<double>(high) / static_cast<double>(t1 - t0)
                                    : high_time(current, t0, t0 + 1);
    const double level = 2.0 * fraction - 1.0;
    filtered = 0.995 * filtered + (level - last_level);
    // A steady level decays towards 0 for ever: stop before the filter reaches the
    // denormal range, where every sample would cost many times more. Far below
    // the smallest step of a 16-bit sample, so no sample changes.
    if (std::fabs(filtered) < 1e-30) filtered = 0.0;
    last_level = level;
    out.push_back(to_sample(filtered));
    rendered_until = t1;
    ++next_sample;
    t0 = t1;
  }
  history.erase(history.begin(), history.begin() + static_cast<std::ptrdiff_t>(used));
}

}  // namespace zolta::host
