// One connected TCP socket of a direct race with its frame buffers: queues
// whole frames, writes them out without blocking, and cuts received frames.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "net/socket.h"

namespace zolta::net {

class Framed {
 public:
  struct Frame {
    uint8_t type = 0;  // 'T' or 'B'
    std::vector<uint8_t> payload;
  };

  static constexpr size_t kReadChunk = 16'384;
  // A pass stops reading once `in` holds a largest frame plus one read, so a
  // fast peer cannot make it grow without end.
  static constexpr size_t kReadLimit = 2 + 65'535 + kReadChunk;

  explicit Framed(Socket connected) : socket(std::move(connected)) {}

  // Appends one frame; a payload over 65,534 bytes is cut to that size.
  void queue(uint8_t type, std::span<const uint8_t> payload);
  void queue_text(std::string_view text);
  // Receives what is waiting and cuts the complete frames. False when the
  // connection closed or failed, or a frame was malformed (`error` says
  // which); frames cut before that are returned all the same.
  bool read(std::vector<Frame>& frames, std::string& error);
  // Writes what it can of `out`; false when the connection is broken.
  bool write_out(std::string& error);
  bool has_unwritten() const { return sent < out.size(); }

  // Cuts complete frames from the front of `bytes`, removing them; false
  // (with `error`) on a malformed frame.
  static bool cut(std::vector<uint8_t>& bytes, std::vector<Frame>& frames, std::string& error);

  Socket socket;
  std::vector<uint8_t> out;
  std::vector<uint8_t> in;
  size_t sent = 0;
};

}  // namespace zolta::net
