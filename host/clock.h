// Exact integer conversions between the emulated PC's time units (CPU cycles,
// nanoseconds, timer ticks, video dots): a value scaled by num / den, no drift.
#pragma once

#include <cstdint>
#include <limits>

namespace zolta::host {

inline constexpr uint64_t kPitHz = 1'193'182;
inline constexpr uint64_t kNsPerSecond = 1'000'000'000;
inline constexpr uint64_t kNever = std::numeric_limits<uint64_t>::max();

// floor(value x num / den), with quotient and remainder kept apart so that the
// product never overflows as long as num x den fits in 64 bits.
constexpr uint64_t scale_floor(uint64_t value, uint64_t num, uint64_t den) {
  return value / den * num + value % den * num / den;
}

// ceil(value x num / den) under the same condition.
constexpr uint64_t scale_ceil(uint64_t value, uint64_t num, uint64_t den) {
  return value / den * num + (value % den * num + den - 1) / den;
}

}  // namespace zolta::host
