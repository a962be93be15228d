// The PC-98 music's cost: seconds of music rendered per wall second (aim: 10 x real
// time) and the driver's emulated CPU cycles per second of music, on the stand-in driver.
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "sound/pc98_sound.h"

void bench_pc98_music() {
  std::ifstream file(ZOLTA_PC98_EXE, std::ios::binary);
  const std::vector<uint8_t> exe((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  std::string error;
  auto sound = zolta::sound::Pc98Sound::create(exe, 48000, error);
  if (!sound) {
    std::printf("PC-98 music: %s\n", error.c_str());
    return;
  }
  sound->play(zolta::sound::Pc98Song::loser);  // six tracks
  constexpr int kBlock = 800;                   // a race-loop pass at 60 Hz
  constexpr int kBlocks = 48000 * 20 / kBlock;  // 20 s of music
  std::vector<float> out(kBlock);
  const uint64_t cycles_before = sound->machine().cpu.cycles;
  const auto t0 = std::chrono::steady_clock::now();
  for (int b = 0; b < kBlocks; ++b) sound->render(out.data(), kBlock);
  const double wall_s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  const double music_s = static_cast<double>(kBlocks) * kBlock / 48000.0;
  const auto cycles = static_cast<double>(sound->machine().cpu.cycles - cycles_before);
  std::printf("PC-98 music, %d-sample blocks: %.1f s of music per wall second (%.1f s in %.3f s)\n", kBlock,
              music_s / wall_s, music_s, wall_s);
  std::printf("PC-98 driver: %.0f emulated cycles per second of music\n", cycles / music_s);
}
