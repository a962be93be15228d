/*
 * Pins down how network addresses are read, printed, classified and looked up. Tables of text go
 * through the parsers, and refusals are checked as carefully as successes, since a refused text
 * must give an empty optional. The range tests build on the same parsers, so a parsing fault shows
 * up there too. The last test asks the running computer for its name and addresses, so it checks
 * only properties that hold on different machines.
 */
#include <gtest/gtest.h>

#include "net/address.h"

namespace zolta::net {
namespace {

TEST(NetIpv4Text, ParsesDottedQuads) {
  struct Case {
    const char* text;
    std::optional<uint32_t> value;
  };
  // Each part is one to three decimal digits: "010" is 10 (0x0A), not octal 8, while "0001" is
  // refused for its length although its value would fit.
  const Case cases[] = {
      {"192.168.001.010", 0xC0A8010A}, {"0.0.0.0", 0u},          {"255.255.255.255", 0xFFFFFFFF},
      {"1.2.3", std::nullopt},         {"1.2.3.4.", std::nullopt}, {"1..3.4", std::nullopt},
      {"1.2.3.256", std::nullopt},     {"1.2.3.0001", std::nullopt}, {" 1.2.3.4", std::nullopt},
      {"1.2.3.4 ", std::nullopt},      {"", std::nullopt},          {"+1.2.3.4", std::nullopt},
      {"1.2.3.4.5", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_ipv4(c.text), c.value) << c.text;
  EXPECT_EQ(format_ipv4(0xC0A8010A), "192.168.1.10");
  EXPECT_EQ(format_ipv4(0), "0.0.0.0");
}

TEST(NetSocketAddressText, ParsesWithDefaultPort) {
  struct Case {
    const char* text;
    bool ok;
    bool ipv6;
    const char* ip;
    uint16_t port;
  };
  // A missing or empty port takes the default 26989, but an explicit 0 or 65536 is refused. An
  // IPv6 address needs brackets to carry a port, because its own colons would be ambiguous.
  const Case cases[] = {
      {"203.0.113.5", true, false, "203.0.113.5", 26989},
      {"203.0.113.5:80", true, false, "203.0.113.5", 80},
      {"203.0.113.5:", true, false, "203.0.113.5", 26989},
      {"203.0.113.5:0", false},
      {"203.0.113.5:65536", false},
      {"203.0.113.5:8a", false},
      {"203.0.113.5:+8", false},
      {"[2001:db8::1]:443", true, true, "2001:db8::1", 443},
      {"[2001:db8::1]", true, true, "2001:db8::1", 26989},
      {"[2001:db8::1]:", true, true, "2001:db8::1", 26989},
      {"[2001:db8::1]x", false},
      {"[2001:db8::1", false},
      {"2001:db8::1", true, true, "2001:db8::1", 26989},
      {"[fe80::1%en0]:5", true, true, "fe80::1", 5},
      {"", false},
      {"host.example:80", false},
  };
  for (const Case& c : cases) {
    const auto parsed = SocketAddress::parse(c.text, 26989);
    ASSERT_EQ(parsed.has_value(), c.ok) << c.text;
    // Refused rows leave `ip` null and have no parsed value to compare.
    if (!parsed) continue;
    EXPECT_EQ(parsed->ipv6, c.ipv6) << c.text;
    EXPECT_EQ(parsed->ip_string(), c.ip) << c.text;
    EXPECT_EQ(parsed->port, c.port) << c.text;
    // This holds for the "%en0" row too: the zone is accepted but kept in neither the text nor the
    // scope.
    EXPECT_EQ(parsed->scope_id, 0u) << c.text;
  }
}

TEST(NetSocketAddressText, PrintsAndCompares) {
  EXPECT_EQ(SocketAddress::parse("::1", 80)->to_string(), "[::1]:80");
  EXPECT_EQ(SocketAddress::ipv4(0x0A000002, 26989).to_string(), "10.0.0.2:26989");
  EXPECT_EQ(SocketAddress::ipv4(0x01020304, 1).ipv4(), 0x01020304u);
  EXPECT_EQ(SocketAddress(), SocketAddress::ipv4(0, 0));
  EXPECT_NE(SocketAddress::ipv4(1, 2), SocketAddress::ipv4(1, 3));
}

TEST(NetAddressRanges, ClassifiesIpv4AndIpv6) {
  const auto v4 = [](const char* text) { return *parse_ipv4(text); };
  EXPECT_TRUE(ipv4_public(v4("100.63.255.255")));
  EXPECT_TRUE(ipv4_shared(v4("100.64.0.0")));
  EXPECT_FALSE(ipv4_public(v4("100.64.0.0")));
  EXPECT_TRUE(ipv4_shared(v4("100.127.255.255")));
  EXPECT_FALSE(ipv4_shared(v4("100.128.0.0")));
  EXPECT_TRUE(ipv4_public(v4("172.32.0.1")));
  EXPECT_TRUE(ipv4_private(v4("172.31.255.255")));
  EXPECT_FALSE(ipv4_public(v4("198.19.255.255")));
  EXPECT_TRUE(ipv4_public(v4("223.255.255.255")));
  EXPECT_FALSE(ipv4_public(v4("224.0.0.1")));
  EXPECT_FALSE(ipv4_public(v4("255.255.255.255")));
  EXPECT_FALSE(ipv4_public(v4("203.0.113.9")));
  EXPECT_FALSE(ipv4_public(v4("198.51.100.9")));
  EXPECT_FALSE(ipv4_public(v4("192.0.2.9")));
  EXPECT_TRUE(ipv4_private(v4("10.1.2.3")));
  EXPECT_TRUE(ipv4_private(v4("192.168.0.1")));
  EXPECT_FALSE(ipv4_private(v4("100.64.0.1")));
  EXPECT_TRUE(ipv6_global(SocketAddress::parse("2001:db8::1", 0)->bytes));
  EXPECT_FALSE(ipv6_global(SocketAddress::parse("fe80::1", 0)->bytes));
  EXPECT_FALSE(ipv6_global(SocketAddress::parse("::1", 0)->bytes));
}

TEST(NetAddressQueries, ResolvesLiteralsAndNamesThisComputer) {
  const auto v4 = resolve("127.0.0.1", 99, false);
  ASSERT_EQ(v4.size(), 1u);
  EXPECT_EQ(v4[0], SocketAddress::ipv4(0x7F000001, 99));
  // The last argument admits IPv6 results; without it an IPv6 literal gives an empty list.
  EXPECT_TRUE(resolve("::1", 5, false).empty());
  const auto v6 = resolve("::1", 5, true);
  ASSERT_EQ(v6.size(), 1u);
  EXPECT_TRUE(v6[0].ipv6);
  EXPECT_EQ(v6[0].port, 5);
  EXPECT_FALSE(computer_name().empty());
  // With no addresses to list, the loop checks nothing and the test still passes.
  for (const SocketAddress& a : local_addresses()) {
    EXPECT_EQ(a.port, 0);
    if (!a.ipv6) {
      EXPECT_NE(a.ipv4() >> 24, 127u);
    }
  }
}

}  // namespace
}  // namespace zolta::net
