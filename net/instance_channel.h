// The hand-over of an app link from a freshly started copy of the program to
// the copy that already runs, over a channel private to the user.
//
// The running copy listens on the Linux abstract Unix socket named
// "zolta2026-invite-" + its user id; both ends check the other's user id
// (SO_PEERCRED), so no other local user can push links or read them. One
// request line per connection (see invite_request.h).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "net/socket.h"

namespace zolta::net {

// The channel's socket name for a user id (without the leading zero byte).
std::string instance_channel_name(uint32_t uid);

class InstanceChannel {
 public:
  static constexpr size_t kMaxClients = 4;
  static constexpr size_t kMaxAcceptsPerTake = 8;
  static constexpr int64_t kIdleLimitMs = 2000;  // a client without a whole line by then is dropped
  static constexpr int32_t kWaitStepMs = 50;

  // The process-wide channel, made on first use.
  static InstanceChannel& get();
  // Hands `link` to the running copy of this user; true only when it answered
  // "OK" within `limit_ms`. Blocks for at most that long, and gives up within
  // one wait step once `stop` (when given) says so.
  static bool forward(std::string_view link, int64_t limit_ms, const std::function<bool()>& stop = {});

  // Starts listening unless it already does; false when the name is taken.
  bool listen();
  // Closes the pending clients, an unanswered one and the listening socket.
  void close();
  // The link of the first valid request read, or nothing; requests that
  // arrive together are taken one a call, in the order their senders came.
  // Its sender waits for reply(); a link still unanswered at the next take()
  // is refused. Never blocks.
  std::optional<std::string> take();
  // Answers the sender of the link take() returned: "OK" when the link is
  // acted on, else the connection is closed unanswered.
  void reply(bool taken);
  bool listening() const { return listener_.fd >= 0; }

 private:
  InstanceChannel() = default;

  struct Client {
    Socket socket;
    std::string buffer;
    int64_t accepted_ms = 0;
  };

  Socket listener_;
  std::vector<Client> clients_;
  Socket unanswered_;
};

}  // namespace zolta::net
