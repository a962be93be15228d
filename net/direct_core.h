// What the two ends of a direct race share: the state other threads touch
// (byte queues, published status) and the helpers of the link's own thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "net/address.h"
#include "net/batching.h"
#include "net/direct_framed.h"
#include "net/link_status.h"
#include "net/peer_stream.h"
#include "net/race_settings.h"
#include "net/socket.h"

namespace zolta::net {

// One link's state shared between its thread and the rest of the program.
// Three locks, never held together and each only for a copy or a swap.
struct Shared {
  // Received bytes that wait unread beyond this stay in the reliable stream,
  // whose window then holds the peer back.
  static constexpr size_t kMaxUnread = 1'048'576;

  std::mutex out_lock;
  std::vector<uint8_t> out;
  int64_t first_queued = 0;
  int64_t last_queued = 0;

  std::mutex in_lock;
  std::vector<uint8_t> in;
  size_t in_read = 0;

  mutable std::mutex status_lock;
  LinkStatus status;
  std::optional<RaceSettings> settings;
  std::optional<RaceSettings> new_settings;  // host: handed over, not yet applied
  std::string joined_via;                    // host
  std::optional<SocketAddress> endpoint;     // guest
  std::string suggestion;                    // guest

  Waker waker;
  std::atomic<uint64_t> wakes{0};  // wake-ups by send, for measuring

  // Queues game bytes; wakes the link's thread only for the first of a burst.
  void send(std::span<const uint8_t> bytes, int64_t now);
  size_t receive(std::span<uint8_t> buffer);
  // Moves the stream's in-order bytes to `in` while little waits unread.
  void deliver(PeerStream& stream);
  void drop_queued();

 private:
  std::vector<uint8_t> delivered_;  // the link thread's scratch
};

// Why a link ends whose peer keeps sending but stopped reading what it asked for.
inline constexpr const char* kStoppedReading = "The other side stopped reading.";

int64_t steady_now_us();
// `bytes` bytes from the system's random source as hex text: nonces and session
// names, which a stranger must not tell from the ones it saw before.
std::string random_hex(int bytes);
// The direct links' stream settings; `carrier` queues one 'B' frame.
void configure_stream(PeerStream& stream, std::function<void(std::span<const uint8_t>)> carrier);

// The link thread's side of batching.
struct Batcher {
  Batching batching;
  int64_t last_flush = INT64_MIN / 4;
  std::vector<uint8_t> taken;
  // Takes the queued bytes when due (or 4096 or more wait) into `taken`;
  // returns the batching deadline, -1 when there is none.
  int64_t step(Shared& shared, int64_t now);
};

// Sleeps in wait_sockets until `deadline_us` (at most 1 s), woken early by
// the waker or by any of `items`.
void wait_until(std::vector<PollItem>& items, Waker& waker, int64_t deadline_us);
// The goodbye: "bye" and at most 0.5 s from `pass_start` to write it all out.
void say_bye(Framed& conn, int64_t pass_start);
// A poll entry for a framed connection: read, and write while bytes wait.
PollItem poll_item(const Framed& conn);

}  // namespace zolta::net
