// The story of an online race's link as each player meets it: a line for the log at
// each drop and each return, with how long the link was down, and the notice that the
// race picture shows while it is down, for a moment after it is back, and once it ended.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/two_player_link.h"
#include "net/link_status.h"

namespace zolta {

class LinkStory {
 public:
  // How long "connected again" stays in the picture after the link came back.
  static constexpr uint64_t kBackShownNs = 3'000'000'000;

  // Takes the link's status at now_ns (the race starts connected); the lines to log,
  // each to follow "Online race: ". `other` is the other player's name.
  std::vector<std::string> update(const net::OnlineStatus& status, const std::string& other, uint64_t now_ns);
  // The notice as of the last update.
  LinkNotice notice() const { return notice_; }

 private:
  net::LinkState state_ = net::LinkState::connected;
  uint32_t resumes_ = 0;
  uint64_t down_since_ns_ = 0;
  uint64_t back_until_ns_ = 0;
  uint64_t last_ns_ = 0;
  bool updated_ = false;
  LinkNotice notice_;
};

}  // namespace zolta
