// The hosting online link's thread: every allowed route at once, LAN answers,
// and the one choice of a route when the friend arrives.
#include <optional>
#include <random>

#include "net/address.h"
#include "net/direct_code.h"
#include "net/direct_host.h"
#include "net/direct_protocol.h"
#include "net/lan_host.h"
#include "net/lan_race.h"
#include "net/online_link.h"
#include "net/room_link.h"
#include "net/socket.h"
#include "net/steady_ms.h"

namespace zolta::net {

namespace {

// Shown when options_.public_address doesn't parse as IPv4. The internet route then fails with
// this text; the port mapper isn't tried instead.
const std::string kNotAnAddress = "That isn't an internet address: four numbers with dots, like 203.0.113.5.";

// This computer's address on the local network: the outward one when it is
// private, else the first private one among the interfaces; 0 when none.
uint32_t lan_ipv4(uint32_t route_target) {
  const uint32_t outward = outward_ipv4(route_target);
  // A public outward address, or 0, is no use for a LAN code, so the interfaces are searched next
  // and the first private IPv4 one in their order wins.
  if (outward != 0 && ipv4_private(outward)) return outward;
  for (const SocketAddress& address : local_addresses()) {
    if (!address.ipv6 && ipv4_private(address.ipv4())) return address.ipv4();
  }
  return 0;
}

std::string address_text(uint32_t ipv4, uint16_t port) { return format_ipv4(ipv4) + ":" + std::to_string(port); }

// Takes the port that was asked for, options_.port, not the one the direct host ended up on.
std::string forwarded_port_taken(uint16_t port) {
  const std::string number = std::to_string(port);
  return "Port " + number + ", the one you forwarded to this computer, is taken by another program: most likely " +
         "another copy of ZOLTA! 2026 that is still hosting or waiting for a friend.";
}

std::string random_offer_key() {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::random_device device("/dev/urandom");
  std::string key;
  // Each draw modulo 16 picks one hex digit: a draw of 250 gives 10, so 'a'. Thirty-two digits
  // spell a 128-bit key.
  for (int i = 0; i < 32; ++i) key += kDigits[device() % 16];
  return key;
}

std::mt19937_64 seeded_generator() {
  std::random_device device("/dev/urandom");
  // Two draws fill the high and low halves of the seed: 1 above 2 gives 0x0000000100000002. The
  // widening to uint64_t must come before the shift, since shifting a 32-bit value by 32 is
  // undefined.
  return std::mt19937_64((uint64_t{device()} << 32) | device());
}

}  // namespace

// Sets up the room, the direct host and their codes, then loops until close(), looking at every
// route afresh on each pass. Until a route is chosen, the numbered steps run in order and the
// first that calls choose() ends its pass with continue, so a route is chosen once. This thread
// alone replaces room_, direct_host_ and port_mapper_: it may read them without the lock but
// changes them under mutex_, because set_race_settings() and others read them from outside.
void OnlineLink::run_host() {
  std::mt19937_64 generator = seeded_generator();
  // Outlives set-up because the LAN answers repeat its address, port and secret. lan_host is
  // created only when this has a value, so the loop may dereference it freely.
  std::optional<DirectCode> lan_code;
  std::optional<LanHost> lan_host;
  std::optional<RaceSettings> announced;
  bool mapper_done = false;
  // When the friend was first seen in the room, on the steady clock; 0 means that no friend is
  // there.
  int64_t friend_here_ms = 0;
  bool offer_sent = false;
  int64_t offer_ms = 0;
  // Both words are remembered across passes: "direct" can arrive before direct_host_ itself
  // reports the connection.
  bool heard_relay = false;
  bool heard_direct = false;
  // Without a network no router can be asked and no friend can come: that is the one
  // reason given, rather than the router's or the server's silence.
  const bool offline = !options_.loopback_only && !on_a_network();

  // Set-up.
  {
    std::lock_guard lock(mutex_);
    status_.state = LinkState::connecting;
    status_.message = "Getting ready...";
    if (options_.use_rooms && !options_.server.empty() && !options_.lan_only) {
      RoomOptions room;
      room.server = options_.server;
      room.app = options_.app;
      room.game = options_.game;
      room.settings = options_.settings;
      room.ca_file = options_.ca_file;
      room.batching = Batching{2000, 8000, 33'333};
      room.proto = 1;
      room_ = RoomLink::create_room(std::move(room));
      status_.room.state = RouteState::preparing;
    } else if (options_.use_rooms) {
      status_.room.detail = "No online server is set.";
    }
  }
  std::unique_ptr<DirectHost> started;
  std::string start_error;
  // The room route needs a direct host too, for the offer sent to the guest, even when no direct
  // codes are wanted. It is started outside the lock, so status() isn't held up meanwhile.
  if (options_.use_direct_codes || (room_ && options_.try_direct)) {
    DirectHostOptions direct;
    direct.app = options_.app;
    direct.game = options_.game;
    direct.settings = options_.settings;
    direct.port = options_.port;
    direct.loopback_only = options_.loopback_only;
    direct.batching = Batching{2000, 8000, 0};
    started = DirectHost::start(std::move(direct), start_error);
  }
  {
    std::lock_guard lock(mutex_);
    direct_host_ = std::move(started);
    // Without direct codes a failed start is not shown: step 6 finds no direct_host_ and goes
    // through the server.
    if (!direct_host_ && options_.use_direct_codes) {
      status_.internet.state = RouteState::failed;
      status_.internet.detail = start_error;
      status_.internet.advice = room_ ? "Use a room code." : "Ask your friend to host instead.";
    } else if (direct_host_ && options_.use_direct_codes) {
      const uint16_t port = direct_host_->port();
      if (const uint32_t address = lan_ipv4(options_.port_mapper.route_target); address != 0) {
        lan_code = DirectCode::make(address, port, generator);
        // The name given with each key is what joined_via() is compared with later: "lan" and
        // "code" are taken at once in step 5, "room" has to be agreed with the guest.
        direct_host_->allow("lan", lan_code->key());
        status_.lan.state = RouteState::ready;
        status_.lan.code = lan_code->encode();
        status_.lan.address = address_text(address, port);
      } else {
        status_.lan.state = RouteState::failed;
        status_.lan.detail = "This computer isn't on a local network: connect it to the router (Wi-Fi or cable).";
      }
      if (!options_.lan_only && offline) {
        status_.internet.state = RouteState::failed;
        status_.internet.detail = kNotOnANetwork;
      } else if (!options_.lan_only) {
        status_.internet.state = RouteState::preparing;
        // This computer's own address on the internet, when it has one: no router
        // stands between it and the friend.
        const uint32_t outward = options_.loopback_only ? 0 : outward_ipv4(options_.port_mapper.route_target);
        // Comes before the other cases because a code for any other port would lead nowhere: with
        // 7000 forwarded and the host on 7001, the router still sends the friend to 7000.
        if (options_.forwarded_by_hand && port != options_.port) {
          // The router sends the friend to the forwarded port, which another program holds.
          status_.internet.state = RouteState::failed;
          status_.internet.detail = forwarded_port_taken(options_.port);
          status_.internet.advice = "Close the other copy and host again. Or ask your friend to host instead.";
        } else if (!options_.public_address.empty()) {
          // A typed address is used as it stands, with no check that it can be reached, and leaves
          // port_mapper_ unset.
          if (const auto typed = parse_ipv4(options_.public_address)) {
            const DirectCode code = DirectCode::make(*typed, port, generator);
            direct_host_->allow("code", code.key());
            status_.internet.state = RouteState::ready;
            status_.internet.code = code.encode();
            status_.internet.address = address_text(*typed, port);
          } else {
            status_.internet.state = RouteState::failed;
            status_.internet.detail = kNotAnAddress;
          }
        } else if (outward != 0 && ipv4_public(outward)) {
          const DirectCode code = DirectCode::make(outward, port, generator);
          direct_host_->allow("code", code.key());
          status_.internet.state = RouteState::ready;
          status_.internet.code = code.encode();
          status_.internet.address = "this computer's own address, " + address_text(outward, port);
        } else {
          // The route stays at preparing until step 3 reads the mapper's result.
          port_mapper_ = std::make_unique<PortMapper>(port, options_.forwarded_by_hand, options_.ask_stun,
                                                      options_.port_mapper);
        }
      }
    }
  }
  if (lan_code && options_.lan_port != 0) {
    lan_host.emplace();
    std::string error;
    // Failing to answer on the network only adds a note: the LAN code stays ready and can still be
    // typed in.
    if (!lan_host->start(error, options_.lan_port, false)) {
      lan_host.reset();
      std::lock_guard lock(mutex_);
      status_.lan.note = "Not answering on the network: " + error;
    }
  }
  // One key serves every offer this link makes; step 7 withdraws it when a friend leaves and the
  // next offer allows it again.
  const std::string offer_key = random_offer_key();
  // With no mapper there is nothing to wait for, so step 6 can send its offer on the first pass
  // that sees the friend.
  mapper_done = port_mapper_ == nullptr;

  while (wait_pass()) {
    Route route;
    {
      std::lock_guard lock(mutex_);
      route = status_.route;
    }
    const int64_t now = steady_now_ms();
    if (direct_host_) {
      const LinkStatus direct = direct_host_->status();
      std::lock_guard lock(mutex_);
      status_.connections_dropped = direct.connections_dropped;
      status_.connections_refused = direct.connections_refused;
    }

    // 1. The room route.
    LinkStatus room_status;
    if (room_) {
      room_status = room_->status();
      std::lock_guard lock(mutex_);
      const LinkState state = room_status.state;
      // States not named in either branch, such as connecting, leave the route's last state
      // standing, so a short drop doesn't take the code off the screen.
      if (state == LinkState::waiting || state == LinkState::connected || state == LinkState::friend_reconnecting) {
        status_.room.state = RouteState::ready;
        status_.room.code = room_status.code;
      } else if (state == LinkState::failed || state == LinkState::closed) {
        status_.room.state = RouteState::failed;
        status_.room.detail = room_status.detail;
        status_.room.advice =
            options_.use_direct_codes ? std::string("Give your friend the direct code instead.") : room_status.advice;
      }
    }

    // 2. LAN answers, until a route is chosen.
    if (lan_host) {
      if (route != Route::none) {
        lan_host.reset();
      } else {
        std::optional<RaceSettings> settings;
        {
          // set_race_settings() may change settings_ from another thread, so a copy is taken and
          // the network work below runs without the lock.
          std::lock_guard lock(mutex_);
          settings = settings_;
        }
        // The announcement is rebuilt on the first pass and whenever the settings differ from
        // those last announced; other passes just poll.
        if (!announced || announced != settings) {
          LanRace race;
          race.address = SocketAddress::ipv4(lan_code->ipv4, lan_code->port);
          race.secret = lan_code->secret;
          race.name = lan_host_name(options_.player_name, computer_name());
          race.app = options_.app;
          race.game = options_.game;
          race.settings = settings.value_or(RaceSettings{});
          lan_host->set_race(race);
          announced = settings;
        }
        lan_host->poll();
      }
    }

    // 3. The port mapper's answer.
    if (!mapper_done) {
      std::lock_guard lock(mutex_);
      // choose() takes the mapper away when the route goes through the server, and nothing is left
      // to ask.
      if (!port_mapper_) {
        mapper_done = true;
      } else if (const auto result = port_mapper_->result()) {
        const Reachability& reach = result->reachability;
        if (reach.verdict == Reachability::reachable && direct_host_) {
          const DirectCode code = DirectCode::make(reach.public_ipv4, reach.port, generator);
          // The code carries the public address and port the mapper found, which may differ from
          // the local port.
          direct_host_->allow("code", code.key());
          status_.internet.state = RouteState::ready;
          status_.internet.code = code.encode();
          const std::string method = result->mapping.method == RouterMapping::Method::none
                                         ? std::string("forwarded by hand")
                                         : std::string(to_string(result->mapping.method));
          status_.internet.address = method + ", " + address_text(reach.public_ipv4, reach.port);
        } else {
          status_.internet.state = RouteState::failed;
          status_.internet.detail = reach.problem;
          status_.internet.advice = reach.advice;
        }
        // The log is kept for success and failure alike.
        status_.internet.note = result->mapping.log;
        mapper_done = true;
      }
    }

    // 4. Once chosen, only the status follows the link.
    if (route != Route::none) {
      publish_active();
      continue;
    }

    // 5. A friend who came with a code, or with the room's offer while its room
    // connection is away: a guest whose direct handshake went through takes the
    // direct route, and its word on it can't come through the room now.
    if (direct_host_ && direct_host_->status().state == LinkState::connected) {
      const std::string via = direct_host_->joined_via();
      // With no room, or with the guest's room connection away, its "direct" can't arrive, so the
      // finished handshake is proof enough. While the guest is in the room, step 6 decides
      // instead.
      const bool room_away = !room_ || room_status.state != LinkState::connected;
      if (via == "code" || via == "lan" || (via == "room" && room_away)) {
        choose(Route::direct, direct_host_.get());
        continue;
      }
    }

    // 6. A friend in the room.
    if (room_ && room_status.state == LinkState::connected) {
      if (friend_here_ms == 0) {
        std::lock_guard lock(mutex_);
        status_.state = LinkState::connecting;
        status_.message = "Your friend is here. Trying a direct connection...";
        friend_here_ms = now;
      }
      if (!offer_sent) {
        // The guest is told "relay" before the route is chosen, so that it stops waiting for an
        // offer and goes through the server too.
        if (!options_.try_direct || !direct_host_) {
          room_->send_side("relay");
          choose(Route::via_server, room_.get());
          continue;
        }
        // The mapper gets up to 1.5 seconds so that the offer can include the public address. A
        // friend seen at 10000 gets the offer at 10800 if the mapper is done by then, else at
        // 11500 without it. The guest gives up on an offer after 4 seconds, so this wait has to
        // stay well below that.
        if (mapper_done || now - friend_here_ms >= 1500) {
          const uint16_t port = direct_host_->port();
          DirectOffer offer;
          offer.key = offer_key;
          if (options_.loopback_only) {
            offer.endpoints.push_back(SocketAddress::ipv4(0x7F000001, port));
          } else {
            // Copied by value because the port is overwritten with the one being listened on. IPv6
            // addresses are left out when nothing listens there, which spares the guest dead
            // endpoints.
            for (SocketAddress address : local_addresses()) {
              if (address.ipv6 && !direct_host_->listening_ipv6()) continue;
              address.port = port;
              offer.endpoints.push_back(address);
            }
            std::lock_guard lock(mutex_);
            if (port_mapper_) {
              if (const auto result = port_mapper_->result();
                  result && result->reachability.verdict == Reachability::reachable) {
                offer.endpoints.push_back(SocketAddress::ipv4(result->reachability.public_ipv4, result->reachability.port));
              }
            }
          }
          for (const std::string& extra : options_.extra_endpoints) {
            // Extra endpoints that don't parse are skipped silently; the listening port is passed
            // along to the parser.
            if (const auto address = SocketAddress::parse(extra, port)) offer.endpoints.push_back(*address);
          }
          // The key is allowed before the offer leaves, so a guest that dials at once already
          // finds it accepted.
          direct_host_->allow("room", offer_key);
          room_->send_side(offer.encode());
          offer_sent = true;
          offer_ms = now;
        }
      }
      for (const std::string& line : room_->take_side()) {
        if (line == "relay") heard_relay = true;
        if (line == "direct") heard_direct = true;
      }
      // Only a session opened with the offer's key counts here.
      const bool via_room = direct_host_ && direct_host_->status().state == LinkState::connected &&
                            direct_host_->joined_via() == "room";
      // "relay" wins over "direct" when both were heard: a guest that said it has already settled
      // on the server.
      if (heard_relay) {
        choose(Route::via_server, room_.get());
        continue;
      }
      // The guest's word and this side's own connection must agree, or one end could switch to a
      // link that the other doesn't have.
      if (heard_direct && via_room) {
        choose(Route::direct, direct_host_.get());
        continue;
      }
      // Ends the wait when no word settles it. The guest's own attempt is limited to
      // direct_wait_ms and the host adds 6 seconds: with 5000 set, it decides 11000 ms after the
      // offer, by whether the direct session is up.
      if (offer_sent && now - offer_ms >= int64_t{options_.direct_wait_ms} + 6000) {
        if (via_room) {
          choose(Route::direct, direct_host_.get());
        } else {
          choose(Route::via_server, room_.get());
        }
        continue;
      }
    } else if (friend_here_ms != 0) {
      // 7. The friend came and went before a route was chosen.
      if (direct_host_) direct_host_->disallow("room");
      friend_here_ms = 0;
      heard_relay = false;
      heard_direct = false;
      offer_sent = false;
    }

    // 8. The overall status while no route is chosen.
    std::lock_guard lock(mutex_);
    if (status_.route != Route::none) continue;
    const RouteStatus& room = status_.room;
    const RouteStatus& internet = status_.internet;
    const RouteStatus& lan = status_.lan;
    const auto preparing_or_ready = [](const RouteStatus& r) {
      return r.state == RouteState::preparing || r.state == RouteState::ready;
    };
    // LAN counts only when ready because set-up settles it at once as ready or failed. One usable
    // route is enough to keep hosting, whatever became of the others.
    if (preparing_or_ready(room) || preparing_or_ready(internet) || lan.state == RouteState::ready) {
      // With a friend in the room, the message from step 6 about trying a direct connection stays.
      if (friend_here_ms == 0) {
        if (room.state == RouteState::ready || internet.state == RouteState::ready || lan.state == RouteState::ready) {
          status_.state = LinkState::waiting;
          status_.message = "Waiting for your friend...";
        } else {
          status_.state = LinkState::connecting;
          status_.message = "Getting ready...";
        }
      }
    } else {
      // Reached when no route is left. The loop goes on and judges again on each pass, so this
      // isn't final until close().
      status_.state = LinkState::failed;
      status_.message.clear();
      if (offline && !options_.lan_only) {
        status_.detail = kNotOnANetwork;
        // The missing network explains every failure, so it replaces the routes' own reasons and
        // their advice.
        status_.advice.clear();
      } else if (room.state == RouteState::failed && internet.state == RouteState::failed) {
        status_.detail = "Neither a room code nor a direct code could be made. " + room.detail + " " + internet.detail;
        status_.advice = internet.advice;
      } else if (room.state == RouteState::failed) {
        status_.detail = room.detail;
        status_.advice = room.advice;
      } else if (!internet.detail.empty()) {
        // The room hasn't failed here, though it may never have been opened; the internet route's
        // reason comes first.
        status_.detail = internet.detail;
        status_.advice = internet.advice;
      } else if (options_.lan_only && !lan.detail.empty()) {
        status_.detail = lan.detail;
        status_.advice.clear();
      } else {
        // Covers rooms asked for without a server and without direct codes: the room's state isn't
        // failed, but its detail holds the reason.
        status_.detail = room.detail;
        status_.advice = room.advice;
      }
    }
  }
}

}  // namespace zolta::net
