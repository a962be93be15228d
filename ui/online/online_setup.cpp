/*
 * Turns the player's settings into the options and set-up an online race's link needs, words the
 * link's status for the player, and packs a finished link and intro exchange into an
 * OnlineSession. The host's set-up travels as text: race_settings encodes it under one key and
 * guest_setup reads it back in the other game. my_intro then supplies this side of the intro swap,
 * and finish_session takes over both links once that swap has ended.
 */
#include "ui/online/online_setup.h"

#include <cstdio>
#include <utility>

#include <SDL.h>

#include "assets/crc32.h"
#include "net/address.h"
#include "net/invite.h"
#include "assets/printable.h"
#include "ui/map_files.h"

namespace zolta::ui {

// A stored 0 becomes 1 and a stored 9 becomes 4, so own_setup can't encode a course outside the
// range.
int online_course(const Settings& settings) {
  if (settings.online_course < 2) return 1;
  if (settings.online_course > 4) return 4;
  return settings.online_course;
}

game::TwoPlayerSetup own_setup(const Settings& settings) {
  game::TwoPlayerSetup setup;
  setup.course = online_course(settings);
  setup.improved = settings.improved_driving;
  setup.freeways = settings.freeways;
  return setup;
}

net::OnlineOptions online_options(const Settings& settings, const GameDir& game) {
  net::OnlineOptions options;
  options.server = settings.online_server;
  options.app = kAppVersion;
  // Reads and hashes ZOLTA.EXE on every call, and its exception passes through to the caller of
  // online_options.
  options.game = game_build(game);
  options.settings = net::RaceSettings();
  options.use_rooms = true;
  options.use_direct_codes = true;
  options.try_direct = true;
  options.port = kDirectPort;
  options.forwarded_by_hand = false;
  options.ask_stun = false;
  options.direct_wait_ms = 2500;
  options.public_address.clear();
  options.lan_only = false;
  options.player_name = settings.player_name;
  options.lan_port = kLanDiscoveryPort;
  options.loopback_only = false;
  options.extra_endpoints.clear();
  options.ca_file.clear();
  // Both conditions must hold: with the box ticked but an address that doesn't parse as IPv4, the
  // defaults above stay and no public address is given out.
  if (settings.online_port_forwarded && net::parse_ipv4(settings.online_address)) {
    options.forwarded_by_hand = true;
    options.public_address = settings.online_address;
  }
  return options;
}

net::RaceSettings race_settings(const Settings& settings) {
  net::RaceSettings result;
  // guest_setup looks the text up by this same key, so the two must change together.
  result.set("setup", own_setup(settings).encode());
  return result;
}

std::string game_build(const GameDir& game) {
  const std::vector<uint8_t> exe = game.read("ZOLTA.EXE");
  char text[16];
  // Padded with zeros to a fixed width: a CRC of 0x1A2B gives "00001A2B". The eight digits and the
  // terminator fit in the buffer.
  std::snprintf(text, sizeof text, "%08X", crc32(exe, 0));
  return text;
}

std::string same_server_text(const std::string& server) {
  return "Your friend's game needs the same online server: they start ZOLTA! 2026 with --online-server " + server +
         ".";
}

std::string state_text(const net::OnlineStatus& status) {
  switch (status.state) {
    case net::LinkState::friend_gone:
    case net::LinkState::failed:
    case net::LinkState::closed: {
      std::string text = status.detail.empty() ? std::string("Couldn't connect.") : status.detail;
      // The detail may already contain the advice, which would then be shown twice.
      if (!status.advice.empty() && text.find(status.advice) == std::string::npos) text += " " + status.advice;
      return text;
    }
    case net::LinkState::waiting: return status.message.empty() ? "Waiting for your friend..." : status.message;
    case net::LinkState::connected: {
      std::string text = "Connected (" + net::to_string(status.route);
      // A negative time means no figure is shown. Adding 0.5 before the cut rounds to the nearest:
      // 41.6 becomes 42.1, then 42.
      if (status.rtt_ms >= 0) text += ", " + std::to_string(static_cast<int64_t>(status.rtt_ms + 0.5)) + " ms";
      return text + "). Starting the race...";
    }
    default: return status.message.empty() ? "Connecting..." : status.message;
  }
}

std::optional<game::TwoPlayerSetup> guest_setup(const net::OnlineLink& link) {
  const std::optional<net::RaceSettings> settings = link.race_settings();
  if (!settings) return std::nullopt;
  const std::optional<std::string> text = settings->get("setup");
  if (!text) return std::nullopt;
  return game::TwoPlayerSetup::decode(*text);
}

// A map that fails to load gives the same empty result as no map chosen, so the caller can't tell
// them apart; the reason goes to the log alone.
std::optional<game::CityMap> host_map(const Settings& settings, const std::filesystem::path& maps_folder) {
  if (settings.map.empty()) return std::nullopt;
  std::string error;
  std::optional<game::CityMap> map = load_map(maps_folder, settings.map, error);
  if (!map) {
    SDL_LogWarn(SDL_LOG_CATEGORY_APPLICATION, "Online race: map %s: %s; the original instead",
                shown_text(settings.map, kNameBytes).c_str(),
                error.c_str());
  }
  return map;
}

game::RaceIntro my_intro(const Settings& settings, bool host, const std::optional<game::CityMap>& map) {
  game::RaceIntro intro;
  intro.name = settings.player_name.empty() ? std::string("Player") : settings.player_name;
  // A guest's map is left out even when one is passed in.
  if (host && map) intro.map = *map;
  return intro;
}

// Both links are taken by value, so the caller has given them up whatever the result. On failure
// `out` is left as it was.
bool finish_session(OnlineSession& out, std::unique_ptr<net::OnlineLink> link,
                    std::unique_ptr<game::IntroLink> intro, bool host, const game::TwoPlayerSetup& setup,
                    const std::optional<game::CityMap>& own_map, const std::string& map_name) {
  if (!intro || intro->state != game::IntroLink::kDone || !intro->other) {
    // The error may quote the friend's intro (a bad cell, say): shown only printable.
    const std::string why = intro && !intro->error.empty() ? printable_text(intro->error, kMaxShownPeerText)
                                                           : "no intro from the friend's game";
    SDL_LogWarn(SDL_LOG_CATEGORY_APPLICATION, "Online race: %s", why.c_str());
    intro.reset();  // it wraps the link
    link.reset();
    return false;
  }
  out.host = host;
  out.setup = setup;
  out.friend_name = clean_player_name(intro->other->name);
  if (out.friend_name.empty()) out.friend_name = "Player";
  // Both games end up in the host's map: the host keeps its own copy, the guest takes the one in
  // the host's intro.
  if (host) {
    out.map = own_map;
    out.map_name = own_map ? shown_text(map_name, kNameBytes) : std::string();
  } else {
    out.map = intro->other->map;
    out.map_name = out.map ? printable_text(out.map->name, kMaxShownMapName) : std::string();
  }
  SDL_Log("Online race: racing %s%s%s", out.friend_name.c_str(), out.map ? ", in the map " : "",
          out.map_name.c_str());
  // The order matters: assigning out.link destroys the old link, so its intro must go first, and
  // link.get() has to be read before the move empties `link`.
  out.intro.reset();  // the old intro wraps the old link
  out.online = link.get();
  out.link = std::move(link);
  out.intro = std::move(intro);
  return true;
}

std::string masked_invite(std::string_view text) {
  const std::optional<net::Invite> invite = net::parse_invite(text);
  // Whatever the text around it: its kind and its canonical code with every symbol hidden
  // (a code lets anyone join, and a direct code carries its host's key).
  if (!invite) return "no invite in it";
  std::string code = invite->code;
  // A room code keeps its prefix: in "ZOLTA-AB12" the dash is at 5, so hiding starts at 6 and
  // gives "ZOLTA-****". Without a dash, npos + 1 wraps to 0 and the whole code is hidden.
  const size_t from = invite->kind == net::Invite::Kind::room ? code.find('-') + 1 : 0;
  for (size_t i = from; i < code.size(); ++i) {
    if (code[i] != '-') code[i] = '*';
  }
  return (invite->kind == net::Invite::Kind::room ? "room " : "direct ") + code;
}

}  // namespace zolta::ui
