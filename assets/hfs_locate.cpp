// Finding the HFS volume inside a disk image: bare, behind a DiskCopy 4.2
// header, or as an "Apple_HFS" partition of an Apple partition map.
#include <algorithm>
#include <array>

#include "assets/hfs.h"

namespace zolta::assets {
namespace {

constexpr uint16_t kHfsSignature = 0x4244;       // "BD"
constexpr uint16_t kHfsPlusSignature = 0x482B;   // "H+"
constexpr uint16_t kHfsxSignature = 0x4858;      // "HX"
constexpr size_t kMdbSize = 162;
constexpr uint32_t kMaxPartitionEntries = 256;

// Tries one offset at a time. plus_seen outlives a failed probe, so locate_hfs can still name HFS+
// as the reason once every place has failed.
struct Prober {
  const ByteSource& image;
  bool plus_seen = false;

  std::optional<HfsLocation> probe(uint64_t offset, uint64_t length, const char* layout) {
    std::array<uint8_t, kMdbSize> mdb{};
    // The first test keeps offset + 1024 from wrapping round to a small offset.
    if (offset > UINT64_MAX - 1024 || !image.read(offset + 1024, mdb.data(), mdb.size())) return std::nullopt;
    const uint16_t signature = be16(&mdb[0]);
    if (signature == kHfsPlusSignature || signature == kHfsxSignature) {
      plus_seen = true;
      return std::nullopt;
    }
    if (signature != kHfsSignature) return std::nullopt;
    const uint32_t block_size = be32(&mdb[20]);
    // Two signature bytes can match by chance, so the block size must be a non-zero multiple of
    // 512, the block count non-zero and the name at most 27 bytes long.
    if (block_size == 0 || block_size % 512 != 0 || be16(&mdb[18]) == 0 || mdb[36] > 27) return std::nullopt;
    if (be16(&mdb[124]) == kHfsPlusSignature) {
      plus_seen = true;  // HFS+ inside an HFS wrapper
      return std::nullopt;
    }
    const uint64_t size = image.size();
    // The inner min yields length 0 instead of an unsigned wrap if offset lies past the end.
    return HfsLocation{offset, std::min(size - std::min(offset, size), length), layout};
  }
};

bool is_apple_hfs_type(const uint8_t* type) {
  size_t length = 0;
  while (length < 32 && type[length] != 0) ++length;
  if (length != 9) return false;
  static constexpr char kType[] = "apple_hfs";
  for (size_t i = 0; i < 9; ++i) {
    char c = static_cast<char>(type[i]);
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != kType[i]) return false;
  }
  return true;
}

}  // namespace

std::optional<HfsLocation> locate_hfs(const ByteSource& image, std::string* error) {
  Prober prober{image};
  if (auto found = prober.probe(0, image.size(), "bare volume")) return found;

  std::array<uint8_t, 512> block{};
  // Byte 0 is the length of the image's name; the volume follows the 84-byte header.
  if (image.read(0, block.data(), 84) && block[0] <= 63 && be16(&block[82]) == 0x0100) {
    if (auto found = prober.probe(84, be32(&block[64]), "DiskCopy 4.2")) return found;
  }

  uint64_t device_block = 512;
  if (image.read(0, block.data(), block.size()) && be16(&block[0]) == 0x4552) {
    const uint16_t size = be16(&block[2]);
    if (size >= 512 && size <= 8192 && (size & (size - 1)) == 0) device_block = size;
  }
  // The true count is known only from the entries themselves, so the loop starts with one and
  // raises it as they are read.
  uint32_t entry_count = 1;
  for (uint32_t i = 1;; ++i) {
    if (!image.read(uint64_t{512} * i, block.data(), block.size()) || be16(&block[0]) != 0x504D) break;
    entry_count = std::max(entry_count, be32(&block[4]));
    if (is_apple_hfs_type(&block[48])) {
      const uint64_t start = be32(&block[8]);
      const uint64_t count = be32(&block[12]);
      // Block numbers may count 512-byte units or the device's own blocks, so both are tried:
      // start 96 means byte 49152, or 196608 with 2048-byte blocks.
      if (auto found = prober.probe(start * 512, count * 512, "Apple partition map")) return found;
      if (auto found = prober.probe(start * device_block, count * device_block, "Apple partition map")) {
        return found;
      }
    }
    if (i >= entry_count || i >= kMaxPartitionEntries) break;
  }

  if (error) *error = prober.plus_seen ? kHfsPlusRefusal : "";
  return std::nullopt;
}

}  // namespace zolta::assets
