#include "net/online_link.h"

#include "net/direct_host.h"
#include "net/direct_join.h"
#include "net/room_link.h"

namespace zolta::net {

OnlineLink::OnlineLink(OnlineOptions options, bool host) : options_(std::move(options)), host_(host) {
  status_.host = host;
}

std::unique_ptr<OnlineLink> OnlineLink::host(OnlineOptions options) {
  std::unique_ptr<OnlineLink> link(new OnlineLink(std::move(options), true));
  link->settings_ = link->options_.settings;
  link->status_.message = "Getting ready...";
  return link;
}

std::unique_ptr<OnlineLink> OnlineLink::join(OnlineOptions options, std::string_view code) {
  std::unique_ptr<OnlineLink> link(new OnlineLink(std::move(options), false));
  link->invite_ = parse_invite(code);
  return link;
}

OnlineLink::~OnlineLink() { close(); }

void OnlineLink::send(std::span<const uint8_t> bytes) {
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
    closing_ = true;
  }
  wake_.notify_all();
}

OnlineStatus OnlineLink::status() const {
  std::lock_guard lock(mutex_);
  return status_;
}

std::string OnlineLink::invite_url() const { return {}; }

bool OnlineLink::set_race_settings(const RaceSettings& settings) {
  std::lock_guard lock(mutex_);
  if (!host_) return false;
  settings_ = settings;
  return true;
}

std::optional<RaceSettings> OnlineLink::race_settings() const {
  std::lock_guard lock(mutex_);
  return settings_;
}

void OnlineLink::simulate_drop(int) {}

}  // namespace zolta::net
