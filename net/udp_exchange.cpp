/*
 * Repeats a UDP request until the caller's judge accepts a datagram, time runs out or `stop` is
 * set. Sending, waiting and judging share one loop on the calling thread.
 */
#include "net/udp_exchange.h"

#include <vector>

namespace zolta::net {

bool udp_exchange(Socket& socket, const SocketAddress& to, std::span<const uint8_t> request, int64_t limit_ms,
                  const std::atomic<bool>* stop, size_t buffer_bytes,
                  const std::function<bool(std::span<const uint8_t>)>& answer) {
  const int64_t start = steady_now_ms();
  int64_t next_send = start;
  int64_t interval = 250;
  std::vector<uint8_t> buffer(buffer_bytes);
  while (steady_now_ms() - start < limit_ms && (stop == nullptr || !stop->load())) {
    if (steady_now_ms() >= next_send) {
      socket.send_to(to, request);
      // The next send is counted from this one, so a delayed pass doesn't cause a burst of
      // resends.
      next_send = steady_now_ms() + interval;
      interval *= 2;
    }
    PollItem item{&socket, true};
    wait_sockets(std::span<PollItem>(&item, 1), nullptr, 50);
    SocketAddress from;
    // The limit per pass lets the clock, `stop` and the resend get their turn under a flood.
    for (int taken = 0; taken < kUdpPassDatagrams; ++taken) {
      const auto got = socket.receive_datagram(buffer, from);
      if (!got) break;
      // The span points into the reused buffer, so the judge must copy what it wants to keep. The
      // sender isn't passed on; the judge has to recognise an answer by its content.
      if (answer(std::span<const uint8_t>(buffer.data(), static_cast<size_t>(*got)))) return true;
    }
  }
  return false;
}

}  // namespace zolta::net
