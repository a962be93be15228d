#include "net/direct_end.h"

#include <mutex>

namespace zolta::net {

void DirectEnd::send(std::span<const uint8_t> bytes) {
  if (bytes.empty() || !connected_.load()) return;
  shared_.send(bytes, steady_now_us());
}

size_t DirectEnd::receive(std::span<uint8_t> out) { return shared_.receive(out); }

bool DirectEnd::connected() const { return connected_.load(); }

void DirectEnd::close() {
  stop_ = true;
  shared_.waker.wake();
}

std::optional<RaceSettings> DirectEnd::race_settings() const {
  std::lock_guard lock(shared_.status_lock);
  return shared_.settings;
}

LinkStatus DirectEnd::status() const {
  std::lock_guard lock(shared_.status_lock);
  return shared_.status;
}

void DirectEnd::stop_thread() {
  close();
  if (thread_.joinable()) thread_.join();
}

}  // namespace zolta::net
