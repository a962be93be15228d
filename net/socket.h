// Non-blocking TCP and UDP sockets, the wait over several of them and the
// self-pipe that lets other threads wake a sleeping network thread.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "net/address.h"

namespace zolta::net {

class Socket {
 public:
  Socket() = default;
  explicit Socket(int64_t handle) : fd(handle) {}
  Socket(Socket&& other) noexcept;
  Socket& operator=(Socket&& other) noexcept;
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;
  ~Socket();

  // Factories: `fd` is -1 on failure and `error` then holds the system's text.
  static Socket listen_tcp(bool ipv6, uint16_t port, bool loopback_only, std::string& error);
  static Socket connect_tcp(const SocketAddress& to, std::string& error);
  static Socket udp(bool ipv6, std::string& error);
  static Socket udp_lan(uint32_t address, uint16_t port, std::string& error);

  Socket accept(SocketAddress* peer);
  // 0 still connecting, 1 connected, 2 failed (with `error`).
  int32_t finish_connect(std::string& error) const;
  bool connect_udp(const SocketAddress& to);
  bool send_to(const SocketAddress& to, std::span<const uint8_t> data);
  // The next datagram's size (0 for an empty one, which is a datagram all the
  // same), or nothing when none waits.
  std::optional<uint64_t> receive_datagram(std::span<uint8_t> buffer, SocketAddress& from);
  // As receive_datagram, with 0 for both an empty datagram and none.
  uint64_t receive_from(std::span<uint8_t> buffer, SocketAddress& from);
  // Count taken, 0 when it would block, -1 with `error`.
  int64_t send(std::span<const uint8_t> data, std::string& error);
  int64_t receive(std::span<uint8_t> buffer, std::string& error);
  std::optional<SocketAddress> local_address() const;
  void close();

  int64_t fd = -1;
};

struct PollItem {
  const Socket* socket = nullptr;
  bool want_read = false;
  bool want_write = false;
  bool readable = false;
  bool writable = false;
  bool failed = false;
};

class Waker {
 public:
  Waker();
  Waker(const Waker&) = delete;
  Waker& operator=(const Waker&) = delete;
  ~Waker();

  void wake();
  void drain();

  int64_t read_end = -1;
  int64_t write_end = -1;
  bool usable = false;
};

void init_sockets();
// A public IPv4 address outside every local network: only the route to it matters.
inline constexpr uint32_t kOutwardRouteTarget = 0x01010101;  // 1.1.1.1
// This computer's IPv4 address on the route to the internet (found by
// connecting a UDP socket to `route_target`; no packet is sent); 0 if none.
uint32_t outward_ipv4(uint32_t route_target = kOutwardRouteTarget);
void wait_sockets(std::span<PollItem> items, Waker* waker, int32_t timeout_ms);

}  // namespace zolta::net
