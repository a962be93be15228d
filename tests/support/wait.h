// Waiting in a test for what another thread or process brings about: the condition is
// asked again, a short pause apart, until it holds or the time is up.
#pragma once

#include <chrono>
#include <thread>

namespace zolta::testing {

// How long a test waits for a state that a working program reaches sooner or later (a
// window, a screen, a line of its log): long enough for any slow or busy machine, so
// that it only bounds a hang.
constexpr int kHangBound_ms = 300'000;

// True once `done()` holds; false when `timeout_ms` passed first.
template <typename F>
bool wait_for(F&& done, int timeout_ms, std::chrono::microseconds poll = std::chrono::milliseconds(5)) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(poll);
  }
  return true;
}

}  // namespace zolta::testing
