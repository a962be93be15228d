/*
 * Slows down guessing twice over, with a doubling wait for each source and one budget of wrong
 * codes for all of them, where may_guess only reads the state that wrong changes.
 */
#include "net/direct_guard.h"

#include <algorithm>

namespace zolta::net {

namespace {

constexpr int64_t kMinuteUs = 60'000'000;

}  // namespace

SocketAddress direct_source(const SocketAddress& peer) {
  SocketAddress source = peer;
  source.port = 0;
  source.scope_id = 0;
  if (source.ipv6) std::fill(source.bytes.begin() + 8, source.bytes.end(), uint8_t{0});
  return source;
}

GuessGuard::Key GuessGuard::key_of(const SocketAddress& source) {
  const SocketAddress masked = direct_source(source);
  return {masked.ipv6, masked.bytes};
}

int64_t GuessGuard::interval_us() const { return kMinuteUs / std::max<int64_t>(1, limits_.guesses_per_minute); }

bool GuessGuard::may_guess(const SocketAddress& source, int64_t now_us) const {
  // At 10 guesses a minute an interval is 6 s: ten wrong codes at one instant put the budget 60 s
  // ahead, an eleventh would make it 66 s, and the next fits 6 s later.
  if (std::max(budget_at_us_, now_us) + interval_us() - now_us > kMinuteUs) return false;
  const auto found = sources_.find(key_of(source));
  return found == sources_.end() || now_us >= found->second.next_us;
}

void GuessGuard::wrong(const SocketAddress& source, int64_t now_us) {
  budget_at_us_ = std::max(budget_at_us_, now_us) + interval_us();
  std::erase_if(sources_, [&](const auto& entry) { return now_us - entry.second.last_us >= kForgetAfterUs; });
  const Key key = key_of(source);
  // Only a source without a record needs room; the one whose last wrong code is oldest gives way.
  if (sources_.size() >= kMaxSources && sources_.count(key) == 0) {
    const auto oldest = std::min_element(sources_.begin(), sources_.end(), [](const auto& a, const auto& b) {
      return a.second.last_us < b.second.last_us;
    });
    sources_.erase(oldest);
  }
  Record& record = sources_[key];
  ++record.wrong;
  int64_t delay_us = limits_.first_delay_us;
  // With the defaults the waits run 1, 2, 4, 8, 16, 32 and then 60 s; doubling ends at the cap,
  // however long the count gets.
  for (int64_t i = 1; i < record.wrong && delay_us > 0 && delay_us < limits_.longest_delay_us; ++i) delay_us *= 2;
  record.next_us = now_us + std::min(delay_us, limits_.longest_delay_us);
  record.last_us = now_us;
}

}  // namespace zolta::net
