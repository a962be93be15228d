// The online link in one process on loopback: codes that can't be used, the
// host's routes, joining by direct code, by room with a direct offer, and by
// room alone, with the rooms-server stand-in.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>

#include "net/address.h"
#include "net/direct_code.h"
#include "net/lan_race.h"
#include "net/online_link.h"
#include "net/session.h"
#include "net/socket.h"
#include "lan_ask.h"
#include "link_options.h"
#include "rooms_stand_in.h"
#include "scripted_server.h"
#include "support/wait.h"

namespace zolta::net {
namespace {

using zolta::testing::wait_for;

// Bytes both ways through two connected links, read back in order.
void round_trip(OnlineLink& a, OnlineLink& b, size_t count) {
  std::vector<uint8_t> out(count);
  for (size_t i = 0; i < count; ++i) out[i] = static_cast<uint8_t>(i * 7 + 1);
  a.send(out);
  b.send(out);
  std::vector<uint8_t> got_a, got_b;
  uint8_t buffer[512];
  EXPECT_TRUE(wait_for([&] {
    while (size_t n = a.receive(buffer)) got_a.insert(got_a.end(), buffer, buffer + n);
    while (size_t n = b.receive(buffer)) got_b.insert(got_b.end(), buffer, buffer + n);
    return got_a.size() >= count && got_b.size() >= count;
  }, 10'000));
  EXPECT_EQ(got_a, out);
  EXPECT_EQ(got_b, out);
}

TEST(OnlineLink, CodesThatCantBeUsed) {
  struct Case {
    std::string server, code, detail, advice;
  };
  const std::vector<Case> cases = {
      {"ws://127.0.0.1:1", "hello there", "That isn't a ZOLTA! 2026 code or invite link.",
       "Ask your friend for the code again."},
      // The code is fine: what the player can do is name the server.
      {"", "ZOLTA-4KQ7", "Room codes need the online server, and none is set.",
       "Start ZOLTA! 2026 with --online-server URL, naming the server your friend uses."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    auto link = OnlineLink::join(loopback(c.server), c.code);
    EXPECT_FALSE(link->connected());
    uint8_t buffer[8];
    EXPECT_EQ(link->receive(buffer), 0u);
    link->send(std::vector<uint8_t>{1, 2});
    ASSERT_TRUE(wait_for([&] { return link->status().state == LinkState::failed; }, 2000));
    EXPECT_EQ(link->status().detail, c.detail);
    EXPECT_EQ(link->status().advice, c.advice);
    EXPECT_EQ(link->invite_url(), "");
    EXPECT_FALSE(link->set_race_settings(RaceSettings{}));
    EXPECT_FALSE(link->race_settings().has_value());
    link->close();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(link->status().state, LinkState::failed);  // closing keeps a failure
    EXPECT_EQ(link->status().detail, c.detail);
  }
}

TEST(OnlineLink, DirectCodeWhoseHostRefuses) {
  std::string error;
  Socket closed = Socket::listen_tcp(false, 0, true, error);
  const uint16_t dead_port = closed.local_address()->port;
  closed.close();
  const std::string code = DirectCode{0x7F000001, dead_port, 12345}.encode();
  auto link = OnlineLink::join(loopback(), code);
  ASSERT_TRUE(wait_for([&] { return link->status().state == LinkState::failed; }, 3000));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));  // and it stays so
  const OnlineStatus failed = link->status();
  EXPECT_EQ(failed.state, LinkState::failed);
  EXPECT_EQ(failed.detail, "Your friend's game refused the connection at 127.0.0.1:" + std::to_string(dead_port) + ".");
  EXPECT_EQ(failed.advice.rfind(kHostAgain, 0), 0u) << failed.advice;
  EXPECT_EQ(failed.internet.state, RouteState::failed);
  EXPECT_EQ(failed.internet.detail, failed.detail);
  EXPECT_EQ(failed.internet.advice, failed.advice);
  EXPECT_EQ(failed.message, "");
  link->close();
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(link->status().detail, failed.detail);
}

TEST(OnlineLink, HostRoutesWithoutARoom) {
  struct Case {
    const char* name;
    std::string server, public_address;
    RouteState room, internet;
    LinkState state;
    std::string detail;  // of the overall status ("*": any)
  };
  const std::vector<Case> cases = {
      {"no server, a typed address", "", "203.0.113.5", RouteState::off, RouteState::ready, LinkState::waiting, "*"},
      {"a typed address that isn't one", "", "my router", RouteState::off, RouteState::failed, LinkState::failed,
       "That isn't an internet address: four numbers with dots, like 203.0.113.5."},
      {"a bad server and a bad address", "ftp://nowhere", "1.2.3", RouteState::failed, RouteState::failed,
       LinkState::failed,
       "Neither a room code nor a direct code could be made. The online server address \"ftp://nowhere\" isn't valid. "
       "That isn't an internet address: four numbers with dots, like 203.0.113.5."},
  };
  // On a computer with a private IPv4 address the LAN route is ready beside the others,
  // so a host whose other routes failed still waits (for a friend on the same network).
  const std::vector<SocketAddress> addresses = local_addresses();
  const bool on_a_lan = std::any_of(addresses.begin(), addresses.end(),
                                    [](const SocketAddress& a) { return !a.ipv6 && ipv4_private(a.ipv4()); });
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OnlineOptions options = loopback(c.server);
    options.public_address = c.public_address;
    options.use_direct_codes = true;
    auto link = OnlineLink::host(options);
    const LinkState expected = on_a_lan ? LinkState::waiting : c.state;
    EXPECT_TRUE(wait_for([&] { return link->status().state == expected; }, 3000)) << int(link->status().state);
    const OnlineStatus status = link->status();
    EXPECT_EQ(status.room.state, c.room);
    EXPECT_EQ(status.internet.state, c.internet);
    EXPECT_EQ(status.lan.state, on_a_lan ? RouteState::ready : RouteState::failed);
    if (c.internet == RouteState::failed) {
      EXPECT_EQ(status.internet.detail, "That isn't an internet address: four numbers with dots, like 203.0.113.5.");
    }
    if (c.detail != "*" && !on_a_lan) {
      EXPECT_EQ(status.detail, c.detail);
    }
    if (c.server.empty()) {
      EXPECT_EQ(status.room.detail, "No online server is set.");
    }
    if (c.internet == RouteState::ready) {
      EXPECT_NE(status.internet.address.find("203.0.113.5:"), std::string::npos);
      EXPECT_EQ(link->invite_url(), status.internet.code);  // a bare direct code without a server
    } else {
      EXPECT_EQ(link->invite_url(), "");
    }
  }
  OnlineOptions options = loopback();
  options.use_direct_codes = true;
  options.public_address = "203.0.113.5";
  auto link = OnlineLink::host(options);
  EXPECT_TRUE(wait_for([&] { return link->status().state == LinkState::waiting; }, 3000));
  link->close();
  EXPECT_TRUE(wait_for([&] { return link->status().state == LinkState::closed; }, 1000));
  EXPECT_EQ(link->status().detail, "You stopped hosting.");
}

TEST(OnlineLink, HostsOnTheLocalNetworkOnly) {
  const std::vector<SocketAddress> addresses = local_addresses();
  if (std::none_of(addresses.begin(), addresses.end(),
                   [](const SocketAddress& a) { return !a.ipv6 && ipv4_private(a.ipv4()); })) {
    GTEST_SKIP() << "this computer has no private IPv4 address, which the LAN route needs";
  }
  // A UDP port of its own for the LAN answers: taken from the system, then let go.
  std::string error;
  Socket probe = Socket::udp_lan(0x7F000001, 0, error);
  ASSERT_GE(probe.fd, 0) << error;
  const uint16_t lan_port = probe.local_address()->port;
  probe.close();
  OnlineOptions options = loopback("ws://127.0.0.1:1");
  options.public_address = "203.0.113.5";
  options.use_direct_codes = true;
  options.lan_only = true;
  options.lan_port = lan_port;
  options.player_name = "Lan Racer";
  EXPECT_TRUE(options.settings.set("course", "4"));
  auto link = OnlineLink::host(options);
  ASSERT_TRUE(wait_for([&] { return link->status().lan.state == RouteState::ready; }, 3000))
      << link->status().lan.detail;

  // The host answers LAN questions with its race, and offers no other route.
  Socket asker = Socket::udp_lan(0x7F000001, 0, error);
  ASSERT_GE(asker.fd, 0) << error;
  const std::optional<LanRace> race = ask_lan_race(asker, lan_port, 3000);
  ASSERT_TRUE(race.has_value());
  EXPECT_EQ(race->name, "Lan Racer");
  EXPECT_EQ(race->settings.get("course"), "4");
  EXPECT_EQ(race->secret, DirectCode::decode(link->status().lan.code)->secret);
  EXPECT_TRUE(wait_for([&] { return link->status().state == LinkState::waiting; }, 3000));
  const OnlineStatus status = link->status();
  EXPECT_EQ(status.room.state, RouteState::off);
  EXPECT_EQ(status.internet.state, RouteState::off);
  EXPECT_EQ(link->invite_url(), "");
}

TEST(OnlineLink, GuestByDirectCodeWhileTheRoomIsReady) {
  RoomsServer server;
  ASSERT_TRUE(server.problem.empty()) << server.problem;
  OnlineOptions options = loopback(server.url());
  options.use_direct_codes = true;
  options.public_address = "127.0.0.1";
  auto host = OnlineLink::host(options);
  ASSERT_TRUE(wait_for([&] {
    const OnlineStatus s = host->status();
    return s.room.state == RouteState::ready && s.internet.state == RouteState::ready;
  }, 10'000));
  const OnlineStatus ready = host->status();
  // Both ready: the invite names the room.
  EXPECT_EQ(host->invite_url(), "http://127.0.0.1:" + std::to_string(server.port) + "/join/" + ready.room.code);
  EXPECT_EQ(ready.state, LinkState::waiting);
  EXPECT_EQ(ready.message, "Waiting for your friend...");

  auto guest = OnlineLink::join(loopback(server.url()), ready.internet.code);
  ASSERT_TRUE(wait_for([&] { return host->connected() && guest->connected(); }, 10'000)) << guest->status().detail;
  EXPECT_TRUE(wait_for([&] { return host->status().message == "Connected directly."; }, 1000));
  EXPECT_EQ(host->status().route, Route::direct);
  EXPECT_EQ(guest->status().route, Route::direct);
  EXPECT_EQ(guest->status().internet.state, RouteState::ready);
  round_trip(*host, *guest, 3000);
  // The room was let go: the server forgot it. The code was right, so nobody is sent
  // to check it.
  auto late = OnlineLink::join(loopback(server.url()), ready.room.code);
  EXPECT_TRUE(wait_for([&] { return late->status().state == LinkState::failed; }, 5000));
  EXPECT_EQ(late->status().detail, "There is no room with that code.");
  EXPECT_EQ(late->status().advice, kHostAgain);
}

// A welcome whose code isn't a room code: the host's room fails with the reason, and
// no invite link carries the code.
TEST(OnlineLink, AWelcomeWithoutARoomCodeMakesNoInvite) {
  testing::ScriptedServer server([](testing::ScriptedConnection& conn) {
    conn.send(testing::upgrade_answer(conn.read_request()));
    conn.send(testing::server_frame(0x81, R"({"t":"welcome","role":"host","token":"x","code":"AB/../x?y"})"));
    conn.idle(5000);
  });
  auto host = OnlineLink::host(loopback("ws://127.0.0.1:" + std::to_string(server.port())));
  ASSERT_TRUE(wait_for([&] { return host->status().state == LinkState::failed; }, 5000));
  const OnlineStatus status = host->status();
  EXPECT_EQ(status.room.state, RouteState::failed);
  EXPECT_EQ(status.detail, "The online server sent an invalid room code.");
  EXPECT_EQ(status.advice, Session::kServerFault);
  EXPECT_EQ(host->invite_url(), "");
}

TEST(OnlineLink, RoomWithADirectOffer) {
  RoomsServer server;
  ASSERT_TRUE(server.problem.empty()) << server.problem;
  OnlineOptions host_options = loopback(server.url());
  ASSERT_TRUE(host_options.settings.set("course", "3"));
  auto host = OnlineLink::host(host_options);
  ASSERT_TRUE(wait_for([&] { return host->status().room.state == RouteState::ready; }, 10'000));
  EXPECT_EQ(host->status().internet.state, RouteState::off);
  auto guest = OnlineLink::join(loopback(server.url()), host->invite_url());
  ASSERT_TRUE(wait_for([&] { return host->connected() && guest->connected(); }, 15'000)) << guest->status().detail;
  EXPECT_TRUE(wait_for([&] { return host->status().route == Route::direct; }, 5000));
  EXPECT_EQ(guest->status().route, Route::direct);
  EXPECT_TRUE(wait_for([&] { return guest->status().message == "Connected directly."; }, 1000));
  EXPECT_EQ(guest->status().internet.address.rfind("127.0.0.1:", 0), 0u) << guest->status().internet.address;
  // The guest has the host's settings, also when they change.
  EXPECT_TRUE(wait_for([&] { return guest->race_settings().has_value(); }, 3000));
  EXPECT_EQ(guest->race_settings()->get("course"), "3");
  RaceSettings changed;
  ASSERT_TRUE(changed.set("course", "1"));
  EXPECT_TRUE(host->set_race_settings(changed));
  EXPECT_TRUE(wait_for([&] { return guest->race_settings() == changed; }, 3000));
  round_trip(*host, *guest, 2000);
  // The host let its room go when it went direct, so the server forgot it; two
  // seconds after going direct the guest drops its room link too, and the race
  // goes on.
  std::this_thread::sleep_for(std::chrono::milliseconds(2300));
  EXPECT_EQ(server.stats(host->status().room.code.substr(6)).first, -1);
  round_trip(*host, *guest, 1000);
}

TEST(OnlineLink, RoomWhenTheHostDoesNotTryDirect) {
  RoomsServer server;
  ASSERT_TRUE(server.problem.empty()) << server.problem;
  OnlineOptions host_options = loopback(server.url());
  host_options.try_direct = false;
  auto host = OnlineLink::host(host_options);
  ASSERT_TRUE(wait_for([&] { return host->status().room.state == RouteState::ready; }, 10'000));
  auto guest = OnlineLink::join(loopback(server.url()), host->status().room.code);
  ASSERT_TRUE(wait_for([&] { return host->connected() && guest->connected(); }, 15'000)) << guest->status().detail;
  EXPECT_TRUE(wait_for([&] { return guest->status().route == Route::via_server; }, 5000));
  EXPECT_EQ(host->status().route, Route::via_server);
  EXPECT_TRUE(wait_for([&] { return host->status().message == "Connected through the server."; }, 1000));
  // The shown round trip is the server's ping until the stream has measured one.
  EXPECT_TRUE(wait_for([&] { return host->status().rtt_ms >= 0; }, 3000));
  round_trip(*host, *guest, 3000);
  EXPECT_TRUE(wait_for([&] { return host->status().link.rtt_samples > 0; }, 3000));
  const OnlineStatus measured = host->status();
  EXPECT_EQ(measured.rtt_ms, measured.link.rtt_ms);
  // A drop of the active room link is survived.
  host->simulate_drop(300);
  EXPECT_TRUE(wait_for([&] { return host->status().link.resumes == 1 && host->connected(); }, 5000));
  round_trip(*host, *guest, 500);
  guest.reset();
  EXPECT_TRUE(wait_for([&] { return host->status().state == LinkState::friend_gone; }, 3000));
  EXPECT_EQ(host->status().message, "");
}

TEST(OnlineLink, GuestThatDoesNotTryDirectAnswersRelay) {
  RoomsServer server;
  ASSERT_TRUE(server.problem.empty()) << server.problem;
  auto host = OnlineLink::host(loopback(server.url()));
  ASSERT_TRUE(wait_for([&] { return host->status().room.state == RouteState::ready; }, 10'000));
  OnlineOptions guest_options = loopback(server.url());
  guest_options.try_direct = false;
  auto guest = OnlineLink::join(guest_options, host->status().room.code);
  ASSERT_TRUE(wait_for([&] { return host->status().route != Route::none; }, 10'000));
  EXPECT_EQ(host->status().route, Route::via_server);
  EXPECT_EQ(guest->status().route, Route::via_server);
  round_trip(*host, *guest, 1000);
}

}  // namespace
}  // namespace zolta::net

namespace zolta::net {
namespace {

// A friend whose connection drops thirty times in a race, from either end, some drops
// landing while the last reconnect is still under way: the race stays on its direct
// route and every byte arrives once, in order.
TEST(OnlineLink, AFriendWhoDropsDozensOfTimesKeepsEveryByte) {
  OnlineOptions options = loopback();
  options.use_direct_codes = true;
  options.public_address = "127.0.0.1";
  auto host = OnlineLink::host(options);
  ASSERT_TRUE(wait_for([&] { return host->status().internet.state == RouteState::ready; }, 5000));
  auto guest = OnlineLink::join(loopback(), host->status().internet.code);
  ASSERT_TRUE(wait_for([&] { return host->connected() && guest->connected(); }, 5000)) << guest->status().detail;

  // Both send all along, a little each millisecond, until the last drop; then every
  // byte sent must arrive.
  const auto pattern = [](size_t i, uint8_t salt) { return static_cast<uint8_t>((i * 7 + (i >> 9) + salt) & 0xFF); };
  size_t sent_h = 0, sent_g = 0, got_h = 0, got_g = 0;
  bool intact = true;
  int drops = 0;
  std::vector<uint8_t> chunk(200), in(8192);
  auto next_drop = std::chrono::steady_clock::now() + std::chrono::milliseconds(100);
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(zolta::testing::kHangBound_ms);
  while ((drops < 30 || got_h < sent_g || got_g < sent_h) && std::chrono::steady_clock::now() < until) {
    // At most 64 KiB in flight each way: the stream's buffers never fill.
    if (drops < 30 && sent_h - got_g < 65'536) {
      for (size_t i = 0; i < chunk.size(); ++i) chunk[i] = pattern(sent_h + i, 1);
      host->send(chunk);
      sent_h += chunk.size();
    }
    if (drops < 30 && sent_g - got_h < 65'536) {
      for (size_t i = 0; i < chunk.size(); ++i) chunk[i] = pattern(sent_g + i, 2);
      guest->send(chunk);
      sent_g += chunk.size();
    }
    const size_t n = guest->receive(in);
    for (size_t i = 0; i < n; ++i) intact = intact && in[i] == pattern(got_g + i, 1);
    got_g += n;
    const size_t m = host->receive(in);
    for (size_t i = 0; i < m; ++i) intact = intact && in[i] == pattern(got_h + i, 2);
    got_h += m;
    // A drop that follows the one before at once comes while the link heals; the others
    // come once it has healed, however long a busy machine takes.
    const bool at_once = drops % 3 == 2;
    const bool healed = host->status().state == LinkState::connected && guest->status().state == LinkState::connected;
    if (drops < 30 && std::chrono::steady_clock::now() >= next_drop && (at_once || healed)) {
      // Guest and host in turn; every third drop follows the one before at once.
      if (drops % 2 == 0) {
        guest->simulate_drop(drops % 4 == 0 ? 0 : 40);
      } else {
        host->simulate_drop(0);
      }
      ++drops;
      next_drop = std::chrono::steady_clock::now() + std::chrono::milliseconds(drops % 3 == 2 ? 2 : 150);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_TRUE(intact);
  EXPECT_EQ(got_h, sent_g);
  EXPECT_EQ(got_g, sent_h);
  EXPECT_GT(sent_h, 100'000u);
  EXPECT_EQ(drops, 30);
  // The last drop may still be healing.
  EXPECT_TRUE(wait_for([&] {
    return host->status().state == LinkState::connected && guest->status().state == LinkState::connected;
  }, 5000));
  EXPECT_EQ(host->status().route, Route::direct);
  EXPECT_EQ(guest->status().route, Route::direct);
  std::fprintf(stderr, "resumes: host %u, guest %u\n", host->status().link.resumes, guest->status().link.resumes);
  EXPECT_GE(guest->status().link.resumes, 15u);
  round_trip(*host, *guest, 1000);
}

// The friend's room connection is broken again and again while the two links choose
// their route (the direct offer, the answer, the fallback): they still agree on one
// route and carry the race over it.
TEST(OnlineLink, AFriendWhoDropsFromTheRoomWhileTheRouteIsChosen) {
  RoomsServer server;
  ASSERT_TRUE(server.problem.empty()) << server.problem;
  auto host = OnlineLink::host(loopback(server.url()));
  ASSERT_TRUE(wait_for([&] { return host->status().room.state == RouteState::ready; }, 10'000));
  const std::string code = host->status().room.code;
  auto guest = OnlineLink::join(loopback(server.url()), code);
  for (int i = 0; i < 300; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    server.command("drop " + code.substr(6) + " guest");
  }
  ASSERT_TRUE(wait_for([&] { return host->connected() && guest->connected(); }, 20'000))
      << "host: " << host->status().message << host->status().detail << "; guest: " << guest->status().message
      << guest->status().detail;
  EXPECT_TRUE(wait_for([&] { return host->status().route != Route::none && guest->status().route != Route::none; },
                       5000));
  EXPECT_EQ(host->status().route, guest->status().route);
  round_trip(*host, *guest, 2000);
}

}  // namespace
}  // namespace zolta::net
