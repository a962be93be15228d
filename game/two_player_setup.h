// The race settings two linked games share (course, improved driving, freeways),
// with their one-line text form "zolta2p/1 course=N improved=0|1[ freeways=0]".
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zolta::game {

struct TwoPlayerSetup {
  static constexpr std::string_view kPrefix = "zolta2p/1";

  int course = 1;  // 1-4
  bool improved = false;
  bool freeways = true;

  std::string encode() const;
  // Nothing unless the text starts with the prefix and names a course in 1..4; a
  // value that is not a number, or is out of range, gives nothing too.
  static std::optional<TwoPlayerSetup> decode(std::string_view text);

  bool operator==(const TwoPlayerSetup&) const = default;
};

}  // namespace zolta::game
