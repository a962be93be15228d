// The plain status records of the online race links: the route and link-state
// choices with their texts, one link's snapshot, one route and the whole link.
#pragma once

#include <cstdint>
#include <string>

namespace zolta::net {

enum class Route : int32_t {
  none = 0,        // no route chosen yet
  via_server = 1,  // through the room on the rooms server
  direct = 2,      // a direct TCP link
};

enum class LinkState : int32_t {
  connecting = 0,
  waiting = 1,  // waiting for the friend
  connected = 2,
  reconnecting = 3,
  friend_reconnecting = 4,
  friend_gone = 5,
  failed = 6,
  closed = 7,
};

// The advice to a friend whose code reaches no race: the race it was for may have
// ended, and a new hosting gives a new code.
inline constexpr const char* kHostAgain =
    "If your friend stopped hosting, they must host again and send you the new code.";
// Added to the host's reason once its race's friend has gone: it takes no more players.
inline constexpr const char* kStoppedHosting = "Your game stopped hosting.";

// "via server", "direct", or empty for anything else.
std::string to_string(Route route);
// The state's text for the player; "?" for a value outside the list.
std::string to_string(LinkState state);

// What one link publishes; the reliable stream fills the round trips and the
// counters, the link everything else.
struct LinkStatus {
  LinkState state = LinkState::connecting;
  bool host = false;        // this side created the room or hosts the direct link
  std::string code;         // rooms link: the room code as shown; empty for direct links
  std::string detail;       // why the link is in its state
  std::string advice;       // what the player can do about a failure; empty: nothing to add
  double rtt_ms = -1;       // smoothed round trip of the stream; -1 until measured
  double last_rtt_ms = -1;  // latest round-trip sample; -1 until measured
  uint64_t rtt_samples = 0;
  double ping_ms = -1;          // last ping answered by the server or the peer; -1 until measured
  uint32_t settings_gen = 0;    // generation of the race settings held
  uint64_t bytes_sent = 0;      // stream bytes sent for the first time
  uint64_t bytes_received = 0;  // stream bytes received in order
  uint64_t messages_sent = 0;
  uint64_t messages_received = 0;
  uint64_t bytes_resent = 0;
  uint32_t resumes = 0;  // resumed after a reconnect
  // Direct host: connections closed before their hello was judged, and refused ones.
  uint64_t connections_dropped = 0;
  uint64_t connections_refused = 0;
};

enum class RouteState : int32_t { off = 0, preparing = 1, ready = 2, failed = 3 };

// One route as the screens show it.
struct RouteStatus {
  RouteState state = RouteState::off;
  std::string code;     // what the friend types: a room code or a direct code
  std::string address;  // where the route listens
  std::string note;     // an extra line (port mapper report, why LAN answers are off)
  std::string detail;   // why the route failed
  std::string advice;   // what the player can do instead
};

// The whole online link as the screens read it.
struct OnlineStatus {
  LinkState state = LinkState::connecting;
  bool host = false;
  Route route = Route::none;
  std::string message;  // headline
  std::string detail;   // the reason behind the state
  std::string advice;   // what the player can do
  double rtt_ms = -1;   // round trip shown to the player; -1 when unknown
  RouteStatus room;
  RouteStatus internet;
  RouteStatus lan;
  LinkStatus link;  // the active link's copy; fresh while no route is chosen
  // Host: the direct host's connections closed before their hello, and refused ones.
  uint64_t connections_dropped = 0;
  uint64_t connections_refused = 0;
};

}  // namespace zolta::net
