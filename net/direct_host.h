// The host's end of a direct race: listens from port 26989, challenges every
// connection, takes one guest whose proof matches an allowed key, and keeps
// the guest's session 30 s through a broken connection. Strangers can neither
// crowd the friend out nor guess the key in any useful time.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <thread>

#include "net/batching.h"
#include "net/direct_end.h"
#include "net/direct_guard.h"
#include "net/direct_pending.h"
#include "net/direct_protocol.h"
#include "net/link_status.h"
#include "net/race_settings.h"

namespace zolta::net {

struct DirectHostOptions {
  std::string app;   // a guest must send the same program version
  std::string game;  // and the same game build
  RaceSettings settings;
  uint16_t port = kDirectPort;  // first port to try; 0: any port
  bool loopback_only = false;
  Batching batching{2000, 8000, 0};
  GuessLimits guess_limits;
};

class DirectHost final : public DirectEnd {
 public:
  // Null when no port could be opened, with `error` saying why.
  static std::unique_ptr<DirectHost> start(DirectHostOptions options, std::string& error);
  ~DirectHost() override;

  void allow(const std::string& label, const std::string& key);
  void disallow(const std::string& label);
  bool set_race_settings(const RaceSettings& settings);
  std::string joined_via() const;
  // Test hook: drops the guest's connection as if it broke.
  void simulate_drop();
  // The guest's session is the only one the owner can use from now on (a race runs
  // on it): no new guest is taken, and once the session ends the host stops
  // listening. A guest that can't resume it is told to ask for a new hosting.
  void keep_to_session();
  // False once the host stopped listening.
  bool listening() const { return listening_.load(); }

  uint16_t port() const { return port_; }
  bool listening_ipv6() const { return listening_ipv6_; }
  int wrong_codes() const { return wrong_codes_.load(); }

 private:
  struct Impl;
  DirectHost();
  void run();
  void accept_new(int64_t now);
  void judge(PendingConnection& entry, int64_t now);
  void handshake(int64_t now);
  void friend_frames(int64_t now);
  void drop_friend_connection(int64_t now);
  // The session ended (its detail is set): back to waiting, or, kept to it, no
  // longer listening.
  void session_over();
  void publish();

  std::unique_ptr<Impl> impl_;
  std::atomic<int> wrong_codes_{0};
  std::atomic<bool> keep_to_session_{false};
  std::atomic<bool> listening_{true};
  uint16_t port_ = 0;
  bool listening_ipv6_ = false;
};

}  // namespace zolta::net
