#include "net/port_mapper.h"

#include <future>

#include "net/port_mapper_state.h"
#include "net/steady_ms.h"

namespace zolta::net {

namespace {

constexpr int64_t kKeepWaitMs = 30'000;

}  // namespace

PortMapper::PortMapper(uint16_t port_, bool forwarded_by_hand_, bool ask_stun_, PortMapperOptions options_)
    : port(port_),
      forwarded_by_hand(forwarded_by_hand_),
      ask_stun(ask_stun_),
      options(std::move(options_)),
      router(std::make_unique<RouterState>()) {
  thread = std::thread([this] { run(); });
}

PortMapper::~PortMapper() { remove(); }

void PortMapper::remove() {
  {
    std::lock_guard lock(mutex);
    stop = true;
  }
  wake.notify_all();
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
  router->renew_at_ms = steady_now_ms() + options.renew_interval_ms;
  std::optional<uint32_t> stun_ipv4;
  if (stun_task.valid()) stun_ipv4 = stun_task.get();
  Reachability reachability = judge_reachability(m, stun_ipv4, port, forwarded_by_hand, ask_stun);

  std::unique_lock lock(mutex);
  result_ = Result{std::move(m), stun_ipv4, std::move(reachability)};
  const auto wait = std::chrono::milliseconds(std::min(kKeepWaitMs, options.renew_interval_ms));
  while (!stop) {
    wake.wait_for(lock, wait, [this] { return stop.load(); });
    if (stop) break;
    if (router->method != RouterMapping::Method::none && steady_now_ms() >= router->renew_at_ms) {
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
    case RouterMapping::Method::upnp: {
      std::string client;
      {
        std::lock_guard lock(mutex);
        if (result_) client = result_->mapping.local_address.substr(0, 63);
      }
      const std::string external = std::to_string(router->mapped_port);
      const std::string internal = std::to_string(port);
      const int code = UPNP_AddPortMapping(router->urls.controlURL, router->data.first.servicetype,
                                           external.c_str(), internal.c_str(), client.c_str(),
                                           "ZOLTA! 2026 online race", "TCP", nullptr, router->upnp_lease.c_str());
      if (code != UPNPCOMMAND_SUCCESS) {
        const char* text = strupnperror(code);
        failure = "UPnP: " + std::to_string(code) + " " + (text != nullptr ? text : "") + "\n";
      }
      break;
    }
    case RouterMapping::Method::none: break;
  }
  // A renewal cut short by the owner's stop is no failure.
  if (!failure.empty() && !stop) {
    std::lock_guard lock(mutex);
    renewal_log_ += "Renewing the forwarding of TCP port " + std::to_string(router->mapped_port) +
                    " failed: " + failure;
  }
  router->renew_at_ms = steady_now_ms() + options.renew_interval_ms;
}

}  // namespace zolta::net
