// The per-race bridge between a two-player link and the race loop, called once per
// pass: it drives the link and the game's menus and names the other player.
#pragma once

#include <string>

#include "host/machine.h"

namespace zolta {

class DrivingAids;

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
};

}  // namespace zolta
