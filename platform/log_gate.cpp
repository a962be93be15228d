/*
 * A token bucket for each kind of line: line() first tells the counts that are overdue, then finds
 * or adds the line's bucket, refills it by the time passed, and spends a token or counts the line
 * as held. Overdue counts are looked at when a line comes, so in a quiet log they wait for the
 * next line or flush().
 */
#include "platform/log_gate.h"

#include <algorithm>
#include <utility>

namespace zolta {

LogGate::LogGate(Sink out) : out_(std::move(out)) {}

LogGate::~LogGate() { flush(); }

std::string LogGate::grouped(uint64_t count) {
  const std::string digits = std::to_string(count);
  std::string out;
  for (size_t at = 0; at < digits.size(); ++at) {
    // 1234567 gets a comma before the digits at 1 and 4, where six and three digits remain.
    if (at > 0 && (digits.size() - at) % 3 == 0) out += ',';
    out += digits[at];
  }
  return out;
}

LogGate::Kind& LogGate::kind_of(const std::string& text, uint64_t now_ms) {
  std::string name = text.substr(0, std::min({text.find(' '), text.size(), kMaxKindBytes}));
  for (Kind& kind : kinds_)
    if (kind.name == name) return kind;
  // The last kind, without a name, counts every kind after the others.
  if (kinds_.size() + 1 >= kMaxKinds) {
    if (!kinds_.empty() && kinds_.back().name.empty()) return kinds_.back();
    name.clear();
  }
  Kind kind;
  kind.name = std::move(name);
  kind.refilled_ms = now_ms;
  kinds_.push_back(std::move(kind));
  return kinds_.back();
}

void LogGate::tell(Kind& kind) {
  if (kind.held == 0) return;
  const std::string count = grouped(kind.held);
  kind.held = 0;
  if (out_) out_((kind.name.empty() ? "" : kind.name + " ") + "… " + count + " more like this");
}

void LogGate::line(const std::string& text, uint64_t now_ms) {
  for (Kind& other : kinds_)
    if (other.held > 0 && now_ms >= other.held_since_ms + kTellEveryMs) tell(other);
  Kind& kind = kind_of(text, now_ms);
  if (now_ms > kind.refilled_ms) {
    const uint64_t gained = (now_ms - kind.refilled_ms) / kRefillMs;
    kind.tokens = std::min(kBurst, kind.tokens + gained);
    // The time moves on by whole tokens: after 2,500 ms two are gained and 500 ms count towards
    // the next.
    kind.refilled_ms = kind.tokens == kBurst ? now_ms : kind.refilled_ms + gained * kRefillMs;
  }
  if (kind.tokens == 0) {
    if (kind.held++ == 0) kind.held_since_ms = now_ms;
    return;
  }
  --kind.tokens;
  tell(kind);
  if (out_) out_(text);
}

void LogGate::flush() {
  for (Kind& kind : kinds_) tell(kind);
}

}  // namespace zolta
