// A TCP server on loopback whose behaviour a test writes as a script, for the
// WebSocket answers a real server never gives: one connection after another.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "net/socket.h"
#include "server_frames.h"

namespace zolta::net::testing {

struct ClientFrame {
  uint8_t first = 0;  // FIN and opcode byte
  bool masked = false;
  uint32_t mask = 0;             // the masking key, first byte lowest
  std::vector<uint8_t> payload;  // unmasked
};

class ScriptedConnection {
 public:
  ScriptedConnection(Socket socket, const std::atomic<bool>& stopping) : socket_(std::move(socket)), stopping_(stopping) {}
  // The request up to and including its blank line; empty on time-out.
  std::string read_request(int timeout_ms = 5000);
  bool send(std::string_view bytes);
  bool send(const std::vector<uint8_t>& bytes);
  std::optional<ClientFrame> read_frame(int timeout_ms = 5000);
  // Waits until the test ends (or `max_ms` pass) without reading.
  void idle(int max_ms = 20'000);
  void close() { socket_.close(); }

 private:
  bool fill(size_t bytes, int timeout_ms);

  Socket socket_;
  const std::atomic<bool>& stopping_;
  std::string input_;
};

class ScriptedServer {
 public:
  using Script = std::function<void(ScriptedConnection&)>;
  // The script runs for each of the first `connections` connections in turn.
  explicit ScriptedServer(Script script, int connections = 1);
  ScriptedServer(const ScriptedServer&) = delete;
  ScriptedServer& operator=(const ScriptedServer&) = delete;
  ~ScriptedServer();
  uint16_t port() const { return port_; }
  // Waits for the script to end by itself.
  void finish();

 private:
  Socket listener_;
  uint16_t port_ = 0;
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};

// The 101 answer with the right accept key for `request`.
std::string upgrade_answer(const std::string& request);

}  // namespace zolta::net::testing
