// Conversion between SocketAddress and the system's socket address structures,
// shared by the address and socket code of the network transport.
#pragma once

#include <sys/socket.h>

#include <optional>

#include "net/address.h"

namespace zolta::net {

// IPv4, IPv4-mapped IPv6 (as plain IPv4, scope 0) or IPv6 with its scope;
// empty for any other family.
std::optional<SocketAddress> from_system_address(const sockaddr* address);
// Fills `out` and returns the length to hand to the system.
socklen_t to_system_address(const SocketAddress& address, sockaddr_storage& out);

}  // namespace zolta::net
