// The ".zmap" text of a CityMap: the writer and the line-numbered reader.
//
// ZOLTA2026 MAP 1
// name=<the map's name>
// layout          five rows of five design numbers (0-11), the northern row first
// ground          five rows of five ground colours (0-15), the same order
// design <d>      sixteen rows of sixteen cells "type(hex):elevation(0-15)", x 15 first
// Empty lines and lines starting with # are skipped anywhere; spaces, tabs and carriage
// returns around a line are trimmed.
#include <cstdio>
#include <limits>
#include <vector>

#include "assets/printable.h"
#include "game/city_map.h"

namespace zolta::game {
namespace {

constexpr std::string_view kHeader = "ZOLTA2026 MAP 1";
constexpr std::string_view kNotAMap = "not a ZOLTA! 2026 map file";
constexpr std::string_view kIncomplete =
    "the file is incomplete (the layout, the ground and all 12 designs are needed)";

bool blank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

std::string_view trim(std::string_view s) {
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

// The views point into line's own characters, so the text must outlive them. A run of spaces or
// tabs counts as one gap and yields no empty word.
std::vector<std::string_view> words(std::string_view line) {
  std::vector<std::string_view> out;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    const size_t start = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
    if (i > start) out.push_back(line.substr(start, i - start));
  }
  return out;
}

// True when the whole text is a decimal integer (an optional minus sign and one or more
// digits) that fits in T; then it is stored in value.
template <typename T>
bool number(std::string_view text, T& value) {
  bool negative = false;
  if (!text.empty() && text.front() == '-') {
    negative = true;
    text.remove_prefix(1);
  }
  if (text.empty()) return false;
  // Accumulated as a negative number, which reaches the type's lowest value too.
  T result = 0;
  constexpr T kLowest = std::numeric_limits<T>::min();
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    const T digit = static_cast<T>(c - '0');
    // Tests before multiplying, so the sum can't overflow. For a 32-bit int with result
    // -214748364, digit 8 gives the limit -214748364 and passes, reaching -2147483648; digit 9
    // gives -214748363 and is refused.
    if (result < (kLowest + digit) / 10) return false;
    result = static_cast<T>(result * 10 - digit);
  }
  if (!negative) {
    // The lowest value has no positive counterpart: 2147483648 is refused for a 32-bit int, though
    // -2147483648 is accepted.
    if (result == kLowest) return false;
    result = static_cast<T>(-result);
  }
  value = result;
  return true;
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reads "1f:12" as type 1 x 16 + 15 = 31 and elevation 12. The limits are tested after each digit,
// so a long run of digits is refused before it can overflow, and cell changes only on success.
bool parse_cell(std::string_view word, CityMap::Cell& cell) {
  const size_t colon = word.find(':');
  // An empty side has to be refused here, because the digit loops below would take it as 0.
  if (colon == std::string_view::npos || colon == 0 || colon + 1 == word.size()) return false;
  unsigned type = 0;
  for (char c : word.substr(0, colon)) {
    const int digit = hex_digit(c);
    if (digit < 0) return false;
    type = type * 16 + static_cast<unsigned>(digit);
    if (type > 0xFF) return false;
  }
  unsigned elevation = 0;
  for (char c : word.substr(colon + 1)) {
    if (c < '0' || c > '9') return false;
    elevation = elevation * 10 + static_cast<unsigned>(c - '0');
    if (elevation > 15) return false;
  }
  cell = {static_cast<uint8_t>(type), static_cast<uint8_t>(elevation)};
  return true;
}

void append_row(std::string& out, const uint8_t* values) {
  for (int i = 0; i < 5; ++i) {
    if (i > 0) out += ' ';
    out += std::to_string(values[i]);
  }
  out += '\n';
}

// The block that the next data row belongs to; header means that the first line was accepted but
// no block has been opened yet.
enum class Section { none, header, layout, ground, design };

}  // namespace

// Rows go out from the highest index down, so the text looks like a map with north at the top;
// parse turns the order back. The comment lines it adds start with # and are skipped on reading.
std::string CityMap::serialize() const {
  std::string out;
  out.reserve(16 * 1024);
  out += kHeader;
  out += "\nname=" + name + "\n";
  out += "# Each big tile's design, the northern row first\nlayout\n";
  for (int row = 4; row >= 0; --row) append_row(out, &layout[5 * row]);
  out += "# Each big tile's ground colour (7 land, 9 water)\nground\n";
  for (int row = 4; row >= 0; --row) append_row(out, &ground[5 * row]);
  out += "# Each design's cells: type (hex):elevation, the northern row (x 15) first, west to east\n";
  for (int d = 0; d < kDesigns; ++d) {
    out += "design " + std::to_string(d) + "\n";
    for (int x = 15; x >= 0; --x) {
      for (int y = 0; y < 16; ++y) {
        const Cell& cell = designs[d][16 * x + y];
        char buffer[16];
        std::snprintf(buffer, sizeof buffer, "%02X:%u", cell.type, static_cast<unsigned>(cell.elevation));
        if (y > 0) out += ' ';
        out += buffer;
      }
      out += '\n';
    }
  }
  return out;
}

std::optional<CityMap> CityMap::parse(std::string_view text, std::string& error) {
  CityMap map;
  Section section = Section::none;
  int design = 0;
  int row = 0;
  bool layout_done = false;
  bool ground_done = false;
  std::array<bool, kDesigns> design_done{};
  int line_number = 0;

  // Takes line_number by reference, so the message names the line being read at the time of the
  // call.
  const auto fail = [&](std::string_view reason) {
    error = "line " + std::to_string(line_number) + ": ";
    error += reason;
    return std::nullopt;
  };

  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    // A last line without a line break ends at the end of the text; at then passes text.size() and
    // the loop stops.
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = trim(text.substr(at, end - at));
    at = end + 1;
    // Counted before blank and comment lines are skipped, so the number agrees with the one a text
    // editor shows.
    ++line_number;
    if (line.empty() || line.front() == '#') continue;

    if (section == Section::none) {
      if (line != kHeader) return fail(kNotAMap);
      section = Section::header;
      continue;
    }
    // Accepted anywhere after the header and without touching section or row, so it may even stand
    // between two rows of a block. A later name replaces an earlier one.
    if (line.substr(0, 5) == "name=") {
      map.name = std::string(line.substr(5));
      continue;
    }
    if (line == "layout" || line == "ground") {
      // Opening a block puts row back to 0, so a repeated block replaces the earlier rows from the
      // north down.
      section = line == "layout" ? Section::layout : Section::ground;
      row = 0;
      continue;
    }
    if (line.substr(0, 7) == "design ") {
      int number_read = 0;
      if (!number(trim(line.substr(7)), number_read) || number_read < 0 || number_read >= kDesigns) {
        return fail("no such design");
      }
      section = Section::design;
      design = number_read;
      row = 0;
      continue;
    }

    const std::vector<std::string_view> items = words(line);
    switch (section) {
      case Section::none:
      case Section::header:
        return fail("unexpected " + quoted_text(line));
      case Section::layout:
      case Section::ground: {
        // The row test stops a sixth row before 4 - row turns negative in the index below.
        if (row >= 5 || items.size() != 5) return fail("expected 5 numbers");
        const int most = section == Section::layout ? kDesigns - 1 : 15;
        std::array<uint8_t, kBigTiles>& target = section == Section::layout ? map.layout : map.ground;
        std::array<uint8_t, 5> values{};
        for (int i = 0; i < 5; ++i) {
          int value = 0;
          if (!number(items[i], value) || value < 0 || value > most) return fail("bad number");
          values[i] = static_cast<uint8_t>(value);
        }
        // The first row of the text is the northern one: row 0 fills entries 20 to 24 and row 4
        // fills 0 to 4.
        for (int i = 0; i < 5; ++i) target[5 * (4 - row) + i] = values[i];
        // Set only by the fifth row, so a block cut short leaves its flag false and is caught
        // after the loop.
        if (++row == 5) (section == Section::layout ? layout_done : ground_done) = true;
        break;
      }
      case Section::design: {
        if (row >= 16 || items.size() != 16) return fail("expected 16 cells");
        Design& cells = map.designs[design];
        for (int y = 0; y < 16; ++y) {
          // Row 0 fills cells 240 to 255 (x 15). Cells go straight into map, which is discarded on
          // failure, so a half-read design never reaches the caller.
          if (!parse_cell(items[y], cells[16 * (15 - row) + y])) {
            return fail("bad cell " + quoted_text(items[y]));
          }
        }
        if (++row == 16) design_done[design] = true;
        break;
      }
    }
  }

  // Reached with no section when the text is empty or holds just blank and comment lines; there is
  // no offending line to number.
  if (section == Section::none) {
    error = kNotAMap;
    return std::nullopt;
  }
  // From here layout_done stands for the layout and the twelve designs together, and one
  // unfinished design makes it false.
  for (bool done : design_done) layout_done = layout_done && done;
  if (!layout_done || !ground_done) {
    error = kIncomplete;
    return std::nullopt;
  }
  return map;
}

}  // namespace zolta::game
