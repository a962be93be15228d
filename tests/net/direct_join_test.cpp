#include "net/direct_join.h"

#include <gtest/gtest.h>

#include "direct_peer.h"
#include "net/direct_host.h"

namespace zolta::net {
namespace {

using testing::eventually;
using testing::loopback;
using testing::never_reading_floods;
using testing::NeverReadingFlood;
using testing::raw_challenge;
using testing::RawListener;
using testing::RawPeer;

const std::string kHostNonce(32, 'c');

DirectJoinOptions join_options(std::vector<SocketAddress> endpoints, int connect_ms = 8000) {
  DirectJoinOptions options;
  options.app = "1.0";
  options.game = "PC";
  options.key = "secret";
  options.endpoints = std::move(endpoints);
  options.connect_ms = connect_ms;
  return options;
}

std::unique_ptr<DirectHost> make_host() {
  DirectHostOptions options;
  options.app = "1.0";
  options.game = "PC";
  options.port = 0;
  options.loopback_only = true;
  options.settings.set("laps", "3");
  std::string error;
  auto host = DirectHost::start(options, error);
  if (host) host->allow("code", "secret");
  return host;
}

// A port on which nobody listens: connecting is refused at once.
uint16_t closed_port() {
  RawListener gone;
  return gone.port;
}

bool finished(const LinkStatus& status) {
  return status.state == LinkState::failed || status.state == LinkState::friend_gone ||
         status.state == LinkState::closed;
}

std::string welcome_for(const std::map<std::string, std::string>& hello, const std::string& key, bool resumed,
                        const std::string& session, uint32_t gen, const std::string& settings) {
  return welcome_text(session, resumed, direct_host_proof(key, kHostNonce, hello.at("nonce")), gen, settings);
}

TEST(NetDirectJoin, RacesAgainstTheHost) {
  auto host = make_host();
  ASSERT_TRUE(host);
  // Bytes sent while no guest is connected are dropped.
  const std::vector<uint8_t> early = {0xEE};
  host->send(early);
  auto guest = DirectJoin::start(join_options({loopback(closed_port()), loopback(host->port())}));
  ASSERT_TRUE(eventually([&] { return guest->connected() && host->connected(); }));
  EXPECT_EQ(guest->status().state, LinkState::connected);
  EXPECT_EQ(guest->endpoint(), loopback(host->port()));
  EXPECT_EQ(host->joined_via(), "code");
  ASSERT_TRUE(guest->race_settings());
  EXPECT_EQ(guest->race_settings()->get("laps"), "3");

  const std::vector<uint8_t> there = {1, 2, 3}, back = {9, 8};
  guest->send(there);
  host->send(back);
  std::vector<uint8_t> got(8);
  size_t n = 0;
  ASSERT_TRUE(eventually([&] { n = host->receive(got); return n > 0; }));
  EXPECT_EQ(std::vector<uint8_t>(got.begin(), got.begin() + static_cast<std::ptrdiff_t>(n)), there);
  uint8_t one = 0;
  ASSERT_TRUE(eventually([&] { return guest->receive(std::span<uint8_t>(&one, 1)) == 1; }));
  EXPECT_EQ(one, 9);
  EXPECT_EQ(guest->receive(std::span<uint8_t>(&one, 1)), 1u);
  EXPECT_EQ(one, 8);

  RaceSettings changed;
  changed.set("laps", "5");
  host->set_race_settings(changed);
  EXPECT_TRUE(eventually([&] { return guest->status().settings_gen == 2; }));
  EXPECT_EQ(guest->race_settings(), changed);
  EXPECT_TRUE(eventually([&] { return guest->status().ping_ms >= 0; }, 4000));

  guest->close();
  EXPECT_TRUE(eventually([&] { return host->status().state == LinkState::friend_gone; }));
  EXPECT_EQ(host->status().detail, "Your friend left the race.");
  EXPECT_EQ(guest->status().state, LinkState::closed);
  EXPECT_EQ(guest->status().detail, "You left the race.");
}

TEST(NetDirectJoin, FailureTable) {
  // Nothing took the connection: no word about checking a code, which may well be right.
  const std::string kAdvice =
      "If your friend stopped hosting, they must host again and send you the new code. If they still host, their "
      "router or firewall is blocking the connection: host the race yourself and send them your code instead.";
  // No address at all.
  auto guest = DirectJoin::start(join_options({}));
  ASSERT_TRUE(eventually([&] { return finished(guest->status()); }));
  EXPECT_EQ(guest->status().detail, "There's no address to connect to.");

  // Every address refuses: failed at once, without waiting for the window.
  const auto a = loopback(closed_port()), b = loopback(closed_port());
  guest = DirectJoin::start(join_options({a, b}));
  ASSERT_TRUE(eventually([&] { return finished(guest->status()); }, 1000));
  EXPECT_EQ(guest->status().state, LinkState::failed);
  EXPECT_EQ(guest->status().detail,
            "Your friend's game refused the connection at " + a.to_string() + ", " + b.to_string() + ".");
  EXPECT_EQ(guest->suggestion(), kAdvice);

  // One refuses, one stays silent: the window runs out first.
  RawListener silent;
  guest = DirectJoin::start(join_options({a, silent.address()}, 600));
  EXPECT_FALSE(eventually([&] { return finished(guest->status()); }, 400));
  ASSERT_TRUE(eventually([&] { return finished(guest->status()); }, 2000));
  EXPECT_EQ(guest->status().detail, "Your friend's game refused the connection at " + a.to_string() + ", " +
                                        silent.address().to_string() + ".");

  // A final refusal ends it at once, even with another address still dialling.
  for (const std::string code : {"closed", "code"}) {
    RawListener host, quiet;
    guest = DirectJoin::start(join_options({host.address(), quiet.address()}, 1500));
    auto peer = host.accept();
    ASSERT_TRUE(peer);
    ASSERT_TRUE(raw_challenge(*peer, kHostNonce));
    peer->send_text("{\"t\":\"error\",\"code\":\"" + code + "\",\"reason\":\"No\\u001b[2J way\"}");
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(eventually([&] { return finished(guest->status()); }, 3000));
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(guest->status().state, LinkState::failed);
    EXPECT_EQ(guest->status().detail, "No?[2J way");
    // The host's reason says what to do: nothing is added to it.
    EXPECT_EQ(guest->suggestion(), "");
    if (code == "closed") {
      EXPECT_LT(took, std::chrono::milliseconds(1000));
    } else {
      EXPECT_GT(took, std::chrono::milliseconds(1000));
    }
  }
}

// A host that challenges and then pours out messages the guest ignores, without
// ever a welcome: the attempt still ends when its time is up.
TEST(NetDirectJoin, AHostThatFloodsWithoutAWelcomeRunsOutTheWindow) {
  RawListener fake;
  auto guest = DirectJoin::start(join_options({fake.address()}, 600));
  auto peer = fake.accept();
  ASSERT_TRUE(peer);
  ASSERT_TRUE(raw_challenge(*peer, kHostNonce));
  const std::string unknown = "{\"t\":\"later\"}";
  std::vector<uint8_t> unit = {static_cast<uint8_t>(unknown.size() + 1), 0, kTextFrame};
  unit.insert(unit.end(), unknown.begin(), unknown.end());
  const auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(peer->flood(unit, 3000)) << "the guest kept the connection";
  EXPECT_TRUE(eventually([&] { return finished(guest->status()); }, 1000));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(2000));
  EXPECT_EQ(guest->status().state, LinkState::failed);
}

TEST(NetDirectJoin, HandshakeOddities) {
  // A welcome before the challenge is ignored, a second challenge gets no
  // second hello, and a welcome with another key's proof leaves the guest
  // trying its other address.
  RawListener fake, right;
  auto guest = DirectJoin::start(join_options({fake.address(), right.address()}));
  auto peer = fake.accept();
  ASSERT_TRUE(peer);
  peer->send_text(welcome_text("s", false, "x", 1, ""));
  const auto hello = raw_challenge(*peer, kHostNonce);
  ASSERT_TRUE(hello);
  EXPECT_EQ(hello->at("t"), "hello");
  EXPECT_EQ(hello->at("nonce").size(), 32u);
  EXPECT_EQ(hello->at("proof"), direct_guest_proof("secret", kHostNonce, hello->at("nonce")));
  EXPECT_EQ(hello->at("session"), "");
  peer->send_text(challenge_text(kHostNonce));
  EXPECT_FALSE(peer->next_object(300));
  peer->send_text(welcome_for(*hello, "other", false, "s", 1, ""));
  EXPECT_TRUE(peer->closed_within(2000));
  EXPECT_FALSE(guest->connected());
  auto host = right.accept();
  ASSERT_TRUE(host);
  const auto second = raw_challenge(*host, kHostNonce);
  ASSERT_TRUE(second);
  host->send_text(welcome_for(*second, "secret", false, "s", 1, ""));
  ASSERT_TRUE(eventually([&] { return guest->connected(); }));
  EXPECT_EQ(guest->endpoint(), right.address());
}

TEST(NetDirectJoin, SettingsSilenceAndLostSessions) {
  RawListener fake;
  auto guest = DirectJoin::start(join_options({fake.address()}));
  auto peer = fake.accept();
  ASSERT_TRUE(peer);
  auto hello = raw_challenge(*peer, kHostNonce);
  ASSERT_TRUE(hello);
  peer->send_text(welcome_for(*hello, "secret", false, "0123456789abcdef", 4, "laps=3"));
  ASSERT_TRUE(eventually([&] { return guest->connected() && guest->status().settings_gen == 4; }));
  peer->send_text(settings_text(4, "laps=9"));
  peer->send_text(settings_text(5, "Bad Key=1"));
  peer->send_text(settings_text(6, "laps=6"));
  ASSERT_TRUE(eventually([&] { return guest->status().settings_gen == 6; }));
  EXPECT_EQ(guest->race_settings()->get("laps"), "6");

  // Silence for 7 s: the guest redials the address that answered, at once.
  const auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(eventually([&] { return guest->status().state == LinkState::reconnecting; }, 9000));
  EXPECT_GT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(6000));
  auto again = fake.accept(1000);
  ASSERT_TRUE(again);
  hello = raw_challenge(*again, kHostNonce);
  ASSERT_TRUE(hello);
  EXPECT_EQ(hello->at("session"), "0123456789abcdef");
  // The host no longer knows the session: the friend is gone.
  again->send_text(welcome_for(*hello, "secret", false, "fedcba9876543210", 1, ""));
  ASSERT_TRUE(eventually([&] { return finished(guest->status()); }));
  EXPECT_EQ(guest->status().state, LinkState::friend_gone);
  EXPECT_EQ(guest->status().detail, "The connection to your friend was lost.");
}

// A host that asks for answers without end (pings, or resends of a full
// window) and never reads: the guest closes the connection and ends the link.
TEST(NetDirectJoin, AHostThatStopsReadingEndsTheLink) {
  for (const NeverReadingFlood& c : never_reading_floods()) {
    RawListener fake;
    auto guest = DirectJoin::start(join_options({fake.address()}));
    auto peer = fake.accept();
    ASSERT_TRUE(peer) << c.name;
    const auto hello = raw_challenge(*peer, kHostNonce);
    ASSERT_TRUE(hello) << c.name;
    peer->send_text(welcome_for(*hello, "secret", false, "0123456789abcdef", 1, "laps=3"));
    ASSERT_TRUE(eventually([&] { return guest->connected(); })) << c.name;
    guest->send(std::vector<uint8_t>(c.game_bytes, 0x5A));
    EXPECT_TRUE(peer->flood(c.unit, 20'000)) << c.name << ": the connection stayed open";
    ASSERT_TRUE(eventually([&] { return finished(guest->status()); })) << c.name;
    EXPECT_EQ(guest->status().state, LinkState::friend_gone) << c.name;
    EXPECT_EQ(guest->status().detail, "The other side stopped reading.") << c.name;
    EXPECT_FALSE(guest->connected()) << c.name;
  }
}

// A host that proves itself, welcomes each connection and closes it at once: the
// guest comes back after a pause that grows, rather than as fast as the host
// answers; a connection that stays a while is redialled at once when it breaks.
TEST(NetDirectJoin, AHostThatDropsEachWelcomedConnectionIsNotHammered) {
  RawListener fake;
  auto guest = DirectJoin::start(join_options({fake.address()}));
  const std::string session = "0123456789abcdef";
  const auto welcome_and_close = [&](RawPeer& peer, bool resumed) {
    const auto hello = raw_challenge(peer, kHostNonce);
    if (!hello) return false;
    peer.send_text(welcome_for(*hello, "secret", resumed, session, 1, "laps=3"));
    peer.close();
    return true;
  };
  auto first = fake.accept();
  ASSERT_TRUE(first);
  ASSERT_TRUE(welcome_and_close(*first, false));
  int connections = 0;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(4);
  while (std::chrono::steady_clock::now() < end) {
    auto peer = fake.accept(100);
    if (peer && welcome_and_close(*peer, true)) ++connections;
  }
  std::fprintf(stderr, "%d connections in 4 s\n", connections);
  EXPECT_GE(connections, 2);   // it does come back
  EXPECT_LE(connections, 12);  // pauses of 0.25 s growing to 2 s
  EXPECT_FALSE(finished(guest->status())) << guest->status().detail;

  // A connection that stays a while starts the pauses over.
  auto steady = fake.accept(3000);
  ASSERT_TRUE(steady);
  const auto hello = raw_challenge(*steady, kHostNonce);
  ASSERT_TRUE(hello);
  steady->send_text(welcome_for(*hello, "secret", true, session, 1, "laps=3"));
  ASSERT_TRUE(eventually([&] { return guest->connected(); }));
  std::this_thread::sleep_for(std::chrono::milliseconds(1200));
  const auto closed = std::chrono::steady_clock::now();
  steady->close();
  auto again = fake.accept(3000);
  ASSERT_TRUE(again);
  EXPECT_LT(std::chrono::steady_clock::now() - closed, std::chrono::milliseconds(200));
}

TEST(NetDirectJoin, DropsResumeAndBytesSurvive) {
  auto host = make_host();
  auto guest = DirectJoin::start(join_options({loopback(host->port())}));
  ASSERT_TRUE(eventually([&] { return guest->connected() && host->connected(); }));

  // 10 MB each way while both sides drop the connection now and then.
  constexpr size_t kTotal = 10 * 1024 * 1024;
  auto pattern = [](size_t i, uint8_t salt) { return static_cast<uint8_t>((i * 131 + (i >> 12) + salt) & 0xFF); };
  size_t sent_g = 0, sent_h = 0, got_g = 0, got_h = 0;
  bool intact = true;
  std::vector<uint8_t> chunk(4096), in(65536);
  int drops = 0;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(90);
  while ((got_g < kTotal || got_h < kTotal) && std::chrono::steady_clock::now() < until) {
    // Keep a bounded amount in flight, and neither side far ahead of the other
    // (a side sending alone is acknowledged only every 100 ms), so the
    // reliable send buffers never fill.
    if (sent_g < kTotal && sent_g - got_h < 131072 && sent_g <= sent_h + 65536) {
      const size_t n = std::min(chunk.size(), kTotal - sent_g);
      for (size_t i = 0; i < n; ++i) chunk[i] = pattern(sent_g + i, 1);
      guest->send(std::span<const uint8_t>(chunk.data(), n));
      sent_g += n;
    }
    if (sent_h < kTotal && sent_h - got_g < 131072 && sent_h <= sent_g + 65536) {
      const size_t n = std::min(chunk.size(), kTotal - sent_h);
      for (size_t i = 0; i < n; ++i) chunk[i] = pattern(sent_h + i, 2);
      host->send(std::span<const uint8_t>(chunk.data(), n));
      sent_h += n;
    }
    size_t n = host->receive(in);
    for (size_t i = 0; i < n; ++i) intact = intact && in[i] == pattern(got_h + i, 1);
    got_h += n;
    n = guest->receive(in);
    for (size_t i = 0; i < n; ++i) intact = intact && in[i] == pattern(got_g + i, 2);
    got_g += n;
    if (drops < 4 && got_h > (static_cast<size_t>(drops) + 1) * kTotal / 5) {
      if (drops % 2 == 0) {
        guest->simulate_drop(drops == 0 ? 1500 : 0);
      } else {
        host->simulate_drop();
      }
      ++drops;
    }
    if (n == 0) std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  EXPECT_TRUE(intact);
  EXPECT_EQ(got_h, kTotal);
  EXPECT_EQ(got_g, kTotal);
  EXPECT_EQ(drops, 4);
  EXPECT_EQ(guest->status().resumes, 4u);
  EXPECT_EQ(host->status().resumes, 4u);
  EXPECT_EQ(guest->status().state, LinkState::connected);
}

TEST(NetDirectJoin, DropWithDelayRedialsLater) {
  RawListener fake;
  auto guest = DirectJoin::start(join_options({fake.address()}));
  auto peer = fake.accept();
  ASSERT_TRUE(peer);
  auto hello = raw_challenge(*peer, kHostNonce);
  ASSERT_TRUE(hello);
  peer->send_text(welcome_for(*hello, "secret", false, "0123456789abcdef", 1, ""));
  ASSERT_TRUE(eventually([&] { return guest->connected(); }));
  const auto start = std::chrono::steady_clock::now();
  guest->simulate_drop(1500);
  EXPECT_TRUE(peer->closed_within(1000));
  EXPECT_EQ(guest->status().state, LinkState::reconnecting);
  EXPECT_TRUE(guest->connected());
  auto again = fake.accept(3000);
  ASSERT_TRUE(again);
  EXPECT_GT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1400));
  hello = raw_challenge(*again, kHostNonce);
  ASSERT_TRUE(hello);
  again->send_text(welcome_for(*hello, "secret", true, "0123456789abcdef", 1, ""));
  ASSERT_TRUE(eventually([&] { return guest->status().resumes == 1 && guest->status().state == LinkState::connected; }));
  // The host leaves.
  again->send_text("bye");
  ASSERT_TRUE(eventually([&] { return finished(guest->status()); }));
  EXPECT_EQ(guest->status().state, LinkState::friend_gone);
  EXPECT_EQ(guest->status().detail, "Your friend left the race.");
}

}  // namespace
}  // namespace zolta::net
