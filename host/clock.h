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

// Division by a divisor fixed in advance: a 128-bit multiplication by its rounded-down
// reciprocal, which is at most one short, then one correcting step. Exact for every
// dividend and every divisor above 0.
class Divider {
 public:
  constexpr Divider() = default;
  constexpr explicit Divider(uint64_t divisor) : divisor_(divisor), inverse_(kNever / divisor) {}
  constexpr uint64_t divisor() const { return divisor_; }
  constexpr uint64_t quotient(uint64_t n) const {
    __extension__ typedef unsigned __int128 U128;
    uint64_t q = static_cast<uint64_t>(static_cast<U128>(n) * inverse_ >> 64);
    if (n - q * divisor_ >= divisor_) ++q;
    return q;
  }

 private:
  uint64_t divisor_ = 1;
  uint64_t inverse_ = kNever;  // floor((2^64 - 1) / divisor)
};

}  // namespace zolta::host
