#include "net/direct_pending.h"

#include <algorithm>

#include "net/direct_guard.h"

namespace zolta::net {

std::ptrdiff_t PendingConnections::make_way(const SocketAddress& source, int64_t now) const {
  std::ptrdiff_t oldest_same = -1, oldest_old = -1;
  size_t same = 0;
  for (size_t i = 0; i < entries.size(); ++i) {
    const PendingConnection& entry = entries[i];
    if (!entry.conn) return static_cast<std::ptrdiff_t>(i);  // already ended: its place is free
    if (entry.source == source) {
      ++same;
      if (oldest_same < 0 || entry.accepted_at < entries[static_cast<size_t>(oldest_same)].accepted_at) {
        oldest_same = static_cast<std::ptrdiff_t>(i);
      }
    }
    if (now - entry.accepted_at >= kKeptAtLeastUs &&
        (oldest_old < 0 || entry.accepted_at < entries[static_cast<size_t>(oldest_old)].accepted_at)) {
      oldest_old = static_cast<std::ptrdiff_t>(i);
    }
  }
  // A source that has its share already makes way for itself, however young.
  if (same >= kMaxPerSource) return oldest_same;
  return entries.size() >= kMaxPending ? oldest_old : static_cast<std::ptrdiff_t>(entries.size());
}

bool PendingConnections::room(int64_t now) const {
  if (entries.size() < kMaxPending) return true;
  return std::any_of(entries.begin(), entries.end(), [&](const PendingConnection& entry) {
    return !entry.conn || now - entry.accepted_at >= kKeptAtLeastUs;
  });
}

void PendingConnections::accept_from(Socket& listener, int64_t now,
                                     const std::function<void(PendingConnection&)>& greet) {
  for (int taken = 0; listener.fd >= 0 && taken < kAcceptsPerPass && room(now); ++taken) {
    SocketAddress peer;
    Socket socket = listener.accept(&peer);
    if (socket.fd < 0) return;
    PendingConnection entry;
    entry.conn = std::make_unique<Framed>(std::move(socket));
    entry.conn->read_limit = kMaxHelloBytes;
    entry.source = direct_source(peer);
    entry.accepted_at = now;
    entry.deadline = now + kHelloWindowUs;
    greet(entry);
    const std::ptrdiff_t place = make_way(entry.source, now);
    if (place < 0) {  // room() found a place, so this does not happen
      count_drop(entry);
      continue;
    }
    if (static_cast<size_t>(place) == entries.size()) {
      entries.push_back(std::move(entry));
      continue;
    }
    PendingConnection& old = entries[static_cast<size_t>(place)];
    if (old.conn && !old.refused) count_drop(old);
    old = std::move(entry);
  }
}

void PendingConnections::drop(PendingConnection& entry) {
  if (entry.conn && !entry.refused) count_drop(entry);
  entry.conn.reset();
}

void PendingConnections::count_drop(const PendingConnection& entry) {
  if (friend_source_ && entry.source == *friend_source_) {
    held_.push_back(entry.accepted_at);
  } else {
    ++dropped;
  }
}

void PendingConnections::friend_session(const SocketAddress& source) {
  if (friend_source_ && source != *friend_source_) friend_session_ended();
  friend_source_ = source;
}

void PendingConnections::friend_resumed() { held_.clear(); }

void PendingConnections::friend_session_ended() {
  dropped += held_.size();
  held_.clear();
  friend_source_.reset();
}

void PendingConnections::release_held(int64_t now) {
  const auto old = std::remove_if(held_.begin(), held_.end(), [&](int64_t at) { return now - at >= kHeldUs; });
  dropped += static_cast<uint64_t>(held_.end() - old);
  held_.erase(old, held_.end());
}

void PendingConnections::sweep(int64_t now) {
  for (PendingConnection& entry : entries) {
    if (!entry.conn) continue;
    const bool silent_too_long = !entry.heard && now - entry.accepted_at >= kFirstBytesUs;
    if (now >= entry.deadline || silent_too_long || (entry.refused && !entry.conn->has_unwritten())) drop(entry);
  }
  std::erase_if(entries, [](const PendingConnection& entry) { return !entry.conn; });
}

int64_t PendingConnections::next_change(int64_t now) const {
  int64_t at = now + 1'000'000;
  for (const PendingConnection& entry : entries) {
    at = std::min(at, entry.deadline);
    if (!entry.heard) at = std::min(at, entry.accepted_at + kFirstBytesUs);
    const int64_t gives_way = entry.accepted_at + kKeptAtLeastUs;
    if (entries.size() >= kMaxPending && gives_way > now) at = std::min(at, gives_way);
  }
  return at;
}

}  // namespace zolta::net
