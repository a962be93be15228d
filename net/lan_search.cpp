/*
 * Finds races on the local network by broadcasting a question and gathering the answers. start
 * opens the sockets and notes this computer's addresses; each poll then asks if it is time, reads
 * what has arrived and drops races that fell silent. take_answer decides whether an answer is a
 * new race or renews a listed one. The caller has to keep calling poll, as nothing here runs by
 * itself.
 */
#include "net/lan_search.h"

#include <algorithm>
#include <array>

#include "net/steady_ms.h"

namespace zolta::net {

bool LanSearch::start(std::string& error, uint16_t port) {
  port_ = port;
  sockets_.clear();
  // This socket must stay first in the list, as ask sends the loopback question through the front
  // one. If it can't be opened, the list stays empty and poll does nothing.
  Socket any = Socket::udp_lan(0, 0, error);
  if (any.fd < 0) return false;
  sockets_.push_back(std::move(any));
  own_ipv4_.clear();
  for (const SocketAddress& local : local_addresses()) {
    // Public addresses are noted as well, because this_computer needs them all, though only
    // private ones get a socket below.
    if (!local.ipv6) own_ipv4_.push_back(local.ipv4());
    if (local.ipv6 || !ipv4_private(local.ipv4())) continue;
    std::string ignored;
    Socket bound = Socket::udp_lan(local.ipv4(), 0, ignored);
    // An interface that can't be bound is left out and the search goes on with the others.
    if (bound.fd >= 0) sockets_.push_back(std::move(bound));
  }
  // next_ask_ms_ may still lie ahead from an earlier start, so the flag makes the next poll ask at
  // once.
  ask_now_ = true;
  return true;
}

void LanSearch::ask() {
  const std::string question = lan_question();
  const std::span bytes(reinterpret_cast<const uint8_t*>(question.data()), question.size());
  for (Socket& socket : sockets_) socket.send_to(SocketAddress::ipv4(0xFFFFFFFF, port_), bytes);
  if (!sockets_.empty()) sockets_.front().send_to(SocketAddress::ipv4(0x7F000001, port_), bytes);
}

void LanSearch::poll() { poll(steady_now_ms()); }

void LanSearch::poll(int64_t now_ms) {
  if (sockets_.empty()) return;
  if (ask_now_ || now_ms >= next_ask_ms_) {
    ask();
    offline_ = !on_a_network();
    ask_now_ = false;
    // Counted from this poll and not from the time that was due, so a late poll asks once instead
    // of catching up.
    next_ask_ms_ = now_ms + kAskIntervalMs;
  }
  std::array<uint8_t, 2048> buffer;
  for (Socket& socket : sockets_) {
    for (int i = 0; i < kAnswersPerPoll; ++i) {
      SocketAddress sender;
      const auto got = socket.receive_datagram(buffer, sender);
      if (!got) break;
      const uint64_t size = *got;
      const auto race = parse_lan_answer(std::string_view(reinterpret_cast<const char*>(buffer.data()), size), sender);
      if (race) take_answer(*race, sender, now_ms);
    }
  }
  // Runs after reading, so an answer that was waiting still saves its race. A race heard at 1000
  // stays through 4500 and goes at 4501.
  std::erase_if(races_, [&](const LanRace& race) { return race.heard < now_ms - kForgetAfterMs; });
}

bool LanSearch::this_computer(uint32_t ipv4) const {
  return (ipv4 >> 24) == 127 || std::find(own_ipv4_.begin(), own_ipv4_.end(), ipv4) != own_ipv4_.end();
}

void LanSearch::take_answer(const LanRace& race, const SocketAddress& sender, int64_t now_ms) {
  // An answer speaks for a listed race only from the race's own address, or
  // from this computer for a race on this computer (heard through loopback
  // and on the LAN): another sender can't move a race or change its settings.
  const auto known = std::find_if(races_.begin(), races_.end(), [&](const LanRace& r) {
    // Secret, port and name together identify a race, so a host that changes one of them appears
    // as a new entry and the old one runs out.
    if (r.secret != race.secret || r.address.port != race.address.port || r.name != race.name) return false;
    const uint32_t listed = r.address.ipv4();
    return listed == sender.ipv4() || (this_computer(listed) && this_computer(sender.ipv4()));
  });
  if (known == races_.end()) {
    const auto from_sender = std::count_if(races_.begin(), races_.end(), [&](const LanRace& r) {
      return r.address.ipv4() == race.address.ipv4();
    });
    // Both limits apply to new races only; listed ones are still renewed when the list is full.
    if (races_.size() >= kMaxRaces || static_cast<size_t>(from_sender) >= kMaxRacesPerSender) return;
    races_.push_back(race);
    races_.back().heard = now_ms;
    return;
  }
  // A race heard both on the LAN and through loopback keeps its LAN address.
  if ((sender.ipv4() >> 24) != 127) known->address = race.address;
  known->settings = race.settings;
  known->heard = now_ms;
}

}  // namespace zolta::net
