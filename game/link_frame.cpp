/*
 * Cuts a byte stream into frames and turns a frame back into wire bytes or a log line. The parser
 * keeps an unfinished frame in its buffer between feed calls, so a frame may arrive in pieces. A
 * byte that cannot belong to a frame sends what was collected to on_other, while a complete frame
 * goes to on_frame even when its checksum is wrong.
 */
#include "game/link_frame.h"

#include <algorithm>
#include <cstdio>

namespace zolta::game {
namespace {

constexpr char kSync[] = "IDN";

int16_t signed_word(uint16_t word) { return static_cast<int16_t>(word); }

}  // namespace

LinkFrame::Kind LinkFrame::kind() const {
  switch (length) {
    case 3:
    case 4:
      return Kind::handshake;
    case 50:
      return Kind::city;
    case 22:
      return Kind::highway;
    case 8:
      return Kind::status;
    default:
      return Kind::other;
  }
}

// Offsets count from the length word, so word(0) is the length and word(2) the status, which sits
// at +6 on the wire.
uint16_t LinkFrame::word(size_t at) const {
  const uint8_t low = at < bytes.size() ? bytes[at] : 0;
  const uint8_t high = at + 1 < bytes.size() ? bytes[at + 1] : 0;
  return static_cast<uint16_t>(low | high << 8);
}

std::vector<uint8_t> LinkFrame::wire() const {
  std::vector<uint8_t> out(bytes.size() + 4);
  out[0] = 'I';
  out[1] = 'D';
  out[2] = 'N';
  out[3] = sum;
  std::copy(bytes.begin(), bytes.end(), out.begin() + 4);
  return out;
}

std::string LinkFrame::describe() const {
  char text[kMaxDescription + 1];
  const char* bad = ok ? "" : " BAD CHECKSUM";
  const int len = length;
  if (length == 3) {
    std::snprintf(text, sizeof text, "handshake len %d%s%s", len, "", "");
  } else if (length == 4) {
    std::snprintf(text, sizeof text, "handshake len %d%s%u", len, " random ", static_cast<unsigned>(word(2)));
  } else if (length == 8) {
    std::snprintf(text, sizeof text, "%s len %d status %04X%s", "status", len, static_cast<unsigned>(word(2)), bad);
  } else if (length == 22) {
    std::snprintf(text, sizeof text, "highway road %d segment %d pos %d heading %3d speed %4d%s", word(4), word(6),
                  word(8), signed_word(word(16)), signed_word(word(18)), bad);
  } else if (length == 50) {
    long x = word(4);
    long y = word(6);
    // Word 38 carries the high part of x in units of 32768: with word(38) = 2 and word(4) = 100, x
    // is 65636. Shorter bytes leave only the low word.
    if (bytes.size() >= 40) {
      x = static_cast<long>(signed_word(word(38))) * 32768 + word(4);
      y = (bytes.size() >= 42 ? static_cast<long>(signed_word(word(40))) * 32768 : 0) + word(6);
    }
    std::snprintf(text, sizeof text,
                  "city   status %04X x %6ld y %6ld z %4d heading %3d pitch %+3d speed %4d flight %04X%s",
                  static_cast<unsigned>(word(2)), x, y, signed_word(word(8)), signed_word(word(10)),
                  signed_word(word(12)), signed_word(word(18)), static_cast<unsigned>(word(16)), bad);
  } else {
    std::snprintf(text, sizeof text, "%s len %d status %04X%s", "other", len, static_cast<unsigned>(word(2)), bad);
  }
  return text;
}

void LinkFrameParser::flush_other(const OtherHandler& on_other) {
  if (buffer.empty()) return;
  other_bytes += buffer.size();
  if (on_other) on_other(buffer);
  buffer.clear();
}

void LinkFrameParser::feed(std::span<const uint8_t> bytes, const FrameHandler& on_frame,
                           const OtherHandler& on_other) {
  for (const uint8_t b : bytes) {
    const size_t n = buffer.size();
    if (n < 3) {
      // Below three bytes the buffer holds exactly the start of kSync, so its size is also the
      // index of the byte expected next.
      if (b == static_cast<uint8_t>(kSync[n])) {
        buffer.push_back(b);
        continue;
      }
      // The mismatching byte may itself start a sync: in "IDIDN" the first "ID" goes to on_other
      // and the frame begins at the second I.
      flush_other(on_other);
      if (b == 'I') {
        buffer.push_back(b);
      } else {
        ++other_bytes;
        if (on_other) on_other(std::span(&b, 1));
      }
      continue;
    }
    buffer.push_back(b);
    // The length word is complete only with the sixth byte.
    if (buffer.size() < 6) continue;
    const size_t length = static_cast<size_t>(buffer[4] | buffer[5] << 8);
    if (length < LinkFrame::kMinLength || length > LinkFrame::kMaxLength) {
      flush_other(on_other);
      continue;
    }
    // The four bytes of sync and sum are not part of the length, so a frame of length 8 is
    // complete at 12 bytes.
    if (buffer.size() < length + 4) continue;
    LinkFrame frame;
    frame.length = static_cast<uint16_t>(length);
    frame.sum = buffer[3];
    frame.bytes.assign(buffer.begin() + 4, buffer.end());
    uint8_t total = 0;
    for (const uint8_t v : frame.bytes) total = static_cast<uint8_t>(total + v);
    frame.ok = total == frame.sum;
    buffer.clear();
    on_frame(frame);
  }
}

}  // namespace zolta::game
