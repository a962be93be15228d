// Opens the hosting player's TCP port on the local router (UPnP, NAT-PMP or
// PCP) on a thread of its own, keeps it open and closes it again at the end.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "net/reachability.h"
#include "net/socket.h"
#include "net/stun.h"

namespace zolta::net {

// The outside addresses and timings the mapper uses; tests replace them.
struct PortMapperOptions {
  std::vector<std::string> stun_servers = kStunServers;
  int32_t stun_timeout_ms = 1500;
  uint32_t route_target = kOutwardRouteTarget;  // only its route is looked at
  // The longest wait between renewals; a lease the router grants is renewed at
  // its half when that comes sooner.
  int64_t renew_interval_ms = 1'800'000;
};

class PortMapper {
 public:
  struct Result {
    RouterMapping mapping;
    std::optional<uint32_t> stun_ipv4;
    Reachability reachability;
  };

  PortMapper(uint16_t port, bool forwarded_by_hand, bool ask_stun, PortMapperOptions options = {});
  PortMapper(const PortMapper&) = delete;
  PortMapper& operator=(const PortMapper&) = delete;
  ~PortMapper();

  // Stops the thread, which removes the opening, and waits for it.
  void remove();
  // Empty until the first pass is done; never changes after that.
  std::optional<Result> result() const;
  // Lines about renewals that failed, each ending in a line feed.
  std::string renewal_log() const;

  static bool available() { return true; }

 private:
  struct RouterState;

  void run();
  bool map_upnp(RouterMapping& m);
  bool map_natpmp(RouterMapping& m);
  bool map_pcp(RouterMapping& m, bool renewal);
  void renew();
  bool renew_upnp(std::string& failure);
  int64_t renew_delay_ms() const;
  void unmap();

  const uint16_t port;
  const bool forwarded_by_hand;
  const bool ask_stun;
  const PortMapperOptions options;
  mutable std::mutex mutex;
  std::condition_variable wake;
  std::optional<Result> result_;
  std::string renewal_log_;
  std::atomic<bool> stop{false};
  bool unmapped = false;
  std::unique_ptr<RouterState> router;
  std::thread thread;
};

}  // namespace zolta::net
