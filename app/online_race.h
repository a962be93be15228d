// The online two-player race: the session set up through the rooms server, a code, an
// invite or the local network, the frame pacer, the menu driver and the window title.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include <SDL.h>

#include "platform/settings.h"
#include "app/link_story.h"
#include "app/two_player_link.h"
#include "game/link_pacer.h"
#include "game/two_player_start.h"
#include "host/machine.h"
#include "net/link_status.h"
#include "ui/online/online_session.h"

namespace zolta {

class OnlineRace : public TwoPlayerLink {
 public:
  // The window title is rewritten this often.
  static constexpr uint64_t kTitleEveryNs = 1'000'000'000;

  // Leaves the machine's serial port unattached before the pacer goes.
  ~OnlineRace() override;

  void update(host::Machine& machine, DrivingAids* aids) override;
  std::string other_name() const override;
  LinkNotice notice() const override { return story.notice(); }

  // Members are destroyed bottom-up: the menu driver, the pacer, then the session (its
  // map, names, intro link and last the online link).
  ui::OnlineSession session;
  std::unique_ptr<game::LinkPacer> pacer;
  std::unique_ptr<game::TwoPlayerStart> start;
  SDL_Window* window = nullptr;  // the presenter's, not owned
  uint64_t next_title_ns = 0;    // platform ticks
  bool end_logged = false;       // the link's end and its reason are logged once
  LinkStory story;               // the drops and returns, logged and shown
  host::Machine* machine = nullptr;
};

// The window title during an online race, from the link's status and the other
// player's name.
std::string online_race_title(const net::OnlineStatus& status, const std::string& other);

// Takes the session over, attaches the pacer to the machine's serial port, gives the
// driving aids (may be null) the host's driving and starts the menu driver.
std::unique_ptr<OnlineRace> make_online_race(ui::OnlineSession session, const Settings& settings,
                                             host::Machine& machine, DrivingAids* aids, SDL_Window* window);

}  // namespace zolta
