// Shared helpers of the shell's tests: a temporary folder per test and a capture of
// the platform log.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <SDL.h>

namespace zolta::testing {

// A fresh folder under the system temporary folder, removed with everything in it.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "zolta-app-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    path_ = pattern;
  }
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

// Collects every line written to the platform log while it lives.
class LogCapture {
 public:
  LogCapture() {
    SDL_LogGetOutputFunction(&previous_, &previous_data_);
    SDL_LogSetOutputFunction(&LogCapture::collect, this);
    SDL_LogSetAllPriority(SDL_LOG_PRIORITY_INFO);
  }
  ~LogCapture() {
    SDL_LogSetOutputFunction(previous_, previous_data_);
    SDL_LogResetPriorities();
  }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  const std::vector<std::string>& lines() const { return lines_; }
  size_t count(const std::string& part) const {
    size_t n = 0;
    for (const std::string& line : lines_) n += line.find(part) != std::string::npos ? 1 : 0;
    return n;
  }

 private:
  static void collect(void* self, int, SDL_LogPriority priority, const char* message) {
    const char* level = priority >= SDL_LOG_PRIORITY_WARN ? "WARN: " : "INFO: ";
    static_cast<LogCapture*>(self)->lines_.push_back(std::string(level) + message);
  }
  SDL_LogOutputFunction previous_ = nullptr;
  void* previous_data_ = nullptr;
  std::vector<std::string> lines_;
};

}  // namespace zolta::testing
