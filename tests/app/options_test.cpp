/*
 * Checks the command-line parser from the outside: arguments go in, and either an Options value or
 * one exact message on stderr comes out. parse() runs the parser with stderr captured, and ok()
 * builds on it for lines that must succeed in silence. The refusal tests compare the whole
 * message, put together by generic(), which ends in the full usage text, or by needs(), which
 * names what the value should be. Later tests look at how repeated, conflicting and scripted
 * options are stored and ordered. The last one passes the parsed result on to invite_copy_args to
 * see which arguments a second copy of the program is given.
 */
#include "app/options.h"

#include <filesystem>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include <SDL.h>
#include <gtest/gtest.h>

#include "app/invite_copy.h"
#include "support/files.h"

namespace zolta {
namespace {

// The usage text, byte for byte as --help prints it (after the first line feed).
const char* const kExpectedUsage = R"USAGE(
Usage: zolta2026 [--[no-]launcher] [--game <dir>] [--fps smooth|original] [--pc fast|286]
                 [--draw-distance original|extended|maximum] [--cpu-hz <n>] [--[no-]joystick]
                 [--effects off|speaker|adlib|mac] [--music off|original|pc98] [--no-sound]
                 [--graphics dos|pc98|mac] [--scaling sharp|smooth] [--resolution display|original]
                 [--skyline hills|painted] [--depth-buffer on|off] [--dither on|off]
                 [--driving original|improved]
                 [--lane-centering on|off] [--freeway-traffic smooth|original]
                 [--dump-frame <file.bmp>]
Settings come from the launch menu (saved in settings.ini); these flags override them for one run.
  --launcher           show the launch menu even if it's switched off (--no-launcher: skip it)
  --game <dir>         folder with the DOS ZOLTA! files, or its ZOLTA.EXE (default: search for Game/)
  --fps smooth         (default) the race view is drawn at the display's refresh rate, blending
                       between the game's own frames; the game logic is unchanged
  --fps original       show only the frames the game itself draws
  --pc fast            (default) a fast PC: the game runs at its own 30 fps limit
  --pc 286             a 12 MHz PC/AT, as in 1989: about 12-17 fps
  --cpu-hz <n>         emulated CPU clock in Hz (overrides --pc)
  --draw-distance maximum   (default) the race's 3D view at the display's resolution, with the
                       whole city in view; extended: eight blocks around; original: the game's
                       own 320x200 view, about two blocks ahead
  --joystick           give the PC a joystick even if no gamepad is connected yet
  --no-joystick        no joystick, even with a gamepad connected
  --effects adlib      (default) the sound effects on an emulated AdLib FM card (bank: adlib.ini,
                       edited with zolta_sfx); speaker: the original PC speaker; mac: the Macintosh
                       version's digitized sounds (Game/Mac); off
  --music original     (default) the title and winner tunes on the effects' device; pc98: the PC-98
                       version's FM songs (Game/PC98); off. --no-sound: no effects, no music
  --resolution display (default) the Enhanced 3D view at the display's resolution; original: at the
                       original's 320x200, enlarged like the rest of the picture
  --skyline hills      (default) with the extended or maximum draw distance, the horizon backdrop
                       keeps only the hills, trees and water, behind the real city; painted: the
                       original's backdrop, with its painted skyline and bridges
  --depth-buffer on    (default) the Enhanced 3D view on the GPU with a depth buffer: nearer things
                       always cover farther ones, with the whole city's traffic; off: the original's
                       drawing order, with traffic and pedestrians only near the car
  --dither off         (default) the Enhanced 3D view blends each two-colour shade to one colour; on:
                       the original's checkerboard, each cell one of its pixels
  --driving original   (default) the original's driving; improved: the car drifts a little through
                       fast corners and leaves the ground over crests at speed
  --lane-centering on  a slight steering assist toward the lane's direction and centre (default off)
  --freeway-traffic smooth   (default) new freeway cars come at the far end of the road and fade in
                       and out; original: they appear a few hundred yards ahead and vanish far off
  --map NAME           play a map made in the map editor (original: the original's city)
  --objects NAME       play with objects made in the object editor (original: the original's)
  --freeways off       no freeways: roads join the city's parts, driven as one city (default on)
  --scaling sharp      (default) the pictures simply enlarged, every pixel a solid block; smooth:
                       the edges between pixels softened
  --graphics dos       (default) the DOS screens; pc98 or mac: that version's art in their place
                       (from Game/PC98 or Game/Mac)
  --dump-frame <file>  write the title screen to a 640x200 BMP and exit, without a window
Testing (times are emulated seconds, and go on while the key sheet pauses the game):
  --key T:SC, --hold A:B:SC   press scan code SC (hex, set 1) at second T for 100 ms, or hold it
                       from second A to B
  --press T:KEYS       press a key at second T as the player would, through the window (this
                       program's keys too): e.g. ctrl+h, alt+q, escape
  --shot T             save the window's picture at second T to shot_T.bmp (repeatable)
  --poke T:OFF:VAL     write VAL to the game's data segment at offset OFF (hex) at second T: a byte
                       for two hex digits, else a word (e.g. a freeway on the next frame:
                       --poke 39:2AD4:03 --poke 39:8156:0003)
  --quit-after T       close at second T
  --wav <file>         record the sound to a WAV file (16-bit mono)
  --mute               make the sound (for --wav) but don't play it
Two players over TCP, for development (the original's own two-player race):
  --online-host        host an online race without the online screens: after Play on the launch
                       menu, or at once when it's off (--no-launcher), the codes are printed and the
                       race starts when the friend joins (the course from the settings)
  --online-lan-host    the same, a LAN race: on this network only
  --online-join CODE   join the friend's online race the same way (CODE "lan": the first LAN race)
  --online-server URL  the relay server for this run (wss://...)
  zolta2026://...      an invite link the friend sent (the desktop gives it when one is opened):
                       handed to this program's window if one is open, else joined from the
                       online screen
  --link-listen PORT   be the host: wait for the other game on PORT (0: any free port, logged)
  --link-connect HOST:PORT  be the guest: connect to the host
                       Both games are taken through the original's menus into the race.
  --link-course N      the host's course, 1-4 (default 1; the guest takes the host's)
  --link-delay MS, --link-jitter MS   delay what arrives by MS plus a random 0..jitter, in order
  --link-manual        don't drive the menus: Esc > Communications > Two players yourself
  --player-name NAME   your name in two-player races, for this run (the other player sees it over
                       your car)

Ctrl+H shows the keys during the game; Alt+Q (the left Alt) quits to the desktop from any
screen; F11 or Alt+Enter switches full screen at any time. Every other key, Esc included, goes to
the game by its place on the keyboard: the key sheet names each key as your layout labels it.
A gamepad connected at launch becomes the PC's analog joystick. DOS games look for one only
at startup, so whether the joystick exists is decided then (see man 6 zolta2026 for the mapping).
)USAGE";

// A parse is expected to fill one of the two: options with no text on success, or text with no
// options on a refusal.
struct Parsed {
  std::optional<Options> options;
  std::string errors;
};

// Taken by value, because the parser wants pointers to writable characters and the strings must
// outlive the call.
Parsed parse(std::vector<std::string> args) {
  // The program's name goes in before the pointers are taken: inserting at the front moves the
  // strings, and short ones carry their characters with them, so earlier pointers would go stale.
  args.insert(args.begin(), "zolta2026");
  std::vector<char*> argv;
  for (std::string& s : args) argv.push_back(s.data());
  ::testing::internal::CaptureStderr();
  // Nothing may return between the start of the capture and the line that ends it, or the capture
  // would stay on and swallow later output.
  Parsed p;
  p.options = parse_args(static_cast<int>(argv.size()), argv.data());
  p.errors = ::testing::internal::GetCapturedStderr();
  return p;
}

// The raw string opens with a line feed so that the text can start on its own line in the source;
// substr(1) takes that one character off.
std::string usage() { return std::string(kExpectedUsage).substr(1); }

// A refusal of this kind is the message, the argument as typed, a blank line and then the whole
// usage text, so a change to the usage changes these expectations as well.
std::string generic(const std::string& message, const std::string& arg) { return message + ": " + arg + "\n\n" + usage(); }

// These are EXPECT checks because ASSERT can't be used in a function that returns a value. After a
// failed parse the caller gets default options, so the test goes on to report instead of reading
// an empty optional.
Options ok(std::vector<std::string> args) {
  Parsed p = parse(std::move(args));
  EXPECT_TRUE(p.options.has_value()) << p.errors;
  EXPECT_EQ(p.errors, "");
  return p.options.value_or(Options{});
}

// What --help names is there: each program it mentions is one this project builds, and
// the manual page it sends the reader to for the gamepad holds the gamepad's buttons.
TEST(Options, UsageNamesOnlyWhatExists) {
  const std::string top = std::string(ZOLTA_SOURCE_DIR) + "/../..";
  const std::string built =
      testing::read_text(top + "/app/CMakeLists.txt") + testing::read_text(top + "/sfx/CMakeLists.txt");
  const std::string text = kUsage;
  const std::regex program(R"(\bzolta[_0-9a-z]+)");
  std::set<std::string> named;
  for (auto it = std::sregex_iterator(text.begin(), text.end(), program); it != std::sregex_iterator(); ++it)
    named.insert(it->str());
  EXPECT_EQ(named, (std::set<std::string>{"zolta2026", "zolta_sfx"}));
  // The space after the name keeps a target with a longer name, such as zolta2026_extra, from
  // counting as a match.
  for (const std::string& name : named) EXPECT_NE(built.find("add_executable(" + name + " "), std::string::npos) << name;

  ASSERT_NE(text.find("see man 6 zolta2026 for the mapping"), std::string::npos);
  const std::string page = testing::read_text(top + "/desktop/zolta2026.6.in");
  // Each row includes its line feed, so it must end the line: ".B B" can't be met by ".B Back".
  for (const char* row : {".B left stick\n", ".B right trigger, left trigger\n", ".B A\n", ".B B\n", ".B D-pad\n",
                          ".B Start\n", ".B Back\n"}) {
    EXPECT_NE(page.find(row), std::string::npos) << row;
  }
}

TEST(Options, UsageTextIsExact) {
  EXPECT_EQ(std::string(kUsage), usage());
  // The option is accepted, as the editor tests below show, but it is deliberately absent from the
  // help.
  EXPECT_EQ(usage().find("--object-editor"), std::string::npos);
  const Options o = ok({"--help"});
  EXPECT_TRUE(o.help);
  EXPECT_TRUE(ok({"-h"}).help);
}

TEST(Options, NoArgumentsGiveTheDefaults) {
  const Options o = ok({});
  // Unset must stay distinct from a value such as "off", because a flag overrides the saved
  // setting for the run and an empty field leaves it alone.
  EXPECT_FALSE(o.game || o.dump_frame || o.cpu_hz || o.frame_rate || o.pc || o.draw_distance || o.joystick ||
               o.launcher || o.effects || o.music || o.graphics || o.scaling || o.view_resolution || o.skyline ||
               o.depth_buffer || o.dither || o.improved_driving || o.lane_centering || o.smooth_traffic || o.map ||
               o.objects || o.object_editor || o.freeways || o.quit_after || o.wav || o.online_server ||
               o.online_code || o.invite || o.link_listen || o.link_connect || o.player_name);
  EXPECT_FALSE(o.online_screen || o.mute || o.help || o.online_host || o.link_manual);
  // The course is a plain number with a default, not an optional, so unset can't be told from
  // --link-course 1.
  EXPECT_EQ(o.link_course, 1);
  EXPECT_TRUE(o.keys.empty() && o.presses.empty() && o.pokes.empty() && o.shots.empty());
  EXPECT_TRUE(o.editor_script.keys.empty() && o.editor_script.mouse.empty() && o.editor_script.shots.empty());
  EXPECT_EQ(o.editor_script.quit_ms, 0u);
}

TEST(Options, WordOptionsStoreTheSettingsIndices) {
  struct Case {
    std::vector<std::string> args;
    // A pointer to a member lets one loop check a different field of Options in each row.
    std::optional<int32_t> Options::*field;
    int32_t value;
  };
  // The stored value is the word's place, counted from 0, in the list the usage gives: off,
  // speaker, adlib, mac makes mac 3. The last row gives one option twice, and the later value
  // stands.
  const std::vector<Case> cases = {
      {{"--fps", "original"}, &Options::frame_rate, 1},     {{"--pc", "286"}, &Options::pc, 1},
      {{"--draw-distance", "extended"}, &Options::draw_distance, 1},
      {{"--effects", "mac"}, &Options::effects, 3},         {{"--music", "pc98"}, &Options::music, 2},
      {{"--graphics", "pc98"}, &Options::graphics, 1},      {{"--scaling", "smooth"}, &Options::scaling, 1},
      {{"--resolution", "original"}, &Options::view_resolution, 1},
      {{"--skyline", "painted"}, &Options::skyline, 1},
      {{"--fps", "smooth", "--fps", "original"}, &Options::frame_rate, 1},
  };
  for (const Case& c : cases) {
    const Options o = ok(c.args);
    EXPECT_EQ(o.*c.field, c.value) << c.args[0];
  }
  const Options o = ok({"--depth-buffer", "off", "--dither", "on", "--driving", "improved", "--lane-centering", "on",
                        "--freeway-traffic", "original", "--freeways", "off", "--no-joystick", "--no-launcher"});
  // Comparing the optional itself with false fails when the option was not stored at all; a plain
  // truth test would only ask whether it holds a value.
  EXPECT_EQ(o.depth_buffer, false);
  EXPECT_EQ(o.dither, true);
  EXPECT_EQ(o.improved_driving, true);
  EXPECT_EQ(o.lane_centering, true);
  // The field is named for the smooth choice, so "original" is stored as false.
  EXPECT_EQ(o.smooth_traffic, false);
  EXPECT_EQ(o.freeways, false);
  EXPECT_EQ(o.joystick, false);
  EXPECT_EQ(o.launcher, false);
}

// An option's own refusal: what its value needs, and the value given.
std::string needs(const std::string& option, const std::string& what, const std::string& value) {
  return option + " needs " + what + " (not \"" + value + "\")\n";
}

// These are the middle parts of the refusals that needs() builds. They are matched letter for
// letter, so a change of wording in the parser has to be made here too.
const std::string kSeconds = "seconds from 0 to 1000000000, e.g. 2.5";
const std::string kKey = "T:SC, seconds and a scan code in hex, e.g. 2.5:1C";
const std::string kHold = "A:B:SC, seconds from A to B and a scan code in hex, e.g. 1:3:1D";
const std::string kPoke = "T:OFF:VAL, seconds and hex: a byte VAL in two digits, a word in four, e.g. 39:2AD4:03";
const std::string kPress = "T:KEYS, e.g. 40:ctrl+h";
const std::string kKeptName = "a name without control characters or spaces at either end";
const std::string kCpuHz = "a whole number of Hz from 1000000 to 1000000000, e.g. 12000000";
const std::string kPort = "a port from 0 to 65535, where 0 picks a free one and the log names it";
const std::string kConnect = "HOST:PORT, with a port from 1 to 65535, e.g. 192.168.1.20:26989";
const std::string kDelay = "milliseconds from 0 to 10000, e.g. 150";
const std::string kMouse = "T:down|up|move:X,Y[:right]";
const std::string kEditorTime = "T:VALUE, T in seconds";
const std::string kName = "at most 16 characters: letters A-Z, digits, spaces and punctuation";

TEST(Options, BadCommandLinesWriteOneMessage) {
  struct Case {
    std::vector<std::string> args;
    std::string errors;
  };
  // Three forms appear here: an unknown option or missing value brings the usage text, a wrong
  // word brings the list of words, and a few options have a sentence of their own. Parsing goes on
  // after --help, so a later unknown option is still refused. Only the first argument is the
  // program's name; the same word again is unknown. For --editor-key the order of modifiers
  // matters: after shift+, the rest "ctrl+s" is looked up as a key, while ctrl+shift+s is accepted
  // further down.
  const std::vector<Case> cases = {
      {{"--fps"}, generic("Missing or invalid value for", "--fps")},
      {{"--fps", "fast"}, generic("Missing or invalid value for", "--fps")},
      {{"--fps=smooth"}, generic("Unknown option", "--fps=smooth")},
      {{"--FPS"}, generic("Unknown option", "--FPS")},
      {{""}, generic("Unknown option", "")},
      {{"zolta2026"}, generic("Unknown option", "zolta2026")},
      {{"--help", "--bogus"}, generic("Unknown option", "--bogus")},
      {{"--effects", "beep"}, "--effects: off, speaker, adlib or mac\n"},
      {{"--music", "loud"}, "--music: off, original or pc98\n"},
      {{"--graphics", "amiga"}, "--graphics: dos, pc98 or mac\n"},
      {{"--effects"}, generic("Missing or invalid value for", "--effects")},
      {{"--quit-after"}, generic("Missing or invalid value for", "--quit-after")},
      {{"--press", "40:ctrl+nokey"}, needs("--press", kPress, "40:ctrl+nokey")},
      {{"--press", "40"}, needs("--press", kPress, "40")},
      {{"--editor-key", "2:shift+ctrl+s"}, "--editor-key: no key called ctrl+s\n"},
      // A map or object set is named: a path would reach another folder.
      {{"--map", "../../x"}, "--map takes a map's name, as the launch menu lists it, not a path\n"},
      {{"--map", ".."}, "--map takes a map's name, as the launch menu lists it, not a path\n"},
      {{"--objects", "/home/ann/towers"}, "--objects takes a set's name, as the launch menu lists it, not a path\n"},
      // ...and one settings.ini keeps as it is, shown printable.
      {{"--map", "Bay\tside"}, needs("--map", kKeptName, "Bay?side")},
      {{"--objects", "Towers "}, needs("--objects", kKeptName, "Towers ")},
  };
  for (const Case& c : cases) {
    const Parsed p = parse(c.args);
    EXPECT_FALSE(p.options.has_value()) << c.args[0];
    // Comparing the whole output also proves that there is a single message with nothing after it.
    EXPECT_EQ(p.errors, c.errors) << c.args[0];
  }
}

// A number is the whole value, in its range: no units, signs, exponents, spaces or
// missing fields; a code, an address or a name is one that can be used as given. The
// message names the option, what it takes and the value given.
TEST(Options, ValuesAreReadStrictly) {
  struct Case {
    std::string option;
    std::string value;
    std::string what;
  };
  // Many rows sit just past a limit: 1000000000.5 seconds, 999999 Hz, port 65536, scan code 100
  // (more than two hex digits), a five-digit poke offset. A hold from 3 to 1 is refused because it
  // would end before it starts. "Seventeen letters" has 17 characters with its space, one too
  // many.
  const std::vector<Case> cases = {
      {"--quit-after", "abc", kSeconds},        {"--quit-after", "5m", kSeconds},
      {"--quit-after", "-0.5", kSeconds},       {"--quit-after", "1e3", kSeconds},
      {"--quit-after", "1000000000.5", kSeconds}, {"--quit-after", ".", kSeconds},
      {"--quit-after", " 5", kSeconds},         {"--quit-after", "", kSeconds},
      {"--shot", "-1", kSeconds},               {"--shot", "1e12", kSeconds},
      {"--shot", "2.5.1", kSeconds},            {"--editor-quit", "-2", kSeconds},
      {"--editor-quit", "4s", kSeconds},
      {"--cpu-hz", "5000000xyz", kCpuHz},       {"--cpu-hz", "5e6", kCpuHz},
      {"--cpu-hz", "999999", kCpuHz},           {"--cpu-hz", "-5000000", kCpuHz},
      {"--cpu-hz", "+5000000", kCpuHz},         {"--cpu-hz", "1000000001", kCpuHz},
      {"--cpu-hz", "99999999999999999999999", kCpuHz}, {"--cpu-hz", "12000000.0", kCpuHz},
      {"--link-listen", "abc", kPort},          {"--link-listen", "65536", kPort},
      {"--link-listen", "-1", kPort},           {"--link-listen", "26989x", kPort},
      {"--link-listen", "99999999999999999999999", kPort}, {"--link-listen", "", kPort},
      {"--link-course", "5", "a course from 1 to 4"}, {"--link-course", "0", "a course from 1 to 4"},
      {"--link-course", "1.0", "a course from 1 to 4"},
      {"--link-connect", "host", kConnect},     {"--link-connect", "", kConnect},
      {"--link-connect", ":26989", kConnect},   {"--link-connect", "host:0", kConnect},
      {"--link-connect", "host:65536", kConnect}, {"--link-connect", "host:2698x", kConnect},
      {"--link-connect", "host:", kConnect},
      {"--link-delay", "10001", kDelay},        {"--link-delay", "1e999", kDelay},
      {"--link-delay", "-20", kDelay},          {"--link-delay", "nan", kDelay},
      {"--link-jitter", "7.5ms", kDelay},       {"--link-jitter", "1e300", kDelay},
      {"--key", "2.5", kKey},                   {"--key", "-2:1C", kKey},
      {"--key", "2:1G", kKey},                  {"--key", "2:100", kKey},
      {"--key", "2:", kKey},                    {"--key", "1:2:1C", kKey},
      {"--hold", "1:9D", kHold},                {"--hold", "1:-3:1D", kHold},
      {"--hold", "3:1:1D", kHold},              {"--hold", "1:3:xx", kHold},
      {"--poke", "39:2AD4", kPoke},             {"--poke", "-1:2AD4:03", kPoke},
      {"--poke", "39:12AD4:03", kPoke},         {"--poke", "39:2AD4:00003", kPoke},
      {"--poke", "39:2AD4:", kPoke},            {"--poke", "39:2AD4:0g", kPoke},
      {"--press", "-3:escape", kPress},         {"--press", "3s:escape", kPress},
      {"--press", "3:cntrl+escape", kPress},
      {"--editor-key", "2", kEditorTime},       {"--editor-key", "-1:s", kEditorTime},
      {"--editor-shot", "2", kEditorTime},      {"--editor-shot", "1e30:a.bmp", kEditorTime},
      {"--editor-shot", "3:", kEditorTime},
      {"--editor-mouse", "1:down:100", kMouse}, {"--editor-mouse", "1:drag:100,50", kMouse},
      {"--editor-mouse", "-1:down:1,2", kMouse}, {"--editor-mouse", "1:down:1x,2", kMouse},
      {"--editor-mouse", "1:down:1,2:middle", kMouse}, {"--editor-mouse", "1:down:1,2:right:3", kMouse},
      {"--editor-mouse", "1:down:1,1e9", kMouse},
      {"--online-join", "", "the code or invite link the friend sent, or lan"},
      {"--online-join", "hello", "the code or invite link the friend sent, or lan"},
      {"--online-server", "rooms.example.net", "a server's address, e.g. wss://rooms.example.net, or \"\" for none"},
      {"--wav", "", "a file's name"},           {"--dump-frame", "", "a file's name"},
      {"--player-name", "Zo\xC3\xAB", kName},
      {"--player-name", "Ann\tBo", kName},
      {"--player-name", "Seventeen letters", kName},
  };
  for (const Case& c : cases) {
    // Good flags stand on both sides, so a bad value in the middle must refuse the whole line, and
    // the flag after it must add no second message.
    const Parsed p = parse({"--no-launcher", c.option, c.value, "--mute"});
    EXPECT_FALSE(p.options.has_value()) << c.option << " " << c.value;
    EXPECT_EQ(p.errors, needs(c.option, c.what, c.value)) << c.option << " " << c.value;
  }
}

TEST(Options, NumbersAtTheEndsOfTheirRanges) {
  // Port 0 is good for listening, where a free port is picked, but --link-connect refuses it
  // above, as there has to be a port to connect to.
  EXPECT_EQ(ok({"--link-listen", "0"}).link_listen, 0);
  EXPECT_EQ(ok({"--link-listen", "65535"}).link_listen, 65535);
  // Leading zeros don't make the number octal, nor does the count of digits matter: 00080 is 80.
  EXPECT_EQ(ok({"--link-listen", "00080"}).link_listen, 80);
  EXPECT_EQ(ok({"--cpu-hz", "1000000"}).cpu_hz, 1000000u);
  EXPECT_EQ(ok({"--cpu-hz", "1000000000"}).cpu_hz, 1000000000u);
  EXPECT_EQ(ok({"--link-course", "1"}).link_course, 1);
  // An IPv6 address has colons of its own, so it comes in brackets and the port follows the
  // closing one.
  EXPECT_EQ(ok({"--link-connect", "[::1]:1"}).link_connect, "[::1]:1");
  EXPECT_EQ(ok({"--link-connect", "h:65535"}).link_connect, "h:65535");
  EXPECT_EQ(ok({"--quit-after", "0"}).quit_after, 0u);
  // The longest time is 1,000,000,000 s times 1,000,000,000 ns, or 10^18, which still fits in 64
  // bits.
  EXPECT_EQ(ok({"--quit-after", "1000000000"}).quit_after, 1'000'000'000'000'000'000u);
  // Decimal fractions are exact to the nanosecond, not the nearest double.
  EXPECT_EQ(ok({"--quit-after", "1.1"}).quit_after, 1'100'000'000u);
  EXPECT_EQ(ok({"--quit-after", "0.3"}).quit_after, 300'000'000u);
  EXPECT_EQ(ok({"--quit-after", ".5"}).quit_after, 500'000'000u);
  EXPECT_EQ(ok({"--quit-after", "2."}).quit_after, 2'000'000'000u);
  // Digits past the ninth are cut off, not rounded: 1.0000000019 s ends in 001 ns, where rounding
  // would give 002.
  EXPECT_EQ(ok({"--quit-after", "1.0000000019"}).quit_after, 1'000'000'001u);
  // Editor times are kept in milliseconds and cut in the same way: 4.2559 s is 4255 ms.
  EXPECT_EQ(ok({"--editor-quit", "4.2559"}).editor_script.quit_ms, 4255u);
  Options o = ok({"--link-delay", "10000", "--link-jitter", "0.25"});
  EXPECT_EQ(o.link_delay_ms, 10000.0);
  EXPECT_EQ(o.link_jitter_ms, 0.25);
  // A key option makes a press and a release from one code. The press has the high bit cleared and
  // the release has it set, so ff gives 0x7F and then 0xFF.
  o = ok({"--key", "1:ff", "--poke", "1:FFFF:FFFF", "--poke", "1:0:0"});
  EXPECT_EQ(o.keys[0].code, 0x7F);
  EXPECT_EQ(o.keys[1].code, 0xFF);
  EXPECT_EQ(o.pokes[0].offset, 0xFFFF);
  EXPECT_EQ(o.pokes[0].value, 0xFFFF);
  // The number of digits, not the size of the value, decides between byte and word: FFFF is a
  // word, and the single digit 0 is a byte.
  EXPECT_FALSE(o.pokes[0].byte);
  EXPECT_TRUE(o.pokes[1].byte);
  // A hold may end at the moment it starts, giving both events the same time. Mouse positions may
  // be negative, unlike times.
  o = ok({"--hold", "2:2:1D", "--editor-mouse", "1:move:-5.5,-0:right"});
  EXPECT_EQ(o.keys[0].at_ns, o.keys[1].at_ns);
  EXPECT_EQ(o.editor_script.mouse[0].x, -5.5f);
  EXPECT_EQ(o.editor_script.mouse[0].button, 3);
  // An empty address is a value of its own, meaning no server, and differs from leaving the option
  // out.
  EXPECT_EQ(ok({"--online-server", ""}).online_server, "");
  EXPECT_EQ(ok({"--online-join", "lan"}).online_code, "lan");
  // This name has 20 characters as typed, yet it passes: without the outer spaces, and with the
  // double space inside counted as one, it is 7 + 1 + 8 = 16, the limit. What is stored is still
  // the text as given.
  EXPECT_EQ(ok({"--player-name", "  Sixteen  letters! "}).player_name, "  Sixteen  letters! ");
  EXPECT_EQ(ok({"--player-name", ""}).player_name, "");
}

// Two options that each choose how the run starts: the first error, naming both.
TEST(Options, OptionsThatCantGoTogether) {
  const std::string link = "zolta2026://join/ZOLTA-AB23";
  // Each row holds two ways of starting the run. Even --online-lan-host with --online-host counts
  // as a conflict, although both of them host a race.
  const std::vector<std::vector<std::string>> cases = {
      {"--online-host", "--online-join", "ZOLTA-AB23"},
      {"--online-join", "lan", "--online-host"},
      {"--online-lan-host", "--online-host"},
      {"--online-lan-host", "--online-join", "lan"},
      {"--link-listen", "26989", "--link-connect", "h:26989"},
      {"--link-connect", "h:26989", "--online-host"},
      {"--online-join", "lan", "--link-listen", "0"},
      {link, "--online-host"},
      {"--link-listen", "0", link},
      {"--dump-frame", "t.bmp", "--online-host"},
      {"--object-editor", "--online-screen"},
      {"--online-screen", "--dump-frame", "t.bmp"},
      {"--object-editor", "towers", "--link-connect", "h:1"},
  };
  for (const auto& args : cases) {
    const std::string& first = args[0];
    // Finds the second option by skipping values such as "lan" or "h:26989", which start with
    // neither prefix. Each row has a second option, so the search finds one before the end and can
    // be read from directly.
    const std::string& second = *std::find_if(args.begin() + 1, args.end(), [](const std::string& a) {
      return a.starts_with("--") || a.starts_with("zolta2026://");
    });
    const Parsed p = parse(args);
    EXPECT_FALSE(p.options.has_value()) << first << " " << second;
    // The two are named in the order they were typed, and an invite link is named by its full
    // text.
    EXPECT_EQ(p.errors, first + " and " + second + " can't go together: choose one\n");
  }
  // The same choice again: the later value stands.
  EXPECT_EQ(ok({"--online-join", "lan", "--online-join", "ZOLTA-AB23"}).online_code, "ZOLTA-AB23");
  // Links follow the same rule as options: the second link replaces the first without a conflict.
  EXPECT_EQ(ok({"zolta2026://a1", link}).invite, link);
  EXPECT_EQ(ok({"--link-listen", "1", "--link-listen", "2"}).link_listen, 2);
}

TEST(Options, ValuesAreTakenWhateverTheyLookLike) {
  // An option that needs a value takes the next argument whatever it is, so this plays a map
  // called "--fps" and sets no frame rate.
  const Options o = ok({"--map", "--fps", "--objects", "original", "--game", "/g/Z\xC3\xA9", "--wav", "-",
                        "--online-server", "wss://a", "--player-name", "  Bo  ", "--dump-frame", "t.bmp"});
  EXPECT_EQ(o.map, "--fps");
  EXPECT_EQ(o.objects, "original");
  // The two bytes of the accented letter must come through the path unchanged.
  EXPECT_EQ(o.game->string(), "/g/Z\xC3\xA9");
  EXPECT_EQ(o.wav, "-");
  EXPECT_EQ(o.online_server, "wss://a");
  // The spaces around a player's name are kept, whereas the names for --map and --objects are
  // refused when they have spaces at either end.
  EXPECT_EQ(o.player_name, "  Bo  ");
  EXPECT_EQ(o.dump_frame, "t.bmp");
}

TEST(Options, FlagsAndSound) {
  // --no-sound writes 0 for both effects and music at its place on the line. A later --effects
  // adlib therefore brings back the effects as 2, while the music stays at 0; in the other order
  // both end at 0.
  Options o = ok({"--no-sound", "--effects", "adlib"});
  EXPECT_EQ(o.effects, 2);
  EXPECT_EQ(o.music, 0);
  o = ok({"--effects", "adlib", "--no-sound"});
  EXPECT_EQ(o.effects, 0);
  EXPECT_EQ(o.music, 0);
  // --online-lan-host is stored as hosting plus the code "lan", the same code that --online-join
  // takes for a LAN race.
  o = ok({"--online-lan-host", "--mute", "--link-manual", "--joystick", "--launcher"});
  EXPECT_TRUE(o.online_host && o.mute && o.link_manual);
  EXPECT_EQ(o.online_code, "lan");
  EXPECT_EQ(o.joystick, true);
  EXPECT_EQ(o.launcher, true);
  EXPECT_TRUE(ok({"--online-screen"}).online_screen);
}

TEST(Options, CpuClockAndLinkValues) {
  EXPECT_EQ(ok({"--cpu-hz", "12000000"}).cpu_hz, 12000000u);
  Options o = ok({"--link-course", "4", "--link-delay", "20", "--link-jitter", "7.5", "--link-connect",
                  "10.0.0.1:26989"});
  // A course of 4 is the top of its range. The delay and the jitter are kept as milliseconds with
  // their fraction, so 7.5 is not rounded.
  EXPECT_EQ(o.link_course, 4);
  EXPECT_EQ(o.link_delay_ms, 20.0);
  EXPECT_EQ(o.link_jitter_ms, 7.5);
  EXPECT_EQ(o.link_connect, "10.0.0.1:26989");
}

TEST(Options, ScriptedKeysPressesAndPokes) {
  // The options are given out of time order on purpose: the lists they fill must come out sorted
  // by time, however the line was written.
  const Options o = ok({"--key", "2.5:1C", "--hold", "1:3:9D", "--press", "40:Ctrl+H", "--press", "12:alt+q",
                        "--press", "3:escape", "--poke", "39:2AD4:03", "--poke", "39:8156:0003", "--shot", "9",
                        "--shot", "2", "--quit-after", "60.5"});
  // Two options make four events, merged by time: the hold presses at 1 s and releases at 3 s, and
  // the key presses at 2.5 s and releases 100 ms later, at 2.6 s, inside the hold.
  ASSERT_EQ(o.keys.size(), 4u);
  EXPECT_EQ(o.keys[0].at_ns, 1'000'000'000u);
  // The hold was given as 9D, already a release code; its press still comes out as 0x1D and its
  // release as 0x9D.
  EXPECT_EQ(o.keys[0].code, 0x1D);
  EXPECT_EQ(o.keys[1].at_ns, 2'500'000'000u);
  EXPECT_EQ(o.keys[1].code, 0x1C);
  EXPECT_EQ(o.keys[2].at_ns, 2'600'000'000u);
  EXPECT_EQ(o.keys[2].code, 0x9C);
  EXPECT_EQ(o.keys[3].at_ns, 3'000'000'000u);
  EXPECT_EQ(o.keys[3].code, 0x9D);

  ASSERT_EQ(o.presses.size(), 3u);
  EXPECT_EQ(o.presses[0].at_ns, 3'000'000'000u);
  // Presses carry SDL scancodes, since they go through the window as a player's would; the keys
  // above carry the PC's own scan codes.
  EXPECT_EQ(o.presses[0].scancode, static_cast<uint32_t>(SDL_SCANCODE_ESCAPE));
  EXPECT_EQ(o.presses[0].mod, 0);
  EXPECT_EQ(o.presses[1].scancode, static_cast<uint32_t>(SDL_SCANCODE_Q));
  // The modifiers are SDL's bits: 0x0100 is the left Alt and 0x0040 the left Ctrl. Upper and lower
  // case in the names make no difference, as Ctrl+H shows.
  EXPECT_EQ(o.presses[1].mod, 0x0100);
  EXPECT_EQ(o.presses[2].at_ns, 40'000'000'000u);
  EXPECT_EQ(o.presses[2].scancode, static_cast<uint32_t>(SDL_SCANCODE_H));
  EXPECT_EQ(o.presses[2].mod, 0x0040);

  ASSERT_EQ(o.pokes.size(), 2u);
  EXPECT_EQ(o.pokes[0].offset, 0x2AD4);
  // "03" and "0003" have the same value but not the same width: the first is written as one byte,
  // the second as a word.
  EXPECT_EQ(o.pokes[0].value, 0x03);
  EXPECT_TRUE(o.pokes[0].byte);
  EXPECT_EQ(o.pokes[1].offset, 0x8156);
  EXPECT_FALSE(o.pokes[1].byte);  // stable: the command line's order at equal times

  // The shots were given as 9 and then 2, and are sorted as well.
  EXPECT_EQ(o.shots, (std::vector<uint64_t>{2'000'000'000u, 9'000'000'000u}));
  EXPECT_EQ(o.quit_after, 60'500'000'000u);
}

TEST(Options, EditorScriptAndHiddenEntries) {
  // The value of --object-editor is optional: an argument that looks like an option is not taken
  // as the set's name, so --help keeps its own meaning. An empty string records that the editor
  // was asked for without a name.
  Options o = ok({"--object-editor", "--help"});
  EXPECT_EQ(o.object_editor, "");
  EXPECT_TRUE(o.help);
  o = ok({"--object-editor", "towers"});
  EXPECT_EQ(o.object_editor, "towers");
  o = ok({"--object-editor"});
  EXPECT_EQ(o.object_editor, "");

  o = ok({"--editor-key", "2:ctrl+shift+s", "--editor-key", "0.5:Return", "--editor-mouse", "1:down:100,50",
          "--editor-mouse", "1.5:move:10.5,20:right", "--editor-shot", "3:out.bmp", "--editor-quit", "4.25",
          "--editor-key", "1:alt+x"});
  // Unlike the game's keys, the editor's are not sorted: the entry for 2 s stays ahead of the one
  // for 0.5 s, so whoever plays them must not rely on rising times.
  ASSERT_EQ(o.editor_script.keys.size(), 3u);  // command-line order
  EXPECT_EQ(o.editor_script.keys[0].at_ms, 2000u);
  EXPECT_EQ(o.editor_script.keys[0].key, static_cast<uint32_t>(SDLK_s));
  // Ctrl and Shift together are 0x0040 + 0x0001 = 0x0041. The key itself is stored as an SDL
  // keycode, not as a scancode.
  EXPECT_EQ(o.editor_script.keys[0].mod, 0x0041);
  EXPECT_EQ(o.editor_script.keys[1].key, static_cast<uint32_t>(SDLK_RETURN));
  EXPECT_EQ(o.editor_script.keys[2].mod, 0x0100);
  ASSERT_EQ(o.editor_script.mouse.size(), 2u);
  EXPECT_EQ(o.editor_script.mouse[0].at_ms, 1000u);
  // The kind is a number: 0 for down and 2 for move.
  EXPECT_EQ(o.editor_script.mouse[0].kind, 0);
  EXPECT_EQ(o.editor_script.mouse[0].x, 100.0f);
  EXPECT_EQ(o.editor_script.mouse[0].y, 50.0f);
  // With no button named it is 1, SDL's left button; ":right" gives 3.
  EXPECT_EQ(o.editor_script.mouse[0].button, 1);
  EXPECT_EQ(o.editor_script.mouse[1].kind, 2);
  EXPECT_EQ(o.editor_script.mouse[1].x, 10.5f);
  EXPECT_EQ(o.editor_script.mouse[1].button, 3);
  ASSERT_EQ(o.editor_script.shots.size(), 1u);
  // The part before the colon becomes milliseconds, 3 s being 3000, and the part after it is the
  // file's name.
  EXPECT_EQ(o.editor_script.shots[0], (std::pair<uint64_t, std::string>{3000, "out.bmp"}));
  EXPECT_EQ(o.editor_script.quit_ms, 4250u);
}

// Whatever the desktop opened with the scheme (in any case, broken or not) is the link to
// join: the online screen says what is wrong with one that holds no invite.
TEST(Options, AppLinksAreInvites) {
  // The scheme matches in upper case too, and without the two slashes. The link is stored exactly
  // as typed, with nothing put right.
  for (const char* link : {"zolta2026://x", "zolta2026://", "ZOLTA2026://join/ZOLTA-AB23", "zolta2026:join/X"}) {
    EXPECT_EQ(ok({link}).invite, link);
  }
  Options o = ok({"zolta2026://x"});
  // A link may stand anywhere among the options, and of two links the later one is kept.
  o = ok({"zolta2026://first", "--mute", "zolta2026://join/ABCD"});
  EXPECT_EQ(o.invite, "zolta2026://join/ABCD");
}

// The copy started to join an invite runs with the game folder in use, as an absolute
// path, and this command line's server and one-run settings as given and in their
// order (a later one still overrides an earlier one there); the mode, the test script,
// the development link and the link itself stay behind.
TEST(Options, ACopyForAnInviteKeepsTheGameServerAndOneRunSettings) {
  // This line mixes nearly every setting with things that must not be passed on: a test press,
  // hosting, a course, a quit time, a WAV file and a shot. Both --fps and the joystick flags
  // appear twice with opposite values.
  const Options o = ok({"--game", "elsewhere", "--no-launcher", "--online-server", "ws://relay:8080", "--fps",
                        "original", "--press", "1:return", "--no-sound", "--player-name", "Ann", "--online-host",
                        "--pc", "286", "--cpu-hz", "2000000", "--map", "Bayside", "--link-course", "2",
                        "--objects", "original", "--freeways", "off", "--quit-after",
                        "4", "--no-joystick", "--mute", "--effects", "adlib", "--graphics", "mac",
                        "--music", "pc98", "--driving", "improved", "--lane-centering", "on", "--joystick",
                        "--scaling", "smooth", "--resolution", "original", "--skyline", "painted", "--depth-buffer",
                        "off", "--dither", "on", "--freeway-traffic", "original", "--draw-distance", "extended",
                        "--wav", "out.wav", "--shot", "2", "--fps", "smooth"});
  // Both --fps entries stay, "original" first and "smooth" last, so the copy ends up with smooth
  // just as this run does. --game is missing here because invite_copy_args puts the folder in
  // front itself.
  const std::vector<std::string> carried = {
      "--online-server", "ws://relay:8080", "--fps", "original", "--no-sound", "--player-name", "Ann",
      "--pc", "286", "--cpu-hz", "2000000", "--map", "Bayside", "--objects", "original", "--freeways", "off",
      "--no-joystick", "--effects", "adlib", "--graphics", "mac", "--music", "pc98", "--driving", "improved",
      "--lane-centering", "on", "--joystick", "--scaling", "smooth", "--resolution", "original", "--skyline",
      "painted", "--depth-buffer", "off", "--dither", "on", "--freeway-traffic", "original", "--draw-distance",
      "extended", "--fps", "smooth"};
  EXPECT_EQ(o.carried, carried);
  // These start the run in other ways and hold no settings, so nothing at all is carried from
  // them.
  const std::vector<std::vector<std::string>> other_starts = {
      {"--link-listen", "9", "--link-delay", "5", "--link-manual"}, {"--online-join", "lan"},
      {"zolta2026://join/ZOLTA-AB23"}, {"--object-editor"}, {"--online-screen"}, {"--dump-frame", "t.bmp"}};
  for (const auto& args : other_starts) EXPECT_EQ(ok(args).carried, std::vector<std::string>{}) << args[0];

  const std::filesystem::path here = std::filesystem::current_path();
  // The folder passed in here is used, not the "elsewhere" of the command line. It is made
  // absolute from the current folder and its "games/.." part is resolved, although the test
  // creates neither folder.
  std::vector<std::string> args = invite_copy_args(o, "games/../Game");
  // Guards the two lookups below and the iterator two places past the start, which would be out of
  // range on a shorter list.
  ASSERT_GE(args.size(), 2u);
  EXPECT_EQ(args[0], "--game");
  EXPECT_EQ(args[1], (here / "Game").string());
  EXPECT_EQ(std::vector<std::string>(args.begin() + 2, args.end()), carried);
  // An absolute folder stays as it is, and with nothing carried the list is just the --game pair.
  EXPECT_EQ(invite_copy_args(ok({}), "/games/Game"), (std::vector<std::string>{"--game", "/games/Game"}));
  // With no folder known, --game is left out altogether rather than passed with an empty value.
  EXPECT_EQ(invite_copy_args(ok({"--music", "off"}), ""), (std::vector<std::string>{"--music", "off"}));
}

}  // namespace
}  // namespace zolta
