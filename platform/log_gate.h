// A gate for log lines that come from outside at any rate (the game program's): each
// kind of line, named by its first word, passes a burst and then one a second; the
// lines held back are told as one "<kind> … 5,000 more like this" line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace zolta {

class LogGate {
 public:
  using Sink = std::function<void(const std::string&)>;

  static constexpr uint64_t kBurst = 64;         // lines of one kind that pass at once
  static constexpr uint64_t kRefillMs = 1000;    // then one line a kind a second
  static constexpr uint64_t kTellEveryMs = 10'000;  // lines held back are told at least this often
  static constexpr size_t kMaxKinds = 32;        // more kinds share one count
  static constexpr size_t kMaxKindBytes = 32;

  explicit LogGate(Sink out);
  // Tells what it still holds back.
  ~LogGate();
  LogGate(const LogGate&) = delete;
  LogGate& operator=(const LogGate&) = delete;

  // Passes text on, or holds it back; now_ms is the time of the line, never decreasing.
  void line(const std::string& text, uint64_t now_ms);
  // Tells every count of lines held back.
  void flush();

  // "1,234,567".
  static std::string grouped(uint64_t count);

 private:
  struct Kind {
    std::string name;
    uint64_t tokens = kBurst;
    uint64_t refilled_ms = 0;
    uint64_t held = 0;
    uint64_t held_since_ms = 0;
  };

  Kind& kind_of(const std::string& text, uint64_t now_ms);
  void tell(Kind& kind);

  Sink out_;
  std::vector<Kind> kinds_;
};

}  // namespace zolta
