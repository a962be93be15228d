// The command line of zolta2026 as one record: one-run overrides of the settings, the
// test script, online and development-link options and the hidden test entries.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/editor_script.h"

namespace zolta {

// The longest --link-delay and --link-jitter.
inline constexpr double kMaxLinkDelayMs = 10'000;

// A raw set-1 scan code for the emulated keyboard at a point of the script clock.
struct ScriptedKey {
  uint64_t at_ns = 0;
  uint8_t code = 0;  // bit 7 set: release
};

// A key press sent through the window's event queue.
struct ScriptedPress {
  uint64_t at_ns = 0;
  uint32_t scancode = 0;  // platform key scancode
  uint16_t mod = 0;       // Shift 0x0001, Ctrl 0x0040, Alt 0x0100
};

// A write into the game's data segment.
struct ScriptedPoke {
  uint64_t at_ns = 0;
  uint16_t offset = 0;
  uint16_t value = 0;
  bool byte = false;  // one byte, else a little-endian word
};

struct Options {
  std::optional<std::filesystem::path> game;
  std::optional<std::string> dump_frame;
  std::optional<uint64_t> cpu_hz;
  std::optional<int32_t> frame_rate;
  std::optional<int32_t> pc;
  std::optional<int32_t> draw_distance;
  std::optional<bool> joystick;
  std::optional<bool> launcher;
  std::optional<int32_t> effects;
  std::optional<int32_t> music;
  std::optional<int32_t> graphics;
  std::optional<int32_t> scaling;
  std::optional<int32_t> view_resolution;
  std::optional<int32_t> skyline;
  std::optional<bool> depth_buffer;
  std::optional<bool> dither;
  std::optional<bool> improved_driving;
  std::optional<bool> lane_centering;
  std::optional<bool> smooth_traffic;
  std::optional<std::string> map;
  std::optional<std::string> objects;
  std::optional<std::string> object_editor;
  bool online_screen = false;
  EditorScript editor_script;
  std::optional<bool> freeways;
  std::vector<ScriptedKey> keys;
  std::vector<ScriptedPress> presses;
  std::vector<ScriptedPoke> pokes;
  std::vector<uint64_t> shots;
  std::optional<uint64_t> quit_after;
  std::optional<std::string> wav;
  bool mute = false;
  bool help = false;
  std::optional<std::string> online_server;
  bool online_host = false;
  std::optional<std::string> online_code;
  std::optional<std::string> invite;
  std::optional<uint16_t> link_listen;
  std::optional<std::string> link_connect;
  int32_t link_course = 1;
  double link_delay_ms = 0;  // 0 to kMaxLinkDelayMs
  double link_jitter_ms = 0;
  bool link_manual = false;
  std::optional<std::string> player_name;
  // The options of this command line that a copy started to join an invite runs with
  // again, as given and in their order: the rooms server and the one-run settings.
  std::vector<std::string> carried;
};

// The parser's word tables for the options whose wrong word has a message of its own.
struct OptionWords {
  std::array<std::string_view, 4> effects;
  std::array<std::string_view, 3> graphics;
  std::array<std::string_view, 3> music;
};
inline constexpr OptionWords kNames = {
    {"off", "speaker", "adlib", "mac"}, {"dos", "pc98", "mac"}, {"off", "original", "pc98"}};

extern const char* const kUsage;

// The filled record, or nothing after one message on the error stream. Skips argv[0];
// never exits and writes nothing else.
std::optional<Options> parse_args(int argc, char** argv);

}  // namespace zolta
