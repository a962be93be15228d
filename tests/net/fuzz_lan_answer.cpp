// Fuzz target: LAN answers from anyone on the network; an accepted answer
// written again reads back as the same race.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "net/lan_race.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view datagram(reinterpret_cast<const char*>(data), size);
  const auto sender = zolta::net::SocketAddress::ipv4(0x0A000002, 40000);
  if (const auto race = zolta::net::parse_lan_answer(datagram, sender)) {
    const auto again = zolta::net::parse_lan_answer(zolta::net::lan_answer(*race), sender);
    if (!again || again->address != race->address || again->secret != race->secret || again->name != race->name ||
        again->app != race->app || again->game != race->game || !(again->settings == race->settings)) {
      __builtin_trap();
    }
    if (race->name.size() > 40 || race->secret >= (1u << 25)) __builtin_trap();
    race->code();
  }
  return 0;
}
