/*
 * Writes LAN answers as text, by hand or with lan_answer, reads them back with parse_lan_answer
 * and checks which are accepted and how their texts are cleaned. The port, secret and texts come
 * from the datagram, but the address comes from the sender passed beside it. Further tests check
 * the length and decoding of a race's code, and which IPv4 addresses count as local. No datagram
 * is sent, and the tests share only a constant sender and a string builder, so their order doesn't
 * matter.
 */
#include <gtest/gtest.h>

#include "net/direct_code.h"
#include "net/ipv4_subnets.h"
#include "net/lan_race.h"

namespace zolta::net {
namespace {

const SocketAddress kSender = SocketAddress::ipv4(0xC0A80114, 50000);  // 192.168.1.20

// `fields` should end with its own newline: the one added here then makes the empty line that
// divides the fields from the settings.
std::string answer(const std::string& fields, const std::string& settings = "mode=race") {
  return "ZOLTA2026 LAN/1\n" + fields + "\n" + settings;
}

TEST(NetLanAnswers, ParseTable) {
  struct Case {
    std::string datagram;
    bool accepted;
  };
  // The number cases sit on the edges: ports 0 and 65536 fail, and so does secret 4294967296,
  // which is 2^32 and would wrap to an acceptable 0 if cut to 32 bits.
  const Case cases[] = {
      {answer("port=26989\nsecret=12345\nname=Ann\napp=1.0\ngame=dos\n"), true},
      {answer("port=26989\nsecret=0\n"), true},                                // secret 0, no texts
      {answer("port=0026989\nsecret=1\n"), true},                              // leading zeros
      {answer("name=Ann\nsecret=1\nport=26989\nextra=1\nno equals\n"), true},  // any order, other keys
      {answer("port=26989\nsecret=1\n", ""), true},                            // empty settings
      {answer("port=1\nport=26989\nsecret=1\n"), true},                        // the last line decides
      {answer("port=26989\nport=x\nsecret=1\n"), false},
      {answer("port=0\nsecret=1\n"), false},
      {answer("port=65536\nsecret=1\n"), false},
      {answer("port=26989a\nsecret=1\n"), false},
      {answer("port=\nsecret=1\n"), false},
      {answer("port=26989\nsecret=\n"), false},
      {answer("port=26989\nsecret=-1\n"), false},
      {answer("port=26989\nsecret=4294967296\n"), false},
      {answer("port=26989\nsecret=33554432\n"), false},  // 2^25: beyond any direct code
      {answer("port=26989\nsecret=33554431\n"), true},
      {answer("secret=1\n"), false},
      {answer("port=26989\n"), false},
      {"ZOLTA2026 LAN/1\nport=26989\nsecret=1\nname=Ann\n", false},  // no empty line
      {answer("port=26989\nsecret=1\n", "Bad=1"), false},            // settings don't parse
      {"ZOLTA2026 LAN/2\nport=26989\nsecret=1\n\n", false},
      {"ZOLTA2026 LAN/1", false},
      {"ZOLTA2026 LAN/1?\n", false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_lan_answer(c.datagram, kSender).has_value(), c.accepted) << c.datagram;

  // The first case's datagram was accepted from kSender, so only the sender's ipv6 flag can cause
  // this refusal.
  SocketAddress ipv6_sender;
  ipv6_sender.ipv6 = true;
  EXPECT_FALSE(parse_lan_answer(cases[0].datagram, ipv6_sender));
}

TEST(NetLanAnswers, RoundTripAndTexts) {
  LanRace race;
  race.address = SocketAddress::ipv4(0x0A000005, 26989);
  race.secret = 77;
  race.name = std::string("A\x01nn\t") + std::string(60, 'x');
  race.app = "zolta2026 1.0";
  race.game = "ZOLTA.EXE \x7f\xff";
  race.settings.set("setup", "map=ring");
  // Not 0, so that the check below shows an answer doesn't carry this field.
  race.heard = 99;
  const auto parsed = parse_lan_answer(lan_answer(race), kSender);
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->address, SocketAddress::ipv4(0xC0A80114, 26989));  // the sender's address, the announced port
  EXPECT_EQ(parsed->secret, 77u);
  // Control characters go before the cut to 40 characters: "Ann" and 37 of the 60 x's. Cutting
  // first would leave only 35.
  EXPECT_EQ(parsed->name, "Ann" + std::string(37, 'x'));
  EXPECT_EQ(parsed->app, "zolta2026 1.0");
  EXPECT_EQ(parsed->game, "ZOLTA.EXE ");
  EXPECT_EQ(parsed->settings, race.settings);
  EXPECT_EQ(parsed->heard, 0);
  EXPECT_EQ(lan_question(), "ZOLTA2026 LAN/1?\n");

  // A dirty name sent by someone else is cleaned the same way on reading.
  const auto dirty = parse_lan_answer(answer("port=1\nsecret=1\nname=\x1b[31m" + std::string(60, 'y') + "\n"), kSender);
  ASSERT_TRUE(dirty);
  // Only the escape byte is dropped; the 4 printable characters after it count towards the 40,
  // leaving room for 36.
  EXPECT_EQ(dirty->name, "[31m" + std::string(36, 'y'));
}

TEST(NetLanAnswers, CodeForms) {
  LanRace race;
  race.address = SocketAddress::ipv4(0x0A000005, 26989);
  race.secret = 12345;
  EXPECT_EQ(race.code().size(), 14u);
  EXPECT_EQ(DirectCode::decode(race.code()), (DirectCode{0x0A000005, 26989, 12345}));
  // Only the port changes, and the code grows from 14 to 19 characters.
  race.address.port = 26990;
  EXPECT_EQ(race.code().size(), 19u);
  EXPECT_EQ(DirectCode::decode(race.code()), (DirectCode{0x0A000005, 26990, 12345}));
}

TEST(NetLanAnswers, OnlyLocalNetworksAreAnswered) {
  const std::vector<Ipv4Subnet> subnets = {{0x0A4D0002, 0xFFFFFF00}, {0xC0A80114, 0xFFFFFFFF}};
  const std::pair<uint32_t, bool> cases[] = {
      {0x7F000001, true},  {0x7F123456, true},  {0x0A4D00FE, true},  {0xC0A80114, true},
      {0x0A4D0100, false}, {0xC0A80115, false}, {0xCB007102, false}, {0x08080808, false},
  };
  for (const auto& [address, local] : cases) EXPECT_EQ(ipv4_on_local_network(address, subnets), local) << address;
  EXPECT_FALSE(ipv4_on_local_network(0x0A4D0003, {}));
  // This computer's loopback interface is always among its subnets.
  const auto mine = local_ipv4_subnets();
  EXPECT_TRUE(std::any_of(mine.begin(), mine.end(), [](const Ipv4Subnet& s) { return s.address == 0x7F000001; }));
}

}  // namespace
}  // namespace zolta::net
