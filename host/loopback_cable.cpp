// In-process cable between two serial ports.
#include "host/loopback_cable.h"

#include <algorithm>
#include <cstring>

namespace zolta::host {

// Each End holds raw pointers to this cable and to the other End, so both objects must exist
// before the wiring loop runs.
LoopbackCable::LoopbackCable() {
  ends[0] = std::make_unique<End>();
  ends[1] = std::make_unique<End>();
  for (size_t i = 0; i < 2; ++i) {
    ends[i]->cable = this;
    ends[i]->peer = ends[1 - i].get();
  }
}

void LoopbackCable::End::send(std::span<const uint8_t> bytes) {
  if (!cable->plugged || bytes.empty()) return;
  // A receiver that never reads cannot make the cable grow without bound.
  const size_t room = kMaxInbox - std::min(kMaxInbox, peer->inbox_bytes);
  const size_t take = std::min(room, bytes.size());
  if (take == 0) return;
  // Each send becomes one chunk, cut at the cap: with 1,048,570 bytes held, a send of 10 keeps its
  // first 6.
  peer->inbox.emplace_back(bytes.begin(), bytes.begin() + static_cast<long>(take));
  peer->inbox_bytes += take;
}

size_t LoopbackCable::End::receive(std::span<uint8_t> out) {
  if (inbox.empty() || out.empty()) return 0;
  const auto& front = inbox.front();
  // A read stays within one chunk: 5 bytes sent together reach a 3-byte buffer as 3, then 2. Bytes
  // already queued can still be read after the cable is unplugged.
  const size_t count = std::min(front.size() - front_offset, out.size());
  std::memcpy(out.data(), front.data() + front_offset, count);
  front_offset += count;
  inbox_bytes -= count;
  if (front_offset == front.size()) {
    inbox.pop_front();
    front_offset = 0;
  }
  return count;
}

bool LoopbackCable::End::connected() const { return cable->plugged; }

}  // namespace zolta::host
