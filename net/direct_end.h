// What the host's and the guest's ends of a direct race answer alike: the game's bytes
// through the shared queues, the published status and race settings, and closing.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <span>
#include <thread>

#include "host/serial_link.h"
#include "net/direct_core.h"
#include "net/link_status.h"
#include "net/race_settings.h"

namespace zolta::net {

class DirectEnd : public host::SerialLink {
 public:
  void send(std::span<const uint8_t> bytes) override;
  size_t receive(std::span<uint8_t> out) override;
  bool connected() const override;
  // Ends the link: its thread closes the connection and stops.
  void close();
  // The race settings as last agreed with the other end; none before.
  std::optional<RaceSettings> race_settings() const;
  LinkStatus status() const;

 protected:
  DirectEnd() = default;
  // Stops the link's thread and waits for it; each end calls it from its destructor,
  // before the state the thread uses goes.
  void stop_thread();

  Shared shared_;
  std::atomic<bool> connected_{false};
  std::atomic<bool> stop_{false};
  std::atomic<bool> drop_requested_{false};
  std::thread thread_;
};

}  // namespace zolta::net
