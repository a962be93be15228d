#include "net/instance_channel.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

#include "net/invite_request.h"
#include "net/steady_ms.h"

namespace zolta::net {

namespace {

// The socket's address; false when its path doesn't fit one.
bool socket_address(const std::filesystem::path& path, sockaddr_un& out, socklen_t& length) {
  std::memset(&out, 0, sizeof out);
  out.sun_family = AF_UNIX;
  const std::string& text = path.native();
  if (text.empty() || text.size() >= sizeof out.sun_path) return false;
  std::memcpy(out.sun_path, text.data(), text.size());
  length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + text.size() + 1);
  return true;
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

bool same_user(const Socket& socket) { return peer_uid(socket) == geteuid(); }

Socket unix_stream_socket() { return Socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0)); }

std::string system_error(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

}  // namespace

std::filesystem::path instance_channel_path(const std::filesystem::path& folder) {
  return folder / std::string(kChannelSocketName);
}

InstanceChannel& InstanceChannel::get() {
  static InstanceChannel channel;
  return channel;
}

bool InstanceChannel::forward(const std::filesystem::path& folder, std::string_view link, int64_t limit_ms,
                              const std::function<bool()>& stop) {
  const auto request = invite_request(link);
  if (!request) return false;
  sockaddr_un address;
  socklen_t length = 0;
  if (!socket_address(instance_channel_path(folder), address, length)) return false;
  Socket socket = unix_stream_socket();
  if (socket.fd < 0) return false;
  // A Unix connection is made at once or refused (also when the listener's
  // queue is full, or nobody listens); it is never left pending.
  if (::connect(static_cast<int>(socket.fd), reinterpret_cast<const sockaddr*>(&address), length) != 0) return false;
  if (!same_user(socket)) return false;  // not this user's own copy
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

InstanceChannel::Listening InstanceChannel::listen(const std::filesystem::path& folder, std::string& error) {
  if (listener_.fd >= 0) return Listening::yes;
  const std::filesystem::path path = instance_channel_path(folder);
  sockaddr_un address;
  socklen_t length = 0;
  if (!socket_address(path, address, length)) {
    error = "the folder's path is too long for a socket (" + folder.string() + ")";
    return Listening::failed;
  }
  // The lock says which copy listens; it goes with this process (and no child inherits it).
  const std::filesystem::path lock_path = folder / std::string(kChannelLockName);
  const int lock = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (lock < 0) {
    error = system_error(("can't open " + lock_path.string()).c_str());
    return Listening::failed;
  }
  if (::flock(lock, LOCK_EX | LOCK_NB) != 0) {
    const bool held = errno == EWOULDBLOCK;
    error = held ? "another game takes them" : system_error(("can't lock " + lock_path.string()).c_str());
    ::close(lock);
    return held ? Listening::other_copy : Listening::failed;
  }
  Socket socket = unix_stream_socket();
  bool bound = socket.fd >= 0 &&
               ::bind(static_cast<int>(socket.fd), reinterpret_cast<const sockaddr*>(&address), length) == 0;
  if (!bound && socket.fd >= 0 && errno == EADDRINUSE) {
    // Under the lock, a socket already there is one that a copy which ended left behind.
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode) && ::unlink(path.c_str()) == 0) {
      bound = ::bind(static_cast<int>(socket.fd), reinterpret_cast<const sockaddr*>(&address), length) == 0;
    }
  }
  struct stat st {};
  if (!bound || ::listen(static_cast<int>(socket.fd), 8) != 0 || ::lstat(path.c_str(), &st) != 0) {
    error = system_error(("can't listen on " + path.string()).c_str());
    ::close(lock);
    return Listening::failed;
  }
  ::chmod(path.c_str(), 0600);
  listener_ = std::move(socket);
  lock_fd_ = lock;
  socket_path_ = path;
  socket_device_ = st.st_dev;
  socket_inode_ = st.st_ino;
  return Listening::yes;
}

void InstanceChannel::close() {
  clients_.clear();
  unanswered_.close();
  if (listener_.fd >= 0) {
    // Only the socket this copy made: a copy that listens now may have made its own.
    struct stat st {};
    if (::lstat(socket_path_.c_str(), &st) == 0 && st.st_dev == socket_device_ && st.st_ino == socket_inode_) {
      ::unlink(socket_path_.c_str());
    }
  }
  listener_.close();
  if (lock_fd_ >= 0) ::close(lock_fd_);
  lock_fd_ = -1;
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
