// A minimal STUN client: asks public STUN servers which IPv4 address the
// internet sees for this computer.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "net/address.h"

namespace zolta::net {

// The servers asked in order, host name and port. Tests pass their own list.
inline const std::vector<std::string> kStunServers = {"stun.cloudflare.com:3478", "stun.l.google.com:19302"};

using StunTransaction = std::array<uint8_t, 12>;

std::vector<uint8_t> stun_binding_request(const StunTransaction& transaction);
std::optional<SocketAddress> stun_mapped_address(std::span<const uint8_t> message,
                                                 const StunTransaction& transaction);
// The first IPv4 address (host order) that one of the servers reports; each
// server gets `timeout_ms`, and a `cancel` flag that turns true ends the asking.
std::optional<uint32_t> stun_public_ipv4(const std::vector<std::string>& servers, int32_t timeout_ms,
                                         const std::atomic<bool>* cancel);

}  // namespace zolta::net
