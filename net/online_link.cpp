/*
 * Gives the game one serial link while a background thread finds the route beneath it, through a
 * room's server or straight to the friend. The factories fill in the fields and start the thread
 * last; run() then enters the host's or guest's loop, which ticks on wait_pass() until close().
 * When a route wins, active_ is pointed at its link, the links no longer needed go to retire(),
 * and publish_active() copies the winner's state into status_ on later passes. Sending and
 * receiving read just the atomic active_, while status_, settings_ and the owning pointers are
 * guarded by mutex_ as long as the thread runs.
 */
#include "net/online_link.h"

#include <chrono>

#include "net/direct_host.h"
#include "net/direct_join.h"
#include "net/room_link.h"

namespace zolta::net {

OnlineLink::OnlineLink(OnlineOptions options, bool host) : options_(std::move(options)), host_(host) {
  status_.host = host;
}

void OnlineLink::start_thread() { thread_ = std::thread([this] { run(); }); }

std::unique_ptr<OnlineLink> OnlineLink::host(OnlineOptions options) {
  std::unique_ptr<OnlineLink> link(new OnlineLink(std::move(options), true));
  // No lock is needed for these writes: the thread that shares the fields starts below.
  link->settings_ = link->options_.settings;
  link->status_.message = "Getting ready...";
  link->start_thread();
  return link;
}

std::unique_ptr<OnlineLink> OnlineLink::join(OnlineOptions options, std::string_view code) {
  std::unique_ptr<OnlineLink> link(new OnlineLink(std::move(options), false));
  link->invite_ = parse_invite(code);
  link->invite_server_ = invite_server(code);
  // A bad code still yields a link. The reason waits in error_ and run_guest() publishes it as a
  // failed status, so callers learn of it through status().
  if (!link->invite_) {
    link->error_ = "That isn't a ZOLTA! 2026 code or invite link.";
  } else if (link->invite_->kind == Invite::Kind::room && link->options_.server.empty()) {
    link->error_ = "Room codes need the online server, and none is set.";
  }
  link->start_thread();
  return link;
}

// The order matters: the link thread is joined first because it alone adds to retired_, then the
// retiring threads, and active_ is cleared before the links it could point at are destroyed. No
// other thread may still be calling in.
OnlineLink::~OnlineLink() {
  close();
  if (thread_.joinable()) thread_.join();
  for (std::thread& retiring : retired_) {
    if (retiring.joinable()) retiring.join();
  }
  active_.exchange(nullptr);
  port_mapper_.reset();
  direct_join_.reset();
  direct_host_.reset();
  room_.reset();
}

void OnlineLink::send(std::span<const uint8_t> bytes) {
  // Bytes sent before a route is chosen are dropped. The pointer stays usable without the lock
  // because the chosen link is never retired, only destroyed with this object.
  if (host::SerialLink* link = active_.load(std::memory_order_acquire)) link->send(bytes);
}

size_t OnlineLink::receive(std::span<uint8_t> out) {
  host::SerialLink* link = active_.load(std::memory_order_acquire);
  return link ? link->receive(out) : 0;
}

bool OnlineLink::connected() const {
  const host::SerialLink* link = active_.load(std::memory_order_acquire);
  return link && link->connected();
}

void OnlineLink::close() {
  {
    std::lock_guard lock(mutex_);
    // Set under the lock so that wait_pass() can't miss it between its check and its sleep.
    // Returns at once; run() closes the links.
    closing_ = true;
  }
  wake_.notify_all();
}

OnlineStatus OnlineLink::status() const {
  std::lock_guard lock(mutex_);
  return status_;
}

std::string OnlineLink::invite_url() const {
  std::lock_guard lock(mutex_);
  if (!host_) return {};
  // The room's invite is preferred when both are ready; a guest, or a host with neither, gets an
  // empty string.
  if (!options_.server.empty() && status_.room.state == RouteState::ready) {
    return invite_link(options_.server, Invite{Invite::Kind::room, status_.room.code});
  }
  if (status_.internet.state == RouteState::ready) {
    return invite_link(options_.server, Invite{Invite::Kind::direct, status_.internet.code});
  }
  return {};
}

bool OnlineLink::set_race_settings(const RaceSettings& settings) {
  std::lock_guard lock(mutex_);
  if (!host_) return false;
  // The LAN answer isn't told here: run_host() notices the change on its next pass.
  settings_ = settings;
  if (room_) room_->set_race_settings(settings);
  if (direct_host_) direct_host_->set_race_settings(settings);
  return true;
}

std::optional<RaceSettings> OnlineLink::race_settings() const {
  std::lock_guard lock(mutex_);
  return settings_;
}

void OnlineLink::simulate_drop(int ms) {
  std::lock_guard lock(mutex_);
  host::SerialLink* link = active_.load();
  if (link == nullptr) return;
  if (room_ && link == room_.get()) {
    room_->simulate_drop(ms);
  } else if (direct_join_ && link == direct_join_.get()) {
    direct_join_->simulate_drop(ms);
  } else if (direct_host_ && link == direct_host_.get()) {
    direct_host_->simulate_drop();
  }
}

// Paces the loops at about 10 ms a pass. close() cuts the wait short, and false ends the loop.
bool OnlineLink::wait_pass() {
  std::unique_lock lock(mutex_);
  wake_.wait_until(lock, std::chrono::steady_clock::now() + std::chrono::milliseconds(10), [this] { return closing_; });
  return !closing_;
}

void OnlineLink::run() {
  if (host_) {
    run_host();
  } else {
    run_guest();
  }
  std::lock_guard lock(mutex_);
  if (room_) room_->close();
  if (direct_host_) direct_host_->close();
  if (direct_join_) direct_join_->close();
  // A failure keeps its state and reason so they can still be read after the thread ends; any
  // other state becomes closed.
  if (status_.state != LinkState::failed) {
    status_.state = LinkState::closed;
    status_.message.clear();
    status_.detail = host_ ? "You stopped hosting." : "You left the race.";
  }
}

// Destroys links on a thread of their own, so a slow shutdown doesn't hold up the loop that serves
// the race. The threads are joined in the destructor.
void OnlineLink::retire(std::unique_ptr<RoomLink> room, std::unique_ptr<DirectHost> direct_host,
                        std::unique_ptr<DirectJoin> direct_join, std::unique_ptr<PortMapper> port_mapper) {
  if (!room && !direct_host && !direct_join && !port_mapper) return;
  retired_.emplace_back([room = std::move(room), direct_host = std::move(direct_host),
                         direct_join = std::move(direct_join), port_mapper = std::move(port_mapper)]() mutable {
    room.reset();
    direct_host.reset();
    direct_join.reset();
    port_mapper.reset();
  });
}

void OnlineLink::choose(Route route, host::SerialLink* link) {
  std::unique_ptr<RoomLink> room;
  std::unique_ptr<DirectHost> direct_host;
  std::unique_ptr<DirectJoin> direct_join;
  std::unique_ptr<PortMapper> port_mapper;
  {
    std::lock_guard lock(mutex_);
    status_.route = route;
    active_.exchange(link);
    // Going through the server drops all direct parts. Going direct, the host drops the room here,
    // while run_guest() keeps it two more seconds after sending "direct". Links are moved out
    // under the lock and retired after it.
    if (route != Route::direct) {
      direct_host = std::move(direct_host_);
      direct_join = std::move(direct_join_);
      port_mapper = std::move(port_mapper_);
    } else if (host_) {
      room = std::move(room_);
    }
    // The race runs on this friend's session: the direct host takes nobody else.
    if (host_ && route == Route::direct && direct_host_) direct_host_->keep_to_session();
  }
  retire(std::move(room), std::move(direct_host), std::move(direct_join), std::move(port_mapper));
}

void OnlineLink::publish_active() {
  host::SerialLink* link = active_.load();
  if (link == nullptr) return;
  std::lock_guard lock(mutex_);
  if (stopped_hosting_) return;  // the status stays as it was when the race's friend went
  LinkStatus link_status;
  std::optional<RaceSettings> settings;
  if (room_ && link == room_.get()) {
    link_status = room_->status();
    settings = room_->race_settings();
  } else if (direct_join_ && link == direct_join_.get()) {
    link_status = direct_join_->status();
    settings = direct_join_->race_settings();
  } else if (direct_host_ && link == direct_host_.get()) {
    link_status = direct_host_->status();
  } else {
    return;
  }
  status_.link = link_status;
  status_.state = link_status.state;
  // A negative rtt_ms means no measurement, so the ping stands in: -1 and 40 show 40.
  status_.rtt_ms = link_status.rtt_ms >= 0 ? link_status.rtt_ms : link_status.ping_ms;
  // Settings come from the host, so only a guest takes them from its link.
  if (!host_ && settings) settings_ = settings;
  switch (link_status.state) {
    case LinkState::connected:
      status_.message = status_.route == Route::direct ? "Connected directly." : "Connected through the server.";
      status_.detail.clear();
      status_.advice.clear();
      break;
    case LinkState::reconnecting: status_.message = "The connection dropped. Reconnecting..."; break;
    case LinkState::friend_reconnecting:
      status_.message = "Your friend's connection dropped. Waiting for them...";
      break;
    case LinkState::waiting: status_.message = "Waiting for your friend..."; break;
    default:
      status_.message.clear();
      status_.detail = link_status.detail;
      break;
  }
  // The race runs on its friend's session: once that friend has gone nobody else can
  // join it, so the host takes no more players (the direct host stopped listening by
  // itself), and says so.
  if (host_ && link_status.state == LinkState::friend_gone) {
    // From the next pass on, the check at the top returns early, so closing the room can't
    // overwrite the friend's departure with a closed state.
    stopped_hosting_ = true;
    if (room_ && link == room_.get()) room_->close();
    status_.detail += (status_.detail.empty() ? "" : " ") + std::string(kStoppedHosting);
  }
}

}  // namespace zolta::net
