/*
 * Runs a room session on its own thread and lets other threads reach it through locked queues,
 * flags and a waker. Public methods leave work in the shared state and wake the thread; each pass
 * of run takes that work, connects if asked, reads, feeds the session, flushes, then publishes the
 * status and received bytes. The session and the connection are locals of run, so only that thread
 * touches them and they need no lock.
 */
#include "net/room_link.h"

#include <algorithm>

#include "net/direct_core.h"
#include "net/room_code.h"
#include "net/server_url.h"
#include "net/session.h"
#include "net/websocket_connection.h"

namespace zolta::net {

struct RoomLink::Impl {
  RoomOptions options;
  std::string code;  // canonical four symbols to join; empty when creating
  // The byte queues, the status and the settings (`new_settings` holds the
  // host's changes the thread has not passed on yet) with their three locks.
  Shared shared;
  std::vector<std::string> side_out;  // guarded by shared.status_lock
  std::vector<std::string> side_in;   // guarded by shared.status_lock
};

namespace {

// The session's transport on the link's thread: connecting is left to the
// thread's next pass, so that it happens outside any event handler.
struct Io final : SessionIo {
  // Holds a reference, so the connection must outlive this object; run declares it first.
  explicit Io(WebSocketConnection& connection) : connection(connection) {}
  void connect(const std::string& t) override {
    target = t;
    connect_requested = true;
  }
  void send_text(const std::string& text) override { connection.send_text(text); }
  void send_binary(std::span<const uint8_t> bytes) override { connection.send_binary(bytes); }
  void disconnect() override { connection.close(); }
  uint64_t unsent_bytes() const override { return connection.unsent_bytes(); }

  WebSocketConnection& connection;
  // A request from the session that run clears before it acts, so a retry asked for while a
  // failure is being reported isn't lost.
  bool connect_requested = false;
  std::string target;
};

// Moves received bytes to the race's queue while it holds less than 1 MiB
// unread; the rest stays in the stream, whose window then holds the friend back.
void deliver(Shared& shared, std::vector<uint8_t>& received) {
  if (received.empty()) return;
  std::lock_guard lock(shared.in_lock);
  const size_t unread = shared.in.size() - shared.in_read;
  if (unread >= Shared::kMaxUnread) return;
  // With 100 bytes of room and 300 received, 100 move and 200 wait for a later pass.
  const size_t n = std::min(received.size(), Shared::kMaxUnread - unread);
  shared.in.insert(shared.in.end(), received.begin(), received.begin() + static_cast<std::ptrdiff_t>(n));
  received.erase(received.begin(), received.begin() + static_cast<std::ptrdiff_t>(n));
}

}  // namespace

std::unique_ptr<RoomLink> RoomLink::create_room(RoomOptions options) {
  // An empty code together with an empty error makes the link a host.
  return std::unique_ptr<RoomLink>(new RoomLink(std::move(options), {}, {}));
}

std::unique_ptr<RoomLink> RoomLink::join_room(RoomOptions options, std::string_view text) {
  if (auto code = normalize_room_code(text)) return std::unique_ptr<RoomLink>(new RoomLink(std::move(options), *code, {}));
  return std::unique_ptr<RoomLink>(
      new RoomLink(std::move(options), {}, "\"" + std::string(text) + "\" isn't a room code. Codes look like ZOLTA-4KQ7."));
}

RoomLink::RoomLink(RoomOptions options, std::string code, std::string error) : impl_(std::make_unique<Impl>()) {
  impl_->options = std::move(options);
  impl_->code = std::move(code);
  LinkStatus& status = impl_->shared.status;
  // A failed join also has an empty code, so the error must be looked at too, or it would count as
  // a host.
  status.host = impl_->code.empty() && error.empty();
  if (!impl_->code.empty()) status.code = format_room_code(impl_->code);
  // Checked before the thread exists, so run can parse the same address again without meeting its
  // fallback.
  if (error.empty() && !parse_server_url(impl_->options.server)) {
    error = "The online server address \"" + impl_->options.server + "\" isn't valid.";
  }
  if (!error.empty()) {
    status.state = LinkState::failed;
    status.detail = std::move(error);
    // A failed link has no thread: the status stays as set here, and sends are ignored because
    // linked_ never becomes true.
    return;
  }
  if (status.host) {
    impl_->shared.settings = impl_->options.settings;
    status.settings_gen = 1;
  }
  // Started last, because run uses impl_ and the settings at once.
  thread_ = std::thread([this] { run(); });
}

RoomLink::~RoomLink() {
  // The thread uses this object, so it must be told to stop and joined before the members go away.
  close();
  if (thread_.joinable()) thread_.join();
}

void RoomLink::close() {
  // Set before the wake, so the woken thread finds it. The connect options point at the same flag,
  // which lets it cancel a connection attempt.
  stop_ = true;
  impl_->shared.waker.wake();
}

void RoomLink::send(std::span<const uint8_t> bytes) {
  // Bytes offered while the link is down are dropped, not kept for later.
  if (bytes.empty() || !linked_.load(std::memory_order_acquire)) return;
  impl_->shared.send(bytes, steady_now_us());
}

size_t RoomLink::receive(std::span<uint8_t> out) { return impl_->shared.receive(out); }

bool RoomLink::connected() const { return linked_.load(std::memory_order_acquire); }

LinkStatus RoomLink::status() const {
  std::lock_guard lock(impl_->shared.status_lock);
  return impl_->shared.status;
}

bool RoomLink::set_race_settings(const RaceSettings& settings) {
  {
    std::lock_guard lock(impl_->shared.status_lock);
    if (!impl_->shared.status.host || settings.serialize().size() > RaceSettings::kMaxTextBytes) return false;
    // One copy waits for the thread, the other lets race_settings show the change immediately. A
    // second call before the thread's pass replaces the first.
    impl_->shared.new_settings = settings;
    impl_->shared.settings = settings;
  }
  impl_->shared.waker.wake();
  return true;
}

std::optional<RaceSettings> RoomLink::race_settings() const {
  std::lock_guard lock(impl_->shared.status_lock);
  return impl_->shared.settings;
}

bool RoomLink::send_side(const std::string& text) {
  {
    std::lock_guard lock(impl_->shared.status_lock);
    if (!linked_.load() || impl_->shared.status.state != LinkState::connected) return false;
    impl_->side_out.push_back(text);
  }
  impl_->shared.waker.wake();
  return true;
}

std::vector<std::string> RoomLink::take_side() {
  std::lock_guard lock(impl_->shared.status_lock);
  return std::exchange(impl_->side_in, {});
}

void RoomLink::simulate_drop(int ms) {
  // The duration is stored before the flag, so a thread that sees the flag also sees its duration.
  drop_ms_ = ms;
  drop_requested_ = true;
  impl_->shared.waker.wake();
}

uint64_t RoomLink::send_wakes() const { return impl_->shared.wakes.load(); }

void RoomLink::run() {
  Impl& m = *impl_;
  Shared& shared = m.shared;
  WebSocketConnection connection;
  Io io(connection);

  SessionConfig config;
  config.app = m.options.app;
  config.game = m.options.game;
  config.settings = m.options.settings;
  config.proto = m.options.proto;
  config.ping_interval_us = 2'000'000;
  config.silence_us = 7'000'000;
  config.ack_delay_us = 100'000;
  config.resend_us = 300'000;
  config.chunk_bytes = 1024;
  config.buffer_bytes = 262'144;
  config.connect_attempts = 3;
  Session session(io, std::move(config), m.code);

  const ServerUrl url = parse_server_url(m.options.server).value_or(ServerUrl{});
  ConnectOptions connect_options;
  connect_options.ca_file = m.options.ca_file;
  connect_options.connect_ms = 8000;
  connect_options.handshake_ms = 8000;
  connect_options.user_agent = "ZOLTA2026/" + m.options.app;
  connect_options.cancel = &stop_;

  Batcher batcher{m.options.batching};
  batcher.last_flush = -m.options.batching.min_interval_us;
  int64_t outage_until_us = -1;
  std::vector<ws::FrameDecoder::Message> messages;
  std::vector<std::string> side_out;
  std::vector<std::string> side_in;

  const auto publish = [&] {
    std::lock_guard lock(shared.status_lock);
    shared.status = session.status();
    // While a host's change is still waiting, the session holds older settings; copying them would
    // undo what race_settings already shows.
    if (!shared.new_settings) shared.settings = session.settings();
    linked_.exchange(session.linked());
  };

  session.start(steady_now_us());
  // Makes the first status visible before the loop, whose first connection attempt can take
  // seconds.
  publish();

  while (true) {
    int64_t now = steady_now_us();
    if (stop_) {
      // The session takes its leave while the connection it sends through is still up; the
      // shutdown follows.
      session.leave(now);
      connection.shutdown(500);
      publish();
      return;
    }
    if (io.connect_requested) {
      io.connect_requested = false;
      // During a simulated outage the attempt fails without touching the network, and the session
      // hears of it like any other failure.
      if (now < outage_until_us) {
        session.on_closed("No network (test).", now);
      } else {
        std::string error;
        const bool opened = connection.connect(url, io.target, connect_options, error);
        // Connecting may have taken seconds, and the session's timers must not start from the old
        // time.
        now = steady_now_us();
        if (opened) {
          session.on_open(now);
        } else {
          session.on_closed(error, now);
        }
      }
    }
    // The exchange uses up the request even without a connection, so it can't strike a later one.
    if (drop_requested_.exchange(false) && connection.connected()) {
      connection.close();
      outage_until_us = now + int64_t{drop_ms_.load()} * 1000;
      session.on_closed("The connection was dropped (test).", now);
    }

    std::optional<RaceSettings> settings;
    {
      // The lock covers only the handover; the session then works without blocking callers of
      // status. side_out was emptied in the previous pass, so the swap also leaves the shared
      // queue empty.
      std::lock_guard lock(shared.status_lock);
      settings = std::exchange(shared.new_settings, std::nullopt);
      side_out.swap(m.side_out);
    }
    if (settings) session.set_race_settings(*settings, now);

    if (connection.connected()) {
      std::string error;
      messages.clear();
      const bool open = connection.read(messages, error);
      // Messages that came in before a close are handled first, and only then does the session
      // learn of the close.
      for (const auto& message : messages) {
        if (message.opcode == ws::Opcode::text) {
          session.on_text(std::string_view(reinterpret_cast<const char*>(message.data.data()), message.data.size()),
                          now);
        } else {
          session.on_binary(message.data, now);
        }
      }
      if (!open) {
        connection.close();
        session.on_closed(error, now);
      }
    }

    for (const std::string& line : side_out) session.send_side(line, now);
    side_out.clear();

    session.take_side(side_in);
    if (!side_in.empty()) {
      std::lock_guard lock(shared.status_lock);
      for (std::string& line : side_in) {
        // With 60 lines waiting and 10 arriving, the first 4 are kept and the last 6 dropped.
        if (m.side_in.size() < kMaxSideIn) m.side_in.push_back(std::move(line));
      }
      side_in.clear();
    }

    const int64_t batch_due = batcher.step(shared, now);
    if (!batcher.taken.empty()) {
      session.write(batcher.taken, now);
      batcher.taken.clear();
    }

    // Comes after this pass's input and before the flush, so whatever the timers send goes out in
    // the same pass.
    session.tick(now);

    if (connection.connected()) {
      std::string error;
      if (!connection.flush(error)) {
        connection.close();
        session.on_closed(error, now);
      }
    }

    deliver(shared, session.stream().received_bytes);
    publish();

    // A finished session ends the thread after its last status was published, so status() keeps
    // returning that result.
    if (session.finished() && !io.connect_requested) {
      connection.shutdown(500);
      return;
    }
    // Either request needs another pass right away; waiting would delay it until a timer or a
    // wake.
    if (io.connect_requested || drop_requested_) continue;
    int64_t deadline = session.next_timer(now);
    // A negative value means no batch is waiting, so it must not enter the minimum.
    if (batch_due >= 0) deadline = std::min(deadline, batch_due);
    const int64_t left_us = deadline - steady_now_us();
    if (left_us <= 0) continue;
    // Rounded up, so 1 us left waits 1 ms and 1500 us waits 2 ms; rounding down would spin through
    // zero-length waits. The cap gives a pass about once a second even with distant timers.
    const int ms = static_cast<int>(std::min<int64_t>((left_us + 999) / 1000, 1000));
    if (connection.connected()) {
      connection.wait(shared.waker, ms);
    } else {
      // Without a connection there is no socket to watch, but the waker still ends the wait early
      // for close or new settings.
      wait_sockets({}, &shared.waker, ms);
    }
  }
}

}  // namespace zolta::net
