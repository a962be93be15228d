/*
 * Exercises three carriers of serial bytes: a cable in memory, a wrapper that delays what arrives,
 * and a TCP connection. Bytes sent at one end are fetched with receive at the other, which returns
 * a count, or 0 when nothing is ready. The delay tests move a fake clock by hand, while the TCP
 * tests poll both ends from a single thread with real sleeps in between.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "host/delayed_link.h"
#include "host/loopback_cable.h"
#include "host/tcp_link.h"

namespace zolta::host {
namespace {

std::vector<uint8_t> bytes(std::initializer_list<uint8_t> list) { return list; }

TEST(LoopbackCable, DeliversChunkByChunk) {
  LoopbackCable cable;
  cable.end(0).send(bytes({1, 2, 3}));
  cable.end(0).send(bytes({4, 5}));
  std::vector<uint8_t> out(10);
  // Five bytes wait and there is room for ten, yet each receive hands over just one sent chunk.
  EXPECT_EQ(cable.end(1).receive(out), 3u);
  EXPECT_EQ(out[2], 3);
  EXPECT_EQ(cable.end(1).receive(out), 2u);
  EXPECT_EQ(out[1], 5);
  EXPECT_EQ(cable.end(1).receive(out), 0u);
  EXPECT_EQ(cable.end(0).receive(out), 0u);

  cable.plugged = false;
  // Bytes sent while unplugged are lost, not queued: plugging in again delivers nothing.
  cable.end(1).send(bytes({9}));
  EXPECT_FALSE(cable.end(0).connected());
  EXPECT_FALSE(cable.end(1).connected());
  cable.plugged = true;
  EXPECT_EQ(cable.end(0).receive(out), 0u);
}

TEST(LoopbackCable, InboxIsBounded) {
  LoopbackCable cable;
  std::vector<uint8_t> block(64 * 1024, 7);
  // Nothing is read meanwhile, so 40 blocks of 65'536 bytes offer 2'621'440, and what exceeds the
  // inbox limit is dropped.
  for (int i = 0; i < 40; ++i) cable.end(0).send(block);
  size_t total = 0;
  std::vector<uint8_t> out(100000);
  while (size_t n = cable.end(1).receive(out)) total += n;
  EXPECT_EQ(total, LoopbackCable::kMaxInbox);
}

// The link's clock callback captures this fixture, so the fixture must outlive the link and stay
// where it is.
struct DelayFixture {
  LoopbackCable cable;
  uint64_t now_ns = 0;
  DelayedLink make(DelayedLink::Options options) {
    return DelayedLink(cable.end(1), [this] { return now_ns; }, options);
  }
};

TEST(DelayedLink, HoldsChunksForTheDelay) {
  DelayFixture f;
  auto link = f.make({50'000'000, 0, 0, 0.0, 1});
  std::vector<uint8_t> out(16);
  f.now_ns = 1000;
  f.cable.end(0).send(bytes({1, 2}));
  // This receive already finds the chunk but holds it back, so the delay counts from time 1000.
  EXPECT_EQ(link.receive(out), 0u);
  EXPECT_EQ(link.in_flight(), 2u);
  f.now_ns = 1000 + 50'000'000 - 1;
  EXPECT_EQ(link.receive(out), 0u);
  f.now_ns = 1000 + 50'000'000;
  EXPECT_EQ(link.receive(out), 2u);
  EXPECT_EQ(link.in_flight(), 0u);
}

TEST(DelayedLink, JitterAndStallsKeepOrder) {
  DelayFixture f;
  auto link = f.make({5'000'000, 20'000'000, 30'000'000, 50.0, 7});
  std::vector<uint8_t> received;
  std::vector<uint8_t> out(3);
  uint8_t next = 0;
  // One byte goes out per millisecond for 2000 steps; the other 2000 let everything still held
  // drain. Random delays could make a later byte due first, but it must not overtake. The byte
  // values wrap at 256, hence the uint8_t(i) below.
  for (int step = 0; step < 4000; ++step) {
    f.now_ns += 1'000'000;
    if (step < 2000) {
      f.cable.end(0).send(bytes({next}));
      ++next;
    }
    while (size_t n = link.receive(out)) received.insert(received.end(), out.begin(), out.begin() + long(n));
  }
  ASSERT_EQ(received.size(), 2000u);
  for (size_t i = 0; i < received.size(); ++i) ASSERT_EQ(received[i], uint8_t(i));
}

TEST(DelayedLink, RandomDrawsAreReproducible) {
  DelayFixture f;
  // Seed 0 must behave like seed 1, because an xorshift generator started at 0 would stay at 0
  // forever.
  auto zero = f.make({0, 0, 0, 0.0, 0});
  auto one = f.make({0, 0, 0, 0.0, 1});
  EXPECT_EQ(zero.uniform(0), 0u);
  EXPECT_EQ(zero.rng, one.rng);  // uniform(0) drew nothing
  for (int i = 0; i < 100; ++i) EXPECT_EQ(zero.uniform(1000), one.uniform(1000));
  for (int i = 0; i < 100; ++i) EXPECT_LE(one.uniform(1), 1u);
  // xorshift32 from 1: 1 -> 270369.
  auto fresh = f.make({0, 0, 0, 0.0, 1});
  // Shifts of 13, 17 and 5: 1 becomes 8193, stays 8193, then 8193 ^ 262'176 = 270'369.
  EXPECT_EQ(fresh.random(), 270369u);
}

// Polls both links until `done` holds or two seconds pass.
template <typename Done>
bool pump(TcpLink& a, TcpLink* b, Done done) {
  for (int i = 0; i < 400; ++i) {
    a.poll();
    if (b) b->poll();
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

TEST(TcpLink, GreetingThenBytesBothWays) {
  std::string error;
  // Port 0 lets the system pick a free port, which local_port then reports.
  auto host = TcpLink::listen(0, error);
  ASSERT_TRUE(host) << error;
  host->greeting = "zolta2p/1 course=2 improved=1";
  auto guest = TcpLink::connect("127.0.0.1", host->local_port(), error);
  ASSERT_TRUE(guest) << error;
  ASSERT_TRUE(pump(*host, guest.get(), [&] { return host->connected() && guest->connected(); }));
  host->send(bytes({0x10, 0x20}));
  // The greeting travels ahead of the data but must not be counted in it: only the two sent bytes
  // are incoming.
  ASSERT_TRUE(pump(*host, guest.get(), [&] { return guest->incoming.size() == 2; }));
  EXPECT_EQ(guest->peer_greeting.value_or("?"), "zolta2p/1 course=2 improved=1");
  std::vector<uint8_t> out(8);
  EXPECT_EQ(guest->receive(out), 2u);
  EXPECT_EQ(out[1], 0x20);
  guest->send(bytes({0x33}));
  ASSERT_TRUE(pump(*host, guest.get(), [&] { return host->incoming.size() == 1; }));
  EXPECT_EQ(host->receive(out), 1u);
  EXPECT_EQ(out[0], 0x33);
}

TEST(TcpLink, GuestStartingFirstRetriesUntilTheHostListens) {
  std::string error;
  // Find a free port, then free it again so that the guest is refused at first.
  uint16_t port = 0;
  {
    auto probe = TcpLink::listen(0, error);
    ASSERT_TRUE(probe) << error;
    port = probe->local_port();
  }
  auto guest = TcpLink::connect("127.0.0.1", port, error);
  ASSERT_TRUE(guest) << error;
  // About 100 ms of polling with nobody listening; the refusals must not end the guest's attempts.
  for (int i = 0; i < 20; ++i) {
    guest->poll();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_FALSE(guest->connected());
  auto host = TcpLink::listen(port, error);
  ASSERT_TRUE(host) << error;
  // At least three seconds, longer than pump allows, leave room for the guest's next retry.
  for (int i = 0; i < 600 && !(host->connected() && guest->connected()); ++i) {
    host->poll();
    guest->poll();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_TRUE(host->connected() && guest->connected());
  // Being connected does not mean that the greeting has arrived, so it is awaited separately.
  EXPECT_TRUE(pump(*host, guest.get(), [&] { return guest->peer_greeting.has_value(); }));
  EXPECT_EQ(*guest->peer_greeting, "");  // an empty greeting is a lone line feed
}

TEST(TcpLink, DisconnectsAndReconnects) {
  std::string error;
  auto host = TcpLink::listen(0, error);
  ASSERT_TRUE(host) << error;
  host->greeting = std::string(1500, 'g');
  auto guest = TcpLink::connect("localhost", host->local_port(), error);
  ASSERT_TRUE(guest) << error;
  ASSERT_TRUE(pump(*host, guest.get(), [&] { return guest->peer_greeting.has_value(); }));
  EXPECT_EQ(guest->peer_greeting->size(), TcpLink::kMaxGreeting);
  host->send(bytes({1, 2, 3}));
  // Exactly three bytes: no cut-off part of the long greeting may turn up as data.
  ASSERT_TRUE(pump(*host, guest.get(), [&] { return guest->incoming.size() == 3; }));
  guest.reset();
  ASSERT_TRUE(pump(*host, nullptr, [&] { return !host->connected(); }));
  EXPECT_EQ(host->error, "the other side closed the connection");
  host->send(bytes({4}));  // dropped while nobody is there
  EXPECT_TRUE(host->outgoing.empty());

  // The host still listens on the same port after losing its guest, and a new connection clears
  // the old error.
  auto second = TcpLink::connect("127.0.0.1", host->local_port(), error);
  ASSERT_TRUE(second) << error;
  ASSERT_TRUE(pump(*host, second.get(), [&] { return second->peer_greeting.has_value(); }));
  EXPECT_TRUE(host->error.empty());
  second->send(bytes({9, 8}));
  host->send(bytes({5, 6}));
  // The host goes away right after send, without another poll, and the two bytes must still reach
  // the guest.
  host.reset();
  ASSERT_TRUE(pump(*second, nullptr, [&] { return !second->connected(); }));
  EXPECT_EQ(second->state, TcpLink::kClosed);
  // Bytes that arrived before the close can still be taken.
  std::vector<uint8_t> out(4);
  // Exactly 5 and 6: the byte 4 sent while nobody was connected must not show up here.
  EXPECT_EQ(second->receive(out), 2u);
  EXPECT_EQ(out[0], 5);
}

TEST(TcpLink, CreationFailures) {
  std::string error;
  auto a = TcpLink::listen(0, error);
  ASSERT_TRUE(a);
  // The first listener is still alive and holds the port, so the second gets a null result and a
  // message.
  EXPECT_FALSE(TcpLink::listen(a->local_port(), error));
  EXPECT_EQ(error, "can't listen on port " + std::to_string(a->local_port()));
}

}  // namespace
}  // namespace zolta::host
