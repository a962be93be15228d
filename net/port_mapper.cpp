/*
 * Runs the whole life of one port opening on a single thread: try the methods in turn, publish the
 * result once, renew at intervals, and remove the opening when told to stop. The router state
 * belongs to that thread and is used without the lock; the mutex covers result_ and renewal_log_,
 * which other threads read. Setting stop ends waits and cuts the network steps short.
 */
#include "net/port_mapper.h"

#include <algorithm>
#include <future>

#include "net/port_mapper_state.h"
#include "net/steady_ms.h"

namespace zolta::net {

namespace {

// However short the lease, renewals come no faster than this.
constexpr int64_t kShortestRenewMs = 1000;

}  // namespace

PortMapper::PortMapper(uint16_t port_, bool forwarded_by_hand_, bool ask_stun_, PortMapperOptions options_)
    : port(port_),
      forwarded_by_hand(forwarded_by_hand_),
      ask_stun(ask_stun_),
      options(std::move(options_)),
      router(std::make_unique<RouterState>()) {
  // Started last, when every member that run() uses has been built.
  thread = std::thread([this] { run(); });
}

PortMapper::~PortMapper() { remove(); }

void PortMapper::remove() {
  {
    // Setting stop under the lock keeps the wake-up from falling between the thread's check of
    // stop and its wait.
    std::lock_guard lock(mutex);
    stop = true;
  }
  wake.notify_all();
  // After an earlier remove() the thread is no longer joinable, so the destructor's call does
  // nothing more.
  if (thread.joinable() && thread.get_id() != std::this_thread::get_id()) thread.join();
}

std::optional<PortMapper::Result> PortMapper::result() const {
  std::lock_guard lock(mutex);
  return result_;
}

std::string PortMapper::renewal_log() const {
  std::lock_guard lock(mutex);
  return renewal_log_;
}

void PortMapper::run() {
  init_sockets();
  std::future<std::optional<uint32_t>> stun_task;
  if (ask_stun) {
    stun_task = std::async(std::launch::async, [this] {
      return stun_public_ipv4(options.stun_servers, options.stun_timeout_ms, &stop);
    });
  }
  RouterMapping m;
  m.external_port = port;
  // A router whose own internet address is not public sits behind another
  // one: no method can open a port that the internet reaches.
  if (!map_upnp(m) && !(m.external_ipv4 != 0 && !ipv4_public(m.external_ipv4)) && !map_natpmp(m)) {
    map_pcp(m, false);
  }
  router->method = m.method;
  router->mapped_port = m.external_port;
  router->renew_at_ms = steady_now_ms() + renew_delay_ms();
  std::optional<uint32_t> stun_ipv4;
  // Waits for the STUN answer before the lock is taken, so result() isn't blocked meanwhile.
  if (stun_task.valid()) stun_ipv4 = stun_task.get();
  Reachability reachability = judge_reachability(m, stun_ipv4, port, forwarded_by_hand, ask_stun);

  std::unique_lock lock(mutex);
  result_ = Result{std::move(m), stun_ipv4, std::move(reachability)};
  while (!stop) {
    if (router->method == RouterMapping::Method::none) {
      wake.wait(lock, [this] { return stop.load(); });
      break;
    }
    const auto renew_at = std::chrono::steady_clock::time_point(std::chrono::milliseconds(router->renew_at_ms));
    wake.wait_until(lock, renew_at, [this] { return stop.load(); });
    if (stop) break;
    if (steady_now_ms() >= router->renew_at_ms) {
      // renew() talks to the router and takes the mutex itself, so holding it here would deadlock.
      lock.unlock();
      renew();
      lock.lock();
    }
  }
  lock.unlock();
  unmap();
}

void PortMapper::renew() {
  std::string failure;
  switch (router->method) {
    case RouterMapping::Method::pcp:
    case RouterMapping::Method::natpmp: {
      RouterMapping scratch;
      const bool pcp = router->method == RouterMapping::Method::pcp;
      const bool renewed = pcp ? map_pcp(scratch, true) : map_natpmp(scratch);
      if (!renewed) failure = scratch.log.empty() ? "no answer\n" : scratch.log;
      break;
    }
    case RouterMapping::Method::upnp: renew_upnp(failure); break;
    case RouterMapping::Method::none: break;
  }
  // A renewal cut short by the owner's stop is no failure.
  if (!failure.empty() && !stop) {
    std::lock_guard lock(mutex);
    renewal_log_ += "Renewing the forwarding of TCP port " + std::to_string(router->mapped_port) +
                    " failed: " + failure;
  }
  // Set after a failure as well, so a router that doesn't answer is tried again after the usual
  // delay.
  router->renew_at_ms = steady_now_ms() + renew_delay_ms();
}

// Seconds times 500 is half the lease in milliseconds: 600 s gives 300,000 ms, and 1 s gives 500,
// raised to 1000. Lease 0, a permanent mapping, uses the longest interval.
int64_t PortMapper::renew_delay_ms() const {
  if (router->lease_s == 0) return options.renew_interval_ms;
  return std::min(options.renew_interval_ms, std::max(kShortestRenewMs, int64_t{router->lease_s} * 500));
}

}  // namespace zolta::net
