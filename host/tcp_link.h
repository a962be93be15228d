// The development two-player cable: the COM port's bytes over one plain TCP
// connection, the listening side greeting each peer with one text line first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/serial_link.h"

namespace zolta::host {

class TcpLink : public SerialLink {
 public:
  static constexpr size_t kMaxGreeting = 1024;
  // Received bytes held for a port that reads slowly; past this the socket is
  // left unread, so the sender is held back by TCP itself.
  static constexpr size_t kMaxIncoming = 1 << 20;
  // Bytes queued for a peer that does not read; more are dropped.
  static constexpr size_t kMaxOutgoing = 1 << 20;

  enum State : int { kWaiting = 0, kConnecting = 1, kConnected = 2, kClosed = 3 };

  static std::unique_ptr<TcpLink> listen(uint16_t port, std::string& error);
  static std::unique_ptr<TcpLink> connect(const std::string& host, uint16_t port, std::string& error);
  ~TcpLink() override;

  void poll();
  void send(std::span<const uint8_t> bytes) override;
  size_t receive(std::span<uint8_t> out) override;
  bool connected() const override { return state == kConnected; }

  // The port actually bound (useful when listening on port 0).
  uint16_t local_port() const;

  int state = kWaiting;
  bool listening = false;
  int listen_fd = -1;
  int peer_fd = -1;
  std::string host;
  uint16_t port = 0;
  int64_t retry_at_ms = 0;
  std::string greeting;
  std::optional<std::string> peer_greeting;
  std::string line;
  std::vector<uint8_t> outgoing;
  std::deque<uint8_t> incoming;
  std::string error;

 private:
  TcpLink() = default;
  bool start_connect();
  void close_peer(const std::string& why);
  void pump();
};

}  // namespace zolta::host
