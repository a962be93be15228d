// AppleSingle and AppleDouble: an entry table naming the forks, the file's name
// and its Finder information.
#include <array>
#include <vector>

#include "assets/mac_containers.h"

namespace zolta::assets {
namespace {

constexpr uint32_t kAppleSingleMagic = 0x00051600;
constexpr uint32_t kAppleDoubleMagic = 0x00051607;
constexpr uint32_t kMaxEntries = 256;

enum EntryId : uint32_t { kDataFork = 1, kResourceFork = 2, kRealName = 3, kFinderInfo = 9 };

}  // namespace

// Reads the header and entry table, then fills in whichever parts it finds; a result may therefore
// lack a name or a fork. is_double is written only once the header and table have been accepted.
std::optional<Decoded> decode_apple_single(const std::shared_ptr<const ByteSource>& source, bool* is_double) {
  if (!source) return std::nullopt;
  std::array<uint8_t, 26> header{};
  if (!source->read(0, header.data(), header.size())) return std::nullopt;
  const uint32_t magic = be32(&header[0]);
  const uint32_t version = be32(&header[4]);
  const uint32_t count = be16(&header[24]);
  if ((magic != kAppleSingleMagic && magic != kAppleDoubleMagic) ||
      (version != 0x00010000 && version != 0x00020000) || count > kMaxEntries) {
    return std::nullopt;
  }
  std::vector<uint8_t> table(size_t{count} * 12);
  if (!source->read(26, table.data(), table.size())) return std::nullopt;

  Decoded out;
  const bool apple_double = magic == kAppleDoubleMagic;
  out.kind = apple_double ? "AppleDouble" : "AppleSingle";
  if (is_double) *is_double = apple_double;
  const uint64_t size = source->size();
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t* e = &table[size_t{i} * 12];
    const uint32_t id = be32(e);
    const uint64_t offset = be32(e + 4);
    const uint64_t length = be32(e + 8);
    // Both values come from 32-bit fields, so the 64-bit sum cannot wrap. An entry that runs past
    // the end is dropped alone, so a cut-off resource fork still leaves the data fork usable.
    if (offset + length > size) continue;
    switch (id) {
      case kDataFork:
      // The fork refers to a range of the shared source and copies no bytes; a repeated id
      // replaces the earlier fork.
      case kResourceFork:
        (id == kDataFork ? out.data : out.rsrc) = fork_range(source, offset, length);
        break;
      case kRealName: {
        std::array<uint8_t, 255> name{};
        // A length that does not fit the buffer leaves the name empty.
        if (length >= 1 && length <= 255 && source->read(offset, name.data(), length)) {
          out.name = mac_name(name.data(), length);
        }
        break;
      }
      case kFinderInfo: {
        std::array<uint8_t, 8> info{};
        // Only the first eight bytes matter here: type, then creator.
        if (length >= 8 && source->read(offset, info.data(), info.size())) {
          out.type = be32(&info[0]);
          out.creator = be32(&info[4]);
        }
        break;
      }
      default:
        break;
    }
  }
  return out;
}

}  // namespace zolta::assets
