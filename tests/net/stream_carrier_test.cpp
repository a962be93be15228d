// Two reliable streams over a simulated carrier that loses, duplicates,
// reorders and cuts messages, and breaks now and then.
#include <gtest/gtest.h>

#include <deque>
#include <random>
#include <vector>

#include "net/peer_stream.h"

namespace zolta::net {
namespace {

// Each byte depends on its position, so lost, repeated or swapped data shows up as a mismatch. The
// salt only shifts the sequence: position 0 with salt 77 gives the same byte as position 66 with
// salt 11.
uint8_t pattern(uint64_t position, uint32_t salt) {
  uint64_t x = (position + salt) * 0x9E3779B97F4A7C15ull;
  return static_cast<uint8_t>(x >> 37);
}

// Chances from 0 to 1, rolled separately for each message, so one message can be cut, delayed and
// duplicated at once.
struct Faults {
  double loss = 0, duplicate = 0, reorder = 0, cut = 0;
};

// One direction of the carrier: messages in flight with their arrival times.
struct Lane {
  struct InFlight {
    int64_t at;
    std::vector<uint8_t> bytes;
  };
  std::deque<InFlight> flight;
};

// Time moves only when a test advances `now`. Whatever a stream sends lands in a lane and waits
// there until deliver() finds it due. The send callbacks capture `this`, so a copied or moved
// simulation would still feed the lanes of the first one.
class Simulation {
 public:
  Simulation(Faults faults, uint32_t seed) : faults_(faults), rng_(seed) {
    a.send = [this](std::span<const uint8_t> m) { put(to_b_, m); };
    b.send = [this](std::span<const uint8_t> m) { put(to_a_, m); };
  }

  // Starts the a-to-b direction at stream offset `offset` on both sides.
  void start_at(uint64_t offset) {
    // The sender's three offsets and the receiver's one must agree, so this belongs before the
    // first write. The b-to-a direction stays at 0.
    a.stream.acked = a.stream.sent = offset;
    a.sent_high = offset;
    b.stream.received = offset;
  }

  void deliver() {
    // Replies that b sends while taking its messages are due at least 2000 us later, so they never
    // reach a within the same call.
    deliver(to_b_, b);
    deliver(to_a_, a);
  }

  void break_carrier() {
    // The lanes are emptied after both ends are closed, so everything in flight up to then is
    // lost.
    a.set_open(false, now);
    b.set_open(false, now);
    to_a_.flight.clear();
    to_b_.flight.clear();
  }

  void restore_carrier() {
    a.set_open(true, now);
    b.set_open(true, now);
    a.resume(now);
    b.resume(now);
  }

  PeerStream a, b;
  // With steps of 1000 us, the wrap comes after 2,000 steps.
  int64_t now = (int64_t{1} << 32) - 2'000'000;  // the 32-bit microsecond clock wraps during the run

 private:
  void put(Lane& lane, std::span<const uint8_t> message) {
    std::uniform_real_distribution<double> roll(0, 1);
    if (roll(rng_) < faults_.loss) return;
    std::vector<uint8_t> bytes(message.begin(), message.end());
    // The cut length runs from 0 to the full size, so an empty message can arrive too.
    if (roll(rng_) < faults_.cut) bytes.resize(std::uniform_int_distribution<size_t>(0, bytes.size())(rng_));
    int64_t delay = 2000;
    // A message delayed by 5000 extra arrives 7000 after sending, behind one sent 4000 later
    // without extra delay, which arrives at 6000.
    if (roll(rng_) < faults_.reorder) delay += std::uniform_int_distribution<int64_t>(1, 6000)(rng_);
    const int copies = roll(rng_) < faults_.duplicate ? 2 : 1;
    for (int i = 0; i < copies; ++i) lane.flight.push_back({now + delay + i * 1500, bytes});
  }

  void deliver(Lane& lane, PeerStream& to) {
    // Arrival order follows arrival time; messages due now go in that order.
    std::stable_sort(lane.flight.begin(), lane.flight.end(),
                     [](const Lane::InFlight& x, const Lane::InFlight& y) { return x.at < y.at; });
    while (!lane.flight.empty() && lane.flight.front().at <= now) {
      const auto message = std::move(lane.flight.front().bytes);
      lane.flight.pop_front();
      to.on_message(message, now);
    }
  }

  Faults faults_;
  std::mt19937 rng_;
  Lane to_a_, to_b_;
};

// Writes a pattern into a stream as far as it takes it, and checks what arrives.
struct Direction {
  uint64_t total;
  uint32_t salt;
  uint64_t written = 0;
  uint64_t checked = 0;
  bool intact = true;

  void write(PeerStream& from, int64_t now, std::mt19937& rng) {
    while (written < total) {
      const uint64_t n = std::min<uint64_t>(total - written, std::uniform_int_distribution<uint64_t>(1, 9000)(rng));
      std::vector<uint8_t> bytes(n);
      for (uint64_t i = 0; i < n; ++i) bytes[i] = pattern(written + i, salt);
      // A refused chunk leaves `written` unchanged, so the next call produces the same positions
      // again, perhaps in a chunk of another size.
      if (!from.write(bytes, now)) return;
      written += n;
    }
  }

  void check(PeerStream& to) {
    std::vector<uint8_t> got;
    to.take_received(got);
    for (uint8_t byte : got) {
      // Bytes beyond `total` count as damage too, which catches data delivered twice at the end.
      if (checked >= total || byte != pattern(checked, salt)) intact = false;
      ++checked;
    }
  }

  bool done() const { return checked == total; }
};

struct CarrierRun {
  const char* name;
  Faults faults;
  uint64_t a_to_b;
  uint64_t b_to_a;
  uint64_t start_offset;
  uint32_t seed;
};

class NetLossyCarrier : public testing::TestWithParam<CarrierRun> {};

TEST_P(NetLossyCarrier, CarriesEveryByteIntactAndInOrder) {
  const CarrierRun run = GetParam();
  Simulation sim(run.faults, run.seed);
  sim.start_at(run.start_offset);
  std::mt19937 rng(run.seed + 1);
  Direction forward{run.a_to_b, 11}, backward{run.b_to_a, 77};
  sim.a.set_open(true, sim.now);
  sim.b.set_open(true, sim.now);
  int breaks = 0;
  int64_t down_until = -1;
  for (int step = 0; step < 400'000 && !(forward.done() && backward.done()); ++step) {
    sim.now += 1000;
    // Restoring comes before the check for a new break. Breaks start at steps 50, 1550, 3050 and
    // so on, and each lasts 30 steps; writing goes on meanwhile.
    if (down_until >= 0 && sim.now >= down_until) {
      sim.restore_carrier();
      down_until = -1;
    }
    if (step % 1500 == 50 && down_until < 0) {  // the carrier breaks every 1.5 s
      sim.break_carrier();
      down_until = sim.now + 30'000;
      ++breaks;
    }
    forward.write(sim.a, sim.now, rng);
    backward.write(sim.b, sim.now, rng);
    sim.deliver();
    sim.a.tick(sim.now);
    sim.b.tick(sim.now);
    forward.check(sim.b);
    backward.check(sim.a);
    ASSERT_TRUE(forward.intact && backward.intact) << "step " << step;
  }
  EXPECT_TRUE(forward.done()) << forward.checked << " of " << forward.total;
  EXPECT_TRUE(backward.done()) << backward.checked << " of " << backward.total;
  EXPECT_GT(breaks, 0);
  EXPECT_EQ(sim.b.stream.received, run.start_offset + run.a_to_b);
  // `bytes_sent` counts each stream byte once; repeats go to `bytes_resent`.
  EXPECT_EQ(sim.a.bytes_sent, run.a_to_b);
  EXPECT_EQ(sim.b.bytes_received, run.a_to_b);
  if (run.faults.loss > 0) {
    EXPECT_GT(sim.a.bytes_resent, 0u);
  }
  EXPECT_GE(sim.a.rtt_samples, 1u);
}

// The second run starts 3,000,000 bytes below 2^32 and carries 10,000,000, so its offsets outgrow
// 32 bits on the way. The third crosses 2^33 after 1,000,000 bytes and has breaks as its only
// fault.
INSTANTIATE_TEST_SUITE_P(
    Runs, NetLossyCarrier,
    testing::Values(CarrierRun{"Faults", {0.005, 0.01, 0.01, 0.005}, 10'000'000, 1'000'000, 0, 1},
                    CarrierRun{"FaultsPast4GiB", {0.005, 0.01, 0.01, 0.005}, 10'000'000, 300'000,
                               (uint64_t{1} << 32) - 3'000'000, 2},
                    CarrierRun{"BreaksOnlyPast8GiB", {0, 0, 0, 0}, 3'000'000, 3'000'000, (uint64_t{1} << 33) - 1'000'000, 3}),
    [](const testing::TestParamInfo<CarrierRun>& run_info) { return std::string(run_info.param.name); });

TEST(NetSlowReader, PeerResendsWhatDidNotFitOnceTheReaderTakesIt) {
  Simulation sim({}, 5);
  sim.a.set_open(true, sim.now);
  sim.b.set_open(true, sim.now);
  std::mt19937 rng(6);
  Direction forward{3'000'000, 3};
  int step = 0;
  for (; step < 3000; ++step) {  // b takes nothing for three seconds
    sim.now += 1000;
    forward.write(sim.a, sim.now, rng);
    sim.deliver();
    sim.a.tick(sim.now);
    sim.b.tick(sim.now);
  }
  // The unread data must stop exactly at the limit: less would waste room, more would break the
  // bound.
  EXPECT_EQ(sim.b.received_bytes.size(), PeerStream::kMaxUntakenBytes);
  EXPECT_LT(forward.written, forward.total);  // a's buffer is full and waits
  // `step` carries on from 3000. Each check now empties b's buffer, and the transfer can finish
  // only if a learns of the new room and sends again what b had to turn away.
  for (; step < 100'000 && !forward.done(); ++step) {
    sim.now += 1000;
    forward.write(sim.a, sim.now, rng);
    sim.deliver();
    sim.a.tick(sim.now);
    sim.b.tick(sim.now);
    forward.check(sim.b);
    ASSERT_TRUE(forward.intact);
  }
  EXPECT_TRUE(forward.done());
}

}  // namespace
}  // namespace zolta::net
