#include "ui/clean_name.h"

namespace zolta::ui {

namespace {

constexpr size_t kMaxNameBytes = 40;

bool kept(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ' || c == '-' ||
         c == '_';
}

}  // namespace

std::string clean_name(const std::string& text) {
  std::string name;
  for (const char c : text) {
    if (kept(c) && name.size() < kMaxNameBytes) name += c;
  }
  // The limit applies before the trimming, so leading spaces cost letters.
  const size_t last = name.find_last_not_of(' ');
  if (last == std::string::npos) return {};
  name.erase(last + 1);
  name.erase(0, name.find_first_not_of(' '));
  return name;
}

bool names_a_file(const std::string& name) { return name.find_first_of(std::string("/\0", 2)) == std::string::npos; }

}  // namespace zolta::ui
