/*
 * Exercises the race settings store and the link status records through their public calls.
 * Settings are checked as text parsed into ordered pairs, as single set calls, as serialized text
 * that must parse back to an equal object, and as switches read with a fallback. The status checks
 * cover the display texts, including values outside the named states, and the defaults of a newly
 * made record. Each test builds its own objects, so none depends on another having run.
 */
#include "net/race_settings.h"

#include <gtest/gtest.h>

#include "net/link_status.h"

namespace zolta::net {
namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

TEST(NetRaceSettings, ParseTable) {
  struct Case {
    std::string text;
    // nullopt means the whole text must be refused, even if some lines are good: "a=1\r\nb=2"
    // yields no pairs at all because of the CR. An empty Pairs is a successful parse.
    std::optional<Pairs> pairs;
  };
  const Case cases[] = {
      {"", Pairs{}},
      {"a=1\n", Pairs{{"a", "1"}}},
      {"a=1\n\nb=2", Pairs{{"a", "1"}, {"b", "2"}}},
      {"a=x=y", Pairs{{"a", "x=y"}}},
      {"a= 1", Pairs{{"a", " 1"}}},
      {"a=1\nb=2\na=3", Pairs{{"a", "3"}, {"b", "2"}}},
      {"setup=map:ring;laps 3\nname.x_y-z=", Pairs{{"setup", "map:ring;laps 3"}, {"name.x_y-z", ""}}},
      {"a", std::nullopt},
      {"=1", std::nullopt},
      {"Key=1", std::nullopt},
      {"a=1\r\nb=2", std::nullopt},
      {"a =1", std::nullopt},
      {"a=\t", std::nullopt},
      {"a=\x7f", std::nullopt},
      {"a=\xc3\xa9", std::nullopt},
      {std::string(33, 'k') + "=1", std::nullopt},
      {"a=" + std::string(65, 'v'), std::nullopt},
  };
  for (const Case& c : cases) {
    const auto parsed = RaceSettings::parse(c.text);
    // Has to be an ASSERT: the dereference of c.pairs below relies on both sides agreeing. A
    // mismatch ends the test, so later rows don't run.
    ASSERT_EQ(parsed.has_value(), c.pairs.has_value()) << c.text;
    if (parsed) {
      EXPECT_EQ(parsed->pairs(), *c.pairs) << c.text;
    }
  }
}

TEST(NetRaceSettings, SetKeepsLimitsAndOrder) {
  RaceSettings s;
  EXPECT_FALSE(s.set(std::string(33, 'k'), "1"));
  EXPECT_FALSE(s.set("a", std::string(65, 'v')));
  EXPECT_FALSE(s.set("", "1"));
  EXPECT_TRUE(s.set(std::string(32, 'k'), std::string(64, 'v')));
  EXPECT_TRUE(s.set("a", ""));
  EXPECT_TRUE(s.set("b", "2"));
  EXPECT_TRUE(s.set("a", "1"));  // keeps its place
  // The 32-byte key sits at index 0, so "a" at index 1 also shows that the three refused calls
  // stored nothing.
  EXPECT_EQ(s.pairs()[1], (std::pair<std::string, std::string>{"a", "1"}));
  EXPECT_EQ(s.get("b"), "2");
  EXPECT_FALSE(s.get("c"));

  RaceSettings pair_text;
  pair_text.set("a", "1");
  pair_text.set("b", "2");
  EXPECT_EQ(pair_text.serialize(), "a=1\nb=2");
  // A failed parse gives an empty optional, which never equals a value, so this covers both
  // success and content.
  EXPECT_EQ(RaceSettings::parse(pair_text.serialize()), pair_text);
}

TEST(NetRaceSettings, TextStaysWithin512Bytes) {
  // Seven pairs "kN=" + 64 values: 7 * 67 + 6 LFs = 475 bytes.
  RaceSettings s;
  // The byte counts below hold only if all seven pairs were stored, hence ASSERT.
  for (int i = 0; i < 7; ++i) ASSERT_TRUE(s.set("k" + std::to_string(i), std::string(64, 'v')));
  const RaceSettings before = s;
  // One more pair adds LF + key + "=" + value: 475 + 1 + 2 + 1 + 33 = 512 fits, 513 doesn't.
  EXPECT_FALSE(s.set("zz", std::string(34, 'v')));
  // A refused set must leave the earlier pairs untouched.
  EXPECT_EQ(s, before);
  EXPECT_TRUE(s.set("zz", std::string(33, 'v')));
  EXPECT_EQ(s.serialize().size(), 512u);
  EXPECT_TRUE(RaceSettings::parse(s.serialize()));
  EXPECT_FALSE(RaceSettings::parse(s.serialize() + "\n"));  // 513 bytes, though every line is valid
}

TEST(NetRaceSettings, Switches) {
  RaceSettings s;
  // -1 marks words that are not recognised, where the caller's fallback must come back: "yes"
  // reads as true with fallback true and false with fallback false.
  const std::pair<const char*, int> words[] = {{"1", 1},     {"on", 1},   {"true", 1},  {"0", 0}, {"off", 0},
                                               {"false", 0}, {"yes", -1}, {"TRUE", -1}, {"", -1}, {" on", -1}};
  for (const auto& [word, meaning] : words) {
    ASSERT_TRUE(s.set("x", word));
    EXPECT_EQ(s.get_bool("x", true), meaning == -1 ? true : meaning == 1) << word;
    EXPECT_EQ(s.get_bool("x", false), meaning == -1 ? false : meaning == 1) << word;
  }
  EXPECT_TRUE(s.get_bool("missing", true));
}

TEST(NetLinkStatus, TextsAndFreshRecords) {
  const std::pair<int32_t, const char*> states[] = {
      {0, "connecting"},
      {1, "waiting for the friend"},
      {2, "connected"},
      {3, "reconnecting"},
      {4, "friend reconnecting"},
      {5, "friend gone"},
      {6, "failed"},
      {7, "closed"},
      {8, "?"},
      {-1, "?"},
  };
  for (const auto& [value, text] : states) EXPECT_EQ(to_string(static_cast<LinkState>(value)), text);
  EXPECT_EQ(to_string(Route::via_server), "via server");
  EXPECT_EQ(to_string(Route::direct), "direct");
  EXPECT_EQ(to_string(Route::none), "");
  EXPECT_EQ(to_string(static_cast<Route>(3)), "");

  const OnlineStatus fresh;
  EXPECT_EQ(fresh.state, LinkState::connecting);
  EXPECT_EQ(fresh.route, Route::none);
  EXPECT_EQ(fresh.rtt_ms, -1.0);
  EXPECT_EQ(fresh.lan.state, RouteState::off);
  const LinkStatus& link = fresh.link;
  EXPECT_FALSE(link.host);
  EXPECT_EQ(link.rtt_ms, -1.0);
  EXPECT_EQ(link.last_rtt_ms, -1.0);
  EXPECT_EQ(link.ping_ms, -1.0);
  // The counters are unsigned, so one nonzero field makes the sum nonzero; a failure shows only
  // the total, not which field.
  EXPECT_EQ(link.rtt_samples + link.bytes_sent + link.bytes_received + link.messages_sent + link.messages_received +
                link.bytes_resent + link.settings_gen + link.resumes,
            0u);
}

}  // namespace
}  // namespace zolta::net
