#include "game/link_pacer.h"

#include <algorithm>
#include <array>

namespace zolta::game {

LinkPacer::LinkPacer(host::Machine& machine_in, host::SerialLink& link) : machine(machine_in), inner(link) {
  watch_ids.push_back(machine.cpu.add_watch(kLinkStep, [this](host::Cpu&) { ++link_steps; }));
}

LinkPacer::~LinkPacer() {
  // The port must not keep a pointer to a pacer that is gone.
  if (machine.serial_link == this) machine.attach_serial(nullptr);
  for (const uint64_t id : watch_ids) machine.cpu.remove_watch(id);
}

void LinkPacer::send(std::span<const uint8_t> bytes) { inner.send(bytes); }

bool LinkPacer::connected() const { return inner.connected(); }

void LinkPacer::take_frame(const LinkFrame& frame, uint64_t now_ns) {
  ++frames;
  std::vector<uint8_t> bytes = frame.wire();
  if (!held.empty()) {
    ++replaced;
    held = std::move(bytes);
    return;
  }
  // A frame too short to hold a status word (a 3-byte handshake) has status 0.
  const uint16_t frame_status = frame.bytes.size() >= 4 ? frame.word(2) : 0;
  if (frame_status == status) {
    queue.insert(queue.end(), bytes.begin(), bytes.end());
    return;
  }
  ++status_changes;
  held = std::move(bytes);
  held_at_ns = now_ns;
}

bool LinkPacer::game_ready() const {
  const std::vector<uint8_t>& ram = machine.memory.data;
  const auto word = [&](uint32_t at) { return static_cast<uint16_t>(ram[at] | ram[at + 1] << 8); };
  const uint16_t busy = word(kBusyWord);
  const uint16_t take = word(kTakeWord);
  return (busy < 3 || busy > 256) && take == 0;
}

size_t LinkPacer::receive(std::span<uint8_t> out) {
  const uint64_t now = machine.emulated_ns();
  std::array<uint8_t, kReadPiece> piece{};
  const auto on_frame = [&](const LinkFrame& frame) { take_frame(frame, now); };
  const auto on_other = [&](std::span<const uint8_t> bytes) { queue.insert(queue.end(), bytes.begin(), bytes.end()); };
  while (queue.size() - read_position < kMaxUnread) {
    const size_t got = inner.receive(piece);
    if (got == 0) break;
    parser.feed(std::span(piece.data(), got), on_frame, on_other);
  }
  if (!held.empty() && read_position >= queue.size() && (game_ready() || now - held_at_ns > kMaxHoldNs)) {
    status = held.size() >= 8 ? static_cast<uint16_t>(held[6] | held[7] << 8) : 0;
    queue = std::move(held);
    held.clear();
    read_position = 0;
    ++releases;
  }
  const size_t count = std::min(out.size(), queue.size() - read_position);
  std::copy_n(queue.begin() + static_cast<long>(read_position), count, out.begin());
  read_position += count;
  if (read_position >= queue.size()) {
    queue.clear();
    read_position = 0;
  } else if (read_position >= kReadPiece && read_position * 2 >= queue.size()) {
    // A link that never quite runs dry (the other game sends while this one reads) would
    // otherwise keep every byte already read for the whole race.
    queue.erase(queue.begin(), queue.begin() + static_cast<long>(read_position));
    read_position = 0;
  }
  return count;
}

}  // namespace zolta::game
