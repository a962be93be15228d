/*
 * Plays a WebSocket server from a test's script: a background thread accepts loopback connections
 * one after another and runs the script on each. What a connection receives gathers in input_; the
 * two read methods cut whole requests and frames off its front, so bytes that came early wait for
 * the next read. Socket waits last at most 20 ms each, which lets the accept loop and the reads
 * see stopping_ soon after the destructor sets it.
 */
#include "scripted_server.h"

#include <chrono>

#include "net/ws_protocol.h"

namespace zolta::net::testing {

namespace {

int64_t now_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

// `bytes` is the total input_ must hold, not how much more to read, so it succeeds at once when
// enough is already there. One read may overshoot it, and on failure what arrived stays in input_.
bool ScriptedConnection::fill(size_t bytes, int timeout_ms) {
  const int64_t end = now_ms() + timeout_ms;
  while (input_.size() < bytes) {
    if (now_ms() >= end || stopping_) return false;
    PollItem item{&socket_, true};
    wait_sockets(std::span<PollItem>(&item, 1), nullptr, 20);
    char chunk[65536];
    std::string error;
    const int64_t got = socket_.receive(std::span(reinterpret_cast<uint8_t*>(chunk), sizeof chunk), error);
    if (got < 0) return false;
    input_.append(chunk, static_cast<size_t>(got));
  }
  return true;
}

std::string ScriptedConnection::read_request(int timeout_ms) {
  const int64_t end = now_ms() + timeout_ms;
  size_t at;
  while ((at = input_.find("\r\n\r\n")) == std::string::npos) {
    // Asking for one byte more than there is makes fill() return on the first new data, whatever
    // its size.
    if (!fill(input_.size() + 1, static_cast<int>(end - now_ms()))) return {};
  }
  std::string request = input_.substr(0, at + 4);
  input_.erase(0, at + 4);
  return request;
}

bool ScriptedConnection::send(std::string_view bytes) {
  size_t done = 0;
  const int64_t end = now_ms() + 5000;
  while (done < bytes.size() && now_ms() < end) {
    std::string error;
    const int64_t n = socket_.send(
        std::span(reinterpret_cast<const uint8_t*>(bytes.data()) + done, bytes.size() - done), error);
    if (n < 0) return false;
    // The socket may take only part of the bytes; on 0 the loop waits until it is writable and
    // carries on from `done`.
    done += static_cast<size_t>(n);
    if (n == 0) {
      PollItem item{&socket_, false, true};
      wait_sockets(std::span<PollItem>(&item, 1), nullptr, 20);
    }
  }
  return done == bytes.size();
}

bool ScriptedConnection::send(const std::vector<uint8_t>& bytes) {
  return send(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

// Parses in place and erases only a complete frame, so a time-out halfway leaves its bytes in
// input_. All the fill() calls share one deadline.
std::optional<ClientFrame> ScriptedConnection::read_frame(int timeout_ms) {
  const int64_t end = now_ms() + timeout_ms;
  const auto left = [&] { return static_cast<int>(std::max<int64_t>(0, end - now_ms())); };
  if (!fill(2, left())) return std::nullopt;
  ClientFrame frame;
  frame.first = static_cast<uint8_t>(input_[0]);
  frame.masked = (static_cast<uint8_t>(input_[1]) & 0x80) != 0;
  uint64_t length = static_cast<uint8_t>(input_[1]) & 0x7F;
  size_t header = 2;
  if (length >= 126) {
    // A length of 126 means two more length bytes and 127 eight, highest first: 126, 1, 0 gives 1
    // << 8 | 0 = 256.
    header = length == 126 ? 4 : 10;
    if (!fill(header, left())) return std::nullopt;
    length = 0;
    for (size_t i = 2; i < header; ++i) length = length << 8 | static_cast<uint8_t>(input_[i]);
  }
  const size_t mask_at = header;
  if (frame.masked) {
    header += 4;
    if (!fill(header, left())) return std::nullopt;
    for (size_t i = 0; i < 4; ++i) frame.mask |= uint32_t{static_cast<uint8_t>(input_[mask_at + i])} << (8 * i);
  }
  if (!fill(header + length, left())) return std::nullopt;
  for (size_t i = 0; i < length; ++i) {
    uint8_t b = static_cast<uint8_t>(input_[header + i]);
    if (frame.masked) b ^= static_cast<uint8_t>(input_[mask_at + i % 4]);
    frame.payload.push_back(b);
  }
  input_.erase(0, header + length);
  return frame;
}

void ScriptedConnection::idle(int max_ms) {
  const int64_t end = now_ms() + max_ms;
  while (!stopping_ && now_ms() < end) std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

ScriptedServer::ScriptedServer(Script script, int connections) {
  std::string error;
  listener_ = Socket::listen_tcp(false, 0, true, error);
  if (const auto at = listener_.local_address()) port_ = at->port;
  thread_ = std::thread([this, script = std::move(script), connections] {
    // The 20 s bound the wait for connections, not a script already running.
    const int64_t end = now_ms() + 20'000;
    int served = 0;
    while (!stopping_ && now_ms() < end && served < connections) {
      PollItem item{&listener_, true};
      wait_sockets(std::span<PollItem>(&item, 1), nullptr, 20);
      Socket client = listener_.accept(nullptr);
      if (client.fd < 0) continue;
      ScriptedConnection connection(std::move(client), stopping_);
      script(connection);
      ++served;
    }
  });
}

ScriptedServer::~ScriptedServer() {
  // Set before the join, or finish() would wait for connections that may not come.
  stopping_ = true;
  finish();
}

void ScriptedServer::finish() {
  if (thread_.joinable()) thread_.join();
}

std::string upgrade_answer(const std::string& request) {
  const std::string name = "Sec-WebSocket-Key: ";
  const size_t at = request.find(name);
  std::string key;
  if (at != std::string::npos) key = request.substr(at + name.size(), request.find("\r\n", at) - at - name.size());
  return "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Accept: " +
         ws::accept_key(key) + "\r\n\r\n";
}

}  // namespace zolta::net::testing
