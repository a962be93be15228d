#include "net/direct_host.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include "direct_peer.h"
#include "net/message_header.h"

namespace zolta::net {
namespace {

using testing::eventually;
using testing::loopback;
using testing::raw_handshake;
using testing::RawHello;
using testing::RawPeer;

std::unique_ptr<DirectHost> make_host(RaceSettings settings = {}) {
  DirectHostOptions options;
  options.app = "1.0";
  options.game = "PC";
  options.port = 0;
  options.loopback_only = true;
  options.settings = std::move(settings);
  std::string error;
  auto host = DirectHost::start(options, error);
  EXPECT_TRUE(host) << error;
  EXPECT_TRUE(error.empty());
  host->allow("lan", "lankey");
  host->allow("code", "secret");
  return host;
}

TEST(NetDirectHost, RefusalTable) {
  auto host = make_host();
  struct Case {
    RawHello hello;
    std::string code;
    std::string reason;
  };
  auto with = [](auto change) {
    RawHello hello;
    change(hello);
    return hello;
  };
  const Case cases[] = {
      {with([](RawHello& h) { h.proto = 0; }), "version",
       "Your ZOLTA! 2026 is older than your friend's. You both need the same version."},
      {with([](RawHello& h) { h.proto = 2; }), "version",
       "Your ZOLTA! 2026 is newer than your friend's. You both need the same version."},
      {with([](RawHello& h) { h.app = "0.9"; }), "app",
       "Your friend has ZOLTA! 2026 1.0 and you have 0.9. You both need the same version."},
      {with([](RawHello& h) { h.game = "PC-98"; }), "game",
       "Your friend's copy of ZOLTA! is PC and yours is PC-98. You both need the same version of the original game."},
      {with([](RawHello& h) { h.key = "wrong"; }), "code", code_reason()},
      {with([](RawHello& h) { h.nonce = "abcdef0123456789"[0] + std::string(14, 'b'); }), "code", code_reason()},
      {with([](RawHello& h) { h.via = "room"; }), "code", code_reason()},
  };
  for (const Case& c : cases) {
    RawPeer peer(loopback(host->port()));
    const auto answer = raw_handshake(peer, c.hello);
    ASSERT_TRUE(answer) << c.code;
    EXPECT_EQ(answer->at("t"), "error");
    EXPECT_EQ(answer->at("code"), c.code);
    EXPECT_EQ(answer->at("reason"), c.reason);
    EXPECT_TRUE(peer.closed_within(1500)) << c.code;
  }
  EXPECT_EQ(host->wrong_codes(), 3);
  EXPECT_EQ(host->status().state, LinkState::waiting);

  // Not a hello at all: closed without an answer.
  RawPeer stranger(loopback(host->port()));
  ASSERT_TRUE(stranger.next_object());
  stranger.send_text("{\"t\":\"welcome\"}");
  EXPECT_FALSE(stranger.next_object(1500));

  // The "code" label finds the LAN key; a second guest is told the game is full.
  RawPeer first(loopback(host->port()));
  RawHello lan;
  lan.key = "lankey";
  const auto welcome = raw_handshake(first, lan);
  ASSERT_TRUE(welcome);
  EXPECT_EQ(welcome->at("t"), "welcome");
  EXPECT_EQ(welcome->at("resumed"), "false");
  EXPECT_EQ(welcome->at("session").size(), 16u);
  EXPECT_TRUE(eventually([&] { return host->connected(); }));
  EXPECT_EQ(host->joined_via(), "lan");
  RawPeer second(loopback(host->port()));
  const auto full = raw_handshake(second, RawHello{});
  ASSERT_TRUE(full);
  EXPECT_EQ(full->at("code"), "full");
}

TEST(NetDirectHost, WelcomeProofSessionsAndSettings) {
  RaceSettings settings;
  settings.set("laps", "3");
  auto host = make_host(settings);
  RaceSettings changed;
  changed.set("laps", "5");
  ASSERT_TRUE(host->set_race_settings(changed));
  ASSERT_TRUE(eventually([&] { return host->status().settings_gen == 2; }));

  RawPeer first(loopback(host->port()));
  RawHello hello;
  std::string host_nonce;
  auto welcome = raw_handshake(first, hello, &host_nonce);
  ASSERT_TRUE(welcome);
  EXPECT_EQ(welcome->at("proof"), direct_host_proof("secret", host_nonce, hello.nonce));
  EXPECT_EQ(welcome->at("settings_gen"), "2");
  EXPECT_EQ(welcome->at("settings"), "laps=5");
  const std::string session = welcome->at("session");

  // Settings while a guest is connected travel to it.
  changed.set("laps", "7");
  host->set_race_settings(changed);
  const auto update = first.next_object();
  ASSERT_TRUE(update);
  EXPECT_EQ(update->at("t"), "settings");
  EXPECT_EQ(update->at("gen"), "3");
  EXPECT_EQ(update->at("data"), "laps=7");

  // The guest comes back before the host noticed the old connection break.
  RawPeer again(loopback(host->port()));
  hello.session = session;
  welcome = raw_handshake(again, hello);
  ASSERT_TRUE(welcome);
  EXPECT_EQ(welcome->at("resumed"), "true");
  EXPECT_EQ(welcome->at("session"), session);
  EXPECT_TRUE(first.closed_within(2000));
  EXPECT_TRUE(eventually([&] { return host->status().resumes == 1; }));

  // It leaves: the next guest starts a new session, generation unchanged.
  again.send_text("bye");
  ASSERT_TRUE(eventually([&] { return host->status().state == LinkState::friend_gone; }));
  EXPECT_EQ(host->status().detail, "Your friend left the race.");
  EXPECT_FALSE(host->connected());
  RawPeer third(loopback(host->port()));
  welcome = raw_handshake(third, hello);
  ASSERT_TRUE(welcome);
  EXPECT_EQ(welcome->at("t"), "welcome");
  EXPECT_EQ(welcome->at("resumed"), "false");
  EXPECT_NE(welcome->at("session"), session);
  EXPECT_EQ(welcome->at("settings_gen"), "3");

  // A host that stops says goodbye.
  host->close();
  EXPECT_EQ(third.next_word(), "bye");
}

TEST(NetDirectHost, TwentyWrongCodesClose) {
  auto host = make_host();
  RawPeer guest(loopback(host->port()));
  auto welcome = raw_handshake(guest, RawHello{});
  ASSERT_TRUE(welcome);
  const std::string session = welcome->at("session");
  RawHello wrong;
  wrong.key = "guess";
  for (int i = 1; i <= 20; ++i) {
    RawPeer peer(loopback(host->port()));
    const auto answer = raw_handshake(peer, wrong);
    ASSERT_TRUE(answer) << i;
    EXPECT_EQ(answer->at("code"), "code") << i;
    if (i == 19) {
      EXPECT_TRUE(host->status().detail.empty());
    }
  }
  EXPECT_TRUE(eventually([&] {
    return host->status().detail ==
           "Someone tried to join with a wrong code 20 times, so your game stopped taking players. Host again for a "
           "new code.";
  }));
  // The 21st, even with the right key, is refused for good...
  RawPeer late(loopback(host->port()));
  auto answer = raw_handshake(late, RawHello{});
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->at("code"), "closed");
  // ...but the guest of the running race may still come back.
  RawHello back;
  back.session = session;
  RawPeer resumed(loopback(host->port()));
  answer = raw_handshake(resumed, back);
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->at("t"), "welcome");
  EXPECT_EQ(answer->at("resumed"), "true");
  // Once the race is over, the waiting host shows it failed.
  resumed.send_text("bye");
  EXPECT_TRUE(eventually([&] { return host->status().state == LinkState::failed; }));
}

TEST(NetDirectHost, PendingLimitAndHelloWindow) {
  auto host = make_host();
  std::vector<std::unique_ptr<RawPeer>> peers;
  for (int i = 0; i < 8; ++i) {
    peers.push_back(std::make_unique<RawPeer>(loopback(host->port())));
    ASSERT_TRUE(peers.back()->next_object()) << i;
  }
  RawPeer ninth(loopback(host->port()));
  EXPECT_FALSE(ninth.next_object(500));
  peers.front()->close();
  EXPECT_TRUE(ninth.next_object(2000));
  // Silent connections are closed 8 s after their accept.
  const auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(peers.back()->closed_within(10'000));
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_GT(took, std::chrono::milliseconds(7000));
}

// A guest that keeps asking for answers and never reads one: the host stops
// queueing them, closes the connection and ends the link, whether the answers
// are pongs or resends of the bytes it sent.
TEST(NetDirectHost, AGuestThatStopsReadingEndsTheLink) {
  std::vector<uint8_t> resend_all = {MessageHeader::kSize + 1, 0, kStreamFrame};
  MessageHeader ack;
  ack.kind = MessageHeader::Kind::ack;
  ack.flags = 1;
  ack.append_to(resend_all);
  struct Case {
    const char* name;
    std::vector<uint8_t> unit;
    size_t game_bytes;  // sent by the host before the flood
  };
  const Case cases[] = {
      {"pings", {5, 0, kTextFrame, 'p', 'i', 'n', 'g'}, 0},
      {"resends", resend_all, 262'144},
  };
  for (const Case& c : cases) {
    auto host = make_host();
    RawPeer guest(loopback(host->port()));
    ASSERT_TRUE(raw_handshake(guest, RawHello{})) << c.name;
    ASSERT_TRUE(eventually([&] { return host->connected(); })) << c.name;
    host->send(std::vector<uint8_t>(c.game_bytes, 0x5A));
    EXPECT_TRUE(guest.flood(c.unit, 20'000)) << c.name << ": the connection stayed open";
    EXPECT_TRUE(eventually([&] { return host->status().state == LinkState::friend_gone; })) << c.name;
    EXPECT_EQ(host->status().detail, "The other side stopped reading.") << c.name;
    EXPECT_FALSE(host->connected()) << c.name;
  }
}

}  // namespace
}  // namespace zolta::net

namespace zolta::net {
namespace {

// Runs `body` in a child process inside a network namespace of its own with
// only loopback up; its exit status, or -1 when no namespace can be made.
int in_own_namespace(int (*body)()) {
  const pid_t child = ::fork();
  if (child == 0) {
    if (::unshare(CLONE_NEWNET) != 0) ::_exit(200);
    if (std::system("ip link set lo up") != 0) ::_exit(201);
    ::_exit(body());
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  if (!WIFEXITED(status)) return -2;
  return WEXITSTATUS(status) >= 200 ? -1 : WEXITSTATUS(status);
}

int occupied_ports() {
  std::vector<Socket> taken;
  std::string error;
  DirectHostOptions options;
  options.loopback_only = true;
  taken.push_back(Socket::listen_tcp(false, kDirectPort, true, error));
  auto host = DirectHost::start(options, error);
  if (!host || host->port() != kDirectPort + 1) return 1;
  host.reset();
  for (uint16_t port = kDirectPort + 1; port < kDirectPort + 10; ++port) {
    taken.push_back(Socket::listen_tcp(false, port, true, error));
  }
  host = DirectHost::start(options, error);
  if (!host || host->port() < 1024 || (host->port() >= kDirectPort && host->port() < kDirectPort + 10)) return 2;
  // What port reports is where a guest reaches it.
  RawPeer peer(loopback(host->port()));
  if (!peer.next_object()) return 3;
  return 0;
}

TEST(NetDirectHost, OccupiedPortsInOwnNamespace) {
  const int result = in_own_namespace(occupied_ports);
  if (result == -1) GTEST_SKIP() << "no network namespace can be made here";
  EXPECT_EQ(result, 0);
}

}  // namespace
}  // namespace zolta::net
