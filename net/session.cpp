/*
 * Keeps one room membership alive across several connections to the rooms server. The owner calls
 * start(), then passes in transport events and regular ticks; the session answers through
 * SessionIo. Connection phase, welcome and peer presence together decide the reported link state,
 * which apply_state() works out after events, until finish() freezes it. Bytes for the friend go
 * through the peer stream, whose carrier is opened only while the connection is welcomed and the
 * friend is present. After the first welcome a lost connection is resumed with the token until the
 * grace time runs out.
 */
#include "net/session.h"

#include <algorithm>
#include <charconv>
#include <limits>

#include "net/json.h"
#include "assets/printable.h"
#include "net/room_code.h"

namespace zolta::net {

namespace {

using Message = std::map<std::string, std::string>;

// Pauses before coming back to the server after a welcomed connection closed;
// they start over after a connection that stayed welcomed kSteadyUs or longer.
constexpr int64_t kFirstBackoffUs = 250'000;
constexpr int64_t kMaxBackoffUs = 2'000'000;
constexpr int64_t kSteadyUs = 1'000'000;

std::string member(const Message& message, const char* name) {
  const auto found = message.find(name);
  return found == message.end() ? std::string() : found->second;
}

// A decimal number that is the whole text (a leading minus allowed), or the fallback.
int64_t number(const Message& message, const char* name, int64_t fallback) {
  const std::string text = member(message, name);
  int64_t value = 0;
  const char* end = text.data() + text.size();
  // Overflow sets error and trailing text leaves `at` short of the end, so "12x" gives the
  // fallback, not 12.
  const auto [at, error] = std::from_chars(text.data(), end, value);
  return (text.empty() || error != std::errc() || at != end) ? fallback : value;
}

// A generation number: anything that isn't one reads as 0.
uint32_t generation(const Message& message, const char* name) {
  // For a guest, 0 is never newer than what it holds, so a malformed number can't replace its
  // settings.
  const int64_t value = number(message, name, 0);
  return (value < 0 || value > std::numeric_limits<uint32_t>::max()) ? 0 : static_cast<uint32_t>(value);
}

std::string server_reason(const Message& message) {
  return printable_text(member(message, "reason"), Session::kMaxReasonBytes);
}

}  // namespace

// The stream's callbacks capture `this`, so the session must stay at one address, and `io` must
// outlive it. A creator starts with its settings at generation 1; a joiner starts with none at
// generation 0, so generation 1 from the server already counts as newer.
Session::Session(SessionIo& io, SessionConfig config, std::string code)
    : io_(io), config_(std::move(config)), join_code_(std::move(code)) {
  // Sizes are raised to at least 1 before the cast, since a negative one would turn into a huge
  // unsigned number.
  stream_.chunk = static_cast<uint64_t>(std::max<int64_t>(1, config_.chunk_bytes));
  stream_.buffer_size = static_cast<uint64_t>(std::max<int64_t>(1, config_.buffer_bytes));
  stream_.ack_delay = config_.ack_delay_us;
  stream_.resend_interval = config_.resend_us;
  stream_.send = [this](std::span<const uint8_t> bytes) { io_.send_binary(bytes); };
  stream_.carrier_backlog = [this] { return io_.unsent_bytes(); };
  if (!join_code_.empty()) {
    guest_ = true;
    status_.code = format_room_code(join_code_);
  } else {
    status_.host = true;
    settings_ = config_.settings;
    settings_gen_ = 1;
    status_.settings_gen = 1;
  }
}

std::string Session::hello() const {
  return "proto=" + std::to_string(config_.proto) + "&app=" + percent_encode(config_.app) +
         "&game=" + percent_encode(config_.game);
}

// Once a welcome has arrived, host and guest alike resume with the room code and token it gave.
// Before that, each retry repeats the original join or create request.
std::string Session::target() const {
  if (has_session_) {
    return "/v1/resume/" + percent_encode(room_code_) + "?" + hello() + "&token=" + percent_encode(token_);
  }
  if (guest_) return "/v1/join/" + percent_encode(join_code_) + "?" + hello();
  return "/v1/create?" + hello() + "&settings=" + percent_encode(settings_ ? settings_->serialize() : std::string());
}

void Session::start(int64_t now) {
  if (finished_) return;
  // Set before connect(), so that an outcome reported from inside that call isn't overwritten.
  phase_ = 1;
  io_.connect(target());
  (void)now;
  apply_state();
}

void Session::on_open(int64_t now) {
  if (finished_) return;
  phase_ = 2;
  opened_us_ = now;
  // Both clocks restart here; otherwise the time spent disconnected would count as silence and
  // tick() could drop the new connection at once.
  last_received_us_ = now;
  last_ping_us_ = now;
  apply_state();
}

void Session::on_text(std::string_view text, int64_t now) {
  last_received_us_ = now;
  if (text == "pong") {
    // -1 means no ping is waiting, so a stray pong changes nothing. A reply 1500 microseconds
    // after the ping shows as 1.5 ms.
    if (ping_sent_us_ >= 0) {
      status_.ping_ms = static_cast<double>(now - ping_sent_us_) / 1000.0;
      ping_sent_us_ = -1;
    }
    return;
  }
  const auto message = parse_json_object(text);
  if (!message || finished_) return;
  const std::string type = member(*message, "t");
  if (type == "welcome") {
    welcome(*message, now);
  } else if (type == "peer") {
    peer_event(*message, now);
  } else if (type == "settings") {
    if (guest_) {
      const uint32_t gen = generation(*message, "gen");
      // Repeated or late messages can't bring old settings back. The generation moves on only
      // after a successful parse, so a good copy with the same number is still accepted after a
      // bad one.
      if (gen > settings_gen_) {
        if (auto parsed = RaceSettings::parse(member(*message, "data"))) {
          settings_ = std::move(*parsed);
          settings_gen_ = gen;
          status_.settings_gen = gen;
        }
      }
    }
  } else if (type == "error") {
    // Before any welcome it is the server's answer to the request: on a join,
    // about the code, unless it is about the versions.
    const std::string reason = server_reason(*message);
    const bool about_code = guest_ && reason.find("same version") == std::string::npos;
    finish(has_session_ ? LinkState::friend_gone : LinkState::failed, reason, now,
           !has_session_ && about_code ? kNoSuchRace : "");
  } else if (type == "closed") {
    finish(LinkState::closed, server_reason(*message), now);
  }
  apply_state();
}

void Session::welcome(const Message& message, int64_t now) {
  // The code goes into the request targets, the shown code and the invite link.
  const std::optional<std::string> code = normalize_room_code(member(message, "code"));
  if (!code) {
    finish(LinkState::failed, "The online server sent an invalid room code.", now, kServerFault);
    return;
  }
  // Must be read before has_session_ is set below, as it tells a resume from the first welcome.
  const bool resumed = has_session_;
  // The server's role replaces the one the constructor derived from the join code.
  guest_ = member(message, "role") == "guest";
  status_.host = !guest_;
  token_ = member(message, "token");
  room_code_ = *code;
  status_.code = format_room_code(room_code_);
  // Whole seconds; bounded so that deadlines stay far from overflowing.
  grace_us_ = std::clamp<int64_t>(number(message, "grace", 30), 0, 86'400) * 1'000'000;
  has_session_ = true;
  welcomed_ = true;
  failed_connects_ = 0;
  welcomed_us_ = now;
  // Clearing both times ends the outage, so the next drop gets a full grace period of its own.
  next_connect_us_ = -1;
  grace_deadline_us_ = -1;
  if (resumed) ++status_.resumes;

  const uint32_t gen = generation(message, "settings_gen");
  if (guest_) {
    if (gen > settings_gen_) {
      if (auto parsed = RaceSettings::parse(member(message, "settings"))) {
        settings_ = std::move(*parsed);
        settings_gen_ = gen;
        status_.settings_gen = gen;
      }
    }
  } else if (gen < settings_gen_) {
    // The server holds older settings than this host, for example generation 1 after
    // set_race_settings() raised it to 2 during an outage.
    send_settings();
  }

  const std::string peer = member(message, "peer");
  peer_ = peer == "here" ? 1 : peer == "away" ? 2 : 0;
  open_carrier(phase_ == 2 && welcomed_ && peer_ == 1, now, resumed);
  // An immediate ping gives a round-trip time without waiting for the first interval.
  send_ping(now);
}

void Session::peer_event(const Message& message, int64_t now) {
  const std::string state = member(message, "state");
  if (state == "joined") {
    // A joining peer starts with a fresh stream, and the reset has to come before the carrier
    // opens. A peer that comes "back" keeps the stream and is opened as resumed.
    stream_.reset();
    peer_ = 1;
    status_.detail.clear();
    open_carrier(phase_ == 2 && welcomed_, now);
  } else if (state == "away") {
    peer_ = 2;
    open_carrier(false, now);
  } else if (state == "back") {
    peer_ = 1;
    open_carrier(phase_ == 2 && welcomed_, now, true);
  } else if (state == "left") {
    peer_ = 3;
    open_carrier(false, now);
    status_.detail = server_reason(message);
    // Only a guest's session ends here; a host stays in the room, and a later "joined" links it
    // again. The reason passed is status_.detail itself, so finish() must not clear that field
    // before assigning it.
    if (guest_) finish(LinkState::friend_gone, status_.detail, now);
  }
}

void Session::on_binary(std::span<const uint8_t> bytes, int64_t now) {
  last_received_us_ = now;
  if (!finished_) stream_.on_message(bytes, now);
}

void Session::on_closed(const std::string& reason, int64_t now) {
  // Saved before phase_ is cleared, because the final advice depends on whether the server was
  // reached at all.
  const bool opened = phase_ == 2;
  // A server that drops each connection soon after its welcome makes the pauses
  // grow, rather than being asked again as fast as it answers.
  if (welcomed_ && now - welcomed_us_ >= kSteadyUs) backoff_us_ = 0;
  phase_ = 0;
  welcomed_ = false;
  ping_sent_us_ = -1;
  if (stream_.open) open_carrier(false, now);
  if (finished_) return;
  const std::string shown = printable_text(reason, kMaxReasonBytes);
  if (has_session_) {
    // Only the first drop of an outage sets the deadline, so failed reconnects don't extend it.
    if (grace_deadline_us_ < 0) grace_deadline_us_ = now + grace_us_;
    // The pause is used before it grows: successive drops wait 0, 250 ms, 500 ms, 1 s, and then 2
    // s each time.
    next_connect_us_ = now + backoff_us_;
    backoff_us_ = backoff_us_ == 0 ? kFirstBackoffUs : std::min<int64_t>(backoff_us_ * 2, kMaxBackoffUs);
    status_.detail = shown;
  } else {
    ++failed_connects_;
    // With three attempts allowed, the first failure waits 1 s, the second 2 s, and the third ends
    // the session.
    if (failed_connects_ < config_.connect_attempts) {
      status_.detail = shown;
      next_connect_us_ = now + int64_t{failed_connects_} * 1'000'000;
    } else {
      finish(LinkState::failed, shown, now, opened ? kServerFault : kCheckNetwork);
    }
  }
  apply_state();
}

// Enforces the time limits and starts due reconnects. After dropping a connection it calls
// on_closed() itself, so the retry is scheduled within the same tick.
void Session::tick(int64_t now) {
  if (finished_) return;
  if (phase_ == 2) {
    // Messages that never bring the welcome keep a connection no more alive than silence.
    if (!welcomed_ && now - opened_us_ >= config_.silence_us) {
      io_.disconnect();
      on_closed("The online server didn't answer the request.", now);
      return;
    }
    if (now - last_received_us_ < config_.silence_us) {
      if (welcomed_ && now - last_ping_us_ >= config_.ping_interval_us) {
        io_.send_text("ping");
        last_ping_us_ = now;
        // An unanswered ping keeps its original send time, so a late pong reports the whole delay
        // rather than the time since the latest ping.
        if (ping_sent_us_ < 0) ping_sent_us_ = now;
      }
      stream_.tick(now);
    } else {
      io_.disconnect();
      on_closed("The connection stopped responding.", now);
    }
    return;
  }
  if (phase_ == 0 && next_connect_us_ >= 0 && now >= next_connect_us_) {
    // The grace deadline is checked when an attempt falls due; an attempt already under way may
    // still finish after it.
    if (has_session_ && now >= grace_deadline_us_) {
      finish(LinkState::friend_gone, "The connection to the online server was lost.", now);
      return;
    }
    next_connect_us_ = -1;
    phase_ = 1;
    io_.connect(target());
    apply_state();
  }
}

// The time by which tick() should next run, never earlier than `now` and at most one second ahead.
// It must cover each deadline that tick() checks, or that deadline would be noticed late.
int64_t Session::next_timer(int64_t now) const {
  const int64_t limit = now + 1'000'000;
  if (!finished_ && phase_ == 2) {
    int64_t at = std::min(limit, last_received_us_ + config_.silence_us);
    if (welcomed_) at = std::min(at, last_ping_us_ + config_.ping_interval_us);
    if (!welcomed_) at = std::min(at, opened_us_ + config_.silence_us);
    if (stream_.ack_due >= 0) at = std::min(at, stream_.ack_due);
    // A waiting resend becomes due as soon as the connection's own queue is empty.
    if (stream_.resend_waits && io_.unsent_bytes() == 0) at = now;
    return std::max(at, now);
  }
  if (!finished_ && phase_ == 0 && next_connect_us_ >= 0) return std::max(std::min(next_connect_us_, limit), now);
  return limit;
}

// Returns true without keeping the bytes when no friend is in the room. While the friend is away
// they still go to the stream, and its refusal ends the session.
bool Session::write(std::span<const uint8_t> bytes, int64_t now) {
  if (finished_) return false;
  if (bytes.empty() || (peer_ != 1 && peer_ != 2)) return true;
  if (stream_.write(bytes, now)) return true;
  finish(LinkState::friend_gone, "Your friend has been unreachable for too long.", now);
  return false;
}

void Session::take_received(std::vector<uint8_t>& out) { stream_.take_received(out); }

void Session::take_side(std::vector<std::string>& out) { stream_.take_side(out); }

bool Session::send_side(const std::string& text, int64_t now) {
  if (finished_) return false;
  return stream_.send_side(text, now);
}

LinkStatus Session::status() const {
  // The stream's figures are filled into a copy, which leaves the stored status untouched.
  LinkStatus copy = status_;
  stream_.fill(copy);
  return copy;
}

bool Session::set_race_settings(const RaceSettings& settings, int64_t now) {
  (void)now;
  if (guest_ || settings.serialize().size() > RaceSettings::kMaxTextBytes) return false;
  settings_ = settings;
  // The generation rises even while disconnected; the next welcome then shows the server to be
  // behind, and the settings are sent.
  ++settings_gen_;
  status_.settings_gen = settings_gen_;
  if (phase_ == 2 && welcomed_) send_settings();
  return true;
}

void Session::leave(int64_t now) {
  if (finished_) return;
  if (phase_ == 2) io_.send_text("bye");
  finish(LinkState::closed, "You left the room.", now);
}

bool Session::linked() const { return !finished_ && has_session_ && (peer_ == 1 || peer_ == 2); }

void Session::apply_state() {
  // Keeps the final state and reason set by finish() when an event handler calls this afterwards.
  if (finished_) return;
  LinkState next = LinkState::connecting;
  if (!has_session_) {
    next = LinkState::connecting;
  } else if (phase_ != 2 || !welcomed_) {
    next = LinkState::reconnecting;
  } else {
    switch (peer_) {
      case 0: next = LinkState::waiting; break;
      case 1: next = LinkState::connected; break;
      case 2: next = LinkState::friend_reconnecting; break;
      default: next = LinkState::friend_gone; break;
    }
  }
  // Entering a working state removes the reason left by an earlier drop. Staying in the same state
  // keeps the detail.
  if ((next == LinkState::waiting || next == LinkState::connected) && next != status_.state) status_.detail.clear();
  status_.state = next;
}

// Ends the session for good: finished_ makes later ticks, writes and state updates return early.
// It closes the stream's carrier but doesn't disconnect the transport.
void Session::finish(LinkState state, const std::string& reason, int64_t now, const char* advice) {
  finished_ = true;
  open_carrier(false, now);
  status_.state = state;
  status_.detail = reason;
  status_.advice = advice;
  next_connect_us_ = -1;
}

void Session::send_settings() {
  io_.send_text("{\"t\":\"settings\",\"gen\":" + std::to_string(settings_gen_) +
                ",\"data\":" + json_quote(settings_ ? settings_->serialize() : std::string()) + "}");
}

// Starts the measurement afresh for a new welcome, unlike the ping in tick(), which keeps the time
// of an unanswered one.
void Session::send_ping(int64_t now) {
  io_.send_text("ping");
  last_ping_us_ = now;
  ping_sent_us_ = now;
}

void Session::open_carrier(bool open, int64_t now, bool resumed) { stream_.set_open(open, now, resumed); }

}  // namespace zolta::net
