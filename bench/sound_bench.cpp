// The game sound's costs: nanoseconds per sound watch handler (the handlers run inside
// the emulated CPU's loop), the game audio mixer's speed on speaker-only audio as a
// multiple of real time, the allocations of a block once the first is done, and the
// effect backends' speed (sound_bench_backends.cpp).
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <new>
#include <vector>

#include "bench/allocation_count.h"
#include "host/machine.h"
#include "sound/game_audio.h"

void bench_pc98_music();  // sound_bench_pc98.cpp

// Declared outside the unnamed namespace: inside it the name would be local to this file and
// wouldn't link to the definition in sound_bench_backends.cpp.
void bench_backends();

namespace {

using zolta::game::Sfx;
using zolta::game::SoundEvent;
using zolta::game::SoundEvents;
using Clock = std::chrono::steady_clock;

// No program is booted in this benchmark, so these bytes are put into memory by hand. main does it
// before it makes SoundEvents and GameAudio on the machine.
void identify(zolta::host::Machine& machine) {
  const uint8_t fingerprint[6] = {0x2E, 0x80, 0x3E, 0x77, 0x92, 0x00};
  for (uint32_t i = 0; i < 6; ++i) machine.memory.write8(0x493CE + i, fingerprint[i]);
  machine.memory.write8(0x49307, 1);
}

// Times a million calls, including the std::function call and the draining. The queue is emptied
// after the first call and then after every 1024th, 977 times in all, so events don't pile up over
// the run.
double ns_per_call(const std::function<void()>& handler, SoundEvents& events, std::vector<SoundEvent>& drain) {
  constexpr int kCalls = 1'000'000;
  const auto t0 = Clock::now();
  for (int i = 0; i < kCalls; ++i) {
    handler();
    if ((i & 1023) == 0) {
      drain.clear();
      events.take(drain);
    }
  }
  return std::chrono::duration<double, std::nano>(Clock::now() - t0).count() / kCalls;
}

}  // namespace

int main() {
  zolta::host::Machine machine{zolta::host::MachineConfig{}};
  identify(machine);
  // Puts the stack top at linear address 0x1100 * 16 + 0x0FF0 = 0x11FF0.
  machine.cpu.regs.ss = 0x1100;
  machine.cpu.regs.sp = 0x0FF0;

  {
    SoundEvents events(machine);
    std::vector<SoundEvent> drain;
    drain.reserve(4096);
    struct Handler {
      const char* name;
      std::function<void()> call;
    };
    // Odd calls pass 0x927E and even ones 0x9292, so each call names another sequence than the
    // call before. The next handler passes one value throughout, which times the repeated case.
    int n = 0;
    // The handlers share one SoundEvents and run in this order, so each starts from the state the
    // one before left behind.
    const Handler handlers[] = {
        {"play (skid/siren alternating)",
         [&] {
           machine.cpu.regs.ax = (++n & 1) ? 0x927E : 0x9292;
           events.on_play();
         }},
        {"play (same sequence again)", [&] {
           machine.cpu.regs.ax = 0x92A6;
           events.on_play();
         }},
        {"stop", [&] { events.on_stop(); }},
        {"noise start", [&] { events.on_noise(true, false); }},
        {"frame", [&] { events.on_frame(); }},
        {"countdown", [&] { events.on_countdown(); }},
        {"held states", [&] { events.update_held(); }},
        {"cue", [&] { events.cue(Sfx::splash); }},
    };
    std::printf("Sound watch handlers (ns per call):\n");
    for (const Handler& h : handlers) std::printf("  %-30s %7.1f\n", h.name, ns_per_call(h.call, events, drain));
  }

  // Speaker-only audio: effects on the speaker, music off, a tune and a crash per second.
  zolta::sound::GameAudio audio(machine, 48000, {false, nullptr, true, nullptr, nullptr});
  constexpr int kBlock = 800;  // 1/60 s
  // 36,000 blocks of 1/60 s, ten minutes of sound.
  constexpr int kBlocks = 60 * 600;
  std::vector<int16_t> speaker(kBlock);
  // A square wave: 55 samples low, 55 high, so a period of 110 samples or about 436 Hz at 48 kHz.
  for (int i = 0; i < kBlock; ++i) speaker[static_cast<size_t>(i)] = static_cast<int16_t>((i / 55) % 2 ? 4000 : -4000);
  std::vector<float> out;
  uint64_t start_ns = 0;
  // Sixty blocks make a second: the tune is on for blocks 0 to 29, and the crash gets its start
  // and its end in block 40. Events are pushed before render, so that the same block can take them
  // up.
  const auto block = [&](int b) {
    if (b % 60 == 0) audio.events().push(Sfx::title_tune, true);
    if (b % 60 == 30) audio.events().push(Sfx::title_tune, false);
    if (b % 60 == 40) {
      audio.events().push(Sfx::crash, true);
      audio.events().push(Sfx::crash, false);
    }
    audio.render(start_ns, speaker, out);
    // Multiplies before dividing: 800 / 48000 on its own would be 0 in integers. A block advances
    // the time by 16,666,666 ns.
    start_ns += 1'000'000'000ull * kBlock / 48000;
    // The CPU never runs here, so its clock is moved by hand to keep up with the sound, at 12
    // cycles per microsecond.
    machine.cpu.cycles = start_ns * 12 / 1000;
  };
  // The first block runs untimed, so that one-time set-up such as sizing the output stays out of
  // the figures. That is why the loop starts at 1 and the divisors are kBlocks - 1.
  block(0);
  const long before = zolta::bench::allocations();
  const auto t0 = Clock::now();
  for (int b = 1; b < kBlocks; ++b) block(b);
  const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
  const long allocations = zolta::bench::allocations() - before;
  const double audio_s = static_cast<double>(kBlocks - 1) * kBlock / 48000.0;
  std::printf("GameAudio::render, speaker only, %d-sample blocks: %.0f x real time (%.1f s of sound in %.3f s)\n",
              kBlock, audio_s / seconds, audio_s, seconds);
  std::printf("Allocations per block after the first: %.3f (%ld in %d blocks)\n",
              static_cast<double>(allocations) / (kBlocks - 1), allocations, kBlocks - 1);
  bench_backends();
  bench_pc98_music();
  return 0;
}
