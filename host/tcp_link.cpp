// Non-blocking TCP cable driven by poll(); no threads.
#include "host/tcp_link.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>

namespace zolta::host {

namespace {

// A steady clock, so that setting the system time can't stretch or skip a retry delay.
int64_t steady_ms() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

bool set_non_blocking(int fd) {
  const int flags = fcntl(fd, F_GETFL, 0);
  return flags >= 0 && fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
}

// TCP_NODELAY sends small writes at once instead of gathering them. The signal option, like
// kSendFlags below, makes a write to a closed connection return an error rather than raise
// SIGPIPE, which by default ends the process.
void tune_peer_socket(int fd) {
  const int one = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
#ifdef SO_NOSIGPIPE
  setsockopt(fd, SOL_SOCKET, SO_NOSIGPIPE, &one, sizeof one);
#endif
}

#ifdef MSG_NOSIGNAL
constexpr int kSendFlags = MSG_NOSIGNAL;
#else
constexpr int kSendFlags = 0;
#endif

}  // namespace

std::unique_ptr<TcpLink> TcpLink::listen(uint16_t listen_port, std::string& error) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) {
    error = "socket() failed";
    return nullptr;
  }
  const int one = 1;
  // Lets the port be bound again while connections of an earlier run still linger in TIME_WAIT.
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_ANY);
  address.sin_port = htons(listen_port);
  // The listening socket must be non-blocking too, because poll() calls accept() without knowing
  // whether a peer is there.
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 1) != 0 ||
      !set_non_blocking(fd)) {
    ::close(fd);
    error = "can't listen on port " + std::to_string(listen_port);
    return nullptr;
  }
  std::unique_ptr<TcpLink> link(new TcpLink());
  link->listening = true;
  link->listen_fd = fd;
  link->port = listen_port;
  link->state = kWaiting;
  return link;
}

// A peer that isn't listening yet is no error here: the link is returned in kConnecting and poll()
// keeps trying.
std::unique_ptr<TcpLink> TcpLink::connect(const std::string& host_name, uint16_t peer_port, std::string& error) {
  std::unique_ptr<TcpLink> link(new TcpLink());
  link->host = host_name;
  link->port = peer_port;
  if (!link->start_connect()) {
    error = "can't resolve " + host_name;
    return nullptr;
  }
  return link;
}

TcpLink::~TcpLink() {
  if (listen_fd >= 0) ::close(listen_fd);
  if (peer_fd >= 0) ::close(peer_fd);
}

// On the connecting side this is the local end of the connection, not the peer's port; 0 means
// there is no socket or no answer.
uint16_t TcpLink::local_port() const {
  const int fd = listen_fd >= 0 ? listen_fd : peer_fd;
  if (fd < 0) return 0;
  sockaddr_in address{};
  socklen_t length = sizeof address;
  if (getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) return 0;
  return ntohs(address.sin_port);
}

// Starts one attempt at the first IPv4 address found. True means the attempt is under way or a
// retry is scheduled, not that the peer was reached.
bool TcpLink::start_connect() {
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* results = nullptr;
  const std::string service = std::to_string(port);
  if (getaddrinfo(host.c_str(), service.c_str(), &hints, &results) != 0 || results == nullptr) return false;
  const int fd = ::socket(results->ai_family, results->ai_socktype, results->ai_protocol);
  if (fd < 0) {
    freeaddrinfo(results);
    return false;
  }
  if (!set_non_blocking(fd)) {
    ::close(fd);
    freeaddrinfo(results);
    return false;
  }
  const int rc = ::connect(fd, results->ai_addr, results->ai_addrlen);
  freeaddrinfo(results);
  // EINPROGRESS is the normal answer of a non-blocking connect. Other errors leave peer_fd at -1,
  // which tells poll() to wait for retry_at_ms.
  if (rc != 0 && errno != EINPROGRESS) {
    ::close(fd);
    peer_fd = -1;
    retry_at_ms = steady_ms() + 1000;
  } else {
    peer_fd = fd;
  }
  state = kConnecting;
  return true;
}

// A listener goes back to waiting for another peer, while a connecting link ends in kClosed, a
// state poll() does nothing in. Unsent bytes are dropped, but `incoming` is kept so that receive()
// can still hand out what arrived before the end.
void TcpLink::close_peer(const std::string& why) {
  if (peer_fd >= 0) ::close(peer_fd);
  peer_fd = -1;
  error = why;
  outgoing.clear();
  state = listening ? kWaiting : kClosed;
}

void TcpLink::poll() {
  if (state == kWaiting) {
    // Peers are accepted only in kWaiting, so one is served at a time.
    const int fd = ::accept(listen_fd, nullptr, nullptr);
    if (fd < 0) return;
    if (!set_non_blocking(fd)) {
      ::close(fd);
      return;
    }
    tune_peer_socket(fd);
    peer_fd = fd;
    state = kConnected;
    error.clear();
    // Replacing the queue puts the greeting line ahead of any port bytes, and clearing `incoming`
    // keeps a former peer's bytes out of the new session.
    outgoing.assign(greeting.begin(), greeting.end());
    outgoing.push_back('\n');
    incoming.clear();
  } else if (state == kConnecting) {
    if (peer_fd < 0) {
      if (steady_ms() >= retry_at_ms) start_connect();
      return;
    }
    pollfd watch{peer_fd, POLLOUT, 0};
    // A timeout of 0 just looks: no event means the connect is still in progress.
    if (::poll(&watch, 1, 0) <= 0) return;
    int socket_error = 0;
    socklen_t length = sizeof socket_error;
    // A failed connect can also make the socket writable, so its outcome has to be fetched from
    // SO_ERROR.
    getsockopt(peer_fd, SOL_SOCKET, SO_ERROR, &socket_error, &length);
    if (socket_error != 0 || (watch.revents & (POLLERR | POLLHUP | POLLNVAL))) {
      ::close(peer_fd);
      peer_fd = -1;
      retry_at_ms = steady_ms() + 1000;
      return;
    }
    if (!(watch.revents & POLLOUT)) return;
    tune_peer_socket(peer_fd);
    state = kConnected;
    error.clear();
  }
  if (state == kConnected) pump();
}

// Sends until the queue is empty or the socket would block, then reads until nothing is waiting or
// the buffer is full. close_peer() may run in either half, so peer_fd can't be used after it.
void TcpLink::pump() {
  while (!outgoing.empty()) {
    const size_t count = std::min<size_t>(outgoing.size(), 65536);
    const ssize_t sent = ::send(peer_fd, outgoing.data(), count, kSendFlags);
    if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
    if (sent < 0 && errno == EINTR) continue;
    if (sent <= 0) {
      close_peer("the connection was lost");
      return;
    }
    // send() may take fewer bytes than offered; the rest stays queued in order.
    outgoing.erase(outgoing.begin(), outgoing.begin() + sent);
  }

  std::array<uint8_t, 4096> buffer{};
  // The limit is checked before each read, so the buffer can pass it by up to 4095 bytes.
  while (incoming.size() < kMaxIncoming) {
    const ssize_t got = ::recv(peer_fd, buffer.data(), buffer.size(), 0);
    if (got == 0) {
      close_peer("the other side closed the connection");
      return;
    }
    if (got < 0) {
      if (errno == EINTR) continue;
      if (errno != EAGAIN && errno != EWOULDBLOCK) close_peer("the connection was lost");
      return;
    }
    for (ssize_t i = 0; i < got; ++i) {
      const uint8_t byte = buffer[static_cast<size_t>(i)];
      // The connecting side takes everything up to the first newline as the greeting, even when it
      // shares a read with port bytes: "AB\nC" gives the greeting "AB" and one incoming byte, C.
      // Characters past kMaxGreeting are dropped, but the newline still ends the line.
      if (!listening && !peer_greeting) {
        if (byte == '\n') {
          peer_greeting = line;
        } else if (line.size() < kMaxGreeting) {
          line.push_back(static_cast<char>(byte));
        }
      } else {
        incoming.push_back(byte);
      }
    }
  }
}

void TcpLink::send(std::span<const uint8_t> bytes) {
  if (state != kConnected) return;
  // With 1,048,000 bytes queued, 576 of the 1,048,576 are free, so a span of 1000 loses its last
  // 424. The inner min keeps the subtraction from wrapping if the queue is already over the limit.
  const size_t room = kMaxOutgoing - std::min(kMaxOutgoing, outgoing.size());
  outgoing.insert(outgoing.end(), bytes.begin(), bytes.begin() + static_cast<long>(std::min(room, bytes.size())));
  poll();
}

size_t TcpLink::receive(std::span<uint8_t> out) {
  // Polling first picks up new bytes, and also drives connecting and accepting for a caller that
  // does nothing but receive.
  poll();
  const size_t count = std::min(incoming.size(), out.size());
  std::copy_n(incoming.begin(), count, out.begin());
  incoming.erase(incoming.begin(), incoming.begin() + static_cast<long>(count));
  return count;
}

}  // namespace zolta::host
