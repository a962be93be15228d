// The guest's end of a direct race: dials every address of the host at once,
// checks the host's proof, carries the race and redials for 30 s to resume.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "net/address.h"
#include "net/batching.h"
#include "net/direct_end.h"
#include "net/link_status.h"
#include "net/race_settings.h"

namespace zolta::net {

struct DirectJoinOptions {
  std::string app;          // sent in hello
  std::string game;         // sent in hello
  std::string via = "code";  // "code" for a direct code, "room" for an offer
  std::string key;          // shared with the host; only proofs travel
  std::vector<SocketAddress> endpoints;
  int connect_ms = 8000;  // how long the first attempts may take together
  Batching batching{2000, 8000, 0};
};

class DirectJoin final : public DirectEnd {
 public:
  static std::unique_ptr<DirectJoin> start(DirectJoinOptions options);
  ~DirectJoin() override;


  std::optional<SocketAddress> endpoint() const;
  std::string suggestion() const;
  // Test hook: breaks the connection and redials after `delay_ms`.
  void simulate_drop(int delay_ms);

 private:
  struct Impl;
  DirectJoin();
  void run();
  void dial(const SocketAddress& address);
  void attempts(int64_t now);
  void connection(int64_t now);
  void lose_connection(int64_t now, int64_t next_retry);
  void finish(LinkState state, std::string detail, std::string suggestion, int64_t now);
  void failed_to_reach(int64_t now);
  void publish();

  std::unique_ptr<Impl> impl_;
  std::atomic<int> drop_delay_ms_{0};
};

}  // namespace zolta::net
