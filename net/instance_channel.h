// The hand-over of an app link from a freshly started copy of the program to
// the copy that already runs, over a channel private to the user.
//
// The running copy listens on a Unix socket in a folder that only this user can
// reach (the caller finds one, see platform/runtime_dir.h). While it listens it
// holds a lock on a file beside the socket, so a later copy tells a running
// listener from a socket left behind by one that ended. Both ends also check the
// other's user id (SO_PEERCRED). One request line per connection (see
// invite_request.h).
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "net/socket.h"

namespace zolta::net {

inline constexpr std::string_view kChannelSocketName = "zolta2026-invite";
inline constexpr std::string_view kChannelLockName = "zolta2026-invite.lock";

// The channel's socket in `folder`.
std::filesystem::path instance_channel_path(const std::filesystem::path& folder);

class InstanceChannel {
 public:
  static constexpr size_t kMaxClients = 4;
  static constexpr size_t kMaxAcceptsPerTake = 8;
  static constexpr int64_t kIdleLimitMs = 2000;  // a client without a whole line by then is dropped
  static constexpr int32_t kWaitStepMs = 50;

  enum class Listening { yes, other_copy, failed };

  // The process-wide channel, made on first use.
  static InstanceChannel& get();
  // Hands `link` to the copy of this user that listens in `folder`; true only when it
  // answered "OK" within `limit_ms`. Blocks for at most that long, and gives up within
  // one wait step once `stop` (when given) says so.
  static bool forward(const std::filesystem::path& folder, std::string_view link, int64_t limit_ms,
                      const std::function<bool()>& stop = {});

  // Starts listening in `folder` unless it already does: yes; other_copy when a running
  // copy listens there; failed with the system's reason in `error` otherwise.
  Listening listen(const std::filesystem::path& folder, std::string& error);
  // Closes the pending clients, an unanswered one and the listening socket, and takes
  // the socket out of its folder.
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
  int lock_fd_ = -1;
  std::filesystem::path socket_path_;  // what close() removes, when it is still the one bound
  dev_t socket_device_ = 0;
  ino_t socket_inode_ = 0;
  std::vector<Client> clients_;
  Socket unanswered_;
};

}  // namespace zolta::net
