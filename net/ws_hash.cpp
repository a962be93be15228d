// SHA-1 (FIPS 180-4) and Base64 (RFC 4648) for the WebSocket accept key and the
// direct links' proofs.
#include <cstring>

#include "net/ws_protocol.h"

namespace zolta::net::ws {

namespace {

// `bits` must be 1 to 31, since 0 would shift by the full 32 bits, which is undefined. The callers
// here pass 1, 5 and 30.
uint32_t rotate_left(uint32_t value, int bits) { return value << bits | value >> (32 - bits); }

// Mixes one 64-byte block into `h`. Each block starts from the state the one before left, so
// blocks must be passed in order.
void sha1_block(std::array<uint32_t, 5>& h, const uint8_t* block) {
  uint32_t w[80];
  for (int i = 0; i < 16; ++i) {
    w[i] = uint32_t{block[i * 4]} << 24 | uint32_t{block[i * 4 + 1]} << 16 | uint32_t{block[i * 4 + 2]} << 8 |
           block[i * 4 + 3];
  }
  for (int i = 16; i < 80; ++i) w[i] = rotate_left(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);
  uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4];
  for (int i = 0; i < 80; ++i) {
    uint32_t f, k;
    if (i < 20) {
      f = (b & c) | (~b & d), k = 0x5A827999;
    } else if (i < 40) {
      f = b ^ c ^ d, k = 0x6ED9EBA1;
    } else if (i < 60) {
      f = (b & c) | (b & d) | (c & d), k = 0x8F1BBCDC;
    } else {
      f = b ^ c ^ d, k = 0xCA62C1D6;
    }
    const uint32_t next = rotate_left(a, 5) + f + e + k + w[i];
    // The order matters: each variable takes its neighbour's old value before that neighbour is
    // overwritten.
    e = d, d = c, c = rotate_left(b, 30), b = a, a = next;
  }
  h[0] += a, h[1] += b, h[2] += c, h[3] += d, h[4] += e;
}

}  // namespace

// Whole blocks are hashed in place; only the remaining 0 to 63 bytes are copied, to be padded.
std::array<uint8_t, 20> sha1(std::span<const uint8_t> bytes) {
  std::array<uint32_t, 5> h = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0};
  size_t at = 0;
  for (; bytes.size() - at >= 64; at += 64) sha1_block(h, bytes.data() + at);
  uint8_t tail[128] = {};
  const size_t rest = bytes.size() - at;
  // Empty input may come with a null pointer, which memcpy must not be given.
  if (rest > 0) std::memcpy(tail, bytes.data() + at, rest);
  tail[rest] = 0x80;
  // The 0x80 byte and the 8-byte length need nine bytes after the rest: 55 left over still fit one
  // block, 56 need two.
  const size_t tail_size = rest + 9 <= 64 ? 64 : 128;
  const uint64_t bits = static_cast<uint64_t>(bytes.size()) * 8;
  // The length is in bits, highest byte first at the very end: three input bytes put 24 into the
  // last byte.
  for (int i = 0; i < 8; ++i) tail[tail_size - 1 - static_cast<size_t>(i)] = static_cast<uint8_t>(bits >> (8 * i));
  for (size_t block = 0; block < tail_size; block += 64) sha1_block(h, tail + block);
  std::array<uint8_t, 20> digest{};
  for (size_t i = 0; i < 5; ++i) {
    for (size_t j = 0; j < 4; ++j) digest[i * 4 + j] = static_cast<uint8_t>(h[i] >> (24 - 8 * j));
  }
  return digest;
}

// Every three bytes become four characters of six bits each, the highest bits first; empty input
// gives an empty string.
std::string base64(std::span<const uint8_t> bytes) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  size_t at = 0;
  for (; bytes.size() - at >= 3; at += 3) {
    const uint32_t group = uint32_t{bytes[at]} << 16 | uint32_t{bytes[at + 1]} << 8 | bytes[at + 2];
    for (int shift = 18; shift >= 0; shift -= 6) out += kAlphabet[group >> shift & 0x3F];
  }
  const size_t rest = bytes.size() - at;
  // One or two bytes left over are filled up with zero bits, and '=' keeps the output a multiple
  // of four: the single byte 0x4D becomes "TQ==".
  if (rest > 0) {
    uint32_t group = uint32_t{bytes[at]} << 16;
    if (rest == 2) group |= uint32_t{bytes[at + 1]} << 8;
    out += kAlphabet[group >> 18 & 0x3F];
    out += kAlphabet[group >> 12 & 0x3F];
    out += rest == 2 ? kAlphabet[group >> 6 & 0x3F] : '=';
    out += '=';
  }
  return out;
}

}  // namespace zolta::net::ws
