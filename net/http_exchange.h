// One plain-HTTP request to a device on the LAN and its answer, within a deadline,
// a size limit and a stop flag: the only way the port mapper speaks HTTP.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

#include "net/http_answer.h"

namespace zolta::net {

struct HttpExchange {
  bool answered = false;  // a whole answer came
  int status = 0;
  std::string body;
  std::string error;        // why not, for a log line: "it didn't answer in time"
  uint32_t local_ipv4 = 0;  // this computer's address on the connection, host order
};

// Connects to `url`, sends `request` and reads the answer, 4 KiB per look, waiting
// at most 50 ms between looks at `stop`; gives up at `deadline_ms` (steady clock)
// or past `max_body` bytes of body.
HttpExchange http_exchange(const HttpUrl& url, std::string_view request, size_t max_body, int64_t deadline_ms,
                           const std::atomic<bool>& stop);

}  // namespace zolta::net
