// Read-only random-access bytes over a file, a buffer in memory or a window of
// another source; every Macintosh container reader reads through it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace zolta::assets {

// The largest file taken as a source: beyond any disk image of the Macintosh or PC-98
// versions (floppies, a CD-ROM of about 650 MB, hard disks of a few hundred MB).
inline constexpr uint64_t kDiskImageLimit = uint64_t{4} << 30;
// Largest fork read in one piece, and largest BinHex text read.
inline constexpr uint64_t kForkReadLimit = 0x10000000;
inline constexpr uint64_t kBinHexTextLimit = 0x4000000;

class ByteSource {
 public:
  virtual ~ByteSource() = default;
  virtual uint64_t size() const = 0;
  // Copies exactly n bytes at offset into out; false when the range leaves the
  // source or the underlying read fails (out is then unspecified).
  virtual bool read(uint64_t offset, void* out, size_t n) const = 0;

  // The length bytes at offset; empty when length exceeds limit, the range
  // leaves the source or the read fails.
  std::vector<uint8_t> read_all(uint64_t offset, uint64_t length, uint64_t limit) const;

  // Null unless path is a regular file of at most kDiskImageLimit bytes that can be
  // opened; then `reason`, when given, says why ("not a regular file").
  static std::shared_ptr<const ByteSource> from_file(const std::filesystem::path& path,
                                                     std::string* reason = nullptr);
  static std::shared_ptr<const ByteSource> from_memory(std::vector<uint8_t> bytes);
  // A window of parent, clamped to its end; never null.
  static std::shared_ptr<const ByteSource> slice(std::shared_ptr<const ByteSource> parent, uint64_t offset,
                                                 uint64_t length);
};

using ByteSourcePtr = std::shared_ptr<const ByteSource>;

// Big-endian numbers, as every Macintosh format stores them.
inline uint16_t be16(const uint8_t* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }
inline uint32_t be32(const uint8_t* p) {
  return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

}  // namespace zolta::assets
