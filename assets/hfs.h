// A read-only HFS volume found in a disk image (bare, DiskCopy 4.2 or an Apple
// partition), with its catalog listed as entries and the forks of its files.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "assets/byte_source.h"

namespace zolta::assets {

struct HfsLocation {
  uint64_t offset = 0;  // where the volume starts; its master directory block lies 1024 bytes further
  uint64_t length = 0;  // clamped to the image's end
  std::string layout;   // "bare volume", "DiskCopy 4.2" or "Apple partition map"
};

struct HfsEntry {
  std::string path;  // folders and name joined by "/", no leading "/"
  std::string name;  // UTF-8, "/" turned into ":"
  bool folder = false;
  uint32_t id = 0;      // file number or folder id
  uint32_t parent = 0;  // 2 is the root folder
  uint32_t type = 0;
  uint32_t creator = 0;
  uint16_t flags = 0;  // Finder flags
  uint32_t data_size = 0;
  uint32_t rsrc_size = 0;
};

inline constexpr const char* kHfsPlusRefusal = "HFS+ volume (not supported; copy the files out with a Mac tool)";

// Finds the HFS volume of an image. On failure error (when given) holds the
// HFS+ refusal when an HFS+ signature was seen, else the empty string.
std::optional<HfsLocation> locate_hfs(const ByteSource& image, std::string* error);

class HfsVolume {
 public:
  struct Extent {
    uint16_t start = 0;  // first allocation block
    uint16_t count = 0;  // blocks; 0 ends the list
  };
  using Extents = std::array<Extent, 3>;
  struct Forks {
    Extents data{};
    Extents rsrc{};
  };
  // (file id, fork type 0x00 data / 0xFF resource, first file block)
  using OverflowKey = std::tuple<uint32_t, uint8_t, uint16_t>;

  static std::optional<HfsVolume> open(std::shared_ptr<const ByteSource> source, std::string* error);

  bool read_fork(const HfsEntry& entry, bool resource, std::vector<uint8_t>& out, std::string* error) const;
  // First entry whose path equals path with ASCII letters folded; folders too.
  const HfsEntry* find(std::string_view path) const;
  bool load_btree(uint32_t file_id, uint32_t size, const Extents& extents, std::vector<uint8_t>& out,
                  std::string* error) const;
  bool read_extents(uint32_t file_id, bool resource, uint32_t size, const Extents& first,
                    std::vector<uint8_t>& out, std::string* error) const;

  std::shared_ptr<const ByteSource> source;
  uint64_t offset = 0;
  uint64_t alloc_start = 0;
  uint32_t block_size = 0;
  uint32_t block_count = 0;
  std::string name;
  std::string layout;
  std::vector<HfsEntry> entries;  // sorted by path
  std::vector<Forks> forks;       // parallel to entries
  std::map<OverflowKey, Extents> overflow;
  std::vector<std::string> warnings;
};

}  // namespace zolta::assets
