// A scripted end of a direct race connection for tests: raw frames over a
// loopback socket, with waits bounded by a timeout.
#pragma once

#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "net/direct_framed.h"
#include "net/direct_protocol.h"
#include "net/json.h"
#include "net/message_header.h"
#include "net/socket.h"
#include "support/wait.h"

namespace zolta::net::testing {

inline SocketAddress loopback(uint16_t port) { return SocketAddress::ipv4(0x7F000001, port); }

// What a peer that never reads sends without end to the other side of a race: pings,
// or requests to resend everything, each after the other side sent `game_bytes`.
struct NeverReadingFlood {
  const char* name;
  std::vector<uint8_t> unit;
  size_t game_bytes;
};

inline std::vector<NeverReadingFlood> never_reading_floods() {
  std::vector<uint8_t> resend_all = {MessageHeader::kSize + 1, 0, kStreamFrame};
  MessageHeader ack;
  ack.kind = MessageHeader::Kind::ack;
  ack.flags = 1;
  ack.append_to(resend_all);
  return {{"pings", {5, 0, kTextFrame, 'p', 'i', 'n', 'g'}, 0}, {"resends", resend_all, 262'144}};
}

// Polls `done` every 5 ms until it holds or `timeout_ms` passes.
template <typename F>
bool eventually(F done, int timeout_ms = 5000) {
  return zolta::testing::wait_for(done, timeout_ms);
}

// A connected non-blocking TCP socket to the IPv4 endpoint `to` from the local
// address `from` (such as 127.0.0.5, so that one test plays many callers);
// none when the connect fails or takes over a second.
inline Socket connect_from(uint32_t from, const SocketAddress& to) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return Socket();
  const timeval second{1, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &second, sizeof second);
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_addr.s_addr = htonl(from);
  sockaddr_in remote{};
  remote.sin_family = AF_INET;
  remote.sin_addr.s_addr = htonl(to.ipv4());
  remote.sin_port = htons(to.port);
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0 ||
      ::connect(fd, reinterpret_cast<const sockaddr*>(&remote), sizeof remote) != 0) {
    ::close(fd);
    return Socket();
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
  return Socket(fd);
}

class RawPeer {
 public:
  explicit RawPeer(const SocketAddress& to) {
    std::string error;
    Socket socket = Socket::connect_tcp(to, error);
    conn_ = std::make_unique<Framed>(std::move(socket));
    eventually([&] { return conn_->socket.finish_connect(error) != 0; }, 2000);
  }
  // From the local IPv4 address `from`.
  RawPeer(uint32_t from, const SocketAddress& to) : conn_(std::make_unique<Framed>(connect_from(from, to))) {}
  explicit RawPeer(Socket accepted) : conn_(std::make_unique<Framed>(std::move(accepted))) {}
  void send_text(std::string_view text) {
    conn_->queue_text(text);
    flush();
  }
  void send_raw(std::span<const uint8_t> bytes) {
    conn_->out.insert(conn_->out.end(), bytes.begin(), bytes.end());
    flush();
  }
  void flush() {
    std::string error;
    eventually([&] { return !conn_->write_out(error) || !conn_->has_unwritten(); }, 2000);
  }
  // The next frame, or none once the connection closed or the time ran out.
  std::optional<Framed::Frame> next(int timeout_ms = 3000) {
    eventually([&] { pump(); return !frames_.empty() || closed_; }, timeout_ms);
    if (frames_.empty()) return std::nullopt;
    Framed::Frame frame = std::move(frames_.front());
    frames_.pop_front();
    return frame;
  }
  // The next text frame that is not ping or pong, as a JSON object.
  std::optional<std::map<std::string, std::string>> next_object(int timeout_ms = 3000) {
    while (auto frame = next(timeout_ms)) {
      const std::string text(frame->payload.begin(), frame->payload.end());
      if (frame->type != kTextFrame || text == "ping" || text == "pong") continue;
      return parse_json_object(text);
    }
    return std::nullopt;
  }
  std::optional<std::string> next_word(int timeout_ms = 3000) {
    while (auto frame = next(timeout_ms)) {
      const std::string text(frame->payload.begin(), frame->payload.end());
      if (frame->type == kTextFrame && text != "ping" && text != "pong") return text;
    }
    return std::nullopt;
  }
  // Sends `unit` again and again and reads nothing, for at most `timeout_ms`;
  // true once the other side has closed the connection. A later call goes on
  // with the same unit where this one stopped.
  bool flood(std::span<const uint8_t> unit, int timeout_ms) {
    // A small receive buffer: what the other side sends piles up on its side soon.
    const int small = 16'384;
    ::setsockopt(static_cast<int>(conn_->socket.fd), SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    std::vector<uint8_t> batch;
    while (batch.size() < 65'536) batch.insert(batch.end(), unit.begin(), unit.end());
    std::string error;
    return eventually([&] {
      while (true) {
        const size_t at = flood_at_ % unit.size();
        const int64_t wrote = conn_->socket.send(std::span<const uint8_t>(batch.data() + at, batch.size() - at), error);
        if (wrote < 0) return true;
        if (wrote == 0) return false;
        flood_at_ = at + static_cast<size_t>(wrote);
      }
    }, timeout_ms);
  }
  bool closed_within(int timeout_ms) {
    return eventually([&] { pump(); frames_.clear(); return closed_; }, timeout_ms);
  }
  void close() { conn_->socket.close(); }

 private:
  void pump() {
    if (closed_) return;
    std::vector<Framed::Frame> got;
    std::string error;
    if (!conn_->read(got, error)) closed_ = true;
    for (auto& frame : got) frames_.push_back(std::move(frame));
  }
  std::unique_ptr<Framed> conn_;
  std::deque<Framed::Frame> frames_;
  bool closed_ = false;
  size_t flood_at_ = 0;  // bytes of the flood's unit sent so far, counted modulo its size
};

// Strangers that connect and never send a byte: `count` connections, the n-th
// from 127.0.0.(2 + n), each opened again as soon as the other side closes it,
// kept up by a thread of their own until the crowd is destroyed.
class SilentCrowd {
 public:
  SilentCrowd(const SocketAddress& to, int count) : thread_([this, to, count] { run(to, count); }) {}
  ~SilentCrowd() {
    stop_ = true;
    thread_.join();
  }
  // Connections opened so far, and how many of them the other side closed.
  int opened() const { return opened_.load(); }
  int closed() const { return closed_.load(); }

 private:
  void run(const SocketAddress& to, int count) {
    std::vector<Socket> sockets(static_cast<size_t>(count));
    uint8_t sink[4096];
    while (!stop_) {
      for (size_t i = 0; i < sockets.size() && !stop_; ++i) {
        Socket& socket = sockets[i];
        if (socket.fd >= 0) {
          const ssize_t got = ::recv(static_cast<int>(socket.fd), sink, sizeof sink, MSG_DONTWAIT);
          if (got > 0 || (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))) continue;
          socket.close();
          closed_.fetch_add(1);
        }
        socket = connect_from(0x7F000002 + static_cast<uint32_t>(i), to);
        if (socket.fd >= 0) opened_.fetch_add(1);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }

  std::atomic<bool> stop_{false};
  std::atomic<int> opened_{0};
  std::atomic<int> closed_{0};
  std::thread thread_;
};

// A listening end for fake hosts: accepts connections with a timeout.
class RawListener {
 public:
  RawListener() {
    std::string error;
    socket_ = Socket::listen_tcp(false, 0, true, error);
    port = socket_.local_address() ? socket_.local_address()->port : 0;
  }
  std::unique_ptr<RawPeer> accept(int timeout_ms = 3000) {
    Socket got;
    eventually([&] { got = socket_.accept(nullptr); return got.fd >= 0; }, timeout_ms);
    if (got.fd < 0) return nullptr;
    return std::make_unique<RawPeer>(std::move(got));
  }
  SocketAddress address() const { return loopback(port); }
  uint16_t port = 0;

 private:
  Socket socket_;
};

// A host's handshake by hand: challenge out, hello in; the hello's members.
inline std::optional<std::map<std::string, std::string>> raw_challenge(RawPeer& peer, const std::string& host_nonce) {
  peer.send_text(challenge_text(host_nonce));
  return peer.next_object();
}

// A guest's handshake by hand: challenge in, hello out, the answer back.
struct RawHello {
  std::string app = "1.0", game = "PC", via = "code", key = "secret", session;
  std::string nonce = std::string(32, 'a');
  int64_t proto = 1;
};

inline std::optional<std::map<std::string, std::string>> raw_handshake(RawPeer& peer, const RawHello& hello,
                                                                       std::string* host_nonce = nullptr) {
  const auto challenge = peer.next_object();
  if (!challenge || challenge->count("nonce") == 0) return std::nullopt;
  const std::string nonce = challenge->at("nonce");
  if (host_nonce != nullptr) *host_nonce = nonce;
  DirectHello message{hello.proto, hello.app, hello.game, hello.via, hello.nonce,
                      direct_guest_proof(hello.key, nonce, hello.nonce), hello.session};
  peer.send_text(hello_text(message));
  return peer.next_object();
}

}  // namespace zolta::net::testing
