// The connections a direct host accepted and has not judged yet. None of them
// can keep a newcomer out: few per source, a short time to say anything, and
// the oldest makes room when all places are taken.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "net/address.h"
#include "net/direct_framed.h"
#include "net/socket.h"

namespace zolta::net {

struct PendingConnection {
  std::unique_ptr<Framed> conn;
  SocketAddress source;  // direct_source of the peer
  std::string nonce;     // the host nonce of its challenge
  int64_t accepted_at = 0;
  int64_t deadline = 0;  // the end of its time to say hello, or of its refusal's writing
  bool heard = false;    // it sent at least one byte
  bool refused = false;
};

class PendingConnections {
 public:
  static constexpr size_t kMaxPending = 32;
  static constexpr size_t kMaxPerSource = 4;
  // New connections taken from one listener in one pass.
  static constexpr int kAcceptsPerPass = 16;
  // From the accept: the first byte must come within 3 s, the whole hello within 8 s.
  static constexpr int64_t kFirstBytesUs = 3'000'000;
  static constexpr int64_t kHelloWindowUs = 8'000'000;
  // A connection this young is never put out for a newcomer: time for its hello to come.
  static constexpr int64_t kKeptAtLeastUs = 1'000'000;
  // What a connection may send before its hello is judged; a real hello is a few hundred bytes.
  static constexpr size_t kMaxHelloBytes = 4096;

  // Accepts what waits on `listener`, making room where needed (see above);
  // `greet` readies each new one (its nonce and challenge).
  void accept_from(Socket& listener, int64_t now, const std::function<void(PendingConnection&)>& greet);
  // Whether a newcomer could be taken now.
  bool room(int64_t now) const;
  // The earliest moment anything changes by time alone: a deadline, or an entry
  // growing old enough to make room; `now` + 1 s when nothing does.
  int64_t next_change(int64_t now) const;
  // Closes an entry without an answer: counted as dropped, or held (see below).
  void drop(PendingConnection& entry);
  // Ends each entry whose time ran out, then removes the ended ones.
  void sweep(int64_t now);

  // The friend's source while its session lives: the host may have been unable to
  // answer for a while (stopped, or starved of time), and the friend's own redials of
  // that while are then closed before their hello. Such drops from that source are held
  // back: a resume of the session shows they were the friend's and forgets them; the
  // session's end, or kHeldUs without a resume, counts them as dropped.
  static constexpr int64_t kHeldUs = 30'000'000;
  void friend_session(const SocketAddress& source);
  void friend_resumed();
  void friend_session_ended();
  // Counts the held drops that were accepted kHeldUs or more before `now`.
  void release_held(int64_t now);

  std::vector<PendingConnection> entries;
  uint64_t dropped = 0;  // closed before their hello was judged, and not the friend's

 private:
  // One entry closed before its hello was judged.
  void count_drop(const PendingConnection& entry);
  // The entry to put out for a newcomer from `source`, or none (-1).
  std::ptrdiff_t make_way(const SocketAddress& source, int64_t now) const;

  std::optional<SocketAddress> friend_source_;
  std::vector<int64_t> held_;  // when each held drop was accepted
};

}  // namespace zolta::net
