// The online link against a friend played by the test with a bare rooms link
// (and a direct join): offers that never come or can't be reached, and
// answers that never come or say "relay".
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <optional>

#include "net/direct_join.h"
#include "net/direct_protocol.h"
#include "net/online_link.h"
#include "net/room_link.h"
#include "net/socket.h"
#include "link_options.h"
#include "rooms_stand_in.h"
#include "support/wait.h"

namespace zolta::net {
namespace {

using Clock = std::chrono::steady_clock;
using zolta::testing::wait_for;

// Side lines the bare link received, gathered until one equals `wanted`.
bool hear(RoomLink& link, const std::string& wanted, std::vector<std::string>& heard, int timeout_ms) {
  return wait_for([&] {
    for (std::string& line : link.take_side()) heard.push_back(std::move(line));
    return std::find(heard.begin(), heard.end(), wanted) != heard.end();
  }, timeout_ms);
}

TEST(OnlineScripted, GuestSettlesOnTheRoom) {
  RoomsServer server;
  ASSERT_TRUE(server.problem.empty()) << server.problem;
  std::string error;
  Socket closed = Socket::listen_tcp(false, 0, true, error);
  const uint16_t dead_port = closed.local_address()->port;
  closed.close();

  struct Case {
    const char* name;
    bool offer;  // the host offers an endpoint that refuses connections
    int min_ms;  // the guest answers "relay" no sooner than this after meeting (4 s, less
                 // the time between the two sides seeing each other)
  };
  for (const Case& c : {Case{"no offer comes", false, 3500}, Case{"the offered link can't be reached", true, 0}}) {
    SCOPED_TRACE(c.name);
    auto host = RoomLink::create_room(room_options(server.url()));
    ASSERT_TRUE(wait_for([&] { return host->status().state == LinkState::waiting; }, 10'000));
    OnlineOptions options = loopback(server.url());
    options.direct_wait_ms = 300;
    auto guest = OnlineLink::join(options, host->status().code);
    ASSERT_TRUE(wait_for([&] { return host->status().state == LinkState::connected; }, 10'000));
    const auto met = Clock::now();
    if (c.offer) {
      DirectOffer offer;
      offer.key = "00112233445566778899aabbccddeeff";
      offer.endpoints.push_back(SocketAddress::ipv4(0x7F000001, dead_port));
      ASSERT_TRUE(wait_for([&] { return host->send_side(offer.encode()); }, 2000));
    }
    std::vector<std::string> heard;
    ASSERT_TRUE(hear(*host, "relay", heard, 8000));
    EXPECT_GE(Clock::now() - met, std::chrono::milliseconds(c.min_ms));
    EXPECT_TRUE(wait_for([&] { return guest->status().route == Route::via_server && guest->connected(); }, 2000));
    EXPECT_EQ(guest->status().internet.state, c.offer ? RouteState::failed : RouteState::off);
    EXPECT_EQ(heard, std::vector<std::string>{"relay"});
  }
}

TEST(OnlineScripted, HostChoosesFromTheGuestsAnswer) {
  RoomsServer server;
  ASSERT_TRUE(server.problem.empty()) << server.problem;
  struct Case {
    const char* name;
    std::string answer;  // side line the guest sends once its direct link is up; empty: none
    Route route;
    int min_ms;  // the host chooses no sooner than this after the offer reached the guest
                 // (6000 ms after it sent it, less the offer's way)
  };
  for (const Case& c : {Case{"relay wins over a working direct link", "relay", Route::via_server, 0},
                        Case{"no answer: the direct link after the wait", "", Route::direct, 5500}}) {
    SCOPED_TRACE(c.name);
    OnlineOptions options = loopback(server.url());
    options.direct_wait_ms = 0;
    auto host = OnlineLink::host(options);
    ASSERT_TRUE(wait_for([&] { return host->status().room.state == RouteState::ready; }, 10'000));
    auto guest = RoomLink::join_room(room_options(server.url()), host->status().room.code);
    std::optional<DirectOffer> offer;
    ASSERT_TRUE(wait_for([&] {
      for (const std::string& line : guest->take_side()) {
        if (!offer) offer = DirectOffer::decode(line);
      }
      return offer.has_value();
    }, 10'000));
    const auto offered = Clock::now();
    EXPECT_EQ(host->status().message, "Your friend is here. Trying a direct connection...");
    DirectJoinOptions join;
    join.app = "0.10.0";
    join.game = "1A2B3C4D";
    join.via = "room";
    join.key = offer->key;
    join.endpoints = offer->endpoints;
    auto direct = DirectJoin::start(join);
    ASSERT_TRUE(wait_for([&] { return direct->connected(); }, 5000)) << direct->status().detail;
    if (!c.answer.empty()) {
      EXPECT_TRUE(guest->send_side(c.answer));
    }
    ASSERT_TRUE(wait_for([&] { return host->status().route != Route::none; }, 10'000));
    EXPECT_GE(Clock::now() - offered, std::chrono::milliseconds(c.min_ms));
    EXPECT_EQ(host->status().route, c.route);
    host::SerialLink& chosen = c.route == Route::direct ? static_cast<host::SerialLink&>(*direct) : *guest;
    const std::vector<uint8_t> hello = {'h', 'i'};
    host->send(hello);
    std::vector<uint8_t> got(2);
    EXPECT_TRUE(wait_for([&] { return chosen.receive(got) == 2; }, 3000));
    EXPECT_EQ(got, hello);
  }
}

}  // namespace
}  // namespace zolta::net
