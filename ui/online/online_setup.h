// What every online race needs before it starts, on screen or from the command line:
// the link's options and race settings from the player's settings, the status text,
// the intros the two games swap, and the session handed to the race.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/settings.h"
#include "assets/game_dir.h"
#include "game/city_map.h"
#include "game/race_intro.h"
#include "game/two_player_setup.h"
#include "net/link_status.h"
#include "net/online_link.h"
#include "net/race_settings.h"
#include "ui/online/online_session.h"
#include "zolta_version.h"

namespace zolta::ui {

inline constexpr const char* kAppVersion = kVersion;
inline constexpr uint16_t kDirectPort = 26989;
inline constexpr uint16_t kLanDiscoveryPort = 26990;
inline constexpr int64_t kIntroLimitMs = 30'000;
inline constexpr const char* kNoIntro = "Your friend's game didn't say who's racing. Try again.";
// Texts from the friend's game are logged and shown printable and at most this long.
inline constexpr size_t kMaxShownMapName = 40;
inline constexpr size_t kMaxShownPeerText = 200;
inline constexpr const char* kOtherSetup =
    "Your friend's ZOLTA! 2026 sets up the race differently. Use the same version.";

// The course setting limited to 1..4.
int online_course(const Settings& settings);
// The set-up this player hosts with: course, improved driving, freeways.
game::TwoPlayerSetup own_setup(const Settings& settings);

net::OnlineOptions online_options(const Settings& settings, const GameDir& game);
// The single pair "setup" holding own_setup's text.
net::RaceSettings race_settings(const Settings& settings);
// ZOLTA.EXE's CRC-32 as eight upper-case hex digits; throws when it can't be read.
std::string game_build(const GameDir& game);
// What the host is told about its room's invite: the friend's game joins a room only
// through the same online server.
std::string same_server_text(const std::string& server);
// The one line shown and logged for the link's state.
std::string state_text(const net::OnlineStatus& status);
// The host's set-up as received, when it holds one this version knows.
std::optional<game::TwoPlayerSetup> guest_setup(const net::OnlineLink& link);
// The host's own map, or nothing for the original city (a warning when it won't load).
std::optional<game::CityMap> host_map(const Settings& settings, const std::filesystem::path& maps_folder);
// The name (or "Player") and, from the host only, its map.
game::RaceIntro my_intro(const Settings& settings, bool host, const std::optional<game::CityMap>& map);
// Fills the session when the intro exchange brought the other side's intro; otherwise
// destroys both links and gives false.
bool finish_session(OnlineSession& out, std::unique_ptr<net::OnlineLink> link,
                    std::unique_ptr<game::IntroLink> intro, bool host, const game::TwoPlayerSetup& setup,
                    const std::optional<game::CityMap>& own_map, const std::string& map_name);

// An invite text for logs: the kind of the invite it holds and its code with every
// symbol hidden ("room ZOLTA-****", "direct ****-****-..."), however the text around it
// ends; "no invite in it" when it holds none. Nothing of the text itself is shown.
std::string masked_invite(std::string_view text);

}  // namespace zolta::ui
