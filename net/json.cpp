/*
 * Reads one flat JSON object into a map of strings, and writes text as a JSON string or
 * percent-encoded. parse_json_object states the grammar of the object, while JsonReader holds the
 * text and a position that only moves forward. Each reader method works at that position, and an
 * empty result ends the whole parse, so no partly filled map comes back. The reader views the
 * caller's text without copying it, but the map owns its strings.
 */
#include "net/json.h"

#include <cstdint>

namespace zolta::net {

namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The characters that numbers such as -1.5e+3 and the words true, false and null are made of.
// Brackets and braces are left out, so a nested object or array as a value fails the parse.
bool is_bare_value_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' || c == '-' ||
         c == '.';
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Writes one code point as one to four UTF-8 bytes, the lead byte first, then six bits in each
// further byte. 0xE9 becomes C3 A9: 0xC0 | 3, then 0x80 | 0x29.
void append_utf8(std::string& out, uint32_t code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | code >> 6);
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | code >> 12);
    out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | code >> 18);
    out += static_cast<char>(0x80 | (code >> 12 & 0x3F));
    out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

class JsonReader {
 public:
  explicit JsonReader(std::string_view text) : text_(text) {}

  void skip_space() {
    while (at_ < text_.size() && is_space(text_[at_])) ++at_;
  }
  bool at_end() const { return at_ >= text_.size(); }
  bool peek(char c) const { return at_ < text_.size() && text_[at_] == c; }
  bool take(char c) {
    if (!peek(c)) return false;
    ++at_;
    return true;
  }

  std::optional<std::string> bare_value() {
    const size_t start = at_;
    while (at_ < text_.size() && is_bare_value_char(text_[at_])) ++at_;
    // No character taken means the value is missing, as in {"a":}, which is an error and not an
    // empty string.
    if (at_ == start) return std::nullopt;
    return std::string(text_.substr(start, at_ - start));
  }

  // One string literal at the current position, unescaped.
  std::optional<std::string> string() {
    if (!take('"')) return std::nullopt;
    std::string out;
    while (true) {
      // The text ended before the closing quote, so what was gathered is dropped.
      if (at_end()) return std::nullopt;
      const char c = text_[at_++];
      if (c == '"') return out;
      if (c != '\\') {
        out += c;
        continue;
      }
      if (at_end()) return std::nullopt;
      const char escape = text_[at_++];
      switch (escape) {
        case '"': case '\\': case '/': out += escape; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'u': {
          const auto unit = hex4();
          if (!unit) return std::nullopt;
          if (*unit >= 0xD800 && *unit <= 0xDBFF && text_.substr(at_, 2) == "\\u") {
            at_ += 2;
            const auto low = hex4();
            if (!low || *low < 0xDC00 || *low > 0xDFFF) return std::nullopt;
            // Each half carries ten bits: D83D and DE00 give 0x10000 + 0x3D * 1024 + 0x200 =
            // 0x1F600.
            append_utf8(out, 0x10000 + (*unit - 0xD800) * 1024 + (*low - 0xDC00));
          } else {
            append_utf8(out, *unit);
          }
          break;
        }
        default: return std::nullopt;
      }
    }
  }

  // Exactly four hex digits.
  std::optional<uint32_t> hex4() {
    // at_ never passes the end of the text, so this subtraction can't wrap around.
    if (text_.size() - at_ < 4) return std::nullopt;
    uint32_t value = 0;
    for (int i = 0; i < 4; ++i) {
      const int digit = hex_value(text_[at_ + static_cast<size_t>(i)]);
      if (digit < 0) return std::nullopt;
      value = value << 4 | static_cast<uint32_t>(digit);
    }
    at_ += 4;
    return value;
  }

 private:
  std::string_view text_;
  size_t at_ = 0;
};

}  // namespace

std::optional<std::map<std::string, std::string>> parse_json_object(std::string_view text) {
  JsonReader reader(text);
  std::map<std::string, std::string> members;
  reader.skip_space();
  if (!reader.take('{')) return std::nullopt;
  reader.skip_space();
  // The empty object is handled ahead of the loop, because the loop demands a key each time round.
  // For the same reason a comma right before the closing brace is an error.
  if (reader.take('}')) {
    reader.skip_space();
    if (!reader.at_end()) return std::nullopt;
    return members;
  }
  while (true) {
    reader.skip_space();
    auto key = reader.string();
    if (!key) return std::nullopt;
    reader.skip_space();
    if (!reader.take(':')) return std::nullopt;
    reader.skip_space();
    // The first character decides the kind, but the map doesn't keep it: "1" and 1 both end up as
    // the text 1.
    auto value = reader.peek('"') ? reader.string() : reader.bare_value();
    if (!value) return std::nullopt;
    // A repeated key overwrites the earlier value, so the last one counts.
    members[std::move(*key)] = std::move(*value);
    reader.skip_space();
    if (reader.take(',')) continue;
    if (!reader.take('}')) return std::nullopt;
    reader.skip_space();
    // Only white space may follow the closing brace.
    if (!reader.at_end()) return std::nullopt;
    return members;
  }
}

std::string json_quote(std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out = "\"";
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    switch (c) {
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      default:
        if (byte < 0x20) {
          out += "\\u00";
          out += kHex[byte >> 4];
          out += kHex[byte & 0xF];
        } else {
          out += c;
        }
    }
  }
  out += '"';
  return out;
}

std::string percent_encode(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (const char c : text) {
    // Unsigned, so that the shift below gives an index from 0 to 15 for bytes above 0x7F too. A
    // space becomes %20, and a character of several UTF-8 bytes gets one escape for each byte.
    const auto byte = static_cast<unsigned char>(c);
    const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                      c == '.' || c == '_' || c == '~';
    if (keep) {
      out += c;
    } else {
      out += '%';
      out += kHex[byte >> 4];
      out += kHex[byte & 0xF];
    }
  }
  return out;
}

}  // namespace zolta::net
