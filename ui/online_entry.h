// Where the launch menu meets the online race screens: whether this copy can race
// online, invites forwarded by a second launch, and the online race screen itself.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "app/settings.h"
#include "assets/game_dir.h"

namespace zolta {
class Gamepad;
class Presenter;
}  // namespace zolta

namespace zolta::ui {

// The link of a set-up online race; filled by the online race screen.
struct OnlineSession;

// False in a copy built without the online race screens.
bool online_available();

// An invite link that another launch of the program handed over, once.
std::optional<std::string> take_forwarded_invite();

// The online race screen, opened on an invite (or none); true when `session` holds a
// link ready to race.
bool run_online(Presenter& presenter, Gamepad& gamepad, Settings& settings, const GameDir& game,
                const std::filesystem::path& maps_folder, OnlineSession* session, const std::string& invite);

}  // namespace zolta::ui
