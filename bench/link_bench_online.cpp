// The online link's figures: ns and heap allocations per one-byte send and
// receive on an active link (aim: no lock of its own, no allocation), stream
// messages a second over the room while the race sends a byte every
// millisecond (aim: at most 30 batches), and one-byte round trips by room and
// direct, with the rooms-server stand-in on loopback.
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include "link_bench.h"
#include "link_options.h"
#include "net/online_link.h"
#include "rooms_stand_in.h"

namespace {

using namespace zolta::net;
using zolta::bench::Clock;
using zolta::bench::ns_since;
using zolta::bench::wait_for;

double round_trip_ms(OnlineLink& a, OnlineLink& b) {
  constexpr int kTrips = 30;
  uint8_t one = 5;
  double total_ns = 0;
  for (int i = 0; i < kTrips; ++i) {
    const auto start = Clock::now();
    a.send(std::span<const uint8_t>(&one, 1));
    wait_for([&] { return b.receive(std::span<uint8_t>(&one, 1)) == 1; }, 3000);
    b.send(std::span<const uint8_t>(&one, 1));
    wait_for([&] { return a.receive(std::span<uint8_t>(&one, 1)) == 1; }, 3000);
    total_ns += ns_since(start);
  }
  return total_ns / kTrips / 1e6;
}

}  // namespace

int online_figures() {
  RoomsServer server;
  if (!server.problem.empty()) {
    std::printf("online link: %s\n", server.problem.c_str());
    return 1;
  }
  // By room: the host doesn't try a direct link.
  OnlineOptions room_host = loopback(server.url());
  room_host.try_direct = false;
  auto host = OnlineLink::host(room_host);
  if (!wait_for([&] { return host->status().room.state == RouteState::ready; }, 10'000)) return 1;
  auto guest = OnlineLink::join(loopback(server.url()), host->status().room.code);
  if (!wait_for([&] { return host->connected() && guest->connected(); }, 15'000)) return 1;
  wait_for([&] { return host->status().route != Route::none; }, 5000);

  // Stream messages a second while one byte goes every millisecond for 2 s.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const uint64_t before = guest->status().link.messages_sent;
  uint8_t byte = 1, sink[4096];
  const auto start = Clock::now();
  while (ns_since(start) < 2e9) {
    guest->send(std::span<const uint8_t>(&byte, 1));
    host->receive(sink);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  const double room_messages = static_cast<double>(guest->status().link.messages_sent - before) / 2.0;
  const double room_trip = round_trip_ms(*guest, *host);
  guest.reset();
  host.reset();

  // By a direct link offered through the room.
  host = OnlineLink::host(loopback(server.url()));
  if (!wait_for([&] { return host->status().room.state == RouteState::ready; }, 10'000)) return 1;
  guest = OnlineLink::join(loopback(server.url()), host->status().room.code);
  if (!wait_for([&] { return host->status().route == Route::direct && guest->status().route == Route::direct; },
                15'000)) {
    std::printf("online link: no direct route\n");
    return 1;
  }
  const double direct_trip = round_trip_ms(*guest, *host);

  // send and receive on the active link, in rounds within the stream's buffer.
  constexpr int kCalls = 50'000;
  double send_ns = 0, receive_ns = 0;
  uint64_t allocations = 0;
  for (int round = 0; round < 5; ++round) {
    count_allocations(true);
    auto t = Clock::now();
    for (int i = 0; i < kCalls; ++i) guest->send(std::span<const uint8_t>(&byte, 1));
    send_ns += ns_since(t);
    count_allocations(false);
    const uint64_t want = static_cast<uint64_t>(round + 1) * kCalls;
    wait_for([&] { return host->status().link.bytes_received >= want; }, 10'000);
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    count_allocations(true);
    t = Clock::now();
    for (int i = 0; i < kCalls; ++i) host->receive(std::span<uint8_t>(&byte, 1));
    receive_ns += ns_since(t);
    count_allocations(false);
    if (round > 0) allocations += take_allocations();  // the first round sizes the queues
    take_allocations();
  }
  std::printf("online link send: %.1f ns per one-byte call\n", send_ns / (5.0 * kCalls));
  std::printf("online link receive: %.1f ns per one-byte call\n", receive_ns / (5.0 * kCalls));
  std::printf("online link allocations in send and receive after the first round: %llu over %d calls (aim 0)\n",
              static_cast<unsigned long long>(allocations), 8 * kCalls);
  std::printf("room route: %.1f stream messages a second with a byte every ms (batches aim: at most 30)\n",
              room_messages);
  std::printf("one-byte round trip by room: %.2f ms, direct: %.2f ms\n", room_trip, direct_trip);
  return 0;
}
