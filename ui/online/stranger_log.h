// The host's log of strangers' connections: a count now and then, not a line
// for each connection refused or closed before it said hello.
#pragma once

#include <cstdint>
#include <string>

#include "net/link_status.h"

namespace zolta::ui {

class StrangerLog {
 public:
  static constexpr uint64_t kEveryNs = 10'000'000'000;

  // Logs one line when the counts grew, at most once per kEveryNs.
  void update(const net::OnlineStatus& status, uint64_t now_ns);
  // The line for `dropped` and `refused` more connections; empty when both are 0.
  static std::string line(uint64_t dropped, uint64_t refused);

 private:
  uint64_t dropped_ = 0;
  uint64_t refused_ = 0;
  uint64_t next_ns_ = 0;
};

}  // namespace zolta::ui
