// The searching side of LAN discovery: asks the local networks (and this
// computer) once a second and keeps the races that answered recently.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "net/lan_race.h"
#include "net/socket.h"

namespace zolta::net {

class LanSearch {
 public:
  static constexpr int64_t kAskIntervalMs = 1000;
  static constexpr int64_t kForgetAfterMs = 3500;
  static constexpr size_t kMaxRaces = 64;
  // A computer hosts one race; a sender announcing more can't crowd out the others.
  static constexpr size_t kMaxRacesPerSender = 4;
  // Answers read from one socket in one poll; more wait in the system's buffer.
  static constexpr int kAnswersPerPoll = 64;

  // Opens one socket on every address and one on each private IPv4 interface
  // address; the races found so far stay. False with the system's text.
  bool start(std::string& error, uint16_t port);
  // Broadcasts the question from every socket, and sends it to 127.0.0.1.
  void ask();
  // Asks when due (looking again whether this computer is on a network), reads the
  // answers, forgets races silent for over 3.5 s.
  // Never blocks.
  void poll();
  void poll(int64_t now_ms);
  std::vector<LanRace> races() const { return races_; }
  // This computer was on no network at the last question: only a race on this
  // computer itself can answer.
  bool offline() const { return offline_; }

 private:
  void take_answer(const LanRace& race, const SocketAddress& sender, int64_t now_ms);
  // Whether `ipv4` is this computer: loopback or one of its own addresses.
  bool this_computer(uint32_t ipv4) const;


  uint16_t port_ = kLanPort;
  std::vector<Socket> sockets_;
  std::vector<LanRace> races_;
  std::vector<uint32_t> own_ipv4_;  // this computer's addresses, as start() found them
  int64_t next_ask_ms_ = 0;
  bool ask_now_ = false;
  bool offline_ = false;
};

}  // namespace zolta::net
