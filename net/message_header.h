// The fixed 24-byte header in front of every message of the reliable stream:
// kind, resend flag, timing for round trips, and both stream offsets.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace zolta::net {

struct MessageHeader {
  enum class Kind : uint8_t { data = 1, ack = 2, side = 3 };
  static constexpr size_t kSize = 24;
  static constexpr uint32_t kNoEcho = 0xFFFFFFFF;

  Kind kind = Kind::data;
  uint8_t flags = 0;
  uint32_t time = 0;
  uint32_t echo_time = 0;
  uint32_t hold_time = kNoEcho;
  uint32_t send_offset = 0;
  uint32_t ack_offset = 0;

  void append_to(std::vector<uint8_t>& out) const;
  static std::optional<MessageHeader> decode(std::span<const uint8_t> message);
};

}  // namespace zolta::net
