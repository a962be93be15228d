// The race settings the host decides and the guest receives: an ordered list
// of short key=value texts that travels unchanged over every route.
//
// Text form (the wire contract): "key=value" pairs joined by LF, no final LF,
// at most 512 bytes. A key is 1-32 of a-z 0-9 - . _; a value 0-64 printable
// ASCII characters (0x20-0x7E). A peer refuses text that breaks these limits.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zolta::net {

class RaceSettings {
 public:
  static constexpr size_t kMaxTextBytes = 512;
  static constexpr size_t kMaxKeyBytes = 32;
  static constexpr size_t kMaxValueBytes = 64;

  // Sets or adds one pair (an existing key keeps its place); false, and no
  // change, when the key or value breaks the limits or the text would grow
  // past 512 bytes.
  bool set(std::string_view key, std::string_view value);
  std::optional<std::string> get(std::string_view key) const;
  // "1", "on", "true" are true; "0", "off", "false" false; anything else or a
  // missing key gives `fallback`. Exact, case-sensitive.
  bool get_bool(std::string_view key, bool fallback) const;
  std::string serialize() const;
  // The inverse of serialize with the checks of set; empty lines are skipped,
  // a repeated key keeps its first place and its last value.
  static std::optional<RaceSettings> parse(std::string_view text);

  const std::vector<std::pair<std::string, std::string>>& pairs() const { return pairs_; }
  friend bool operator==(const RaceSettings&, const RaceSettings&) = default;

 private:
  std::vector<std::pair<std::string, std::string>> pairs_;
};

}  // namespace zolta::net
