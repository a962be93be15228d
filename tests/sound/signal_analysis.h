// Measurements on rendered sound for the sound tests: pitch by zero crossings and
// by autocorrelation, level by RMS, peak and Goertzel, and envelope curves.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

namespace zolta::sound::test {

using Samples = std::vector<float>;

// `count` samples from anything with render(float*, int).
template <class Source>
Samples render(Source& source, int count) {
  Samples s(static_cast<size_t>(count));
  source.render(s.data(), count);
  return s;
}

// Straight-line fit through (x, y) points: the slope.
inline double slope(const std::vector<double>& x, const std::vector<double>& y) {
  const double n = static_cast<double>(x.size());
  double sx = 0, sy = 0, sxx = 0, sxy = 0;
  for (size_t i = 0; i < x.size(); ++i) {
    sx += x[i];
    sy += y[i];
    sxx += x[i] * x[i];
    sxy += x[i] * y[i];
  }
  const double d = n * sxx - sx * sx;
  return d != 0 ? (n * sxy - sx * sy) / d : 0.0;
}

inline Samples slice(const Samples& s, size_t from, size_t to) {
  to = std::min(to, s.size());
  from = std::min(from, to);
  return Samples(s.begin() + static_cast<std::ptrdiff_t>(from), s.begin() + static_cast<std::ptrdiff_t>(to));
}

inline double mean(const Samples& s) {
  double sum = 0;
  for (float v : s) sum += v;
  return s.empty() ? 0.0 : sum / static_cast<double>(s.size());
}

inline double rms(const Samples& s) {
  const double m = mean(s);
  double sum = 0;
  for (float v : s) sum += (v - m) * (v - m);
  return s.empty() ? 0.0 : std::sqrt(sum / static_cast<double>(s.size()));
}

inline double peak(const Samples& s) {
  double p = 0;
  for (float v : s) p = std::max(p, static_cast<double>(std::fabs(v)));
  return p;
}

inline double db(double ratio) { return 20.0 * std::log10(ratio); }

// Frequency from the rising zero crossings (after removing the mean), each placed
// between its two samples; suits signals with one crossing per period.
inline double zero_crossing_hz(const Samples& s, double rate) {
  const double m = mean(s);
  double first = -1, last = -1;
  int crossings = 0;
  for (size_t i = 1; i < s.size(); ++i) {
    const double a = s[i - 1] - m, b = s[i] - m;
    if (a < 0 && b >= 0) {
      const double t = static_cast<double>(i - 1) + a / (a - b);
      if (first < 0) first = t;
      last = t;
      ++crossings;
    }
  }
  if (crossings < 2) return 0;
  return (crossings - 1) * rate / (last - first);
}

// Fundamental frequency by normalised autocorrelation between min_hz and max_hz:
// the first lag whose correlation comes within 10% of the best, refined by a parabola.
inline double autocorrelation_hz(const Samples& s, double rate, double min_hz = 20, double max_hz = 5000) {
  const double m = mean(s);
  std::vector<double> x(s.size());
  for (size_t i = 0; i < s.size(); ++i) x[i] = s[i] - m;
  const size_t min_lag = static_cast<size_t>(rate / max_hz);
  const size_t max_lag = std::min(static_cast<size_t>(rate / min_hz), x.size() / 2);
  if (max_lag <= min_lag + 2) return 0;
  std::vector<double> r(max_lag + 2, 0.0);
  const size_t n = x.size() - max_lag - 1;
  double energy = 0;
  for (size_t i = 0; i < n; ++i) energy += x[i] * x[i];
  if (energy <= 0) return 0;
  for (size_t lag = min_lag; lag <= max_lag + 1; ++lag) {
    double sum = 0, e2 = 0;
    for (size_t i = 0; i < n; ++i) {
      sum += x[i] * x[i + lag];
      e2 += x[i + lag] * x[i + lag];
    }
    r[lag] = e2 > 0 ? sum / std::sqrt(energy * e2) : 0;
  }
  double best = 0;
  for (size_t lag = min_lag + 1; lag <= max_lag; ++lag) best = std::max(best, r[lag]);
  for (size_t lag = min_lag + 1; lag <= max_lag; ++lag) {
    if (r[lag] >= 0.9 * best && r[lag] >= r[lag - 1] && r[lag] >= r[lag + 1]) {
      const double a = r[lag - 1], b = r[lag], c = r[lag + 1];
      const double denom = a - 2 * b + c;
      const double shift = denom != 0 ? 0.5 * (a - c) / denom : 0.0;
      return rate / (static_cast<double>(lag) + shift);
    }
  }
  return 0;
}

// Amplitude of the sine at `hz` in the signal (Goertzel over the whole slice).
inline double goertzel_amplitude(const Samples& s, double rate, double hz) {
  constexpr double kPi = 3.14159265358979323846;
  const double w = 2 * kPi * hz / rate;
  const double coeff = 2 * std::cos(w);
  double s1 = 0, s2 = 0;
  for (float v : s) {
    const double s0 = v + coeff * s1 - s2;
    s2 = s1;
    s1 = s0;
  }
  const double power = s1 * s1 + s2 * s2 - coeff * s1 * s2;
  return 2 * std::sqrt(std::max(power, 0.0)) / static_cast<double>(s.size());
}

// RMS level in consecutive windows of `window` samples.
inline std::vector<double> envelope(const Samples& s, size_t window) {
  std::vector<double> out;
  for (size_t i = 0; i + window <= s.size(); i += window) out.push_back(rms(slice(s, i, i + window)));
  return out;
}

// Index of the first window at or after `from` whose level falls to `ratio` of
// the reference level, or -1.
inline int first_below(const std::vector<double>& env, double reference, double ratio, size_t from = 0) {
  for (size_t i = from; i < env.size(); ++i) {
    if (env[i] <= reference * ratio) return static_cast<int>(i);
  }
  return -1;
}

inline int first_above(const std::vector<double>& env, double reference, double ratio, size_t from = 0) {
  for (size_t i = from; i < env.size(); ++i) {
    if (env[i] >= reference * ratio) return static_cast<int>(i);
  }
  return -1;
}

}  // namespace zolta::sound::test
