/*
 * Drives the header codec, the reliable byte stream and the peer stream by hand, without sockets
 * or a real clock. Each test passes its own times in microseconds, feeds hand-built messages in
 * through on_message, and reads what comes out from a recording send callback or from the stream's
 * public fields. Because time moves just when a test says so, both sides of a deadline can be
 * checked to the microsecond. Offsets on the wire have 32 bits, while the stream counts in 64.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "net/message_header.h"
#include "net/peer_stream.h"

namespace zolta::net {
namespace {

using Kind = MessageHeader::Kind;

// A stream whose carrier records every message.
struct Recorded {
  Recorded() {
    // The callback captures `this`, so a Recorded must stay where it was built: a copy's peer
    // would still append to the first object's `sent`. The bytes are copied because the span is a
    // view of memory the test doesn't own.
    peer.send = [this](std::span<const uint8_t> m) { sent.emplace_back(m.begin(), m.end()); };
  }
  // Dereferences the decoded header unchecked, so message `i` must be a well-formed one; an index
  // past the end throws from at().
  MessageHeader header(size_t i) const { return *MessageHeader::decode(sent.at(i)); }
  size_t payload(size_t i) const { return sent.at(i).size() - MessageHeader::kSize; }
  PeerStream peer;
  std::vector<std::vector<uint8_t>> sent;
};

// The default hold of kNoEcho marks a message that echoes nothing, so tests that don't care about
// round trips add no samples by accident.
std::vector<uint8_t> message(Kind kind, uint32_t send_offset, uint32_t ack_offset, std::vector<uint8_t> payload = {},
                             uint8_t flags = 0, uint32_t time = 0, uint32_t echo = 0,
                             uint32_t hold = MessageHeader::kNoEcho) {
  MessageHeader h;
  h.kind = kind;
  h.flags = flags;
  h.time = time;
  h.echo_time = echo;
  h.hold_time = hold;
  h.send_offset = send_offset;
  h.ack_offset = ack_offset;
  std::vector<uint8_t> out;
  h.append_to(out);
  out.insert(out.end(), payload.begin(), payload.end());
  return out;
}

// Values wrap at 256, so a byte's value tells its stream offset modulo 256 when `from` is the
// offset of the first byte.
std::vector<uint8_t> counting(size_t n, size_t from = 0) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(from + i);
  return v;
}

TEST(NetMessageHeaders, EncodeAndDecode) {
  MessageHeader h;
  h.kind = Kind::ack;
  h.flags = 1;
  h.time = 0x12345678;
  h.echo_time = 0xA1A2A3A4;
  h.hold_time = 7;
  h.send_offset = 0x01020304;
  h.ack_offset = 0xFFFFFFFF;
  std::vector<uint8_t> out;
  h.append_to(out);
  ASSERT_EQ(out.size(), 24u);
  // Fixes the wire layout: kind, flags, two reserved bytes, then the time with its lowest byte
  // first, so 0x12345678 starts with 0x78.
  EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + 8), (std::vector<uint8_t>{2, 1, 0, 0, 0x78, 0x56, 0x34, 0x12}));
  out[2] = 0xAA;  // reserved bytes and unknown flags are taken as they stand
  out[1] = 0xF1;
  const auto back = MessageHeader::decode(out);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->flags, 0xF1);
  EXPECT_EQ(back->echo_time, 0xA1A2A3A4u);
  EXPECT_EQ(back->hold_time, 7u);
  EXPECT_EQ(back->send_offset, 0x01020304u);
  EXPECT_EQ(back->ack_offset, 0xFFFFFFFFu);
  // One byte short of the 24-byte header.
  EXPECT_FALSE(MessageHeader::decode(std::span(out).first(23)));
  for (uint8_t kind : {0, 4, 255}) {
    out[0] = kind;
    EXPECT_FALSE(MessageHeader::decode(out)) << int(kind);
  }
}

TEST(NetReliableStreams, AcknowledgementsAndCompaction) {
  ReliableStream s;
  ASSERT_TRUE(s.write(counting(6000)));
  s.mark_sent(6000);
  // An acknowledgement past the 6000 written bytes is refused and must leave `acked` alone.
  EXPECT_FALSE(s.on_ack(7000));  // never written
  EXPECT_EQ(s.acked, 0u);
  EXPECT_TRUE(s.on_ack(4096));
  EXPECT_EQ(s.buffer.size(), 6000u);  // 4096 dead bytes: not yet worth moving
  EXPECT_TRUE(s.on_ack(5000));
  EXPECT_EQ(s.buffer.size(), 1000u);
  EXPECT_EQ(s.consumed, 0u);
  // Byte 5000 of the stream is now at the front; its value is 5000 mod 256 = 136.
  EXPECT_EQ(s.buffer[0], static_cast<uint8_t>(5000));
  EXPECT_TRUE(s.on_ack(100));  // old: nothing changes
  EXPECT_EQ(s.acked, 5000u);

  ReliableStream wrap;  // offsets keep working past 2^32
  wrap.acked = wrap.sent = 0x1FFFFFFF0ull;
  ASSERT_TRUE(wrap.write(counting(64)));
  // The 32-bit 0x10 is widened to the value nearest past the current position: 0x200000010, 32
  // bytes after 0x1FFFFFFF0 and within the 64 written.
  EXPECT_TRUE(wrap.on_ack(0x00000010));
  EXPECT_EQ(wrap.acked, 0x200000010ull);
}

TEST(NetReliableStreams, ReceiptsOfOverlapsGapsAndDuplicates) {
  ReliableStream s;
  s.received = 100;
  std::span<const uint8_t> taken;
  const auto payload = counting(100, 40);  // offsets 40 to 139
  // Offsets 40 to 99 are already held, so `taken` starts 60 bytes into the payload, at value 40 +
  // 60 = 100, and has the 40 new bytes.
  EXPECT_EQ(s.receive(40, payload, taken), ReliableStream::Receipt::fresh);
  ASSERT_EQ(taken.size(), 40u);
  EXPECT_EQ(taken[0], 100);
  EXPECT_EQ(s.received, 140u);
  EXPECT_EQ(s.receive(40, payload, taken), ReliableStream::Receipt::duplicate);
  // One byte past 140 is enough for a gap, whereas an empty payload exactly at 140 counts as
  // fresh, not as a duplicate.
  EXPECT_EQ(s.receive(141, payload, taken), ReliableStream::Receipt::gap);
  EXPECT_EQ(s.receive(140, {}, taken), ReliableStream::Receipt::fresh);
  EXPECT_TRUE(taken.empty());
}

TEST(NetPeerStreams, ChunksCapacityAndClosedBuffering) {
  Recorded r;
  ASSERT_TRUE(r.peer.write(counting(2500), 0));
  EXPECT_TRUE(r.sent.empty());  // closed: buffered only
  // Opening flushes the backlog in chunks of at most 1024 bytes: 1024 + 1024 + 452 = 2500. With no
  // message received yet there is no time to echo, hence kNoEcho below.
  r.peer.set_open(true, 10);
  ASSERT_EQ(r.sent.size(), 3u);
  const size_t sizes[] = {1024, 1024, 452};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(r.header(i).kind, Kind::data);
    EXPECT_EQ(r.payload(i), sizes[i]);
    EXPECT_EQ(r.header(i).send_offset, i * 1024);
    EXPECT_EQ(r.header(i).hold_time, MessageHeader::kNoEcho);
  }
  EXPECT_EQ(r.peer.bytes_sent, 2500u);

  r.peer.on_message(message(Kind::ack, 0, 3000), 20);  // acknowledges bytes never written
  EXPECT_EQ(r.peer.stream.acked, 0u);
  EXPECT_TRUE(r.peer.write(counting(262'144 - 2500), 30));  // exactly full
  // A write that doesn't fit is refused whole, so end() stays put. Acknowledging one byte then
  // makes room for exactly one more.
  EXPECT_FALSE(r.peer.write(counting(1), 40));
  EXPECT_EQ(r.peer.stream.end(), 262'144u);
  r.peer.on_message(message(Kind::ack, 0, 1), 50);
  EXPECT_TRUE(r.peer.write(counting(1), 60));
}

TEST(NetPeerStreams, GapsAskForResendsAtMostOncePerInterval) {
  Recorded r;
  r.peer.set_open(true, 0);
  r.peer.stream.received = 50;
  r.peer.on_message(message(Kind::data, 100, 0, counting(10)), 1000);
  ASSERT_EQ(r.sent.size(), 1u);
  EXPECT_EQ(r.header(0).kind, Kind::ack);
  EXPECT_EQ(r.header(0).flags, 1);
  EXPECT_EQ(r.header(0).ack_offset, 50u);
  EXPECT_TRUE(r.peer.received_bytes.empty());
  // The request for a resend already carries the acknowledgement, so none stays due.
  EXPECT_EQ(r.peer.ack_due, -1);
  r.peer.on_message(message(Kind::data, 100, 0, counting(10)), 1000 + 299'999);
  EXPECT_EQ(r.sent.size(), 1u);
  r.peer.on_message(message(Kind::data, 100, 0, counting(10)), 1000 + 300'000);
  EXPECT_EQ(r.sent.size(), 2u);
  r.peer.on_message(message(Kind::data, 50, 0, counting(5, 50)), 301'100);  // received moves to 55
  // Just 200 µs after the last request, yet a new one goes out: the interval holds back repeats
  // for the same offset, and that has moved from 50 to 55.
  r.peer.on_message(message(Kind::data, 100, 0, counting(10)), 301'200);
  EXPECT_EQ(r.sent.size(), 3u);
  EXPECT_EQ(r.header(2).flags, 1);
  EXPECT_EQ(r.header(2).ack_offset, 55u);
}

TEST(NetPeerStreams, ResendRequestsRewindAtMostOncePerInterval) {
  Recorded r;
  r.peer.set_open(true, 0);
  ASSERT_TRUE(r.peer.write(counting(3000), 0));
  r.peer.on_message(message(Kind::ack, 0, 1024), 10);  // first chunk arrived
  r.sent.clear();
  // Flag 1 asks for a resend from offset 1024. The remaining 3000 - 1024 = 1976 bytes go out again
  // as two messages and count as resent, leaving bytes_sent at 3000.
  r.peer.on_message(message(Kind::ack, 0, 1024, {}, 1), 1'000'000);
  ASSERT_EQ(r.sent.size(), 2u);
  EXPECT_EQ(r.header(0).send_offset, 1024u);
  EXPECT_EQ(r.peer.bytes_resent, 1976u);
  EXPECT_EQ(r.peer.bytes_sent, 3000u);
  r.peer.on_message(message(Kind::ack, 0, 1024, {}, 1), 1'299'999);
  EXPECT_EQ(r.sent.size(), 2u);
  ASSERT_TRUE(r.peer.write(counting(100), 1'300'000));  // new bytes beyond sent_high are first sends
  // Exactly 300,001 µs after the last rewind, so it is honoured. It resends 1976 + 100 = 2076
  // bytes, for a total of 4052.
  r.peer.on_message(message(Kind::ack, 0, 1024, {}, 1), 1'300'001);
  EXPECT_EQ(r.peer.bytes_sent, 3100u);
  EXPECT_EQ(r.peer.bytes_resent, 2 * 1976u + 100u);
}

TEST(NetPeerStreams, DelayedAcknowledgements) {
  Recorded r;
  r.peer.set_open(true, 0);
  r.peer.on_message(message(Kind::data, 0, 0, counting(10)), 1000);
  // Due 100,000 µs after the data arrived at 1000; -1 stands for nothing due.
  EXPECT_EQ(r.peer.ack_due, 101'000);
  r.peer.tick(100'999);
  EXPECT_TRUE(r.sent.empty());
  r.peer.send_side("hello", 101'000);  // a side line does not carry the acknowledgement
  EXPECT_EQ(r.peer.ack_due, 101'000);
  r.peer.tick(101'000);
  ASSERT_EQ(r.sent.size(), 2u);
  EXPECT_EQ(r.header(1).kind, Kind::ack);
  EXPECT_EQ(r.header(1).ack_offset, 10u);
  EXPECT_EQ(r.peer.ack_due, -1);

  r.peer.on_message(message(Kind::data, 10, 0, counting(5)), 200'000);
  ASSERT_TRUE(r.peer.write(counting(1), 200'001));  // a data message carries it
  EXPECT_EQ(r.peer.ack_due, -1);
  // Bare acknowledgements and side lines must not make an acknowledgement due, or two idle peers
  // would go on answering each other.
  r.peer.on_message(message(Kind::ack, 0, 0), 300'000);
  r.peer.on_message(message(Kind::side, 0, 0, {'x'}), 300'001);
  EXPECT_EQ(r.peer.ack_due, -1);
  std::vector<std::string> lines;
  r.peer.take_side(lines);
  EXPECT_EQ(lines, std::vector<std::string>{"x"});
  std::vector<uint8_t> bytes;
  r.peer.take_received(bytes);
  EXPECT_EQ(bytes.size(), 15u);
}

TEST(NetPeerStreams, RoundTripSamples) {
  Recorded r;
  r.peer.set_open(true, 0);
  r.peer.on_message(message(Kind::ack, 0, 0, {}, 0, 5, 0, MessageHeader::kNoEcho), 1'000'000);
  EXPECT_EQ(r.peer.rtt_samples, 0u);
  // Echo of our time 1,000,000 held 20,000 µs by the peer, back at 1,100,000: 80 ms.
  r.peer.on_message(message(Kind::ack, 0, 0, {}, 0, 6, 1'000'000, 20'000), 1'100'000);
  EXPECT_EQ(r.peer.rtt_samples, 1u);
  // The first sample sets the smoothed value outright; later ones weigh one eighth, so 80 and 40
  // give 75.
  EXPECT_DOUBLE_EQ(r.peer.rtt_ms, 80.0);
  EXPECT_DOUBLE_EQ(r.peer.srtt_ms, 80.0);
  r.peer.on_message(message(Kind::ack, 0, 0, {}, 0, 7, 1'000'000, 0), 1'200'000);  // same echo: no sample
  EXPECT_EQ(r.peer.rtt_samples, 1u);
  r.peer.on_message(message(Kind::ack, 0, 0, {}, 0, 8, 1'150'000, 10'000), 1'200'000);  // 40 ms
  EXPECT_DOUBLE_EQ(r.peer.srtt_ms, 0.875 * 80 + 0.125 * 40);
  r.peer.on_message(message(Kind::ack, 0, 0, {}, 0, 9, 1'190'000, 20'000), 1'200'000);  // hold > elapsed
  // Both messages are refused as samples: the first would give 10,000 - 20,000 µs, the second
  // 61,000,001 µs. The echo is still remembered, as last_echo shows.
  r.peer.on_message(message(Kind::ack, 0, 0, {}, 0, 9, 1'000, 0), 61'001'001);         // over 60 s
  EXPECT_EQ(r.peer.rtt_samples, 2u);
  EXPECT_EQ(r.peer.last_echo, 1'000u);

  // Our own messages echo the peer's time and how long we held it.
  r.peer.send_side("x", 61'001'501);
  // The peer's time 9 arrived at 61,001,001 and this message leaves 500 µs later.
  EXPECT_EQ(r.header(0).echo_time, 9u);
  EXPECT_EQ(r.header(0).hold_time, 500u);

  LinkStatus status;
  // A reset drops what belongs to one connection, such as the peer's time and the seen echo, but
  // keeps the totals and round-trip figures for the status.
  r.peer.reset();
  r.peer.fill(status);
  EXPECT_EQ(status.rtt_samples, 2u);
  EXPECT_EQ(status.messages_received, 6u);
  EXPECT_EQ(status.messages_sent, 1u);
  EXPECT_DOUBLE_EQ(status.last_rtt_ms, 40.0);
  EXPECT_DOUBLE_EQ(status.rtt_ms, 0.875 * 80 + 0.125 * 40);
  EXPECT_EQ(r.peer.peer_time_at, -1);
  EXPECT_FALSE(r.peer.echo_seen);
}

TEST(NetPeerStreams, ClosedStreamsSendNothing) {
  Recorded r;
  EXPECT_FALSE(r.peer.send_side("lost", 0));
  r.peer.on_message(message(Kind::data, 0, 0, counting(3)), 0);
  r.peer.stream.received = 3;
  r.peer.on_message(message(Kind::data, 10, 0, counting(3)), 10);  // gap while closed
  // The acknowledgement fell due long ago, but a closed stream holds it back; opening alone
  // doesn't send it either, the next tick does.
  r.peer.tick(1'000'000);
  EXPECT_TRUE(r.sent.empty());
  r.peer.set_open(true, 1'000'001);
  EXPECT_TRUE(r.sent.empty());  // the lost side line is not sent later
  r.peer.tick(1'000'002);
  ASSERT_EQ(r.sent.size(), 1u);  // the pending acknowledgement goes out once open
  EXPECT_EQ(r.header(0).kind, Kind::ack);
}

TEST(NetPeerStreams, PeerHeldDataAndSideLinesAreBounded) {
  Recorded r;
  r.peer.set_open(true, 0);
  const size_t limit = PeerStream::kMaxUntakenBytes;
  uint32_t offset = 0;
  // Feeds in-order chunks until at least 4096 bytes past the limit have been offered, without
  // taking any out.
  for (int64_t t = 0; offset < limit + 4096; t += 10) {
    r.peer.on_message(message(Kind::data, offset, 0, counting(1024, offset)), t);
    offset += 1024;
  }
  EXPECT_EQ(r.peer.received_bytes.size(), limit);
  EXPECT_EQ(r.peer.stream.received, limit);  // the rest stays unacknowledged at the peer
  for (size_t i = 0; i < PeerStream::kMaxSideLines + 5; ++i) {
    r.peer.on_message(message(Kind::side, 0, 0, {'l'}), 100'000);
  }
  r.peer.on_message(message(Kind::side, 0, 0, std::vector<uint8_t>(PeerStream::kMaxSideLineBytes + 1, 'x')), 100'000);
  EXPECT_EQ(r.peer.side_lines.size(), PeerStream::kMaxSideLines);

  std::vector<uint8_t> taken;
  r.peer.take_received(taken);
  // The kept bytes are the unbroken first `limit` bytes, so a resend from that offset continues
  // them exactly.
  EXPECT_EQ(taken, counting(limit));
  r.sent.clear();
  r.peer.tick(10'000'000);  // room again: ask the peer to send the rest again
  ASSERT_FALSE(r.sent.empty());
  EXPECT_EQ(r.header(0).flags, 1);
  EXPECT_EQ(r.header(0).ack_offset, limit);
}

}  // namespace
}  // namespace zolta::net
