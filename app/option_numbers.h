// Strict readers of the numbers in command-line values: the whole text is the number,
// within its range, or nothing is read; no spaces, units, exponents or stray signs.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace zolta {

// Decimal digits only, from `low` to `high`.
std::optional<uint64_t> whole_number(std::string_view text, uint64_t low, uint64_t high);

// One to `max_digits` hexadecimal digits, either case.
std::optional<uint64_t> hex_number(std::string_view text, size_t max_digits);

// Decimal digits with an optional fraction ("2", "2.5", ".5", "2."), at most `high`
// whole units, as a count of 1/10^`decimals` of the unit; fraction digits past that
// are dropped. `decimals` is at most 9.
std::optional<uint64_t> fixed_point(std::string_view text, int decimals, uint64_t high);

// Decimal digits with an optional "-" before them and an optional fraction, at most
// `limit` either side of zero.
std::optional<double> signed_decimal(std::string_view text, double limit);

}  // namespace zolta
