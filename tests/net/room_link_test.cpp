// The rooms link against the rooms-server stand-in: a room between two links,
// plain and TLS, bytes in order through drops, settings, side lines, the
// server's refusals, and closing in the middle of a connection attempt.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <thread>

#include "net/room_link.h"
#include "net/socket.h"
#include "link_options.h"
#include "rooms_stand_in.h"
#include "support/temp_dir.h"
#include "support/wait.h"
#include "test_certificates.h"

namespace zolta::net {
namespace {

using Clock = std::chrono::steady_clock;
using zolta::testing::wait_for;

uint8_t pattern(size_t position, int side) { return static_cast<uint8_t>((position * (side + 5)) >> 3); }

// Sends `total` bytes each way between two connected links, at most 48 KiB in
// flight per direction; `halfway` runs once when both are half done.
void exchange(host::SerialLink* a, host::SerialLink* b, size_t total, const std::function<void()>& halfway,
              int timeout_ms) {
  host::SerialLink* links[2] = {a, b};
  size_t sent[2] = {0, 0};
  std::vector<uint8_t> got[2];  // what side i sent, as the other side read it
  bool half = false;
  std::vector<uint8_t> buffer(3000);
  const auto end = Clock::now() + std::chrono::milliseconds(timeout_ms);
  while ((got[0].size() < total || got[1].size() < total) && Clock::now() < end) {
    for (int i = 0; i < 2; ++i) {
      if (sent[i] < total && sent[i] - got[i].size() < 49'152 && links[i]->connected()) {
        std::vector<uint8_t> chunk(std::min<size_t>(5000, total - sent[i]));
        for (size_t k = 0; k < chunk.size(); ++k) chunk[k] = pattern(sent[i] + k, i);
        links[i]->send(chunk);
        sent[i] += chunk.size();
      }
      while (size_t n = links[1 - i]->receive(buffer)) got[i].insert(got[i].end(), buffer.begin(), buffer.begin() + n);
    }
    if (!half && halfway && sent[0] >= total / 2 && sent[1] >= total / 2) {
      half = true;
      halfway();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  for (int i = 0; i < 2; ++i) {
    ASSERT_EQ(got[i].size(), total) << "direction " << i;
    for (size_t p = 0; p < total; ++p) ASSERT_EQ(got[i][p], pattern(p, i)) << "direction " << i << " byte " << p;
  }
}

struct Pair {
  std::unique_ptr<RoomLink> host, guest;
  std::string code;  // four symbols
};

// A host's room and a guest in it, both connected.
Pair meet(const std::string& server, const std::string& ca = "") {
  Pair pair;
  RoomOptions host_options = room_options(server, ca);
  EXPECT_TRUE(host_options.settings.set("course", "2"));
  pair.host = RoomLink::create_room(host_options);
  EXPECT_TRUE(wait_for([&] { return pair.host->status().state == LinkState::waiting; }, 10'000))
      << pair.host->status().detail;
  const std::string shown = pair.host->status().code;
  EXPECT_EQ(shown.rfind("ZOLTA-", 0), 0u) << shown;
  pair.code = shown.size() > 6 ? shown.substr(6) : "";
  pair.guest = RoomLink::join_room(room_options(server, ca), shown);
  EXPECT_TRUE(wait_for([&] { return pair.host->connected() && pair.guest->connected(); }, 10'000))
      << pair.guest->status().detail;
  return pair;
}

TEST(RoomLink, RefusedBeforeAnyConnection) {
  struct Case {
    std::string server, code, detail;
  };
  const std::vector<Case> cases = {
      {"ws://127.0.0.1:1", "hello", "\"hello\" isn't a room code. Codes look like ZOLTA-4KQ7."},
      {"ftp://example", "ZOLTA-4KQ7", "The online server address \"ftp://example\" isn't valid."},
      {"", "", "The online server address \"\" isn't valid."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    auto link = c.code.empty() ? RoomLink::create_room(room_options(c.server)) : RoomLink::join_room(room_options(c.server), c.code);
    EXPECT_EQ(link->status().state, LinkState::failed);
    EXPECT_EQ(link->status().detail, c.detail);
    link->send(std::vector<uint8_t>{1, 2, 3});
    EXPECT_FALSE(link->connected());
    EXPECT_FALSE(link->send_side("relay"));
  }
}

TEST(RoomLink, RoomCarriesBytesSettingsAndSideLinesThroughDrops) {
  RoomsServer server;
  ASSERT_TRUE(server.problem.empty()) << server.problem;
  Pair pair = meet(server.url());
  ASSERT_TRUE(pair.guest->connected());

  // Settings: the guest has the host's first ones, then its changes.
  EXPECT_TRUE(wait_for([&] { return pair.guest->race_settings().has_value(); }, 3000));
  EXPECT_EQ(pair.guest->race_settings().value_or(RaceSettings{}).get("course"), "2");
  RaceSettings changed;
  ASSERT_TRUE(changed.set("course", "4"));
  EXPECT_FALSE(pair.guest->set_race_settings(changed));
  EXPECT_TRUE(pair.host->set_race_settings(changed));
  EXPECT_EQ(pair.host->race_settings(), changed);  // at once, before the server has them
  EXPECT_TRUE(wait_for([&] { return pair.guest->race_settings() == changed; }, 3000));
  EXPECT_EQ(pair.guest->status().settings_gen, 2u);

  // Side lines both ways.
  EXPECT_TRUE(pair.host->send_side("offer"));
  EXPECT_TRUE(pair.guest->send_side("relay"));
  std::vector<std::string> at_guest, at_host;
  EXPECT_TRUE(wait_for([&] {
    for (auto& l : pair.guest->take_side()) at_guest.push_back(l);
    for (auto& l : pair.host->take_side()) at_host.push_back(l);
    return !at_guest.empty() && !at_host.empty();
  }, 3000));
  EXPECT_EQ(at_guest, std::vector<std::string>{"offer"});
  EXPECT_EQ(at_host, std::vector<std::string>{"relay"});
  // Lines nobody takes are kept up to 64.
  for (int i = 0; i < 80; ++i) EXPECT_TRUE(pair.host->send_side("line " + std::to_string(i)));
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  const std::vector<std::string> kept = pair.guest->take_side();
  ASSERT_EQ(kept.size(), RoomLink::kMaxSideIn);
  EXPECT_EQ(kept.front(), "line 0");

  // 1 MiB each way; both drop their connection for a second halfway.
  exchange(pair.host.get(), pair.guest.get(), 1 << 20, [&] {
    pair.host->simulate_drop(1000);
    pair.guest->simulate_drop(1000);
  }, 30'000);
  EXPECT_GE(pair.host->status().resumes, 1u);
  EXPECT_GE(pair.guest->status().resumes, 1u);
  EXPECT_GT(pair.host->status().bytes_resent + pair.guest->status().bytes_resent, 0u);

  // Unread bytes: the race's queue takes 1 MiB, the rest waits in the stream.
  const size_t big = 1'600'000;
  size_t sent = 0;
  const uint64_t base = pair.host->status().bytes_sent;
  while (sent < big) {
    // 4096 bytes (sent at once, without waiting for a batch) every 5 ms, once the
    // last ones have left and while less than 64 KiB is on its way: with nothing
    // coming back, only the friend's delayed acknowledgements (every 100 ms) free
    // the 256 KiB send buffer.
    ASSERT_TRUE(wait_for([&] {
      const uint64_t out = pair.host->status().bytes_sent;
      return out == base + sent && out < pair.guest->status().bytes_received + 65'536;
    }, 5000)) << pair.host->status().detail;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::vector<uint8_t> chunk(std::min<size_t>(4096, big - sent));
    for (size_t k = 0; k < chunk.size(); ++k) chunk[k] = pattern(sent + k, 2);
    pair.host->send(chunk);
    sent += chunk.size();
  }
  EXPECT_TRUE(wait_for([&] { return pair.guest->status().bytes_received == base + big; }, 5000));
  std::vector<uint8_t> all(2 * big);
  const size_t first = pair.guest->receive(all);
  EXPECT_EQ(first, 1u << 20);
  size_t have = first;
  EXPECT_TRUE(wait_for([&] {
    have += pair.guest->receive(std::span(all).subspan(have));
    return have == big;
  }, 5000));
  for (size_t p = 0; p < have; ++p) ASSERT_EQ(all[p], pattern(p, 2)) << p;
  EXPECT_EQ(pair.host->status().state, LinkState::connected);

  // A garbled text changes nothing; the server closing the room ends both.
  server.command("garble " + pair.code + " guest");
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(pair.guest->status().state, LinkState::connected);
  server.command("closed " + pair.code + " The room was closed for a test.");
  EXPECT_TRUE(wait_for([&] { return pair.guest->status().state == LinkState::closed; }, 3000));
  EXPECT_EQ(pair.guest->status().detail, "The room was closed for a test.");
  EXPECT_FALSE(pair.guest->connected());
}

// A friend whose room connection breaks dozens of times in a race, by the
// server and by the friend's own side: every byte still arrives once, in order,
// and both end connected.
TEST(RoomLink, AFriendWhoDropsDozensOfTimesLosesNoByte) {
  RoomsServer server;
  ASSERT_TRUE(server.problem.empty()) << server.problem;
  Pair pair = meet(server.url());
  std::atomic<int> drops{0};
  std::thread breaker([&] {
    for (int i = 0; i < 40; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(i % 3 == 2 ? 5 : 120));
      switch (i % 4) {
        case 0: server.command("drop " + pair.code + " guest"); break;
        case 1: pair.guest->simulate_drop(i % 8 == 1 ? 200 : 0); break;
        case 2: server.command("drop " + pair.code + " host"); break;
        default: pair.host->simulate_drop(0); break;
      }
      ++drops;
    }
  });
  // Whole rounds of 1 MiB each way while the drops go on, however fast the machine
  // carries them, and one more after the last drop.
  for (int round = 0; round < 60 && drops.load() < 40 && !::testing::Test::HasFatalFailure(); ++round) {
    exchange(pair.host.get(), pair.guest.get(), 1 << 20, nullptr, 60'000);
  }
  breaker.join();
  EXPECT_EQ(drops.load(), 40);
  exchange(pair.host.get(), pair.guest.get(), 1 << 20, nullptr, 60'000);
  EXPECT_TRUE(wait_for([&] {
    return pair.host->status().state == LinkState::connected && pair.guest->status().state == LinkState::connected;
  }, 10'000)) << pair.host->status().detail << " / " << pair.guest->status().detail;
  std::fprintf(stderr, "resumes host %u guest %u resent %llu\n", pair.host->status().resumes,
               pair.guest->status().resumes,
               static_cast<unsigned long long>(pair.host->status().bytes_resent + pair.guest->status().bytes_resent));
}

TEST(RoomLink, TlsWithTheTestAuthorityAndNotWithAnother) {
  zolta::testing::TempDir dir;
  TestCertificates certs(dir);
  ASSERT_TRUE(certs.ok) << "openssl couldn't make the test certificates";
  RoomsServerOptions options;
  options.cert = certs.cert;
  options.key = certs.key;
  RoomsServer server(options);
  ASSERT_TRUE(server.problem.empty()) << server.problem;
  Pair pair = meet(server.url("localhost"), certs.ca);
  exchange(pair.host.get(), pair.guest.get(), 100'000, nullptr, 10'000);

  auto wrong = RoomLink::create_room(room_options(server.url("localhost"), certs.other_ca));
  EXPECT_TRUE(wait_for([&] { return wrong->status().state == LinkState::failed; }, 15'000));
  EXPECT_NE(wrong->status().detail.find("certificate"), std::string::npos) << wrong->status().detail;
}

TEST(RoomLink, ServerRefusalsAndGrace) {
  RoomsServerOptions options;
  options.grace_s = 1;
  RoomsServer server(options);
  ASSERT_TRUE(server.problem.empty()) << server.problem;

  // Another version, and a code the server doesn't know.
  auto host = RoomLink::create_room(room_options(server.url()));
  ASSERT_TRUE(wait_for([&] { return host->status().state == LinkState::waiting; }, 10'000));
  RoomOptions other = room_options(server.url());
  other.app = "0.9.0";
  auto stranger = RoomLink::join_room(other, host->status().code);
  auto lost = RoomLink::join_room(room_options(server.url()), "ZOLTA-ZZZZ");
  EXPECT_TRUE(wait_for([&] { return stranger->status().state == LinkState::failed; }, 5000));
  EXPECT_NE(stranger->status().detail.find("same version"), std::string::npos) << stranger->status().detail;
  EXPECT_TRUE(wait_for([&] { return lost->status().state == LinkState::failed; }, 5000));
  EXPECT_EQ(lost->status().detail, "There is no room with that code.");

  // The guest's network stays down longer than the room's grace: the guest gives
  // up, the host hears its friend is gone, and the room takes a new guest.
  auto guest = RoomLink::join_room(room_options(server.url()), host->status().code);
  ASSERT_TRUE(wait_for([&] { return guest->connected() && host->connected(); }, 10'000));
  guest->simulate_drop(4000);
  EXPECT_TRUE(wait_for([&] { return host->status().state == LinkState::friend_reconnecting; }, 3000));
  EXPECT_TRUE(wait_for([&] { return guest->status().state == LinkState::friend_gone; }, 5000));
  EXPECT_EQ(guest->status().detail, "The connection to the online server was lost.");
  EXPECT_TRUE(wait_for([&] { return host->status().state == LinkState::friend_gone; }, 3000));
  EXPECT_EQ(host->status().detail, "Your friend's connection was lost.");
  auto next = RoomLink::join_room(room_options(server.url()), host->status().code);
  EXPECT_TRUE(wait_for([&] { return host->status().state == LinkState::connected && next->connected(); }, 5000));

  // A resume the server refuses ends the session.
  server.command("refuse-tokens");
  next->simulate_drop(0);
  EXPECT_TRUE(wait_for([&] { return next->status().state == LinkState::friend_gone; }, 5000));
  EXPECT_EQ(next->status().detail, "That session has ended.");
  for (const auto* link : {host.get(), guest.get(), next.get()}) {
    EXPECT_EQ(link->status().detail.find("token"), std::string::npos);
  }
}

TEST(RoomLink, ClosingEndsAConnectionAttempt) {
  // A server that takes the connection and never answers the upgrade.
  std::string error;
  Socket mute = Socket::listen_tcp(false, 0, true, error);
  ASSERT_GE(mute.fd, 0) << error;
  const uint16_t port = mute.local_address()->port;
  auto link = RoomLink::create_room(room_options("ws://127.0.0.1:" + std::to_string(port)));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(link->status().state, LinkState::connecting);
  const auto start = Clock::now();
  link.reset();
  EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(1500));
}

}  // namespace
}  // namespace zolta::net
