// The race's serial link through a room on the rooms server: a thread runs the
// session over a WebSocket connection behind locked byte queues and a status.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "host/serial_link.h"
#include "net/batching.h"
#include "net/link_status.h"
#include "net/race_settings.h"

namespace zolta::net {

struct RoomOptions {
  std::string server;  // rooms-server address
  std::string app;     // for the hello and the User-Agent
  std::string game;    // for the hello
  RaceSettings settings;  // the room's first settings (creating side)
  std::string ca_file;    // trusted CA certificates for TLS; empty: the system's
  Batching batching{2000, 8000, 33'333};
  uint32_t proto = 1;
};

class RoomLink final : public host::SerialLink {
 public:
  // Side lines received and not yet taken beyond this are dropped.
  static constexpr size_t kMaxSideIn = 64;

  static std::unique_ptr<RoomLink> create_room(RoomOptions options);
  // A link that has already failed when `text` is not a room code.
  static std::unique_ptr<RoomLink> join_room(RoomOptions options, std::string_view text);
  ~RoomLink() override;

  void send(std::span<const uint8_t> bytes) override;
  size_t receive(std::span<uint8_t> out) override;
  bool connected() const override;
  void close();

  LinkStatus status() const;
  bool set_race_settings(const RaceSettings& settings);
  std::optional<RaceSettings> race_settings() const;
  bool send_side(const std::string& text);
  std::vector<std::string> take_side();
  // Test aid: drops the connection; connecting fails for `ms` afterwards.
  void simulate_drop(int ms);

  // Wake-ups of the link's thread by `send`, for measuring.
  uint64_t send_wakes() const;

 private:
  struct Impl;
  RoomLink(RoomOptions options, std::string code, std::string error);
  void run();

  std::unique_ptr<Impl> impl_;
  std::atomic<bool> linked_{false};
  std::atomic<bool> stop_{false};
  std::atomic<bool> drop_requested_{false};
  std::atomic<int32_t> drop_ms_{0};
  std::thread thread_;
};

}  // namespace zolta::net
