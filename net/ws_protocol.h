// The client side of the WebSocket protocol without I/O: upgrade request and
// answer check, masked client frames, and the decoder of the server's frames.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zolta::net::ws {

enum class Opcode : uint8_t { continuation = 0, text = 1, binary = 2, close = 8, ping = 9, pong = 10 };

std::array<uint8_t, 20> sha1(std::span<const uint8_t> bytes);
std::string base64(std::span<const uint8_t> bytes);

std::string handshake_request(std::string_view host, std::string_view target, std::string_view key,
                              std::string_view user_agent);
std::string accept_key(std::string_view key);

// An upgrade answer without its header's end by this length is refused.
inline constexpr size_t kMaxAnswerBytes = 16'384;

struct HandshakeResult {
  int state = 0;  // 0 incomplete, 1 accepted, 2 failed
  int status = 0;
  uint64_t header_length = 0;
  std::string error;
};

HandshakeResult parse_handshake_response(std::string_view response, std::string_view key);

// Appends one final, masked client frame.
void append_frame(std::vector<uint8_t>& out, Opcode opcode, std::span<const uint8_t> payload, uint32_t mask);

struct FrameDecoder {
  struct Message {
    Opcode opcode = Opcode::binary;
    std::vector<uint8_t> data;
  };

  // Takes received bytes and appends the messages they complete, at most
  // `max_messages` of them (control frames count); the rest stays buffered for
  // the next call, which may bring no bytes. False on a protocol error (with
  // `error` set), and from then on for every call.
  bool feed(std::span<const uint8_t> bytes, std::vector<Message>& out, size_t max_messages = SIZE_MAX);

  uint64_t max_message = 1'048'576;
  std::vector<uint8_t> input;
  std::vector<uint8_t> message;
  Opcode message_opcode = Opcode::continuation;
  std::string error;
};

}  // namespace zolta::net::ws
