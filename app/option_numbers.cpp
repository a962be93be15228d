/*
 * Turns text into numbers without partial reads: a wrong character, a missing number or a value
 * out of range gives nothing. digits_value does the bounded decimal reading for whole_number and
 * fixed_point, while the hexadecimal and signed readers have loops of their own. No state is kept
 * and nothing is printed, so the caller words the refusal.
 */
#include "app/option_numbers.h"

#include <limits>

namespace zolta {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

int hex_digit(char c) {
  if (is_digit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The digits' value, or nothing past `high` (checked digit by digit, so no overflow).
std::optional<uint64_t> digits_value(std::string_view digits, uint64_t high) {
  uint64_t value = 0;
  for (const char c : digits) {
    if (!is_digit(c)) return std::nullopt;
    const auto d = static_cast<uint64_t>(c - '0');
    // Keeps value * 10 + d within high before computing it. With high 65535 and value 6553, a 5
    // passes since (65535 - 5) / 10 is 6553; a 6 gives 6552 and is refused. Testing d first keeps
    // high - d from wrapping.
    if (d > high || value > (high - d) / 10) return std::nullopt;
    value = value * 10 + d;
  }
  return value;
}

}  // namespace

std::optional<uint64_t> whole_number(std::string_view text, uint64_t low, uint64_t high) {
  // digits_value reads no digits as 0, which fixed_point needs for ".5", so empty text is refused
  // here.
  if (text.empty()) return std::nullopt;
  const std::optional<uint64_t> value = digits_value(text, high);
  if (!value || *value < low) return std::nullopt;
  return value;
}

std::optional<uint64_t> hex_number(std::string_view text, size_t max_digits) {
  // Sixteen hexadecimal digits fill 64 bits, so the loop can't overflow whatever max_digits is.
  if (text.empty() || text.size() > max_digits || text.size() > 16) return std::nullopt;
  uint64_t value = 0;
  for (const char c : text) {
    const int d = hex_digit(c);
    if (d < 0) return std::nullopt;
    value = value * 16 + static_cast<uint64_t>(d);
  }
  return value;
}

std::optional<uint64_t> fixed_point(std::string_view text, int decimals, uint64_t high) {
  const size_t point = text.find('.');
  const std::string_view whole = text.substr(0, point);
  const std::string_view fraction = point == std::string_view::npos ? std::string_view{} : text.substr(point + 1);
  if (whole.empty() && fraction.empty()) return std::nullopt;
  uint64_t scale = 1;
  for (int i = 0; i < decimals; ++i) scale *= 10;
  if (high > std::numeric_limits<uint64_t>::max() / scale) return std::nullopt;
  const std::optional<uint64_t> units = digits_value(whole, high);
  if (!units) return std::nullopt;
  uint64_t part = 0;
  uint64_t place = scale;
  for (const char c : fraction) {
    if (!is_digit(c)) return std::nullopt;
    // For "2.5" with 3 decimals, place goes from 1000 to 100 and the 5 adds 500, giving 2500. Past
    // the last decimal, place is 0: further digits are still checked but add nothing.
    place /= 10;
    part += static_cast<uint64_t>(c - '0') * place;
  }
  const uint64_t value = *units * scale + part;
  // Catches a fraction on top of the highest whole number, such as "4.5" with high 4.
  if (value > high * scale) return std::nullopt;
  return value;
}

std::optional<double> signed_decimal(std::string_view text, double limit) {
  const bool negative = text.starts_with('-');
  if (negative) text.remove_prefix(1);
  const size_t point = text.find('.');
  const std::string_view whole = text.substr(0, point);
  const std::string_view fraction = point == std::string_view::npos ? std::string_view{} : text.substr(point + 1);
  if (whole.empty() && fraction.empty()) return std::nullopt;
  double value = 0;
  for (const char c : whole) {
    if (!is_digit(c)) return std::nullopt;
    value = value * 10 + (c - '0');
    // Ends a long run of digits early, before value could grow to infinity.
    if (value > limit) return std::nullopt;
  }
  double place = 1;
  for (const char c : fraction) {
    if (!is_digit(c)) return std::nullopt;
    place /= 10;
    value += (c - '0') * place;
  }
  if (value > limit) return std::nullopt;
  return negative ? -value : value;
}

}  // namespace zolta
