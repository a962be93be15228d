// A reliable, ordered byte stream with side-text lines over any carrier of
// whole messages: acknowledgements, resends, round-trip times, statistics.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "net/link_status.h"
#include "net/message_header.h"
#include "net/reliable_stream.h"

namespace zolta::net {

struct PeerStream {
  // What a peer can make this side hold is bounded: bytes received and not yet
  // taken (the rest waits at the peer, unacknowledged, and is asked for again
  // once there is room), and side lines not yet taken.
  static constexpr uint64_t kMaxUntakenBytes = 1'048'576;
  static constexpr size_t kMaxSideLines = 64;
  static constexpr size_t kMaxSideLineBytes = 4096;

  // Opens or closes the carrier; `resumed`: it is a new connection of the same
  // stream, over which every unacknowledged byte goes again, once.
  void set_open(bool is_open, int64_t now, bool resumed = false);
  bool write(std::span<const uint8_t> bytes, int64_t now);
  void on_message(std::span<const uint8_t> message, int64_t now);
  void tick(int64_t now);
  void resume(int64_t now);
  void resend(int64_t now);
  void reset();
  bool send_side(const std::string& line, int64_t now);
  void take_received(std::vector<uint8_t>& out);
  void take_side(std::vector<std::string>& out);
  void fill(LinkStatus& status) const;
  void transmit(int64_t now);
  void send_message(MessageHeader::Kind kind, uint8_t flags, std::span<const uint8_t> payload, int64_t now);

  // Configuration, set by the owner when it makes the stream.
  uint64_t chunk = 1024;
  uint64_t buffer_size = 262'144;
  int64_t ack_delay = 100'000;
  int64_t resend_interval = 300'000;
  std::function<void(std::span<const uint8_t>)> send;
  // Bytes the carrier still holds unwritten (unset: none). A resend waits until
  // they are out: copies of the window queued behind older copies would only
  // pile up on a slow connection.
  std::function<uint64_t()> carrier_backlog;

  bool open = false;
  ReliableStream stream;
  uint64_t sent_high = 0;
  std::vector<uint8_t> received_bytes;
  std::vector<std::string> side_lines;
  std::vector<uint8_t> scratch;
  uint32_t peer_time = 0;
  int64_t peer_time_at = -1;
  uint32_t last_echo = 0;
  bool echo_seen = false;
  int64_t ack_due = -1;
  int64_t resend_asked_at = -1;
  uint64_t resend_asked_offset = 0;
  int64_t resent_at = -1;
  bool resend_waits = false;  // asked for while the carrier held unwritten bytes
  bool held_back = false;  // received bytes were refused for lack of room
  double srtt_ms = -1;
  double rtt_ms = -1;
  uint64_t rtt_samples = 0;
  uint64_t bytes_sent = 0;
  uint64_t bytes_received = 0;
  uint64_t messages_sent = 0;
  uint64_t messages_received = 0;
  uint64_t bytes_resent = 0;

 private:
  bool ask_for_resend(int64_t now);
};

}  // namespace zolta::net
