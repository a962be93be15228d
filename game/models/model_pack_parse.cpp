/*
 * Turns the text of a pack into a ModelPack, one line at a time. Once the first line is matched,
 * parse cuts each further line at '#', splits it into words and lets "model" and "object" choose
 * the ModelData that the v, f and o lines after them fill through read_body_line. The first fault
 * ends the reading and is reported with its line number. Only when the whole text is read does
 * each model go to check_model, and after that the bytes of all models together are held against
 * the model area.
 */
#include <cstdio>
#include <string_view>
#include <vector>

#include "assets/printable.h"
#include "game/models/model_names.h"
#include "game/models/model_pack.h"

namespace zolta::game {
namespace {

constexpr std::string_view kFirstLine = "ZOLTA2026 MODELS 1";
constexpr int kMaxCoordinate = 32767;

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The words are views into the caller's text, not copies, so they last only as long as it does. A
// run of white space yields no empty word, which is why callers may look at word[0] without a
// test.
std::vector<std::string_view> split_words(std::string_view line) {
  std::vector<std::string_view> words;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && is_space(line[i])) ++i;
    const size_t start = i;
    while (i < line.size() && !is_space(line[i])) ++i;
    if (i > start) words.push_back(line.substr(start, i - start));
  }
  return words;
}

// Unsigned decimal digits up to the first non-digit; nothing without a digit. Values
// above `most` come back as most + 1.
std::optional<uint32_t> read_unsigned(std::string_view word, uint32_t most) {
  if (word.empty() || !is_digit(word[0])) return std::nullopt;
  // 64 bits hold the next value * 10 + digit without wrapping, because the loop leaves as soon as
  // most is passed. With most 7, "12" gives 1, then 12, and comes back as 8.
  uint64_t value = 0;
  for (size_t i = 0; i < word.size() && is_digit(word[i]); ++i) {
    value = value * 10 + static_cast<uint64_t>(word[i] - '0');
    if (value > most) return most + 1;
  }
  return static_cast<uint32_t>(value);
}

// An optional sign, then decimal digits up to the first non-digit; values beyond
// +-most come back as +-(most + 1).
std::optional<int64_t> read_signed(std::string_view word, int64_t most) {
  bool negative = false;
  if (!word.empty() && (word[0] == '-' || word[0] == '+')) {
    negative = word[0] == '-';
    word.remove_prefix(1);
  }
  // A value out of range comes back just outside it, so the caller's range test still sees the
  // fault: with most 32767, "-40000" becomes -32768. The sign is put on in 64 bits, where most + 1
  // can be negated without overflow.
  const std::optional<uint32_t> value = read_unsigned(word, static_cast<uint32_t>(most));
  if (!value) return std::nullopt;
  return negative ? -int64_t{*value} : int64_t{*value};
}

// An optional "0x", then hexadecimal digits up to the first non-digit; nothing without a
// digit or above FFFFFFFFh.
std::optional<uint32_t> read_hex(std::string_view word) {
  // The prefix goes only when a hexadecimal digit follows it: "0x1F" reads as 1Fh, while "0xG"
  // keeps its 0 and reads as 0.
  if (word.size() > 2 && word[0] == '0' && (word[1] == 'x' || word[1] == 'X') && hex_digit(word[2]) >= 0) {
    word.remove_prefix(2);
  }
  if (word.empty() || hex_digit(word[0]) < 0) return std::nullopt;
  uint64_t value = 0;
  for (size_t i = 0; i < word.size() && hex_digit(word[i]) >= 0; ++i) {
    value = value * 16 + static_cast<uint64_t>(hex_digit(word[i]));
    if (value > 0xFFFFFFFFu) return std::nullopt;
  }
  return static_cast<uint32_t>(value);
}

// The mask keeps the result at four digits, so it fits the buffer with its closing zero.
std::string hex4(unsigned value) {
  char text[8];
  std::snprintf(text, sizeof text, "%04X", value & 0xFFFFu);
  return text;
}

// Reads one line of a model's body into it; an empty result, or the line's fault.
std::string read_body_line(const std::vector<std::string_view>& words, ModelData& model) {
  const std::string_view kind = words[0];
  if (kind == "v") {
    ModelData::Vertex v{};
    for (size_t k = 0; k < 3; ++k) {
      // A missing word counts as no number, so "v 1 2" gets the same message as "v 1 2 x". Words
      // after the third number are ignored.
      const std::optional<int64_t> c = k + 1 < words.size() ? read_signed(words[k + 1], kMaxCoordinate) : std::nullopt;
      if (!c || *c < -kMaxCoordinate || *c > kMaxCoordinate) return "a vertex is three whole numbers (-32767 to 32767)";
      v[k] = static_cast<int16_t>(*c);
    }
    model.vertices.push_back(v);
    return {};
  }
  if (kind == "f") {
    if (words.size() < 4) return "a face starts with its flags, colour and outline";
    std::optional<uint32_t> fields[3];
    for (size_t k = 0; k < 3; ++k) {
      fields[k] = read_hex(words[k + 1]);
      if (!fields[k]) return "a face's flags and colours are hexadecimal";
    }
    ModelData::Face face;
    face.flags = static_cast<uint16_t>(*fields[0]);
    face.colour = static_cast<uint8_t>(*fields[1]);
    face.outline = static_cast<uint8_t>(*fields[2]);
    // The first polygon is opened before any index is read and each '|' opens the next: "f 1 2 0 0
    // 1 2 | 3 4 5" gives {0, 1, 2} and {3, 4, 5}. The '|' must stand as a word of its own, since
    // "2|3" would be read as the number 2.
    face.polygons.emplace_back();
    for (size_t k = 4; k < words.size(); ++k) {
      if (words[k] == "|") {
        face.polygons.emplace_back();
        continue;
      }
      const std::optional<uint32_t> index = read_unsigned(words[k], 0xFFFF);
      // The index is tested only for fitting 16 bits; it isn't compared with the vertices read so
      // far, so a face line may come before its vertices.
      if (!index || *index > 0xFFFF) return quoted_text(words[k]) + " isn't a vertex number";
      face.polygons.back().push_back(static_cast<uint16_t>(*index));
    }
    model.faces.push_back(std::move(face));
    return {};
  }
  if (kind == "o") {
    const std::optional<uint32_t> octant = words.size() > 1 ? read_unsigned(words[1], 7) : std::nullopt;
    if (!octant || *octant > 7) return "an order's octant is 0 to 7";
    std::vector<uint16_t>& order = model.orders[*octant];
    // A second "o" line for the same octant replaces the first instead of adding to it.
    order.clear();
    for (size_t k = 2; k < words.size(); ++k) {
      const std::string_view word = words[k];
      if (!is_digit(word[0])) break;
      uint32_t low = 0;  // the number's low 16 bits
      // Masking after each digit gives the same result as masking the whole number, and low can't
      // overflow however long the word is: 65538 becomes 2.
      for (size_t i = 0; i < word.size() && is_digit(word[i]); ++i) low = (low * 10 + static_cast<uint32_t>(word[i] - '0')) & 0xFFFF;
      order.push_back(static_cast<uint16_t>(low));
    }
    return {};
  }
  return "unknown line " + quoted_text(kind);
}

}  // namespace

std::optional<ModelPack> ModelPack::parse(const std::string& text, std::string& error) {
  const std::string_view all(text);
  size_t end = all.find('\n');
  if (end == std::string_view::npos) end = all.size();
  if (all.empty() || all.substr(0, end).substr(0, kFirstLine.size()) != kFirstLine) {
    error = "not a ZOLTA! 2026 models file";
    return std::nullopt;
  }
  ModelPack pack;
  // Points into one of the pack's maps, whose elements stay where they are when others are added.
  // Null means that no model is open, so body lines are refused.
  ModelData* current = nullptr;
  int line_number = 1;
  // At the top of the loop start stands on the LF that ended the line before. A text that ends in
  // LF therefore gives one last empty line, which is skipped.
  size_t start = end;
  while (start < all.size()) {
    ++start;  // past the LF
    end = all.find('\n', start);
    if (end == std::string_view::npos) end = all.size();
    std::string_view line = all.substr(start, end - start);
    start = end;
    ++line_number;
    // Without a '#', find returns npos and substr keeps the whole line. A line that is all comment
    // is left without words, but has been counted already.
    line = line.substr(0, line.find('#'));
    const std::vector<std::string_view> words = split_words(line);
    if (words.empty()) continue;

    std::string fault;
    const std::string_view first = words[0];
    if (first == "end") {
      current = nullptr;
    } else if (first == "object") {
      const std::optional<uint32_t> routine = words.size() > 1 ? read_hex(words[1]) : std::nullopt;
      if (!routine || *routine < 1 || *routine > 0xFFFF) {
        fault = "an object's routine is a hexadecimal address";
      } else {
        // Assigning a fresh ModelData empties an object named before, so the later of two blocks
        // for one routine wins and the object counts once against the limit.
        current = &(pack.objects[static_cast<uint16_t>(*routine)] = ModelData{});
        if (pack.objects.size() > kMaxObjects) fault = "more than " + std::to_string(kMaxObjects) + " objects";
      }
    } else if (first == "model") {
      const std::optional<int64_t> slot = words.size() > 1 ? read_signed(words[1], 0x7FFFFFFF) : std::nullopt;
      if (!slot || *slot < 0 || *slot >= kModelSlots) {
        fault = "a model number from 0 to " + std::to_string(kModelSlots - 1);
      } else {
        current = &(pack.models[static_cast<int>(*slot)] = ModelData{});
      }
    } else if (current == nullptr) {
      fault = quoted_text(first) + " outside a model";
    } else {
      fault = read_body_line(words, *current);
    }
    if (!fault.empty()) {
      error = "line " + std::to_string(line_number) + ": " + fault;
      return std::nullopt;
    }
  }

  // Checking here and not at "end" also covers a model whose "end" is missing. The maps run by
  // rising key, so with several faulty models the one reported is the lowest slot, not the first
  // in the text.
  for (const auto& [slot, model] : pack.models) {
    const std::string fault = check_model(model);
    if (!fault.empty()) {
      error = model_name(slot) + ": " + fault;
      return std::nullopt;
    }
  }
  for (const auto& [routine, model] : pack.objects) {
    const std::string fault = check_model(model);
    if (!fault.empty()) {
      error = "object " + hex4(routine) + ": " + fault;
      return std::nullopt;
    }
  }
  // The installed models share one model area: a pack that cannot fit there whole would
  // be written only in part.
  std::size_t bytes = 0;
  for (const auto& [slot, model] : pack.models) bytes += area_bytes(model);
  for (const auto& [routine, model] : pack.objects) bytes += area_bytes(model);
  if (bytes > kModelAreaBytes) {
    error = kAreaFull;
    return std::nullopt;
  }
  return pack;
}

}  // namespace zolta::game
