/*
 * Answers discovery questions on a UDP socket with a text made ready beforehand. start opens the
 * socket and set_race stores the answer; until both are done, poll reads nothing. Each datagram
 * then has to pass the checks in turn: the exact question, a sender on a local network, and the
 * rate limits. Time comes in as a parameter, so one poll uses a single moment throughout.
 */
#include "net/lan_host.h"

#include <array>
#include <optional>
#include <vector>

#include "net/ipv4_subnets.h"
#include "net/steady_ms.h"

namespace zolta::net {

bool LanHost::start(std::string& error, uint16_t port, bool loopback_only) {
  socket_ = Socket::udp_lan(loopback_only ? 0x7F000001 : 0, port, error);
  return socket_.fd >= 0;
}

void LanHost::set_race(const LanRace& race) { answer_ = lan_answer(race); }

void LanHost::poll() { poll(steady_now_ms()); }

bool LanHost::may_answer(uint32_t sender, int64_t now_ms) {
  // The first question after a full second opens a new window and clears both counts.
  if (now_ms - second_ms_ >= 1000) {
    second_ms_ = now_ms;
    answered_ = 0;
    answered_to_.clear();
  }
  // The total is tested before the map is touched, so answered_to_ gets at most 64 entries in a
  // window.
  if (answered_ >= kAnswersPerSecond) return false;
  int& to_sender = answered_to_[sender];
  if (to_sender >= kAnswersPerSenderPerSecond) return false;
  ++to_sender;
  ++answered_;
  return true;
}

void LanHost::poll(int64_t now_ms) {
  if (socket_.fd < 0 || answer_.empty()) return;
  const std::string question = lan_question();
  // Read once per poll, and only when a question from off this computer comes.
  std::optional<std::vector<Ipv4Subnet>> subnets;
  std::array<uint8_t, 256> buffer;
  for (int i = 0; i < kQuestionsPerPoll; ++i) {
    SocketAddress sender;
    const auto got = socket_.receive_datagram(buffer, sender);
    if (!got) break;
    const uint64_t size = *got;
    if (sender.ipv6 || std::string_view(reinterpret_cast<const char*>(buffer.data()), size) != question) continue;
    if ((sender.ipv4() >> 24) != 127 && !subnets) subnets = local_ipv4_subnets();
    // An empty list is enough for a loopback sender, which ipv4_on_local_network accepts without
    // looking at the subnets.
    if (!ipv4_on_local_network(sender.ipv4(), subnets ? *subnets : std::vector<Ipv4Subnet>{})) continue;
    if (!may_answer(sender.ipv4(), now_ms)) continue;
    socket_.send_to(sender, std::span(reinterpret_cast<const uint8_t*>(answer_.data()), answer_.size()));
  }
}

}  // namespace zolta::net
