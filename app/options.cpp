/*
 * Turns the command line into an Options, or prints the reason to stderr and gives nothing.
 * parse_args takes the arguments in order and tries each as an invite link, a flag, the object
 * editor and last a name in the table of options with values. A handler from that table checks its
 * value in full before storing it, and its Outcome decides whether the generic message with the
 * usage text is still to be printed. Two records are kept along the way: which argument chose how
 * the run starts, and which ones a copy started for an invite must get too. The timed script lists
 * are sorted at the end.
 */
#include "app/options.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include <SDL.h>

#include "app/option_numbers.h"
#include "assets/paths.h"
#include "assets/printable.h"
#include "net/invite.h"
#include "net/server_url.h"
#include "platform/settings.h"

namespace zolta {
namespace {

// What became of an option's value: taken, refused with the generic message, or
// refused with the option's own message, which is already written.
enum class Outcome { taken, invalid, reported };

// The longest time a test script reaches, in seconds (about 31 years): any time of
// it, and a tap's release after it, fits in nanoseconds.
constexpr uint64_t kMaxScriptSeconds = 1'000'000'000;
// The message in cpu_hz_option spells out both bounds, so they change together.
constexpr uint64_t kMinCpuHz = 1'000'000;
constexpr uint64_t kMaxCpuHz = 1'000'000'000;
// How long a --key tap is held: 0.1 s from press to release.
constexpr uint64_t kTapNs = 100'000'000;
// The largest window coordinate a scripted mouse event takes, either side of zero.
constexpr double kMaxMouseCoordinate = 100'000;

// The option's own refusal: what its value needs, and the value given.
Outcome needs(const char* option, const char* what, std::string_view value) {
  // The value is a view that needn't end in a null, so its length is passed along; plain %s could
  // read past it.
  std::fprintf(stderr, "%s needs %s (not \"%.*s\")\n", option, what, static_cast<int>(value.size()), value.data());
  return Outcome::reported;
}

// A script time in seconds as nanoseconds (`decimals` 9) or milliseconds (3).
std::optional<uint64_t> script_time(std::string_view text, int decimals) {
  return fixed_point(text, decimals, kMaxScriptSeconds);
}

// Repeats kMaxScriptSeconds in words; a new limit has to be written here as well.
constexpr const char* kSeconds = "seconds from 0 to 1000000000, e.g. 2.5";

// A time option: its value in nanoseconds (or milliseconds) into `out`.
Outcome time_option(uint64_t& out, int decimals, const char* option, std::string_view value) {
  const std::optional<uint64_t> at = script_time(value, decimals);
  // On a refusal out keeps its old value.
  if (!at) return needs(option, kSeconds, value);
  out = *at;
  return Outcome::taken;
}

Outcome link_delay_option(double& field, const char* option, std::string_view value) {
  // Six decimals of a millisecond make this a count of nanoseconds: "150" is read as 150000000,
  // and the division below turns it back into 150.0. Finer digits are dropped.
  const std::optional<uint64_t> ns = fixed_point(value, 6, static_cast<uint64_t>(kMaxLinkDelayMs));
  if (!ns) return needs(option, "milliseconds from 0 to 10000, e.g. 150", value);
  field = static_cast<double>(*ns) / 1e6;
  return Outcome::taken;
}

template <size_t N>
int word_index(const std::array<std::string_view, N>& words, std::string_view value) {
  // The match is exact, so case counts and a shortened word isn't found.
  for (size_t i = 0; i < N; ++i) {
    if (words[i] == value) return static_cast<int>(i);
  }
  return -1;
}

// A word option: the index of the value among `words`, or the generic refusal.
template <size_t N>
Outcome choose(std::optional<int32_t>& field, const std::array<std::string_view, N>& words,
               std::string_view value) {
  const int i = word_index(words, value);
  if (i < 0) return Outcome::invalid;
  // The position in the list is what gets stored, so reordering a list of words changes what each
  // word sets: "286" is 1 for --pc because it comes second.
  field = i;
  return Outcome::taken;
}

Outcome choose_bool(std::optional<bool>& field, std::string_view when_true, std::string_view when_false,
                    std::string_view value) {
  if (value == when_true) field = true;
  else if (value == when_false) field = false;
  else return Outcome::invalid;
  return Outcome::taken;
}

// For messages that don't quote the value. The text must bring its own line end, as fputs adds
// none.
Outcome report(const char* message) {
  std::fputs(message, stderr);
  return Outcome::reported;
}

template <size_t N>
Outcome choose_or_report(std::optional<int32_t>& field, const std::array<std::string_view, N>& words,
                         std::string_view value, const char* message) {
  // Replaces the generic refusal, and the usage text that goes with it, by the option's own list
  // of words.
  return choose(field, words, value) == Outcome::taken ? Outcome::taken : report(message);
}

// The fields of a value split at every ":".
std::vector<std::string_view> colon_fields(std::string_view value) {
  std::vector<std::string_view> fields;
  for (size_t from = 0;;) {
    const size_t colon = value.find(':', from);
    // Without a further colon, colon is npos and the count reaches past the end, so substr takes
    // the rest. "2.5:1C" gives "2.5" and "1C"; a trailing colon gives an empty last field, and an
    // empty value gives one empty field. The result is therefore never empty.
    fields.push_back(value.substr(from, colon - from));
    if (colon == std::string_view::npos) return fields;
    from = colon + 1;
  }
}

Outcome key_option(Options& o, const char* option, std::string_view value) {
  const std::vector<std::string_view> f = colon_fields(value);
  // The number of fields is tested before any is indexed. A wrong count leaves both values unset
  // and ends in the same refusal as a bad time or code.
  const std::optional<uint64_t> at = f.size() == 2 ? script_time(f[0], 9) : std::nullopt;
  const std::optional<uint64_t> code = f.size() == 2 ? hex_number(f[1], 2) : std::nullopt;
  if (!at || !code) return needs(option, "T:SC, seconds and a scan code in hex, e.g. 2.5:1C", value);
  // A tap becomes two events, the scan code with its top bit clear for the press and set for the
  // release. "2.5:1C" gives 1C at 2500000000 ns and 9C at 2600000000 ns. The top bit of the given
  // code doesn't matter, so 9C would do the same.
  o.keys.push_back({*at, static_cast<uint8_t>(*code & 0x7F)});
  o.keys.push_back({*at + kTapNs, static_cast<uint8_t>(*code | 0x80)});
  return Outcome::taken;
}

Outcome hold_option(Options& o, const char* option, std::string_view value) {
  const std::vector<std::string_view> f = colon_fields(value);
  const std::optional<uint64_t> from = f.size() == 3 ? script_time(f[0], 9) : std::nullopt;
  const std::optional<uint64_t> to = f.size() == 3 ? script_time(f[1], 9) : std::nullopt;
  const std::optional<uint64_t> code = f.size() == 3 ? hex_number(f[2], 2) : std::nullopt;
  // The end may equal the start but not come before it, so a release never precedes its press.
  if (!from || !to || *to < *from || !code) {
    return needs(option, "A:B:SC, seconds from A to B and a scan code in hex, e.g. 1:3:1D", value);
  }
  // Pushed before the release: when both have the same time, the stable sort in parse_args keeps
  // this order.
  o.keys.push_back({*from, static_cast<uint8_t>(*code & 0x7F)});
  o.keys.push_back({*to, static_cast<uint8_t>(*code | 0x80)});
  return Outcome::taken;
}

// The modifier bit of a word before a "+" of --press (any case), or 0 for none.
uint16_t press_modifier(std::string_view word) {
  std::string lower(word);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (lower == "ctrl") return 0x0040;
  if (lower == "alt") return 0x0100;
  if (lower == "shift") return 0x0001;
  return 0;
}

Outcome press_option(Options& o, std::string_view value) {
  const size_t colon = value.find(':');
  // Without a colon the keys are empty and the whole value is tried as the time; the empty key
  // name then finds no scan code, so the value is refused.
  const std::string_view keys = colon == std::string_view::npos ? std::string_view{} : value.substr(colon + 1);
  const std::optional<uint64_t> at = script_time(value.substr(0, colon), 9);
  uint16_t mod = 0;
  // Gathers the result for the time and for each modifier, so that one test after the loop refuses
  // them all with one message.
  bool known = at.has_value();
  size_t pos = 0;
  // Each "+" with something after it ends a modifier. A "+" at the very end belongs to the key's
  // name, so "ctrl+keypad +" is read as ctrl with the key "keypad +". In "40:ctrl+h" the loop runs
  // once and leaves pos at the "h".
  for (size_t plus = keys.find('+'); plus != std::string_view::npos && plus + 1 < keys.size();
       plus = keys.find('+', pos)) {
    const uint16_t bit = press_modifier(keys.substr(pos, plus - pos));
    known = known && bit != 0;
    mod |= bit;
    pos = plus + 1;
  }
  // Copied because SDL takes a null-terminated name, which a view into the value doesn't promise.
  const std::string name(keys.substr(pos));
  const SDL_Scancode scancode = SDL_GetScancodeFromName(name.c_str());
  if (!known || scancode == SDL_SCANCODE_UNKNOWN) return needs("--press", "T:KEYS, e.g. 40:ctrl+h", value);
  o.presses.push_back({*at, static_cast<uint32_t>(scancode), mod});
  return Outcome::taken;
}

Outcome poke_option(Options& o, std::string_view value) {
  const std::vector<std::string_view> f = colon_fields(value);
  const std::optional<uint64_t> at = f.size() == 3 ? script_time(f[0], 9) : std::nullopt;
  const std::optional<uint64_t> offset = f.size() == 3 ? hex_number(f[1], 4) : std::nullopt;
  const std::optional<uint64_t> word = f.size() == 3 ? hex_number(f[2], 4) : std::nullopt;
  if (!at || !offset || !word) {
    return needs("--poke",
                 "T:OFF:VAL, seconds and hex: a byte VAL in two digits, a word in four, e.g. 39:2AD4:03", value);
  }
  // The number of digits typed chooses the width, not the size of the value: "03" sets the last
  // field to true for a byte, while "0003" is the same number written as a word. Three digits
  // count as a word too.
  o.pokes.push_back({*at, static_cast<uint16_t>(*offset), static_cast<uint16_t>(*word), f[2].size() < 3});
  return Outcome::taken;
}

Outcome editor_key_option(Options& o, const char* option, std::string_view value) {
  const size_t colon = value.find(':');
  // Editor script times are in milliseconds, unlike the nanoseconds of --key and --press: "2.5" is
  // stored as 2500.
  const std::optional<uint64_t> at =
      colon == std::string_view::npos ? std::nullopt : script_time(value.substr(0, colon), 3);
  if (!at) return needs(option, "T:VALUE, T in seconds", value);
  std::string_view keys = value.substr(colon + 1);
  uint16_t mod = 0;
  for (const auto& [prefix, bit] : {std::pair<std::string_view, uint16_t>{"ctrl+", 0x0040}, {"shift+", 0x0001},
                                    {"alt+", 0x0100}}) {
    // The prefixes come off in the order of this list and in lower case only. "ctrl+shift+s" sets
    // 0x0040 and then 0x0001, which makes 0x0041, and leaves "s" as the key's name.
    while (keys.starts_with(prefix)) {
      mod |= bit;
      keys.remove_prefix(prefix.size());
    }
  }
  const std::string name(keys);
  const SDL_Keycode key = SDL_GetKeyFromName(name.c_str());
  if (key == SDLK_UNKNOWN) {
    std::fprintf(stderr, "--editor-key: no key called %s\n", name.c_str());
    return Outcome::reported;
  }
  o.editor_script.keys.push_back({*at, static_cast<uint32_t>(key), mod});
  return Outcome::taken;
}

Outcome editor_shot_option(Options& o, const char* option, std::string_view value) {
  const size_t colon = value.find(':');
  const std::optional<uint64_t> at =
      colon == std::string_view::npos ? std::nullopt : script_time(value.substr(0, colon), 3);
  // A missing colon has already left at unset, so colon + 1 is worked out only for a real
  // position. A colon with nothing after it is refused, since the shot needs a name.
  if (!at || colon + 1 == value.size()) return needs(option, "T:VALUE, T in seconds", value);
  // Only the first colon divides the value, so the name may hold more of them: "1.5:C:/a.bmp" is
  // the file C:/a.bmp at 1500 ms.
  o.editor_script.shots.emplace_back(*at, std::string(value.substr(colon + 1)));
  return Outcome::taken;
}

Outcome editor_mouse_option(Options& o, std::string_view value) {
  // Each field ends at a ":" or ","; the appended ":" ends the last one.
  const std::string text = std::string(value) + ":";
  std::vector<std::string_view> parts;
  size_t from = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == ':' || text[i] == ',') {
      // The parts are views into text, so text has to stay alive and unchanged until the last of
      // them is read.
      parts.push_back(std::string_view(text).substr(from, i - from));
      from = i + 1;
    }
  }
  // Settles the number of parts before any is indexed. "2:down:10,20" makes four, and a fifth is
  // accepted only if it is "right".
  const bool fits = parts.size() == 4 || (parts.size() == 5 && parts[4] == "right");
  // The kind is the word's position: 0 for down, 1 for up, 2 for move. It is -1 for a wrong shape
  // too, and that keeps the reads of the other parts below from running.
  const int kind = fits ? word_index(std::array<std::string_view, 3>{"down", "up", "move"}, parts[1]) : -1;
  const std::optional<uint64_t> at = kind >= 0 ? script_time(parts[0], 3) : std::nullopt;
  const std::optional<double> x = kind >= 0 ? signed_decimal(parts[2], kMaxMouseCoordinate) : std::nullopt;
  const std::optional<double> y = kind >= 0 ? signed_decimal(parts[3], kMaxMouseCoordinate) : std::nullopt;
  if (!at || !x || !y) return needs("--editor-mouse", "T:down|up|move:X,Y[:right]", value);
  EditorScript::Mouse m;
  m.at_ms = *at;
  m.kind = kind;
  m.x = static_cast<float>(*x);
  m.y = static_cast<float>(*y);
  // SDL's button numbers: 1 is the left button and 3 the right.
  m.button = parts.size() == 5 ? 3 : 1;
  o.editor_script.mouse.push_back(m);
  return Outcome::taken;
}

Outcome cpu_hz_option(Options& o, std::string_view value) {
  const std::optional<uint64_t> hz = whole_number(value, kMinCpuHz, kMaxCpuHz);
  if (!hz) return needs("--cpu-hz", "a whole number of Hz from 1000000 to 1000000000, e.g. 12000000", value);
  o.cpu_hz = *hz;
  return Outcome::taken;
}

Outcome link_listen_option(Options& o, std::string_view value) {
  const std::optional<uint64_t> port = whole_number(value, 0, 65535);
  if (!port) {
    return needs("--link-listen", "a port from 0 to 65535, where 0 picks a free one and the log names it", value);
  }
  o.link_listen = static_cast<uint16_t>(*port);
  return Outcome::taken;
}

Outcome link_connect_option(Options& o, std::string_view value) {
  // The last colon is taken, so a host that contains colons itself keeps them and only the final
  // field is read as the port. A colon at position 0 means there is no host.
  const size_t colon = value.rfind(':');
  if (colon == 0 || colon == std::string_view::npos || !whole_number(value.substr(colon + 1), 1, 65535)) {
    return needs("--link-connect", "HOST:PORT, with a port from 1 to 65535, e.g. 192.168.1.20:26989", value);
  }
  // Kept as one text, port included; the parts were split only to check them.
  o.link_connect = std::string(value);
  return Outcome::taken;
}

Outcome link_course_option(Options& o, std::string_view value) {
  const std::optional<uint64_t> course = whole_number(value, 1, 4);
  if (!course) return needs("--link-course", "a course from 1 to 4", value);
  o.link_course = static_cast<int32_t>(*course);
  return Outcome::taken;
}

// A rooms server's address, or the empty text for none in this run.
Outcome online_server_option(Options& o, std::string_view value) {
  // An empty value skips the parser, which is how "no server" gets through. What is stored is the
  // text as typed, not the parsed address.
  if (!value.empty() && !net::parse_server_url(value)) {
    return needs("--online-server", "a server's address, e.g. wss://rooms.example.net, or \"\" for none", value);
  }
  o.online_server = std::string(value);
  return Outcome::taken;
}

Outcome online_join_option(Options& o, std::string_view value) {
  // "lan" is let through by name because it isn't an invite; --online-lan-host stores the same
  // word in online_code.
  if (value != "lan" && !net::parse_invite(value)) {
    return needs("--online-join", "the code or invite link the friend sent, or lan", value);
  }
  o.online_code = std::string(value);
  return Outcome::taken;
}

// A name as the other player will see it: printable ASCII, at most 16 characters once
// the spaces around it and the repeats of a space are left out.
Outcome player_name_option(Options& o, std::string_view value) {
  if (!is_player_name(value)) {
    return needs("--player-name", "at most 16 characters: letters A-Z, digits, spaces and punctuation", value);
  }
  // Stored as typed: spaces around the name are not removed here.
  o.player_name = std::string(value);
  return Outcome::taken;
}

using Handler = std::function<Outcome(Options&, const char*, std::string_view)>;

// A file to write: any name but the empty one.
Handler file_to_write(std::optional<std::string> Options::*field) {
  // The pointer to the member is captured, so one function serves each option that fills a text
  // field of Options this way.
  return [field](Options& o, const char* option, std::string_view v) {
    if (v.empty()) return needs(option, "a file's name", v);
    o.*field = std::string(v);
    return Outcome::taken;
  };
}

// A map or object set is named, as the launch menu lists it: a path would reach
// another folder, and a name settings.ini can't keep as it is would be another name there.
Handler file_name(std::optional<std::string> Options::*field, const char* message) {
  return [field, message](Options& o, const char* option, std::string_view v) {
    // There are two separate refusals: text that isn't a bare name gets the option's fixed
    // message, while a name that settings.ini would change is quoted back through shown_text. The
    // handler keeps message as a bare pointer and lives in a static table, so it must be given a
    // string literal.
    if (!setting_is_name(v)) return report(message);
    if (!setting_keeps_name(v)) {
      return needs(option, "a name without control characters or spaces at either end", shown_text(v, kQuotedBytes));
    }
    o.*field = std::string(v);
    return Outcome::taken;
  };
}

// Every option that takes a value, with what it does with the value.
const std::vector<std::pair<std::string_view, Handler>>& value_options() {
  // Built on the first call and shared by later ones. parse_args searches it from the top for an
  // exact name, so a name may appear only once to have an effect.
  static const std::vector<std::pair<std::string_view, Handler>> kOptions = {
      {"--game",
       [](Options& o, const char*, std::string_view v) {
         o.game = path_from_utf8(v);
         return Outcome::taken;
       }},
      {"--dump-frame", file_to_write(&Options::dump_frame)},
      {"--cpu-hz", [](Options& o, const char*, std::string_view v) { return cpu_hz_option(o, v); }},
      {"--fps",
       [](Options& o, const char*, std::string_view v) {
         return choose(o.frame_rate, std::array<std::string_view, 2>{"smooth", "original"}, v);
       }},
      {"--pc",
       [](Options& o, const char*, std::string_view v) {
         return choose(o.pc, std::array<std::string_view, 2>{"fast", "286"}, v);
       }},
      {"--draw-distance",
       [](Options& o, const char*, std::string_view v) {
         return choose(o.draw_distance, std::array<std::string_view, 3>{"original", "extended", "maximum"}, v);
       }},
      {"--key", [](Options& o, const char* opt, std::string_view v) { return key_option(o, opt, v); }},
      {"--hold", [](Options& o, const char* opt, std::string_view v) { return hold_option(o, opt, v); }},
      {"--shot",
       [](Options& o, const char* opt, std::string_view v) {
         uint64_t at = 0;
         const Outcome outcome = time_option(at, 9, opt, v);
         if (outcome == Outcome::taken) o.shots.push_back(at);
         return outcome;
       }},
      {"--quit-after",
       [](Options& o, const char* opt, std::string_view v) {
         uint64_t at = 0;
         const Outcome outcome = time_option(at, 9, opt, v);
         if (outcome == Outcome::taken) o.quit_after = at;
         return outcome;
       }},
      {"--press", [](Options& o, const char*, std::string_view v) { return press_option(o, v); }},
      {"--poke", [](Options& o, const char*, std::string_view v) { return poke_option(o, v); }},
      {"--wav", file_to_write(&Options::wav)},
      {"--effects",
       [](Options& o, const char*, std::string_view v) {
         return choose_or_report(o.effects, kNames.effects, v, "--effects: off, speaker, adlib or mac\n");
       }},
      {"--music",
       [](Options& o, const char*, std::string_view v) {
         return choose_or_report(o.music, kNames.music, v, "--music: off, original or pc98\n");
       }},
      {"--graphics",
       [](Options& o, const char*, std::string_view v) {
         return choose_or_report(o.graphics, kNames.graphics, v, "--graphics: dos, pc98 or mac\n");
       }},
      {"--scaling",
       [](Options& o, const char*, std::string_view v) {
         return choose(o.scaling, std::array<std::string_view, 2>{"sharp", "smooth"}, v);
       }},
      {"--resolution",
       [](Options& o, const char*, std::string_view v) {
         return choose(o.view_resolution, std::array<std::string_view, 2>{"display", "original"}, v);
       }},
      {"--skyline",
       [](Options& o, const char*, std::string_view v) {
         return choose(o.skyline, std::array<std::string_view, 2>{"hills", "painted"}, v);
       }},
      {"--depth-buffer",
       [](Options& o, const char*, std::string_view v) { return choose_bool(o.depth_buffer, "on", "off", v); }},
      {"--dither", [](Options& o, const char*, std::string_view v) { return choose_bool(o.dither, "on", "off", v); }},
      {"--driving",
       [](Options& o, const char*, std::string_view v) {
         return choose_bool(o.improved_driving, "improved", "original", v);
       }},
      {"--lane-centering",
       [](Options& o, const char*, std::string_view v) { return choose_bool(o.lane_centering, "on", "off", v); }},
      {"--freeway-traffic",
       [](Options& o, const char*, std::string_view v) {
         return choose_bool(o.smooth_traffic, "smooth", "original", v);
       }},
      {"--map", file_name(&Options::map, "--map takes a map's name, as the launch menu lists it, not a path\n")},
      {"--objects",
       file_name(&Options::objects, "--objects takes a set's name, as the launch menu lists it, not a path\n")},
      {"--freeways",
       [](Options& o, const char*, std::string_view v) { return choose_bool(o.freeways, "on", "off", v); }},
      {"--editor-key", [](Options& o, const char* opt, std::string_view v) { return editor_key_option(o, opt, v); }},
      {"--editor-shot",
       [](Options& o, const char* opt, std::string_view v) { return editor_shot_option(o, opt, v); }},
      {"--editor-quit",
       [](Options& o, const char* opt, std::string_view v) {
         return time_option(o.editor_script.quit_ms, 3, opt, v);
       }},
      {"--editor-mouse", [](Options& o, const char*, std::string_view v) { return editor_mouse_option(o, v); }},
      {"--link-listen", [](Options& o, const char*, std::string_view v) { return link_listen_option(o, v); }},
      {"--link-connect", [](Options& o, const char*, std::string_view v) { return link_connect_option(o, v); }},
      {"--link-course", [](Options& o, const char*, std::string_view v) { return link_course_option(o, v); }},
      {"--link-delay",
       [](Options& o, const char* opt, std::string_view v) { return link_delay_option(o.link_delay_ms, opt, v); }},
      {"--link-jitter",
       [](Options& o, const char* opt, std::string_view v) { return link_delay_option(o.link_jitter_ms, opt, v); }},
      {"--online-server", [](Options& o, const char*, std::string_view v) { return online_server_option(o, v); }},
      {"--online-join", [](Options& o, const char*, std::string_view v) { return online_join_option(o, v); }},
      {"--player-name", [](Options& o, const char*, std::string_view v) { return player_name_option(o, v); }},
  };
  return kOptions;
}

// The options that decide this run's server and its one-run settings, which a copy
// started for an invite keeps (the game folder goes to it as the folder in use).
constexpr std::array<std::string_view, 23> kCarried = {
    "--online-server", "--player-name", "--cpu-hz",     "--fps",          "--pc",
    "--draw-distance", "--joystick",    "--no-joystick", "--effects",     "--music",
    "--no-sound",      "--graphics",    "--scaling",     "--resolution",  "--skyline",
    "--depth-buffer",  "--dither",      "--driving",     "--lane-centering", "--freeway-traffic",
    "--map",           "--objects",     "--freeways"};

// Asked for flags and for options with values alike. An option added to the tables above reaches
// the copy only if it is listed in kCarried too.
bool carried(std::string_view option) {
  return std::find(kCarried.begin(), kCarried.end(), option) != kCarried.end();
}

// The options that each choose how this run starts (an invite link is one more):
// two of them can't go together.
constexpr std::array<std::string_view, 8> kStarts = {
    "--online-host", "--online-lan-host", "--online-join", "--link-listen",
    "--link-connect", "--dump-frame",     "--object-editor", "--online-screen"};

// The first argument that chose how this run starts; a second one that chooses
// otherwise is refused with a message naming both.
class StartChoice {
 public:
  bool choose(std::string_view kind, std::string_view arg) {
    // Repeating the same kind is allowed, and arg_ then holds the latest argument. Links all share
    // one kind, so two different links pass here and the later one replaces the first in the
    // options.
    if (kind_.empty() || kind_ == kind) {
      kind_ = kind;
      arg_ = arg;
      return true;
    }
    std::fprintf(stderr, "%.*s and %.*s can't go together: choose one\n", static_cast<int>(arg_.size()), arg_.data(),
                 static_cast<int>(arg.size()), arg.data());
    return false;
  }

 private:
  // Views of argv or of string literals, both of which outlive the parse. kind_ is empty until
  // something has chosen a start.
  std::string_view kind_;
  std::string_view arg_;
};

// Flags: true when `arg` is one (and its field is set).
bool flag(Options& o, std::string_view arg) {
  if (arg == "-h" || arg == "--help") o.help = true;
  else if (arg == "--joystick") o.joystick = true;
  else if (arg == "--no-joystick") o.joystick = false;
  else if (arg == "--launcher") o.launcher = true;
  else if (arg == "--no-launcher") o.launcher = false;
  else if (arg == "--no-sound") {
    // Sets the same fields as --effects and --music. Arguments apply in order, so a later
    // "--effects adlib" turns the effects back on and leaves the music off.
    o.effects = 0;
    o.music = 0;
  } else if (arg == "--mute") o.mute = true;
  else if (arg == "--online-host") o.online_host = true;
  else if (arg == "--online-lan-host") {
    // Hosting on the local network is ordinary hosting with the code "lan"; online_host is what
    // tells it apart from joining with that code.
    o.online_host = true;
    o.online_code = "lan";
  } else if (arg == "--online-screen") o.online_screen = true;
  else if (arg == "--link-manual") o.link_manual = true;
  else return false;
  return true;
}

}  // namespace

// An option given twice keeps its last value, except for the script lists and the carried
// arguments, where each use adds entries. The first refusal ends the parse, and the options read
// so far are dropped.
std::optional<Options> parse_args(int argc, char** argv) {
  Options o;
  StartChoice start;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    // The prefix is 12 characters, so 13 asks for at least one after it; the bare prefix falls
    // through and is reported as an unknown option. The link is stored here without being parsed.
    if (arg.size() >= 13 && arg.starts_with("zolta2026://")) {
      if (!start.choose("zolta2026://", arg)) return std::nullopt;
      o.invite = std::string(arg);
      continue;
    }
    // Tested before the argument is handled, because the starting options are spread over flags,
    // the object editor and options with values. A conflict is then refused whichever branch would
    // have taken it.
    if (std::find(kStarts.begin(), kStarts.end(), arg) != kStarts.end() && !start.choose(arg, arg)) {
      return std::nullopt;
    }
    if (flag(o, arg)) {
      if (carried(arg)) o.carried.emplace_back(arg);
      continue;
    }
    if (arg == "--object-editor") {
      // The name is optional: the next argument is taken unless it begins with "-". Without one
      // the field is still set, to an empty text, which keeps "editor asked for" distinct from
      // "not asked for".
      if (i + 1 < argc && argv[i + 1][0] != '-') o.object_editor = std::string(argv[++i]);
      else o.object_editor = std::string();
      continue;
    }
    // Holds the refusal to print, or null once the value is taken. An unmatched name leaves this
    // text; a matched one changes it to the text about the value, which stays if no argument
    // follows or the handler answers invalid. "--fps slow" therefore ends with the second text and
    // the usage.
    const char* message = "Unknown option";
    for (const auto& [name, handle] : value_options()) {
      if (arg != name) continue;
      message = "Missing or invalid value for";
      if (i + 1 < argc) {
        const Outcome outcome = handle(o, argv[i], argv[i + 1]);
        // The handler has already printed its own message, so the parse ends without the generic
        // one and the usage text.
        if (outcome == Outcome::reported) return std::nullopt;
        if (outcome == Outcome::taken) message = nullptr;
      }
      break;
    }
    if (message != nullptr) {
      std::fprintf(stderr, "%s: %s\n\n%s", message, argv[i], kUsage);
      return std::nullopt;
    }
    // Reached only after a handler took argv[i + 1], so that argument exists. Option and value go
    // in as two entries, ready to be passed on as separate arguments.
    if (carried(arg)) o.carried.insert(o.carried.end(), {std::string(arg), std::string(argv[i + 1])});
    ++i;  // the value
  }
  auto by_time = [](const auto& a, const auto& b) { return a.at_ns < b.at_ns; };
  // Stable, so that events with the same time stay in the order in which they were given.
  std::stable_sort(o.keys.begin(), o.keys.end(), by_time);
  std::stable_sort(o.presses.begin(), o.presses.end(), by_time);
  std::stable_sort(o.pokes.begin(), o.pokes.end(), by_time);
  // Bare times: equal ones can't be told apart, so a plain sort is enough.
  std::sort(o.shots.begin(), o.shots.end());
  return o;
}

}  // namespace zolta
