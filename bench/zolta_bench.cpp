// zolta_bench: boots a game folder's ZOLTA.EXE headless in a Machine at a given clock
// and runs it as fast as the host allows until the program ends or a span of emulated
// time has passed; prints emulated cycles, instructions, wall seconds and the clock
// rate reached. Instructions are counted in a second, single-stepped run of the same span.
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

#include "host/machine.h"

namespace {

namespace fs = std::filesystem;
using zolta::host::Machine;
using zolta::host::MachineConfig;

// The timed run advances by at most about 10 ms of emulated time, then looks for an exit or a
// fatal stop and empties the sound samples.
constexpr uint64_t kSlice_ns = 10'000'000;

// main insists on exactly one of game and program. A program is then turned into a game folder, so
// boot reads game in both cases.
struct Options {
  fs::path game;
  fs::path program;
  uint64_t cpu_hz = 140'000'000;
  double seconds = 10.0;
  bool count = true;
};

constexpr char kUsage[] =
    "Usage: zolta_bench (--game DIR | --program FILE) [--cpu-hz N] [--seconds S] [--no-count]\n"
    "  runs DIR's ZOLTA.EXE (or the DOS program FILE) at N Hz (default 140000000) for S emulated\n"
    "  seconds (default 10) or until it exits; --no-count skips the single-stepped count of instructions\n";

// Returns 2 for a wrong command line, while a failed set-up or boot returns 1.
int usage(const char* message) {
  std::fprintf(stderr, "zolta_bench: %s\n%s", message, kUsage);
  return 2;
}

// errno is cleared first because strtoull sets it on overflow but never resets it. strtoull also
// accepts a minus sign and wraps the value round, hence the test of the first character. Text such
// as 12x fails as the end isn't reached. On failure out keeps its old value.
bool parse_u64(const char* text, uint64_t& out) {
  char* end = nullptr;
  errno = 0;
  const unsigned long long value = std::strtoull(text, &end, 10);
  if (errno != 0 || end == text || *end != '\0' || text[0] == '-' || value == 0) return false;
  out = value;
  return true;
}

// Written as !(value > 0.0) so that NaN is refused too. The upper limit refuses infinity and keeps
// the span at 1e15 ns or less, well inside 64 bits.
bool parse_seconds(const char* text, double& out) {
  char* end = nullptr;
  const double value = std::strtod(text, &end);
  if (end == text || *end != '\0' || !(value > 0.0) || value > 1e6) return false;
  out = value;
  return true;
}

// A save folder of its own under the system's temporary folder, removed afterwards.
class ScratchFolder {
 public:
  // On failure path_ stays empty; main checks for that, and the destructor then removes nothing.
  ScratchFolder() {
    std::string pattern = (fs::temp_directory_path() / "zolta-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~ScratchFolder() {
    // The error_code form keeps remove_all from throwing out of a destructor.
    std::error_code ec;
    if (!path_.empty()) fs::remove_all(path_, ec);
  }
  // A copy would remove the same folder a second time, perhaps while the other object still uses
  // it.
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// Both runs get their machine here, with the same settings and each with a save folder of its own,
// so that they can follow the same course. Returns null with the reason in error if the boot
// fails.
std::unique_ptr<Machine> boot(const Options& options, const fs::path& save, std::string& error) {
  MachineConfig config;
  config.game_dir = options.game;
  config.save_dir = save;
  config.cpu_hz = options.cpu_hz;
  config.fixed_clock = zolta::host::RealTime{};  // both runs see the same calendar
  auto machine = std::make_unique<Machine>(config);
  if (!machine->boot(error)) return nullptr;
  return machine;
}

bool running(const Machine& machine, uint64_t end_cycle) {
  return !machine.dos.exited && machine.fatal.empty() && machine.cpu.cycles < end_cycle;
}

// One instruction (or interrupt entry) per step; a halted CPU skips to the next event.
uint64_t count_instructions(Machine& machine, uint64_t end_cycle) {
  uint64_t instructions = 0;
  while (running(machine, end_cycle)) {
    // Read before the step, because the step itself can wake the CPU.
    const bool was_halted = machine.cpu.halted;
    machine.target_cycle = was_halted ? std::min(machine.next_event_cycle(), end_cycle) : machine.cpu.cycles + 1;
    // The target must lie at least one cycle ahead: with an event already due, the clock wouldn't
    // move and the loop wouldn't end.
    machine.target_cycle = std::max(machine.target_cycle, machine.cpu.cycles + 1);
    machine.run_for(0);
    // A step that began halted only passes time, so it isn't counted.
    if (!was_halted) ++instructions;
  }
  return instructions;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // Looked up for every argument but used only after the options without a value are dealt with,
    // so --no-count may come last.
    const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
    if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (arg == "--no-count") {
      options.count = false;
      continue;
    }
    if (value == nullptr) return usage(("missing value for " + arg).c_str());
    ++i;
    if (arg == "--game") {
      options.game = value;
    } else if (arg == "--program") {
      options.program = value;
    } else if (arg == "--cpu-hz") {
      if (!parse_u64(value, options.cpu_hz)) return usage("--cpu-hz takes a whole number of Hz above 0");
    } else if (arg == "--seconds") {
      if (!parse_seconds(value, options.seconds)) return usage("--seconds takes a number above 0");
    } else {
      return usage(("unknown option " + arg).c_str());
    }
  }
  // Equal means that both were given or neither was.
  if (options.game.empty() == options.program.empty()) return usage("give one of --game and --program");

  // Both folders are declared before the machine and so outlive it, as locals are destroyed in
  // reverse order.
  ScratchFolder save;
  ScratchFolder program_game;
  if (save.path().empty() || program_game.path().empty()) {
    std::fprintf(stderr, "zolta_bench: can't make a temporary folder\n");
    return 1;
  }
  if (!options.program.empty()) {
    // The program runs as the game folder's ZOLTA.EXE of a folder of its own.
    std::error_code ec;
    fs::copy_file(options.program, program_game.path() / "ZOLTA.EXE", ec);
    if (ec) {
      std::fprintf(stderr, "zolta_bench: can't copy %s: %s\n", options.program.string().c_str(), ec.message().c_str());
      return 1;
    }
    // options.program keeps its value, so the report can name the user's file and not the
    // temporary copy.
    options.game = program_game.path();
  }
  std::string error;
  std::unique_ptr<Machine> machine = boot(options, save.path(), error);
  if (!machine) {
    std::fprintf(stderr, "zolta_bench: %s\n", error.c_str());
    return 1;
  }
  const uint64_t span_ns = static_cast<uint64_t>(options.seconds * 1e9);
  // If 10 s at 140 MHz is cycle 1,400,000,000, the run ends once the clock reaches 1,399,999,999.
  const uint64_t end_cycle = machine->cycle_at_ns(span_ns) - 1;

  const auto start = std::chrono::steady_clock::now();
  while (running(*machine, end_cycle)) {
    // The inner min stops the unsigned subtraction from wrapping once the clock is past the span,
    // and the + 1 keeps each request above zero. With 5 ms left, the slice is 5,000,001 ns.
    machine->run_for(std::min(kSlice_ns, span_ns - std::min(span_ns, machine->emulated_ns())) + 1);
    // Nothing here plays the sound; without this the samples would pile up over the whole run.
    machine->samples.clear();
  }
  const double wall_s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const uint64_t cycles = machine->cpu.cycles;
  const double emulated_s = static_cast<double>(machine->emulated_ns()) / 1e9;

  const fs::path& shown = options.program.empty() ? options.game : options.program;
  std::printf("game: %s at %llu Hz\n", shown.string().c_str(), static_cast<unsigned long long>(options.cpu_hz));
  if (machine->dos.exited)
    std::printf("end: the program exited with code %u\n", machine->dos.exit_code);
  else if (!machine->fatal.empty())
    std::printf("end: the program stopped: %s\n", machine->fatal.c_str());
  else
    std::printf("end: the time span passed\n");
  std::printf("emulated: %.3f s, %llu cycles\n", emulated_s, static_cast<unsigned long long>(cycles));
  std::printf("wall: %.3f s\n", wall_s);
  std::printf("rate: %.1f million cycles per wall second (%.2f x real time)\n", cycles / wall_s / 1e6,
              emulated_s / wall_s);
  if (!options.count) return 0;

  // A new, empty save folder, so that files written by the first run can't change the course of
  // the second.
  ScratchFolder count_save;
  std::unique_ptr<Machine> counter = boot(options, count_save.path(), error);
  if (!counter) {
    std::fprintf(stderr, "zolta_bench: %s\n", error.c_str());
    return 1;
  }
  // If the program ended early in the first run, the count stops at that run's last cycle and not
  // at the end of the span.
  const uint64_t instructions = count_instructions(*counter, std::min(end_cycle, cycles));
  // Divides by the first run's wall time, as single-stepping is slower and would spoil the rate.
  // The cycles per instruction include those spent halted.
  std::printf("instructions: %llu (%.1f million per wall second, %.2f cycles each)\n",
              static_cast<unsigned long long>(instructions), instructions / wall_s / 1e6,
              instructions > 0 ? static_cast<double>(cycles) / instructions : 0.0);
  return 0;
}
