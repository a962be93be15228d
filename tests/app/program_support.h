// Helpers of the tests that run zolta2026 itself: a game folder holding a fake game
// and stand-ins of the other required files, a private preference folder, and the
// program run as a child process with its exit code and both output streams.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "assets/paths.h"
#include "test_support.h"

extern char** environ;

namespace zolta::testing {

inline std::vector<uint8_t> read_bytes(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline std::string read_text(const std::filesystem::path& file) {
  const std::vector<uint8_t> bytes = read_bytes(file);
  return std::string(bytes.begin(), bytes.end());
}

inline void write_bytes(const std::filesystem::path& file, const std::vector<uint8_t>& bytes) {
  std::filesystem::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A temporary folder with Game/ (ZOLTA.EXE and the other required files as small
// stand-ins), home/ (HOME and XDG_DATA_HOME of the program) and the working folder run/.
struct ProgramFolder {
  explicit ProgramFolder(const std::filesystem::path& exe) {
    std::filesystem::create_directories(game);
    std::filesystem::create_directories(home);
    std::filesystem::create_directories(work);
    for (std::string_view name : kRequiredGameFiles) {
      const std::string text(name);
      write_bytes(game / text, std::vector<uint8_t>(text.begin(), text.end()));
    }
    std::filesystem::copy_file(exe, game / "ZOLTA.EXE", std::filesystem::copy_options::overwrite_existing);
  }

  std::filesystem::path settings_file() const { return home / "ZOLTA2026" / "config" / "settings.ini"; }
  std::filesystem::path save_folder() const { return home / "ZOLTA2026" / "save"; }

  TempDir dir;
  std::filesystem::path game = dir / "Game";
  std::filesystem::path home = dir / "home";
  std::filesystem::path work = dir / "run";
};

struct ProgramResult {
  int exit_code = -1;  // -1: killed or did not start
  bool timed_out = false;
  std::string out;
  std::string err;
};

// How the child sees the platform: the suite's X server, or no display at all with
// SDL's dummy video (a message box then fails at once instead of waiting for a click).
enum class Video { x11, dummy, none };

// Runs zolta2026 in folder.work with the folder's private preference folder and SDL's
// dummy audio; kills it after timeout.
inline ProgramResult run_program(const ProgramFolder& folder, const std::vector<std::string>& args, Video video,
                                 std::chrono::seconds timeout = std::chrono::seconds(60)) {
  std::map<std::string, std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    const size_t eq = entry.find('=');
    if (eq != std::string::npos) env[entry.substr(0, eq)] = entry.substr(eq + 1);
  }
  env["HOME"] = folder.home.string();
  env["XDG_DATA_HOME"] = folder.home.string();
  env["SDL_AUDIODRIVER"] = "dummy";
  env.erase("SDL_VIDEODRIVER");
  env.erase("SDL_RENDER_DRIVER");
  if (video != Video::x11) env.erase("DISPLAY");
  if (video == Video::dummy) {
    env["SDL_VIDEODRIVER"] = "dummy";
    env["SDL_RENDER_DRIVER"] = "software";
  }
  std::vector<std::string> env_strings;
  for (const auto& [key, value] : env) env_strings.push_back(key + "=" + value);
  std::vector<char*> envp;
  for (std::string& s : env_strings) envp.push_back(s.data());
  envp.push_back(nullptr);

  std::vector<std::string> argv_strings = {std::string(ZOLTA_BUILD_DIR) + "/zolta2026"};
  argv_strings.insert(argv_strings.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& s : argv_strings) argv.push_back(s.data());
  argv.push_back(nullptr);

  const std::filesystem::path out_file = folder.dir / "stdout.txt";
  const std::filesystem::path err_file = folder.dir / "stderr.txt";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addchdir_np(&actions, folder.work.c_str());
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  ProgramResult result;
  if (spawned != 0) return result;

  int status = 0;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      result.timed_out = true;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  if (!result.timed_out && WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
  result.out = read_text(out_file);
  result.err = read_text(err_file);
  return result;
}

// A 16-bit mono WAV file as the program writes it.
struct Wav {
  explicit Wav(const std::filesystem::path& file) : bytes(read_bytes(file)) {}
  uint32_t u32(size_t at) const {
    return static_cast<uint32_t>(bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16) |
           static_cast<uint32_t>(bytes[at + 3]) << 24;
  }
  uint16_t u16(size_t at) const { return static_cast<uint16_t>(bytes[at] | bytes[at + 1] << 8); }
  std::string text(size_t at) const { return std::string(bytes.begin() + static_cast<long>(at), bytes.begin() + static_cast<long>(at) + 4); }
  // A well-formed header of a 48000 Hz mono 16-bit file whose data fills the file.
  bool header_ok() const {
    return bytes.size() >= 44 && text(0) == "RIFF" && u32(4) == bytes.size() - 8 && text(8) == "WAVE" &&
           text(12) == "fmt " && u32(16) == 16 && u16(20) == 1 && u16(22) == 1 && u32(24) == 48000 &&
           u32(28) == 96000 && u16(32) == 2 && u16(34) == 16 && text(36) == "data" && u32(40) == bytes.size() - 44;
  }
  size_t samples() const { return bytes.size() < 44 ? 0 : (bytes.size() - 44) / 2; }
  int16_t sample(size_t i) const { return static_cast<int16_t>(u16(44 + 2 * i)); }
  double seconds() const { return static_cast<double>(samples()) / 48000.0; }

  std::vector<uint8_t> bytes;
};

}  // namespace zolta::testing
