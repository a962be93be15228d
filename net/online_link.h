// The serial link of a two-player online or LAN race: its thread builds every
// allowed route to the friend (room, LAN code, internet code), picks one for good
// and hands the race that link's bytes.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "host/serial_link.h"
#include "net/invite.h"
#include "net/link_status.h"
#include "net/port_mapper.h"
#include "net/race_settings.h"
#include "zolta_version.h"

namespace zolta::net {

class RoomLink;
class DirectHost;
class DirectJoin;

struct OnlineOptions {
  std::string server;           // rooms-server address; empty: no server
  std::string app = kVersion;   // this program's version, sent in every hello
  std::string game;             // CRC-32 of the game's executable, 8 upper-case hex digits
  RaceSettings settings;        // the host's first race settings
  bool use_rooms = true;        // create or join a room on the rooms server
  bool use_direct_codes = true; // host: offer LAN and internet codes
  bool try_direct = true;       // after meeting in a room, try a direct link offered through it
  uint16_t port = 26989;        // TCP port of the direct host
  bool forwarded_by_hand = false;  // the player forwarded the port on the router
  bool ask_stun = false;        // the port mapper also asks a public STUN server
  int32_t direct_wait_ms = 2500;  // time a direct attempt offered through the room may take
  std::string public_address;   // the host's internet IPv4 address as typed
  bool lan_only = false;        // host on the local network only
  std::string player_name;      // empty: the computer's name
  uint16_t lan_port = 26990;    // UDP port of LAN discovery; 0: no LAN answers
  bool loopback_only = false;   // tests: listen on and offer 127.0.0.1 only
  std::vector<std::string> extra_endpoints;  // further endpoints offered through the room
  std::string ca_file;          // CA certificates for TLS to the rooms server; empty: the system's
  PortMapperOptions port_mapper;  // tests: the mapper's outside addresses and timings
};

class OnlineLink final : public host::SerialLink {
 public:
  // Starts the thread; throws only when a thread can't be made.
  static std::unique_ptr<OnlineLink> host(OnlineOptions options);
  // A code that can't be used shows as a failed status, never as an error here.
  static std::unique_ptr<OnlineLink> join(OnlineOptions options, std::string_view code);
  ~OnlineLink() override;

  // The race's side: one atomic load, then the active link's own queue lock.
  void send(std::span<const uint8_t> bytes) override;
  size_t receive(std::span<uint8_t> out) override;
  bool connected() const override;

  // Ends the thread within one pass; returns at once.
  void close();
  OnlineStatus status() const;
  // Host: the invite link of a ready room, else of a ready internet code; empty otherwise.
  std::string invite_url() const;
  // Host only; false on a guest.
  bool set_race_settings(const RaceSettings& settings);
  std::optional<RaceSettings> race_settings() const;
  // Test aid: drops the active link's connection for a while.
  void simulate_drop(int ms);

  bool is_host() const { return host_; }

 private:
  OnlineLink(OnlineOptions options, bool host);
  void start_thread();
  void run();
  void run_host();
  void run_guest();
  void choose(Route route, host::SerialLink* link);
  void publish_active();
  // One pass's wait: false once the link is closing.
  bool wait_pass();
  // Destroys the links on a thread of its own (room link, direct host, direct
  // join, port mapper in that order), joined by the destructor.
  void retire(std::unique_ptr<RoomLink> room, std::unique_ptr<DirectHost> direct_host,
              std::unique_ptr<DirectJoin> direct_join, std::unique_ptr<PortMapper> port_mapper);

  OnlineOptions options_;
  const bool host_;
  std::optional<Invite> invite_;
  std::string invite_server_;  // guest: the rooms server the pasted web link names, if any
  std::string error_;
  std::unique_ptr<RoomLink> room_;
  std::unique_ptr<DirectHost> direct_host_;
  std::unique_ptr<DirectJoin> direct_join_;
  std::unique_ptr<PortMapper> port_mapper_;
  std::atomic<host::SerialLink*> active_{nullptr};
  std::vector<std::thread> retired_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  OnlineStatus status_;
  std::optional<RaceSettings> settings_;
  bool closing_ = false;
  bool stopped_hosting_ = false;  // host: the race's friend went, and no other is taken
  std::thread thread_;
};

}  // namespace zolta::net
