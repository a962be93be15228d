/*
 * Converts a message header to bytes and back, with the numbers in little-endian order whatever
 * the machine uses. append_to and decode must agree on each offset.
 */
#include "net/message_header.h"

namespace zolta::net {

namespace {

void put_u32(std::vector<uint8_t>& out, uint32_t value) {
  // Lowest byte first: 0x01020304 goes out as 04 03 02 01.
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<uint8_t>(value >> shift));
}

uint32_t get_u32(std::span<const uint8_t> bytes, size_t at) {
  return uint32_t{bytes[at]} | uint32_t{bytes[at + 1]} << 8 | uint32_t{bytes[at + 2]} << 16 |
         uint32_t{bytes[at + 3]} << 24;
}

}  // namespace

void MessageHeader::append_to(std::vector<uint8_t>& out) const {
  out.push_back(static_cast<uint8_t>(kind));
  out.push_back(flags);
  // Two zero bytes fill the gap so that the numbers start at offset 4; decode skips them.
  out.push_back(0);
  out.push_back(0);
  put_u32(out, time);
  put_u32(out, echo_time);
  put_u32(out, hold_time);
  put_u32(out, send_offset);
  put_u32(out, ack_offset);
}

std::optional<MessageHeader> MessageHeader::decode(std::span<const uint8_t> message) {
  // The size is tested before any byte is read, and the kind before it is cast.
  if (message.size() < kSize || message[0] < 1 || message[0] > 3) return std::nullopt;
  MessageHeader header;
  header.kind = static_cast<Kind>(message[0]);
  header.flags = message[1];
  header.time = get_u32(message, 4);
  header.echo_time = get_u32(message, 8);
  header.hold_time = get_u32(message, 12);
  header.send_offset = get_u32(message, 16);
  header.ack_offset = get_u32(message, 20);
  return header;
}

}  // namespace zolta::net
