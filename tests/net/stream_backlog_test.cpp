// A reliable stream over a carrier of limited speed that holds what it can't
// write yet, as a TCP connection with a slow uplink does: resend requests must
// not pile copies of the window up in it.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <vector>

#include "net/message_header.h"
#include "net/peer_stream.h"

namespace zolta::net {
namespace {

// One direction: bytes wait in `queued` until the uplink has written them,
// then arrive after `latency_us`. Past `limit` the carrier gives up, as the
// direct link's connection does ("stopped reading").
struct SlowLane {
  struct Message {
    int64_t written_at = -1;
    std::vector<uint8_t> bytes;
  };
  uint64_t bytes_per_ms = 0;  // 0: no limit
  uint64_t limit = 1'048'576;
  int64_t latency_us = 20'000;
  std::deque<Message> waiting;  // front: being written
  uint64_t queued = 0;
  uint64_t most_queued = 0;
  bool gave_up = false;
  std::deque<Message> flying;

  void put(std::span<const uint8_t> m) {
    if (gave_up || queued + m.size() > limit) {
      gave_up = true;
      return;
    }
    waiting.push_back({-1, std::vector<uint8_t>(m.begin(), m.end())});
    queued += m.size();
    most_queued = std::max(most_queued, queued);
  }

  void step(int64_t now, uint64_t& budget_left, PeerStream& to) {
    while (!waiting.empty()) {
      const uint64_t size = waiting.front().bytes.size();
      if (bytes_per_ms != 0 && budget_left < size) break;
      if (bytes_per_ms != 0) budget_left -= size;
      queued -= size;
      waiting.front().written_at = now;
      flying.push_back(std::move(waiting.front()));
      waiting.pop_front();
    }
    while (!flying.empty() && flying.front().written_at + latency_us <= now) {
      to.on_message(flying.front().bytes, now);
      flying.pop_front();
    }
  }
};

TEST(NetSlowUplink, ResendRequestsOfASlowReaderDoNotPileCopiesUpInTheCarrier) {
  PeerStream a, b;
  SlowLane to_b, to_a;
  to_b.bytes_per_ms = 125;  // a 1 Mbit/s uplink
  a.send = [&](std::span<const uint8_t> m) { to_b.put(m); };
  b.send = [&](std::span<const uint8_t> m) { to_a.put(m); };
  a.carrier_backlog = [&] { return to_b.queued; };
  b.carrier_backlog = [&] { return to_a.queued; };
  int64_t now = 1'000'000;
  a.set_open(true, now);
  b.set_open(true, now);

  // a's game sends steadily; b's game stops reading for a while, then reads
  // a little at a time, slower than the uplink carries.
  const uint64_t total = PeerStream::kMaxUntakenBytes + 600'000;
  uint64_t written = 0, taken = 0;
  uint64_t budget = 0;
  bool intact = true;
  std::vector<uint8_t> got;
  for (int step = 0; step < 120'000 && taken < total && !to_b.gave_up; ++step) {
    now += 1000;
    if (written < total) {
      std::vector<uint8_t> bytes(std::min<uint64_t>(200, total - written));
      for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>((written + i) * 7);
      if (a.write(bytes, now)) written += bytes.size();
    }
    budget = std::min<uint64_t>(budget + to_b.bytes_per_ms, 4096);
    uint64_t unlimited = 0;
    to_b.step(now, budget, b);
    to_a.step(now, unlimited, a);
    a.tick(now);
    b.tick(now);
    if (step > 15'000 && step % 10 == 0 && !b.received_bytes.empty()) {
      const size_t n = std::min<size_t>(b.received_bytes.size(), 1000);
      got.assign(b.received_bytes.begin(), b.received_bytes.begin() + static_cast<std::ptrdiff_t>(n));
      b.received_bytes.erase(b.received_bytes.begin(), b.received_bytes.begin() + static_cast<std::ptrdiff_t>(n));
      for (size_t i = 0; i < n; ++i) intact = intact && got[i] == static_cast<uint8_t>((taken + i) * 7);
      taken += n;
    }
  }
  EXPECT_FALSE(to_b.gave_up) << "most queued " << to_b.most_queued << " at " << now << " resent " << a.bytes_resent << " sent " << a.bytes_sent << " b got " << b.stream.received;
  EXPECT_TRUE(intact);
  EXPECT_EQ(taken, total);
}

// A resend asked for while the carrier still holds bytes waits for them to be
// written, then goes out once, from the first unacknowledged byte; a carrier
// that closes in the meantime drops it.
TEST(NetSlowUplink, AResendWaitsForTheCarrierToEmpty) {
  MessageHeader ask;
  ask.kind = MessageHeader::Kind::ack;
  ask.flags = 1;
  std::vector<uint8_t> resend_request;
  ask.append_to(resend_request);
  for (const bool close_first : {false, true}) {
    SCOPED_TRACE(close_first ? "closed while waiting" : "open");
    PeerStream a;
    uint64_t backlog = 0;
    std::vector<MessageHeader> sent;
    a.send = [&](std::span<const uint8_t> m) {
      sent.push_back(*MessageHeader::decode(m));
      backlog += m.size();
    };
    a.carrier_backlog = [&] { return backlog; };
    a.set_open(true, 0);
    ASSERT_TRUE(a.write(std::vector<uint8_t>(3000, 1), 0));
    ASSERT_EQ(sent.size(), 3u);
    sent.clear();
    a.on_message(resend_request, 1'000'000);
    a.tick(1'100'000);
    EXPECT_TRUE(sent.empty()) << "resent behind its own unwritten copy";
    EXPECT_TRUE(a.resend_waits);
    if (close_first) {
      a.set_open(false, 1'150'000);
      EXPECT_FALSE(a.resend_waits);
    }
    backlog = 0;  // all written
    a.tick(1'200'000);
    if (close_first) {
      EXPECT_TRUE(sent.empty());
      continue;
    }
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[0].send_offset, 0u);
    EXPECT_FALSE(a.resend_waits);
    a.tick(1'300'000);
    EXPECT_EQ(sent.size(), 3u);
  }
}

}  // namespace
}  // namespace zolta::net
