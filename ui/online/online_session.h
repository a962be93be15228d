// A two-player online race that is set up and ready: the online link, the intro link
// that wrapped it for the name and map exchange, and what the two games agreed on.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "game/city_map.h"
#include "game/race_intro.h"
#include "game/two_player_setup.h"
#include "host/serial_link.h"
#include "ui/online/stranger_log.h"

namespace zolta::net {
class OnlineLink;
}  // namespace zolta::net

namespace zolta::ui {

// Members are destroyed bottom-up, so the intro link goes before the link it wraps.
struct OnlineSession {
  std::unique_ptr<host::SerialLink> link;  // the OnlineLink
  net::OnlineLink* online = nullptr;       // the same link, for its status during the race
  std::unique_ptr<game::IntroLink> intro;  // feeds the race's serial port when present
  bool host = false;
  game::TwoPlayerSetup setup;
  std::string friend_name;            // cleaned; "Player" when nothing is left
  std::optional<game::CityMap> map;   // empty: the game's own city
  std::string map_name;               // empty without a map
  StrangerLog strangers;              // the host's counts of strangers' connections, logged now and then
};

}  // namespace zolta::ui
