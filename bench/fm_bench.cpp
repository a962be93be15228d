// Seconds of FM chip output rendered at 48000 Hz per second of wall time, for the
// YM2203 at each fidelity and the YM3812, with every channel playing.
#include <time.h>

#include <chrono>
#include <cstdio>
#include <vector>

#include "sound/fm_chip.h"

namespace {

using zolta::sound::FmChip;

void ym2203_music(FmChip& chip) {
  // Three FM channels in different algorithms with feedback, all operators keyed.
  for (int ch = 0; ch < 3; ++ch) {
    for (int op = 0; op < 4; ++op) {
      const int base = ch + 4 * op;
      chip.write(static_cast<uint8_t>(0x30 + base), static_cast<uint8_t>(0x10 * op + 1 + op));
      chip.write(static_cast<uint8_t>(0x40 + base), static_cast<uint8_t>(op == 3 ? 0 : 20));
      chip.write(static_cast<uint8_t>(0x50 + base), 0x5F);
      chip.write(static_cast<uint8_t>(0x60 + base), 0x05);
      chip.write(static_cast<uint8_t>(0x70 + base), 0x02);
      chip.write(static_cast<uint8_t>(0x80 + base), 0x27);
    }
    chip.write(static_cast<uint8_t>(0xB0 + ch), static_cast<uint8_t>(0x30 | (ch * 3)));
    chip.write(static_cast<uint8_t>(0xA4 + ch), static_cast<uint8_t>(4 << 3 | 2));
    chip.write(static_cast<uint8_t>(0xA0 + ch), static_cast<uint8_t>(0x10 + 0x40 * ch));
    chip.write(0x28, static_cast<uint8_t>(0xF0 | ch));
  }
  // Three SSG channels: two tones, one with noise, one on the envelope.
  const uint8_t ssg[][2] = {{0x00, 0x1C}, {0x01, 0x01}, {0x02, 0xE0}, {0x04, 0x70}, {0x06, 0x08},
                            {0x07, 0x30}, {0x08, 0x0F}, {0x09, 0x0C}, {0x0A, 0x10}, {0x0B, 0x40},
                            {0x0D, 0x0E}};
  for (const auto& w : ssg) chip.write(w[0], w[1]);
  // Timer A running, as a music driver keeps it.
  chip.write(0x24, 0xF0);
  chip.write(0x27, 0x15);
}

void ym3812_effects(FmChip& chip) {
  chip.write(0x01, 0x20);
  const uint8_t slots[9] = {0x00, 0x01, 0x02, 0x08, 0x09, 0x0A, 0x10, 0x11, 0x12};
  for (int ch = 0; ch < 9; ++ch) {
    for (int op = 0; op < 2; ++op) {
      const uint8_t s = static_cast<uint8_t>(slots[ch] + 3 * op);
      chip.write(static_cast<uint8_t>(0x20 + s), 0x21);
      chip.write(static_cast<uint8_t>(0x40 + s), static_cast<uint8_t>(op ? 0 : 16));
      chip.write(static_cast<uint8_t>(0x60 + s), 0xF4);
      chip.write(static_cast<uint8_t>(0x80 + s), 0x37);
    }
    chip.write(static_cast<uint8_t>(0xC0 + ch), 0x0C);
    chip.write(static_cast<uint8_t>(0xA0 + ch), static_cast<uint8_t>(0x40 + 16 * ch));
    chip.write(static_cast<uint8_t>(0xB0 + ch), 0x32);
  }
  chip.write(0x02, 0x80);
  chip.write(0x04, 0x01);
}

double thread_cpu_seconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + ts.tv_nsec * 1e-9;
}

struct Factors {
  double wall;  // seconds of sound per second of wall time
  double cpu;   // per second of this thread's CPU time (steadier on a busy machine)
};

Factors real_time_factor(FmChip& chip, double audio_seconds) {
  constexpr int kRate = 48000;
  constexpr int kBlock = 512;
  std::vector<float> buffer(kBlock);
  const long total = static_cast<long>(audio_seconds * kRate);
  const auto start = std::chrono::steady_clock::now();
  const double cpu_start = thread_cpu_seconds();
  for (long done = 0; done < total; done += kBlock) chip.render(buffer.data(), kBlock);
  const double cpu = thread_cpu_seconds() - cpu_start;
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  volatile float sink = buffer[kBlock - 1];
  (void)sink;
  return {audio_seconds / wall, audio_seconds / cpu};
}

}  // namespace

int main() {
  struct Run {
    const char* name;
    FmChip::Type type;
    FmChip::Fidelity fidelity;
  };
  const Run runs[] = {
      {"YM2203 fidelity max (clock/4)", FmChip::Type::YM2203, FmChip::Fidelity::max},
      {"YM2203 fidelity medium (clock/12)", FmChip::Type::YM2203, FmChip::Fidelity::medium},
      {"YM2203 fidelity min (clock/24)", FmChip::Type::YM2203, FmChip::Fidelity::min},
      {"YM3812", FmChip::Type::YM3812, FmChip::Fidelity::max},
  };
  std::printf("FM chip rendering at 48000 Hz, 60 s of audio each, one core\n");
  for (const Run& r : runs) {
    FmChip chip(r.type, 48000, 0, r.fidelity);
    if (r.type == FmChip::Type::YM2203) ym2203_music(chip);
    else ym3812_effects(chip);
    const Factors f = real_time_factor(chip, 60.0);
    std::printf("%-34s %7.1f x real time by the wall clock, %7.1f x by CPU time (native rate %u Hz)\n", r.name,
                f.wall, f.cpu, chip.native_rate());
  }
  return 0;
}
