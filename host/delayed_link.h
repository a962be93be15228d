// Wraps another serial link and holds back what arrives by a fixed delay plus a
// random jitter, in order, with optional random stalls: lag for testing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <vector>

#include "host/serial_link.h"

namespace zolta::host {

class DelayedLink : public SerialLink {
 public:
  struct Options {
    uint64_t delay_ns = 0;
    uint64_t jitter_ns = 0;
    uint64_t stall_ns = 0;
    double stall_rate = 0.0;
    uint64_t seed = 1;
  };
  struct Chunk {
    std::vector<uint8_t> bytes;
    uint64_t due_ns = 0;
  };
  // Bytes held back at most; beyond this the inner link is not asked for more.
  static constexpr size_t kMaxInFlight = 1 << 20;

  DelayedLink(SerialLink& inner, std::function<uint64_t()> clock_ns, Options options);

  void send(std::span<const uint8_t> bytes) override;
  size_t receive(std::span<uint8_t> out) override;
  bool connected() const override;

  size_t in_flight() const;
  uint32_t random();
  uint64_t uniform(uint64_t n);

  SerialLink& inner;
  std::function<uint64_t()> clock_ns;
  Options options;
  uint32_t rng = 1;
  uint64_t last_due_ns = 0;
  uint64_t stall_until_ns = 0;
  uint64_t next_stall_ns = 0;
  std::deque<Chunk> queue;
  size_t front_offset = 0;

 private:
  void take_arrival(std::vector<uint8_t> bytes, uint64_t now_ns);
  size_t queued_bytes_ = 0;
};

}  // namespace zolta::host
