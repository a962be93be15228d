// Unpredictable bytes from the operating system's random source, for STUN
// transaction ids, PCP nonces and WebSocket keys.
#pragma once

#include <cstdint>
#include <span>

namespace zolta::net {

void system_random_bytes(std::span<uint8_t> out);
uint32_t system_random_u32();

}  // namespace zolta::net
