// Fuzz target: the rooms session fed arbitrary server messages, connection
// events and clock steps. One event a line: its first character says which
// (T text, B binary, O open, C closed, K tick after that many ms, W write,
// S side line, G new settings, L leave), the rest of the line is its content.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "net/session.h"

namespace {

struct NullIo : zolta::net::SessionIo {
  size_t sent = 0;
  void connect(const std::string& target) override { sent += target.size(); }
  void send_text(const std::string& text) override { sent += text.size(); }
  void send_binary(std::span<const uint8_t> bytes) override { sent += bytes.size(); }
  void disconnect() override {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zolta::net;
  NullIo io;
  SessionConfig config;
  config.buffer_bytes = 4096;
  const bool guest = size > 0 && (data[0] & 1);
  Session session(io, config, guest ? "2345" : "");
  int64_t now = 1'000'000;
  session.start(now);
  std::string_view input(reinterpret_cast<const char*>(data), size);
  std::vector<uint8_t> received;
  while (!input.empty()) {
    const size_t end = input.find('\n');
    const std::string_view line = input.substr(0, end);
    input = end == std::string_view::npos ? std::string_view() : input.substr(end + 1);
    if (line.empty()) continue;
    const std::string_view rest = line.substr(1);
    switch (line[0]) {
      case 'T': session.on_text(rest, now); break;
      case 'B': session.on_binary(std::span(reinterpret_cast<const uint8_t*>(rest.data()), rest.size()), now); break;
      case 'O': session.on_open(now); break;
      case 'C': session.on_closed(std::string(rest), now); break;
      case 'K': {
        int64_t ms = 0;
        for (char c : rest.substr(0, 7)) ms = ms * 10 + (c >= '0' && c <= '9' ? c - '0' : 0);
        now += ms * 1000;
        session.tick(now);
        break;
      }
      case 'W': session.write(std::span(reinterpret_cast<const uint8_t*>(rest.data()), rest.size()), now); break;
      case 'S': session.send_side(std::string(rest), now); break;
      case 'G': {
        if (auto settings = RaceSettings::parse(rest)) session.set_race_settings(*settings, now);
        break;
      }
      case 'L': session.leave(now); break;
      default: break;
    }
    const int64_t next = session.next_timer(now);
    if (next < now || next > now + 1'000'000) __builtin_trap();
    session.take_received(received);
    const LinkStatus status = session.status();
    if (status.detail.size() > 4096) __builtin_trap();
  }
  return 0;
}
