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
  // Unwritten bytes are held up to this: a peer that stops reading while it
  // keeps asking for answers (pings, resends) finds the connection stalled
  // instead of this side's memory growing. Four full stream windows fit.
  static constexpr size_t kMaxUnwritten = 1'048'576;
  // Written bytes are dropped from the front of `out` once this many pile up.
  static constexpr size_t kCompactAfter = 65'536;

  explicit Framed(Socket connected) : socket(std::move(connected)) {}

  // Appends one frame; a payload over 65,534 bytes is cut to that size. A frame
  // that would hold more than kMaxUnwritten bytes unwritten is not queued, and
  // the connection counts as stalled from then on.
  void queue(uint8_t type, std::span<const uint8_t> payload);
  void queue_text(std::string_view text);
  // Receives what is waiting, up to `read_limit` held, and cuts the complete
  // frames. False when the connection closed or failed, a frame was malformed
  // or can't fit in `read_limit` (`error` says which); frames cut before that
  // are returned all the same.
  bool read(std::vector<Frame>& frames, std::string& error);
  // Writes what it can of `out`; false when the connection is broken.
  bool write_out(std::string& error);
  bool has_unwritten() const { return sent < out.size(); }
  size_t unwritten() const { return out.size() - sent; }
  // The other side stopped reading: a frame had to be refused.
  bool stalled() const { return stalled_; }
  // The other side stopped reading: bytes have waited unwritten for `limit_us`
  // without the connection taking any of them. Asked once a pass, after
  // write_out; the wait starts at the first pass that sees it.
  bool stuck(int64_t now_us, int64_t limit_us);

  // What `in` may hold; a pass reads no further. A frame longer than this
  // never completes: the reader then ends the connection.
  size_t read_limit = kReadLimit;

  // Cuts complete frames from the front of `bytes`, removing them; false
  // (with `error`) on a malformed frame.
  static bool cut(std::vector<uint8_t>& bytes, std::vector<Frame>& frames, std::string& error);

  Socket socket;
  std::vector<uint8_t> out;
  std::vector<uint8_t> in;
  size_t sent = 0;

 private:
  bool stalled_ = false;
  uint64_t written_ = 0;          // bytes written since the start
  uint64_t written_at_check_ = 0;  // as the last call of stuck() saw it
  int64_t waiting_since_us_ = -1;
};

}  // namespace zolta::net
