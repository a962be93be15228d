// The shared set-up of online races: options and race settings from the settings, the
// status line, the host's set-up as the guest reads it, intros and the finished session.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "assets/crc32.h"
#include "host/loopback_cable.h"
#include "support/files.h"
#include "support/temp_dir.h"
#include "ui/online/online_screen.h"
#include "net/direct_code.h"
#include "ui/online/online_setup.h"

namespace zolta::ui {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

// A game folder whose ZOLTA.EXE holds the given text.
GameDir game_with(const fs::path& folder, const std::string& exe) {
  fs::create_directories(folder);
  zolta::testing::write_text(folder / "ZOLTA.EXE", exe);
  return GameDir(folder);
}

TEST(OnlineSetup, CourseIsLimitedAndTheRaceSettingsHoldTheSetup) {
  struct Case {
    int course;
    bool improved;
    bool freeways;
    std::string text;
  };
  // Courses outside 1 to 4 are pulled to the nearer end, so 0 is written as 1 and 7 as 4. Freeways
  // appear in the text just when they are off: with them on, the key is left out.
  const Case cases[] = {
      {0, false, true, "zolta2p/1 course=1 improved=0"},
      {1, true, true, "zolta2p/1 course=1 improved=1"},
      {3, false, false, "zolta2p/1 course=3 improved=0 freeways=0"},
      {4, false, true, "zolta2p/1 course=4 improved=0"},
      {7, true, false, "zolta2p/1 course=4 improved=1 freeways=0"},
  };
  for (const Case& c : cases) {
    Settings settings;
    settings.online_course = c.course;
    settings.improved_driving = c.improved;
    settings.freeways = c.freeways;
    const net::RaceSettings race = race_settings(settings);
    // One pair means that the whole set-up travels as a single text under "setup", so a new race
    // option has to go inside that text to keep this check.
    ASSERT_EQ(race.pairs().size(), 1u);
    EXPECT_EQ(race.get("setup"), c.text) << c.course;
    // The host's own set-up must be limited the same way as the text sent to the guest, or the two
    // sides would race on different courses.
    EXPECT_EQ(own_setup(settings).course, std::clamp(c.course, 1, 4));
  }
}

TEST(OnlineSetup, OptionsComeFromTheSettingsAndTheGameBuild) {
  TempDir dir("zolta-online");
  const GameDir game = game_with(dir / "Game", "MZ fake");
  // Must stay the same text as the one given to game_with above, because the expected checksum is
  // worked out from these bytes and not from the file.
  const std::string exe = "MZ fake";
  char expected[16];
  // The build is named by the CRC-32 of ZOLTA.EXE in eight capital hex digits, padded with zeros.
  // A checksum of 0xAB12 would read "0000AB12".
  std::snprintf(expected, sizeof expected, "%08X",
                crc32(std::span(reinterpret_cast<const uint8_t*>(exe.data()), exe.size()), 0));
  EXPECT_EQ(game_build(game), expected);

  struct Case {
    bool forwarded;
    std::string address;
    bool by_hand;
    std::string public_address;
  };
  // Forwarding by hand needs both the setting and a full address of four numbers. "203.0.113" has
  // three and "example.org" is a name, so both fall back to the automatic way with no public
  // address. In the last row a good address is ignored because the setting is off.
  const Case cases[] = {
      {true, "203.0.113.5", true, "203.0.113.5"},
      {true, "", false, ""},
      {true, "203.0.113", false, ""},
      {true, "example.org", false, ""},
      {false, "203.0.113.5", false, ""},
  };
  for (const Case& c : cases) {
    Settings settings;
    settings.online_port_forwarded = c.forwarded;
    settings.online_address = c.address;
    settings.online_server = "ws://127.0.0.1:9";
    settings.player_name = "Ann";
    const net::OnlineOptions options = online_options(settings, game);
    EXPECT_EQ(options.forwarded_by_hand, c.by_hand) << c.address;
    EXPECT_EQ(options.public_address, c.public_address) << c.address;
    EXPECT_EQ(options.server, "ws://127.0.0.1:9");
    EXPECT_EQ(options.app, "0.10.0");
    EXPECT_EQ(options.game, expected);
    EXPECT_EQ(options.port, 26989);
    EXPECT_EQ(options.lan_port, 26990);
    EXPECT_EQ(options.direct_wait_ms, 2500);
    EXPECT_TRUE(options.use_rooms && options.use_direct_codes && options.try_direct);
    EXPECT_FALSE(options.ask_stun || options.lan_only || options.loopback_only);
    EXPECT_EQ(options.player_name, "Ann");
    // The options come without race settings; race_settings builds those separately.
    EXPECT_TRUE(options.settings.pairs().empty());
  }
  // This folder was never created, so there is no ZOLTA.EXE to take a checksum of. The GameDir is
  // built inside the macro, so a throw from its constructor would pass as well as one from
  // game_build.
  EXPECT_THROW(game_build(GameDir(dir / "nothing")), std::runtime_error);
}

TEST(OnlineSetup, StateTextByState) {
  using net::LinkState;
  struct Case {
    LinkState state;
    std::string message, detail, advice;
    net::Route route;
    double rtt_ms;
    std::string text;
  };
  // For a link that ended, the text is the detail, or "Couldn't connect." without one, followed by
  // the advice; advice that the detail already ends with is not said twice. When connected, a
  // round trip of -1 means not measured and is left out, while 0 is a real value and is shown.
  // 12.5 must give 13: printf's "%.0f" rounds such ties to even and would give 12.
  const Case cases[] = {
      {LinkState::failed, "", "No room.", "Host it yourself.", net::Route::none, -1, "No room. Host it yourself."},
      {LinkState::closed, "", "", "Try again.", net::Route::none, -1, "Couldn't connect. Try again."},
      {LinkState::friend_gone, "", "They left. Try again.", "Try again.", net::Route::none, -1,
       "They left. Try again."},
      {LinkState::failed, "", "", "", net::Route::none, -1, "Couldn't connect."},
      {LinkState::waiting, "", "", "", net::Route::none, -1, "Waiting for your friend..."},
      {LinkState::waiting, "Room ZOLTA-ABCD is open.", "", "", net::Route::none, -1, "Room ZOLTA-ABCD is open."},
      {LinkState::connected, "", "", "", net::Route::direct, 12.5, "Connected (direct, 13 ms). Starting the race..."},
      {LinkState::connected, "", "", "", net::Route::via_server, -1, "Connected (via server). Starting the race..."},
      {LinkState::connected, "", "", "", net::Route::via_server, 0, "Connected (via server, 0 ms). Starting the race..."},
      {LinkState::connecting, "", "", "", net::Route::none, -1, "Connecting..."},
      {LinkState::reconnecting, "Reconnecting...", "", "", net::Route::direct, -1, "Reconnecting..."},
  };
  for (const Case& c : cases) {
    net::OnlineStatus status;
    status.state = c.state;
    status.message = c.message;
    status.detail = c.detail;
    status.advice = c.advice;
    status.route = c.route;
    status.rtt_ms = c.rtt_ms;
    EXPECT_EQ(state_text(status), c.text);
  }
}

TEST(OnlineSetup, IntrosAndMaps) {
  Settings settings;
  game::CityMap map;
  map.name = "Lakes";
  EXPECT_EQ(my_intro(settings, true, map).name, "Player");
  EXPECT_EQ(my_intro(settings, true, map).map, map);
  settings.player_name = "   ";  // sent as it is: the other side cleans it
  EXPECT_EQ(my_intro(settings, false, map).name, "   ");
  // The same map is passed as above, but with the flag false it stays out of the intro: the guest
  // plays the host's map and sends none.
  EXPECT_FALSE(my_intro(settings, false, map).map);

  TempDir dir("zolta-online");
  EXPECT_FALSE(host_map(settings, dir.path()));  // no map setting: the original
  settings.map = "missing";
  EXPECT_FALSE(host_map(settings, dir.path()));  // a warning, and the original

}

// An invite reaches the log as its kind and its code hidden, however the link around it
// ends; a text without one shows nothing of itself.
TEST(OnlineSetup, InvitesAreLoggedMasked) {
  const std::string direct = net::DirectCode{0x7F000001, 40000, 0x12345}.encode();
  std::string hidden = direct;
  // Dashes stay and each other character becomes a star, so the log still shows the code's shape:
  // "AB-CD" would become "**-**".
  for (char& c : hidden) c = c == '-' ? '-' : '*';
  const struct {
    std::string text;
    std::string logged;
  } cases[] = {
      {"zolta2026://join/ZOLTA-AB23", "room ZOLTA-****"},
      {"ab23", "room ZOLTA-****"},
      {"zolta2026://direct/" + direct, "direct " + hidden},
      {"zolta2026://direct/" + direct + "/", "direct " + hidden},
      {"zolta2026://direct/" + direct + "?x=/", "direct " + hidden},
      {"zolta2026://direct/" + direct + "#/end", "direct " + hidden},
      {"Race me: https://rooms.example/direct/" + direct + "/ now!", "direct " + hidden},
      {"https://x/direct/", "no invite in it"},
      {"zolta2026://join/\x1b[2J" + std::string(300, 'x'), "no invite in it"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(masked_invite(c.text), c.logged) << c.text;
  }
}

// Two intro links swapping over an in-memory cable.
struct IntroPair {
  // Declared before the links that work on its ends, so that it is destroyed after them.
  host::LoopbackCable cable;
  std::unique_ptr<game::IntroLink> mine;
  std::unique_ptr<game::IntroLink> theirs;
  IntroPair(const game::RaceIntro& a, const game::RaceIntro& b) {
    mine = std::make_unique<game::IntroLink>(cable.end(0), a);
    theirs = std::make_unique<game::IntroLink>(cable.end(1), b);
    // Both ends are polled in turn on one thread, so the swap needs no waiting. The fixed number
    // of rounds makes a swap that never completes fail in the test instead of hanging it.
    for (int i = 0; i < 20; ++i) {
      mine->poll();
      theirs->poll();
    }
  }
};

// finish_session takes over a link, so the tests need a real one. With rooms and direct codes off
// and a text that is no code, this one has nothing to join.
std::unique_ptr<net::OnlineLink> unused_link() {
  net::OnlineOptions options;
  options.use_rooms = false;
  options.use_direct_codes = false;
  options.lan_port = 0;
  return net::OnlineLink::join(options, "not a code");
}

TEST(OnlineSetup, FinishSessionTakesTheFriendsIntro) {
  game::CityMap lakes;
  lakes.name = "Lakes";
  game::RaceIntro host_intro{"  Ann   Lee ", lakes};
  game::RaceIntro guest_intro{"   ", std::nullopt};

  // The guest: the friend's name cleaned, the host's map.
  IntroPair guest_side(guest_intro, host_intro);
  // Declared after the pair on purpose: the session takes over one of its intro links and must be
  // destroyed before the cable under that link.
  OnlineSession guest;
  const game::TwoPlayerSetup setup{3, true, false};
  // The guest passes no map and the name "x", yet ends up with "Lakes" below: its map and the
  // map's name come from the host's intro.
  ASSERT_TRUE(finish_session(guest, unused_link(), std::move(guest_side.mine), false, setup, std::nullopt, "x"));
  EXPECT_EQ(guest.friend_name, "Ann Lee");
  EXPECT_FALSE(guest.host);
  EXPECT_EQ(guest.setup, setup);
  ASSERT_TRUE(guest.map);
  EXPECT_EQ(guest.map_name, "Lakes");
  // The session's online pointer refers to the link that the session itself owns, so it is good
  // just as long as that link is. Both sides are compared as SerialLink pointers.
  EXPECT_EQ(static_cast<host::SerialLink*>(guest.online), guest.link.get());
  ASSERT_TRUE(guest.intro);

  // The host: a name of spaces becomes "Player"; its own map under the setting's name.
  IntroPair host_side(host_intro, guest_intro);
  OnlineSession host;
  ASSERT_TRUE(finish_session(host, unused_link(), std::move(host_side.mine), true, setup, lakes, "lakes"));
  EXPECT_EQ(host.friend_name, "Player");
  EXPECT_EQ(host.map_name, "lakes");

  // No intro from the other side: nothing is handed over.
  host::LoopbackCable cable;
  OnlineSession none;
  // The cable's other end has no link on it, so no intro can arrive. The call reports false and
  // leaves the session without link or intro.
  EXPECT_FALSE(finish_session(none, unused_link(), std::make_unique<game::IntroLink>(cable.end(0), host_intro), true,
                              setup, std::nullopt, ""));
  EXPECT_FALSE(none.link);
  EXPECT_FALSE(none.intro);
}

TEST(OnlineScreenText, GamepadCodeEntry) {
  struct Case {
    std::string code;
    int dy, dx;
    std::string result;
  };
  // Up (dy -1) steps the last character forward and Down steps it back, through an order in which
  // "-" comes just before "2", so 0 and 1 are skipped. A small "a" counts as "A" and gives "B";
  // the unknown "/" becomes "2", with the "x" before it untouched. Right adds an "A", Left removes
  // one, and an empty code stays empty on Left or Up.
  const Case cases[] = {
      {"", 0, 1, "A"},    {"A", -1, 0, "B"},  {"2", 1, 0, "-"},  {"-", -1, 0, "2"}, {"a", -1, 0, "B"},
      {"x/", -1, 0, "x2"}, {"AB", 0, -1, "A"}, {"", 0, -1, ""},  {"", -1, 0, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(gamepad_code(c.code, c.dy, c.dx), c.result) << c.code;
}

TEST(OnlineScreenText, LanRaceNamesAndDetails) {
  EXPECT_EQ(lan_name(std::string(22, 'n')), std::string(22, 'n'));
  // A name may take 22 characters. This one has 23, so it loses its start: three dots and the last
  // 19 characters make 22 again.
  EXPECT_EQ(lan_name("abcd" + std::string(19, 'z')), "..." + std::string(19, 'z'));

  // Races listed alike carry what tells them apart: the computer's address, or the
  // port for races of one computer; a long name makes room for the address.
  const auto at = [](const char* name, uint32_t ipv4, uint16_t port) {
    net::LanRace r;
    r.name = name;
    r.address = net::SocketAddress::ipv4(ipv4, port);
    return r;
  };
  // Addresses are written with the first number in the highest byte: 0x0A000002 is 10.0.0.2. The
  // two laptops share an address, so just their ports can tell them apart.
  const std::vector<net::LanRace> listed = {
      at("debian", 0x0A000002, 26989), at("debian", 0x0A000003, 26989), at("Ann", 0x0A000004, 26989),
      at("laptop", 0x0A000005, 26989), at("laptop", 0x0A000005, 26990),
      at("a-very-long-host-name", 0x0A000006, 26989), at("a-very-long-host-name", 0x0A000007, 26989)};
  EXPECT_EQ(lan_names(listed),
            (std::vector<std::string>{"debian (10.0.0.2)", "debian (10.0.0.3)", "Ann", "laptop (port 26989)",
                                      "laptop (port 26990)", "a-very-l... (10.0.0.6)", "a-very-l... (10.0.0.7)"}));

  net::LanRace race;
  race.app = "0.10.0";
  race.game = "0123ABCD";
  race.settings.set("setup", "zolta2p/1 course=4 improved=1");
  struct Case {
    std::string app, game;
    bool setup;
    std::string detail;
    bool joinable;
  };
  // A different program version or game build rules out joining, and the text then gives the
  // reason instead of the set-up. A missing set-up just leaves the text empty; the race can still
  // be joined.
  const Case cases[] = {
      {"0.10.0", "0123ABCD", true, "All three in a row, Improved driving", true},
      {"0.10.0", "0123ABCD", false, "", true},
      {"0.9.1", "0123ABCD", true, "ZOLTA! 2026 0.9.1: can't join", false},
      {"0.10.0", "FFFFFFFF", true, "another original game: can't join", false},
  };
  for (const Case& c : cases) {
    net::LanRace r = race;
    r.app = c.app;
    r.game = c.game;
    if (!c.setup) r.settings = net::RaceSettings();
    // Starts as the opposite of what is expected, so that a lan_detail that never sets it fails
    // the check.
    bool joinable = !c.joinable;
    EXPECT_EQ(lan_detail(r, "0123ABCD", joinable), c.detail);
    EXPECT_EQ(joinable, c.joinable);
  }
}

}  // namespace
}  // namespace zolta::ui
