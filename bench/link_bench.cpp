// What the race pays for a direct link on loopback: ns per one-byte send and
// per receive, wake-ups of the link's thread per burst of 1000 one-byte sends
// (aim 1), heap allocations in receive (aim 0), a one-byte round trip and the
// throughput in MB/s; then the online link's figures (link_bench_online.cpp).
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <thread>
#include <utility>
#include <vector>

#include "link_bench.h"
#include "net/direct_core.h"
#include "net/direct_host.h"
#include "net/direct_join.h"

namespace {

// Allocations made by the thread that measures (the link threads' own don't count).
thread_local bool t_counting = false;
thread_local uint64_t t_allocations = 0;

}  // namespace

void* operator new(size_t size) {
  if (t_counting) ++t_allocations;
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }

void count_allocations(bool on) { t_counting = on; }
uint64_t take_allocations() { return std::exchange(t_allocations, 0); }

namespace {

using namespace zolta::net;
using zolta::bench::Clock;
using zolta::bench::ns_since;
using zolta::bench::wait_for;

// The link thread's loop as the links run it (batching, then a planned wait),
// counting the wake-ups by send and the thread's passes per burst of sends.
std::pair<double, double> wakeups_per_burst() {
  Shared shared;
  Batcher batcher;
  std::atomic<bool> stop{false};
  std::atomic<uint64_t> passes{0}, taken{0};
  std::thread thread([&] {
    std::vector<PollItem> none;
    while (!stop) {
      const int64_t now = steady_now_us();
      const int64_t deadline = batcher.step(shared, now);
      taken += batcher.taken.size();
      batcher.taken.clear();
      wait_until(none, shared.waker, deadline >= 0 ? deadline : now + 1'000'000);
      ++passes;
    }
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  constexpr int kBursts = 50;
  const uint8_t byte = 1;
  uint64_t total = 0;
  const uint64_t wakes_before = shared.wakes;
  for (int burst = 0; burst < kBursts; ++burst) {
    const uint64_t before = passes;
    for (int i = 0; i < 1000; ++i) shared.send(std::span<const uint8_t>(&byte, 1), steady_now_us());
    wait_for([&] { return taken == static_cast<uint64_t>(burst + 1) * 1000; }, 2000);
    std::this_thread::sleep_for(std::chrono::milliseconds(15));
    total += passes - before;
  }
  stop = true;
  shared.waker.wake();
  thread.join();
  return {static_cast<double>(shared.wakes - wakes_before) / kBursts, static_cast<double>(total) / kBursts};
}

}  // namespace

int main() {
  DirectHostOptions host_options;
  host_options.port = 0;
  host_options.loopback_only = true;
  std::string error;
  auto host = DirectHost::start(host_options, error);
  if (!host) {
    std::printf("no host: %s\n", error.c_str());
    return 1;
  }
  host->allow("code", "bench");
  DirectJoinOptions join_options;
  join_options.key = "bench";
  join_options.endpoints = {SocketAddress::ipv4(0x7F000001, host->port())};
  auto guest = DirectJoin::start(join_options);
  if (!wait_for([&] { return guest->connected() && host->connected(); }, 5000)) {
    std::printf("no connection\n");
    return 1;
  }

  // ns per one-byte send, in rounds that stay within the reliable buffer.
  constexpr int kSends = 100'000;
  constexpr int kRounds = 10;
  const uint8_t byte = 7;
  std::vector<uint8_t> sink(kSends);
  double send_total_ns = 0, receive_total_ns = 0;
  uint64_t receive_allocations = 0;
  size_t read = 0;
  uint8_t one = 0;
  for (int round = 0; round < kRounds; ++round) {
    auto start = Clock::now();
    for (int i = 0; i < kSends; ++i) guest->send(std::span<const uint8_t>(&byte, 1));
    send_total_ns += ns_since(start);
    // Once everything has arrived: ns per one-byte receive and its allocations.
    const uint64_t want = static_cast<uint64_t>(round + 1) * kSends;
    if (!wait_for([&] { return host->status().bytes_received >= want; }, 10'000)) {
      const auto h = host->status(), g = guest->status();
      std::printf("stalled: host %d %llu guest %d %llu %s\n", static_cast<int>(h.state), static_cast<unsigned long long>(h.bytes_received), static_cast<int>(g.state), static_cast<unsigned long long>(g.bytes_sent), g.detail.c_str());
      return 1;
    }
    // Past the delayed acknowledgement, so the next round finds the buffer empty.
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    t_counting = true;
    start = Clock::now();
    for (int i = 0; i < kSends; ++i) read += host->receive(std::span<uint8_t>(&one, 1));
    receive_total_ns += ns_since(start);
    t_counting = false;
    receive_allocations += t_allocations;
    t_allocations = 0;
  }
  const double send_ns = send_total_ns / (kSends * kRounds);
  const double receive_ns = receive_total_ns / (kSends * kRounds);

  // One byte there and back, echoed by the host.
  constexpr int kTrips = 50;
  double trip_total_ns = 0;
  for (int i = 0; i < kTrips; ++i) {
    const auto start = Clock::now();
    guest->send(std::span<const uint8_t>(&byte, 1));
    wait_for([&] { return host->receive(std::span<uint8_t>(&one, 1)) == 1; }, 2000);
    host->send(std::span<const uint8_t>(&one, 1));
    wait_for([&] { return guest->receive(std::span<uint8_t>(&one, 1)) == 1; }, 2000);
    trip_total_ns += ns_since(start);
  }

  // Throughput: both ways at once for 3 s in 4 KiB sends, reading as it goes
  // (each side's data carries its acknowledgements; a side sending alone waits
  // for the 100 ms delayed acknowledgement, and its 256 KiB send buffer then
  // bounds what may wait unacknowledged).
  constexpr size_t kInFlight = 65'536;
  std::vector<uint8_t> block(4096, 3), in(1 << 16);
  size_t sent_g = 0, sent_h = 0, got_g = 0, got_h = 0;
  const auto start = Clock::now();
  while (ns_since(start) < 3e9) {
    if (sent_g - got_h < kInFlight) {
      guest->send(block);
      sent_g += block.size();
    }
    if (sent_h - got_g < kInFlight) {
      host->send(block);
      sent_h += block.size();
    }
    const size_t n = host->receive(in);
    got_h += n;
    const size_t m = guest->receive(in);
    got_g += m;
    if (n == 0 && m == 0) std::this_thread::yield();
  }
  const size_t got = got_g + got_h;
  if (!guest->connected() || !host->connected()) std::printf("the link broke during the throughput run\n");
  const double mb_per_s = static_cast<double>(got) / 1e6 / (ns_since(start) / 1e9);

  const auto [wakeups, passes] = wakeups_per_burst();
  std::printf("send: %.1f ns per one-byte call\n", send_ns);
  std::printf("receive: %.1f ns per one-byte call (%zu bytes read)\n", receive_ns, read);
  std::printf("allocations in receive: %llu over %d calls (aim 0)\n",
              static_cast<unsigned long long>(receive_allocations), kSends * kRounds);
  std::printf("wake-ups per burst of 1000 one-byte sends: %.2f (aim 1); thread passes per burst: %.2f\n", wakeups,
              passes);
  std::printf("one-byte round trip: %.2f ms\n", trip_total_ns / kTrips / 1e6);
  std::printf("loopback throughput, both ways together: %.1f MB/s (%zu bytes)\n", mb_per_s, got);
  guest.reset();
  host.reset();
  return online_figures();
}
