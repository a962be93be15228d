// Options for the links under test against the rooms-server stand-in: the same game and
// program version on both sides, and online links kept to loopback on free ports.
#pragma once

#include <string>

#include "net/online_link.h"
#include "net/room_link.h"

namespace zolta::net {

// An online link on loopback only, on any free port (tests run side by side), asking no
// router: a test that wants an internet code types an address.
inline OnlineOptions loopback(const std::string& server = "") {
  OnlineOptions options;
  options.server = server;
  options.game = "1A2B3C4D";
  options.port = 0;
  options.lan_port = 0;
  options.loopback_only = true;
  options.use_direct_codes = false;
  return options;
}

// A bare rooms link to `server`, trusting `ca` for TLS (empty: the system's CAs).
inline RoomOptions room_options(const std::string& server, const std::string& ca = "") {
  RoomOptions options;
  options.server = server;
  options.app = "0.10.0";
  options.game = "1A2B3C4D";
  options.ca_file = ca;
  return options;
}

}  // namespace zolta::net
