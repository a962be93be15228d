// Asking a LAN race on this machine for its answer, as a neighbour's program would: the
// question sent again until the race answers or the time is up.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>

#include "net/lan_race.h"
#include "net/socket.h"
#include "support/wait.h"

namespace zolta::net {

// The race answering on 127.0.0.1:`port`, asked through `asker` every 20 ms or so.
inline std::optional<LanRace> ask_lan_race(Socket& asker, uint16_t port, int timeout_ms) {
  const std::string question = lan_question();
  std::optional<LanRace> race;
  zolta::testing::wait_for([&] {
    asker.send_to(SocketAddress::ipv4(0x7F000001, port),
                  std::span(reinterpret_cast<const uint8_t*>(question.data()), question.size()));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    uint8_t answer[1500];
    SocketAddress from;
    if (const uint64_t n = asker.receive_from(answer, from)) {
      race = parse_lan_answer(std::string_view(reinterpret_cast<const char*>(answer), n), from);
    }
    return race.has_value();
  }, timeout_ms);
  return race;
}

}  // namespace zolta::net
