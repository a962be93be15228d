// A capture of the platform log for tests: every line logged while it lives, with
// its level, to look for a message.
#pragma once

#include <string>
#include <vector>

#include <SDL.h>

namespace zolta::testing {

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
