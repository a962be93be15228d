// The race intro exchange and the game's link frames: intros over a loopback cable a
// byte at a time (also against a peer that sends raw cable bytes), and the frame
// parser with its one-line descriptions.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/link_frame.h"
#include "game/race_intro.h"
#include "host/loopback_cable.h"
#include "support/files.h"

namespace zolta::game {
namespace {

// Turns text into the byte vector that send and the frame parser take, one byte per character.
std::vector<uint8_t> bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

// Builds an intro as the other side puts it on the cable: header, byte count in decimal, newline,
// text. "name=Me\n" is 8 bytes, so the header is followed by "8\n" and then the text.
std::string wire_intro(std::string_view text) {
  return std::string(IntroLink::kHeader) + std::to_string(text.size()) + "\n" + std::string(text);
}

// Feeds `peer` into the cable byte by byte and polls the intro link after each one.
struct IntroRun {
  std::string received;  // what the game read after the exchange
  IntroLink* link = nullptr;
};

// Polling after each byte makes the link meet its header, length and text cut at every possible
// place. What it lets through is collected in order, so the result can be compared with the bytes
// meant for the game.
void feed_byte_by_byte(host::SerialLink& peer, IntroLink& link, const std::string& bytes, std::string& received) {
  for (const char c : bytes) {
    const uint8_t b = static_cast<uint8_t>(c);
    peer.send(std::span(&b, 1));
    link.poll();
    uint8_t out[64];
    const size_t got = link.receive(out);
    received.append(reinterpret_cast<const char*>(out), got);
  }
  // One receive takes at most 64 bytes, so whatever is still queued after the last byte is drained
  // here until a receive returns 0.
  uint8_t out[64];
  for (size_t got = link.receive(out); got != 0; got = link.receive(out)) {
    received.append(reinterpret_cast<const char*>(out), got);
  }
}

TEST(RaceIntro, EncodeAndDecode) {
  RaceIntro intro;
  intro.name = "Ann\nBee\r";
  // A newline separates the fields, so one left inside the name would split it into two lines;
  // encode drops it and the carriage return.
  EXPECT_EQ(intro.encode(), "name=AnnBee\n");
  std::string error;
  const auto back = RaceIntro::decode(intro.encode(), error);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->name, "AnnBee");
  EXPECT_FALSE(back->map);

  // Decoding limits the name as well: 100 characters come back as 64. The text also shows that the
  // last line needs no newline.
  const auto longer = RaceIntro::decode("name=" + std::string(100, 'x') + "\x01", error);
  ASSERT_TRUE(longer);
  EXPECT_EQ(longer->name, std::string(64, 'x'));

  EXPECT_FALSE(RaceIntro::decode("", error));
  EXPECT_EQ(error, "no name");
  // A good name doesn't save an intro whose map can't be parsed. Only the start of the error is
  // compared, since the map parser's own reason follows it.
  EXPECT_FALSE(RaceIntro::decode("name=Host\nmap\nnot a map", error));
  EXPECT_TRUE(error.starts_with("the host's map: ")) << error;

  const std::string map_text = testing::read_text(std::filesystem::path(ZOLTA_SOURCE_DIR) / "seeds/city_map_full.zmap");
  std::string map_error;
  auto map = CityMap::parse(map_text, map_error);
  ASSERT_TRUE(map) << map_error;
  intro.map = map;
  const auto with_map = RaceIntro::decode(intro.encode(), error);
  ASSERT_TRUE(with_map) << error;
  ASSERT_TRUE(with_map->map);
  EXPECT_TRUE(*with_map->map == *map);
}

TEST(IntroLink, ExchangesByteByByteAndPassesGameBytes) {
  struct Case {
    const char* what;
    std::string from_peer;
    std::string error;     // the link's error afterwards
    std::string name;      // the other side's name, empty for none
    std::string for_game;  // what reaches the game
  };
  // A bad header or length gives everything held so far back to the game, header included, so a
  // peer without intros loses nothing. Once the length is accepted, the text is consumed even if
  // it doesn't decode: the empty intro reports "no name" and only "z" gets through. Leading zeros
  // are fine in seven digits ("0000012" is 12, the size of "name=Racer7\n"), but nine digits are
  // refused.
  const std::vector<Case> cases = {
      {"a whole intro, then game bytes", wire_intro("name=Racer7\n") + "IDN\x01", "", "Racer7", "IDN\x01"},
      {"leading zeros in the length", std::string(IntroLink::kHeader) + "0000012\nname=Racer7\n" + "xy", "", "Racer7",
       "xy"},
      {"a raw cable peer", "IDN\x04\x04\x00", "the other game sent no intro", "", "IDN\x04\x04\x00"},
      {"a header cut short", "ZOLTA2026 INTRX", "the other game sent no intro", "", "ZOLTA2026 INTRX"},
      {"nine length digits", std::string(IntroLink::kHeader) + "000000012\n", "the other game's intro is damaged", "",
       std::string(IntroLink::kHeader) + "000000012\n"},
      {"a length over the limit", std::string(IntroLink::kHeader) + "262145\n", "the other game's intro is damaged",
       "", std::string(IntroLink::kHeader) + "262145\n"},
      {"a length that is no number", std::string(IntroLink::kHeader) + "1a\n", "the other game's intro is damaged", "",
       std::string(IntroLink::kHeader) + "1a"
                                         "\n"},
      {"an empty intro", wire_intro("") + "z", "the other game's intro: no name", "", "z"},
  };
  for (const Case& c : cases) {
    host::LoopbackCable cable;
    RaceIntro mine;
    mine.name = "Me";
    IntroLink link(cable.end(0), mine);
    link.poll();
    std::string received;
    feed_byte_by_byte(cable.end(1), link, c.from_peer, received);
    // A failed exchange ends in kDone too; the error and the absent other side tell it from a good
    // one.
    EXPECT_EQ(link.state, IntroLink::kDone) << c.what;
    EXPECT_EQ(link.error, c.error) << c.what;
    EXPECT_EQ(link.other ? link.other->name : "", c.name) << c.what;
    EXPECT_EQ(received, c.for_game) << c.what;
    // Our own intro went out first.
    uint8_t out[256];
    // Reads all that the link sent during the exchange. It must be exactly one intro, whatever the
    // peer answered.
    const size_t sent = cable.end(1).receive(out);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out), sent), wire_intro("name=Me\n")) << c.what;
  }
}

TEST(IntroLink, TwoLinksSwapIntrosAndDropEarlyBytes) {
  host::LoopbackCable cable;
  cable.plugged = true;
  RaceIntro a;
  a.name = "Host";
  RaceIntro b;
  b.name = "Guest";
  IntroLink left(cable.end(0), a);
  IntroLink right(cable.end(1), b);
  const std::vector<uint8_t> game = bytes_of("IDN");
  left.send(game);  // sends the intro, then the game bytes
  // The right link has to poll first: its intro must be on the cable before the left link's poll
  // can finish the exchange.
  right.poll();
  left.poll();
  EXPECT_EQ(left.state, IntroLink::kDone);
  EXPECT_EQ(right.state, IntroLink::kDone);
  ASSERT_TRUE(left.other);
  ASSERT_TRUE(right.other);
  EXPECT_EQ(left.other->name, "Guest");
  EXPECT_EQ(right.other->name, "Host");
  uint8_t out[16];
  // The game bytes sent right behind the intro wait in the link until the game reads them; they
  // are not taken for intro text.
  EXPECT_EQ(right.receive(out), 3u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(out), 3), "IDN");
}

// Builds "IDN", a sum byte, the length word (low byte first) and the payload. The length counts
// its own two bytes, and the sum covers length and payload modulo 256, not "IDN". A payload of 01
// 02 gives length 4 and sum 4 + 0 + 1 + 2 = 7. A nonzero sum_delta spoils the sum.
std::string frame(std::vector<uint8_t> payload, int sum_delta = 0) {
  const uint16_t length = static_cast<uint16_t>(payload.size() + 2);
  std::vector<uint8_t> bytes = {static_cast<uint8_t>(length), static_cast<uint8_t>(length >> 8)};
  bytes.insert(bytes.end(), payload.begin(), payload.end());
  uint8_t sum = 0;
  for (const uint8_t v : bytes) sum = static_cast<uint8_t>(sum + v);
  std::string out = "IDN";
  out.push_back(static_cast<char>(sum + sum_delta));
  out.append(bytes.begin(), bytes.end());
  return out;
}

// Offsets count from the length word, as in LinkFrame::bytes, so the payload begins at offset 2
// and `at` must lie between 2 and n. Words are stored low byte first; the rest stays zero.
std::vector<uint8_t> payload_of(size_t n, std::initializer_list<std::pair<size_t, uint16_t>> words) {
  std::vector<uint8_t> p(n, 0);
  for (const auto& [at, value] : words) {
    p[at - 2] = static_cast<uint8_t>(value);
    p[at - 1] = static_cast<uint8_t>(value >> 8);
  }
  return p;
}

struct Parsed {
  std::vector<std::string> items;  // "F:<describe>" or "O:<bytes>"
};

// Both callbacks append to one list, so the order of frames and other bytes is checked along with
// their contents.
Parsed parse(const std::string& input) {
  LinkFrameParser parser;
  Parsed parsed;
  parser.feed(
      bytes_of(input), [&](const LinkFrame& f) { parsed.items.push_back("F:" + f.describe()); },
      [&](std::span<const uint8_t> other) { parsed.items.push_back("O:" + std::string(other.begin(), other.end())); });
  return parsed;
}

TEST(LinkFrameParser, CutsFramesAndPassesOtherBytes) {
  struct Case {
    const char* what;
    std::string input;
    std::vector<std::string> items;
  };
  const std::string status = frame(payload_of(6, {{2, 0x1234}}));
  const std::vector<Case> cases = {
      {"noise then a status frame", "ID" + status, {"O:ID", "F:status len 8 status 1234"}},
      {"a frame of length 2", frame({}), {"F:other len 2 status 0000"}},
      {"a handshake with its random word", frame(payload_of(2, {{2, 513}})), {"F:handshake len 4 random 513"}},
      {"a short handshake", frame({7}), {"F:handshake len 3"}},
      {"length 257 is no frame", std::string("IDN\x00\x01\x01", 6) + "IDN",
       {"O:" + std::string("IDN\x00\x01\x01", 6)}},
      {"a bad sum", frame(payload_of(6, {{2, 1}}), 1), {"F:status len 8 status 0001 BAD CHECKSUM"}},
      {"stray bytes", "xyIIDz", {"O:x", "O:y", "O:I", "O:ID", "O:z"}},
  };
  for (const Case& c : cases) EXPECT_EQ(parse(c.input).items, c.items) << c.what;
}

TEST(LinkFrame, Describe) {
  LinkFrame city;
  city.length = 50;
  // x and y are split: the words at 38 and 40 count signed steps of 32768 on top of those at 4 and
  // 6. So x is 100 + 32768 = 32868 and y is 200 - 32768 = -32568.
  city.bytes = payload_of(48, {{2, 0x0003}, {4, 100}, {6, 200}, {8, static_cast<uint16_t>(-5)}, {10, 90},
                               {12, static_cast<uint16_t>(-3)}, {16, 1}, {18, 120}, {38, 1}, {40, 0xFFFF}});
  // LinkFrame::bytes starts with the length word, which payload_of leaves out; 2 + 48 makes the 50
  // bytes that length states.
  city.bytes.insert(city.bytes.begin(), {50, 0});
  city.bytes.resize(50);
  city.ok = true;
  EXPECT_EQ(city.kind(), LinkFrame::Kind::city);
  EXPECT_EQ(city.describe(),
            "city   status 0003 x  32868 y -32568 z   -5 heading  90 pitch  -3 speed  120 flight 0001");
  city.ok = false;
  EXPECT_TRUE(city.describe().ends_with(" BAD CHECKSUM"));

  LinkFrame highway;
  highway.length = 22;
  highway.bytes = payload_of(20, {{4, 2}, {6, 17}, {8, 300}, {16, static_cast<uint16_t>(-45)}, {18, 88}});
  highway.bytes.insert(highway.bytes.begin(), {22, 0});
  highway.bytes.resize(22);
  highway.ok = true;
  EXPECT_EQ(highway.kind(), LinkFrame::Kind::highway);
  EXPECT_EQ(highway.describe(), "highway road 2 segment 17 pos 300 heading -45 speed   88");

  LinkFrame short_city;  // fields past the end count as 0; x and y from the low words
  // The length alone makes this a city frame, though only six bytes are there. `ok` is left at its
  // default, hence the checksum mark.
  short_city.length = 50;
  short_city.bytes = {50, 0, 1, 0, 7, 0};
  EXPECT_EQ(short_city.describe(),
            "city   status 0001 x      7 y      0 z    0 heading   0 pitch  +0 speed    0 flight 0000 BAD CHECKSUM");
}

}  // namespace
}  // namespace zolta::game
