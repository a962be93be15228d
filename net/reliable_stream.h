// The bytes and offsets under a reliable stream: what was written and not yet
// acknowledged, how far it was sent, and how far the peer's bytes arrived.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace zolta::net {

struct ReliableStream {
  enum class Receipt { fresh = 0, duplicate = 1, gap = 2 };

  // All or nothing: false when the unacknowledged bytes would exceed `capacity`.
  bool write(std::span<const uint8_t> bytes);
  std::span<const uint8_t> unsent_bytes(uint64_t max) const;
  void mark_sent(uint64_t n);
  // False for an acknowledgement of bytes never written (ignored).
  bool on_ack(uint32_t ack_offset);
  Receipt receive(uint32_t send_offset, std::span<const uint8_t> payload, std::span<const uint8_t>& taken);
  void reset();
  // Stream offset just past every byte written.
  uint64_t end() const { return acked + (buffer.size() - consumed); }

  uint64_t capacity = 262'144;
  std::vector<uint8_t> buffer;
  uint64_t consumed = 0;
  uint64_t acked = 0;
  uint64_t sent = 0;
  uint64_t received = 0;
};

}  // namespace zolta::net
