// The programs run as a player runs them: a game folder holding a fake game and
// stand-ins of the other required files, a private preference folder, and the
// program run as a child process with its exit code and both output streams.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "assets/paths.h"
#include "support/files.h"
#include "support/process.h"
#include "support/shared_folder.h"
#include "support/temp_dir.h"
#include "support/wait.h"

namespace zolta::testing {

// A game folder at `game`: `exe` as ZOLTA.EXE and the other required files as small stand-ins.
inline void make_game_folder(const std::filesystem::path& game, const std::filesystem::path& exe) {
  std::filesystem::create_directories(game);
  for (std::string_view name : kRequiredGameFiles) write_text(game / std::string(name), name);
  std::filesystem::copy_file(exe, game / "ZOLTA.EXE", std::filesystem::copy_options::overwrite_existing);
}

// A temporary folder with Game/ (make_game_folder), home/ (HOME and XDG_DATA_HOME of the
// program, with home/runtime/ its XDG_RUNTIME_DIR, private as a desktop's is: where its
// invite channel listens) and the working folder run/.
struct ProgramFolder {
  explicit ProgramFolder(const std::filesystem::path& exe) {
    make_game_folder(game, exe);
    std::filesystem::create_directories(work);
    std::filesystem::create_directories(runtime);
    std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
  }

  std::filesystem::path preferences() const { return home / "ZOLTA2026"; }
  std::filesystem::path settings_file() const { return preferences() / "config" / "settings.ini"; }
  std::filesystem::path save_folder() const { return preferences() / "save"; }

  TempDir dir{"zolta-program"};
  std::filesystem::path game = dir / "Game";
  std::filesystem::path home = dir / "home";
  std::filesystem::path runtime = home / "runtime";  // not beside run/: tests walk the folders there
  std::filesystem::path work = dir / "run";
};

// The environment entries that give the program the folder's own per-user folders, and
// SDL's dummy audio.
inline std::vector<std::string> program_env(const ProgramFolder& folder) {
  return {"HOME=" + folder.home.string(), "XDG_DATA_HOME=" + folder.home.string(),
          "XDG_RUNTIME_DIR=" + folder.runtime.string(), "SDL_AUDIODRIVER=dummy"};
}

struct ProgramResult {
  int exit_code = -1;  // -1: killed or did not start
  bool timed_out = false;
  std::string out;
  std::string err;
};

// How the child sees the platform: the suite's X server, or no display at all with
// SDL's dummy video (a message box then fails at once instead of waiting for a click).
enum class Video { x11, dummy, none };

// Runs build/<program> in folder.work with the folder's private preference folder and
// SDL's dummy audio; kills it after `timeout` (by default only a hang: a busy machine
// can take long to run it). `env` (NAME=value) is set over all that. It runs as `user`
// (see run_as_user).
inline ProgramResult run_program(const ProgramFolder& folder, const std::vector<std::string>& args, Video video,
                                 std::chrono::seconds timeout = std::chrono::seconds(kHangBound_ms / 1000),
                                 const std::string& program = "zolta2026", const std::vector<std::string>& env = {},
                                 uid_t user = ::geteuid()) {
  RunOptions options;
  options.env = program_env(folder);
  options.unset_env = {"SDL_VIDEODRIVER", "SDL_RENDER_DRIVER"};
  if (video != Video::x11) options.unset_env.push_back("DISPLAY");
  if (video == Video::dummy) {
    options.env.push_back("SDL_VIDEODRIVER=dummy");
    options.env.push_back("SDL_RENDER_DRIVER=software");
  }
  options.env.insert(options.env.end(), env.begin(), env.end());
  options.cwd = folder.work;
  options.out_file = folder.dir / "stdout.txt";
  options.err_file = folder.dir / "stderr.txt";
  options.timeout_ms = static_cast<int>(std::chrono::milliseconds(timeout).count());
  std::vector<std::string> argv = {std::string(ZOLTA_BUILD_DIR) + "/" + program};
  argv.insert(argv.end(), args.begin(), args.end());
  const RunResult run = run_process(run_as_user(user, argv), options);
  ProgramResult result;
  result.exit_code = run.exit_code;
  result.timed_out = run.timed_out;
  result.out = read_text(options.out_file);
  result.err = read_text(options.err_file);
  return result;
}

// Runs the command line `argv` (as background_program makes it) to its end, killed only
// after a hang, with its standard output and error in out.txt and err.txt in `dir`
// rather than pipes (a copy it starts for an invite may hold on to them), read back
// into `out` and `err` once it has ended.
inline RunResult run_into_files(const std::vector<std::string>& argv, const std::filesystem::path& dir) {
  RunOptions options;
  options.timeout_ms = kHangBound_ms;
  options.out_file = dir / "out.txt";
  options.err_file = dir / "err.txt";
  RunResult result = run_process(argv, options);
  result.out = read_text(options.out_file);
  result.err = read_text(options.err_file);
  return result;
}

// The command line of build/zolta2026 (or another of the build's programs) kept running in
// the background (ChildProcess), set up as run_program sets it up on the suite's display.
inline std::vector<std::string> background_program(const ProgramFolder& folder,
                                                   const std::vector<std::string>& args,
                                                   const std::string& program = "zolta2026") {
  std::vector<std::string> argv = {"/usr/bin/env", "-u", "SDL_VIDEODRIVER", "-u", "SDL_RENDER_DRIVER",
                                   "-C",           folder.work.string()};
  const std::vector<std::string> env = program_env(folder);
  argv.insert(argv.end(), env.begin(), env.end());
  argv.push_back(std::string(ZOLTA_BUILD_DIR) + "/" + program);
  argv.insert(argv.end(), args.begin(), args.end());
  return argv;
}

// The command line `argv` run in a network namespace of its own that has only loopback
// (unshare): on no network.
inline std::vector<std::string> on_no_network(const std::vector<std::string>& argv) {
  std::vector<std::string> all = {find_program("unshare"), "--net", "--", "sh", "-c",
                                  "ip link set lo up && exec \"$@\"", "sh"};
  all.insert(all.end(), argv.begin(), argv.end());
  return all;
}

// `argv` (a command line under `env`, as background_program makes it) with the NAME=value
// `entries` set too, beside its others (after env's own options).
inline std::vector<std::string> with_env(std::vector<std::string> argv, const std::vector<std::string>& entries) {
  auto at = argv.begin() + 1;
  while (at != argv.end() && at->find('=') == std::string::npos) ++at;
  argv.insert(at, entries.begin(), entries.end());
  return argv;
}

// `argv` (as with_env takes it) with the test pad plugged in: each line written to the
// child's standard input presses a button ("a", "back", "up", ...), answered "Test pad:
// <name>" on its standard output once seen.
inline std::vector<std::string> with_test_pad(std::vector<std::string> argv) {
  return with_env(std::move(argv), {"ZOLTA_TEST_PAD=1"});
}

// The command line of build/zolta2026 without a window or display (so that an error box
// at the end waits for no click), on a race of its own with `player` as the name.
inline std::vector<std::string> headless_program(const ProgramFolder& folder, const std::string& player,
                                                 const std::vector<std::string>& args) {
  std::vector<std::string> argv = {"env", "-u", "DISPLAY"};
  const std::vector<std::string> env = program_env(folder);
  argv.insert(argv.end(), env.begin(), env.end());
  argv.insert(argv.end(), {"SDL_VIDEODRIVER=dummy", "SDL_RENDER_DRIVER=software",
                           std::string(ZOLTA_BUILD_DIR) + "/zolta2026", "--game", folder.game.string(),
                           "--no-launcher", "--player-name", player});
  argv.insert(argv.end(), args.begin(), args.end());
  return argv;
}

// `argv` (a command line under `env`) for a child whose resident memory a test measures.
// Under AddressSanitizer the child's freed blocks are handed back at once instead of
// held in the sanitizer's quarantine (256 MB), which would otherwise be what grows;
// without it, `argv` unchanged.
inline std::vector<std::string> with_own_memory(std::vector<std::string> argv) {
#if defined(__SANITIZE_ADDRESS__)
  const char* inherited = std::getenv("ASAN_OPTIONS");
  std::string options = inherited != nullptr && *inherited != '\0' ? std::string(inherited) + ":" : "";
  options += "quarantine_size_mb=0:thread_local_quarantine_size_kb=0";
  // Before env's first NAME=VALUE: its options (-u, -C) come first.
  auto at = argv.begin() + 1;
  while (at != argv.end() && at->find('=') == std::string::npos) ++at;
  argv.insert(at, "ASAN_OPTIONS=" + options);
#endif
  return argv;
}

// The port that a two-player host started with --link-listen 0 names in its log; 0 when
// it ends first (or hangs).
inline int wait_for_link_port(ChildProcess& host, const std::filesystem::path& log) {
  const std::string marker = "Two players: waiting for the other game on port ";
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kHangBound_ms);
  while (host.running() && std::chrono::steady_clock::now() < end) {
    const std::string text = read_text(log);
    const size_t at = text.find(marker);
    if (at != std::string::npos) return std::atoi(text.c_str() + at + marker.size());
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return 0;
}

// A 16-bit mono WAV file as the program writes it.
struct Wav {
  explicit Wav(const std::filesystem::path& file) : bytes(read_bytes(file)) {}
  uint32_t u32(size_t at) const {
    return static_cast<uint32_t>(bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16) |
           static_cast<uint32_t>(bytes[at + 3]) << 24;
  }
  uint16_t u16(size_t at) const { return static_cast<uint16_t>(bytes[at] | bytes[at + 1] << 8); }
  std::string text(size_t at) const {
    return std::string(bytes.begin() + static_cast<long>(at), bytes.begin() + static_cast<long>(at) + 4);
  }
  // A well-formed header of a 48000 Hz mono 16-bit file whose data fills the file.
  bool header_ok() const {
    return bytes.size() >= 44 && text(0) == "RIFF" && u32(4) == bytes.size() - 8 && text(8) == "WAVE" &&
           text(12) == "fmt " && u32(16) == 16 && u16(20) == 1 && u16(22) == 1 && u32(24) == 48000 &&
           u32(28) == 96000 && u16(32) == 2 && u16(34) == 16 && text(36) == "data" && u32(40) == bytes.size() - 44;
  }
  size_t samples() const { return bytes.size() < 44 ? 0 : (bytes.size() - 44) / 2; }
  int16_t sample(size_t i) const { return static_cast<int16_t>(u16(44 + 2 * i)); }
  double seconds() const { return static_cast<double>(samples()) / 48000.0; }

  Bytes bytes;
};

}  // namespace zolta::testing
