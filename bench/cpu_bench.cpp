// cpu_bench: runs a fixed game-like instruction mix on a bare CPU, without hooks
// and with a few thousand watches installed away from the executed code, and
// prints emulated cycles and instructions per second.
//
//   cpu_bench [mix.bin [cycles per run]]
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <vector>

#include "host/cpu.h"

namespace {

using zolta::host::Cpu;
using zolta::host::IoBus;
using zolta::host::Memory;

class NullBus : public IoBus {
 public:
  uint8_t in8(uint16_t) override { return 0xFF; }
  void out8(uint16_t, uint8_t) override {}
};

constexpr uint16_t kCodeSegment = 0x1000;
constexpr uint32_t kCodeBase = kCodeSegment * 16;

uint32_t passes(const Memory& memory, uint32_t passes_offset) {
  const auto* p = memory.data.data() + kCodeBase + passes_offset;
  return static_cast<uint32_t>(p[0] | p[1] << 8 | p[2] << 16 | p[3] << 24);
}

void load(Cpu& cpu, Memory& memory, const std::vector<uint8_t>& image) {
  std::fill(memory.data.begin(), memory.data.end(), 0);
  std::copy(image.begin(), image.end(), memory.data.begin() + kCodeBase);
  cpu.reset();
  cpu.regs.cs = kCodeSegment;
  cpu.regs.ip = 0;
}

// The instructions of one outer pass, counted by single steps (a suspended
// string instruction leaves IP where it was and counts once).
uint64_t instructions_per_pass(Cpu& cpu, Memory& memory, const std::vector<uint8_t>& image, uint32_t passes_offset) {
  load(cpu, memory, image);
  while (passes(memory, passes_offset) == 0) cpu.run(1);
  uint64_t count = 0;
  while (passes(memory, passes_offset) == 1) {
    const uint16_t ip = cpu.regs.ip;
    const uint16_t cs = cpu.regs.cs;
    cpu.run(1);
    if (cpu.regs.ip != ip || cpu.regs.cs != cs) ++count;
  }
  return count;
}

struct Figures {
  double seconds;
  uint64_t cycles;
  uint64_t instructions;
};

Figures measure(Cpu& cpu, Memory& memory, const std::vector<uint8_t>& image, uint32_t passes_offset,
                uint64_t per_pass, uint64_t budget) {
  load(cpu, memory, image);
  const uint64_t cycles_before = cpu.cycles;
  const auto start = std::chrono::steady_clock::now();
  for (uint64_t done = 0; done < budget; done += 1'000'000) cpu.run(1'000'000);
  const auto stop = std::chrono::steady_clock::now();
  return {std::chrono::duration<double>(stop - start).count(), cpu.cycles - cycles_before,
          passes(memory, passes_offset) * per_pass};
}

void print(const char* label, const Figures& f) {
  std::printf("%-34s %8.1f M cycles/s  %8.1f M instructions/s  (%.2f s)\n", label, f.cycles / f.seconds / 1e6,
              f.instructions / f.seconds / 1e6, f.seconds);
}

}  // namespace

int main(int argc, char** argv) {
  const char* path = argc > 1 ? argv[1] : ZOLTA_CPU_BENCH_MIX;
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "cpu_bench: cannot open %s\n", path);
    return 1;
  }
  const std::vector<uint8_t> image((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The mix keeps its pass counter at the offset stored in its last two bytes.
  const uint32_t passes_offset = image[image.size() - 2] | image[image.size() - 1] << 8;
  const uint64_t budget = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 1'000'000'000ULL;

  Memory memory;
  NullBus bus;
  Cpu cpu(memory, bus);
  const uint64_t per_pass = instructions_per_pass(cpu, memory, image, passes_offset);
  std::printf("mix: %llu instructions per pass, %llu cycles per run\n", static_cast<unsigned long long>(per_pass),
              static_cast<unsigned long long>(budget));

  // A few thousand watches spread over memory that the mix never executes.
  std::mt19937 rng(2026);
  std::vector<uint32_t> addresses;
  for (int i = 0; i < 4000; ++i) addresses.push_back(0x40000 + rng() % 0x60000);

  // The two set-ups take turns, and the best of three runs counts for each, so that
  // a busy machine disturbs the comparison less.
  Figures bare{1e30, 0, 0};
  Figures watched{1e30, 0, 0};
  for (int round = 0; round < 3; ++round) {
    const Figures b = measure(cpu, memory, image, passes_offset, per_pass, budget);
    if (b.seconds < bare.seconds) bare = b;
    std::vector<uint64_t> ids;
    for (uint32_t address : addresses) ids.push_back(cpu.add_watch(address, [](Cpu& c) { c.stop = true; }));
    const Figures w = measure(cpu, memory, image, passes_offset, per_pass, budget);
    if (w.seconds < watched.seconds) watched = w;
    for (uint64_t id : ids) cpu.remove_watch(id);
  }
  print("no hooks", bare);
  print("4000 watches away from the code", watched);
  std::printf("watches cost %.1f%% of the speed\n",
              100.0 * (1.0 - (watched.instructions / watched.seconds) / (bare.instructions / bare.seconds)));
  return 0;
}
