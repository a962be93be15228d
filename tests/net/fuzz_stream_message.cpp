// Fuzz target: the reliable stream's message decoding, with every message of
// the input handed to a stream that has bytes of its own in flight, over a
// carrier that now and then still holds unwritten bytes.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "net/peer_stream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zolta::net::PeerStream stream;
  size_t sent = 0;
  stream.send = [&](std::span<const uint8_t> message) {
    if (message.size() < zolta::net::MessageHeader::kSize) __builtin_trap();
    ++sent;
  };
  uint64_t backlog = 0;
  stream.carrier_backlog = [&] { return backlog; };
  stream.set_open(true, 0);
  std::vector<uint8_t> mine(5000, 7);
  stream.write(mine, 0);
  // The input is a series of messages, each behind a one-byte length.
  size_t at = 0;
  int64_t now = 1000;
  while (at < size) {
    const size_t length = data[at++];
    const size_t n = length < size - at ? length : size - at;
    backlog = (length & 0x80) != 0 ? 4096 : 0;
    zolta::net::MessageHeader::decode(std::span(data + at, n));
    stream.on_message(std::span(data + at, n), now);
    stream.tick(now);
    // Once the carrier is empty a waiting resend has gone out: none is left to spin on.
    if (backlog == 0 && stream.resend_waits) __builtin_trap();
    now += 50'000;
    at += n;
  }
  if (stream.stream.acked > stream.stream.end() || stream.stream.sent > stream.stream.end()) __builtin_trap();
  std::vector<uint8_t> received;
  stream.take_received(received);
  return 0;
}
