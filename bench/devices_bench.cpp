// Host time that the timer and the PC speaker cost per emulated second on a
// 140 MHz emulated PC, driven the way the machine drives them, at timer
// frequencies from 18 Hz to 600 kHz. The cost must not grow with the frequency:
// the program exits with 1 when the most expensive speaker tone costs more than
// 1.5 times the cheapest.
#include <algorithm>
#include <ctime>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "host/clock.h"
#include "host/pit.h"
#include "host/speaker.h"

namespace {

using zolta::host::kNever;
using zolta::host::kPitHz;
using zolta::host::Pit;
using zolta::host::scale_floor;
using zolta::host::Speaker;

constexpr uint64_t kCpuHz = 140'000'000;
constexpr int kAudioRate = 48000;
constexpr uint64_t kSeconds = 10;
constexpr uint64_t kFramesPerSecond = 60;              // the race loop runs the PC a frame at a time
constexpr uint64_t kSoundChangeCycles = kCpuHz / 200;  // the game retunes its engine sound 200 times a second

// CPU time of this thread in ns: steadier than the wall clock on a busy machine.
double thread_ns() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) * 1e9 + static_cast<double>(ts.tv_nsec);
}

uint64_t pit_now(uint64_t cycle) { return scale_floor(cycle, kPitHz, kCpuHz); }
uint64_t cycle_of_pit(uint64_t tick) { return tick == kNever ? kNever : scale_floor(tick, kCpuHz, kPitHz) + 1; }

struct Run {
  double ms_per_second = 0;  // host ms per emulated second
  uint64_t irqs = 0;         // IRQ 0 per emulated second
  uint64_t samples = 0;      // speaker samples per emulated second
};

void load(Pit& pit, Speaker& speaker, bool data, int channel, uint8_t control, uint32_t reload, uint64_t tick) {
  pit.out8(0x43, static_cast<uint8_t>(channel << 6 | control), tick);
  speaker.update(tick, data, pit);
  pit.out8(static_cast<uint16_t>(0x40 + channel), static_cast<uint8_t>(reload & 0xFF), tick);
  speaker.update(tick, data, pit);
  pit.out8(static_cast<uint16_t>(0x40 + channel), static_cast<uint8_t>(reload >> 8 & 0xFF), tick);
  speaker.update(tick, data, pit);
}

// Emulated seconds of a PC whose counter 0 interrupts with reload0 and whose
// speaker plays counter 2's square wave (or is off), retuned between reload2 and
// reload2 + 1.
Run run(uint32_t reload0, uint32_t reload2, bool data) {
  Pit pit;
  Speaker speaker;
  std::vector<int16_t> samples;
  samples.reserve(4096);
  load(pit, speaker, data, 0, 0x36, reload0, 0);
  load(pit, speaker, data, 2, 0x36, reload2, 0);
  pit.set_gate2(true, 0);
  speaker.update(0, data, pit);

  const double begin = thread_ns();
  uint64_t cycle = 0;
  uint64_t irqs = 0;
  uint64_t total_samples = 0;
  uint64_t next_irq0 = pit.next_irq0_after(0);
  uint64_t next_change = kSoundChangeCycles;
  uint64_t status = 0;
  int toggle = 0;
  for (uint64_t frame = 1; frame <= kSeconds * kFramesPerSecond; ++frame) {
    const uint64_t target = scale_floor(frame, kCpuHz, kFramesPerSecond);
    while (cycle < target) {
      const uint64_t tick = pit_now(cycle);
      if (tick >= next_irq0) {
        ++irqs;
        next_irq0 = pit.next_irq0_after(tick);
      }
      if (cycle >= next_change) {
        toggle ^= 1;
        load(pit, speaker, data, 2, 0x36, reload2 + static_cast<uint32_t>(toggle), tick);
        status += pit.output(2, tick);  // the game reads port 61h as it goes
        next_change += kSoundChangeCycles;
      }
      // The CPU runs until the next event; the slice boundary is all that costs here.
      cycle = std::max(cycle + 1, std::min({cycle_of_pit(next_irq0), next_change, target}));
    }
    speaker.render(pit_now(cycle), kAudioRate, samples);
    total_samples += samples.size();
    samples.clear();
  }
  const double ms = (thread_ns() - begin) / 1e6;
  if (status == 0) std::printf("(counter 2's output never read high)\n");
  return {ms / kSeconds, irqs / kSeconds, total_samples / kSeconds};
}

// Host ns of one planning call for the next timer interrupt.
double ns_per_next_irq0() {
  Pit pit;
  pit.out8(0x43, 0x36, 0);
  pit.out8(0x40, 0x9C, 0);
  pit.out8(0x40, 0x2E, 0);
  constexpr int kCalls = 10'000'000;
  double best = 1e30;
  for (int round = 0; round < 5; ++round) {
    uint64_t tick = 0;
    const double begin = thread_ns();
    for (int i = 0; i < kCalls; ++i) tick = pit.next_irq0_after(tick + static_cast<uint64_t>(i & 7));
    const double ns = thread_ns() - begin;
    if (tick == 0) std::printf("(no tick)\n");
    best = std::min(best, ns / kCalls);
  }
  return best;
}

struct Config {
  const char* label;
  uint32_t reload0;
  uint32_t reload2;
  bool data;
  Run best;
};

// Every configuration once per round, keeping each one's cheapest run, so that a
// busy machine's slow patches spread over all of them alike.
void measure(std::vector<Config>& configs, int rounds) {
  for (Config& c : configs) c.best.ms_per_second = 1e30;
  for (int round = 0; round < rounds; ++round) {
    for (Config& c : configs) {
      const Run r = run(c.reload0, c.reload2, c.data);
      if (r.ms_per_second < c.best.ms_per_second) c.best = r;
    }
  }
}

}  // namespace

int main() {
  constexpr int kRounds = 7;
  std::printf("Timer and PC speaker per emulated second at %llu Hz (thread CPU time, best of %d, %llu s each)\n\n",
              static_cast<unsigned long long>(kCpuHz), kRounds, static_cast<unsigned long long>(kSeconds));
  std::vector<Config> tones = {
      {"   18.2 Hz", 0x10000, 65535, true, {}}, {"    100 Hz", 0x10000, 11932, true, {}},
      {"   1000 Hz", 0x10000, 1193, true, {}},  {"  10027 Hz", 0x10000, 119, true, {}},
      {"  99432 Hz", 0x10000, 12, true, {}},    {" 596591 Hz", 0x10000, 2, true, {}},
      {"  off     ", 0x10000, 1193, false, {}},
  };
  std::vector<Config> interrupts = {
      {"   18.2 Hz", 0x10000, 1193, true, {}},
      {"    100 Hz", 11932, 1193, true, {}},
      {"   1000 Hz", 1193, 1193, true, {}},
      {"  10027 Hz", 119, 1193, true, {}},
  };
  measure(tones, kRounds);
  measure(interrupts, kRounds);

  std::printf("speaker tone (counter 2)  host ms/s  samples/s\n");
  double cheapest = 1e30, dearest = 0;
  for (const Config& c : tones) {
    std::printf("%s %19.3f %10llu\n", c.label, c.best.ms_per_second, static_cast<unsigned long long>(c.best.samples));
    if (!c.data) continue;  // silence is cheaper by nature, not by frequency
    cheapest = std::min(cheapest, c.best.ms_per_second);
    dearest = std::max(dearest, c.best.ms_per_second);
  }
  std::printf("dearest / cheapest tone: %.2f\n\n", dearest / cheapest);

  std::printf("timer interrupt (counter 0)  IRQ0/s  host ms/s\n");
  for (const Config& c : interrupts) {
    std::printf("%s %24llu %10.3f\n", c.label, static_cast<unsigned long long>(c.best.irqs), c.best.ms_per_second);
  }
  std::printf("next_irq0_after: %.1f ns a call\n", ns_per_next_irq0());

  if (dearest > 1.5 * cheapest) {
    std::printf("FAIL: the speaker's cost grows with its frequency\n");
    return 1;
  }
  return 0;
}
