// idle_skip_bench: a game that waits for the EGA's retrace by polling its status port,
// run with and without the idle skip; prints the instructions and wall milliseconds
// per emulated second and the timer interrupts (IRQ 0) per second of each. Aim: at
// least 10 times fewer instructions with the skip, and the same IRQ 0 count.
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

#include "game/idle_skip.h"
#include "host/machine.h"

namespace {

namespace fs = std::filesystem;
using zolta::host::Machine;

constexpr uint64_t kSlice_ns = 10'000'000;

constexpr char kUsage[] =
    "Usage: idle_skip_bench [--cpu-hz N] [--seconds S]\n"
    "  runs the retrace-polling game at N Hz (default 140000000) for S emulated seconds\n"
    "  (default 5; instructions are counted over the first second)\n";

// A game folder with the polling game and a save folder, removed afterwards.
class ScratchFolder {
 public:
  ScratchFolder() {
    std::string pattern = (fs::temp_directory_path() / "zolta-idle-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) return;
    path_ = pattern;
    std::error_code ec;
    fs::create_directories(path_ / "Game", ec);
    fs::copy_file(ZOLTA_DRIVE_GAME, path_ / "Game" / "ZOLTA.EXE", ec);
    if (ec) path_.clear();
  }
  ~ScratchFolder() {
    std::error_code ec;
    if (!path_.empty()) fs::remove_all(path_, ec);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

struct Figures {
  double instructions_per_s = 0;
  double wall_ms_per_s = 0;
  double irq0_per_s = 0;
  uint64_t irq0 = 0;
};

std::unique_ptr<Machine> boot(const fs::path& folder, uint64_t cpu_hz, bool skip, uint64_t& irq0) {
  zolta::host::MachineConfig config;
  config.game_dir = folder / "Game";
  config.save_dir = folder / "save";
  config.cpu_hz = cpu_hz;
  config.fixed_clock = zolta::host::RealTime{};
  auto machine = std::make_unique<Machine>(config);
  std::string error;
  if (!machine->boot(error)) {
    std::fprintf(stderr, "idle_skip_bench: %s\n", error.c_str());
    return nullptr;
  }
  // Every IRQ 0 enters the BIOS's timer handler, vector 8.
  const auto& d = machine->memory.data;
  const uint32_t handler = ((static_cast<uint32_t>(d[0x22] | d[0x23] << 8)) << 4) + (d[0x20] | d[0x21] << 8);
  machine->cpu.add_watch(handler, [&irq0](zolta::host::Cpu&) { ++irq0; });
  if (skip) zolta::game::install_idle_skip(*machine);
  return machine;
}

bool running(const Machine& machine, uint64_t end_cycle) {
  return !machine.dos.exited && machine.fatal.empty() && machine.cpu.cycles < end_cycle;
}

bool measure(const fs::path& folder, uint64_t cpu_hz, double seconds, bool skip, Figures& out) {
  uint64_t irq0 = 0;
  std::unique_ptr<Machine> machine = boot(folder, cpu_hz, skip, irq0);
  if (!machine) return false;
  const auto span_ns = static_cast<uint64_t>(seconds * 1e9);
  const auto start = std::chrono::steady_clock::now();
  while (running(*machine, machine->cycle_at_ns(span_ns) - 1)) {
    machine->run_for(std::min(kSlice_ns, span_ns - std::min(span_ns, machine->emulated_ns())) + 1);
    machine->samples.clear();
  }
  const double wall_s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const double emulated_s = static_cast<double>(machine->emulated_ns()) / 1e9;
  out.wall_ms_per_s = wall_s * 1000 / emulated_s;
  out.irq0 = irq0;
  out.irq0_per_s = static_cast<double>(irq0) / emulated_s;

  // Instructions over the first emulated second, one step at a time.
  uint64_t counted_irq0 = 0;
  std::unique_ptr<Machine> counter = boot(folder, cpu_hz, skip, counted_irq0);
  if (!counter) return false;
  const uint64_t end_cycle = counter->cycle_at_ns(std::min<uint64_t>(span_ns, 1'000'000'000)) - 1;
  uint64_t instructions = 0;
  while (running(*counter, end_cycle)) {
    counter->target_cycle = counter->cpu.cycles + 1;
    counter->run_for(0);
    counter->samples.clear();
    ++instructions;
  }
  out.instructions_per_s = static_cast<double>(instructions) / (static_cast<double>(counter->emulated_ns()) / 1e9);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  uint64_t cpu_hz = 140'000'000;
  double seconds = 5;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (i + 1 >= argc) {
      std::fprintf(stderr, "idle_skip_bench: missing value for %s\n%s", arg.c_str(), kUsage);
      return 2;
    }
    const char* value = argv[++i];
    char* end = nullptr;
    if (arg == "--cpu-hz") {
      cpu_hz = std::strtoull(value, &end, 10);
      if (end == value || *end != '\0' || cpu_hz == 0 || value[0] == '-') {
        std::fprintf(stderr, "idle_skip_bench: --cpu-hz takes a whole number of Hz above 0\n");
        return 2;
      }
    } else if (arg == "--seconds") {
      seconds = std::strtod(value, &end);
      if (end == value || *end != '\0' || !(seconds > 0) || seconds > 1e5) {
        std::fprintf(stderr, "idle_skip_bench: --seconds takes a number above 0\n");
        return 2;
      }
    } else {
      std::fprintf(stderr, "idle_skip_bench: unknown option %s\n%s", arg.c_str(), kUsage);
      return 2;
    }
  }

  ScratchFolder folder;
  if (folder.path().empty()) {
    std::fprintf(stderr, "idle_skip_bench: can't set up a game folder with %s\n", ZOLTA_DRIVE_GAME);
    return 1;
  }
  Figures off;
  Figures on;
  if (!measure(folder.path(), cpu_hz, seconds, false, off) || !measure(folder.path(), cpu_hz, seconds, true, on)) {
    return 1;
  }
  std::printf("retrace-polling game at %llu Hz, %.1f emulated seconds\n", static_cast<unsigned long long>(cpu_hz),
              seconds);
  for (const auto& [name, f] : {std::pair<const char*, const Figures&>{"without the skip", off}, {"with the skip", on}}) {
    std::printf("%-17s %12.0f instructions per emulated second, %8.2f wall ms per emulated second, %.2f IRQ 0 per second (%llu)\n",
                name, f.instructions_per_s, f.wall_ms_per_s, f.irq0_per_s, static_cast<unsigned long long>(f.irq0));
  }
  std::printf("instructions: %.1f times fewer with the skip (aim: at least 10); IRQ 0: %s\n",
              on.instructions_per_s > 0 ? off.instructions_per_s / on.instructions_per_s : 0.0,
              on.irq0 == off.irq0 ? "the same count" : "DIFFERENT counts");
  return 0;
}
