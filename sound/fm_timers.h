// The two countdown timers of an FM chip in chip clocks: the chip starts and
// stops them, the renderer runs them down one native sample at a time.
#pragma once

#include <cstdint>

namespace zolta::sound {

class FmTimers {
 public:
  static constexpr int kCount = 2;

  void stop_all() { clocks_[0] = clocks_[1] = -1; }

  // A negative count stops the timer; numbers other than 0 and 1 are ignored.
  void set(int tnum, int64_t clocks) {
    if (tnum < 0 || tnum >= kCount) return;
    clocks_[tnum] = clocks < 0 ? -1 : clocks;
  }

  int64_t remaining(int tnum) const { return clocks_[tnum]; }

  // Steps of `clocks_per_step` until the first timer runs out (at least 1); -1
  // when none runs.
  int64_t steps_until_expiry(int64_t clocks_per_step) const {
    int64_t steps = -1;
    for (int64_t c : clocks_) {
      if (c < 0) continue;
      const int64_t s = c <= clocks_per_step ? 1 : (c + clocks_per_step - 1) / clocks_per_step;
      if (steps < 0 || s < steps) steps = s;
    }
    return steps;
  }
  bool running(int tnum) const { return clocks_[tnum] >= 0; }

  // Runs both timers down by `clocks`. A timer that reaches zero is stopped and
  // `expired(tnum)` is called; when that restarts it, the clocks it overshot are
  // taken off the new count, so a periodic timer keeps its exact period.
  template <class Expired>
  void advance(int64_t clocks, Expired&& expired) {
    for (int t = 0; t < kCount; ++t) {
      if (clocks_[t] < 0) continue;
      clocks_[t] -= clocks;
      if (clocks_[t] > 0) continue;
      const int64_t overshoot = -clocks_[t];
      clocks_[t] = -1;
      expired(t);
      if (clocks_[t] > 0) clocks_[t] = clocks_[t] > overshoot ? clocks_[t] - overshoot : 1;
    }
  }

 private:
  int64_t clocks_[kCount] = {-1, -1};
};

}  // namespace zolta::sound
