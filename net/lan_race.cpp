/*
 * Writes and reads the texts of LAN discovery. lan_answer and parse_lan_answer are two halves of
 * one format: a header line, key=value lines, an empty line, then the race settings. A change to
 * one needs the same change in the other. lan_text filters the free texts on both sides, so the
 * reader doesn't rely on the sender having done it.
 */
#include "net/lan_race.h"

#include "net/direct_code.h"

namespace zolta::net {

namespace {

constexpr std::string_view kHeader = "ZOLTA2026 LAN/1\n";
constexpr uint64_t kSecretLimit = uint64_t{1} << DirectCode::kLongSecretBits;

// Decimal digits only (leading zeros allowed) up to `limit`.
std::optional<uint64_t> parse_number(std::string_view text, uint64_t limit) {
  if (text.empty()) return std::nullopt;
  uint64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<uint64_t>(c - '0');
    // Testing after each digit stops a long number before it can overflow. With limit 65535,
    // "70000" is refused at its fifth digit.
    if (value > limit) return std::nullopt;
  }
  return value;
}

}  // namespace

std::string LanRace::code() const { return DirectCode{address.ipv4(), address.port, secret}.encode(); }

std::string lan_question() { return "ZOLTA2026 LAN/1?\n"; }

std::string lan_text(std::string_view text) {
  std::string out;
  for (const char c : text) {
    // The limit counts the characters kept, so dropped ones use up no room.
    if (out.size() == LanRace::kMaxTextBytes) break;
    // Line feeds are dropped here too, so a name can't end its line and start a field of its own.
    if (c >= 0x20 && c <= 0x7E) out.push_back(c);
  }
  return out;
}

std::string lan_host_name(std::string_view player_name, std::string_view computer_name) {
  return lan_text(player_name.empty() ? computer_name : player_name);
}

std::string lan_answer(const LanRace& race) {
  std::string text(kHeader);
  text += "port=" + std::to_string(race.address.port) + "\n";
  text += "secret=" + std::to_string(race.secret) + "\n";
  text += "name=" + lan_text(race.name) + "\n";
  text += "app=" + lan_text(race.app) + "\n";
  text += "game=" + lan_text(race.game) + "\n";
  text += "\n";
  text += race.settings.serialize();
  return text;
}

std::optional<LanRace> parse_lan_answer(std::string_view datagram, const SocketAddress& sender) {
  // A datagram shorter than the header fails this comparison, which keeps the next substr in
  // range.
  if (sender.ipv6 || datagram.substr(0, kHeader.size()) != kHeader) return std::nullopt;
  std::string_view rest = datagram.substr(kHeader.size());
  // For a repeated key the last line decides.
  uint64_t port = 0;  // 0: missing or invalid
  bool secret_valid = false;
  uint64_t secret = 0;
  LanRace race;
  while (true) {
    const size_t end = rest.find('\n');
    if (end == std::string_view::npos) return std::nullopt;  // no empty line
    const std::string_view line = rest.substr(0, end);
    rest.remove_prefix(end + 1);
    if (line.empty()) break;
    // The first equals sign splits the line, so a value may contain more of them. Lines without
    // one, and unknown keys, are passed over.
    const size_t equals = line.find('=');
    if (equals == std::string_view::npos) continue;
    const std::string_view key = line.substr(0, equals);
    const std::string_view value = line.substr(equals + 1);
    if (key == "port") {
      port = parse_number(value, 65535).value_or(0);
    } else if (key == "secret") {
      const auto number = parse_number(value, kSecretLimit - 1);
      // Zero is a valid secret, so a separate flag tells it from a missing or bad one. Port needs
      // no flag, since 0 is refused anyway.
      secret_valid = number.has_value();
      secret = number.value_or(0);
    } else if (key == "name") {
      race.name = lan_text(value);
    } else if (key == "app") {
      race.app = lan_text(value);
    } else if (key == "game") {
      race.game = lan_text(value);
    }
  }
  auto settings = RaceSettings::parse(rest);
  // Port, secret and settings are required; name, app and game may be missing and then stay empty.
  if (port == 0 || !secret_valid || !settings) return std::nullopt;
  // The IP comes from the sender and not from the text, so an answer can't announce a race at
  // another address.
  race.address = SocketAddress::ipv4(sender.ipv4(), static_cast<uint16_t>(port));
  race.secret = static_cast<uint32_t>(secret);
  race.settings = std::move(*settings);
  return race;
}

}  // namespace zolta::net
