// The Macintosh version's files gathered from a folder or one file: host resource
// forks, AppleDouble companions, single-file containers and HFS disk images.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "assets/byte_source.h"
#include "assets/hfs.h"
#include "assets/resource_fork.h"

namespace zolta::assets {

struct MacFile {
  std::string path;  // folders and name joined by "/"; volume files start with the volume name
  std::string name;  // Macintosh name, UTF-8
  uint32_t type = 0;
  uint32_t creator = 0;
  uint64_t data_size = 0;
  uint64_t rsrc_size = 0;
  std::string origin;  // "plain file", fork sources joined by " + ", a container kind or "HFS image <label>"
};

class MacFiles {
 public:
  // Where one fork's bytes are; a default fork is absent and reads as empty.
  struct Fork {
    std::shared_ptr<const ByteSource> source;  // null on a volume and when absent
    uint64_t offset = 0;
    uint64_t length = 0;
    int32_t volume = -1;  // index into volumes, -1 when not on a volume
    uint64_t entry = 0;   // index into that volume's entries
    bool resource = false;
  };

  // Never throws for bad content: problems are lines in notes.
  static MacFiles open(const std::filesystem::path& path);
  // The same, with the entries of a folder counted on from `entries`, so that scans of
  // several folders of one search share the limit of one scan.
  static MacFiles open(const std::filesystem::path& path, uint64_t& entries);

  std::vector<const MacFile*> find_all(std::string_view name) const;
  const MacFile* find(std::string_view name) const;
  // creator 0 matches any creator.
  const MacFile* find_type(uint32_t type, uint32_t creator) const;

  std::vector<uint8_t> read(const Fork& fork) const;
  std::vector<uint8_t> data_fork(const MacFile& file) const;
  std::vector<uint8_t> resource_fork(const MacFile& file) const;
  std::optional<ResourceFork> resources(const MacFile& file) const;
  // False when the resource fork surely holds no resource of `type`, judged from its
  // header and type list alone, without reading the fork whole.
  bool may_hold_type(const MacFile& file, uint32_t type) const;
  std::optional<ResourceFork> resources(std::string_view name) const;

  std::vector<MacFile> files;                // sorted by path
  std::vector<std::pair<Fork, Fork>> forks;  // data and resource fork, parallel to files
  std::vector<HfsVolume> volumes;
  std::vector<std::string> notes;
};

}  // namespace zolta::assets
