// The status snapshot of one two-player link; the reliable stream fills in its
// round-trip values and counters, the link that owns it everything else.
#pragma once

#include <cstdint>

namespace zolta::net {

struct LinkStatus {
  double srtt_ms = -1;  // smoothed round trip; -1 without a sample
  double rtt_ms = -1;   // latest sample; -1 without one
  uint64_t rtt_samples = 0;
  uint64_t bytes_sent = 0;      // stream bytes sent for the first time
  uint64_t bytes_received = 0;  // stream bytes received in order
  uint64_t messages_sent = 0;
  uint64_t messages_received = 0;
  uint64_t bytes_resent = 0;
};

}  // namespace zolta::net
