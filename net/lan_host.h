// The host's side of LAN discovery: answers the discovery questions that reach
// its UDP port with the prepared description of its race.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "net/lan_race.h"
#include "net/socket.h"

namespace zolta::net {

class LanHost {
 public:
  // Questions read in one poll; more wait in the system's buffer, which drops the rest.
  static constexpr int kQuestionsPerPoll = 64;
  // Answers sent per second, to one sender and to all together.
  static constexpr int kAnswersPerSenderPerSecond = 8;
  static constexpr int kAnswersPerSecond = 64;

  // Binds a broadcast-capable UDP socket to `port` (shared with other
  // sockets), on 127.0.0.1 only when `loopback_only`; false with the system's
  // text in `error`.
  bool start(std::string& error, uint16_t port, bool loopback_only);
  // Prepares (or replaces) the answer.
  void set_race(const LanRace& race);
  // Answers the waiting questions from senders on loopback or one of this
  // computer's IPv4 subnets, within the limits above; ignores everything else.
  // Never blocks.
  void poll();
  void poll(int64_t now_ms);

 private:
  bool may_answer(uint32_t sender, int64_t now_ms);

  Socket socket_;
  std::string answer_;
  int64_t second_ms_ = INT64_MIN / 4;  // the start of the second the counts below are for
  int answered_ = 0;
  std::map<uint32_t, int> answered_to_;
};

}  // namespace zolta::net
