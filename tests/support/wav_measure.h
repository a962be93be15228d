// Measurements of a recorded WAV for the tests that listen to the programs: level,
// pitch by zero crossings or by repetition, and where a sound starts.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

#include "support/program.h"

namespace zolta::testing {

// The root mean square of the samples in [from_s, to_s).
inline double rms(const Wav& wav, double from_s, double to_s) {
  double sum = 0;
  size_t n = 0;
  const size_t to = std::min(wav.samples(), static_cast<size_t>(to_s * 48000));
  for (auto i = static_cast<size_t>(from_s * 48000); i < to; ++i) {
    const double x = wav.sample(i);
    sum += x * x;
    ++n;
  }
  return n == 0 ? 0.0 : std::sqrt(sum / static_cast<double>(n));
}

// Rising zero crossings per second over [from_s, to_s); 0 with fewer than two.
inline double tone_hz(const Wav& wav, double from_s, double to_s) {
  double first = -1, last = -1;
  int rises = 0;
  const size_t to = std::min(wav.samples(), static_cast<size_t>(to_s * 48000));
  for (auto i = static_cast<size_t>(from_s * 48000) + 1; i < to; ++i) {
    if (wav.sample(i - 1) < 0 && wav.sample(i) >= 0) {
      if (rises == 0) first = static_cast<double>(i);
      last = static_cast<double>(i);
      ++rises;
    }
  }
  return rises < 2 ? 0.0 : (rises - 1) * 48000.0 / (last - first);
}

// The fundamental of a stretch: the highest frequency from 80 Hz to 2 kHz at whose
// period the signal repeats (normalised autocorrelation above 0.9), so an FM tone
// counts by its repeat and not by its zero crossings; 0 when nothing repeats.
inline double fundamental_hz(const Wav& wav, double from_s, double to_s) {
  const auto from = static_cast<size_t>(from_s * 48000);
  const size_t to = std::min(wav.samples(), static_cast<size_t>(to_s * 48000));
  if (to <= from + 1200) return 0;
  std::vector<double> x;
  for (size_t i = from; i < to; ++i) x.push_back(wav.sample(i));
  double m = 0;
  for (double v : x) m += v;
  m /= static_cast<double>(x.size());
  for (double& v : x) v -= m;
  const auto corr = [&](size_t lag) {
    double sum = 0, e0 = 0, e1 = 0;
    for (size_t i = 0; i + lag < x.size(); ++i) {
      sum += x[i] * x[i + lag];
      e0 += x[i] * x[i];
      e1 += x[i + lag] * x[i + lag];
    }
    return e0 > 0 && e1 > 0 ? sum / std::sqrt(e0 * e1) : 0.0;
  };
  for (size_t lag = 24; lag <= 600; ++lag) {
    const double a = corr(lag - 1), b = corr(lag), c = corr(lag + 1);
    if (b > 0.9 && b >= a && b >= c) {
      const double d = a - 2 * b + c;
      return 48000.0 / (static_cast<double>(lag) + (d != 0 ? 0.5 * (a - c) / d : 0.0));
    }
  }
  return 0;
}

// Where a sound starts: the first 10 ms window after `from_s` whose level is above
// `level`; -1 when none is.
inline double onset_s(const Wav& wav, double from_s, double level = 300) {
  for (double t = from_s; t + 0.01 < wav.seconds(); t += 0.01) {
    if (rms(wav, t, t + 0.01) > level) return t;
  }
  return -1;
}

}  // namespace zolta::testing
