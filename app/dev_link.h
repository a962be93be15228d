// The development two-player link: two copies of the program joined over one plain
// TCP connection (--link-listen PORT on the host, --link-connect HOST:PORT on the
// guest), with optional lag, the race intros, the frame pacer and the menu driver.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "app/options.h"
#include "platform/settings.h"
#include "app/two_player_link.h"
#include "game/link_pacer.h"
#include "game/race_intro.h"
#include "game/two_player_setup.h"
#include "game/two_player_start.h"
#include "host/delayed_link.h"
#include "host/machine.h"
#include "host/tcp_link.h"

namespace zolta {

class DevLink : public TwoPlayerLink {
 public:
  // Texts from the other game are logged at most this long.
  static constexpr size_t kMaxLoggedText = 200;

  // Leaves the machine's serial port unattached before the links go.
  ~DevLink() override;

  // Makes the menu driver, replacing an earlier one.
  void begin(host::Machine& machine);
  void update(host::Machine& machine, DrivingAids* aids) override;
  std::string other_name() const override;
  LinkNotice notice() const override;

  // Members are destroyed bottom-up: the menu driver, the pacer, the intro link, the
  // delayed link and last the TCP link.
  std::unique_ptr<host::TcpLink> tcp;
  std::unique_ptr<host::DelayedLink> delayed;
  std::unique_ptr<game::IntroLink> intro;
  std::unique_ptr<game::LinkPacer> pacer;
  std::unique_ptr<game::TwoPlayerStart> start;
  host::Machine* machine = nullptr;
  bool host = false;
  bool manual = false;
  bool lane_centering = false;
  game::TwoPlayerSetup setup;
  bool connected = false;
  uint64_t lost_at_ns = 0;  // platform ticks when the connection was lost; 0 until it was
  bool setup_taken = false;
  uint64_t takeoffs = 0;
  bool other_in_air = false;
  bool intro_reported = false;
};

// Null when neither --link-listen nor --link-connect was given; throws
// std::runtime_error "Two players: <reason>" when the link can't be set up.
std::unique_ptr<DevLink> make_dev_link(const Options& options, const Settings& settings, host::Machine& machine);

}  // namespace zolta
