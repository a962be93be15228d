#include "app/options.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <limits>

#include <SDL.h>

#include "assets/paths.h"
#include "platform/settings.h"

namespace zolta {
namespace {

// What became of an option's value: taken, refused with the generic message, or
// refused with the option's own message, which is already written.
enum class Outcome { taken, invalid, reported };

// The lenient reading of a whole number: an optional sign and the leading digits.
struct Whole {
  bool negative = false;
  bool overflow = false;
  uint64_t value = 0;
};

int digit_value(char c, int base) {
  int d = -1;
  if (c >= '0' && c <= '9') d = c - '0';
  else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
  else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
  return d < base ? d : -1;
}

Whole read_whole(std::string_view text, int base) {
  Whole w;
  size_t i = 0;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) w.negative = text[i++] == '-';
  for (; i < text.size(); ++i) {
    const int d = digit_value(text[i], base);
    if (d < 0) break;
    const auto b = static_cast<uint64_t>(base);
    const auto dv = static_cast<uint64_t>(d);
    if (w.value > (std::numeric_limits<uint64_t>::max() - dv) / b) w.overflow = true;
    w.value = w.value * b + dv;
  }
  if (w.value == 0) w.negative = false;
  return w;
}

// A hexadecimal field cut to the bits of its destination, as the scan codes and pokes take it.
uint32_t read_hex(std::string_view text) {
  return static_cast<uint32_t>(read_whole(text, 16).value);
}

// The lenient reading of a decimal fraction: sign, digits, point, digits, exponent;
// text without digits reads as 0. Names such as "nan" or "inf" are not numbers here.
double read_decimal(std::string_view text) {
  size_t i = 0;
  auto digits = [&] {
    const size_t from = i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
    return i > from;
  };
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  bool any = digits();
  if (i < text.size() && text[i] == '.') {
    ++i;
    any = digits() || any;
  }
  if (!any) return 0.0;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    const size_t mark = i++;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    if (!digits()) i = mark;
  }
  const std::string number(text.substr(0, i));
  return std::strtod(number.c_str(), nullptr);
}

// Seconds times `per_second` as a count that fits in 64 bits; false for negative or
// too large values, which would otherwise wrap.
bool read_time(std::string_view text, double per_second, uint64_t& out) {
  const double scaled = read_decimal(text) * per_second;
  if (!(scaled >= 0.0) || scaled >= 18446744073709551616.0) return false;
  out = static_cast<uint64_t>(scaled);
  return true;
}

// Milliseconds of link delay: negative values and values that are not numbers become 0;
// more than kMaxLinkDelayMs is refused with the option's own message.
Outcome link_delay_option(double& field, const char* option, std::string_view text) {
  const double ms = read_decimal(text);
  if (ms > kMaxLinkDelayMs) {
    std::fprintf(stderr, "%s must be at most %.0f ms\n", option, kMaxLinkDelayMs);
    return Outcome::reported;
  }
  field = ms > 0 ? ms : 0.0;
  return Outcome::taken;
}

template <size_t N>
int word_index(const std::array<std::string_view, N>& words, std::string_view value) {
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

Outcome report(const char* message) {
  std::fputs(message, stderr);
  return Outcome::reported;
}

template <size_t N>
Outcome choose_or_report(std::optional<int32_t>& field, const std::array<std::string_view, N>& words,
                         std::string_view value, const char* message) {
  return choose(field, words, value) == Outcome::taken ? Outcome::taken : report(message);
}

constexpr uint64_t kTapNs = 100'000'000;

Outcome key_option(Options& o, const char* option, std::string_view value) {
  const size_t colon = value.find(':');
  if (colon == std::string_view::npos) {
    std::fprintf(stderr, "%s needs %s\n", option, "T:SC");
    return Outcome::reported;
  }
  uint64_t at = 0;
  if (!read_time(value.substr(0, colon), 1e9, at) || at > UINT64_MAX - kTapNs) return Outcome::invalid;
  const auto code = static_cast<uint8_t>(read_hex(value.substr(colon + 1)));
  o.keys.push_back({at, static_cast<uint8_t>(code & 0x7F)});
  o.keys.push_back({at + kTapNs, static_cast<uint8_t>(code | 0x80)});
  return Outcome::taken;
}

Outcome hold_option(Options& o, const char* option, std::string_view value) {
  const size_t first = value.find(':');
  const size_t second = first == std::string_view::npos ? first : value.find(':', first + 1);
  if (second == std::string_view::npos) {
    std::fprintf(stderr, "%s needs %s\n", option, "A:B:SC");
    return Outcome::reported;
  }
  uint64_t from = 0;
  uint64_t to = 0;
  if (!read_time(value.substr(0, first), 1e9, from) ||
      !read_time(value.substr(first + 1, second - first - 1), 1e9, to)) {
    return Outcome::invalid;
  }
  const auto code = static_cast<uint8_t>(read_hex(value.substr(second + 1)));
  o.keys.push_back({from, static_cast<uint8_t>(code & 0x7F)});
  o.keys.push_back({to, static_cast<uint8_t>(code | 0x80)});
  return Outcome::taken;
}

Outcome press_option(Options& o, std::string_view value) {
  const size_t colon = value.find(':');
  const std::string_view time = value.substr(0, colon);
  const std::string_view keys = colon == std::string_view::npos ? std::string_view{} : value.substr(colon + 1);
  uint16_t mod = 0;
  size_t pos = 0;
  for (size_t plus = keys.find('+'); plus != std::string_view::npos && plus + 1 < keys.size();
       plus = keys.find('+', pos)) {
    std::string word(keys.substr(pos, plus - pos));
    std::transform(word.begin(), word.end(), word.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (word == "ctrl") mod |= 0x0040;
    else if (word == "alt") mod |= 0x0100;
    else if (word == "shift") mod |= 0x0001;
    pos = plus + 1;
  }
  const std::string name(keys.substr(pos));
  const SDL_Scancode scancode = SDL_GetScancodeFromName(name.c_str());
  if (scancode == SDL_SCANCODE_UNKNOWN) {
    std::fprintf(stderr, "--press needs T:KEYS, e.g. 40:ctrl+h (not \"%.*s\")\n", static_cast<int>(value.size()),
                 value.data());
    return Outcome::reported;
  }
  uint64_t at = 0;
  if (!read_time(time, 1e9, at)) return Outcome::invalid;
  o.presses.push_back({at, static_cast<uint32_t>(scancode), mod});
  return Outcome::taken;
}

Outcome poke_option(Options& o, std::string_view value) {
  const size_t first = value.find(':');
  const size_t second = first == std::string_view::npos ? first : value.find(':', first + 1);
  if (second == std::string_view::npos) return report("--poke needs T:OFF:VAL\n");
  uint64_t at = 0;
  if (!read_time(value.substr(0, first), 1e9, at)) return Outcome::invalid;
  const std::string_view val = value.substr(second + 1);
  o.pokes.push_back({at, static_cast<uint16_t>(read_hex(value.substr(first + 1, second - first - 1))),
                     static_cast<uint16_t>(read_hex(val)), val.size() < 3});
  return Outcome::taken;
}

Outcome editor_key_option(Options& o, const char* option, std::string_view value) {
  const size_t colon = value.find(':');
  if (colon == std::string_view::npos) {
    std::fprintf(stderr, "%s needs T:VALUE\n", option);
    return Outcome::reported;
  }
  std::string_view keys = value.substr(colon + 1);
  uint16_t mod = 0;
  for (const auto& [prefix, bit] : {std::pair<std::string_view, uint16_t>{"ctrl+", 0x0040}, {"shift+", 0x0001},
                                    {"alt+", 0x0100}}) {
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
  uint64_t at = 0;
  if (!read_time(value.substr(0, colon), 1e3, at)) return Outcome::invalid;
  o.editor_script.keys.push_back({at, static_cast<uint32_t>(key), mod});
  return Outcome::taken;
}

Outcome editor_shot_option(Options& o, const char* option, std::string_view value) {
  const size_t colon = value.find(':');
  if (colon == std::string_view::npos) {
    std::fprintf(stderr, "%s needs T:VALUE\n", option);
    return Outcome::reported;
  }
  uint64_t at = 0;
  if (!read_time(value.substr(0, colon), 1e3, at)) return Outcome::invalid;
  o.editor_script.shots.emplace_back(at, std::string(value.substr(colon + 1)));
  return Outcome::taken;
}

Outcome editor_mouse_option(Options& o, std::string_view value) {
  // Each field ends at a ":" or ","; the appended ":" ends the last one.
  const std::string text = std::string(value) + ":";
  std::vector<std::string_view> parts;
  size_t from = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == ':' || text[i] == ',') {
      parts.push_back(std::string_view(text).substr(from, i - from));
      from = i + 1;
    }
  }
  const int kind = parts.size() >= 4 ? word_index(std::array<std::string_view, 3>{"down", "up", "move"}, parts[1])
                                     : -1;
  if (kind < 0) return report("--editor-mouse needs T:down|up|move:X,Y\n");
  EditorScript::Mouse m;
  if (!read_time(parts[0], 1e3, m.at_ms)) return Outcome::invalid;
  m.kind = kind;
  m.x = static_cast<float>(read_decimal(parts[2]));
  m.y = static_cast<float>(read_decimal(parts[3]));
  m.button = parts.size() >= 5 && parts[4] == "right" ? 3 : 1;
  o.editor_script.mouse.push_back(m);
  return Outcome::taken;
}

Outcome cpu_hz_option(Options& o, std::string_view value) {
  const Whole hz = read_whole(value, 10);
  if (hz.overflow) return Outcome::invalid;
  if (hz.negative || hz.value < 1'000'000) return report("--cpu-hz must be at least 1000000\n");
  o.cpu_hz = hz.value;
  return Outcome::taken;
}

Outcome link_listen_option(Options& o, std::string_view value) {
  const Whole port = read_whole(value, 10);
  if (port.negative || port.overflow || port.value > 65535) return Outcome::invalid;
  o.link_listen = static_cast<uint16_t>(port.value);
  return Outcome::taken;
}

Outcome link_course_option(Options& o, std::string_view value) {
  const Whole course = read_whole(value, 10);
  if (course.negative || course.overflow || course.value < 1 || course.value > 4) return Outcome::invalid;
  o.link_course = static_cast<int32_t>(course.value);
  return Outcome::taken;
}

using Handler = std::function<Outcome(Options&, const char*, std::string_view)>;

Handler text(std::optional<std::string> Options::*field) {
  return [field](Options& o, const char*, std::string_view v) {
    o.*field = std::string(v);
    return Outcome::taken;
  };
}

// A map or object set is named, as the launch menu lists it: a path would reach
// another folder.
Handler file_name(std::optional<std::string> Options::*field, const char* message) {
  return [field, message](Options& o, const char*, std::string_view v) {
    if (!setting_is_name(v)) return report(message);
    o.*field = std::string(v);
    return Outcome::taken;
  };
}

// Every option that takes a value, with what it does with the value.
const std::vector<std::pair<std::string_view, Handler>>& value_options() {
  static const std::vector<std::pair<std::string_view, Handler>> kOptions = {
      {"--game",
       [](Options& o, const char*, std::string_view v) {
         o.game = path_from_utf8(v);
         return Outcome::taken;
       }},
      {"--dump-frame", text(&Options::dump_frame)},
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
       [](Options& o, const char*, std::string_view v) {
         uint64_t at = 0;
         if (!read_time(v, 1e9, at)) return Outcome::invalid;
         o.shots.push_back(at);
         return Outcome::taken;
       }},
      {"--quit-after",
       [](Options& o, const char*, std::string_view v) {
         uint64_t at = 0;
         if (!read_time(v, 1e9, at)) return Outcome::invalid;
         o.quit_after = at;
         return Outcome::taken;
       }},
      {"--press", [](Options& o, const char*, std::string_view v) { return press_option(o, v); }},
      {"--poke", [](Options& o, const char*, std::string_view v) { return poke_option(o, v); }},
      {"--wav", text(&Options::wav)},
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
       [](Options& o, const char*, std::string_view v) {
         return read_time(v, 1e3, o.editor_script.quit_ms) ? Outcome::taken : Outcome::invalid;
       }},
      {"--editor-mouse", [](Options& o, const char*, std::string_view v) { return editor_mouse_option(o, v); }},
      {"--link-listen", [](Options& o, const char*, std::string_view v) { return link_listen_option(o, v); }},
      {"--link-connect",
       [](Options& o, const char*, std::string_view v) {
         if (v.empty() || v.find(':') == std::string_view::npos) return Outcome::invalid;
         o.link_connect = std::string(v);
         return Outcome::taken;
       }},
      {"--link-course", [](Options& o, const char*, std::string_view v) { return link_course_option(o, v); }},
      {"--link-delay",
       [](Options& o, const char* opt, std::string_view v) { return link_delay_option(o.link_delay_ms, opt, v); }},
      {"--link-jitter",
       [](Options& o, const char* opt, std::string_view v) { return link_delay_option(o.link_jitter_ms, opt, v); }},
      {"--online-server", text(&Options::online_server)},
      {"--online-join", text(&Options::online_code)},
      {"--player-name", text(&Options::player_name)},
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

bool carried(std::string_view option) {
  return std::find(kCarried.begin(), kCarried.end(), option) != kCarried.end();
}

// Flags: true when `arg` is one (and its field is set).
bool flag(Options& o, std::string_view arg) {
  if (arg == "-h" || arg == "--help") o.help = true;
  else if (arg == "--joystick") o.joystick = true;
  else if (arg == "--no-joystick") o.joystick = false;
  else if (arg == "--launcher") o.launcher = true;
  else if (arg == "--no-launcher") o.launcher = false;
  else if (arg == "--no-sound") {
    o.effects = 0;
    o.music = 0;
  } else if (arg == "--mute") o.mute = true;
  else if (arg == "--online-host") o.online_host = true;
  else if (arg == "--online-lan-host") {
    o.online_host = true;
    o.online_code = "lan";
  } else if (arg == "--online-screen") o.online_screen = true;
  else if (arg == "--link-manual") o.link_manual = true;
  else return false;
  return true;
}

}  // namespace

std::optional<Options> parse_args(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg.size() >= 13 && arg.starts_with("zolta2026://")) {
      o.invite = std::string(arg);
      continue;
    }
    if (flag(o, arg)) {
      if (carried(arg)) o.carried.emplace_back(arg);
      continue;
    }
    if (arg == "--object-editor") {
      if (i + 1 < argc && argv[i + 1][0] != '-') o.object_editor = std::string(argv[++i]);
      else o.object_editor = std::string();
      continue;
    }
    const char* message = "Unknown option";
    for (const auto& [name, handle] : value_options()) {
      if (arg != name) continue;
      message = "Missing or invalid value for";
      if (i + 1 < argc) {
        const Outcome outcome = handle(o, argv[i], argv[i + 1]);
        if (outcome == Outcome::reported) return std::nullopt;
        if (outcome == Outcome::taken) message = nullptr;
      }
      break;
    }
    if (message != nullptr) {
      std::fprintf(stderr, "%s: %s\n\n%s", message, argv[i], kUsage);
      return std::nullopt;
    }
    if (carried(arg)) o.carried.insert(o.carried.end(), {std::string(arg), std::string(argv[i + 1])});
    ++i;  // the value
  }
  auto by_time = [](const auto& a, const auto& b) { return a.at_ns < b.at_ns; };
  std::stable_sort(o.keys.begin(), o.keys.end(), by_time);
  std::stable_sort(o.presses.begin(), o.presses.end(), by_time);
  std::stable_sort(o.pokes.begin(), o.pokes.end(), by_time);
  std::sort(o.shots.begin(), o.shots.end());
  return o;
}

}  // namespace zolta
