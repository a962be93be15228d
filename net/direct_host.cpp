/*
 * Runs the host's side on one thread: each pass of run() judges waiting connections, takes new
 * ones, applies requests from other threads, reads the guest's frames, moves stream data and
 * sleeps until a socket, the waker or a deadline calls. A connection starts in `pending` and moves
 * to `friend_conn` once its hello is accepted. Session and stream outlive that connection, so a
 * guest that names the session can carry on over a new one. Other threads get in through atomic
 * flags, the locked key table and the locked shared status.
 */
#include "net/direct_host.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <vector>

#include "net/direct_core.h"
#include "net/direct_handshake.h"

namespace zolta::net {

namespace {

constexpr int64_t kRefusalLingerUs = 1'000'000;
constexpr int64_t kSilenceUs = 7'000'000;
constexpr int64_t kPingEveryUs = 2'000'000;
constexpr int64_t kSessionKeptUs = 30'000'000;

// Losing the connection leads from kConnected to kReconnecting, a resume leads back. kGone is a
// passing state: it marks a session as ended until session_over() turns it into kWaiting.
enum : int { kWaiting = 0, kConnected = 1, kReconnecting = 2, kGone = 3 };

}  // namespace

struct DirectHost::Impl {
  explicit Impl(Shared& link_shared) : shared(link_shared) {}

  DirectHostOptions options;
  Shared& shared;  // the link's, shared with the game's thread
  Socket listen4, listen6;
  // Guards `allowed`, which allow() and disallow() may change while the run thread judges a hello.
  std::mutex allowed_lock;
  std::map<std::string, std::string> allowed;
  PendingConnections pending;
  GuessGuard guard;
  uint64_t refused = 0;  // connections answered with a refusal
  int state = kWaiting;
  std::unique_ptr<Framed> friend_conn;
  std::string session, via;
  // `ping_sent` is -1 while no ping awaits its pong; the other times come from the steady clock.
  int64_t reconnect_deadline = 0, last_heard = 0, last_ping = 0, ping_sent = -1;
  double ping_ms = -1;
  uint32_t settings_gen = 1;
  RaceSettings settings;
  // `carry` holds frames that arrived in the same read as the accepted hello, until
  // friend_frames() handles them; `frames` is a buffer used again for each read.
  std::vector<Framed::Frame> carry, frames;
  uint32_t resumes = 0;
  std::string detail;
  bool friend_gone = false;
  PeerStream stream;
  Batcher batcher;
};

DirectHost::DirectHost() : impl_(std::make_unique<Impl>(shared_)) {}

std::unique_ptr<DirectHost> DirectHost::start(DirectHostOptions options, std::string& error) {
  std::unique_ptr<DirectHost> link(new DirectHost());
  Impl& impl = *link->impl_;
  impl.options = std::move(options);
  impl.settings = impl.options.settings;
  impl.guard = GuessGuard(impl.options.guess_limits);
  impl.batcher.batching = impl.options.batching;
  // The stream has no socket of its own: its messages go to whichever connection the guest has
  // now, and without one they are not queued. The captured Impl lives on the heap, so the
  // reference stays good when the link's pointer is moved.
  configure_stream(impl.stream, [&impl](std::span<const uint8_t> message) {
    if (impl.friend_conn) impl.friend_conn->queue(kStreamFrame, message);
  });
  impl.stream.carrier_backlog = [&impl]() -> uint64_t {
    return impl.friend_conn ? impl.friend_conn->unwritten() : 0;
  };
  // Tries ten ports in a row and then any free one: from 26989 that is 26989 to 26998, then 0.
  std::vector<uint16_t> ports;
  if (impl.options.port != 0) {
    for (uint16_t i = 0; i < 10; ++i) ports.push_back(static_cast<uint16_t>(impl.options.port + i));
  }
  ports.push_back(0);
  for (const uint16_t port : ports) {
    std::string why;
    Socket socket = Socket::listen_tcp(false, port, impl.options.loopback_only, why);
    if (socket.fd < 0) {
      error = "Can't listen for your friend's game: " + why + ".";
      continue;
    }
    const auto local = socket.local_address();
    // With port 0 the system picks the number, so it has to be read back from the socket.
    link->port_ = local ? local->port : port;
    impl.listen4 = std::move(socket);
    break;
  }
  if (impl.listen4.fd < 0) return nullptr;
  // An earlier port may have left its failure here although a later one worked.
  error.clear();
  std::string ignored;
  // IPv6 is an extra on the same port number; if it can't be opened, the host goes on with IPv4
  // alone.
  impl.listen6 = Socket::listen_tcp(true, link->port_, impl.options.loopback_only, ignored);
  link->listening_ipv6_ = impl.listen6.fd >= 0;
  // Published before the thread starts, so a caller never sees a status that wasn't filled in, and
  // both steps use Impl without racing each other.
  link->publish();
  link->thread_ = std::thread([raw = link.get()] { raw->run(); });
  return link;
}

// Called here because impl_ is still alive in this body, while a base class destructor would run
// after it is gone.
DirectHost::~DirectHost() { stop_thread(); }

void DirectHost::allow(const std::string& label, const std::string& key) {
  std::lock_guard lock(impl_->allowed_lock);
  impl_->allowed[label] = key;
}

void DirectHost::disallow(const std::string& label) {
  std::lock_guard lock(impl_->allowed_lock);
  impl_->allowed.erase(label);
}

bool DirectHost::set_race_settings(const RaceSettings& settings) {
  {
    // The request waits in `new_settings` for the run thread, and `settings` shows it to readers
    // at once. Of two calls before the next pass only the later one counts, and the generation
    // rises once.
    std::lock_guard lock(impl_->shared.status_lock);
    impl_->shared.new_settings = settings;
    impl_->shared.settings = settings;
  }
  impl_->shared.waker.wake();
  return true;
}

std::string DirectHost::joined_via() const {
  std::lock_guard lock(impl_->shared.status_lock);
  return impl_->shared.joined_via;
}

void DirectHost::simulate_drop() {
  drop_requested_ = true;
  impl_->shared.waker.wake();
}

void DirectHost::publish() {
  Impl& impl = *impl_;
  LinkStatus status;
  switch (impl.state) {
    case kWaiting:
      // After session_over() the state is kWaiting again, yet the friend counts as gone until a
      // new guest starts a session.
      status.state = impl.friend_gone ? LinkState::friend_gone : LinkState::waiting;
      break;
    case kConnected: status.state = LinkState::connected; break;
    case kReconnecting: status.state = LinkState::friend_reconnecting; break;
    default: status.state = LinkState::friend_gone; break;
  }
  status.host = true;
  status.detail = impl.detail;
  status.settings_gen = impl.settings_gen;
  status.resumes = impl.resumes;
  status.ping_ms = impl.ping_ms;
  status.connections_dropped = impl.pending.dropped;
  status.connections_refused = impl.refused;
  impl.stream.fill(status);
  std::lock_guard lock(impl.shared.status_lock);
  impl.shared.status = std::move(status);
  // While a request is still waiting, `impl.settings` is the older value and would overwrite what
  // set_race_settings() just showed.
  if (!impl.shared.new_settings) impl.shared.settings = impl.settings;
  impl.shared.joined_via = impl.via;
  // A session waiting for its guest to return still counts as connected.
  connected_ = impl.state == kConnected || impl.state == kReconnecting;
}

void DirectHost::accept_new(int64_t now) {
  Impl& impl = *impl_;
  const auto greet = [&impl](PendingConnection& entry) {
    // A fresh nonce for each connection keeps a proof seen on one from fitting another.
    entry.nonce = random_hex(16);
    entry.conn->queue_text(challenge_text(entry.nonce));
    std::string ignored;
    entry.conn->write_out(ignored);  // a failure shows at its first read
  };
  for (Socket* listener : {&impl.listen4, &impl.listen6}) impl.pending.accept_from(*listener, now, greet);
}

// Reads a pending connection and judges its hello once it came: refused, or
// promoted to the guest's connection (its Framed then moves out of `entry`).
void DirectHost::judge(PendingConnection& entry, int64_t now) {
  Impl& impl = *impl_;
  impl.frames.clear();
  std::string error;
  const bool read_ok = entry.conn->read(impl.frames, error);
  // Part of a frame is enough to count as heard.
  if (!impl.frames.empty() || !entry.conn->in.empty()) entry.heard = true;
  // The first frame decides: it drops, refuses or promotes the connection. Once refused, later
  // reads still empty the socket but their frames are ignored.
  for (size_t i = 0; i < impl.frames.size() && !entry.refused; ++i) {
    HelloVerdict verdict;
    {
      std::lock_guard lock(impl.allowed_lock);
      // The verdict holds copies of label and key, so the lock can go before they are used further
      // down.
      verdict = judge_hello(impl.frames[i], impl.options.app, impl.options.game, entry.nonce, impl.allowed);
    }
    if (!verdict.hello) {
      impl.pending.drop(entry);
      return;
    }
    auto refuse = [&](DirectRefusal refusal, const std::string& reason) {
      // Only queued here; the write_out() at the end of this method sends it, and the new deadline
      // leaves the connection a second to deliver it.
      entry.conn->queue_text(error_text(refusal, reason));
      entry.refused = true;
      entry.deadline = steady_now_us() + kRefusalLingerUs;
      // One who proved a key is the friend (say, a copy of theirs that started
      // again), not a stranger.
      if (!verdict.matched) ++impl.refused;
    };
    if (verdict.refusal == DirectRefusal::version) {
      refuse(DirectRefusal::version, verdict.reason);
      continue;
    }
    // A connected session counts too, so a guest may resume before this side has noticed that the
    // old connection broke.
    bool live = impl.state == kConnected || impl.state == kReconnecting;
    // The running session's name is as secret as the key: a hello that names it
    // is judged even while the limits on guessing hold everyone else back.
    const bool names_session = live && !verdict.fields.session.empty() && verdict.fields.session == impl.session;
    // Asked before the verdict on the key is used: during a wait a right code and a wrong one get
    // the same busy answer, so the answer doesn't tell which it was.
    if (!names_session && !impl.guard.may_guess(entry.source, now)) {
      refuse(DirectRefusal::full, busy_reason());
      continue;
    }
    if (verdict.wrong_code) {
      wrong_codes_.fetch_add(1);
      // Counts against this source and against the budget of all sources, even if the hello named
      // the session.
      impl.guard.wrong(entry.source, now);
      refuse(DirectRefusal::code, verdict.reason);
      continue;
    }
    if (verdict.refusal) {
      refuse(*verdict.refusal, verdict.reason);
      continue;
    }
    // Kept in a variable because session_over() below clears `via`, and the answer is needed again
    // after it.
    const bool same_code = verdict.label == impl.via;
    if (!names_session && impl.state == kReconnecting && same_code) {
      // The friend's code without the session it held, while its connection is gone:
      // their game started again, and the session it left can't go on.
      impl.state = kGone;
      impl.detail = "Your friend's game started again.";
      session_over();
      // With the old session gone, this same hello may start a new one below, unless the host
      // keeps to its session.
      live = false;
    }
    const bool resumes = names_session;
    if (!resumes && keep_to_session_.load()) {
      refuse(DirectRefusal::closed, closed_reason());
      continue;
    }
    if (!resumes && live) {
      // The friend's code while its connection still answers: whether it is gone
      // shows once it has been silent for the limit.
      const int64_t wait_us = std::max<int64_t>(impl.last_heard + kSilenceUs - now, 1);
      refuse(DirectRefusal::full, same_code ? still_connected_reason((wait_us + 999'999) / 1'000'000) : full_reason());
      continue;
    }
    if (!resumes) {
      // A new guest gets a new session name and an empty stream; a resumed one keeps both, or the
      // messages still owed to either side would be lost.
      impl.session = random_hex(8);
      impl.via = verdict.label;
      impl.stream.reset();
      impl.friend_gone = false;
      impl.detail.clear();
    }
    // On a resume this may replace a connection that still looked alive. `entry.conn` is empty
    // from here on, so the method has to return before the write_out() at its end.
    impl.friend_conn = std::move(entry.conn);
    impl.friend_conn->read_limit = Framed::kReadLimit;
    impl.state = kConnected;
    impl.last_heard = impl.last_ping = now;
    // Queued before the stream opens, because the guest's handshake takes a stream frame ahead of
    // the welcome for a sign that this is no ZOLTA! game.
    impl.friend_conn->queue_text(welcome_text(impl.session, resumes,
                                              direct_host_proof(verdict.key, entry.nonce, verdict.fields.nonce),
                                              impl.settings_gen, impl.settings.serialize()));
    impl.stream.set_open(true, now, resumes);
    if (resumes) {
      ++impl.resumes;
      impl.pending.friend_resumed();  // the connections it gave up on meanwhile were its own
    }
    impl.pending.friend_session(entry.source);
    // A guest may send on right behind its hello: if the hello is frame 0 of three, frames 1 and 2
    // go to `carry`. They are already off the socket and would be lost otherwise.
    impl.carry.assign(std::make_move_iterator(impl.frames.begin() + static_cast<std::ptrdiff_t>(i) + 1),
                      std::make_move_iterator(impl.frames.end()));
    return;
  }
  if (!read_ok || !entry.conn->write_out(error)) impl.pending.drop(entry);
}

void DirectHost::handshake(int64_t now) {
  Impl& impl = *impl_;
  for (PendingConnection& entry : impl.pending.entries) {
    // Judging can empty an entry's `conn`, so sweep() follows the loop, and run() can later use
    // the connection of each entry it polls.
    if (entry.conn) judge(entry, now);
  }
  impl.pending.sweep(now);
}

void DirectHost::drop_friend_connection(int64_t now) {
  Impl& impl = *impl_;
  impl.friend_conn.reset();
  impl.stream.set_open(false, now);
  // Only a connected session starts the 30 s wait. After a "bye" the state is kGone already and
  // must stay so, or the host would wait for a guest that left.
  if (impl.state == kConnected) {
    impl.state = kReconnecting;
    impl.reconnect_deadline = now + kSessionKeptUs;
  }
}

void DirectHost::session_over() {
  Impl& impl = *impl_;
  impl.pending.friend_session_ended();
  impl.stream.reset();
  impl.session.clear();
  impl.via.clear();
  impl.state = kWaiting;
  impl.friend_gone = true;
  impl.resumes = 0;
  // What the game queued for the old guest must not reach the next one. `detail` is left alone, as
  // it tells why the session ended.
  impl.shared.drop_queued();
}

void DirectHost::keep_to_session() {
  keep_to_session_ = true;
  impl_->shared.waker.wake();
}

void DirectHost::friend_frames(int64_t now) {
  Impl& impl = *impl_;
  impl.frames.clear();
  std::string error;
  const bool read_ok = impl.friend_conn->read(impl.frames, error);
  std::vector<Framed::Frame> all = std::move(impl.carry);
  impl.carry.clear();
  // Carried frames came off the socket first, so they go ahead of the new ones. Frames cut before
  // a read failed are handled too, which lets a "bye" just before the close count.
  all.insert(all.end(), std::make_move_iterator(impl.frames.begin()), std::make_move_iterator(impl.frames.end()));
  bool bye = false;
  for (const Framed::Frame& frame : all) {
    // Any frame proves the friend is there, not just a "pong".
    impl.last_heard = now;
    if (frame.type == kStreamFrame) {
      impl.stream.on_message(frame.payload, now);
      continue;
    }
    const std::string_view text(reinterpret_cast<const char*>(frame.payload.data()), frame.payload.size());
    if (text == "bye") {
      impl.state = kGone;
      impl.detail = "Your friend left the race.";
      bye = true;
      break;
    }
    if (text == "ping" && impl.friend_conn) {
      impl.friend_conn->queue_text("pong");
    } else if (text == "pong" && impl.ping_sent >= 0) {
      impl.ping_ms = static_cast<double>(now - impl.ping_sent) / 1000.0;
      impl.ping_sent = -1;
    }
  }
  if (!read_ok || bye || now - impl.last_heard >= kSilenceUs) drop_friend_connection(now);
}

void DirectHost::run() {
  Impl& impl = *impl_;
  std::vector<PollItem> items;
  while (true) {
    const int64_t now = steady_now_us();
    if (stop_.load()) {
      if (impl.friend_conn) say_bye(*impl.friend_conn, now);
      return;
    }
    handshake(now);
    accept_new(now);
    impl.pending.release_held(now);
    std::optional<RaceSettings> fresh;
    {
      std::lock_guard lock(impl.shared.status_lock);
      // Swapping empties the request, so each one is applied once.
      fresh.swap(impl.shared.new_settings);
    }
    if (fresh) {
      impl.settings = *fresh;
      ++impl.settings_gen;
      // Without a connection nothing is sent, since the next welcome carries the current settings.
      // A guest welcomed earlier in this pass got the old generation and gets the new one here.
      if (impl.friend_conn) impl.friend_conn->queue_text(settings_text(impl.settings_gen, impl.settings.serialize()));
    }
    // The flag is cleared even when there is no connection, so an old request can't hit a later
    // one.
    if (drop_requested_.exchange(false) && impl.friend_conn) drop_friend_connection(now);
    if (impl.friend_conn) friend_frames(now);
    if (impl.state == kReconnecting && now >= impl.reconnect_deadline) {
      impl.state = kGone;
      impl.detail = "Your friend's connection was lost.";
    }
    // Comes after the steps above that can end the session and before the check below, which looks
    // for kWaiting.
    if (impl.state == kGone) session_over();
    if (keep_to_session_.load() && impl.state == kWaiting && listening_.load()) {
      // Kept to a session that is over: nobody new gets in. Connections already taken
      // are still answered, and told to ask for a new hosting.
      impl.listen4.close();
      impl.listen6.close();
      listening_ = false;
    }
    const int64_t batch_deadline = impl.batcher.step(impl.shared, now);
    if (!impl.batcher.taken.empty()) {
      // While the guest reconnects, messages still go into the stream and wait there. With no
      // session they are thrown away.
      if ((impl.state == kConnected || impl.state == kReconnecting) && !impl.stream.write(impl.batcher.taken, now)) {
        impl.state = kGone;
        impl.detail = "Your friend has been unreachable for too long.";
      }
      impl.batcher.taken.clear();
    }
    if (impl.friend_conn && now - impl.last_ping >= kPingEveryUs) {
      impl.friend_conn->queue_text("ping");
      impl.ping_sent = impl.last_ping = now;
    }
    // Ping and stream output are queued before write_out(), so they leave in this pass instead of
    // after the next sleep.
    impl.stream.tick(now);
    if (impl.friend_conn) {
      std::string error;
      if (!impl.friend_conn->write_out(error)) {
        drop_friend_connection(now);
      } else if (impl.friend_conn->stalled() || impl.friend_conn->stuck(now, kSilenceUs)) {
        // Asking for answers without reading them: the race can't go on.
        drop_friend_connection(now);
        // Set after the drop, which would otherwise leave kReconnecting; the next pass then ends
        // the session.
        impl.state = kGone;
        impl.detail = kStoppedReading;
      }
    }
    impl.shared.deliver(impl.stream);
    publish();

    int64_t deadline = now + 1'000'000;
    items.clear();
    const bool room = impl.pending.room(now);
    for (const Socket* listener : {&impl.listen4, &impl.listen6}) {
      // With no room the listeners are left out, as a connection that can't be taken yet would end
      // each wait at once.
      if (listener->fd >= 0 && room) items.push_back(PollItem{listener, true, false});
    }
    for (const PendingConnection& entry : impl.pending.entries) items.push_back(poll_item(*entry.conn));
    deadline = std::min(deadline, impl.pending.next_change(now));
    if (impl.friend_conn) {
      items.push_back(poll_item(*impl.friend_conn));
      deadline = std::min({deadline, impl.last_heard + kSilenceUs, impl.last_ping + kPingEveryUs});
    }
    if (impl.state == kReconnecting) deadline = std::min(deadline, impl.reconnect_deadline);
    if (impl.stream.ack_due >= 0) deadline = std::min(deadline, impl.stream.ack_due);
    // The stream has more to resend and the connection has taken everything, so the next pass
    // follows without a sleep.
    if (impl.stream.resend_waits && impl.friend_conn && !impl.friend_conn->has_unwritten()) deadline = now;
    if (batch_deadline >= 0) deadline = std::min(deadline, batch_deadline);
    wait_until(items, impl.shared.waker, deadline);
  }
}

}  // namespace zolta::net
