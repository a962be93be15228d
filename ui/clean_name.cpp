/*
 * Filters typed names byte by byte through one ASCII test, kept_in_name, which both the cleaning
 * and the search for refused characters use, so that what the player is told matches what is
 * dropped.
 */
#include "ui/clean_name.h"

#include "platform/characters.h"

namespace zolta::ui {

namespace {

constexpr size_t kMaxNameBytes = 40;

}  // namespace

bool kept_in_name(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ' || c == '-' ||
         c == '_';
}

std::string refused_in_name(std::string_view typed) {
  std::string refused;
  for (size_t at = 0; at < typed.size();) {
    const size_t start = at;
    next_character(typed, at);
    const std::string_view one = typed.substr(start, at - start);
    // A character of several bytes is refused whole, so the message shows it intact.
    if (one.size() == 1 && kept_in_name(one[0])) continue;
    if (refused.find(one) == std::string::npos) refused += one;
  }
  return refused;
}

std::string name_refusal(std::string_view refused) {
  return "\"" + std::string(refused) + "\" can't be in a name: letters A-Z, digits, spaces, - and _ only.";
}

std::string clean_name(const std::string& text) {
  std::string name;
  for (const char c : text) {
    if (kept_in_name(c) && name.size() < kMaxNameBytes) name += c;
  }
  // The limit applies before the trimming, so leading spaces cost letters.
  const size_t last = name.find_last_not_of(' ');
  if (last == std::string::npos) return {};
  name.erase(last + 1);
  // A non-space is known to remain here, so the search can't come back empty-handed.
  name.erase(0, name.find_first_not_of(' '));
  return name;
}

// The length 2 is needed: without it the string would end before the NUL.
bool names_a_file(const std::string& name) { return name.find_first_of(std::string("/\0", 2)) == std::string::npos; }

}  // namespace zolta::ui
