/*
 * Converts Settings to and from the text of settings.ini, with one table of fields that gives each
 * key its member and the kind of its value. Loading starts from the defaults and lets each line
 * that is understood overwrite what it names; the other lines are collected by number and
 * reported. Saving replaces the file with what serialize returns. The merge compares serialized
 * lines by position, so it relies on serialize writing the same fields in the same order, one line
 * each.
 */
#include "platform/settings.h"

#include "assets/atomic_file.h"
#include "assets/printable.h"
#include "assets/user_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <span>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <SDL.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zolta {
namespace {

// Decides how apply_line checks a value and how serialize writes it; a new kind needs a case in
// both switches.
enum class Kind { word, on_off, display, text, file_name, name, course };

// One line of the file: its key and the member it reads and writes.
struct Field {
  std::string_view key;
  Kind kind;
  // Only the member pointer that the kind uses is set: `number` for word and course, `flag` for
  // on_off and display, `text` for the rest. The others stay null and must not be followed.
  int32_t Settings::*number = nullptr;
  bool Settings::*flag = nullptr;
  std::string Settings::*text = nullptr;
  // A view into one of the constant tables, which last as long as the program does.
  std::span<const std::string_view> words = {};
};

template <size_t N>
Field word_field(const std::array<std::string_view, N>& table, int32_t Settings::*member) {
  // The first entry is the key and the rest are the choices, so in kPc index 0 means "fast" and
  // index 1 "286".
  return Field{table[0], Kind::word, member, nullptr, nullptr, std::span(table).subspan(1)};
}
Field on_off_field(std::string_view key, bool Settings::*member) {
  return Field{key, Kind::on_off, nullptr, member};
}
Field text_field(std::string_view key, std::string Settings::*member, Kind kind = Kind::text) {
  return Field{key, kind, nullptr, nullptr, member};
}

// The lines of the file, in the order they are written.
const std::vector<Field>& fields() {
  // A member without an entry here is neither read nor written, which is how online_server stays
  // out of the file.
  static const std::vector<Field> kFields = {
      word_field(kFrameRate, &Settings::frame_rate),
      word_field(kPc, &Settings::pc),
      word_field(kDrawDistance, &Settings::draw_distance),
      word_field(kJoystick, &Settings::joystick),
      Field{"display", Kind::display, nullptr, &Settings::fullscreen},
      word_field(kScaling, &Settings::scaling),
      word_field(kSkyline, &Settings::skyline),
      word_field(kViewResolution, &Settings::view_resolution),
      on_off_field("depth_buffer", &Settings::depth_buffer),
      on_off_field("dither", &Settings::dither),
      on_off_field("improved_driving", &Settings::improved_driving),
      on_off_field("lane_centering", &Settings::lane_centering),
      on_off_field("smooth_traffic", &Settings::smooth_traffic),
      on_off_field("freeways", &Settings::freeways),
      text_field("map", &Settings::map, Kind::file_name),
      text_field("objects", &Settings::objects, Kind::file_name),
      word_field(kEffects, &Settings::effects),
      word_field(kMusic, &Settings::music),
      word_field(kGraphics, &Settings::graphics),
      on_off_field("launcher", &Settings::launcher),
      text_field("game_folder", &Settings::game_folder),
      Field{"online_course", Kind::course, &Settings::online_course},
      on_off_field("online_port_forwarded", &Settings::online_port_forwarded),
      text_field("online_address", &Settings::online_address),
      text_field("player_name", &Settings::player_name, Kind::name),
      on_off_field("player_markers", &Settings::player_markers),
  };
  return kFields;
}

// An index outside the table gives an empty word; parse refuses such a line, so the setting comes
// back as its default.
std::string_view word_at(std::span<const std::string_view> words, int32_t index) {
  return index >= 0 && static_cast<size_t>(index) < words.size() ? words[static_cast<size_t>(index)]
                                                                   : std::string_view{};
}

// The match is exact, case included; -1 when no word fits.
int32_t index_of(std::span<const std::string_view> words, std::string_view word) {
  for (size_t i = 0; i < words.size(); ++i) {
    if (words[i] == word) return static_cast<int32_t>(i);
  }
  return -1;
}

std::string_view trim_front(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  return s;
}

// Taking off the carriage return too lets files with CRLF line ends be read.
std::string_view trim_back(std::string_view s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n')) {
    s.remove_suffix(1);
  }
  return s;
}

// False when the line names no setting or gives it a value it can't take.
bool apply_line(Settings& s, std::string_view key, std::string_view value) {
  // "sound" is no entry of fields(), so it is read but not written back. Except for "off" and
  // "pc98" it leaves the music alone, and a later "effects" or "music" line overrides what it set.
  if (key == "sound") {  // older files: one word for effects and music
    if (value == "off") {
      s.effects = 0;
      s.music = 0;
    } else if (value == "on" || value == "speaker") {
      s.effects = 1;
    } else if (value == "adlib") {
      s.effects = 2;
    } else if (value == "mac") {
      s.effects = 3;
    } else if (value == "pc98") {
      s.effects = 2;
      s.music = 2;
    } else {
      return false;
    }
    return true;
  }
  // Lines are applied as they come, so when a key stands twice the last value that can be taken
  // wins.
  for (const Field& f : fields()) {
    if (f.key != key) continue;
    switch (f.kind) {
      case Kind::word: {
        const int32_t i = index_of(f.words, value);
        if (i < 0) return false;
        s.*f.number = i;
        return true;
      }
      case Kind::on_off: {
        const int32_t i = index_of(kOnOff, value);
        if (i < 0) return false;
        s.*f.flag = i == 1;
        return true;
      }
      case Kind::display: {
        const int32_t i = index_of(kDisplay, value);
        if (i < 0) return false;
        s.*f.flag = i == 1;
        return true;
      }
      case Kind::text:
        s.*f.text = setting_text(value);
        return true;
      case Kind::file_name: {
        std::string name = setting_text(value);
        // Checked after the cleaning, which can itself make a bad name: dropping a control
        // character from between two dots leaves "..".
        if (!setting_is_name(name)) return false;
        s.*f.text = std::move(name);
        return true;
      }
      case Kind::name:
        // A name with letters the game can't show is not cut down to the rest.
        if (!is_player_name(value)) return false;
        // The check above has passed, so only surplus spaces can go here.
        s.*f.text = clean_player_name(value);
        return true;
      case Kind::course:
        // The file holds the course number itself, not an index; "5" and "01" are both refused.
        if (value.size() != 1 || value[0] < '1' || value[0] > '4') return false;
        s.*f.number = value[0] - '0';
        return true;
    }
  }
  return false;
}

std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

}  // namespace

// Text is cleaned again on the way out, so a member that was set directly still can't break its
// line in two.
std::string Settings::serialize() const {
  std::string out(kSettingsHeader);
  out += '\n';
  for (const Field& f : fields()) {
    out += f.key;
    out += " = ";
    switch (f.kind) {
      case Kind::word:
        out += word_at(f.words, this->*f.number);
        break;
      case Kind::on_off:
        out += kOnOff[(this->*f.flag) ? 1 : 0];
        break;
      case Kind::display:
        out += kDisplay[(this->*f.flag) ? 1 : 0];
        break;
      case Kind::text:
      case Kind::file_name:
        out += setting_text(this->*f.text);
        break;
      case Kind::name:
        out += clean_player_name(this->*f.text);
        break;
      case Kind::course:
        out += std::to_string(this->*f.number);
        break;
    }
    out += '\n';
  }
  return out;
}

// Each pass takes one line and moves `start` past its line feed. A last line without a line feed
// ends at the end of the text, which puts `start` beyond the size and ends the loop.
Settings Settings::parse(const std::string& whole, std::vector<int>* not_understood) {
  Settings s;
  const std::string_view text = without_byte_order_mark(whole);
  size_t start = 0;
  for (int number = 1; start <= text.size(); ++number) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string_view line = trim_back(trim_front(text.substr(start, end - start)));
    start = end + 1;
    // Blank lines and comments are skipped but still counted, so the reported numbers match what
    // an editor shows.
    if (line.empty() || line.front() == '#') continue;
    // Only the first "=" separates, so a folder such as "/a=b" keeps its own.
    const size_t eq = line.find('=');
    const bool understood =
        eq != std::string_view::npos &&
        apply_line(s, trim_back(trim_front(line.substr(0, eq))), trim_back(trim_front(line.substr(eq + 1))));
    if (!understood && not_understood != nullptr) not_understood->push_back(number);
  }
  return s;
}

// A preset matches when applying it to a copy changes nothing, so members it doesn't set have no
// say: the defaults count as enhanced, and still do with improved_driving on.
Settings::Preset Settings::preset() const {
  for (Preset p : {Preset::classic, Preset::enhanced}) {
    Settings copy = *this;
    copy.apply(p);
    if (copy == *this) return p;
  }
  return Preset::custom;
}

// The numbers are indexes into the word tables, so frame_rate 1 is "original". Enhanced leaves
// improved_driving, lane_centering and freeways as they are, and custom changes nothing.
void Settings::apply(Preset preset) {
  if (preset == Preset::classic) {
    frame_rate = 1;
    pc = 1;
    draw_distance = 0;
    effects = 1;
    music = 1;
    improved_driving = false;
    lane_centering = false;
    smooth_traffic = false;
    freeways = true;
  } else if (preset == Preset::enhanced) {
    frame_rate = 0;
    pc = 0;
    draw_distance = 2;
    effects = 2;
    music = 1;
    smooth_traffic = true;
  }
}

std::string_view without_byte_order_mark(std::string_view text) {
  constexpr std::string_view kMark = "\xEF\xBB\xBF";
  if (text.starts_with(kMark)) text.remove_prefix(kMark.size());
  return text;
}

std::string setting_text(std::string_view value) {
  // Control characters are left out so that a value can never start a line of its own.
  std::string out;
  out.reserve(value.size());
  for (char c : value) {
    const auto byte = static_cast<unsigned char>(c);
    // Bytes from 0x80 up are kept, so UTF-8 text survives; the unsigned copy keeps them from
    // counting as negative and being dropped.
    if (byte >= 0x20 && byte != 0x7F && !(c == ' ' && out.empty())) out += c;
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

bool setting_is_name(std::string_view value) {
  // The length is given because the set contains a NUL, at which a plain literal would end.
  if (value.find_first_of(std::string_view("/\\\0", 3)) != std::string_view::npos) return false;
  return value.empty() || value.find_first_not_of('.') != std::string_view::npos;
}

// Counts the length the name would have once cleaned, without building it. Starting with `last` as
// a space leaves leading spaces uncounted, and a trailing one is taken off at the end: " a  b "
// counts 3.
bool is_player_name(std::string_view name) {
  size_t length = 0;
  char last = ' ';
  for (const char c : name) {
    // Bytes above ASCII fail whether char is signed (negative) or unsigned (over 0x7E).
    if (c < 0x20 || c > 0x7E) return false;
    if (c != ' ' || last != ' ') ++length;
    last = c;
  }
  if (last == ' ' && length > 0) --length;
  return length <= kMaxPlayerName;
}

bool setting_keeps_name(std::string_view name) { return setting_is_name(name) && setting_text(name) == name; }

std::string clean_player_name(std::string_view name) {
  std::string out;
  for (char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte > 0x7E) continue;
    // Looks at what was kept, not at the previous input byte, so two spaces around a dropped
    // character also become one.
    if (c == ' ' && (out.empty() || out.back() == ' ')) continue;
    out += c;
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  // The cut can fall just after a space, so the end is trimmed once more.
  if (out.size() > kMaxPlayerName) {
    out.resize(kMaxPlayerName);
    while (!out.empty() && out.back() == ' ') out.pop_back();
  }
  return out;
}

namespace {

// "line 3" or "lines 3, 7 and 2 more".
std::string line_list(const std::vector<int>& lines) {
  constexpr size_t kListed = 10;
  std::string text = lines.size() == 1 ? "line " : "lines ";
  for (size_t i = 0; i < lines.size() && i < kListed; ++i) text += (i == 0 ? "" : ", ") + std::to_string(lines[i]);
  // Twelve lines show the first ten and then " and 2 more".
  if (lines.size() > kListed) text += " and " + std::to_string(lines.size() - kListed) + " more";
  return text;
}

// Line `number` (from 1) of the text without the spaces around it, its printable
// characters only, at most `limit` bytes of them followed by "..." when longer.
std::string line_text(const std::string& text, int number, size_t limit) {
  // Drops the mark and counts line feeds as parse does, so `number` finds the line that parse
  // meant.
  std::istringstream in{std::string(without_byte_order_mark(text))};
  std::string line;
  for (int i = 0; i < number && std::getline(in, line); ++i) {
  }
  return shown_text(trim_back(trim_front(line)), limit);
}

// The settings the text gives, with a warning that names the file when some lines
// can't be understood, and the player's sentence for them.
Settings parse_file(const std::string& text, const std::filesystem::path& path, std::string* left_out) {
  constexpr size_t kShownLine = 40;
  std::vector<int> not_understood;
  Settings settings = Settings::parse(text, &not_understood);
  if (left_out != nullptr) left_out->clear();
  if (!not_understood.empty()) {
    SDL_LogWarn(SDL_LOG_CATEGORY_APPLICATION, "Couldn't understand %s of %s; %s left out.",
                line_list(not_understood).c_str(), shown_path(path).c_str(),
                not_understood.size() == 1 ? "it is" : "they are");
    if (left_out != nullptr) {
      *left_out = "Left out of settings.ini, not understood: " + line_list(not_understood);
      // The line itself is quoted only when it is the only one, which keeps the message short.
      if (not_understood.size() == 1) *left_out += " (" + line_text(text, not_understood[0], kShownLine) + ")";
      *left_out += ".";
    }
  }
  return settings;
}

}  // namespace

Settings load_settings(const std::filesystem::path& path, std::string* left_out) {
  if (left_out != nullptr) left_out->clear();
  std::string text;
  FileError error;
  if (!read_user_file(path, kSettingsFileLimit, text, error)) {
    // A missing file is normal and gives the defaults without a word; other failures are logged
    // and told.
    if (!error.missing()) {
      SDL_LogWarn(SDL_LOG_CATEGORY_APPLICATION, "Couldn't read %s: %s; using the default settings",
                  shown_path(path).c_str(), error.reason.c_str());
      // The menu shows the defaults: the player is told why, not only the log.
      if (left_out != nullptr) {
        *left_out = error.number == EFBIG ? kSettingsTooLarge
                                          : "settings.ini couldn't be read (" + error.reason + "): not used.";
      }
    }
    return Settings{};
  }
  return parse_file(text, path, left_out);
}

bool save_settings(const std::filesystem::path& path, const Settings& settings, std::string* reason) {
  // A full disk or a crash leaves the old file in place; a new file stays readable
  // by its owner only, a replaced one keeps its permissions.
  std::string why;
  const bool saved = replace_file(path, settings.serialize(), 0600, why, nullptr, WriteTarget::Folders::make);
  // Set on success too, so the return value, not the text, tells whether the file was written.
  if (reason != nullptr) *reason = why;
  return saved;
}

// With music changed on disk only and effects changed in this run only, the result has the disk's
// music and this run's effects. Members outside the file, such as online_server, come back as
// defaults.
Settings with_changes(const Settings& on_disk, const Settings& at_start, const Settings& now) {
  const std::vector<std::string> disk = split_lines(on_disk.serialize());
  const std::vector<std::string> start = split_lines(at_start.serialize());
  const std::vector<std::string> live = split_lines(now.serialize());
  std::string merged;
  for (size_t i = 0; i < live.size(); ++i) {
    const bool unchanged = i < start.size() && start[i] == live[i];
    merged += unchanged && i < disk.size() ? disk[i] : live[i];
    merged += '\n';
  }
  return Settings::parse(merged);
}

}  // namespace zolta
