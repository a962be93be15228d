// The joining online link's thread: a direct code dials the host; a room code
// meets the host in the room and tries the direct link it offers there.
#include <cctype>

#include "assets/printable.h"
#include "net/address.h"
#include "net/direct_code.h"
#include "net/direct_host.h"
#include "net/direct_join.h"
#include "net/direct_protocol.h"
#include "net/online_link.h"
#include "net/room_link.h"
#include "net/server_url.h"
#include "net/session.h"
#include "net/steady_ms.h"

namespace zolta::net {

namespace {

bool ended(LinkState state) {
  return state == LinkState::friend_gone || state == LinkState::failed || state == LinkState::closed;
}

DirectJoinOptions join_options(const OnlineOptions& options, std::string via, std::string key,
                               std::vector<SocketAddress> endpoints, int connect_ms) {
  DirectJoinOptions join;
  join.app = options.app;
  join.game = options.game;
  join.via = std::move(via);
  join.key = std::move(key);
  join.endpoints = std::move(endpoints);
  join.connect_ms = connect_ms;
  join.batching = Batching{2000, 8000, 0};
  return join;
}

bool loopback(uint32_t ipv4) { return (ipv4 >> 24) == 127; }

// The room ended before the server ever answered.
bool room_unreached(const LinkStatus& room) { return room.advice == Session::kCheckNetwork; }

constexpr const char* kNameTheServer =
    "Start ZOLTA! 2026 with --online-server URL, naming the server your friend uses.";
// Longest server address shown from a pasted link.
constexpr size_t kMaxShownServer = 80;

// What to do when the room is on a server that this copy doesn't use: the one the
// pasted link names.
std::string use_the_server(const std::string& server) {
  const std::string shown = printable_text(server, kMaxShownServer);
  return "This invite is for the online server " + shown + ": start ZOLTA! 2026 with --online-server " + shown +
         " to join it.";
}

// Whether two rooms-server addresses name the same server.
bool same_server(const std::string& a, const std::string& b) {
  const std::optional<ServerUrl> x = parse_server_url(a);
  const std::optional<ServerUrl> y = parse_server_url(b);
  if (!x || !y) return a == b;
  const auto lower = [](std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
  };
  return x->tls == y->tls && lower(x->host) == lower(y->host) && x->port == y->port && x->path == y->path;
}

}  // namespace

void OnlineLink::run_guest() {
  int64_t friend_here_ms = 0;
  int64_t drop_room_ms = 0;
  bool direct_code = false;
  uint32_t direct_ipv4 = 0;
  bool failure_judged = false;
  bool no_network = false;
  {
    std::lock_guard lock(mutex_);
    std::optional<DirectCode> code;
    if (error_.empty() && invite_->kind == Invite::Kind::direct) {
      code = DirectCode::decode(invite_->code);
      if (!code) error_ = "That isn't a ZOLTA! 2026 code or invite link.";
    }
    if (!error_.empty()) {
      status_.state = LinkState::failed;
      status_.detail = error_;
      // The code is fine when only the server is missing: what helps is naming one, the
      // pasted link's when it names one.
      const bool no_server = invite_ && invite_->kind == Invite::Kind::room && options_.server.empty();
      status_.advice = !no_server                ? "Ask your friend for the code again."
                       : invite_server_.empty() ? std::string(kNameTheServer)
                                                : use_the_server(invite_server_);
      return;
    }
    status_.state = LinkState::connecting;
    if (code) {
      direct_code = true;
      direct_ipv4 = code->ipv4;
      const SocketAddress endpoint = SocketAddress::ipv4(code->ipv4, code->port);
      direct_join_ = DirectJoin::start(join_options(options_, "code", code->key(), {endpoint}, 8000));
      status_.internet.state = RouteState::preparing;
      status_.internet.code = invite_->code;
      status_.internet.address = endpoint.to_string();
      status_.message = "Connecting to your friend's game...";
    } else {
      RoomOptions room;
      room.server = options_.server;
      room.app = options_.app;
      room.game = options_.game;
      room.ca_file = options_.ca_file;
      room.batching = Batching{2000, 8000, 33'333};
      room.proto = 1;
      room_ = RoomLink::join_room(std::move(room), invite_->code);
      status_.room.state = RouteState::preparing;
      status_.room.code = invite_->code;
      status_.message = "Connecting to the server...";
    }
  }

  while (wait_pass()) {
    Route route;
    {
      std::lock_guard lock(mutex_);
      route = status_.route;
    }
    const int64_t now = steady_now_ms();

    if (direct_code) {
      const LinkStatus join = direct_join_->status();
      if (route == Route::none && join.state == LinkState::connected) {
        std::lock_guard lock(mutex_);
        status_.internet.state = RouteState::ready;
        status_.route = route = Route::direct;
        active_.exchange(direct_join_.get());
      }
      if (route != Route::none) {
        publish_active();
      } else if (join.state == LinkState::failed || join.state == LinkState::closed) {
        // A friend who can't be reached while this computer is on no network at all:
        // the network is the reason, not their router or firewall.
        if (!failure_judged) no_network = !loopback(direct_ipv4) && !on_a_network();
        failure_judged = true;
        std::lock_guard lock(mutex_);
        status_.state = join.state;
        status_.detail = no_network ? std::string(kNotOnANetwork) : join.detail;
        status_.advice = no_network ? std::string() : direct_join_->suggestion();
        status_.message.clear();
        status_.internet.state = RouteState::failed;
        status_.internet.detail = status_.detail;
        status_.internet.advice = status_.advice;
      }
      continue;
    }

    // Letting the room go two seconds after going direct.
    if (drop_room_ms != 0 && now >= drop_room_ms) {
      std::unique_ptr<RoomLink> room;
      {
        std::lock_guard lock(mutex_);
        room = std::move(room_);
      }
      retire(std::move(room), nullptr, nullptr, nullptr);
      drop_room_ms = 0;
    }
    if (route != Route::none) {
      publish_active();
      continue;
    }

    // A direct link that went through is taken whatever the room is doing: the
    // host takes it too, told through the room or seeing the room away.
    if (direct_join_ && direct_join_->status().state == LinkState::connected) {
      room_->send_side("direct");
      {
        std::lock_guard lock(mutex_);
        status_.internet.state = RouteState::ready;
        if (const auto endpoint = direct_join_->endpoint()) status_.internet.address = endpoint->to_string();
      }
      choose(Route::direct, direct_join_.get());
      drop_room_ms = now + 2000;
      continue;
    }

    const LinkStatus room = room_->status();
    if (ended(room.state)) {
      // A server that couldn't be reached while this computer is on no network at all.
      if (!failure_judged) no_network = room.state == LinkState::failed && room_unreached(room) && !on_a_network();
      failure_judged = true;
      std::lock_guard lock(mutex_);
      status_.room.state = RouteState::failed;
      status_.room.detail = no_network ? std::string(kNotOnANetwork) : room.detail;
      status_.room.advice = no_network ? std::string() : room.advice;
      // A room not found, or a server not reached, on another server than the one the
      // pasted link names: that server is the cause.
      const bool not_found = room.advice == Session::kNoSuchRace || room.advice == Session::kCheckNetwork;
      if (!no_network && room.state == LinkState::failed && not_found && !invite_server_.empty() &&
          !same_server(invite_server_, options_.server)) {
        status_.room.advice = use_the_server(invite_server_);
      }
      status_.state = room.state;
      status_.detail = status_.room.detail;
      status_.advice = status_.room.advice;
      status_.message.clear();
      continue;
    }
    {
      std::lock_guard lock(mutex_);
      if (room.state == LinkState::connected) status_.room.state = RouteState::ready;
    }
    if (room.state != LinkState::connected) continue;

    // The host is in the room.
    if (friend_here_ms == 0) {
      std::lock_guard lock(mutex_);
      status_.message = "Your friend is here. Trying a direct connection...";
      friend_here_ms = now;
    }
    if (direct_join_) {
      const LinkStatus join = direct_join_->status();
      if (ended(join.state)) {
        {
          std::lock_guard lock(mutex_);
          status_.internet.state = RouteState::failed;
          status_.internet.detail = join.detail;
        }
        room_->send_side("relay");
        choose(Route::via_server, room_.get());
      }
      continue;
    }
    if (!options_.try_direct) {
      room_->send_side("relay");
      choose(Route::via_server, room_.get());
      continue;
    }
    bool heard_relay = false;
    std::optional<DirectOffer> offer;
    for (const std::string& line : room_->take_side()) {
      if (line == "relay") heard_relay = true;
      if (!offer) offer = DirectOffer::decode(line);
    }
    if (heard_relay) {
      choose(Route::via_server, room_.get());
    } else if (offer && !offer->endpoints.empty()) {
      auto join = DirectJoin::start(join_options(options_, "room", offer->key, offer->endpoints, options_.direct_wait_ms));
      std::lock_guard lock(mutex_);
      direct_join_ = std::move(join);
      status_.internet.state = RouteState::preparing;
    } else if (offer || now - friend_here_ms >= 4000) {
      room_->send_side("relay");
      choose(Route::via_server, room_.get());
    }
  }
}

}  // namespace zolta::net
