// BinHex 4.0: both forks as 7-bit text, 6 bits per character, run-length
// encoded, each part followed by its CRC-16/XMODEM.
#include <algorithm>
#include <array>
#include <string_view>
#include <vector>

#include "assets/mac_containers.h"

namespace zolta::assets {
namespace {

// The match ends before the version number, so the rest of that line is not checked.
constexpr std::string_view kMarker = "(This file must be converted with BinHex";
constexpr std::string_view kAlphabet = "!\"#$%&'()*+,-012345689@ABCDEFGHIJKLMNPQRSTUVXYZ[`abcdefhijklmpqr";
constexpr uint64_t kMaxExpanded = 0x8000000;
constexpr uint8_t kRunMarker = 0x90;

// Inverts the alphabet at compile time; -1 marks characters that may not occur in the encoded
// text.
constexpr std::array<int8_t, 256> make_values() {
  std::array<int8_t, 256> values{};
  for (auto& v : values) v = -1;
  for (size_t i = 0; i < kAlphabet.size(); ++i) values[static_cast<uint8_t>(kAlphabet[i])] = static_cast<int8_t>(i);
  return values;
}
constexpr std::array<int8_t, 256> kValues = make_values();

// Expands the 0x90 runs; stops early when the output would pass kMaxExpanded.
std::vector<uint8_t> expand_runs(const std::vector<uint8_t>& packed) {
  std::vector<uint8_t> out;
  out.reserve(packed.size());
  for (size_t i = 0; i < packed.size(); ++i) {
    const uint8_t b = packed[i];
    if (b != kRunMarker) {
      out.push_back(b);
      continue;
    }
    if (i + 1 == packed.size()) break;  // a trailing marker is dropped
    const uint8_t count = packed[++i];
    // A count of 0 stands for a literal 0x90, which a following run can then repeat: 90 00 90 03
    // gives 90 90 90.
    if (count == 0) {
      out.push_back(kRunMarker);
      continue;
    }
    if (out.empty()) continue;
    if (out.size() + count > kMaxExpanded) break;
    // The count includes the byte already written, so 41 90 04 adds three copies and yields four
    // 41s.
    out.insert(out.end(), count - 1u, out.back());
  }
  return out;
}

}  // namespace

// Undoes the layers in order: characters to packed bytes, runs expanded, then header and forks
// checked. Without the marker or a colon after it, the result is empty and error stays untouched.
std::optional<Decoded> decode_binhex(const ByteSource& source, std::string* error) {
  auto fail = [error](const char* reason) -> std::optional<Decoded> {
    if (error) *error = reason;
    return std::nullopt;
  };
  const std::vector<uint8_t> text = source.read_all(0, source.size(), kBinHexTextLimit);
  const std::string_view view(reinterpret_cast<const char*>(text.data()), text.size());
  const size_t marker = view.find(kMarker);
  if (marker == std::string_view::npos) return std::nullopt;
  const size_t colon = view.find(':', marker + kMarker.size());
  if (colon == std::string_view::npos) return std::nullopt;

  std::vector<uint8_t> packed;
  packed.reserve((text.size() - colon) * 3 / 4);
  uint32_t bits = 0;
  int bit_count = 0;
  for (size_t i = colon + 1;; ++i) {
    if (i == text.size()) return fail("BinHex: truncated");
    const uint8_t c = text[i];
    if (c == ':') break;
    if (c == '\t' || c == '\n' || c == '\r' || c == ' ') continue;
    const int value = kValues[c];
    if (value < 0) return fail("BinHex: bad character");
    // Characters with values 1 and 2 make 12 bits, 000001000010: the top eight go out as 4 and the
    // low four wait for the next character. Bits left over at the closing colon are dropped.
    bits = (bits << 6) | static_cast<uint32_t>(value);
    bit_count += 6;
    if (bit_count >= 8) {
      bit_count -= 8;
      packed.push_back(static_cast<uint8_t>(bits >> bit_count));
      bits &= (1u << bit_count) - 1;
    }
  }

  std::vector<uint8_t> bytes = expand_runs(packed);
  packed = {};
  if (bytes.empty() || bytes[0] < 1 || bytes[0] > 63) return fail("BinHex: bad header");
  const uint64_t n = bytes[0];
  // The header is the length byte, n name bytes and 19 bytes of fixed fields, n + 20 in all,
  // followed by its two-byte CRC.
  if (bytes.size() < n + 22) return fail("BinHex: truncated header");
  if (crc16_xmodem(std::span<const uint8_t>(bytes.data(), n + 20), 0) != be16(&bytes[n + 20])) {
    return fail("BinHex: header CRC mismatch");
  }
  const uint64_t data_length = be32(&bytes[n + 12]);
  const uint64_t rsrc_length = be32(&bytes[n + 16]);
  // Each fork is followed by a two-byte CRC, hence 26. With n = 5, 100 data bytes and 40 resource
  // bytes, 171 bytes are needed, data starting at 27 and resources at 129.
  if (bytes.size() < n + 26 + data_length + rsrc_length) return fail("BinHex: truncated forks");

  Decoded out;
  out.kind = "BinHex 4.0";
  out.name = mac_name(&bytes[1], n);
  out.type = be32(&bytes[n + 2]);
  out.creator = be32(&bytes[n + 6]);
  const uint64_t data_start = n + 22;
  const uint64_t rsrc_start = n + 24 + data_length;
  const bool data_ok = crc16_xmodem(std::span<const uint8_t>(bytes.data() + data_start, data_length), 0) ==
                       be16(&bytes[data_start + data_length]);
  const bool rsrc_ok = crc16_xmodem(std::span<const uint8_t>(bytes.data() + rsrc_start, rsrc_length), 0) ==
                       be16(&bytes[rsrc_start + rsrc_length]);
  // Damaged forks are still returned, so callers must judge success by the result and not by an
  // empty error.
  if ((!data_ok || !rsrc_ok) && error) *error = "BinHex: fork CRC mismatch (used anyway)";

  // This moves bytes away, so the header fields and both sums have to be read before it. Both
  // forks share the one memory source.
  auto memory = ByteSource::from_memory(std::move(bytes));
  out.data = fork_range(memory, data_start, data_length);
  out.rsrc = fork_range(memory, rsrc_start, rsrc_length);
  return out;
}

}  // namespace zolta::assets
