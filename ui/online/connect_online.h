// The online race set up without screens (--online-host, --online-lan-host,
// --online-join): start the link, wait for the friend, swap intros, fill the session.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "platform/settings.h"
#include "assets/game_dir.h"
#include "ui/online/online_session.h"

namespace zolta::ui {

// The start-up's time limit for the whole set-up.
inline constexpr double kConnectLimitSeconds = 300.0;

// What the set-up says when the player quit while it waited.
inline constexpr const char* kQuitWhileWaiting = "You quit while waiting for your friend.";

// Blocks until a session is ready (true) or the set-up failed (false, with the reason
// in error). `code` "lan" joins the first matching race on this network; a host with
// "lan" hosts on this network only. Invites and codes go to standard output, never
// into the log. A quit request (the window's close button, Ctrl+C, a termination
// signal) ends every wait at its next poll: false with kQuitWhileWaiting, the link
// closed and the quit event left queued for the caller.
bool connect_online(const Settings& settings, const GameDir& game, const std::filesystem::path& maps_folder,
                    bool host, std::string_view code, OnlineSession& out, std::string& error, double seconds);

}  // namespace zolta::ui
