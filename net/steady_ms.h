// Milliseconds of the steady clock, for the time limits of the network code
// (connects, handshakes, router exchanges and renewals).
#pragma once

#include <chrono>
#include <cstdint>

namespace zolta::net {

inline int64_t steady_now_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace zolta::net
