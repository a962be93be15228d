#include "net/direct_core.h"

#include <algorithm>
#include <chrono>
#include <cstring>

#include "net/system_random.h"

namespace zolta::net {

void Shared::send(std::span<const uint8_t> bytes, int64_t now) {
  bool was_empty = false;
  {
    std::lock_guard lock(out_lock);
    was_empty = out.empty();
    if (was_empty) first_queued = now;
    last_queued = now;
    out.insert(out.end(), bytes.begin(), bytes.end());
  }
  if (was_empty) {
    wakes.fetch_add(1, std::memory_order_relaxed);
    waker.wake();
  }
}

size_t Shared::receive(std::span<uint8_t> buffer) {
  std::lock_guard lock(in_lock);
  const size_t n = std::min(buffer.size(), in.size() - in_read);
  if (n > 0) std::memcpy(buffer.data(), in.data() + in_read, n);
  in_read += n;
  if (in_read == in.size()) {
    in.clear();
    in_read = 0;
  }
  return n;
}

void Shared::deliver(PeerStream& stream) {
  {
    std::lock_guard lock(in_lock);
    if (in.size() - in_read >= kMaxUnread) return;
  }
  delivered_.clear();
  stream.take_received(delivered_);
  if (delivered_.empty()) return;
  std::lock_guard lock(in_lock);
  in.insert(in.end(), delivered_.begin(), delivered_.end());
}

void Shared::drop_queued() {
  std::lock_guard lock(out_lock);
  out.clear();
}

int64_t steady_now_us() {
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

std::string random_hex(int bytes) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::vector<uint8_t> drawn(static_cast<size_t>(std::max(bytes, 0)));
  system_random_bytes(drawn);
  std::string text;
  for (const uint8_t byte : drawn) {
    text += kHex[byte >> 4];
    text += kHex[byte & 15];
  }
  return text;
}

void configure_stream(PeerStream& stream, std::function<void(std::span<const uint8_t>)> carrier) {
  stream.chunk = 1024;
  stream.buffer_size = 262'144;
  stream.ack_delay = 100'000;
  stream.resend_interval = 300'000;
  stream.send = std::move(carrier);
}

int64_t Batcher::step(Shared& shared, int64_t now) {
  std::lock_guard lock(shared.out_lock);
  if (shared.out.empty()) return -1;
  const int64_t due = batching.due(shared.first_queued, shared.last_queued, last_flush);
  if (now < due && shared.out.size() < 4096) return due;
  taken.swap(shared.out);
  last_flush = now;
  return -1;
}

void wait_until(std::vector<PollItem>& items, Waker& waker, int64_t deadline_us) {
  const int64_t left_us = deadline_us - steady_now_us();
  const int64_t ms = std::clamp<int64_t>((left_us + 999) / 1000, 0, 1000);
  wait_sockets(items, &waker, static_cast<int32_t>(ms));
}

void say_bye(Framed& conn, int64_t pass_start) {
  conn.queue_text("bye");
  std::string error;
  while (true) {
    if (!conn.write_out(error) || !conn.has_unwritten()) return;
    if (steady_now_us() - pass_start >= 500'000) return;
    PollItem item{&conn.socket, false, true};
    wait_sockets(std::span<PollItem>(&item, 1), nullptr, 10);
  }
}

PollItem poll_item(const Framed& conn) { return PollItem{&conn.socket, true, conn.has_unwritten()}; }

}  // namespace zolta::net
