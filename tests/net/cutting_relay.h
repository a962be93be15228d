// A TCP relay for tests that cuts what it carries: it listens in a network
// namespace of the test's own, passes one connection at a time on to a fixed
// endpoint, and closes both sides of it again and again, so that a guest whose
// connection keeps breaking can be played without touching either program.
#pragma once

#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>

namespace zolta::net::testing {

class CuttingRelay {
 public:
  // Listens on `address` (host order) in namespace `ns` and passes each connection
  // on to `address`:`to_port`; cuts the one it carries once it is `every_ms` old,
  // `cuts` times, then carries on without cutting.
  CuttingRelay(const std::string& ns, uint32_t address, uint16_t to_port, int cuts, int every_ms)
      : thread_([this, ns, address, to_port, cuts, every_ms] { run(ns, address, to_port, cuts, every_ms); }) {}
  ~CuttingRelay() {
    stop_ = true;
    thread_.join();
  }
  // The port it listens on; 0 until it does (or when it couldn't).
  uint16_t port() const { return static_cast<uint16_t>(port_.load()); }
  int cut() const { return cut_.load(); }

 private:
  using Clock = std::chrono::steady_clock;

  static sockaddr_in endpoint(uint32_t address, uint16_t port) {
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(address);
    at.sin_port = htons(port);
    return at;
  }

  // Copies what waits on `from` to `to`; false once either side is done.
  static bool pass(int from, int to) {
    char buffer[16384];
    const ssize_t got = ::recv(from, buffer, sizeof buffer, 0);
    if (got <= 0) return false;
    for (ssize_t sent = 0; sent < got;) {
      const ssize_t n = ::send(to, buffer + sent, static_cast<size_t>(got - sent), MSG_NOSIGNAL);
      if (n <= 0) return false;
      sent += n;
    }
    return true;
  }

  void run(const std::string& ns, uint32_t address, uint16_t to_port, int cuts, int every_ms) {
    // Only this thread moves into the namespace; its sockets live there.
    const int ns_fd = ::open(("/var/run/netns/" + ns).c_str(), O_RDONLY | O_CLOEXEC);
    if (ns_fd < 0 || ::setns(ns_fd, CLONE_NEWNET) != 0) return;
    ::close(ns_fd);
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in at = endpoint(address, 0);
    socklen_t length = sizeof at;
    if (::bind(listener, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0 || ::listen(listener, 8) != 0 ||
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&at), &length) != 0) {
      ::close(listener);
      return;
    }
    port_ = ntohs(at.sin_port);
    int guest = -1, host = -1;
    Clock::time_point since;
    const auto drop = [&] {
      if (guest >= 0) ::close(guest);
      if (host >= 0) ::close(host);
      guest = host = -1;
    };
    while (!stop_) {
      pollfd items[3] = {{listener, POLLIN, 0}, {guest, POLLIN, 0}, {host, POLLIN, 0}};
      ::poll(items, 3, 10);
      if ((items[0].revents & POLLIN) != 0) {
        drop();  // the guest dialled again: the old connection is gone for it
        guest = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        host = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const sockaddr_in to = endpoint(address, to_port);
        if (guest < 0 || ::connect(host, reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0) drop();
        since = Clock::now();
        continue;
      }
      if (guest < 0) continue;
      const bool done = ((items[1].revents & (POLLIN | POLLHUP | POLLERR)) != 0 && !pass(guest, host)) ||
                        ((items[2].revents & (POLLIN | POLLHUP | POLLERR)) != 0 && !pass(host, guest));
      if (done) {
        drop();
      } else if (cut_ < cuts && Clock::now() - since >= std::chrono::milliseconds(every_ms)) {
        drop();
        cut_.fetch_add(1);
      }
    }
    drop();
    ::close(listener);
  }

  std::atomic<bool> stop_{false};
  std::atomic<int> port_{0};
  std::atomic<int> cut_{0};
  std::thread thread_;
};

}  // namespace zolta::net::testing
