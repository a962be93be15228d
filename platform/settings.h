// Every user setting of zolta2026, read from and written to "settings.ini", with the
// word tables that name each setting's choices in the file.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace zolta {

// Each table except kDisplay and kOnOff begins with its key; a stored index counts
// the words only (index 0 is the word after the key).
inline constexpr std::array<std::string_view, 3> kFrameRate = {"frame_rate", "smooth", "original"};
inline constexpr std::array<std::string_view, 3> kPc = {"pc", "fast", "286"};
inline constexpr std::array<std::string_view, 4> kDrawDistance = {"draw_distance", "original", "extended",
                                                                  "maximum"};
inline constexpr std::array<std::string_view, 4> kJoystick = {"joystick", "auto", "on", "off"};
inline constexpr std::array<std::string_view, 2> kDisplay = {"window", "fullscreen"};
inline constexpr std::array<std::string_view, 3> kScaling = {"scaling", "sharp", "smooth"};
inline constexpr std::array<std::string_view, 3> kSkyline = {"skyline", "hills", "painted"};
inline constexpr std::array<std::string_view, 3> kViewResolution = {"view_resolution", "display", "original"};
inline constexpr std::array<std::string_view, 2> kOnOff = {"off", "on"};
inline constexpr std::array<std::string_view, 5> kEffects = {"effects", "off", "speaker", "adlib", "mac"};
inline constexpr std::array<std::string_view, 4> kMusic = {"music", "off", "original", "pc98"};
inline constexpr std::array<std::string_view, 4> kGraphics = {"graphics", "dos", "pc98", "mac"};

// The file holds one short line per setting, about 1 KB; anything this large is not a
// settings file, and reading it would only hold up the start.
inline constexpr uint64_t kSettingsFileLimit = 1 << 20;

// What the launch menu says of a settings file over kSettingsFileLimit.
inline constexpr const char* kSettingsTooLarge = "settings.ini is over 1 MB: not read. Saving moves it to settings.ini.bad.";

inline constexpr std::string_view kSettingsHeader = "# ZOLTA! 2026 settings (edited by the launch menu)";

struct Settings {
  enum class Preset { classic = 0, enhanced = 1, custom = 2 };

  int32_t frame_rate = 0;       // kFrameRate: smooth
  int32_t pc = 0;               // kPc: fast
  int32_t draw_distance = 2;    // kDrawDistance: maximum
  int32_t joystick = 0;         // kJoystick: auto
  bool fullscreen = false;      // "display" through kDisplay
  int32_t scaling = 0;          // kScaling: sharp
  int32_t skyline = 0;          // kSkyline: hills
  int32_t view_resolution = 0;  // kViewResolution: display
  bool depth_buffer = true;
  bool dither = false;
  bool improved_driving = false;
  bool lane_centering = false;
  bool smooth_traffic = true;
  bool freeways = true;
  // Text settings hold what the file will hold: each is set through setting_text
  // (player_name through clean_player_name).
  std::string map;
  std::string objects;
  int32_t effects = 2;   // kEffects: adlib
  int32_t music = 1;     // kMusic: original
  int32_t graphics = 0;  // kGraphics: dos
  bool launcher = true;
  std::string game_folder;
  int32_t online_course = 1;
  bool online_port_forwarded = false;
  std::string online_address;
  std::string online_server;  // this run only, never in the file
  std::string player_name;    // always cleaned by clean_player_name
  bool player_markers = true;

  // The file's text: the header and one "key = value" line per setting, LF-terminated.
  std::string serialize() const;
  // The settings that the text describes, starting from the defaults; never fails. The
  // numbers of lines that name no setting or give one a value it can't take (a map or
  // object set given as a path, a player name with letters the game can't show, among
  // them) go to `not_understood` (counted from 1). A byte-order mark at the start is
  // no part of the first line.
  static Settings parse(const std::string& text, std::vector<int>* not_understood = nullptr);

  bool operator==(const Settings&) const = default;

  Preset preset() const;
  void apply(Preset preset);
};

// A text setting as the file holds it: one line, without control characters, and
// without spaces at either end (which reading the file would trim).
std::string setting_text(std::string_view value);

// Whether a map or object-set setting names a file of its folder: empty (the game's
// own) or a name; a path is not one: a value holding "/", "\" or a NUL byte, or one of
// dots only, reaches another folder or no file.
bool setting_is_name(std::string_view value);

inline constexpr size_t kMaxPlayerName = 16;

// Whether the file keeps a map or object-set name exactly as it is: a name setting_text
// would change (a control character, a line break, a space at either end) or that is no
// name would come back as another, so the launch menu doesn't offer it.
bool setting_keeps_name(std::string_view name);

// Printable ASCII only, no leading, trailing or doubled spaces, at most 16 characters.
std::string clean_player_name(std::string_view name);

// Whether clean_player_name keeps every letter of the name: it is printable ASCII, and
// at most 16 characters without the spaces around it and the repeats of a space.
bool is_player_name(std::string_view name);

// The text without the UTF-8 byte-order mark that some editors put at its start.
std::string_view without_byte_order_mark(std::string_view text);

// The parsed file, or the defaults when there is none; a file that exists but cannot
// be read, or has lines that can't be understood, is logged as a warning, and told in
// one sentence for the player in `left_out` (empty when every line was taken).
Settings load_settings(const std::filesystem::path& path, std::string* left_out = nullptr);

// Writes the file through a temporary file beside it that replaces it only once it is
// complete (a link is written through); true when the file was written, else false
// with the system's reason.
bool save_settings(const std::filesystem::path& path, const Settings& settings, std::string* reason = nullptr);

// The merge: settings unchanged between `at_start` and `now` keep the value on disk,
// changed ones take their new value.
Settings with_changes(const Settings& on_disk, const Settings& at_start, const Settings& now);

// Saves what changed between `before` and `now` into the file as it is on disk now, so
// that what another copy of the program or a hand edit put there meanwhile stays:
// nothing is written when nothing changed. A file with lines that can't be understood
// is first kept beside itself as a copy, and one too large to be read is moved aside
// whole, as <name>.bad (logged). False with the reason when the file can't be read or
// written, and then it is left as it was.
bool save_changes(const std::filesystem::path& path, const Settings& before, const Settings& now,
                  std::string& reason);

}  // namespace zolta
