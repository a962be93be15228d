/*
 * Converts between CPU cycles, nanoseconds and timer ticks in integer arithmetic, and between
 * seconds since 1970 and calendar fields. Elapsed time is rounded down, while the cycle for a
 * future event is rounded down and then increased by one, so that the event has passed once that
 * cycle is reached. Ratio holds a reduced fraction for the quick case and falls back to scale when
 * its product would not fit. No state is kept here; advance_target carries its fraction in the
 * caller's variables.
 */
#include "host/machine_clock.h"

#include <ctime>
#include <numeric>

namespace zolta::host::timebase {
namespace {

__extension__ typedef unsigned __int128 U128;

// At 12 MHz, 100 ns is 1.2 cycles, giving cycle 2: cycle 1 is only 83 ns in, cycle 2 is 166.
uint64_t first_cycle_after(uint64_t value, uint64_t hz, uint64_t per_second) {
  if (value == kNever) return kNever;
  const uint64_t cycle = scale(value, hz, per_second);
  return cycle == kNever ? kNever : cycle + 1;
}

}  // namespace

// (value / den) * num + ((value % den) * num) / den without overflow of the product;
// 64-bit arithmetic where it is exact (every clock below 2^32 Hz), 128 bits otherwise.
uint64_t scale(uint64_t value, uint64_t num, uint64_t den) {
  constexpr uint64_t k32 = 0xFFFF'FFFFull;
  if (num <= k32 && den <= k32) {
    // num and den must not be zero. With both below 2^32 the remainder product fits in 64 bits.
    // For 12,000,001 cycles at 12 MHz, q is 1 and the result is 1,000,000,000 + 83 ns.
    const uint64_t q = value / den;
    if (q <= kNever / num) {
      const uint64_t whole = q * num;
      const uint64_t part = (value % den) * num / den;
      return whole <= kNever - part ? whole + part : kNever;
    }
  }
  const U128 whole = static_cast<U128>(value / den) * num;
  const U128 part = static_cast<U128>(value % den) * num / den;
  const U128 sum = whole + part;
  return sum > kNever ? kNever : static_cast<uint64_t>(sum);
}

Ratio::Ratio(uint64_t num, uint64_t den) {
  // At 12 MHz, 10^9 / 12,000,000 reduces to 250 / 3. That raises the limit for the one-division
  // path from about 25 minutes of emulated time to well over a century.
  const uint64_t common = std::gcd(num, den);
  num_ = num / common;
  den_ = Divider(den / common);
  limit_ = kNever / num_;
}

Rates::Rates(uint64_t hz_in)
    : hz(hz_in),
      ns_per_cycle(kNsPerSecond, hz_in),
      pit_per_cycle(kPitHz, hz_in),
      cycle_per_pit(hz_in, kPitHz),
      cycle_per_ns(hz_in, kNsPerSecond) {}

uint64_t ns_of_cycles(uint64_t cycles, uint64_t hz) { return scale(cycles, kNsPerSecond, hz); }

uint64_t pit_of_cycles(uint64_t cycles, uint64_t hz) { return scale(cycles, kPitHz, hz); }

uint64_t cycle_of_pit(uint64_t tick, uint64_t hz) { return first_cycle_after(tick, hz, kPitHz); }

uint64_t cycle_at_ns(uint64_t ns, uint64_t hz) { return first_cycle_after(ns, hz, kNsPerSecond); }

void advance_target(uint64_t ns, uint64_t hz, uint64_t& target_cycle, uint64_t& remainder) {
  if (ns == 0) return;
  if (ns <= (kNever - kNsPerSecond) / hz) {  // the product and the remainder fit in 64 bits
    // Carrying the remainder stops short calls from losing time: at 12 MHz, 100 ns adds 1 cycle
    // and leaves 200,000,000, so five such calls add exactly 6 cycles.
    const uint64_t sum = ns * hz + remainder;
    remainder = sum % kNsPerSecond;
    const uint64_t whole = sum / kNsPerSecond;
    target_cycle = target_cycle <= kNever - whole ? target_cycle + whole : kNever;
    return;
  }
  const U128 total = static_cast<U128>(ns) * hz + remainder;
  const U128 whole = total / kNsPerSecond;
  remainder = static_cast<uint64_t>(total % kNsPerSecond);
  const U128 target = static_cast<U128>(target_cycle) + whole;
  target_cycle = target > kNever ? kNever : static_cast<uint64_t>(target);
}

RealTime local_time(int64_t epoch_s, uint64_t elapsed_ns) {
  const std::time_t seconds = static_cast<std::time_t>(epoch_s + static_cast<int64_t>(elapsed_ns / kNsPerSecond));
  std::tm broken{};
  localtime_r(&seconds, &broken);
  RealTime out;
  out.year = broken.tm_year + 1900;
  out.month = broken.tm_mon + 1;
  out.day = broken.tm_mday;
  out.hour = broken.tm_hour;
  out.minute = broken.tm_min;
  out.second = broken.tm_sec;
  // epoch_s is a whole second, so the fraction comes from elapsed_ns alone: 1,234,567,890 ns gives
  // 1 second and 23 hundredths.
  out.hundredths = static_cast<int>((elapsed_ns % kNsPerSecond) / 10'000'000);
  return out;
}

// time.hundredths is not carried over. mktime normalises fields out of range, so 31 April becomes
// 1 May.
int64_t epoch_of(const RealTime& time) {
  std::tm broken{};
  broken.tm_year = time.year - 1900;
  broken.tm_mon = time.month - 1;
  broken.tm_mday = time.day;
  broken.tm_hour = time.hour;
  broken.tm_min = time.minute;
  broken.tm_sec = time.second;
  broken.tm_isdst = -1;
  return static_cast<int64_t>(std::mktime(&broken));
}

}  // namespace zolta::host::timebase
