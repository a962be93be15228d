#include "net/instance_channel.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

#include "net/invite_request.h"
#include "net/steady_ms.h"

namespace zolta::net {

namespace {

// An abstract address: a zero byte, then the name (no terminating zero).
socklen_t abstract_address(const std::string& name, sockaddr_un& out) {
  std::memset(&out, 0, sizeof out);
  out.sun_family = AF_UNIX;
  const size_t length = std::min(name.size(), sizeof out.sun_path - 1);
  std::memcpy(out.sun_path + 1, name.data(), length);
  return static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + length);
}

// The user id at the other end of a connected Unix socket.
std::optional<uid_t> peer_uid(const Socket& socket) {
  ucred credentials{};
  socklen_t length = sizeof credentials;
  if (getsockopt(static_cast<int>(socket.fd), SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0) {
    return std::nullopt;
  }
  return credentials.uid;
}

bool same_user(const Socket& socket) { return peer_uid(socket) == getuid(); }

Socket unix_stream_socket() { return Socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0)); }

}  // namespace

std::string instance_channel_name(uint32_t uid) { return "zolta2026-invite-" + std::to_string(uid); }

InstanceChannel& InstanceChannel::get() {
  static InstanceChannel channel;
  return channel;
}

bool InstanceChannel::forward(std::string_view link, int64_t limit_ms, const std::function<bool()>& stop) {
  const auto request = invite_request(link);
  if (!request) return false;
  Socket socket = unix_stream_socket();
  if (socket.fd < 0) return false;
  sockaddr_un address;
  const socklen_t length = abstract_address(instance_channel_name(getuid()), address);
  // A Unix connection is made at once or refused (also when the listener's
  // queue is full); it is never left pending.
  if (::connect(static_cast<int>(socket.fd), reinterpret_cast<const sockaddr*>(&address), length) != 0) return false;
  if (!same_user(socket)) return false;  // someone else holds this user's name
  const int64_t start_ms = steady_now_ms();
  std::string_view unsent = *request;
  std::string reply;
  std::string error;
  while (steady_now_ms() < start_ms + limit_ms) {
    if (stop && stop()) return false;
    PollItem item{&socket, unsent.empty(), !unsent.empty()};
    wait_sockets(std::span(&item, 1), nullptr, kWaitStepMs);
    if (item.failed) return false;
    if (!unsent.empty()) {
      if (!item.writable) continue;
      const int64_t sent =
          socket.send(std::span(reinterpret_cast<const uint8_t*>(unsent.data()), unsent.size()), error);
      if (sent < 0) return false;
      unsent.remove_prefix(static_cast<size_t>(sent));
      continue;
    }
    if (!item.readable) continue;
    std::array<uint8_t, 16> chunk;
    const int64_t got = socket.receive(chunk, error);
    if (got < 0) return false;
    reply.append(reinterpret_cast<const char*>(chunk.data()), static_cast<size_t>(got));
    if (reply.find('\n') != std::string::npos) return reply.rfind("OK", 0) == 0;
    if (reply.size() > kMaxInviteRequestBytes) return false;
  }
  return false;
}

bool InstanceChannel::listen() {
  if (listener_.fd >= 0) return true;
  Socket socket = unix_stream_socket();
  if (socket.fd < 0) return false;
  sockaddr_un address;
  const socklen_t length = abstract_address(instance_channel_name(getuid()), address);
  if (::bind(static_cast<int>(socket.fd), reinterpret_cast<const sockaddr*>(&address), length) != 0 ||
      ::listen(static_cast<int>(socket.fd), 8) != 0) {
    return false;
  }
  listener_ = std::move(socket);
  return true;
}

void InstanceChannel::close() {
  clients_.clear();
  unanswered_.close();
  listener_.close();
}

std::optional<std::string> InstanceChannel::take() {
  if (listener_.fd < 0) return std::nullopt;
  unanswered_.close();  // the caller never answered the last link: refused
  const int64_t now_ms = steady_now_ms();
  // A few connections a call, so that a flood of them can't hold the caller.
  for (size_t accepted = 0; accepted < kMaxAcceptsPerTake; ++accepted) {
    const int client = ::accept4(static_cast<int>(listener_.fd), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (client < 0) break;
    Socket socket(client);
    if (!same_user(socket) || clients_.size() >= kMaxClients) continue;  // closed as it goes
    clients_.push_back(Client{std::move(socket), {}, now_ms});
  }
  std::optional<std::string> result;
  std::string error;
  for (size_t i = 0; i < clients_.size();) {
    Client& client = clients_[i];
    bool drop = false;
    std::array<uint8_t, 256> chunk;
    while (true) {
      const int64_t got = client.socket.receive(chunk, error);
      if (got < 0) drop = true;
      if (got <= 0) break;
      client.buffer.append(reinterpret_cast<const char*>(chunk.data()), static_cast<size_t>(got));
      if (client.buffer.size() > kMaxInviteRequestBytes) {
        drop = true;
        break;
      }
    }
    const size_t end = client.buffer.find('\n');
    if (!drop && end != std::string::npos && !result) {
      drop = true;  // one line per connection
      result = parse_invite_request(std::string_view(client.buffer).substr(0, end));
      if (result) unanswered_ = std::move(client.socket);
    }
    // A whole line that came with another one waits for the next call, while its
    // sender waits for it; only a client without one is dropped for idling.
    if (!drop && end == std::string::npos && now_ms - client.accepted_ms >= kIdleLimitMs) drop = true;
    if (drop) {
      clients_.erase(clients_.begin() + static_cast<long>(i));
    } else {
      ++i;
    }
  }
  return result;
}

void InstanceChannel::reply(bool taken) {
  if (unanswered_.fd < 0) return;
  if (taken) {
    static constexpr uint8_t kOk[] = {'O', 'K', '\n'};
    std::string error;
    unanswered_.send(kOk, error);
  }
  unanswered_.close();
}

}  // namespace zolta::net
