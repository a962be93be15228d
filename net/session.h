// The client side of the rooms-server protocol as a state machine without
// threads or sockets: fed events with the time, it acts through a SessionIo.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "net/link_status.h"
#include "net/peer_stream.h"
#include "net/race_settings.h"

namespace zolta::net {

// The session's transport: one WebSocket connection to the rooms server.
class SessionIo {
 public:
  virtual ~SessionIo() = default;
  // Opens a connection with this request target; the outcome comes back as
  // Session::on_open or Session::on_closed.
  virtual void connect(const std::string& target) = 0;
  virtual void send_text(const std::string& text) = 0;
  virtual void send_binary(std::span<const uint8_t> bytes) = 0;
  // Drops the connection at once, without a closing handshake.
  virtual void disconnect() = 0;
  // Bytes queued on the connection and not yet written.
  virtual uint64_t unsent_bytes() const { return 0; }
};

struct SessionConfig {
  std::string app;   // sent in the hello
  std::string game;  // sent in the hello
  RaceSettings settings;  // the room's settings when creating
  uint32_t proto = 1;
  int64_t ping_interval_us = 2'000'000;
  int64_t silence_us = 7'000'000;
  int64_t ack_delay_us = 100'000;
  int64_t resend_us = 300'000;
  int64_t chunk_bytes = 1024;
  int64_t buffer_bytes = 262'144;
  int32_t connect_attempts = 3;
};

class Session {
 public:
  // A non-empty code (canonical four symbols) joins that room; an empty one
  // creates a room.
  Session(SessionIo& io, SessionConfig config, std::string code);
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  std::string hello() const;
  std::string target() const;

  void start(int64_t now);
  void on_open(int64_t now);
  void on_text(std::string_view text, int64_t now);
  void on_binary(std::span<const uint8_t> bytes, int64_t now);
  void on_closed(const std::string& reason, int64_t now);
  void tick(int64_t now);
  int64_t next_timer(int64_t now) const;

  bool write(std::span<const uint8_t> bytes, int64_t now);
  void take_received(std::vector<uint8_t>& out);
  void take_side(std::vector<std::string>& out);
  bool send_side(const std::string& text, int64_t now);
  LinkStatus status() const;
  bool set_race_settings(const RaceSettings& settings, int64_t now);
  void leave(int64_t now);
  bool linked() const;

  bool finished() const { return finished_; }
  bool guest() const { return guest_; }
  const std::optional<RaceSettings>& settings() const { return settings_; }
  uint32_t settings_gen() const { return settings_gen_; }
  // Bytes the stream holds received and not yet taken.
  // The reliable stream, for the owner's bounded delivery of received bytes.
  PeerStream& stream() { return stream_; }

  // Server reasons are cut to this length and made printable.
  static constexpr size_t kMaxReasonBytes = 200;
  // The advice on a failure: a room the server doesn't have (or won't let in), a
  // server that can't be reached, and one that was reached but didn't act as a
  // rooms server.
  static constexpr const char* kNoSuchRace = kHostAgain;
  static constexpr const char* kCheckNetwork = "Check your internet connection and the online server address.";
  static constexpr const char* kServerFault = "The online server isn't working as it should. Try again later.";

 private:
  void apply_state();
  void finish(LinkState state, const std::string& reason, int64_t now, const char* advice = "");
  void welcome(const std::map<std::string, std::string>& message, int64_t now);
  void peer_event(const std::map<std::string, std::string>& message, int64_t now);
  void send_settings();
  void send_ping(int64_t now);
  void open_carrier(bool open, int64_t now, bool resumed = false);

  SessionIo& io_;
  SessionConfig config_;
  std::string join_code_;
  std::string room_code_;
  std::string token_;
  int phase_ = 0;  // 0 closed, 1 connecting, 2 open
  bool has_session_ = false;
  bool welcomed_ = false;
  bool guest_ = false;
  bool finished_ = false;
  uint32_t peer_ = 0;  // 0 not there yet, 1 here, 2 away, 3 left
  LinkStatus status_;
  PeerStream stream_;
  int64_t grace_us_ = 30'000'000;
  int64_t opened_us_ = 0;  // when the current connection opened
  int64_t welcomed_us_ = 0;  // when the current connection was welcomed
  int64_t last_received_us_ = 0;
  int64_t last_ping_us_ = 0;
  int64_t ping_sent_us_ = -1;
  int64_t next_connect_us_ = -1;
  int64_t grace_deadline_us_ = -1;
  int64_t backoff_us_ = 0;
  int32_t failed_connects_ = 0;
  std::optional<RaceSettings> settings_;
  uint32_t settings_gen_ = 0;
};

}  // namespace zolta::net
