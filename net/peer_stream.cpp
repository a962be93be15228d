/*
 * Numbers outgoing bytes by stream offset, sends them in chunks and rewinds to the last
 * acknowledged byte when the peer reports a gap or the connection is replaced. Each message also
 * carries the current receive offset and clock values, so data, acks and side lines all feed the
 * peer's acknowledgement and round-trip figures. The owner supplies the clock in microseconds,
 * passes arriving messages to on_message and calls tick regularly, since delayed acks and
 * postponed resends go out from there.
 */
#include "net/peer_stream.h"

#include <algorithm>

namespace zolta::net {

namespace {

constexpr uint32_t kMaxHoldTime = 0xFFFFFFFE;
constexpr uint32_t kMaxRoundTripUs = 59'999'999;

}  // namespace

void PeerStream::send_message(MessageHeader::Kind kind, uint8_t flags, std::span<const uint8_t> payload,
                              int64_t now) {
  MessageHeader header;
  header.kind = kind;
  header.flags = flags;
  header.time = static_cast<uint32_t>(now);
  if (peer_time_at >= 0) {
    header.echo_time = peer_time;
    header.hold_time = static_cast<uint32_t>(std::clamp<int64_t>(now - peer_time_at, 0, kMaxHoldTime));
  } else {
    header.echo_time = 0;
    header.hold_time = MessageHeader::kNoEcho;
  }
  header.send_offset = static_cast<uint32_t>(stream.sent);
  header.ack_offset = static_cast<uint32_t>(stream.received);
  scratch.clear();
  header.append_to(scratch);
  scratch.insert(scratch.end(), payload.begin(), payload.end());
  send(scratch);
  ++messages_sent;
  // Data and ack messages settle the delayed ack, because they carry ack_offset. A side line
  // leaves it due.
  if (kind != MessageHeader::Kind::side) ack_due = -1;
}

void PeerStream::transmit(int64_t now) {
  while (open) {
    const auto bytes = stream.unsent_bytes(chunk);
    if (bytes.empty()) return;
    const uint64_t start = stream.sent;
    const uint64_t end = start + bytes.size();
    // sent_high is the furthest offset ever sent, so bytes below it count as resent. With
    // sent_high 3000, a message covering 2048 to 3072 adds 952 resent bytes and 72 new ones.
    if (end <= sent_high) {
      bytes_resent += bytes.size();
    } else {
      const uint64_t base = std::max(sent_high, start);
      bytes_sent += end - base;
      bytes_resent += base - start;
      sent_high = end;
    }
    // Must come before mark_sent: the header takes its send_offset from stream.sent, which still
    // has to name the first byte of this chunk.
    send_message(MessageHeader::Kind::data, 0, bytes, now);
    stream.mark_sent(bytes.size());
  }
}

void PeerStream::set_open(bool is_open, int64_t now, bool resumed) {
  open = is_open;
  // A closed carrier drops the waiting resend; a resumed one sends it all anyway.
  if (!is_open || resumed) resend_waits = false;
  if (resumed) {
    // What the old connection carried may be lost: from the first byte the
    // peer hasn't acknowledged, before anything else is sent.
    stream.sent = stream.acked;
    if (open) send_message(MessageHeader::Kind::ack, 0, {}, now);
  }
  transmit(now);
}

bool PeerStream::write(std::span<const uint8_t> bytes, int64_t now) {
  stream.capacity = buffer_size;
  if (!stream.write(bytes)) return false;
  transmit(now);
  return true;
}

bool PeerStream::ask_for_resend(int64_t now) {
  // A second request for the same offset waits out resend_interval; a gap at a new offset is
  // reported at once.
  if (resend_asked_at >= 0 && stream.received == resend_asked_offset && now - resend_asked_at < resend_interval) {
    return false;
  }
  resend_asked_at = now;
  resend_asked_offset = stream.received;
  if (open) send_message(MessageHeader::Kind::ack, 1, {}, now);
  return true;
}

void PeerStream::on_message(std::span<const uint8_t> message, int64_t now) {
  const auto header = MessageHeader::decode(message);
  if (!header) return;
  ++messages_received;
  peer_time = header->time;
  peer_time_at = now;
  // The peer may echo one time in several messages; only the first of such a run gives a sample.
  if (header->hold_time != MessageHeader::kNoEcho && (!echo_seen || header->echo_time != last_echo)) {
    echo_seen = true;
    last_echo = header->echo_time;
    // Unsigned subtraction stays right when the 32-bit clock wraps: now 500 and echo 4294967000
    // give 796.
    const uint32_t elapsed = static_cast<uint32_t>(now) - header->echo_time;
    if (elapsed >= header->hold_time && elapsed - header->hold_time <= kMaxRoundTripUs) {
      const double sample = (elapsed - header->hold_time) / 1000.0;
      rtt_ms = sample;
      // The first sample is taken whole, later ones weigh an eighth: 40 ms followed by a sample of
      // 80 gives 45.
      srtt_ms = srtt_ms < 0 ? sample : 0.875 * srtt_ms + 0.125 * sample;
      ++rtt_samples;
    }
  }
  stream.on_ack(header->ack_offset);
  // Comes after on_ack, since resend rewinds to stream.acked and would otherwise repeat bytes this
  // message has just acknowledged.
  if ((header->flags & 1) != 0) resend(now);
  const auto payload = message.subspan(MessageHeader::kSize);
  switch (header->kind) {
    case MessageHeader::Kind::data: {
      std::span<const uint8_t> taken;
      const auto receipt = stream.receive(header->send_offset, payload, taken);
      if (receipt == ReliableStream::Receipt::gap) {
        ask_for_resend(now);
        break;
      }
      if (receipt == ReliableStream::Receipt::fresh) {
        // With 1,048,000 bytes untaken there is room for 576. Of 1024 fresh bytes, 448 are then
        // refused and the receive offset steps back by as many.
        const uint64_t room = kMaxUntakenBytes - std::min<uint64_t>(kMaxUntakenBytes, received_bytes.size());
        if (taken.size() > room) {
          // Keep what fits; the rest stays unacknowledged at the peer.
          stream.received -= taken.size() - room;
          taken = taken.first(static_cast<size_t>(room));
          held_back = true;
        }
        received_bytes.insert(received_bytes.end(), taken.begin(), taken.end());
        bytes_received += taken.size();
      }
      // Data that brings nothing new is acknowledged too, in case the earlier ack was lost. A
      // running timer isn't pushed back by later data.
      if (ack_due < 0) ack_due = now + ack_delay;
      break;
    }
    case MessageHeader::Kind::side:
      // A line over either limit is dropped, and the peer isn't told.
      if (side_lines.size() < kMaxSideLines && payload.size() <= kMaxSideLineBytes) {
        side_lines.emplace_back(payload.begin(), payload.end());
      }
      break;
    case MessageHeader::Kind::ack: break;
  }
  transmit(now);
}

void PeerStream::resend(int64_t now) {
  if (resent_at >= 0 && now - resent_at < resend_interval) return;
  // Postponed, not dropped: tick tries again until the backlog is gone.
  if (carrier_backlog && carrier_backlog() > 0) {
    resend_waits = true;
    return;
  }
  resend_waits = false;
  resent_at = now;
  stream.sent = stream.acked;
  transmit(now);
}

void PeerStream::tick(int64_t now) {
  if (resend_waits && open) resend(now);
  transmit(now);
  // held_back clears only once the request was made, so a tick inside resend_interval leaves it
  // for a later one.
  if (held_back && open && received_bytes.size() < kMaxUntakenBytes && ask_for_resend(now)) held_back = false;
  // Checked last, because data sent above has already carried the ack and cleared ack_due.
  if (ack_due >= 0 && now >= ack_due && open) send_message(MessageHeader::Kind::ack, 0, {}, now);
}

void PeerStream::resume(int64_t now) { set_open(open, now, true); }

// Forgets the stream's position and everything pending, while the statistics, the round-trip times
// and the open flag carry on.
void PeerStream::reset() {
  stream.reset();
  sent_high = 0;
  received_bytes.clear();
  side_lines.clear();
  echo_seen = false;
  held_back = false;
  peer_time_at = -1;
  resent_at = -1;
  resend_waits = false;
  ack_due = -1;
  resend_asked_at = -1;
}

// Side lines bypass the reliable stream: one lost with the carrier isn't sent again.
bool PeerStream::send_side(const std::string& line, int64_t now) {
  if (!open) return false;
  send_message(MessageHeader::Kind::side, 0,
               std::span(reinterpret_cast<const uint8_t*>(line.data()), line.size()), now);
  return true;
}

void PeerStream::take_received(std::vector<uint8_t>& out) {
  out.insert(out.end(), received_bytes.begin(), received_bytes.end());
  received_bytes.clear();
}

void PeerStream::take_side(std::vector<std::string>& out) {
  for (auto& line : side_lines) out.push_back(std::move(line));
  side_lines.clear();
}

void PeerStream::fill(LinkStatus& status) const {
  status.rtt_ms = srtt_ms;
  status.last_rtt_ms = rtt_ms;
  status.rtt_samples = rtt_samples;
  status.bytes_sent = bytes_sent;
  status.bytes_received = bytes_received;
  status.messages_sent = messages_sent;
  status.messages_received = messages_received;
  status.bytes_resent = bytes_resent;
}

}  // namespace zolta::net
