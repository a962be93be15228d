// One frame of the game's own two-player cable protocol, and the parser that cuts a
// byte stream into frames and the bytes between them.
//
// Frame layout (multi-byte values little-endian), as the game sends it:
//   +0 "IDN"   sync
//   +3 sum     8-bit sum of every byte from +4 to the end
//   +4 L (u16) bytes from +4 to the end, the length word included; 2 <= L <= 256
//   +6 data    L - 2 bytes; the u16 at +6 (when L >= 4) is the status word
// Kinds by length: 3 and 4 handshake, 8 status, 22 highway, 50 city, else other.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace zolta::game {

struct LinkFrame {
  enum class Kind : int { handshake = 0, city = 1, highway = 2, status = 3, other = 4 };

  static constexpr uint16_t kMinLength = 2;
  static constexpr uint16_t kMaxLength = 256;
  static constexpr size_t kMaxDescription = 199;

  uint16_t length = 0;
  uint8_t sum = 0;
  bool ok = false;
  std::vector<uint8_t> bytes;  // the L bytes from the length word on

  Kind kind() const;
  // One line for logs; at most 199 characters.
  std::string describe() const;
  // The payload's u16 at `at`, 0 beyond its end.
  uint16_t word(size_t at) const;
  // The whole frame as it travels: "IDN", the sum byte, then the bytes.
  std::vector<uint8_t> wire() const;
};

class LinkFrameParser {
 public:
  using FrameHandler = std::function<void(const LinkFrame&)>;
  using OtherHandler = std::function<void(std::span<const uint8_t>)>;

  // Calls on_frame (must be set) for every complete frame and on_other (may be empty)
  // for the bytes that belong to none, in the order of the input.
  void feed(std::span<const uint8_t> bytes, const FrameHandler& on_frame, const OtherHandler& on_other);

  std::vector<uint8_t> buffer;
  uint64_t other_bytes = 0;

 private:
  void flush_other(const OtherHandler& on_other);
};

}  // namespace zolta::game
