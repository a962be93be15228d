// The per-race bridge between a two-player link and the race loop, called once per
// pass: it drives the link and the game's menus, names the other player and says what
// the race picture shows about the link.
#pragma once

#include <string>

#include "host/machine.h"

namespace zolta {

class DrivingAids;

// What the race picture shows over the game about the link: a headline, and a line
// under it when the detail is known.
struct LinkNotice {
  std::string headline;  // empty: nothing to show
  std::string detail;
  friend bool operator==(const LinkNotice&, const LinkNotice&) = default;
};

class TwoPlayerLink {
 public:
  TwoPlayerLink() = default;
  TwoPlayerLink(const TwoPlayerLink&) = delete;
  TwoPlayerLink& operator=(const TwoPlayerLink&) = delete;
  virtual ~TwoPlayerLink() = default;
  // aids may be null.
  virtual void update(host::Machine& machine, DrivingAids* aids) = 0;
  // Empty until the other player's name is known.
  virtual std::string other_name() const = 0;
  // The notice as of the last update; none while the link is well.
  virtual LinkNotice notice() const { return {}; }
};

}  // namespace zolta
