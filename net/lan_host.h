// The host's side of LAN discovery: answers the discovery questions that reach
// its UDP port with the prepared description of its race.
#pragma once

#include <cstdint>
#include <string>

#include "net/lan_race.h"
#include "net/socket.h"

namespace zolta::net {

class LanHost {
 public:
  // Binds a broadcast-capable UDP socket to `port` (shared with other
  // sockets), on 127.0.0.1 only when `loopback_only`; false with the system's
  // text in `error`.
  bool start(std::string& error, uint16_t port, bool loopback_only);
  // Prepares (or replaces) the answer.
  void set_race(const LanRace& race);
  // Answers every waiting question from a sender on loopback or one of this
  // computer's IPv4 subnets; ignores everything else. Never blocks.
  void poll();

 private:
  Socket socket_;
  std::string answer_;
};

}  // namespace zolta::net
