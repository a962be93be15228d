/*
 * Checks the code that finds out whether a player's computer can be reached from the internet:
 * STUN and PCP datagrams byte by byte, the timed UDP exchange, and the verdict drawn from what
 * router and STUN servers say. Small builders assemble messages in network byte order; the parser
 * tests feed them straight in, while a fake server on its own thread sends them over loopback. The
 * parser tests start from a valid answer and spoil one part at a time, so each refusal has one
 * cause. The timing tests use wide margins because they measure real time on a possibly busy
 * machine.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "net/pcp.h"
#include "net/reachability.h"
#include "net/socket.h"
#include "net/stun.h"
#include "net/udp_exchange.h"
#include "support/process.h"
#include "support/temp_dir.h"

namespace zolta::net {
namespace {

using Bytes = std::vector<uint8_t>;
using Clock = std::chrono::steady_clock;

// High byte first, the network order: 0x2112 becomes 21 12. put32 builds on it, so both keep the
// same order.
void put16(Bytes& out, uint16_t v) {
  out.push_back(static_cast<uint8_t>(v >> 8));
  out.push_back(static_cast<uint8_t>(v));
}

void put32(Bytes& out, uint32_t v) {
  put16(out, static_cast<uint16_t>(v >> 16));
  put16(out, static_cast<uint16_t>(v));
}

// The bytes are 1 to 12, all different, so an ID copied from the wrong offset or in the wrong
// order can't match.
StunTransaction counting_transaction() {
  StunTransaction t;
  for (size_t i = 0; i < t.size(); ++i) t[i] = static_cast<uint8_t>(i + 1);
  return t;
}

// An IPv4 (family 1) or IPv6 (family 2) address attribute.
Bytes address_attribute(uint16_t type, uint8_t family, uint16_t port, uint32_t address, bool xored) {
  Bytes a;
  put16(a, type);
  // The length counts the value without this four-byte type and length header: reserved byte,
  // family and port make 4, plus 4 address bytes for IPv4 or 16 for IPv6.
  put16(a, family == 1 ? 8 : 20);
  a.push_back(0);
  a.push_back(family);
  // The XOR form hides the port with the upper half of the magic cookie: 3000 is 0x0BB8 and goes
  // out as 0x2AAA.
  put16(a, xored ? port ^ 0x2112 : port);
  put32(a, xored ? address ^ 0x2112A442 : address);
  // Fills the IPv6 address up to 16 bytes. The filler isn't XORed with the transaction ID, which
  // is enough here because the tests expect IPv6 addresses to be passed over.
  if (family == 2) a.insert(a.end(), 12, 0x55);
  return a;
}

// Puts a 20-byte header before the attributes. The defaults give a success answer with a true
// length; `type` and `length_change` let a test spoil either one. A single IPv4 attribute of 12
// bytes makes a length of 12 and a datagram of 32.
Bytes stun_answer(const StunTransaction& t, const std::vector<Bytes>& attributes, uint16_t type = 0x0101,
                  int length_change = 0) {
  Bytes body;
  for (const auto& a : attributes) body.insert(body.end(), a.begin(), a.end());
  Bytes m;
  put16(m, type);
  put16(m, static_cast<uint16_t>(static_cast<int>(body.size()) + length_change));
  put32(m, 0x2112A442);
  m.insert(m.end(), t.begin(), t.end());
  m.insert(m.end(), body.begin(), body.end());
  return m;
}

// A request without attributes is the bare header: type 1, length 0, the cookie, then the
// transaction ID.
TEST(NetStun, BindingRequestBytes) {
  const Bytes expected = {0x00, 0x01, 0x00, 0x00, 0x21, 0x12, 0xA4, 0x42, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  EXPECT_EQ(stun_binding_request(counting_transaction()), expected);
}

TEST(NetStun, ReadsMappedAddresses) {
  const auto t = counting_transaction();
  const Bytes mapped1 = address_attribute(0x0001, 1, 1000, 0x01020304, false);
  const Bytes mapped2 = address_attribute(0x0001, 1, 2000, 0x05060708, false);
  const Bytes xor_v4 = address_attribute(0x0020, 1, 3000, 0xCB007101, true);
  const Bytes xor_v6 = address_attribute(0x0020, 2, 4000, 0x20010DB8, true);
  Bytes odd = {0x80, 0x22, 0x00, 0x05, 'a', 'b', 'c', 'd', 'e', 0, 0, 0};  // padded to 8

  // The XOR address wins although the plain one comes first.
  auto got = stun_mapped_address(stun_answer(t, {mapped1, xor_v4}), t);
  ASSERT_TRUE(got);
  EXPECT_EQ(got->to_string(), "203.0.113.1:3000");
  // The walk must step over the unknown attribute by its padded 8 bytes, not its stated 5, to find
  // the next one. Of two plain addresses the later counts.
  got = stun_mapped_address(stun_answer(t, {odd, mapped1, mapped2}), t);
  ASSERT_TRUE(got);
  EXPECT_EQ(got->to_string(), "5.6.7.8:2000");
  EXPECT_FALSE(stun_mapped_address(stun_answer(t, {xor_v6}), t));
  got = stun_mapped_address(stun_answer(t, {xor_v6, mapped1}), t);
  ASSERT_TRUE(got);
  EXPECT_EQ(got->ipv4(), 0x01020304u);

  // A length that claims more than the datagram holds: read to its end; an
  // attribute that runs past it stops the walk, and one before it counts.
  Bytes cut = stun_answer(t, {mapped1, xor_v4}, 0x0101, 40);
  // The header claims 24 + 40 = 64 bytes of attributes. After the cut the datagram has 41 bytes:
  // the first attribute ends at 32, and the second needs 12 more where 9 are left.
  cut.resize(cut.size() - 3);
  got = stun_mapped_address(cut, t);
  ASSERT_TRUE(got);
  EXPECT_EQ(got->ipv4(), 0x01020304u);

  // One flipped bit in the transaction ID makes it the answer to another request.
  auto other = t;
  other[11] ^= 1;
  EXPECT_FALSE(stun_mapped_address(stun_answer(t, {mapped1}), other));
  EXPECT_FALSE(stun_mapped_address(stun_answer(t, {mapped1}, 0x0111), t));
  Bytes no_cookie = stun_answer(t, {mapped1});
  // Byte 4 is the first of the magic cookie.
  no_cookie[4] = 0;
  EXPECT_FALSE(stun_mapped_address(no_cookie, t));
  // One byte less than a header.
  EXPECT_FALSE(stun_mapped_address(Bytes(19, 0), t));
  // The attribute is well formed, but its 4-byte value ends before the address.
  Bytes short_value = {0x00, 0x20, 0x00, 0x04, 0, 1, 0, 0};
  EXPECT_FALSE(stun_mapped_address(stun_answer(t, {short_value}), t));

  // An answer that ends with an attribute's value, without its padding: the walk
  // stops there, and what lies in the buffer beyond the answer is never read.
  Bytes unpadded = stun_answer(t, {Bytes{0x80, 0x22, 0x00, 0x05, 'a', 'b', 'c', 'd', 'e'}});
  // The answer is 20 + 9 = 29 bytes, and three zeros pad it to 32. A walk that ignored the span's
  // end would find a complete, valid address right there.
  const size_t answer_size = unpadded.size();
  const Bytes stale = address_attribute(0x0020, 1, 3000, 0xCB007101, true);
  unpadded.insert(unpadded.end(), {0, 0, 0});
  unpadded.insert(unpadded.end(), stale.begin(), stale.end());
  EXPECT_FALSE(stun_mapped_address(std::span<const uint8_t>(unpadded).first(answer_size), t));
}

// Datagrams from a stranger, faster than they are judged: the exchange still
// ends at its time limit, and soon after its stop flag is set.
TEST(NetStun, AFloodOfDatagramsLeavesTheExchangeItsLimits) {
  std::string error;
  Socket socket = Socket::udp(false, error);
  // Stays open and unread, so its port is taken and nothing answers from it.
  Socket silent = Socket::udp(false, error);
  ASSERT_GE(socket.fd, 0);
  const SocketAddress target = SocketAddress::ipv4(0x7F000001, socket.local_address()->port);
  const SocketAddress nobody = SocketAddress::ipv4(0x7F000001, silent.local_address()->port);
  std::atomic<bool> flooding{true};
  std::thread flood([&] {
    Socket sender = Socket::udp(false, error);
    const Bytes junk(20, 0xEE);
    // The flood ends by itself after 5 seconds, which still covers two rounds of at most 1.5
    // seconds each.
    const auto end = Clock::now() + std::chrono::seconds(5);
    while (flooding && Clock::now() < end) sender.send_to(target, junk);
  });
  // Each datagram takes the judge about 0.2 ms.
  const auto slow_judge = [](std::span<const uint8_t>) {
    // Spins, as a sleep this short could last far longer.
    const auto until = Clock::now() + std::chrono::microseconds(200);
    while (Clock::now() < until) {
    }
    // No datagram is ever accepted, so only the time limit or the stop flag can end the exchange.
    return false;
  };
  const Bytes request = {1, 2, 3};
  // Both rounds are due to end after 300 ms: the first by its limit with the flag never set, the
  // second by the flag with a limit of a minute, far beyond the 1.5 seconds allowed.
  for (const bool by_stop : {false, true}) {
    SCOPED_TRACE(by_stop ? "stop flag" : "time limit");
    std::atomic<bool> stop{false};
    std::thread stopper([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      if (by_stop) stop = true;
    });
    const auto start = Clock::now();
    EXPECT_FALSE(udp_exchange(socket, nobody, request, by_stop ? 60'000 : 300, &stop, 512, slow_judge));
    EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(1500));
    // The thread refers to this round's `stop` and `by_stop`, so it has to finish before they go
    // out of scope.
    stopper.join();
  }
  // Cleared before the join, which would otherwise wait for the flood's own 5-second end.
  flooding = false;
  flood.join();
}

// A STUN server on loopback whose answers the test decides.
class FakeStun {
 public:
  enum class Mode { silent, noise_then_answer, ipv6_only };
  // The port is known before the thread starts, so address() can be used as soon as the
  // constructor returns.
  explicit FakeStun(Mode mode) : mode_(mode) {
    std::string error;
    socket_ = Socket::udp(false, error);
    port = socket_.local_address()->port;
    thread_ = std::thread([this] { serve(); });
  }
  // The flag goes first: serve() looks at it on each pass, and the join waits for that.
  ~FakeStun() {
    stop_ = true;
    thread_.join();
  }
  std::string address() const { return "127.0.0.1:" + std::to_string(port); }
  uint16_t port = 0;
  // Counted on the server's thread and read by the test, hence atomic.
  std::atomic<int> requests{0};

 private:
  void serve() {
    while (!stop_) {
      PollItem item{&socket_, true};
      wait_sockets(std::span<PollItem>(&item, 1), nullptr, 20);
      uint8_t buffer[512];
      SocketAddress from;
      const uint64_t got = socket_.receive_from(buffer, from);
      // A request without attributes is exactly 20 bytes; whatever else the receive returns is
      // neither counted nor answered.
      if (got != 20) continue;
      ++requests;
      StunTransaction t;
      // Bytes 8 to 19 are the transaction ID, which an answer has to repeat.
      std::copy(buffer + 8, buffer + 20, t.begin());
      const Bytes mapped = address_attribute(0x0020, 1, 4242, 0xC6336407, true);
      // Three wrong answers come before the right one: another transaction's, an error type, and
      // one without an address. A client that gave up at the first would miss the fourth.
      if (mode_ == Mode::noise_then_answer) {
        auto other = t;
        other[0] ^= 0xFF;
        socket_.send_to(from, stun_answer(other, {mapped}));
        socket_.send_to(from, stun_answer(t, {mapped}, 0x0111));
        socket_.send_to(from, stun_answer(t, {}));
        socket_.send_to(from, stun_answer(t, {mapped}));
      } else if (mode_ == Mode::ipv6_only) {
        socket_.send_to(from, stun_answer(t, {address_attribute(0x0020, 2, 4242, 0x20010DB8, true)}));
      }
    }
  }
  Mode mode_;
  Socket socket_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

TEST(NetStun, AsksServersInTurnAndSkipsWrongAnswers) {
  FakeStun silent(FakeStun::Mode::silent);
  FakeStun v6(FakeStun::Mode::ipv6_only);
  FakeStun good(FakeStun::Mode::noise_then_answer);
  auto start = Clock::now();
  const auto answer = stun_public_ipv4({silent.address(), v6.address(), good.address()}, 1500, nullptr);
  ASSERT_TRUE(answer);
  EXPECT_EQ(format_ipv4(*answer), "198.51.100.7");
  EXPECT_EQ(silent.requests, 3);  // at 0, 250 and 750 ms
  EXPECT_EQ(v6.requests, 3);      // an IPv6-only answer is no answer
  EXPECT_EQ(good.requests, 1);
  // Two servers without a usable answer use up 1500 ms each, 3000 in all; the bound leaves 100 ms
  // for timer rounding.
  EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(2900));

  std::atomic<bool> cancel{true};
  start = Clock::now();
  EXPECT_FALSE(stun_public_ipv4({good.address()}, 1500, &cancel));
  EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(500));
  EXPECT_EQ(good.requests, 1);  // nothing was sent
  EXPECT_FALSE(stun_public_ipv4({"127.0.0.1:notaport"}, 100, nullptr));
}

TEST(NetStun, RealServerOnLoopback) {
  const std::string turnserver = zolta::testing::find_program("turnserver");
  ASSERT_FALSE(turnserver.empty()) << "coturn (turnserver) is missing: run scripts/setup.sh";
  zolta::testing::TempDir dir;
  uint16_t port = 0;
  {
    // Borrows a free port from the system. The block ends the probe's life before the server is
    // told to listen on the same port.
    std::string error;
    Socket probe = Socket::udp(false, error);
    port = probe.local_address()->port;
  }
  zolta::testing::ChildProcess server({turnserver, "-n", "--stun-only", "-L", "127.0.0.1", "--listening-port",
                                std::to_string(port), "--no-cli", "--no-tls", "--no-dtls", "--no-tcp", "-m", "1",
                                "--log-file", "stdout", "--simple-log", "--pidfile", dir.file("turn.pid"), "--userdb",
                                dir.file("turndb")});
  ASSERT_TRUE(server.started());
  std::optional<uint32_t> answer;
  // The server needs a moment to start listening, so the question is repeated until an answer
  // comes, at most 20 times.
  for (int i = 0; i < 20 && !answer; ++i) answer = stun_public_ipv4({"127.0.0.1:" + std::to_string(port)}, 500, nullptr);
  ASSERT_TRUE(answer) << "turnserver didn't answer";
  EXPECT_EQ(*answer, 0x7F000001u);
}

// The request is 60 bytes: a 24-byte header with lifetime and client address, the 12-byte nonce at
// 24, the protocol at 36, the ports at 40 and 42, and the external address at 44. Lifetime 3600 is
// 0x0E10, port 26989 is 0x696D, and protocol 6 is TCP.
TEST(NetPcp, MapRequestBytes) {
  PcpNonce nonce;
  for (size_t i = 0; i < nonce.size(); ++i) nonce[i] = static_cast<uint8_t>(0xA0 + i);
  Bytes expected = {0x02, 0x01, 0x00, 0x00, 0x00, 0x00, 0x0E, 0x10};
  expected.insert(expected.end(), 10, 0);
  expected.insert(expected.end(), {0xFF, 0xFF, 0xC0, 0xA8, 0x01, 0x0A});
  expected.insert(expected.end(), nonce.begin(), nonce.end());
  expected.insert(expected.end(), {0x06, 0x00, 0x00, 0x00, 0x69, 0x6D, 0x69, 0x6D});
  expected.insert(expected.end(), 10, 0);
  expected.insert(expected.end(), {0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00});
  EXPECT_EQ(pcp_map_request(0xC0A8010A, nonce, 26989, 26989, 3600), expected);
  // A lifetime of 0 asks the router to delete the mapping. Byte 7 is the lowest of the lifetime,
  // 42 and 43 the external port.
  const Bytes removal = pcp_map_request(0xC0A8010A, nonce, 26989, 0, 0);
  EXPECT_EQ(removal[7], 0);
  EXPECT_EQ(removal[42], 0);
  EXPECT_EQ(removal[43], 0);
}

TEST(NetPcp, ReadsAnswers) {
  PcpNonce nonce{};
  nonce[0] = 9;
  Bytes answer(60, 0);
  answer[0] = 2;
  // The MAP opcode 1 with the top bit set, which marks an answer.
  answer[1] = 0x81;
  answer[3] = 0;
  answer[7] = 120;
  std::copy(nonce.begin(), nonce.end(), answer.begin() + 24);
  // 0x696E is 26990, one more than the port used in the request test.
  answer[42] = 0x69;
  answer[43] = 0x6E;
  answer[54] = answer[55] = 0xFF;
  answer[56] = 203, answer[57] = 0, answer[58] = 113, answer[59] = 5;
  auto got = pcp_parse_map_response(answer, nonce);
  ASSERT_TRUE(got);
  EXPECT_EQ(got->result, 0);
  EXPECT_EQ(got->lifetime, 120u);
  EXPECT_EQ(got->external_port, 26990);
  EXPECT_EQ(format_ipv4(got->external_ipv4), "203.0.113.5");
  EXPECT_FALSE(got->nat_pmp_only);

  // A refusal still parses, so the caller gets its result code instead of no answer.
  Bytes refused = answer;
  refused[3] = 2;
  EXPECT_EQ(pcp_parse_map_response(refused, nonce)->result, 2);
  Bytes v6 = answer;
  // Byte 44 starts the external address, so it is no longer IPv4-mapped: the address reads as 0,
  // while the port is kept.
  v6[44] = 0x20;
  got = pcp_parse_map_response(v6, nonce);
  EXPECT_EQ(got->external_ipv4, 0u);
  EXPECT_EQ(got->external_port, 26990);

  // A version 0 answer is NAT-PMP's. It is reported by its flag with result -1, not with the 5 it
  // carries.
  got = pcp_parse_map_response(Bytes{0x00, 0x80, 0x00, 0x05}, nonce);
  ASSERT_TRUE(got);
  EXPECT_TRUE(got->nat_pmp_only);
  EXPECT_EQ(got->result, -1);
  EXPECT_FALSE(pcp_parse_map_response(Bytes{0x00, 0x80, 0x00}, nonce));
  EXPECT_FALSE(pcp_parse_map_response(std::span(answer).first(59), nonce));
  Bytes other = answer;
  // Byte 30 lies within the nonce, bytes 24 to 35.
  other[30] ^= 1;
  EXPECT_FALSE(pcp_parse_map_response(other, nonce));
  Bytes request = answer;
  // Without the top bit this is a request, not an answer.
  request[1] = 0x01;
  EXPECT_FALSE(pcp_parse_map_response(request, nonce));
}

TEST(NetReachability, Verdicts) {
  // Dereferences without a check, so the texts in the table must be valid addresses.
  const auto v4 = [](const char* text) { return *parse_ipv4(text); };
  struct Case {
    const char* name;
    RouterMapping::Method method;
    const char* router;  // "" for none
    std::optional<uint32_t> stun;
    bool by_hand;
    // Whether STUN servers were asked. With nothing known, this alone decides between no_port (not
    // asked) and no_address (asked, no answer).
    bool asked;
    int32_t verdict;
    const char* address;  // "" for 0
    uint16_t port;
    // An empty part matches any text; that a reachable case has no problem text is checked
    // separately in the loop.
    const char* problem_part;
  };
  const std::optional<uint32_t> none;
  const Case cases[] = {
      {"mapped and confirmed", RouterMapping::Method::upnp, "1.2.3.4", v4("1.2.3.4"), false, true,
       Reachability::reachable, "1.2.3.4", 26990, ""},
      {"router and internet differ", RouterMapping::Method::upnp, "1.2.3.4", v4("5.6.7.8"), false, true,
       Reachability::shared_address, "", 0, "(carrier-grade NAT: your router has 1.2.3.4, the internet sees 5.6.7.8)"},
      {"shared router address", RouterMapping::Method::natpmp, "100.72.1.2", none, false, true,
       Reachability::shared_address, "", 0, "customers (carrier-grade NAT), so"},
      {"shared internet address", RouterMapping::Method::none, "", v4("100.64.0.9"), false, true,
       Reachability::shared_address, "", 0, "(carrier-grade NAT), so"},
      {"router behind a router", RouterMapping::Method::upnp, "192.168.0.2", v4("1.2.3.4"), false, true,
       Reachability::double_nat, "", 0, "(its internet address is 192.168.0.2)"},
      {"nothing known, nothing asked", RouterMapping::Method::none, "", none, false, false, Reachability::no_port, "", 0,
       "didn't open a port"},
      {"address without a port", RouterMapping::Method::none, "", v4("1.2.3.4"), false, true, Reachability::no_port,
       "1.2.3.4", 26989, "didn't open a port"},
      {"forwarded by hand", RouterMapping::Method::none, "", v4("1.2.3.4"), true, true, Reachability::reachable,
       "1.2.3.4", 26989, ""},
      {"nobody answered", RouterMapping::Method::none, "", none, false, true, Reachability::no_address, "", 0,
       "Couldn't find your internet address"},
      {"private STUN answer", RouterMapping::Method::none, "", v4("10.1.2.3"), false, true, Reachability::no_address,
       "", 0, "Couldn't find"},
      {"router only, public", RouterMapping::Method::pcp, "1.2.3.4", none, false, false, Reachability::reachable,
       "1.2.3.4", 26990, ""},
  };
  for (const Case& c : cases) {
    RouterMapping m;
    m.method = c.method;
    // A mapped port differs from the local 26989, so a verdict that reports the wrong one of the
    // two fails.
    m.external_port = c.method == RouterMapping::Method::none ? 26989 : 26990;
    m.external_ipv4 = c.router[0] != '\0' ? v4(c.router) : 0;
    const Reachability r = judge_reachability(m, c.stun, 26989, c.by_hand, c.asked);
    EXPECT_EQ(r.verdict, c.verdict) << c.name;
    EXPECT_EQ(r.public_ipv4, c.address[0] != '\0' ? v4(c.address) : 0u) << c.name;
    EXPECT_EQ(r.port, c.port) << c.name;
    EXPECT_NE(r.problem.find(c.problem_part), std::string::npos) << c.name << ": " << r.problem;
    EXPECT_EQ(r.problem.empty(), r.verdict == Reachability::reachable) << c.name;
  }
  RouterMapping m;
  const Reachability r = judge_reachability(m, std::nullopt, 26989, false, false);
  EXPECT_EQ(r.problem,
            "Your router didn't open a port for the game: it doesn't do UPnP or NAT-PMP, or they're switched off in its "
            "settings.");
  EXPECT_EQ(r.advice,
            "Switch UPnP on in your router, or forward TCP port 26989 to this computer yourself. Or ask your friend to "
            "host instead.");
  // Only the address is filled in: two differing public addresses are enough for the shared
  // verdict, without a mapping method.
  m.external_ipv4 = v4("1.2.3.4");
  EXPECT_EQ(judge_reachability(m, v4("5.6.7.8"), 1, false, true).problem,
            "Your internet provider shares one internet address between many customers (carrier-grade NAT: your router "
            "has 1.2.3.4, the internet sees 5.6.7.8), so your friend can't connect to you directly.");
  EXPECT_EQ(judge_reachability(RouterMapping{}, std::nullopt, 1, false, true).advice, "Check your connection.");

  EXPECT_STREQ(to_string(RouterMapping::Method::none), "none");
  EXPECT_STREQ(to_string(RouterMapping::Method::upnp), "UPnP");
  EXPECT_STREQ(to_string(RouterMapping::Method::natpmp), "NAT-PMP");
  EXPECT_STREQ(to_string(RouterMapping::Method::pcp), "PCP");
  // A value outside the enum still gives a printable text.
  EXPECT_STREQ(to_string(static_cast<RouterMapping::Method>(7)), "?");
}

}  // namespace
}  // namespace zolta::net
