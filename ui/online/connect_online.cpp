#include "ui/online/connect_online.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>
#include <utility>

#include <SDL.h>

#include "platform/run_ticks.h"
#include "net/address.h"
#include "net/lan_search.h"
#include "ui/online/invite_forwarding.h"
#include "ui/online/online_setup.h"

namespace zolta::ui {
namespace {

constexpr uint32_t kStatusPollMs = 20;
constexpr uint32_t kIntroPollMs = 10;
constexpr uint32_t kLanRetryMs = 50;
constexpr uint64_t kOfflineLookNs = 3'000'000'000;

// Keeps the window answering while the set-up waits; true once the player asked to
// quit (the window's close button, Ctrl+C or a termination signal all arrive as a
// quit event, which stays queued for the caller).
bool quit_requested() {
  if (SDL_WasInit(SDL_INIT_EVENTS) == 0) return false;
  SDL_PumpEvents();
  return SDL_HasEvent(SDL_QUIT) == SDL_TRUE;
}

bool gone(net::LinkState state) {
  return state == net::LinkState::friend_gone || state == net::LinkState::failed || state == net::LinkState::closed;
}

const char* or_hyphen(const std::string& text) { return text.empty() ? "-" : text.c_str(); }

// The code of the first race on this network that this copy can join, or nothing at the
// deadline; false with the error when the search can't start.
bool find_lan_code(const GameDir& game, uint64_t deadline_ns, std::string& code, std::string& error) {
  net::LanSearch search;
  std::string why;
  if (!search.start(why, kLanDiscoveryPort)) {
    error = "Can't look for races on this network: " + why;
    return false;
  }
  const std::string build = game_build(game);
  // On no network only a race on this computer can answer, and it answers at once.
  const bool offline = !net::on_a_network();
  const uint64_t until_ns = offline ? std::min(deadline_ns, ticks_ns() + kOfflineLookNs) : deadline_ns;
  if (offline) {
    SDL_Log("Online race: %s Looking on this computer only...", net::kNotOnANetwork);
  } else {
    SDL_Log("Online race: looking for a race on this network...");
  }
  while (true) {
    search.poll();
    for (const net::LanRace& race : search.races()) {
      if (race.app == kAppVersion && race.game == build) {
        SDL_Log("Online race: %s's race on this network (%s)", race.name.c_str(), race.address.to_string().c_str());
        code = race.code();
        return true;
      }
    }
    if (ticks_ns() >= until_ns) {
      error = offline ? net::kNotOnANetwork : "No race found on this network.";
      return false;
    }
    if (quit_requested()) {
      error = kQuitWhileWaiting;
      return false;
    }
    SDL_Delay(kLanRetryMs);
  }
}

// Waits for the connection; false with the error when it failed or time ran out.
bool wait_connected(net::OnlineLink& link, bool host, const std::string& server, uint64_t deadline_ns,
                    StrangerLog& strangers, std::string& error) {
  std::string logged;
  bool lan_shown = false;
  bool invite_shown = false;
  while (true) {
    const net::OnlineStatus status = link.status();
    if (host) {
      // Codes let anyone join this race: they go to the player, not into the log.
      if (!lan_shown && status.lan.state == net::RouteState::ready) {
        lan_shown = true;
        std::printf("Online race: same-network code %s (%s)\n", status.lan.code.c_str(), status.lan.address.c_str());
        std::fflush(stdout);
      }
      const std::string invite = link.invite_url();
      if (!invite_shown && !invite.empty()) {
        invite_shown = true;
        std::printf("Online race: invite %s (room %s, direct %s)\n", invite.c_str(), or_hyphen(status.room.code),
                    or_hyphen(status.internet.code));
        std::fflush(stdout);
        if (status.room.state == net::RouteState::ready) SDL_Log("Online race: %s", same_server_text(server).c_str());
      }
    }
    if (host) strangers.update(status, ticks_ns());
    const std::string text = state_text(status);
    if (text != logged) {
      SDL_Log("Online race: %s", text.c_str());
      logged = text;
    }
    if (status.state == net::LinkState::connected) return true;
    if (status.state == net::LinkState::failed || status.state == net::LinkState::closed ||
        (!host && status.state == net::LinkState::friend_gone)) {
      error = text;
      return false;
    }
    if (ticks_ns() >= deadline_ns) {
      error = "Nobody joined in time.";
      return false;
    }
    if (quit_requested()) {
      error = kQuitWhileWaiting;
      return false;
    }
    SDL_Delay(kStatusPollMs);
  }
}

}  // namespace

bool connect_online(const Settings& settings, const GameDir& game, const std::filesystem::path& maps_folder,
                    bool host, std::string_view code, OnlineSession& out, std::string& error, double seconds) {
  std::string scheme_error;
  if (!register_url_scheme(scheme_error)) {
    SDL_LogWarn(SDL_LOG_CATEGORY_APPLICATION, "Invite links: %s", scheme_error.c_str());
  }
  net::OnlineOptions options = online_options(settings, game);
  const bool lan = code == "lan";
  const uint64_t deadline_ns = ticks_ns() + static_cast<uint64_t>(std::max(0.0, seconds) * 1e9);

  std::unique_ptr<net::OnlineLink> link;
  if (host) {
    options.settings = race_settings(settings);
    options.lan_only = lan;
    link = net::OnlineLink::host(std::move(options));
  } else if (lan) {
    std::string found;
    if (!find_lan_code(game, deadline_ns, found, error)) return false;
    link = net::OnlineLink::join(std::move(options), found);
  } else {
    link = net::OnlineLink::join(std::move(options), std::string(code));
  }
  if (!wait_connected(*link, host, settings.online_server, deadline_ns, out.strangers, error)) return false;

  std::optional<game::TwoPlayerSetup> setup;
  std::optional<game::CityMap> map;
  if (host) {
    setup = own_setup(settings);
    map = host_map(settings, maps_folder);
  } else {
    setup = guest_setup(*link);
    if (!setup) {
      error = kOtherSetup;
      return false;
    }
  }

  auto intro = std::make_unique<game::IntroLink>(*link, my_intro(settings, host, map));
  const uint64_t intro_start_ns = ticks_ns();
  std::string ended;  // why the link ended during the intros, when it did
  while (!(intro->state == game::IntroLink::kDone && intro->other)) {
    if (!intro->error.empty() || ticks_ns() - intro_start_ns >= static_cast<uint64_t>(kIntroLimitMs) * 1'000'000) {
      break;
    }
    const net::OnlineStatus status = link->status();
    if (host) out.strangers.update(status, ticks_ns());
    if (gone(status.state)) {
      ended = state_text(status);
      SDL_LogWarn(SDL_LOG_CATEGORY_APPLICATION, "Online race: %s", ended.c_str());
      break;
    }
    if (quit_requested()) {
      intro.reset();  // it wraps the link
      error = kQuitWhileWaiting;
      return false;
    }
    intro->poll();
    SDL_Delay(kIntroPollMs);
  }
  if (!finish_session(out, std::move(link), std::move(intro), host, *setup, map, settings.map)) {
    error = ended.empty() ? kNoIntro : ended;
    return false;
  }
  return true;
}

}  // namespace zolta::ui
