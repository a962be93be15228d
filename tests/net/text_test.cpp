/*
 * Checks the text readers and writers with literal input and exact results: flat JSON objects,
 * JSON quoting, percent-encoding and server addresses. The JSON parser gives back a map from names
 * to strings, so numbers, booleans and null come out as their text. Refused input shows as an
 * empty optional, which is why tests of good input assert the result before reading it or go
 * straight to its value.
 */
#include <gtest/gtest.h>

#include "net/json.h"
#include "net/server_url.h"

namespace zolta::net {
namespace {

TEST(NetJson, ReadsFlatObjects) {
  auto obj = parse_json_object(R"({"t":"welcome","gen":3,"ok":true})");
  ASSERT_TRUE(obj);
  EXPECT_EQ((*obj)["t"], "welcome");
  EXPECT_EQ((*obj)["gen"], "3");
  EXPECT_EQ((*obj)["ok"], "true");
  obj = parse_json_object(" \t\r\n{ } \n");
  ASSERT_TRUE(obj);
  EXPECT_TRUE(obj->empty());
  // The last of two equal names wins. Bare values are not checked as numbers, so a lone "-" passes
  // through.
  obj = parse_json_object(R"({"a":1,"a":"x","n":null,"m":-,"f":-1.5e+3})");
  ASSERT_TRUE(obj);
  EXPECT_EQ((*obj)["a"], "x");
  EXPECT_EQ((*obj)["n"], "null");
  EXPECT_EQ((*obj)["m"], "-");
  EXPECT_EQ((*obj)["f"], "-1.5e+3");
}

TEST(NetJson, RefusesWhatIsNotAFlatObject) {
  const char* bad[] = {
      R"({"a":1,})",     R"({"a":1} x)",     R"({"a":{"b":1}})", R"({"a":[1]})",     R"({a:1})",
      R"({"a" 1})",      R"({"a":})",        R"({"a":"x)",       R"([])",            "",
      R"({"a":"\q"})",   R"({"a":"\u12"})",  R"({"a":"\ud83d\u0041"})",  R"({"a":1)",
  };
  // Printing the text names the failing entry, since the loop carries on after a mismatch.
  for (const char* text : bad) EXPECT_FALSE(parse_json_object(text).has_value()) << text;
}

TEST(NetJson, UnescapesStrings) {
  const auto value = [](const char* literal) { return parse_json_object(std::string("{\"v\":") + literal + "}")->at("v"); };
  EXPECT_EQ(value(R"("\u00e9")"), "\xC3\xA9");
  // A surrogate pair joins into one character: 0x10000 + (0x3D << 10) + 0x200 = U+1F600, four
  // bytes in UTF-8.
  EXPECT_EQ(value(R"("\ud83d\ude00")"), "\xF0\x9F\x98\x80");
  EXPECT_EQ(value(R"("\ud83d\n")"), "\xED\xA0\xBD\n");
  EXPECT_EQ(value(R"("\ude00x")"), "\xED\xB8\x80x");
  EXPECT_EQ(value(R"("\"\\\/\b\f\n\r\t")"), "\"\\/\b\f\n\r\t");
  EXPECT_EQ(value(R"("\u0041\u07FF")"), "A\xDF\xBF");
  // Raw control bytes and bytes that aren't UTF-8 pass through unchanged.
  EXPECT_EQ(value("\"raw\x01\xFF\""), "raw\x01\xFF");
}

TEST(NetJson, QuotesAndRoundTrips) {
  EXPECT_EQ(json_quote("a\tb\x01\"c\\\n\r"), "\"a\\tb\\u0001\\\"c\\\\\\n\\r\"");
  EXPECT_EQ(json_quote("\xC3\xA9\x1f"), "\"\xC3\xA9\\u001f\"");
  const std::string tricky = "line\nquote\" back\\ \x02 \xE2\x82\xAC";
  const auto back = parse_json_object("{\"k\":" + json_quote(tricky) + "}");
  ASSERT_TRUE(back);
  EXPECT_EQ(back->at("k"), tricky);
}

TEST(NetPercentEncoding, KeepsOnlyUnreservedBytes) {
  EXPECT_EQ(percent_encode("a b&c~"), "a%20b%26c~");
  EXPECT_EQ(percent_encode("A-Z_0.9"), "A-Z_0.9");
  // Works byte by byte, so a two-byte character becomes two escapes, with upper-case digits.
  EXPECT_EQ(percent_encode("\xC3\xA9/"), "%C3%A9%2F");
}

TEST(NetServerAddress, ParsesTheForms) {
  // The scheme is read in any case, the host keeps its case, and the closing slash is dropped.
  // curl_url() swaps the scheme for its HTTP counterpart and leaves the path out.
  auto url = parse_server_url("WSS://Gameserver:8443/rooms/");
  ASSERT_TRUE(url);
  EXPECT_TRUE(url->tls);
  EXPECT_EQ(url->host, "Gameserver");
  EXPECT_EQ(url->port, 8443);
  EXPECT_EQ(url->path, "/rooms");
  EXPECT_EQ(url->host_header(), "Gameserver:8443");
  EXPECT_EQ(url->curl_url(), "https://Gameserver:8443/");

  // The brackets are stripped from the host and put back in both outputs. The default port is left
  // out of the Host header but written in curl_url().
  url = parse_server_url("ws://[::1]/");
  ASSERT_TRUE(url);
  EXPECT_FALSE(url->tls);
  EXPECT_EQ(url->host, "::1");
  EXPECT_EQ(url->port, 80);
  EXPECT_EQ(url->path, "");
  EXPECT_EQ(url->host_header(), "[::1]");
  EXPECT_EQ(url->curl_url(), "http://[::1]:80/");

  url = parse_server_url("https://h:");
  ASSERT_TRUE(url);
  EXPECT_EQ(url->port, 443);
  EXPECT_EQ(url->host_header(), "h");
  url = parse_server_url("http://h:0080///");
  ASSERT_TRUE(url);
  EXPECT_EQ(url->port, 80);
  EXPECT_EQ(url->path, "");
  EXPECT_EQ(parse_server_url("wss://h:443")->host_header(), "h");
  // 443 is the default just for the TLS schemes, so here it must be named.
  EXPECT_EQ(parse_server_url("ws://h:443")->host_header(), "h:443");
}

TEST(NetServerAddress, RefusesUnusableAddresses) {
  const char* bad[] = {
      "ws://h:0",          "ws://h:70000",   "ws://h:8a",        "ftp://h",          "ws://",
      "ws://:80",          "ws://u@h",       "ws://[::1",        "ws://[::1]x",      "ws://h?x",
      "ws://h#x",          "wss://h/a b",    "wss://h/a\r\nX: y", "wss://h\t",        "ws://h/\x7f",
      " ws://h",           "ws://h:99999999999999999999",
  };
  // The list covers ports outside 1 to 65535, one too long for an integer, missing hosts, user
  // names, broken brackets, queries, fragments, and spaces or control bytes.
  for (const char* text : bad) EXPECT_FALSE(parse_server_url(text).has_value()) << text;
}

}  // namespace
}  // namespace zolta::net
