// The FAT12 and FAT16 volumes on a PC-98 disk: boot-sector parameters, the volume
// search, cluster chains with loop detection and the entries of a folder.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "assets/pc98_disk.h"

namespace zolta::assets::pc98 {

// A FAT boot sector's parameters.
struct Bpb {
  uint32_t bytes_per_sector = 0;
  uint32_t sectors_per_cluster = 0;
  uint32_t reserved_sectors = 0;
  uint32_t fats = 0;
  uint32_t root_entries = 0;
  uint32_t total_sectors = 0;
  uint32_t sectors_per_fat = 0;
  uint32_t media = 0;
  uint32_t sectors_per_track = 0;
  uint32_t heads = 0;
  uint32_t hidden_sectors = 0;
};

// A PC-98 2HD floppy's parameters, for such a floppy without a valid boot sector.
inline constexpr Bpb kPc98TwoHd = {1024, 1, 1, 2, 192, 1232, 2, 0xFE, 8, 2, 0};

// One FAT volume on a disk; all offsets are disk offsets.
struct FatVolume {
  const Disk* disk = nullptr;
  Bpb bpb;
  uint64_t offset = 0;  // the boot sector
  uint64_t root_offset = 0;
  uint64_t data_offset = 0;  // where cluster 2 begins
  uint32_t clusters = 0;
  uint32_t cluster_bytes = 0;
  bool fat16 = false;
  std::vector<uint8_t> fat;  // the first FAT copy, as many bytes as the clusters need

  // Follows the chain from `cluster` until it ends or `limit` bytes are read; false
  // for a bad cluster number, a loop or a read past the disk's end.
  bool read_chain(uint32_t cluster, uint64_t limit, std::vector<uint8_t>& out) const;
};

// One entry of a FAT folder.
struct DirEntry {
  std::string name;
  uint32_t cluster = 0;
  uint32_t size = 0;
  bool directory = false;
};

// Valid boot-sector parameters from 64 bytes of a boot sector, if they are valid.
std::optional<Bpb> parse_bpb(std::span<const uint8_t> bytes);

// Valid boot-sector parameters at a disk offset.
std::optional<Bpb> bpb_at(const Disk& disk, uint64_t offset);

// Every FAT volume of the disk, sorted by offset. May fill in the disk's geometry.
std::vector<FatVolume> find_volumes(Disk& disk);

// The usable entries of a folder's bytes, in order.
std::vector<DirEntry> parse_folder(std::span<const uint8_t> bytes);

}  // namespace zolta::assets::pc98
