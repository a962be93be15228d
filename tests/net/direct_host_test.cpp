#include "net/direct_host.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include <atomic>
#include <bit>
#include <cstdio>
#include <ctime>
#include <map>
#include <random>
#include <thread>

#include "direct_peer.h"
#include "net/direct_core.h"
#include "net/direct_guard.h"
#include "net/direct_join.h"
#include "net/direct_pending.h"
#include "net/message_header.h"

namespace zolta::net {
namespace {

using testing::eventually;
using testing::loopback;
using testing::never_reading_floods;
using testing::NeverReadingFlood;
using testing::raw_handshake;
using testing::RawHello;
using testing::RawPeer;

// No waits between guesses: for the tests of everything else.
constexpr GuessLimits kNoWait{0, 0, 1'000'000};

std::unique_ptr<DirectHost> make_host(RaceSettings settings = {}, GuessLimits limits = kNoWait) {
  DirectHostOptions options;
  options.app = "1.0";
  options.game = "PC";
  options.port = 0;
  options.loopback_only = true;
  options.settings = std::move(settings);
  options.guess_limits = limits;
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
      // Before the code is proved, nothing about the host's version or game.
      {with([](RawHello& h) { h.app = "0.9"; h.game = "PC-98"; h.key = "wrong"; }), "code", code_reason()},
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
  EXPECT_EQ(host->wrong_codes(), 4);
  EXPECT_EQ(host->status().state, LinkState::waiting);
  // The two that proved the code are the friend with another version, not strangers.
  EXPECT_EQ(host->status().connections_refused, std::size(cases) - 2);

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

// Whether a connection to the port is refused (nothing listens there any more).
bool refuses(uint16_t port) {
  std::string error;
  Socket socket = Socket::connect_tcp(loopback(port), error);
  if (socket.fd < 0) return true;
  int result = 0;
  eventually([&] { return (result = socket.finish_connect(error)) != 0; }, 2000);
  return result == 2;
}

// The friend's game dies and a new copy of it comes with the same code (and no
// session). Where the host can take a new guest, the copy takes the place of the
// connection that is gone, or is told when to try again while that connection still
// answers. A host kept to its session (a race runs on it) tells the copy to ask for a
// new hosting, ends the session it can't go on with, and stops listening. Neither
// counts the friend as a stranger.
TEST(NetDirectHost, AFriendsGameThatStartedAgain) {
  for (const bool kept : {false, true}) {
    SCOPED_TRACE(kept ? "kept to the session" : "taking new guests");
    auto host = make_host();
    auto first = std::make_unique<RawPeer>(loopback(host->port()));
    const auto welcome = raw_handshake(*first, RawHello{});
    ASSERT_TRUE(welcome);
    const std::string session = welcome->at("session");
    if (kept) host->keep_to_session();

    // The first copy still answers: told truly when to try again, or to host again.
    RawPeer early(loopback(host->port()));
    auto answer = raw_handshake(early, RawHello{});
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->at("code"), kept ? "closed" : "full");
    // In at most the 7 s after which a silent connection counts as gone.
    const auto told = [&](const std::string& reason) {
      for (int64_t s = 1; s <= 7; ++s) {
        if (reason == still_connected_reason(s)) return true;
      }
      return false;
    };
    EXPECT_TRUE(kept ? answer->at("reason") == closed_reason() : told(answer->at("reason"))) << answer->at("reason");
    // Someone with the other code is told the game has its player.
    RawHello lan;
    lan.key = "lankey";
    RawPeer other(loopback(host->port()));
    answer = raw_handshake(other, lan);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->at("code"), kept ? "closed" : "full");
    EXPECT_EQ(answer->at("reason"), kept ? closed_reason() : full_reason());
    EXPECT_EQ(host->status().state, LinkState::connected);

    // The first copy is killed: its connection is gone.
    first.reset();
    ASSERT_TRUE(eventually([&] { return host->status().state == LinkState::friend_reconnecting; }));
    RawPeer again(loopback(host->port()));
    answer = raw_handshake(again, RawHello{});
    ASSERT_TRUE(answer);
    if (kept) {
      EXPECT_EQ(answer->at("code"), "closed");
      EXPECT_EQ(answer->at("reason"), closed_reason());
      ASSERT_TRUE(eventually([&] { return !host->listening(); }));
      EXPECT_EQ(host->status().state, LinkState::friend_gone);
      EXPECT_EQ(host->status().detail, "Your friend's game started again.");
      EXPECT_TRUE(refuses(host->port()));
    } else {
      EXPECT_EQ(answer->at("t"), "welcome");
      EXPECT_EQ(answer->at("resumed"), "false");
      EXPECT_NE(answer->at("session"), session);
      EXPECT_TRUE(eventually([&] { return host->status().state == LinkState::connected; }));
      EXPECT_TRUE(host->listening());
    }
    EXPECT_EQ(host->status().connections_refused, 0u);
  }
}

// A host kept to its session stops listening however the session ends.
TEST(NetDirectHost, KeptToItsSessionItStopsListeningWhenTheFriendLeaves) {
  auto host = make_host();
  RawPeer guest(loopback(host->port()));
  ASSERT_TRUE(raw_handshake(guest, RawHello{}));
  host->keep_to_session();
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_TRUE(host->listening());
  EXPECT_FALSE(refuses(host->port()));
  guest.send_text("bye");
  ASSERT_TRUE(eventually([&] { return !host->listening(); }));
  EXPECT_EQ(host->status().state, LinkState::friend_gone);
  EXPECT_EQ(host->status().detail, "Your friend left the race.");
  EXPECT_TRUE(refuses(host->port()));
}

// A stranger sends wrong codes as fast as it can: its guesses are judged further and
// further apart (the others are told the game is busy), it never learns the host's
// version or game, and the friend still joins.
TEST(NetDirectHost, AGuesserNeitherGetsFarNorKeepsTheFriendOut) {
  auto host = make_host({}, GuessLimits{});
  std::atomic<bool> stop{false};
  std::map<std::string, int> answers;  // by refusal code
  std::string other_reasons;
  std::thread guesser([&] {
    RawHello wrong;
    wrong.key = "guess";
    wrong.app = "0.9";
    while (!stop) {
      RawPeer peer(0x7F000002, loopback(host->port()));
      const auto answer = raw_handshake(peer, wrong);
      if (!answer || answer->count("code") == 0) continue;
      ++answers[answer->at("code")];
      const std::string reason = answer->at("reason");
      if (reason != code_reason() && reason != busy_reason()) other_reasons += reason + "\n";
    }
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(2500));
  RawPeer friend_peer(loopback(host->port()));
  const auto welcome = raw_handshake(friend_peer, RawHello{});
  stop = true;
  guesser.join();
  ASSERT_TRUE(welcome);
  EXPECT_EQ(welcome->at("t"), "welcome");
  EXPECT_TRUE(eventually([&] { return host->connected(); }));
  // Judged at 0 s, 1 s and, on a slow machine, the third at 3 s.
  EXPECT_GE(answers["code"], 2);
  EXPECT_LE(answers["code"], 3);
  EXPECT_EQ(host->wrong_codes(), answers["code"]);
  EXPECT_GT(answers["full"], 20) << "the guesser wasn't as fast as it could be";
  EXPECT_EQ(other_reasons, "");
  EXPECT_GE(host->status().connections_refused, static_cast<uint64_t>(answers["code"] + answers["full"]));
}

// With the minute's wrong codes used up, callers with the right code are told the
// host is busy, but the friend coming back with its session is welcomed.
TEST(NetDirectHost, TheRunningSessionIsJudgedWhateverTheLimits) {
  auto host = make_host({}, GuessLimits{60'000'000, 60'000'000, 1});
  RawPeer guest(loopback(host->port()));
  auto welcome = raw_handshake(guest, RawHello{});
  ASSERT_TRUE(welcome);
  RawHello wrong;
  wrong.key = "guess";
  RawPeer stranger(0x7F000002, loopback(host->port()));
  EXPECT_EQ(raw_handshake(stranger, wrong)->at("code"), "code");
  RawPeer other(0x7F000003, loopback(host->port()));
  const auto busy = raw_handshake(other, RawHello{});
  ASSERT_TRUE(busy);
  EXPECT_EQ(busy->at("code"), "full");
  EXPECT_EQ(busy->at("reason"), busy_reason());
  RawHello back;
  back.session = welcome->at("session");
  RawPeer again(loopback(host->port()));
  welcome = raw_handshake(again, back);
  ASSERT_TRUE(welcome);
  EXPECT_EQ(welcome->at("t"), "welcome");
  EXPECT_EQ(welcome->at("resumed"), "true");
}

// Bits packed in 64-bit words, the lowest first.
using Bits = std::vector<uint64_t>;

bool bit_of(const Bits& bits, size_t i) { return ((bits[i / 64] >> (i % 64)) & 1) != 0; }

// The shortest linear recurrence over GF(2) that `s` follows (Berlekamp-Massey):
// s[k] is the sum of s[k - i] over each i from 1 to the order whose bit i is set.
std::pair<Bits, size_t> shortest_recurrence(const std::vector<uint8_t>& s) {
  const size_t words = s.size() / 64 + 2;
  Bits taps(words), before_last(words), window(words);  // window: bit i is s[k - i]
  taps[0] = before_last[0] = 1;
  size_t order = 0, shift = 1;
  for (size_t k = 0; k < s.size(); ++k) {
    for (size_t w = words; w-- > 1;) window[w] = window[w] << 1 | window[w - 1] >> 63;
    window[0] = window[0] << 1 | s[k];
    int discrepancy = 0;
    for (size_t w = 0; w < words; ++w) discrepancy ^= std::popcount(taps[w] & window[w]) & 1;
    if (discrepancy == 0) {
      ++shift;
      continue;
    }
    const Bits kept = taps;
    const size_t whole = shift / 64, part = shift % 64;
    for (size_t w = words; w-- > whole;) {
      uint64_t moved = before_last[w - whole] << part;
      if (part != 0 && w > whole) moved |= before_last[w - whole - 1] >> (64 - part);
      taps[w] ^= moved;
    }
    if (2 * order <= k) {
      order = k + 1 - order;
      before_last = kept;
      shift = 1;
    } else {
      ++shift;
    }
  }
  return {taps, order};
}

// The nonce of the challenge a new connection gets (the connection is closed then).
std::string challenge_nonce(uint16_t port) {
  Framed conn(testing::connect_from(0x7F000001, loopback(port)));
  std::vector<Framed::Frame> frames;
  std::string error;
  for (int look = 0; look < 100 && frames.empty(); ++look) {
    PollItem item{&conn.socket, true};
    wait_sockets(std::span<PollItem>(&item, 1), nullptr, 20);
    if (!conn.read(frames, error)) break;
  }
  if (frames.empty()) return {};
  const auto challenge = parse_json_object(std::string(frames[0].payload.begin(), frames[0].payload.end()));
  return challenge && challenge->count("nonce") != 0 ? challenge->at("nonce") : std::string();
}

// A stranger who collects the challenges of a thousand connections can't tell the
// session name the friend gets next: a hello naming it is judged whatever the
// limits on guessing, so it would let a guesser try codes at full speed.
TEST(NetDirectHost, ChallengesDontGiveAwayTheNextSessionName) {
  // The recurrence that each output bit of std::mt19937_64 follows.
  std::mt19937_64 generator(2026);
  std::vector<uint8_t> sample(40'000);
  for (uint8_t& b : sample) b = static_cast<uint8_t>(generator() & 1);
  const auto [taps, order] = shortest_recurrence(sample);
  ASSERT_EQ(order, 19'937u);

  auto host = make_host();
  std::vector<std::vector<uint8_t>> bits(8);  // bit j of each byte the host drew
  while (bits[0].size() < order + 64) {
    const std::string nonce = challenge_nonce(host->port());
    ASSERT_EQ(nonce.size(), 32u);
    for (size_t at = 0; at < nonce.size(); at += 2) {
      const auto byte = static_cast<uint8_t>(std::stoi(nonce.substr(at, 2), nullptr, 16));
      for (size_t j = 0; j < 8; ++j) bits[j].push_back(static_cast<uint8_t>((byte >> j) & 1));
    }
  }
  // The friend's challenge would take the next 16 bytes, its session name the 8 after them.
  std::string predicted;
  for (int k = 0; k < 24; ++k) {
    unsigned byte = 0;
    for (size_t j = 0; j < 8; ++j) {
      std::vector<uint8_t>& s = bits[j];
      uint8_t next = 0;
      for (size_t i = 1; i <= order; ++i) {
        if (bit_of(taps, i)) next ^= s[s.size() - i];
      }
      s.push_back(next);
      byte |= unsigned{next} << j;
    }
    static constexpr char kHex[] = "0123456789abcdef";
    if (k >= 16) predicted += {kHex[byte >> 4], kHex[byte & 15]};
  }
  RawPeer guest(loopback(host->port()));
  const auto welcome = raw_handshake(guest, RawHello{});
  ASSERT_TRUE(welcome);
  EXPECT_NE(welcome->at("session"), predicted);
}

TEST(NetDirectHost, GuessGuardWaitsGrowPerSourceAndTheMinuteIsShared) {
  const SocketAddress a = SocketAddress::ipv4(0x0A000001, 4000), b = SocketAddress::ipv4(0x0A000002, 4000);
  constexpr int64_t kS = 1'000'000;
  GuessGuard guard;
  // A source waits 1 s after its first wrong code, doubling up to a minute; others don't.
  int64_t now = 0;
  for (const int64_t wait_s : {1, 2, 4, 8, 16, 32, 60, 60}) {
    ASSERT_TRUE(guard.may_guess(a, now)) << wait_s;
    guard.wrong(a, now);
    EXPECT_FALSE(guard.may_guess(a, now + wait_s * kS - 1)) << wait_s;
    EXPECT_TRUE(guard.may_guess(b, now)) << wait_s;
    now += wait_s * kS;
  }
  // All sources together: ten wrong codes a minute, one more every 6 s.
  GuessGuard shared;
  for (uint32_t i = 0; i < 10; ++i) {
    ASSERT_TRUE(shared.may_guess(SocketAddress::ipv4(0x0A000100 + i, 1), 0)) << i;
    shared.wrong(SocketAddress::ipv4(0x0A000100 + i, 1), 0);
  }
  EXPECT_FALSE(shared.may_guess(b, 0));
  EXPECT_FALSE(shared.may_guess(b, 6 * kS - 1));
  EXPECT_TRUE(shared.may_guess(b, 6 * kS));
  // IPv6 sources count by their /64 network.
  GuessGuard v6;
  const auto address = [](const char* text) { return *SocketAddress::parse(text, 0); };
  v6.wrong(address("[2001:db8::1]:5"), 0);
  EXPECT_FALSE(v6.may_guess(address("[2001:db8::ffff]:6"), 0));
  EXPECT_TRUE(v6.may_guess(address("[2001:db8:0:1::1]:6"), 0));
  // A source is forgotten ten minutes after its last wrong code, whatever its wait.
  GuessGuard forgetful(GuessLimits{700 * kS, 700 * kS, 10});
  forgetful.wrong(a, 0);
  EXPECT_FALSE(forgetful.may_guess(a, GuessGuard::kForgetAfterUs));
  forgetful.wrong(b, GuessGuard::kForgetAfterUs);
  EXPECT_TRUE(forgetful.may_guess(a, GuessGuard::kForgetAfterUs));
}

// Connections that never say hello: five from one source close its oldest, a first
// frame longer than a hello closes at once, silence ends one after 3 s and a hello
// that never completes after 8 s.
TEST(NetDirectHost, PendingConnectionsMakeWay) {
  auto host = make_host();
  const SocketAddress to = loopback(host->port());
  std::vector<std::unique_ptr<RawPeer>> same;
  for (int i = 0; i < 5; ++i) {
    same.push_back(std::make_unique<RawPeer>(0x7F000005, to));
    ASSERT_TRUE(same.back()->next_object()) << i;
  }
  EXPECT_TRUE(same[0]->closed_within(1000));
  EXPECT_FALSE(same[1]->closed_within(100));
  RawPeer big(0x7F000006, to);
  ASSERT_TRUE(big.next_object());
  std::vector<uint8_t> frame = {0x88, 0x13, kTextFrame};  // 5000 bytes
  frame.resize(5002, '{');
  big.send_raw(frame);
  EXPECT_TRUE(big.closed_within(1000));

  RawPeer silent(0x7F000007, to), slow(0x7F000008, to);
  const auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(slow.next_object());
  slow.send_raw(std::vector<uint8_t>{10});
  EXPECT_TRUE(silent.closed_within(5000));
  EXPECT_GT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(2500));
  EXPECT_FALSE(slow.closed_within(100));
  EXPECT_TRUE(slow.closed_within(7000));
  EXPECT_GT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(7500));
  // Each was closed without an answer, and counted.
  EXPECT_EQ(host->status().connections_dropped, 8u);
  EXPECT_EQ(host->status().connections_refused, 0u);
}

// A host that couldn't answer for a while (stopped, say) finds the friend's abandoned
// redials closed before their hello: they are the friend's once its session resumes,
// and are counted with the strangers' only when the session ends without that.
TEST(NetDirectHost, TheFriendsAbandonedRedialsAreNotStrangers) {
  auto host = make_host();
  const SocketAddress to = loopback(host->port());
  RawPeer guest(0x7F000001, to);
  const auto welcome = raw_handshake(guest, RawHello{});
  ASSERT_TRUE(welcome);
  RawHello back;
  back.session = welcome->at("session");
  // Closed before a word, the friend's first; a stranger's last, so that its count shows
  // that the host has judged them all.
  const auto abandon = [&](int friends, uint64_t strangers) {
    for (int i = 0; i < friends; ++i) RawPeer(0x7F000001, to).close();
    RawPeer(0x7F000009, to).close();
    return eventually([&] { return host->status().connections_dropped >= strangers; }, 5000);
  };
  ASSERT_TRUE(abandon(3, 1));
  RawPeer again(0x7F000001, to);
  const auto resumed = raw_handshake(again, back);
  ASSERT_TRUE(resumed);
  EXPECT_EQ(resumed->at("resumed"), "true");
  EXPECT_EQ(host->status().connections_dropped, 1u);

  ASSERT_TRUE(abandon(2, 2));
  again.send_text("bye");
  EXPECT_TRUE(eventually([&] { return host->status().state == LinkState::friend_gone; }, 5000));
  EXPECT_EQ(host->status().connections_dropped, 4u);
}

// Thirty-two slow hellos fill every place, a byte each: the host waits for them
// without spinning, and a newcomer still gets the place of the oldest.
TEST(NetDirectHost, AFullTableOfSlowHellosCostsNoTime) {
  auto host = make_host();
  std::vector<std::unique_ptr<RawPeer>> slow;
  for (uint32_t i = 0; i < PendingConnections::kMaxPending; ++i) {
    const uint32_t source = 0x7F000010 + i / PendingConnections::kMaxPerSource;
    slow.push_back(std::make_unique<RawPeer>(source, loopback(host->port())));
    ASSERT_TRUE(slow.back()->next_object()) << i;
    slow.back()->send_raw(std::vector<uint8_t>{10});
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));  // all old enough to give way
  const std::clock_t before = std::clock();
  std::this_thread::sleep_for(std::chrono::milliseconds(1000));
  const double cpu_ms = 1000.0 * static_cast<double>(std::clock() - before) / CLOCKS_PER_SEC;
  EXPECT_LT(cpu_ms, 300) << "the host's thread kept running while nothing happened";
  RawPeer newcomer(0x7F000030, loopback(host->port()));
  EXPECT_TRUE(newcomer.next_object(1000));
  EXPECT_TRUE(slow.front()->closed_within(1000));
}

// Forty strangers hold connections open without a word and open them again as the
// host closes them: the friend still gets in within a few seconds.
TEST(NetDirectHost, FortySilentConnectionsNeverKeepTheFriendOut) {
  auto host = make_host();
  testing::SilentCrowd crowd(loopback(host->port()), 40);
  ASSERT_TRUE(eventually([&] { return crowd.opened() >= 40; }, 5000));
  const auto start = std::chrono::steady_clock::now();
  DirectJoinOptions options;
  options.app = "1.0";
  options.game = "PC";
  options.key = "secret";
  options.endpoints = {loopback(host->port())};
  auto guest = DirectJoin::start(options);
  EXPECT_TRUE(eventually([&] { return guest->connected() && host->connected(); }, 8000)) << guest->status().detail;
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_LT(took, std::chrono::milliseconds(4000));
  std::fprintf(stderr, "the friend got in after %lld ms; the crowd opened %d connections\n",
               static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(took).count()),
               crowd.opened());
  // Silent ones are dropped at their deadline, whether or not the friend needed a slot.
  EXPECT_TRUE(eventually([&] { return crowd.closed() > 0; }, 5000));
  EXPECT_GT(host->status().connections_dropped, 0u);
}

// A guest that keeps asking for answers and never reads one: the host stops
// queueing them, closes the connection and ends the link, whether the answers
// are pongs or resends of the bytes it sent.
TEST(NetDirectHost, AGuestThatStopsReadingEndsTheLink) {
  for (const NeverReadingFlood& c : never_reading_floods()) {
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

// A guest pours race data in that the game never reads: the host keeps at most its
// two bounds of it (the stream's and the game's queue), holds the rest back at the
// guest, and the connection stays.
TEST(NetDirectHost, DataTheGameNeverReadsIsHeldBack) {
  auto host = make_host();
  RawPeer guest(loopback(host->port()));
  ASSERT_TRUE(raw_handshake(guest, RawHello{}));
  ASSERT_TRUE(eventually([&] { return host->connected(); }));
  std::vector<uint8_t> frame;
  const std::vector<uint8_t> payload(1024, 0x5A);
  uint32_t offset = 0;
  for (int i = 0; i < 8 * 1024; ++i) {  // 8 MiB
    MessageHeader header;
    header.send_offset = offset;
    frame = {0, 0, kStreamFrame};
    header.append_to(frame);
    frame.insert(frame.end(), payload.begin(), payload.end());
    frame[0] = static_cast<uint8_t>((frame.size() - 2) & 0xFF);
    frame[1] = static_cast<uint8_t>((frame.size() - 2) >> 8);
    guest.send_raw(frame);
    offset += static_cast<uint32_t>(payload.size());
    if (i % 64 == 0) guest.closed_within(1);  // reads the host's acknowledgements
  }
  EXPECT_TRUE(eventually([&] { return host->status().bytes_received >= 2 * 1024 * 1024; }));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_LE(host->status().bytes_received, PeerStream::kMaxUntakenBytes + Shared::kMaxUnread + Framed::kReadLimit);
  EXPECT_FALSE(guest.closed_within(100));
  EXPECT_EQ(host->status().state, LinkState::connected);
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
