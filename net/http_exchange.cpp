/*
 * Runs one request and its answer in a single loop on the calling thread: connect, send
 * everything, then receive. Each pass checks the stop flag and the deadline before a short wait on
 * the socket. An HttpAnswerReader decides when the answer is whole; the status and body are copied
 * out only then, and other exits leave a reason in error.
 */
#include "net/http_exchange.h"

#include <algorithm>
#include <array>

#include "net/socket.h"
#include "net/steady_ms.h"

namespace zolta::net {

namespace {

constexpr size_t kPassBytes = 4096;
constexpr int64_t kLookMs = 50;

// With 300 ms left this gives 50, with 20 left 20, and 0 once the deadline has passed.
int32_t wait_ms(int64_t deadline_ms) {
  return static_cast<int32_t>(std::clamp<int64_t>(deadline_ms - steady_now_ms(), 0, kLookMs));
}

}  // namespace

HttpExchange http_exchange(const HttpUrl& url, std::string_view request, size_t max_body, int64_t deadline_ms,
                           const std::atomic<bool>& stop) {
  HttpExchange out;
  std::string error;
  Socket socket = Socket::connect_tcp(SocketAddress::ipv4(url.ipv4, url.port), error);
  if (socket.fd < 0) {
    out.error = "it didn't take a connection";
    return out;
  }
  bool connected = false;
  size_t sent = 0;
  HttpAnswerReader reader(max_body);
  std::array<uint8_t, kPassBytes> buffer{};
  while (!stop) {
    if (steady_now_ms() >= deadline_ms) {
      out.error = "it didn't answer in time";
      return out;
    }
    // A TCP connect in progress reports its end as writability, so writing is watched until
    // connected, and after that while request bytes remain.
    PollItem item{&socket, connected, !connected || sent < request.size()};
    wait_sockets(std::span<PollItem>(&item, 1), nullptr, wait_ms(deadline_ms));
    if (!connected) {
      const int32_t state = socket.finish_connect(error);
      if (state == 2) {
        out.error = "it didn't take a connection";
        return out;
      }
      if (state == 0) continue;
      connected = true;
      if (const auto local = socket.local_address(); local && !local->ipv6) out.local_ipv4 = local->ipv4();
    }
    if (sent < request.size()) {
      const int64_t n = socket.send(std::span(reinterpret_cast<const uint8_t*>(request.data()) + sent,
                                              request.size() - sent),
                                    error);
      if (n < 0) {
        out.error = "it closed the connection";
        return out;
      }
      // A send may take only part of the request; the rest goes out in later passes, from this
      // offset.
      sent += static_cast<size_t>(n);
      continue;
    }
    const int64_t got = socket.receive(buffer, error);
    HttpAnswerReader::State state = HttpAnswerReader::State::reading;
    // A negative result is taken as the end of the connection, which may complete a body without a
    // length. Zero leaves the state at reading and the loop goes on.
    if (got < 0) {
      state = reader.finish();
    } else if (got > 0) {
      state = reader.feed(std::string_view(reinterpret_cast<const char*>(buffer.data()), static_cast<size_t>(got)));
    }
    if (state == HttpAnswerReader::State::failed) {
      out.error = reader.error();
      return out;
    }
    if (state == HttpAnswerReader::State::done) {
      out.answered = true;
      out.status = reader.status();
      out.body = reader.body();
      return out;
    }
  }
  out.error = "stopped";
  return out;
}

}  // namespace zolta::net
