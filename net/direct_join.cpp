/*
 * Runs the guest's side on one thread. It dials all the given addresses at once, and the first to
 * send a proved welcome becomes `conn` while the other dials are dropped. If that connection
 * breaks, session and stream are kept and the same address is dialled again, with growing pauses,
 * until the reconnect time is up. finish() is the single way to the final state, after which run()
 * publishes once more and ends. Other threads see only the shared status, copied under its lock by
 * publish().
 */
#include "net/direct_join.h"

#include <algorithm>

#include "net/direct_core.h"
#include "net/direct_handshake.h"
#include "net/json.h"

namespace zolta::net {

namespace {

constexpr int64_t kSilenceUs = 7'000'000;
constexpr int64_t kPingEveryUs = 2'000'000;
// As long as the host keeps a session without a connection; trying for much longer would find it
// gone.
constexpr int64_t kReconnectUs = 30'000'000;
constexpr int64_t kRedialWindowUs = 5'000'000;
constexpr int64_t kFirstBackoffUs = 250'000;
constexpr int64_t kLongestBackoffUs = 2'000'000;
constexpr int64_t kSteadyUs = 100'000;  // a connection this old is redialled at once when it breaks

enum : int { kConnecting = 0, kConnected = 1, kReconnecting = 2, kFinished = 3 };

const char* const kLost = "The connection to your friend was lost.";

}  // namespace

struct DirectJoin::Impl {
  explicit Impl(Shared& link_shared) : shared(link_shared) {}

  // One attempt at one address. `conn` is null once the attempt failed or its connection was taken
  // over, and `error` then keeps the reason for failed_to_reach().
  struct Dial {
    SocketAddress address;
    std::unique_ptr<Framed> conn;
    bool connected = false;
    GuestDial handshake;
    std::string error;
  };

  DirectJoinOptions options;
  Shared& shared;  // the link's, shared with the game's thread
  std::vector<Dial> dials;
  std::unique_ptr<Framed> conn;
  // The address that sent the welcome, and the only one dialled again. It is set before
  // kReconnecting can be reached, so run() may use it unchecked there.
  std::optional<SocketAddress> endpoint;
  int state = kConnecting;
  std::string session;
  // `backoff` is the pause before the retry after next: 0 means that the first redial follows at
  // once.
  int64_t window_deadline = 0, reconnect_deadline = 0, next_retry = 0, backoff = 0;
  int64_t last_heard = 0, last_ping = 0, ping_sent = -1, welcomed_at = 0;
  double ping_ms = -1;
  int64_t settings_gen = 0;
  std::optional<RaceSettings> settings;
  LinkState final_state = LinkState::failed;
  std::string detail, suggestion, reason;
  bool final_refusal = false;
  bool session_lost = false;
  std::vector<Framed::Frame> carry, frames;
  uint32_t resumes = 0;
  PeerStream stream;
  Batcher batcher;

  GuestIdentity identity() const { return {options.app, options.game, options.via, options.key}; }
  // Settings from a welcome or settings message: only a higher generation
  // with readable settings counts.
  void offer_settings(int64_t gen, std::string_view text) {
    // A repeated or late message changes nothing. Text that can't be read leaves the generation as
    // it was, so a good message with the same number still counts.
    if (gen <= settings_gen) return;
    if (auto parsed = RaceSettings::parse(text)) {
      settings = std::move(parsed);
      settings_gen = gen;
    }
  }
};

DirectJoin::DirectJoin() : impl_(std::make_unique<Impl>(shared_)) {}

std::unique_ptr<DirectJoin> DirectJoin::start(DirectJoinOptions options) {
  std::unique_ptr<DirectJoin> link(new DirectJoin());
  Impl& impl = *link->impl_;
  impl.options = std::move(options);
  impl.batcher.batching = impl.options.batching;
  configure_stream(impl.stream, [&impl](std::span<const uint8_t> message) {
    // Without a connection the message isn't queued; the stream outlives each connection and keeps
    // what it still has to deliver.
    if (impl.conn) impl.conn->queue(kStreamFrame, message);
  });
  impl.stream.carrier_backlog = [&impl]() -> uint64_t { return impl.conn ? impl.conn->unwritten() : 0; };
  link->publish();
  link->thread_ = std::thread([raw = link.get()] { raw->run(); });
  return link;
}

DirectJoin::~DirectJoin() { stop_thread(); }

std::optional<SocketAddress> DirectJoin::endpoint() const {
  std::lock_guard lock(impl_->shared.status_lock);
  return impl_->shared.endpoint;
}

std::string DirectJoin::suggestion() const {
  std::lock_guard lock(impl_->shared.status_lock);
  return impl_->shared.suggestion;
}

void DirectJoin::simulate_drop(int delay_ms) {
  // The delay is stored before the flag, so the run thread finds it in place when it sees the
  // request.
  drop_delay_ms_ = delay_ms;
  drop_requested_ = true;
  impl_->shared.waker.wake();
}

void DirectJoin::publish() {
  Impl& impl = *impl_;
  LinkStatus status;
  switch (impl.state) {
    case kConnecting: status.state = LinkState::connecting; break;
    case kConnected: status.state = LinkState::connected; break;
    case kReconnecting: status.state = LinkState::reconnecting; break;
    default: status.state = impl.final_state; break;
  }
  status.host = false;
  status.detail = impl.detail;
  // The number comes from the host as 64 bits: 5,000,000,000 would be shown as 4,294,967,295
  // instead of wrapping round.
  status.settings_gen = static_cast<uint32_t>(std::clamp<int64_t>(impl.settings_gen, 0, UINT32_MAX));
  status.resumes = impl.resumes;
  status.ping_ms = impl.ping_ms;
  impl.stream.fill(status);
  std::lock_guard lock(impl.shared.status_lock);
  impl.shared.status = std::move(status);
  impl.shared.settings = impl.settings;
  impl.shared.endpoint = impl.endpoint;
  impl.shared.suggestion = impl.suggestion;
  // True during a reconnect as well, since the session goes on.
  connected_ = impl.state == kConnected || impl.state == kReconnecting;
}

void DirectJoin::dial(const SocketAddress& address) {
  Impl& impl = *impl_;
  Impl::Dial attempt;
  attempt.address = address;
  Socket socket = Socket::connect_tcp(address, attempt.error);
  // A dial that fails at once is still added, without a connection: its address belongs in the
  // failure text, and run() needs it to see that an attempt was made and is over.
  if (socket.fd >= 0) attempt.conn = std::make_unique<Framed>(std::move(socket));
  // Each attempt has its own nonce, so a host's proof from an earlier one doesn't fit it.
  attempt.handshake.nonce = random_hex(16);
  impl.dials.push_back(std::move(attempt));
}

void DirectJoin::finish(LinkState state, std::string detail, std::string suggestion, int64_t now) {
  Impl& impl = *impl_;
  impl.state = kFinished;
  impl.final_state = state;
  impl.detail = std::move(detail);
  impl.suggestion = std::move(suggestion);
  // The connection goes before the stream is told it is closed, so nothing more can be queued on
  // it.
  impl.conn.reset();
  impl.dials.clear();
  impl.stream.set_open(false, now);
}

void DirectJoin::failed_to_reach(int64_t now) {
  Impl& impl = *impl_;
  std::string addresses;
  bool refused = false;
  for (const Impl::Dial& attempt : impl.dials) {
    if (!addresses.empty()) addresses += ", ";
    addresses += attempt.address.to_string();
    // One address that refused is enough for the text to say so, even if the others stayed silent.
    refused = refused || attempt.error.find("refused") != std::string::npos;
  }
  // A host's refusal says itself what to do.
  if (!impl.reason.empty()) {
    finish(LinkState::failed, impl.reason, "", now);
    return;
  }
  // Nothing there took the connection: the code may be from a hosting that ended, or a
  // router or firewall is in the way.
  finish(LinkState::failed,
         std::string("Your friend's game ") + (refused ? "refused the connection" : "didn't answer") + " at " +
             (addresses.empty() ? std::string("the code's address") : addresses) + ".",
         std::string(kHostAgain) +
             " If they still host, their router or firewall is blocking the connection: host the race yourself and "
             "send them your code instead.",
         now);
}

void DirectJoin::attempts(int64_t now) {
  Impl& impl = *impl_;
  const GuestIdentity me = impl.identity();
  for (Impl::Dial& attempt : impl.dials) {
    if (!attempt.conn) continue;
    std::string error;
    if (!attempt.connected) {
      // 2 means the connection failed and 0 that it is still under way; otherwise it is made and
      // its frames can be read.
      const int32_t result = attempt.conn->socket.finish_connect(error);
      if (result == 2) {
        attempt.error = error;
        attempt.conn.reset();
        continue;
      }
      if (result == 0) continue;
      attempt.connected = true;
    }
    impl.frames.clear();
    const bool read_ok = attempt.conn->read(impl.frames, error);
    // Each frame can end the attempt or hand its connection over, so both are checked again before
    // the next one. Frames read before a failure are still handled: a host that refuses and closes
    // at once gets its reason through.
    for (size_t i = 0; i < impl.frames.size() && attempt.conn && impl.state != kConnected; ++i) {
      GuestStep step = guest_handshake(impl.frames[i], attempt.handshake, me, impl.session);
      switch (step.kind) {
        case GuestStep::Kind::ignore: break;
        case GuestStep::Kind::hello: attempt.conn->queue_text(step.text); break;
        case GuestStep::Kind::not_peer:
        case GuestStep::Kind::wrong_proof:
          attempt.error = step.text;
          attempt.conn.reset();
          break;
        case GuestStep::Kind::refused:
          // Any refusal leaves its text, but only a final one makes run() give up while other
          // dials are open.
          impl.reason = step.text;
          attempt.error = step.text;
          attempt.conn.reset();
          impl.final_refusal = impl.final_refusal || step.final_refusal;
          break;
        case GuestStep::Kind::session_lost:
          impl.session_lost = true;
          attempt.conn.reset();
          break;
        case GuestStep::Kind::welcome:
          impl.session = step.session;
          impl.offer_settings(step.settings_gen, step.settings);
          // `attempt.conn` is null after this, which ends the loop over frames and skips the write
          // below.
          impl.conn = std::move(attempt.conn);
          impl.endpoint = attempt.address;
          impl.last_heard = impl.last_ping = now;
          impl.state = kConnected;
          impl.welcomed_at = now;
          impl.stream.set_open(true, now, step.resumed);
          if (step.resumed) ++impl.resumes;
          // The host may send stream data right behind its welcome. Those frames are off the
          // socket already, so connection() handles them later in this pass.
          impl.carry.assign(std::make_move_iterator(impl.frames.begin() + static_cast<std::ptrdiff_t>(i) + 1),
                            std::make_move_iterator(impl.frames.end()));
          break;
      }
    }
    // An attempt settled above has no connection left, so its error isn't replaced by that of the
    // read.
    if (attempt.conn) {
      if (!read_ok || !attempt.conn->write_out(error)) {
        attempt.error = error;
        attempt.conn.reset();
      }
    }
    // The first welcome wins; going on could let another dial replace the connection and its
    // session.
    if (impl.state == kConnected) break;
  }
}

void DirectJoin::lose_connection(int64_t now, int64_t next_retry) {
  Impl& impl = *impl_;
  impl.conn.reset();
  // Closed but not reset: the stream keeps its place, and a resumed session continues from there.
  impl.stream.set_open(false, now);
  impl.state = kReconnecting;
  impl.reconnect_deadline = now + kReconnectUs;
  impl.next_retry = next_retry;
}

void DirectJoin::connection(int64_t now) {
  Impl& impl = *impl_;
  impl.frames.clear();
  std::string error;
  const bool read_ok = impl.conn->read(impl.frames, error);
  std::vector<Framed::Frame> all = std::move(impl.carry);
  impl.carry.clear();
  // Carried frames were received first and must stay ahead of the new ones, as the stream's bytes
  // depend on their order.
  all.insert(all.end(), std::make_move_iterator(impl.frames.begin()), std::make_move_iterator(impl.frames.end()));
  for (const Framed::Frame& frame : all) {
    // Any frame shows that the host is alive, so steady stream data keeps the silence limit away
    // even without a "pong".
    impl.last_heard = now;
    if (frame.type == kStreamFrame) {
      impl.stream.on_message(frame.payload, now);
      continue;
    }
    const std::string_view text(reinterpret_cast<const char*>(frame.payload.data()), frame.payload.size());
    if (text == "bye") {
      finish(LinkState::friend_gone, "Your friend left the race.", "", now);
      // finish() has destroyed the connection, so the frames behind a "bye" are not looked at.
      return;
    }
    if (text == "ping") {
      if (impl.conn) impl.conn->queue_text("pong");
    } else if (text == "pong") {
      if (impl.ping_sent >= 0) {
        impl.ping_ms = static_cast<double>(now - impl.ping_sent) / 1000.0;
        impl.ping_sent = -1;
      }
    } else if (const auto object = parse_json_object(text)) {
      const auto t = object->find("t");
      const auto data = object->find("data");
      if (t != object->end() && t->second == "settings") {
        // A message without "data" offers empty text, which counts only if it parses as settings.
        impl.offer_settings(number(*object, "gen"), data == object->end() ? std::string_view() : data->second);
      }
    }
  }
  if (impl.state == kConnected && (!read_ok || now - impl.last_heard >= kSilenceUs)) {
    // A host that drops each connection soon after its welcome is asked again
    // after pauses that grow, not as fast as it answers.
    if (now - impl.welcomed_at >= kSteadyUs) impl.backoff = 0;
    lose_connection(now, now + impl.backoff);
    impl.backoff = impl.backoff == 0 ? kFirstBackoffUs : std::min(impl.backoff * 2, kLongestBackoffUs);
  }
}

void DirectJoin::run() {
  Impl& impl = *impl_;
  {
    const int64_t now = steady_now_us();
    // Widened to 64 bits before the multiplication, so a long connect time can't overflow an int.
    impl.window_deadline = now + static_cast<int64_t>(impl.options.connect_ms) * 1000;
    for (const SocketAddress& address : impl.options.endpoints) dial(address);
    // The loop below still runs once, which publishes this end before the thread returns.
    if (impl.options.endpoints.empty()) finish(LinkState::failed, "There's no address to connect to.", "", now);
  }
  std::vector<PollItem> items;
  while (true) {
    const int64_t now = steady_now_us();
    // A link that has already finished keeps its own result instead of being told that the player
    // left.
    if (stop_.load() && impl.state != kFinished) {
      if (impl.conn) say_bye(*impl.conn, now);
      finish(LinkState::closed, "You left the race.", "", now);
      publish();
      return;
    }
    // Empty `dials` means that no attempt is under way, so at most one redial runs at a time.
    if (impl.state == kReconnecting && impl.dials.empty() && now >= impl.next_retry) {
      if (now < impl.reconnect_deadline) {
        dial(*impl.endpoint);
        // The window never outlasts the reconnect time: a redial 28 s after the loss gets 2 s, not
        // 5.
        impl.window_deadline = std::min(now + kRedialWindowUs, impl.reconnect_deadline);
      } else {
        finish(LinkState::friend_gone, kLost, "", now);
      }
    }
    if (impl.state != kFinished) attempts(now);
    if (impl.state == kConnected) {
      impl.dials.clear();
    } else if (impl.state != kFinished) {
      // A lost session comes first, because no further dial can bring it back. After it a final
      // refusal ends the link even while other addresses are still open.
      if (impl.session_lost) {
        finish(LinkState::friend_gone, kLost, "", now);
      } else if (impl.final_refusal) {
        finish(impl.state == kConnecting ? LinkState::failed : LinkState::friend_gone, impl.reason, "", now);
      } else {
        const bool any_open = std::any_of(impl.dials.begin(), impl.dials.end(),
                                          [](const Impl::Dial& attempt) { return attempt.conn != nullptr; });
        // With an open dial the window decides. With none left the round is over at once, but an
        // empty list only means waiting for the next retry.
        const bool over = any_open ? now >= impl.window_deadline : !impl.dials.empty();
        if (over) {
          if (impl.state == kReconnecting) {
            // Clearing the list lets the top of the loop dial again when the pause is over. The
            // pause used is the current one, and the doubled one is for the time after.
            impl.dials.clear();
            impl.next_retry = now + impl.backoff;
            impl.backoff = impl.backoff == 0 ? kFirstBackoffUs : std::min(impl.backoff * 2, kLongestBackoffUs);
          } else {
            failed_to_reach(now);
          }
        }
      }
    }
    // The request is used up even when not connected, so it can't break a connection made later.
    if (drop_requested_.exchange(false) && impl.state == kConnected) {
      lose_connection(now, now + static_cast<int64_t>(drop_delay_ms_.load()) * 1000);
      impl.backoff = kFirstBackoffUs;
    }
    // Follows attempts(), so frames carried over from a welcome are handled in the same pass.
    if (impl.state == kConnected) connection(now);
    const int64_t batch_deadline = impl.batcher.step(impl.shared, now);
    if (!impl.batcher.taken.empty()) {
      // During a reconnect the stream still takes messages and holds them for the resumed session.
      // Before the first welcome, or after the end, they are dropped.
      if ((impl.state == kConnected || impl.state == kReconnecting) && !impl.stream.write(impl.batcher.taken, now)) {
        finish(LinkState::friend_gone, "Your friend has been unreachable for too long.", "", now);
      }
      impl.batcher.taken.clear();
    }
    // Checked again because the steps above may have lost the connection or finished the link, and
    // `conn` would be null.
    if (impl.state == kConnected) {
      if (now - impl.last_ping >= kPingEveryUs) {
        impl.conn->queue_text("ping");
        impl.ping_sent = impl.last_ping = now;
      }
      impl.stream.tick(now);
      std::string error;
      if (!impl.conn->write_out(error)) {
        // A broken connection can be resumed and is dialled again at once; a host that stopped
        // reading ends the race for good.
        lose_connection(now, now);
      } else if (impl.conn->stalled() || impl.conn->stuck(now, kSilenceUs)) {
        finish(LinkState::friend_gone, kStoppedReading, "", now);
      }
    }
    // Delivered before the status and before the return below, so messages that came ahead of the
    // end still reach the game.
    impl.shared.deliver(impl.stream);
    publish();
    if (impl.state == kFinished) return;

    int64_t deadline = now + 1'000'000;
    items.clear();
    for (const Impl::Dial& attempt : impl.dials) {
      if (!attempt.conn) continue;
      // A connection still being made is watched for writing, which is how a finished connect
      // shows; reading matters only after that.
      items.push_back(PollItem{&attempt.conn->socket, attempt.connected,
                               !attempt.connected || attempt.conn->has_unwritten()});
    }
    if (impl.state == kConnected) {
      items.push_back(poll_item(*impl.conn));
      deadline = std::min({deadline, impl.last_heard + kSilenceUs, impl.last_ping + kPingEveryUs});
      if (impl.stream.ack_due >= 0) deadline = std::min(deadline, impl.stream.ack_due);
      // Resends are waiting and the socket has taken all bytes so far, so the loop goes round
      // again without sleeping.
      if (impl.stream.resend_waits && !impl.conn->has_unwritten()) deadline = now;
    } else if (!impl.dials.empty()) {
      deadline = std::min(deadline, impl.window_deadline);
    } else if (impl.state == kReconnecting) {
      // Nothing is open between two redials, so only the retry time, the waker or a batch can end
      // the sleep early.
      deadline = std::min(deadline, impl.next_retry);
    }
    if (batch_deadline >= 0) deadline = std::min(deadline, batch_deadline);
    wait_until(items, impl.shared.waker, deadline);
  }
}

}  // namespace zolta::net
