// MacBinary I, II and III: a 128-byte header, then the data and resource forks
// at multiples of 128; and the CRC-16/XMODEM that MacBinary II and BinHex use.
#include <array>

#include "assets/mac_containers.h"

namespace zolta::assets {

// Each byte is folded into the top half and shifted out bit by bit. Passing an earlier result as
// start continues the sum over further bytes.
uint16_t crc16_xmodem(std::span<const uint8_t> bytes, uint16_t start) {
  uint16_t crc = start;
  for (const uint8_t b : bytes) {
    crc = static_cast<uint16_t>(crc ^ (b << 8));
    for (int bit = 0; bit < 8; ++bit) {
      crc = (crc & 0x8000) ? static_cast<uint16_t>((crc << 1) ^ 0x1021) : static_cast<uint16_t>(crc << 1);
    }
  }
  return crc;
}

namespace {

// Multiples stay as they are: 0 gives 0, 128 gives 128, 129 gives 256.
uint64_t round_up_128(uint64_t n) { return (n + 127) & ~uint64_t{127}; }

}  // namespace

std::optional<Decoded> decode_macbinary(const std::shared_ptr<const ByteSource>& source) {
  if (!source) return std::nullopt;
  std::array<uint8_t, 128> h{};
  if (!source->read(0, h.data(), h.size())) return std::nullopt;
  const size_t name_length = h[1];
  if (h[0] != 0 || h[74] != 0 || name_length < 1 || name_length > 63) return std::nullopt;

  // The sum covers bytes 0 to 123 and is stored at 124. A match identifies MacBinary II or later.
  const bool crc_valid = crc16_xmodem(std::span<const uint8_t>(h.data(), 124), 0) == be16(&h[124]);
  if (!crc_valid) {
    if (h[82] != 0) return std::nullopt;
    for (size_t i = 99; i <= 125; ++i) {
      if (h[i] != 0) return std::nullopt;
    }
  }
  for (size_t i = 0; i < name_length; ++i) {
    if (h[2 + i] == 0) return std::nullopt;
  }
  const uint64_t data_length = be32(&h[83]);
  const uint64_t rsrc_length = be32(&h[87]);
  if (data_length >= 0x80000000u || rsrc_length >= 0x80000000u || (data_length == 0 && rsrc_length == 0)) {
    return std::nullopt;
  }
  const uint64_t size = source->size();
  // The secondary header's length is used only if the checksum vouches for it.
  const uint64_t data_start = 128 + (crc_valid ? round_up_128(be16(&h[120])) : 0);
  if (data_start + data_length > size) return std::nullopt;
  const uint64_t rsrc_start = data_start + round_up_128(data_length);
  // An empty resource fork may start past the end: 300 data bytes end at 428 and the fork would
  // start at 512, yet a 428-byte file without padding is accepted.
  if (rsrc_length != 0 && rsrc_start + rsrc_length > size) return std::nullopt;

  Decoded out;
  // This signature implies a valid checksum, since without one bytes 99 to 125 had to be zero.
  if (h[102] == 'm' && h[103] == 'B' && h[104] == 'I' && h[105] == 'N') {
    out.kind = "MacBinary III";
  } else {
    out.kind = crc_valid ? "MacBinary II" : "MacBinary";
  }
  out.name = mac_name(&h[2], name_length);
  out.type = be32(&h[65]);
  out.creator = be32(&h[69]);
  out.data = fork_range(source, data_start, data_length);
  out.rsrc = fork_range(source, rsrc_start, rsrc_length);
  return out;
}

}  // namespace zolta::assets
