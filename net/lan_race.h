// One race on the local network as a host announces it and a searcher finds
// it, and the two datagrams of LAN discovery.
//
// Datagrams (ASCII, LF line ends, UDP port 26990):
//   question: "ZOLTA2026 LAN/1?" LF                          (exactly 17 bytes)
//   answer:   "ZOLTA2026 LAN/1" LF, then "port=", "secret=", "name=", "app=",
//             "game=" lines, one empty line, then the race settings text
//             (possibly empty, no final LF).
// name, app and game keep only 0x20-0x7E and at most 40 characters. The
// answer carries the secret of the host's LAN direct code, so a host answers
// only senders on its own networks.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "net/address.h"
#include "net/race_settings.h"

namespace zolta::net {

inline constexpr uint16_t kLanPort = 26990;

struct LanRace {
  static constexpr size_t kMaxTextBytes = 40;

  SocketAddress address;  // the host's IPv4 and the TCP port of its direct host
  uint32_t secret = 0;    // of the host's LAN direct code
  std::string name;       // the host player's name
  std::string app;        // the host's application version
  std::string game;       // the host's game build
  RaceSettings settings;
  int64_t heard = 0;  // steady-clock ms of the last answer; 0 when freshly parsed

  // The direct code that joins this race.
  std::string code() const;
};

std::string lan_question();
std::string lan_answer(const LanRace& race);
// Empty for anything but a well-formed answer from an IPv4 sender; the race's
// address is the sender's with the announced port. Secrets too large for a
// direct code (2^25 and above) are refused.
std::optional<LanRace> parse_lan_answer(std::string_view datagram, const SocketAddress& sender);
// The name, app and game filter: printable ASCII only, at most 40 kept.
std::string lan_text(std::string_view text);
// The name a host's race goes by on the local network, as its answers carry it: the
// player's name, or the computer's when the player has none.
std::string lan_host_name(std::string_view player_name, std::string_view computer_name);

}  // namespace zolta::net
