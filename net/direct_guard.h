// The direct host's brake on guessing its code: each source waits longer after
// each wrong code, and all sources together get only a few wrong codes a minute.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <utility>

#include "net/address.h"

namespace zolta::net {

// Where a connection comes from, as the host's limits count it: its IPv4
// address, or the /64 network of its IPv6 address (port 0).
SocketAddress direct_source(const SocketAddress& peer);

struct GuessLimits {
  int64_t first_delay_us = 1'000'000;     // a source's wait after its first wrong code, doubled after each
  int64_t longest_delay_us = 60'000'000;  // the wait never grows past this
  int64_t guesses_per_minute = 10;        // wrong codes judged from all sources together, also the burst
};

class GuessGuard {
 public:
  // Sources remembered at most; a source is forgotten 10 minutes after its last
  // wrong code, or sooner when the table is full.
  static constexpr size_t kMaxSources = 1024;
  static constexpr int64_t kForgetAfterUs = 600'000'000;

  explicit GuessGuard(GuessLimits limits = {}) : limits_(limits) {}

  // Whether a proof from `source` may be judged at `now_us`: false while the
  // source waits after a wrong code, or while all sources used up the minute's
  // wrong codes.
  bool may_guess(const SocketAddress& source, int64_t now_us) const;
  // A wrong code from `source` was judged at `now_us`.
  void wrong(const SocketAddress& source, int64_t now_us);

 private:
  using Key = std::pair<bool, std::array<uint8_t, 16>>;
  struct Record {
    int64_t wrong = 0;
    int64_t next_us = 0;  // the source's next proof is judged from then on
    int64_t last_us = 0;  // its last wrong code
  };
  static Key key_of(const SocketAddress& source);
  int64_t interval_us() const;

  GuessLimits limits_;
  std::map<Key, Record> sources_;
  // The wrong codes of all sources as one budget: each takes an interval of
  // its time, and at most a minute of it may lie ahead of the clock.
  int64_t budget_at_us_ = INT64_MIN / 4;
};

}  // namespace zolta::net
