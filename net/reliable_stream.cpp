/*
 * Keeps both directions of a byte stream by offset: outgoing bytes stay buffered until
 * acknowledged, while for incoming ones only the next expected offset is kept. The byte at
 * buffer[consumed] has stream offset acked, and acked <= sent <= end() holds throughout.
 */
#include "net/reliable_stream.h"

#include <algorithm>

namespace zolta::net {

namespace {

constexpr uint64_t kCompactAfterBytes = 4096;

// Offsets travel as their low 32 bits and compare by the signed difference.
int32_t offset_delta(uint32_t wire, uint64_t own) { return static_cast<int32_t>(wire - static_cast<uint32_t>(own)); }

}  // namespace

bool ReliableStream::write(std::span<const uint8_t> bytes) {
  if ((buffer.size() - consumed) + bytes.size() > capacity) return false;
  buffer.insert(buffer.end(), bytes.begin(), bytes.end());
  return true;
}

std::span<const uint8_t> ReliableStream::unsent_bytes(uint64_t max) const {
  const uint64_t available = end() - sent;
  // With consumed 100, acked 1000 and sent 1030, the unsent bytes start at index 130.
  const size_t from = static_cast<size_t>(consumed + (sent - acked));
  return std::span<const uint8_t>(buffer).subspan(from, static_cast<size_t>(std::min(available, max)));
}

void ReliableStream::mark_sent(uint64_t n) { sent = std::min(sent + n, end()); }

bool ReliableStream::on_ack(uint32_t ack_offset) {
  // The signed difference survives the 32-bit wrap: acked 4294967290 and wire value 4 give 10. Old
  // or repeated acknowledgements give zero or less and change nothing.
  const int32_t delta = offset_delta(ack_offset, acked);
  if (delta <= 0) return true;
  const uint64_t new_acked = acked + static_cast<uint64_t>(delta);
  if (new_acked > end()) return false;
  consumed += static_cast<uint64_t>(delta);
  acked = new_acked;
  // Keeps sent - acked from going below zero in unsent_bytes.
  sent = std::max(sent, new_acked);
  // Erasing only when more than half the buffer is dead means fewer bytes move than are freed.
  if (consumed > kCompactAfterBytes && 2 * consumed > buffer.size()) {
    buffer.erase(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(consumed));
    consumed = 0;
  }
  return true;
}

ReliableStream::Receipt ReliableStream::receive(uint32_t send_offset, std::span<const uint8_t> payload,
                                                std::span<const uint8_t>& taken) {
  taken = {};
  const int32_t delta = offset_delta(send_offset, received);
  if (delta > 0) return Receipt::gap;
  // Widened before negation, since the lowest int32_t has no positive counterpart. A 25-byte
  // payload starting 10 bytes early yields its last 15.
  const uint64_t skip = static_cast<uint64_t>(-static_cast<int64_t>(delta));
  if (skip >= payload.size()) return payload.empty() ? Receipt::fresh : Receipt::duplicate;
  taken = payload.subspan(static_cast<size_t>(skip));
  received += taken.size();
  return Receipt::fresh;
}

void ReliableStream::reset() {
  buffer.clear();
  consumed = 0;
  acked = 0;
  sent = 0;
  received = 0;
}

}  // namespace zolta::net
