// One window per invite: a copy started with an app link hands it to the copy that
// already runs; every copy takes such links while it runs, and leaves a race for one
// by starting a fresh copy with the link and what this run was started with.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zolta::ui {

inline constexpr int64_t kForwardLimitMs = 1500;

// Whether online races exist in this program.
bool online_available();
// True when a running copy of this user took the link within 1.5 s; a quit request ends
// the wait. Only a text that holds an invite is handed over, as its canonical app link.
bool forward_invite(const std::string& link);
// Keeps the program's path for leave_for_invite (null: none) and starts taking links in
// this user's runtime folder; a warning says why when they can't be taken here.
void accept_forwarded_invites(const char* program_path);
// The first link handed over since the last call, or nothing; never blocks. Its sender
// waits for answer_forwarded_invite.
std::optional<std::string> take_forwarded_invite();
// Tells the sender of the last taken link whether it is used here (true) or whether it
// should open a window of its own (false).
void answer_forwarded_invite(bool used);
// Starts a new copy of the program for the link, with `args` after it (what decides
// where this run's game, saves and server are); true when it started. This copy stops
// taking links meanwhile.
bool leave_for_invite(const std::string& link, const std::vector<std::string>& args = {});
// Whether the desktop opens zolta2026:// links with an installed program, so that a
// friend's click starts the game; false with why not. The installation registers the
// handler: nothing is registered from here.
bool register_url_scheme(std::string& error);

}  // namespace zolta::ui
