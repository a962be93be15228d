// When queued serial bytes leave: a burst goes once it has been quiet for a
// moment, or a bounded time after it began, but never more often than allowed.
#pragma once

#include <algorithm>
#include <cstdint>

namespace zolta::net {

struct Batching {
  int64_t quiet_gap_us = 2000;
  int64_t longest_delay_us = 8000;
  int64_t min_interval_us = 0;

  // The time the queued bytes are due: the earlier of `first` + longest delay
  // and `last` + quiet gap, but not before `last_flush` + the minimum interval.
  int64_t due(int64_t first, int64_t last, int64_t last_flush) const {
    return std::max(std::min(first + longest_delay_us, last + quiet_gap_us), last_flush + min_interval_us);
  }
};

}  // namespace zolta::net
