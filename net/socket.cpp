/*
 * Wraps system sockets in owning objects that never block, and waits for many of them with one
 * poll. A caller passes its sockets to wait_sockets(), then accepts, sends or receives on those
 * marked ready; stream calls that would block return 0 instead of an error. Another thread can end
 * the wait through the Waker, a pipe whose read end joins the poll and is emptied afterwards.
 */
#include "net/socket.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "net/system_address.h"

namespace zolta::net {

namespace {

// Larger data is sent in part, and the caller continues from the returned count; 3 MiB takes at
// least three calls.
constexpr size_t kMaxSendBytes = 1'048'576;
// Connections the system completes before they are accepted: room for a
// burst of strangers' connections without turning a friend's away.
constexpr int kListenBacklog = 64;

std::string system_text(int code) { return std::strerror(code); }

// Codes that mean "try again later" rather than failure. EINPROGRESS is the usual answer to a
// non-blocking connect, and EINTR only means that a signal came in between.
bool would_block(int code) {
  return code == EAGAIN || code == EWOULDBLOCK || code == EINPROGRESS || code == EALREADY || code == EINTR;
}

// The result is ignored, so an option the system refuses doesn't stop the socket from being used.
void set_option(int fd, int level, int name, int value) {
  setsockopt(fd, level, name, &value, sizeof value);
}

// A fresh non-blocking, close-on-exec socket, or -1 with the system's text.
int make_socket(int family, int type, std::string& error) {
  // Passing the flags at creation leaves no moment in which another thread's fork and exec could
  // inherit the descriptor.
  const int fd = ::socket(family, type | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) error = system_text(errno);
  return fd;
}

Socket fail(int fd, std::string& error) {
  // errno has to be read before close(), which may overwrite it.
  error = system_text(errno);
  if (fd >= 0) ::close(fd);
  return Socket();
}

SocketAddress wildcard(bool ipv6, uint16_t port) {
  SocketAddress a;
  a.ipv6 = ipv6;
  a.port = port;
  return a;
}

}  // namespace

// The source gives up its descriptor, so only one object ever closes it.
Socket::Socket(Socket&& other) noexcept : fd(other.fd) { other.fd = -1; }

Socket& Socket::operator=(Socket&& other) noexcept {
  // Without this check, a self-move would close the socket it is meant to keep.
  if (this != &other) {
    close();
    fd = other.fd;
    other.fd = -1;
  }
  return *this;
}

Socket::~Socket() { close(); }

void Socket::close() {
  if (fd >= 0) ::close(static_cast<int>(fd));
  // Resetting to -1 makes a second close() harmless, which matters because a reused number could
  // belong to another socket.
  fd = -1;
}

Socket Socket::listen_tcp(bool ipv6, uint16_t port, bool loopback_only, std::string& error) {
  const int fd = make_socket(ipv6 ? AF_INET6 : AF_INET, SOCK_STREAM, error);
  if (fd < 0) return Socket();
  // Must precede bind(): it allows the port to be taken again while connections from an earlier
  // run are still in TIME_WAIT.
  set_option(fd, SOL_SOCKET, SO_REUSEADDR, 1);
  // Keeps the IPv6 listener off IPv4, so a separate IPv4 listener can use the same port.
  if (ipv6) set_option(fd, IPPROTO_IPV6, IPV6_V6ONLY, 1);
  SocketAddress at = wildcard(ipv6, port);
  if (loopback_only) {
    if (ipv6) {
      // With the other bytes zero, this makes the IPv6 loopback address ::1.
      at.bytes[15] = 1;
    } else {
      at = SocketAddress::ipv4(0x7F000001, port);
    }
  }
  sockaddr_storage address;
  const socklen_t length = to_system_address(at, address);
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), length) != 0) return fail(fd, error);
  if (::listen(fd, kListenBacklog) != 0) return fail(fd, error);
  return Socket(fd);
}

// A returned socket may still be connecting; finish_connect() tells when it is ready or has
// failed.
Socket Socket::connect_tcp(const SocketAddress& to, std::string& error) {
  const int fd = make_socket(to.ipv6 ? AF_INET6 : AF_INET, SOCK_STREAM, error);
  if (fd < 0) return Socket();
  set_option(fd, IPPROTO_TCP, TCP_NODELAY, 1);
  sockaddr_storage address;
  const socklen_t length = to_system_address(to, address);
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), length) != 0 && !would_block(errno)) {
    return fail(fd, error);
  }
  return Socket(fd);
}

Socket Socket::udp(bool ipv6, std::string& error) {
  const int fd = make_socket(ipv6 ? AF_INET6 : AF_INET, SOCK_DGRAM, error);
  if (fd < 0) return Socket();
  sockaddr_storage address;
  // Port 0 lets the system choose a free port, which local_address() can then report.
  const socklen_t length = to_system_address(wildcard(ipv6, 0), address);
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), length) != 0) return fail(fd, error);
  return Socket(fd);
}

Socket Socket::udp_lan(uint32_t address, uint16_t port, std::string& error) {
  const int fd = make_socket(AF_INET, SOCK_DGRAM, error);
  if (fd < 0) return Socket();
  // Without this option the system refuses to send to a broadcast address.
  set_option(fd, SOL_SOCKET, SO_BROADCAST, 1);
  // A fixed port is shared, so several programs on one computer can bind it if they all set these
  // options. A system-chosen port needs no sharing.
  if (port != 0) {
    set_option(fd, SOL_SOCKET, SO_REUSEADDR, 1);
    set_option(fd, SOL_SOCKET, SO_REUSEPORT, 1);
  }
  sockaddr_storage at;
  const socklen_t length = to_system_address(SocketAddress::ipv4(address, port), at);
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&at), length) != 0) return fail(fd, error);
  return Socket(fd);
}

// An empty Socket means either that nobody is waiting or that accepting failed. On Linux the new
// socket doesn't inherit the listener's non-blocking mode, so accept4() is given the flags again.
Socket Socket::accept(SocketAddress* peer) {
  if (fd < 0) return Socket();
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  const int client =
      ::accept4(static_cast<int>(fd), reinterpret_cast<sockaddr*>(&address), &length, SOCK_NONBLOCK | SOCK_CLOEXEC);
  if (client < 0) return Socket();
  set_option(client, IPPROTO_TCP, TCP_NODELAY, 1);
  if (peer != nullptr) {
    if (const auto from = from_system_address(reinterpret_cast<const sockaddr*>(&address))) *peer = *from;
  }
  return Socket(client);
}

int32_t Socket::finish_connect(std::string& error) const {
  PollItem item{this, false, true};
  // A zero timeout only looks at the current state and returns at once.
  wait_sockets(std::span<PollItem>(&item, 1), nullptr, 0);
  if (!item.writable && !item.failed) return 0;
  int pending = 0;
  socklen_t length = sizeof pending;
  // A refused connection can also show up as writable, so the socket's own error decides. Reading
  // SO_ERROR clears it, so a failure should be acted on at the first report.
  const bool read = getsockopt(static_cast<int>(fd), SOL_SOCKET, SO_ERROR, &pending, &length) == 0;
  if (read && pending == 0 && !item.failed) return 1;
  error = system_text(read && pending != 0 ? pending : errno);
  return 2;
}

// Sends nothing: it fixes the peer, makes the system choose a local address for the route, and
// limits incoming datagrams to that peer.
bool Socket::connect_udp(const SocketAddress& to) {
  if (fd < 0) return false;
  sockaddr_storage address;
  const socklen_t length = to_system_address(to, address);
  return ::connect(static_cast<int>(fd), reinterpret_cast<const sockaddr*>(&address), length) == 0;
}

bool Socket::send_to(const SocketAddress& to, std::span<const uint8_t> data) {
  if (fd < 0) return false;
  sockaddr_storage address;
  const socklen_t length = to_system_address(to, address);
  const ssize_t sent = ::sendto(static_cast<int>(fd), data.data(), data.size(), MSG_NOSIGNAL,
                                reinterpret_cast<const sockaddr*>(&address), length);
  return sent >= 0 && static_cast<size_t>(sent) == data.size();
}

std::optional<uint64_t> Socket::receive_datagram(std::span<uint8_t> buffer, SocketAddress& from) {
  if (fd < 0) return std::nullopt;
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  // A datagram longer than the buffer is cut to fit and its remainder is lost, so the buffer must
  // hold the largest one expected.
  const ssize_t got = ::recvfrom(static_cast<int>(fd), buffer.data(), buffer.size(), 0,
                                 reinterpret_cast<sockaddr*>(&address), &length);
  if (got < 0) return std::nullopt;
  if (const auto sender = from_system_address(reinterpret_cast<const sockaddr*>(&address))) from = *sender;
  return static_cast<uint64_t>(got);
}

uint64_t Socket::receive_from(std::span<uint8_t> buffer, SocketAddress& from) {
  return receive_datagram(buffer, from).value_or(0);
}

int64_t Socket::send(std::span<const uint8_t> data, std::string& error) {
  if (fd < 0) {
    error = system_text(EBADF);
    return -1;
  }
  const size_t size = std::min(data.size(), kMaxSendBytes);
  // MSG_NOSIGNAL turns a write to a closed connection into an EPIPE error instead of a signal that
  // would end the process.
  const ssize_t sent = ::send(static_cast<int>(fd), data.data(), size, MSG_NOSIGNAL);
  if (sent >= 0) return sent;
  if (would_block(errno)) return 0;
  error = system_text(errno);
  return -1;
}

int64_t Socket::receive(std::span<uint8_t> buffer, std::string& error) {
  if (fd < 0) {
    error = system_text(EBADF);
    return -1;
  }
  // recv() with no room also returns 0, which would be mistaken below for the other side closing.
  if (buffer.empty()) return 0;
  const ssize_t got = ::recv(static_cast<int>(fd), buffer.data(), buffer.size(), 0);
  if (got > 0) return got;
  if (got == 0) {
    error = "The other side closed the connection.";
    return -1;
  }
  if (would_block(errno)) return 0;
  error = system_text(errno);
  return -1;
}

std::optional<SocketAddress> Socket::local_address() const {
  if (fd < 0) return std::nullopt;
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  if (getsockname(static_cast<int>(fd), reinterpret_cast<sockaddr*>(&address), &length) != 0) return std::nullopt;
  return from_system_address(reinterpret_cast<const sockaddr*>(&address));
}

Waker::Waker() {
  int ends[2];
  // If no pipe can be made, usable stays false and the other methods do nothing; waits then end
  // only by socket activity or timeout.
  if (pipe2(ends, O_NONBLOCK | O_CLOEXEC) != 0) return;
  read_end = ends[0];
  write_end = ends[1];
  usable = true;
}

Waker::~Waker() {
  if (!usable) return;
  ::close(static_cast<int>(read_end));
  ::close(static_cast<int>(write_end));
}

void Waker::wake() {
  if (!usable) return;
  const char letter = 'w';
  // A full pipe makes this write fail, which does no harm: the bytes already in it will end the
  // wait.
  [[maybe_unused]] const ssize_t ignored = ::write(static_cast<int>(write_end), &letter, 1);
}

void Waker::drain() {
  if (!usable) return;
  char chunk[64];
  // Reads until the non-blocking pipe is empty, so many wake() calls merge into one wakeup.
  while (::read(static_cast<int>(read_end), chunk, sizeof chunk) > 0) {
  }
}

void init_sockets() {}

uint32_t outward_ipv4(uint32_t route_target) {
  std::string error;
  Socket socket = Socket::udp(false, error);
  if (socket.fd < 0) return 0;
  if (!socket.connect_udp(SocketAddress::ipv4(route_target, 53))) return 0;
  const auto local = socket.local_address();
  if (!local || local->ipv6) return 0;
  return local->ipv4();
}

void wait_sockets(std::span<PollItem> items, Waker* waker, int32_t timeout_ms) {
  std::vector<pollfd> entries;
  entries.reserve(items.size() + 1);
  for (const PollItem& item : items) {
    pollfd entry{};
    // poll() skips negative descriptors, so a missing or closed socket still takes up an entry and
    // entries[i] keeps matching items[i].
    entry.fd = item.socket != nullptr ? static_cast<int>(item.socket->fd) : -1;
    entry.events = static_cast<short>((item.want_read ? POLLIN : 0) | (item.want_write ? POLLOUT : 0));
    entries.push_back(entry);
  }
  const bool with_waker = waker != nullptr && waker->usable;
  if (with_waker) entries.push_back(pollfd{static_cast<int>(waker->read_end), POLLIN, 0});
  if (::poll(entries.data(), entries.size(), timeout_ms) < 0) {
    // After a failed poll, such as one cut short by a signal, nothing is reported ready and the
    // caller can simply wait again.
    for (pollfd& entry : entries) entry.revents = 0;
  }
  for (size_t i = 0; i < items.size(); ++i) {
    const short got = entries[i].revents;
    // A hang-up counts as readable, so that the next receive() reports the close.
    items[i].readable = (got & (POLLIN | POLLHUP)) != 0;
    items[i].writable = (got & POLLOUT) != 0;
    items[i].failed = (got & (POLLERR | POLLNVAL)) != 0;
  }
  // A wake() that arrives between the poll and this drain is consumed too, so callers should look
  // for queued work after each return, whatever ended the wait.
  if (waker != nullptr) waker->drain();
}

}  // namespace zolta::net
