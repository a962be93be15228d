// Milliseconds of the steady clock, for the network code's time limits.
#pragma once

#include <chrono>
#include <cstdint>

namespace zolta::net {

inline int64_t steady_now_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace zolta::net
