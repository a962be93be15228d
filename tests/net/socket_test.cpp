/*
 * Exercises the sockets, the waiting function and the waker against the real operating system,
 * over loopback. Since calls return at once when nothing is ready, a test first lets wait_sockets
 * sleep until a socket is ready and then makes the one call it wants to check. Connection tests
 * start from a fresh pair made by connected_pair, so they share no state. Timing tests compare a
 * steady clock with wide margins, so a busy machine does not fail them.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <thread>
#include <vector>

#include "net/socket.h"

namespace zolta::net {
namespace {

using Clock = std::chrono::steady_clock;

int64_t elapsed_ms(Clock::time_point since) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count();
}

// Waits until `socket` is readable/writable (or failed), at most 5 s.
void await(Socket& socket, bool read, bool write) {
  // Up to 100 rounds of 50 ms give the 5 s. Running out of time is not reported here; the caller's
  // next expectation fails instead.
  PollItem item{&socket, read, write};
  for (int i = 0; i < 100 && !item.readable && !item.writable && !item.failed; ++i) {
    wait_sockets(std::span<PollItem>(&item, 1), nullptr, 50);
  }
}

struct Pair {
  Socket listener, client, server;
};

// A connected loopback TCP pair.
Pair connected_pair() {
  Pair p;
  std::string error;
  p.listener = Socket::listen_tcp(false, 0, true, error);
  EXPECT_GE(p.listener.fd, 0) << error;
  const auto at = p.listener.local_address();
  EXPECT_TRUE(at.has_value());
  p.client = Socket::connect_tcp(*at, error);
  EXPECT_GE(p.client.fd, 0) << error;
  // Accepting before the connection has arrived would give a socket with fd -1, so the listener
  // must become readable first.
  await(p.listener, true, false);
  SocketAddress peer;
  p.server = p.listener.accept(&peer);
  EXPECT_GE(p.server.fd, 0);
  EXPECT_EQ(peer.ipv4(), 0x7F000001u);
  await(p.client, false, true);
  // finish_connect returns 0 while the attempt is pending, 1 once connected and 2 when it failed.
  EXPECT_EQ(p.client.finish_connect(error), 1) << error;
  return p;
}

TEST(NetSockets, StreamReceiveSendAndClose) {
  Pair p = connected_pair();
  std::string error = "untouched";
  uint8_t buffer[16];
  // 0 means nothing has arrived yet and leaves `error` alone; an ended connection gives -1.
  EXPECT_EQ(p.server.receive(buffer, error), 0);
  EXPECT_EQ(error, "untouched");

  const std::vector<uint8_t> hello = {'h', 'i'};
  EXPECT_EQ(p.client.send(hello, error), 2);
  await(p.server, true, false);
  EXPECT_EQ(p.server.receive(buffer, error), 2);
  EXPECT_EQ(buffer[0], 'h');

  const std::vector<uint8_t> big(3'000'000, 7);
  // Nobody reads at the other end, so only part of the 3,000,000 bytes is taken. One call takes at
  // most 1,048,576, and the caller has to offer the rest again.
  const int64_t taken = p.client.send(big, error);
  EXPECT_GT(taken, 0);
  EXPECT_LE(taken, 1'048'576);

  p.server.close();
  p.server.close();  // a second close does nothing
  EXPECT_EQ(p.server.fd, -1);
  uint8_t drain[65536];
  int64_t got = 0;
  for (int i = 0; i < 200; ++i) {
    await(p.client, true, false);
    got = p.client.receive(drain, error);
    if (got < 0) break;
  }
  // The peer closed with unread data, so the system may report a reset instead.
  EXPECT_EQ(got, -1);
}

TEST(NetSockets, OrderlyCloseIsReported) {
  Pair p = connected_pair();
  // No data is left unread here, so the peer sees an ordinary end of stream and the message is
  // predictable.
  p.client.close();
  await(p.server, true, false);
  std::string error;
  uint8_t buffer[8];
  EXPECT_EQ(p.server.receive(buffer, error), -1);
  EXPECT_EQ(error, "The other side closed the connection.");
}

TEST(NetSockets, RefusedConnectAndEmptyAccept) {
  std::string error;
  Socket listener = Socket::listen_tcp(false, 0, true, error);
  const auto at = listener.local_address();
  ASSERT_TRUE(at.has_value());
  error = "untouched";
  Socket none = listener.accept(nullptr);
  EXPECT_EQ(none.fd, -1);
  EXPECT_EQ(error, "untouched");
  // Closing the listener leaves `at` naming a port that was valid a moment ago, which makes the
  // connection attempt fail by refusal.
  listener.close();  // nothing listens there any more

  Socket client = Socket::connect_tcp(*at, error);
  ASSERT_GE(client.fd, 0) << error;
  int32_t state = client.finish_connect(error);
  // A refusal may show up at once or only after a wait, so the state is asked for again until it
  // leaves 0.
  for (int i = 0; i < 100 && state == 0; ++i) {
    await(client, false, true);
    state = client.finish_connect(error);
  }
  EXPECT_EQ(state, 2);
  EXPECT_EQ(error, "Connection refused");
}

TEST(NetSockets, MovingKeepsOneOwner) {
  std::string error;
  Socket a = Socket::udp(false, error);
  const int64_t fd = a.fd;
  Socket b = std::move(a);
  EXPECT_EQ(a.fd, -1);
  EXPECT_EQ(b.fd, fd);
  // Moving a socket onto itself must not close or lose its descriptor.
  b = std::move(b);
  EXPECT_EQ(b.fd, fd);
  Socket c = Socket::udp(false, error);
  c = std::move(b);
  EXPECT_EQ(c.fd, fd);
}

TEST(NetSockets, DatagramsReportTheSenderAsIpv4) {
  std::string error;
  Socket v6 = Socket::udp(true, error);
  ASSERT_GE(v6.fd, 0) << error;
  Socket v4 = Socket::udp(false, error);
  const uint16_t port = v6.local_address()->port;
  const std::vector<uint8_t> ping = {1, 2, 3};
  ASSERT_TRUE(v4.send_to(SocketAddress::ipv4(0x7F000001, port), ping));
  await(v6, true, false);
  uint8_t buffer[8];
  SocketAddress from;
  EXPECT_EQ(v6.receive_from(buffer, from), 3u);
  EXPECT_FALSE(from.ipv6);
  EXPECT_EQ(from.ipv4(), 0x7F000001u);
  EXPECT_EQ(from.port, v4.local_address()->port);
  EXPECT_EQ(v6.receive_from(buffer, from), 0u);
}

TEST(NetSockets, TwoLanSocketsShareOnePort) {
  std::string error;
  uint16_t port = 0;
  {
    // The probe finds a free port, and the block ends its life before the two sockets bind to that
    // port.
    Socket probe = Socket::udp(false, error);
    port = probe.local_address()->port;
  }
  Socket first = Socket::udp_lan(0, port, error);
  Socket second = Socket::udp_lan(0, port, error);
  EXPECT_GE(first.fd, 0) << error;
  EXPECT_GE(second.fd, 0) << error;
}

TEST(NetWaiting, SleepsForTheLimitOrUntilWoken) {
  auto start = Clock::now();
  wait_sockets({}, nullptr, 120);
  EXPECT_GE(elapsed_ms(start), 100);

  Waker waker;
  ASSERT_TRUE(waker.usable);
  // Two wakes before the wait must both be used up by one wait, or the third wait below would
  // return early.
  waker.wake();
  waker.wake();
  start = Clock::now();
  wait_sockets({}, &waker, 5000);
  EXPECT_LT(elapsed_ms(start), 1000);
  start = Clock::now();
  wait_sockets({}, &waker, 120);  // both bytes were drained: this one sleeps
  EXPECT_GE(elapsed_ms(start), 100);

  std::thread other([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    waker.wake();
  });
  start = Clock::now();
  wait_sockets({}, &waker, 5000);
  EXPECT_LT(elapsed_ms(start), 2000);
  other.join();
}

TEST(NetWaiting, UnusableWakerIsIgnored) {
  Waker broken;
  ::close(static_cast<int>(broken.read_end));
  ::close(static_cast<int>(broken.write_end));
  // With `usable` false, wake, drain and the wait must leave both closed ends alone, and the wait
  // still sleeps for its full limit.
  broken.usable = false;
  broken.wake();
  broken.drain();
  const auto start = Clock::now();
  wait_sockets({}, &broken, 100);
  EXPECT_GE(elapsed_ms(start), 80);
}

TEST(NetWaiting, ClosedSocketsAreNeverReported) {
  Socket closed;
  PollItem item{&closed, true, true};
  wait_sockets(std::span<PollItem>(&item, 1), nullptr, 0);
  EXPECT_FALSE(item.readable || item.writable || item.failed);
}

TEST(NetRoute, OutwardAddressUsesTheGivenRouteTarget) {
  // Loopback as the route target: the system picks 127.0.0.1, and nothing is sent.
  EXPECT_EQ(outward_ipv4(0x7F000001), 0x7F000001u);
}

}  // namespace
}  // namespace zolta::net
