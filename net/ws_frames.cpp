// Writing masked client frames and decoding the server's frames into messages.
#include "net/ws_protocol.h"

namespace zolta::net::ws {

namespace {

// Bit 3 marks the control opcodes: ping is 9, binary 1001, while text (1) and binary (2) leave it
// clear.
bool is_control(uint8_t opcode) { return (opcode & 0x08) != 0; }

}  // namespace

// The payload's size picks the shortest length form: up to 125 it fits the second byte, up to
// 65535 two bytes follow, beyond that eight, highest byte first. A payload of 300 bytes gives
// 0xFE, 0x01, 0x2C. The key follows the length, because the receiver needs it to undo the XOR.
void append_frame(std::vector<uint8_t>& out, Opcode opcode, std::span<const uint8_t> payload, uint32_t mask) {
  out.push_back(static_cast<uint8_t>(0x80 | static_cast<uint8_t>(opcode)));
  const uint64_t size = payload.size();
  if (size <= 125) {
    out.push_back(static_cast<uint8_t>(0x80 | size));
  } else if (size <= 65535) {
    out.push_back(0x80 | 126);
    out.push_back(static_cast<uint8_t>(size >> 8));
    out.push_back(static_cast<uint8_t>(size));
  } else {
    out.push_back(0x80 | 127);
    for (int shift = 56; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(size >> shift));
  }
  const uint8_t key[4] = {static_cast<uint8_t>(mask), static_cast<uint8_t>(mask >> 8),
                          static_cast<uint8_t>(mask >> 16), static_cast<uint8_t>(mask >> 24)};
  out.insert(out.end(), key, key + 4);
  const size_t start = out.size();
  out.resize(start + payload.size());
  for (size_t i = 0; i < payload.size(); ++i) out[start + i] = payload[i] ^ key[i & 3];
}

// Every frame is parsed from the front of `input`, where bytes left by earlier calls come before
// the new ones.
bool FrameDecoder::feed(std::span<const uint8_t> bytes, std::vector<Message>& out, size_t max_messages) {
  if (!error.empty()) return false;
  input.insert(input.end(), bytes.begin(), bytes.end());
  size_t at = 0;
  size_t handed = 0;
  // Setting `error` is what makes every later call fail. Messages already appended to `out` by
  // this call stay there.
  const auto fail = [&](const char* text) {
    error = text;
    input.clear();
    message.clear();
    return false;
  };
  // `at` moves only past whole frames. A break on a partial header or payload leaves it at the
  // frame's first byte, so the next call parses that frame again from its start.
  while (handed < max_messages && input.size() - at >= 2) {
    const uint8_t first = input[at];
    const uint8_t second = input[at + 1];
    if ((first & 0x70) != 0) return fail("The server sent a WebSocket frame with reserved bits set.");
    if ((second & 0x80) != 0) return fail("The server sent a masked WebSocket frame.");
    const bool final_frame = (first & 0x80) != 0;
    const uint8_t opcode = first & 0x0F;
    uint64_t length = second & 0x7F;
    size_t header = 2;
    if (length == 126) {
      header = 4;
      if (input.size() - at < header) break;
      length = uint64_t{input[at + 2]} << 8 | input[at + 3];
    } else if (length == 127) {
      header = 10;
      if (input.size() - at < header) break;
      length = 0;
      for (size_t i = 0; i < 8; ++i) length = length << 8 | input[at + 2 + i];
    }
    if (is_control(opcode) && (!final_frame || length > 125)) {
      return fail("The server sent a malformed WebSocket control frame.");
    }
    // Lets through 0 to 2 and 8 to 10 only; 11, for example, gives 3 and is refused.
    if ((opcode & 0x07) > 2) return fail("The server sent an unknown WebSocket frame type.");
    // Judged from the header alone, before the payload is buffered. The first test keeps the sum
    // in the second from wrapping when a 64-bit length is huge.
    if (length > max_message || length + message.size() > max_message) {
      return fail("The server sent a WebSocket message that is too large.");
    }
    if (input.size() - at - header < length) break;
    const auto payload = std::span<const uint8_t>(input).subspan(at + header, static_cast<size_t>(length));
    at += header + static_cast<size_t>(length);
    // Control frames may arrive between the fragments of a message, so they are handed out without
    // touching `message` or `message_opcode`.
    if (is_control(opcode)) {
      out.push_back(Message{static_cast<Opcode>(opcode), std::vector<uint8_t>(payload.begin(), payload.end())});
      ++handed;
      continue;
    }
    // `message_opcode` is continuation exactly while no message is open, which is how both
    // misplaced kinds of frame are told apart.
    if (opcode != 0) {
      if (message_opcode != Opcode::continuation) {
        return fail("The server started a WebSocket message inside another.");
      }
      message_opcode = static_cast<Opcode>(opcode);
    } else if (message_opcode == Opcode::continuation) {
      return fail("The server sent a WebSocket continuation frame out of place.");
    }
    message.insert(message.end(), payload.begin(), payload.end());
    if (final_frame) {
      out.push_back(Message{message_opcode, std::move(message)});
      ++handed;
      message.clear();
      message_opcode = Opcode::continuation;
    }
  }
  // Erased once per call rather than per frame, so the remaining bytes move only once. `payload`
  // points into `input` and has been copied by now.
  input.erase(input.begin(), input.begin() + static_cast<std::ptrdiff_t>(at));
  return true;
}

}  // namespace zolta::net::ws
