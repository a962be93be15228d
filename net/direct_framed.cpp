#include "net/direct_framed.h"

#include <algorithm>

#include "net/direct_protocol.h"

namespace zolta::net {

void Framed::queue(uint8_t type, std::span<const uint8_t> payload) {
  const size_t n = std::min(payload.size(), kMaxFramePayload);
  if (stalled_ || unwritten() + n + 3 > kMaxUnwritten) {
    stalled_ = true;
    return;
  }
  const size_t length = n + 1;
  out.push_back(static_cast<uint8_t>(length & 0xFF));
  out.push_back(static_cast<uint8_t>(length >> 8));
  out.push_back(type);
  out.insert(out.end(), payload.begin(), payload.begin() + static_cast<std::ptrdiff_t>(n));
}

void Framed::queue_text(std::string_view text) {
  queue(kTextFrame, std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

bool Framed::cut(std::vector<uint8_t>& bytes, std::vector<Frame>& frames, std::string& error) {
  size_t at = 0;
  bool good = true;
  while (bytes.size() - at > 2) {
    const size_t length = static_cast<size_t>(bytes[at]) | (static_cast<size_t>(bytes[at + 1]) << 8);
    const uint8_t type = bytes[at + 2];
    if (length == 0 || (type != kTextFrame && type != kStreamFrame)) {
      error = "The other game sent something that isn't ZOLTA! 2026's.";
      good = false;
      break;
    }
    if (bytes.size() - at < length + 2) break;
    Frame frame;
    frame.type = type;
    frame.payload.assign(bytes.begin() + static_cast<std::ptrdiff_t>(at + 3),
                         bytes.begin() + static_cast<std::ptrdiff_t>(at + 2 + length));
    frames.push_back(std::move(frame));
    at += length + 2;
  }
  bytes.erase(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
  return good;
}

bool Framed::read(std::vector<Frame>& frames, std::string& error) {
  bool open = true;
  while (in.size() < read_limit) {
    const size_t before = in.size();
    const size_t want = std::min(kReadChunk, read_limit - before);
    in.resize(before + want);
    const int64_t got = socket.receive(std::span<uint8_t>(in.data() + before, want), error);
    in.resize(before + static_cast<size_t>(std::max<int64_t>(got, 0)));
    if (got < 0) open = false;
    if (got <= 0) break;
  }
  if (!cut(in, frames, error)) return false;
  if (in.size() >= read_limit) {
    error = "The other game sent something that isn't ZOLTA! 2026's.";
    return false;
  }
  return open;
}

bool Framed::write_out(std::string& error) {
  while (sent < out.size()) {
    const int64_t wrote = socket.send(std::span<const uint8_t>(out.data() + sent, out.size() - sent), error);
    if (wrote < 0) return false;
    if (wrote == 0) break;
    sent += static_cast<size_t>(wrote);
    written_ += static_cast<uint64_t>(wrote);
  }
  if (sent == out.size()) {
    out.clear();
    sent = 0;
  } else if (sent >= kCompactAfter) {
    out.erase(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(sent));
    sent = 0;
  }
  return true;
}

bool Framed::stuck(int64_t now_us, int64_t limit_us) {
  if (!has_unwritten() || written_ != written_at_check_ || waiting_since_us_ < 0) {
    written_at_check_ = written_;
    waiting_since_us_ = now_us;
    return false;
  }
  return now_us - waiting_since_us_ >= limit_us;
}

}  // namespace zolta::net
