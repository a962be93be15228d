/*
 * Joins two running games over TCP and takes them through the two-player start. make_dev_link
 * stacks the links from the socket up: TCP, an optional delay, the intro link, and the pacer that
 * becomes the machine's serial port. Repeated calls to update then poll the TCP link, the intro
 * and the menu driver in that order, logging changes rather than states. The host knows the race
 * setup from the start; the guest learns it from the host's greeting, so its menu driver starts
 * later, inside update.
 */
#include "app/dev_link.h"

#include <charconv>
#include <stdexcept>

#include <SDL.h>

#include "app/driving_aids.h"
#include "platform/run_ticks.h"
#include "assets/printable.h"
#include "ui/shown_name.h"

namespace zolta {
namespace {

// The port after the last colon of HOST:PORT, or 0 when there is none in 1..65535.
uint16_t connect_port(const std::string& text, std::string& host_name) {
  // Searching from the end lets the host part hold colons itself: "::1:5000" gives host "::1" and
  // port 5000.
  const size_t colon = text.rfind(':');
  if (colon == std::string::npos) return 0;
  host_name = text.substr(0, colon);
  const char* first = text.data() + colon + 1;
  const char* last = text.data() + text.size();
  unsigned long port = 0;
  const auto [stop, error] = std::from_chars(first, last, port);
  // The stop test refuses trailing text such as "5000x", and an empty port fails in from_chars.
  // host_name has been written by then, so it means something only when the result isn't 0.
  if (error != std::errc() || stop != last || port < 1 || port > 65535) return 0;
  return static_cast<uint16_t>(port);
}

}  // namespace

DevLink::~DevLink() {
  // The comparison leaves the serial port alone when another link has been attached since.
  if (machine != nullptr && pacer && machine->serial_link == pacer.get()) machine->attach_serial(nullptr);
  start.reset();
  pacer.reset();
  intro.reset();
  delayed.reset();
  tcp.reset();
}

void DevLink::begin(host::Machine& machine_in) {
  // Frees the old driver before the new one is constructed. The assignment alone would build the
  // new one first, and both would exist on the same machine for a moment.
  start.reset();
  start = std::make_unique<game::TwoPlayerStart>(
      machine_in, host ? game::TwoPlayerStart::Role::host : game::TwoPlayerStart::Role::guest, setup,
      game::TwoPlayerStart::Own{});
  start->log_sink = [](const std::string& text) { SDL_Log("Two players: %s", text.c_str()); };
}

// Empty until the intro exchange is done. The name comes from the other game, so it is cleaned
// before it is made showable.
std::string DevLink::other_name() const {
  if (!intro || intro->state != game::IntroLink::kDone || !intro->other) return "";
  return ui::shown_name(clean_player_name(intro->other->name));
}

LinkNotice DevLink::notice() const {
  // A zero lost_at_ns means no connection has been lost yet, so waiting for the first one gives no
  // notice.
  if (connected || lost_at_ns == 0) return {};
  return {"The other game has gone.", host ? "Waiting for it to connect again." : ""};
}

void DevLink::update(host::Machine& machine_in, DrivingAids* aids) {
  tcp->poll();
  if (tcp->connected() != connected) {
    connected = tcp->connected();
    const uint64_t now_ns = ticks_ns();
    // lost_at_ns stays set after a reconnection, so only the first connection takes the other
    // branch. A link lost at 12.0 s and back at 15.5 s logs 3.5 s.
    if (connected && lost_at_ns != 0) {
      SDL_Log("Two players: the other game is connected again after %.1f s",
              static_cast<double>(now_ns - lost_at_ns) / 1e9);
    } else {
      SDL_Log("Two players: %s", connected ? "the other game is connected" : tcp->error.c_str());
    }
    if (!connected) lost_at_ns = now_ns;
  }
  intro->poll();
  // One report per link, whichever comes first: once an error is logged, a later finished intro
  // isn't.
  if (!intro_reported) {
    if (intro->state == game::IntroLink::kDone && intro->other) {
      intro_reported = true;
      SDL_Log("Two players: racing %s", printable_text(other_name(), kMaxLoggedText).c_str());
    } else if (!intro->error.empty()) {
      intro_reported = true;
      SDL_LogWarn(SDL_LOG_CATEGORY_APPLICATION, "Two players: %s",
                  printable_text(intro->error, kMaxLoggedText).c_str());
    }
  }
  if (!host && !setup_taken && tcp->peer_greeting) {
    // Set before decoding, so a greeting that can't be decoded is warned about once and not again
    // on each call.
    setup_taken = true;
    const std::optional<game::TwoPlayerSetup> hosts = game::TwoPlayerSetup::decode(*tcp->peer_greeting);
    if (hosts) {
      setup = *hosts;
      SDL_Log("Two players: the host's setup: course %d, %s driving", setup.course,
              setup.improved ? "improved" : "original");
      // Improved driving follows the host's setup, while lane centering stays this player's own
      // choice.
      if (aids != nullptr) aids->driving.set_options(game::Driving::Options{setup.improved, lane_centering});
      if (!manual) begin(machine_in);
    } else {
      SDL_LogWarn(SDL_LOG_CATEGORY_APPLICATION, "Two players: the host sent '%s', not a setup this version knows",
                  printable_text(*tcp->peer_greeting, kMaxLoggedText).c_str());
    }
  }
  if (start) {
    // Remembering the phase logs a failure once, in the call where it happens.
    const game::TwoPlayerStart::Phase before = start->phase;
    start->poll();
    if (start->phase == game::TwoPlayerStart::Phase::failed && before != game::TwoPlayerStart::Phase::failed) {
      SDL_LogWarn(SDL_LOG_CATEGORY_APPLICATION, "%s", start->failure.c_str());
    }
  }
  if (aids != nullptr && aids->driving.options().improved) {
    const double t = static_cast<double>(machine_in.emulated_ns()) / 1e9;
    const game::Driving& driving = aids->driving;
    // Compares a running count, so several takeoffs between two calls give one line.
    if (driving.takeoffs != takeoffs) {
      takeoffs = driving.takeoffs;
      SDL_Log("Two players: %.2fs this car leaves the ground (speed %d)", t, static_cast<int>(driving.takeoff_speed));
    }
    if (driving.other_flying != other_in_air) {
      other_in_air = driving.other_flying;
      SDL_Log("Two players: %.2fs the other car is %s (z %.0f, ground %.0f)", t,
              other_in_air ? "in the air" : "back on the ground", driving.other_z, driving.other_ground);
    }
  }
}

std::unique_ptr<DevLink> make_dev_link(const Options& options, const Settings& settings, host::Machine& machine) {
  if (!options.link_listen && !options.link_connect) return nullptr;
  auto link = std::make_unique<DevLink>();
  // Listening wins when both link options are given.
  link->host = options.link_listen.has_value();
  link->manual = options.link_manual;
  link->lane_centering = settings.lane_centering;
  std::string error;
  if (link->host) {
    link->setup = game::TwoPlayerSetup{options.link_course, settings.improved_driving, true};
    link->tcp = host::TcpLink::listen(*options.link_listen, error);
    if (link->tcp) {
      link->tcp->greeting = link->setup.encode();
      SDL_Log("Two players: waiting for the other game on port %u (%s)",
              static_cast<unsigned>(link->tcp->local_port()), link->tcp->greeting.c_str());
    }
  } else {
    std::string host_name;
    const uint16_t port = connect_port(*options.link_connect, host_name);
    if (port == 0) {
      throw std::runtime_error("Two players: --link-connect needs HOST:PORT with a port from 1 to 65535, not \"" +
                               printable_text(*options.link_connect, DevLink::kMaxLoggedText) + "\"");
    }
    link->tcp = host::TcpLink::connect(host_name, port, error);
    if (link->tcp) SDL_Log("Two players: connecting to %s", options.link_connect->c_str());
  }
  if (!link->tcp) throw std::runtime_error("Two players: " + error);
  // The link the intro is built on: the delayed one when lag is asked for, otherwise TCP itself.
  host::SerialLink* below = link->tcp.get();
  if (options.link_delay_ms > 0 || options.link_jitter_ms > 0) {
    host::DelayedLink::Options lag;
    // Multiplied as floating point before the cast, so fractions of a millisecond survive: 0.5 ms
    // becomes 500,000 ns.
    lag.delay_ns = static_cast<uint64_t>(options.link_delay_ms * 1e6);
    lag.jitter_ns = static_cast<uint64_t>(options.link_jitter_ms * 1e6);
    // Different seeds keep the two ends from sharing one jitter sequence.
    lag.seed = link->host ? 1 : 2;
    link->delayed = std::make_unique<host::DelayedLink>(*link->tcp, ticks_ns, lag);
    below = link->delayed.get();
    SDL_Log("Two players: arrivals delayed by %.0f ms + up to %.0f ms", options.link_delay_ms, options.link_jitter_ms);
  }
  game::RaceIntro mine;
  mine.name = ui::shown_name(settings.player_name);
  link->intro = std::make_unique<game::IntroLink>(*below, mine);
  link->pacer = std::make_unique<game::LinkPacer>(machine, *link->intro);
  link->machine = &machine;
  machine.attach_serial(link->pacer.get());
  if (link->host && !link->manual) link->begin(machine);
  return link;
}

}  // namespace zolta
