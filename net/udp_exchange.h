// The request-and-answer exchange over UDP that the STUN and PCP clients share:
// resends on a doubling interval, short waits, every datagram to a judge.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <span>

#include "net/socket.h"
#include "net/steady_ms.h"

namespace zolta::net {

// Sends `request` to `to` at once, then after 250 ms and each time after twice
// the previous interval (0, 250, 750 ms, ...), for `limit_ms` and while `stop`
// is not set, waiting up to 50 ms at a time. Every datagram that arrives, cut to
// `buffer_bytes`, goes to `answer`; true from it ends the exchange, and the
// result is then true. False when time ran out or `stop` was set.
bool udp_exchange(Socket& socket, const SocketAddress& to, std::span<const uint8_t> request, int64_t limit_ms,
                  const std::atomic<bool>* stop, size_t buffer_bytes,
                  const std::function<bool(std::span<const uint8_t>)>& answer);

}  // namespace zolta::net
