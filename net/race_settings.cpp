/*
 * Keeps the race settings within the limits of their text form and turns them into that text and
 * back. Both a local change and each line of a received text go through set, so the stored pairs
 * satisfy the same rules wherever they came from. The pairs stay in a vector in order of first
 * insertion, and lookups scan it from the front.
 */
#include "net/race_settings.h"

#include <algorithm>

namespace zolta::net {

namespace {

bool valid_key(std::string_view key) {
  if (key.empty() || key.size() > RaceSettings::kMaxKeyBytes) return false;
  return std::all_of(key.begin(), key.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_';
  });
}

// An empty value passes. Bytes from 0x80 up fail whether char is signed or not: they are either
// negative or above 0x7E. LF is refused too, which keeps a value on its own line.
bool valid_value(std::string_view value) {
  if (value.size() > RaceSettings::kMaxValueBytes) return false;
  return std::all_of(value.begin(), value.end(), [](char c) { return c >= 0x20 && c <= 0x7E; });
}

size_t text_size(const std::vector<std::pair<std::string, std::string>>& pairs) {
  // Must agree with serialize: "a=1" and "b=22" give 1 + 3 + 4 = 8.
  size_t size = pairs.empty() ? 0 : pairs.size() - 1;  // the LFs between pairs
  for (const auto& [key, value] : pairs) size += key.size() + 1 + value.size();
  return size;
}

}  // namespace

bool RaceSettings::set(std::string_view key, std::string_view value) {
  if (!valid_key(key) || !valid_value(value)) return false;
  // The change is made on a copy, because the total size is known only afterwards and a refusal
  // must leave pairs_ untouched.
  auto changed = pairs_;
  const auto at = std::find_if(changed.begin(), changed.end(), [&](const auto& pair) { return pair.first == key; });
  if (at != changed.end()) {
    at->second = std::string(value);
  } else {
    changed.emplace_back(std::string(key), std::string(value));
  }
  if (text_size(changed) > kMaxTextBytes) return false;
  pairs_ = std::move(changed);
  return true;
}

std::optional<std::string> RaceSettings::get(std::string_view key) const {
  for (const auto& [k, value] : pairs_) {
    if (k == key) return value;
  }
  return std::nullopt;
}

bool RaceSettings::get_bool(std::string_view key, bool fallback) const {
  const auto value = get(key);
  if (!value) return fallback;
  if (*value == "1" || *value == "on" || *value == "true") return true;
  if (*value == "0" || *value == "off" || *value == "false") return false;
  return fallback;
}

std::string RaceSettings::serialize() const {
  std::string text;
  text.reserve(text_size(pairs_));
  for (size_t i = 0; i < pairs_.size(); ++i) {
    if (i > 0) text.push_back('\n');
    text += pairs_[i].first;
    text.push_back('=');
    text += pairs_[i].second;
  }
  return text;
}

std::optional<RaceSettings> RaceSettings::parse(std::string_view text) {
  if (text.size() > kMaxTextBytes) return std::nullopt;
  RaceSettings settings;
  while (!text.empty()) {
    // Without an LF, find gives npos and min turns it into the rest of the text. "a=1\nb=2" yields
    // "a=1", drops four bytes and leaves "b=2".
    const size_t end = std::min(text.size(), text.find('\n'));
    const std::string_view line = text.substr(0, end);
    text.remove_prefix(std::min(text.size(), end + 1));
    if (line.empty()) continue;
    // The first '=' splits the line, so "k=a=b" gives the value "a=b"; a key can't contain one.
    const size_t equals = line.find('=');
    if (equals == std::string_view::npos) return std::nullopt;
    if (!settings.set(line.substr(0, equals), line.substr(equals + 1))) return std::nullopt;
  }
  return settings;
}

}  // namespace zolta::net
