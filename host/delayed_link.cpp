// Lag, jitter and stalls in front of another link, reproducible from a seed.
#include "host/delayed_link.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace zolta::host {

DelayedLink::DelayedLink(SerialLink& inner_link, std::function<uint64_t()> clock, Options opts)
    : inner(inner_link), clock_ns(std::move(clock)), options(opts) {
  rng = static_cast<uint32_t>(options.seed);
  // The shifts and XORs in random() map zero to zero, so a zero state would repeat forever. Only
  // the low 32 bits of the seed count.
  if (rng == 0) rng = 1;
}

void DelayedLink::send(std::span<const uint8_t> bytes) { inner.send(bytes); }

bool DelayedLink::connected() const { return inner.connected(); }

uint32_t DelayedLink::random() {
  uint32_t x = rng;
  x ^= x << 13;
  x ^= x >> 17;
  x ^= x << 5;
  rng = x;
  return x;
}

// Draws from 0 to n inclusive, taking two generator steps, or none when n is 0. The largest n is
// handled apart because n + 1 would wrap to zero and divide by it.
uint64_t DelayedLink::uniform(uint64_t n) {
  if (n == 0) return 0;
  const uint64_t a = random();
  const uint64_t b = random();
  const uint64_t value = (a << 32) | b;
  return n == UINT64_MAX ? value : value % (n + 1);
}

size_t DelayedLink::in_flight() const { return queued_bytes_ - front_offset; }

void DelayedLink::take_arrival(std::vector<uint8_t> bytes, uint64_t now) {
  if (options.stall_rate > 0 && options.stall_ns != 0) {
    // Gaps are uniform from 0 to period, so doubling gives the wanted mean: a rate of 0.5 per
    // second yields a 4e9 ns period and gaps averaging 2 s.
    const uint64_t period = 2 * static_cast<uint64_t>(1e9 / options.stall_rate);
    bool start_stall = false;
    if (next_stall_ns == 0) {
      const uint64_t draw = uniform(period);
      next_stall_ns = now + draw;
      start_stall = draw == 0;
    } else {
      start_stall = now >= next_stall_ns;
    }
    if (start_stall) {
      stall_until_ns = now + uniform(options.stall_ns);
      next_stall_ns = now + uniform(period);
    }
  }
  uint64_t due = now + options.delay_ns + (options.jitter_ns != 0 ? uniform(options.jitter_ns) : 0);
  if (now < stall_until_ns) due = std::max(due, stall_until_ns + options.delay_ns);
  // Jitter may not reorder data: if the previous chunk is due at 180 and this one at 160, it also
  // waits until 180. receive() relies on this, as it tests only the front chunk.
  due = std::max(due, last_due_ns);
  last_due_ns = due;
  queued_bytes_ += bytes.size();
  queue.push_back({std::move(bytes), due});
}

size_t DelayedLink::receive(std::span<uint8_t> out) {
  const uint64_t now = clock_ns();
  std::array<uint8_t, 4096> buffer{};
  // A peer that floods faster than the port drains stays in the inner link.
  while (in_flight() < kMaxInFlight) {
    const size_t got = inner.receive(buffer);
    if (got == 0) break;
    take_arrival(std::vector<uint8_t>(buffer.begin(), buffer.begin() + static_cast<long>(got)), now);
  }

  size_t copied = 0;
  while (copied < out.size() && !queue.empty() && now >= queue.front().due_ns) {
    auto& front = queue.front();
    const size_t count = std::min(front.bytes.size() - front_offset, out.size() - copied);
    std::memcpy(out.data() + copied, front.bytes.data() + front_offset, count);
    copied += count;
    front_offset += count;
    if (front_offset == front.bytes.size()) {
      // The front chunk counts in full until it is used up, while in_flight() subtracts
      // front_offset, so both must change together here.
      queued_bytes_ -= front.bytes.size();
      queue.pop_front();
      front_offset = 0;
    }
  }
  return copied;
}

}  // namespace zolta::host
