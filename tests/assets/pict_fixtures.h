// Builds QuickDraw PICT opcode streams for tests: a version 1 or 2 header,
// opcodes with their data, and OpEndPic.
#pragma once

#include <cstdint>
#include <vector>

#include "mac_fixtures.h"

namespace zolta::test_mac {

// Collects a QuickDraw picture in one byte vector: the constructor writes a zero size word, the
// frame and the version opcode, and the chained calls append opcodes and raw operands unchecked,
// so a test can build broken streams too. end() adds OpEndPic to the builder itself and returns a
// copy, while unfinished() copies the bytes as they stand.
class PictBuilder {
 public:
  // frame: top, left, bottom, right.
  PictBuilder(int version, int top, int left, int bottom, int right) : v2_(version == 2) {
    push16(b_, 0);
    rect(top, left, bottom, right);
    if (v2_) {
      push16(b_, 0x0011);
      push16(b_, 0x02FF);
    } else {
      push8(b_, 0x11);
      push8(b_, 0x01);
    }
  }

  PictBuilder& op(uint16_t opcode) {
    if (v2_) {
      // Version 2 opcodes start at even offsets. The pad byte goes in before the next opcode, not
      // after the data, so a stream that stops in odd data stays odd.
      if (b_.size() % 2) b_.push_back(0);
      push16(b_, opcode);
    } else {
      push8(b_, opcode);
    }
    return *this;
  }
  PictBuilder& u8(uint32_t v) { return push8(b_, v), *this; }
  PictBuilder& u16(uint32_t v) { return push16(b_, v), *this; }
  PictBuilder& u32(uint32_t v) { return push32(b_, v), *this; }
  PictBuilder& rect(int top, int left, int bottom, int right) {
    for (int v : {top, left, bottom, right}) push16(b_, static_cast<uint16_t>(v));
    return *this;
  }
  PictBuilder& point(int v, int h) { return u16(static_cast<uint16_t>(v)).u16(static_cast<uint16_t>(h)); }
  PictBuilder& bytes(const Bytes& more) { return push(b_, more), *this; }
  PictBuilder& pattern(uint8_t row) {
    for (int i = 0; i < 8; ++i) push8(b_, row);
    return *this;
  }
  // A rectangular region, or one with scan lines given as (v, [h pairs]).
  PictBuilder& region(int top, int left, int bottom, int right,
                      const std::vector<std::pair<int, std::vector<int>>>& lines = {}) {
    Bytes r;
    push16(r, 0);
    for (int v : {top, left, bottom, right}) push16(r, static_cast<uint16_t>(v));
    for (const auto& [v, hs] : lines) {
      push16(r, static_cast<uint16_t>(v));
      for (int h : hs) push16(r, static_cast<uint16_t>(h));
      push16(r, 0x7FFF);
    }
    if (!lines.empty()) push16(r, 0x7FFF);
    // The size word counts itself: 10 for a plain rectangle, 20 with one line of two h values (10
    // + 8 + 2 for the closing 0x7FFF).
    put16(r, 0, static_cast<uint32_t>(r.size()));
    return bytes(r);
  }
  size_t size() const { return b_.size(); }

  Bytes end() {
    op(0x00FF);
    return b_;
  }
  Bytes unfinished() const { return b_; }

 private:
  bool v2_;
  Bytes b_;
};

}  // namespace zolta::test_mac
