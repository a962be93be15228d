#include "ui/online_entry.h"

namespace zolta::ui {

// This build has no online race screens: the menu's Online race row says so.
bool online_available() { return false; }

std::optional<std::string> take_forwarded_invite() { return std::nullopt; }

bool run_online(Presenter&, Gamepad&, Settings&, const GameDir&, const std::filesystem::path&, OnlineSession*,
                const std::string&) {
  return false;
}

}  // namespace zolta::ui
