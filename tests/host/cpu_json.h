// A small JSON reader for the CPU reference-vector files: objects, arrays, numbers,
// strings, true, false and null, with a clear error for malformed text.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace zolta::test {

// Turns JSON text into a tree of values by recursive descent. JsonReader keeps a view of the text
// and one shared offset; its private methods each consume the token at that offset and leave it
// just past, so the order of calls is the grammar itself. parse_value recurses for array items and
// object members, and malformed text is reported by an exception that carries the offset. In the
// resulting tree, kind tells which one of the payload fields holds the value, while the others
// keep their defaults.
struct Json {
  enum class Kind { null, boolean, number, string, array, object };
  Kind kind = Kind::null;
  bool boolean = false;
  double number = 0;
  std::string text;
  std::vector<Json> items;
  // The transparent comparator lets find look up a string_view without building a std::string.
  std::map<std::string, Json, std::less<>> members;

  // Returns null for a missing key, and also on a value that is not an object, since its map is
  // empty. The pointer refers into this value and must not outlive it.
  const Json* find(std::string_view key) const {
    const auto it = members.find(key);
    return it == members.end() ? nullptr : &it->second;
  }
  // Drops the fraction towards zero. Integers beyond 2^53 may already have been rounded when
  // stored as a double.
  int64_t as_int() const { return static_cast<int64_t>(number); }
};

class JsonReader {
 public:
  // The text is not copied, so its storage must outlive the reader.
  explicit JsonReader(std::string_view text) : text_(text) {}

  // Call once per reader: the offset is not rewound. Only white space may follow the value.
  Json parse() {
    Json value = parse_value(0);
    skip_space();
    if (pos_ != text_.size()) fail("trailing text");
    return value;
  }

 private:
  static constexpr int kMaxDepth = 64;

  [[noreturn]] void fail(const char* what) const {
    throw std::runtime_error("JSON: " + std::string(what) + " at offset " + std::to_string(pos_));
  }
  void skip_space() {
    while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\n' || text_[pos_] == '\r' || text_[pos_] == '\t')) {
      ++pos_;
    }
  }
  // Skips white space first, so on return pos_ is at the returned character, which is not
  // consumed.
  char peek() {
    skip_space();
    if (pos_ >= text_.size()) fail("unexpected end");
    return text_[pos_];
  }
  void expect(char c) {
    if (peek() != c) fail("unexpected character");
    ++pos_;
  }
  void expect_word(std::string_view word) {
    if (text_.substr(pos_, word.size()) != word) fail("unknown word");
    pos_ += word.size();
  }

  Json parse_value(int depth) {
    // The outermost value has depth 0, so a value inside 64 containers is accepted and one inside
    // 65 is refused. This bounds the recursion on the call stack.
    if (depth > kMaxDepth) fail("nesting too deep");
    Json value;
    const char c = peek();
    if (c == '{') {
      value.kind = Json::Kind::object;
      ++pos_;
      if (peek() == '}') {
        ++pos_;
        return value;
      }
      for (;;) {
        if (peek() != '"') fail("expected a member name");
        std::string key = parse_string();
        expect(':');
        // A repeated name replaces the earlier value, so the last one wins.
        value.members[std::move(key)] = parse_value(depth + 1);
        if (peek() == ',') {
          ++pos_;
          continue;
        }
        expect('}');
        return value;
      }
    }
    if (c == '[') {
      value.kind = Json::Kind::array;
      ++pos_;
      if (peek() == ']') {
        ++pos_;
        return value;
      }
      for (;;) {
        value.items.push_back(parse_value(depth + 1));
        if (peek() == ',') {
          ++pos_;
          continue;
        }
        expect(']');
        return value;
      }
    }
    if (c == '"') {
      value.kind = Json::Kind::string;
      value.text = parse_string();
      return value;
    }
    if (c == 't' || c == 'f') {
      value.kind = Json::Kind::boolean;
      value.boolean = c == 't';
      expect_word(c == 't' ? "true" : "false");
      return value;
    }
    if (c == 'n') {
      expect_word("null");
      return value;
    }
    value.kind = Json::Kind::number;
    value.number = parse_number();
    return value;
  }

  double parse_number() {
    const size_t start = pos_;
    if (pos_ < text_.size() && (text_[pos_] == '-' || text_[pos_] == '+')) ++pos_;
    while (pos_ < text_.size() && ((text_[pos_] >= '0' && text_[pos_] <= '9') || text_[pos_] == '.' ||
                                   text_[pos_] == 'e' || text_[pos_] == 'E' || text_[pos_] == '-' || text_[pos_] == '+')) {
      ++pos_;
    }
    // Any character that starts no other value ends up here, so the ']' in "[1,]" is reported as a
    // missing value.
    if (pos_ == start) fail("expected a value");
    const std::string digits(text_.substr(start, pos_ - start));
    size_t used = 0;
    double v = 0;
    try {
      v = std::stod(digits, &used);
    } catch (const std::exception&) {
      fail("bad number");
    }
    // The scan above takes characters in any order; stod decides the form. For "1-2" it uses 1 of
    // 3 characters, which is refused here.
    if (used != digits.size()) fail("bad number");
    return v;
  }

  std::string parse_string() {
    ++pos_;  // the opening quote
    std::string out;
    while (pos_ < text_.size() && text_[pos_] != '"') {
      char ch = text_[pos_++];
      if (ch == '\\') {
        if (pos_ >= text_.size()) fail("unexpected end");
        // Consuming the escaped character here keeps \" from ending the string in the loop
        // condition.
        ch = text_[pos_++];
        switch (ch) {
          case 'n': ch = '\n'; break;
          case 't': ch = '\t'; break;
          case 'r': ch = '\r'; break;
          case 'b': ch = '\b'; break;
          case 'f': ch = '\f'; break;
          case 'u': {
            if (pos_ + 4 > text_.size()) fail("bad escape");
            const unsigned code = static_cast<unsigned>(std::stoul(std::string(text_.substr(pos_, 4)), nullptr, 16));
            pos_ += 4;
            ch = code < 0x80 ? static_cast<char>(code) : '?';
            break;
          }
          default: break;  // \" \\ \/
        }
      }
      out.push_back(ch);
    }
    if (pos_ >= text_.size()) fail("unterminated string");
    ++pos_;
    return out;
  }

  std::string_view text_;
  size_t pos_ = 0;
};

}  // namespace zolta::test
