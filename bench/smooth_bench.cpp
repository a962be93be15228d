// smooth_bench: the smooth renderer on a fake game drawing as much as a busy game,
// shown at 60 Hz of emulated time. Prints host milliseconds and emulated cycles per
// replay, milliseconds per snapshot, and allocations per displayed frame after warm-up.
#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <new>
#include <string>

#include "bench/allocation_count.h"
#include "game/smooth_renderer.h"
#include "host/machine.h"

// Runs in three stages: 60 warm-up frames, 600 measured frames, then 200 snapshots timed on their
// own. The result is 1 if the folder can't be made or the boot fails; smoothing that turned itself
// off is printed but doesn't change the status.
int main() {
  namespace fs = std::filesystem;
  // mkdtemp writes the folder's final name over the six X's, so it needs a writable string of its
  // own.
  std::string dir_pattern = (fs::temp_directory_path() / "zolta-smooth-bench-XXXXXX").string();
  if (mkdtemp(dir_pattern.data()) == nullptr) return 1;
  const fs::path dir = dir_pattern;
  fs::create_directories(dir / "game");
  fs::create_directories(dir / "save");
  fs::copy_file(ZOLTA_SMOOTH_BENCH_GAME, dir / "game" / "ZOLTA.EXE");

  int status = 0;
  {
    // The block around the machine closes before remove_all, so the machine and the renderer are
    // destroyed while their folders still exist.
    zolta::host::MachineConfig config;
    config.game_dir = dir / "game";
    config.save_dir = dir / "save";
    config.cpu_hz = 140'000'000;
    zolta::host::Machine machine(config);
    std::string error;
    if (!machine.boot(error)) {
      std::fprintf(stderr, "smooth_bench: %s\n", error.c_str());
      status = 1;
    } else {
      zolta::game::SmoothRenderer smooth(machine, false);
      zolta::host::Ega::Frame frame;
      // Integer division gives 16,666,666 ns, so the 600 measured frames span just under ten
      // emulated seconds.
      constexpr uint64_t kFrameNs = 1'000'000'000 / 60;
      constexpr int kWarmUp = 60;
      constexpr int kFrames = 600;
      uint64_t made = 0;
      uint64_t allocations = 0;
      uint64_t replays_at_start = 0;
      double replay_ms_at_start = 0;
      uint64_t cycles_at_start = 0;
      for (int i = 0; i < kWarmUp + kFrames; ++i) {
        // The renderer's counters are running totals. Their values at the first measured frame are
        // subtracted later, which takes the warm-up out of the averages.
        if (i == kWarmUp) {
          replays_at_start = smooth.display_frames();
          replay_ms_at_start = smooth.replay_ms();
          cycles_at_start = smooth.scratch_cpu().cycles;
        }
        machine.run_for(kFrameNs);
        // Read after run_for, so that allocations made while the machine emulates the game don't
        // count as the renderer's.
        const uint64_t before = zolta::bench::allocations();
        const bool ok = smooth.render(machine.emulated_ns(), frame);
        if (i >= kWarmUp) {
          allocations += zolta::bench::allocations() - before;
          made += ok ? 1 : 0;
        }
      }
      const uint64_t replays = smooth.display_frames() - replays_at_start;
      const uint64_t game_frames = smooth.game_frames();
      const auto start = std::chrono::steady_clock::now();
      constexpr int kSnapshots = 200;
      // The machine doesn't run between these calls, so all 200 snapshots are taken at the same
      // point of the game and their mean is the cost of one.
      for (int i = 0; i < kSnapshots; ++i) smooth.capture_frame();
      const double snapshot_ms =
          std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() / kSnapshots;
      std::printf("displayed frames: %d at 60 Hz, %llu in-between pictures, %llu game frames\n", kFrames,
                  static_cast<unsigned long long>(made), static_cast<unsigned long long>(game_frames));
      // With no replay in the measured part there is nothing to average, and the divisions below
      // would be by zero.
      if (replays > 0) {
        std::printf("replay: %.3f ms host, %.0f emulated cycles\n",
                    (smooth.replay_ms() - replay_ms_at_start) / static_cast<double>(replays),
                    static_cast<double>(smooth.scratch_cpu().cycles - cycles_at_start) / static_cast<double>(replays));
      }
      std::printf("snapshot: %.3f ms per game frame\n", snapshot_ms);
      std::printf("allocations per displayed frame: %.2f\n", static_cast<double>(allocations) / kFrames);
      if (smooth.disabled()) std::printf("smoothing turned off: %s\n", smooth.disabled_reason().c_str());
    }
  }
  // The error_code form doesn't throw, so a folder that can't be removed leaves the benchmark's
  // status as it is.
  std::error_code ec;
  fs::remove_all(dir, ec);
  return status;
}
