// The single-file Macintosh containers (AppleSingle, AppleDouble, MacBinary,
// BinHex 4.0) decoded into forks that are byte ranges of a source.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>

#include "assets/byte_source.h"
#include "assets/mac_files.h"
#include "assets/mac_roman.h"

namespace zolta::assets {

struct Decoded {
  std::string kind;  // becomes the file's origin
  std::string name;  // UTF-8, "/" turned into ":"; empty when the container stores none
  uint32_t type = 0;
  uint32_t creator = 0;
  MacFiles::Fork data;
  MacFiles::Fork rsrc;
};

// A fork that is the byte range [offset, offset + length) of source.
inline MacFiles::Fork fork_range(std::shared_ptr<const ByteSource> source, uint64_t offset, uint64_t length) {
  MacFiles::Fork fork;
  fork.source = std::move(source);
  fork.offset = offset;
  fork.length = length;
  return fork;
}

// CRC-16/XMODEM: polynomial 0x1021, MSB first, no reflection, no final XOR.
uint16_t crc16_xmodem(std::span<const uint8_t> bytes, uint16_t start);

std::optional<Decoded> decode_apple_single(const std::shared_ptr<const ByteSource>& source, bool* is_double);
std::optional<Decoded> decode_macbinary(const std::shared_ptr<const ByteSource>& source);
// error receives the reason once the marker line was found, or the fork-sum
// warning that accompanies a result.
std::optional<Decoded> decode_binhex(const ByteSource& source, std::string* error);

}  // namespace zolta::assets
