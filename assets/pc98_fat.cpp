/*
 * Finds FAT volumes on a disk and reads their cluster chains and folder entries. find_volumes
 * gathers candidate offsets from the disk's start, a scan of its first 4 MB and the partition
 * table, and add_volume accepts those whose layout and first FAT agree. An accepted volume keeps
 * its own copy of the FAT, which read_chain follows while fetching the clusters from the disk. The
 * bytes of a folder then go to parse_folder. Volumes hold a pointer to their Disk, so it must stay
 * at the same address as long as they are used.
 */
#include "assets/pc98_fat.h"

#include <algorithm>
#include <array>

namespace zolta::assets::pc98 {

namespace {

constexpr uint64_t kTwoHdBytes = 1261568;
constexpr uint64_t kScanLimit = 4194304;
constexpr uint64_t kScanStep = 65536;
constexpr uint64_t kScanChunk = 65600;

bool power_of_two(uint32_t v) { return v != 0 && (v & (v - 1)) == 0; }

uint64_t volume_end(uint64_t offset, const Bpb& bpb) {
  return offset + uint64_t{bpb.bytes_per_sector} * bpb.total_sectors;
}

// Adds the volume at `offset` when its layout and first FAT make sense.
bool add_volume(const Disk& disk, std::vector<FatVolume>& volumes, uint64_t offset, const Bpb& bpb,
                bool expect_media) {
  // A start inside an accepted volume is refused. This also drops a volume found again through the
  // partition table.
  for (const FatVolume& v : volumes) {
    if (offset >= v.offset && offset < volume_end(v.offset, v.bpb)) return false;
  }
  const uint64_t bps = bpb.bytes_per_sector;
  // Rounded up to whole sectors: 192 entries of 32 bytes take 6 sectors of 1024. With kPc98TwoHd
  // the root starts at sector 1 + 2 * 2 = 5 and data at 11, which leaves 1221 clusters.
  const uint64_t root_sectors = (uint64_t{bpb.root_entries} * 32 + bps - 1) / bps;
  const uint64_t first_root = bpb.reserved_sectors + uint64_t{bpb.fats} * bpb.sectors_per_fat;
  const uint64_t first_data = first_root + root_sectors;
  if (first_data >= bpb.total_sectors) return false;
  const uint64_t clusters = (bpb.total_sectors - first_data) / bpb.sectors_per_cluster;
  if (clusters < 1 || clusters > 65524) return false;
  // The cluster count alone decides between FAT12 and FAT16, as the FAT format defines it.
  const bool fat16 = clusters >= 4085;
  // Two extra entries cover the reserved numbers 0 and 1. FAT12 packs an entry into 12 bits: 1221
  // clusters need (1223 * 3 + 1) / 2 = 1835 bytes.
  const uint64_t fat_bytes = fat16 ? (clusters + 2) * 2 : ((clusters + 2) * 3 + 1) / 2;
  if (uint64_t{bpb.sectors_per_fat} * bps < fat_bytes) return false;
  std::vector<uint8_t> fat(fat_bytes);
  if (!disk.read(offset + bpb.reserved_sectors * bps, fat)) return false;
  if (fat[0] < 0xF0 || fat[1] != 0xFF) return false;
  // Parameters assumed rather than read from the disk need this extra evidence from the FAT.
  if (expect_media && fat[0] != bpb.media) return false;

  FatVolume v;
  v.disk = &disk;
  v.bpb = bpb;
  v.offset = offset;
  v.root_offset = offset + first_root * bps;
  v.data_offset = offset + first_data * bps;
  v.clusters = static_cast<uint32_t>(clusters);
  v.cluster_bytes = bpb.sectors_per_cluster * bpb.bytes_per_sector;
  v.fat16 = fat16;
  v.fat = std::move(fat);
  volumes.push_back(std::move(v));
  return true;
}

void trim_spaces(std::string& s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
}

bool clean_name(const std::string& s) {
  // Bytes from 0x80 up pass, as Japanese names need them. Without the cast a signed char would
  // make them negative and reject them.
  return std::none_of(s.begin(), s.end(), [](char c) {
    return static_cast<unsigned char>(c) < 0x20 || c == '/' || c == '\\';
  });
}

}  // namespace

std::optional<Bpb> parse_bpb(std::span<const uint8_t> b) {
  if (b.size() < 64) return std::nullopt;
  Bpb p;
  p.bytes_per_sector = le16(&b[0x0B]);
  p.sectors_per_cluster = b[0x0D];
  p.reserved_sectors = le16(&b[0x0E]);
  p.fats = b[0x10];
  p.root_entries = le16(&b[0x11]);
  p.total_sectors = le16(&b[0x13]);
  // The 16-bit total is zero when the count is stored in the 32-bit field.
  if (p.total_sectors == 0) p.total_sectors = le32(&b[0x20]);
  p.media = b[0x15];
  p.sectors_per_fat = le16(&b[0x16]);
  p.sectors_per_track = le16(&b[0x18]);
  p.heads = le16(&b[0x1A]);
  p.hidden_sectors = le32(&b[0x1C]);
  const bool valid = power_of_two(p.bytes_per_sector) && p.bytes_per_sector >= 128 &&
                     p.bytes_per_sector <= 4096 && power_of_two(p.sectors_per_cluster) &&
                     p.reserved_sectors != 0 && (p.fats == 1 || p.fats == 2) &&
                     p.root_entries >= 1 && p.root_entries <= 4096 && p.sectors_per_fat != 0 &&
                     p.media >= 0xF0 && p.total_sectors != 0;
  if (!valid) return std::nullopt;
  return p;
}

std::optional<Bpb> bpb_at(const Disk& disk, uint64_t offset) {
  std::array<uint8_t, 64> bytes{};
  if (!disk.read(offset, bytes)) return std::nullopt;
  return parse_bpb(bytes);
}

std::vector<FatVolume> find_volumes(Disk& disk) {
  std::vector<FatVolume> volumes;
  if (auto bpb = bpb_at(disk, 0)) {
    add_volume(disk, volumes, 0, *bpb, false);
  } else if (disk.floppy && disk.size >= kTwoHdBytes) {
    add_volume(disk, volumes, 0, kPc98TwoHd, true);
  }
  // A volume that reaches the disk's end leaves no room for others, so the search can stop.
  if (!volumes.empty() && volume_end(volumes[0].offset, volumes[0].bpb) >= disk.size) return volumes;

  const uint64_t limit = std::min(disk.size, kScanLimit);
  if (limit >= 512) {
    std::vector<uint8_t> chunk;
    for (uint64_t start = 0; start + 512 <= limit; start += kScanStep) {
      chunk.resize(std::min(kScanChunk, limit - start));
      if (!disk.read(start, chunk)) break;
      // Offset 0 was already tried, so the first chunk starts at 256. Stopping at 65280 hands
      // 65536 to the next chunk.
      for (uint64_t pos = start == 0 ? 256 : 0; pos <= 65280 && pos + 64 <= chunk.size(); pos += 256) {
        const auto bpb = parse_bpb(std::span<const uint8_t>(chunk).subspan(pos, 64));
        if (!bpb) continue;
        const uint64_t at = start + pos;
        if (!add_volume(disk, volumes, at, *bpb, false)) continue;
        // An image of unknown geometry gets it from the first volume that allows it. Hidden
        // sectors count those before the volume, so a start at 69632 with 136 hidden sectors means
        // 512-byte sectors. The partition search below depends on these values.
        if (disk.sectors == 0 && bpb->hidden_sectors != 0 && at % bpb->hidden_sectors == 0 &&
            bpb->sectors_per_track != 0 && bpb->heads != 0) {
          disk.sector_size = static_cast<uint32_t>(at / bpb->hidden_sectors);
          disk.sectors = bpb->sectors_per_track;
          disk.heads = bpb->heads;
        }
      }
    }
  }

  if (!disk.floppy && disk.sector_size >= 256 && disk.sectors != 0 && disk.heads != 0) {
    std::array<uint8_t, 512> table{};
    // The table is in the disk's second sector, but never before byte 512, so 256-byte sectors put
    // it in the third.
    if (disk.read(std::max<uint64_t>(512, disk.sector_size), table)) {
      for (size_t i = 0; i < 16; ++i) {
        const uint8_t* e = &table[32 * i];
        if (e[0] == 0 && e[1] == 0) continue;
        // Sectors count from 0 here, unlike in assemble_floppy. Cylinder 1, head 0, sector 0 with
        // 8 heads and 33 sectors of 256 bytes is byte 67584.
        const uint64_t offset =
            ((uint64_t{le16(e + 10)} * disk.heads + e[9]) * disk.sectors + e[8]) * disk.sector_size;
        if (offset == 0 || offset >= disk.size) continue;
        if (auto bpb = bpb_at(disk, offset)) add_volume(disk, volumes, offset, *bpb, false);
      }
    }
  }
  std::sort(volumes.begin(), volumes.end(),
            [](const FatVolume& a, const FatVolume& b) { return a.offset < b.offset; });
  return volumes;
}

bool FatVolume::read_chain(uint32_t cluster, uint64_t limit, std::vector<uint8_t>& out) const {
  out.clear();
  std::vector<bool> visited(uint64_t{clusters} + 2, false);
  // A limit of 0 succeeds with no output and without looking at the cluster number.
  while (out.size() < limit) {
    // Data clusters run from 2 to clusters + 1. Free entries and bad-cluster marks fall outside
    // that range, and a repeated cluster means a loop.
    if (cluster < 2 || cluster > clusters + 1 || visited[cluster]) return false;
    visited[cluster] = true;
    const size_t at = out.size();
    out.resize(at + cluster_bytes);
    if (!disk->read(data_offset + uint64_t{cluster - 2} * cluster_bytes,
                    std::span<uint8_t>(out.data() + at, cluster_bytes))) {
      return false;
    }
    if (fat16) {
      const size_t i = size_t{cluster} * 2;
      if (i + 1 >= fat.size()) return false;
      cluster = le16(&fat[i]);
      if (cluster >= 0xFFF8) break;
    } else {
      // Two entries share three bytes. Cluster 4 starts at byte 6 and uses the low 12 bits of the
      // pair; cluster 5 starts at byte 7 and uses the high 12.
      const size_t i = size_t{cluster} * 3 / 2;
      if (i + 1 >= fat.size()) return false;
      const uint32_t pair = le16(&fat[i]);
      cluster = (cluster & 1) ? pair >> 4 : pair & 0xFFF;
      if (cluster >= 0xFF8) break;
    }
  }
  // Cuts the last cluster's surplus. A chain that ends early also returns true, so callers that
  // need the full length must compare out.size().
  if (out.size() > limit) out.resize(limit);
  return true;
}

std::vector<DirEntry> parse_folder(std::span<const uint8_t> bytes) {
  std::vector<DirEntry> entries;
  for (size_t at = 0; at + 32 <= bytes.size(); at += 32) {
    const uint8_t* e = &bytes[at];
    // A zero first byte marks the end of the folder; whatever follows is leftover data.
    if (e[0] == 0) break;
    const uint8_t attr = e[11];
    // Skips deleted entries, long-name parts and volume labels.
    if (e[0] == 0xE5 || attr == 0x0F || (attr & 0x08)) continue;
    std::string name(reinterpret_cast<const char*>(e), 8);
    // A name that really begins with 0xE5 is stored with 0x05, because 0xE5 marks deletion. The
    // deletion test above therefore has to look at the raw byte.
    if (e[0] == 0x05) name[0] = static_cast<char>(0xE5);
    std::string ext(reinterpret_cast<const char*>(e + 8), 3);
    trim_spaces(name);
    trim_spaces(ext);
    // Leaving out "." and ".." keeps a walk through subfolders from returning to the same folder
    // or its parent.
    if (name.empty() || name == "." || name == ".." || !clean_name(name) || !clean_name(ext)) continue;
    DirEntry entry;
    entry.name = ext.empty() ? name : name + "." + ext;
    entry.cluster = le16(e + 26);
    entry.size = le32(e + 28);
    entry.directory = (attr & 0x10) != 0;
    entries.push_back(std::move(entry));
  }
  return entries;
}

}  // namespace zolta::assets::pc98
