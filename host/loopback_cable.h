// A perfect null-modem cable between two emulated PCs in the same process: what
// one end sends, the other end receives, chunk by chunk, in order.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "host/serial_link.h"

namespace zolta::host {

class LoopbackCable {
 public:
  // Bytes one end may hold for a receiver that does not read; more are dropped.
  static constexpr size_t kMaxInbox = 1 << 20;

  class End : public SerialLink {
   public:
    void send(std::span<const uint8_t> bytes) override;
    size_t receive(std::span<uint8_t> out) override;
    bool connected() const override;

    LoopbackCable* cable = nullptr;
    End* peer = nullptr;
    std::deque<std::vector<uint8_t>> inbox;
    size_t front_offset = 0;
    size_t inbox_bytes = 0;
  };

  LoopbackCable();
  LoopbackCable(const LoopbackCable&) = delete;
  LoopbackCable& operator=(const LoopbackCable&) = delete;

  SerialLink& end(int i) { return *ends[static_cast<size_t>(i & 1)]; }

  std::array<std::unique_ptr<End>, 2> ends;
  bool plugged = true;
};

}  // namespace zolta::host
