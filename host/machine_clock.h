// The machine's time base: exact integer conversions between CPU cycles, emulated
// nanoseconds and timer ticks, and the calendar time the emulated clock shows.
#pragma once

#include <cstdint>
#include "host/clock.h"

namespace zolta::host {

// A local calendar date and time, to the hundredth of a second.
struct RealTime {
  int year = 1989;
  int month = 10;
  int day = 23;
  int hour = 12;
  int minute = 0;
  int second = 0;
  int hundredths = 0;
};

namespace timebase {

// Every conversion keeps quotient and remainder apart and multiplies the remainder
// in 128 bits, so it is exact for any clock rate and cycle count that fit in 64 bits.
uint64_t ns_of_cycles(uint64_t cycles, uint64_t hz);
uint64_t pit_of_cycles(uint64_t cycles, uint64_t hz);
// The first cycle at which the tick (or nanosecond) has certainly passed; kNever stays kNever.
uint64_t cycle_of_pit(uint64_t tick, uint64_t hz);
uint64_t cycle_at_ns(uint64_t ns, uint64_t hz);

// floor(value x num / den), saturating at kNever, exactly as the functions above.
uint64_t scale(uint64_t value, uint64_t num, uint64_t den);

// One fixed conversion value x num / den, reduced to lowest terms once so that
// a value small enough for the product to fit in 64 bits costs one division.
class Ratio {
 public:
  Ratio() = default;
  Ratio(uint64_t num, uint64_t den);
  // floor(value x num / den), saturating at kNever.
  uint64_t floor(uint64_t value) const { return value <= limit_ ? den_.quotient(value * num_) : scale(value, num_, den_.divisor()); }
  // The first value after value x num / den (floor + 1); kNever stays kNever.
  uint64_t first_after(uint64_t value) const {
    if (value == kNever) return kNever;
    const uint64_t v = floor(value);
    return v == kNever ? kNever : v + 1;
  }

 private:
  uint64_t num_ = 1;
  Divider den_;
  uint64_t limit_ = kNever;  // the largest value whose product with num_ fits in 64 bits
};

// The four conversions at one CPU clock.
struct Rates {
  Rates() = default;
  explicit Rates(uint64_t hz);
  uint64_t hz = 0;
  Ratio ns_per_cycle;   // cycles to nanoseconds
  Ratio pit_per_cycle;  // cycles to timer ticks
  Ratio cycle_per_pit;  // timer ticks to cycles
  Ratio cycle_per_ns;   // nanoseconds to cycles
};

// Adds ns nanoseconds at hz to an absolute cycle target whose sub-cycle remainder
// (in units of 1/10^9 cycle, always below 10^9) is kept in remainder.
void advance_target(uint64_t ns, uint64_t hz, uint64_t& target_cycle, uint64_t& remainder);

// The local date and time of epoch_s + elapsed_ns / 10^9 seconds since 1970.
RealTime local_time(int64_t epoch_s, uint64_t elapsed_ns);
// Seconds since 1970 of a local date and time (daylight saving decided by the system).
int64_t epoch_of(const RealTime& time);

}  // namespace timebase
}  // namespace zolta::host
